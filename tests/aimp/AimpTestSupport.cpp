/*
 * Builds paths from the folder of the running test program, runs host scripts as test assertions,
 * and picks chosen lines out of the host's log.
 */
#include "tests/aimp/AimpTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
std::string exeDir() {
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir = path;
    // The trailing separator is kept so callers can append a relative path directly; with no
    // separator, npos + 1 wraps to 0 and the folder is empty.
    return dir.substr(0, dir.find_last_of("\\/") + 1);
}
} // namespace

std::string aimpPluginPath(const std::string& file) { return exeDir() + ZELT_AIMP_DIR "\\" + file; }

std::string buildPath(const std::string& relative) { return exeDir() + ZELT_BUILD_ROOT "\\" + relative; }

void runScenario(AimpHost& host, const std::string& script) {
    std::string error;
    // A failed ASSERT here returns only from this helper, so the calling test goes on unless it
    // checks for fatal failures.
    ASSERT_TRUE(host.run(script, error)) << error;
}

std::vector<std::string> filtered(const AimpHost& host, const std::vector<std::string>& keep) {
    std::vector<std::string> out;
    for (const std::string& line : host.lines())
        if (std::find(keep.begin(), keep.end(), line) != keep.end()) out.push_back(line);
    return out;
}
