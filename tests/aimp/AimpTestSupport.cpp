#include "AimpTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
std::string exeDir() {
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir = path;
    return dir.substr(0, dir.find_last_of("\\/") + 1);
}
} // namespace

std::string aimpPluginPath(const std::string& file) { return exeDir() + ZELT_AIMP_DIR "\\" + file; }

std::string buildPath(const std::string& relative) { return exeDir() + ZELT_BUILD_ROOT "\\" + relative; }

void runScenario(AimpHost& host, const std::string& script) {
    std::string error;
    ASSERT_TRUE(host.run(script, error)) << error;
}

std::vector<std::string> filtered(const AimpHost& host, const std::vector<std::string>& keep) {
    std::vector<std::string> out;
    for (const std::string& line : host.lines())
        if (std::find(keep.begin(), keep.end(), line) != keep.end()) out.push_back(line);
    return out;
}

int runProgram(const std::string& commandLine, std::string& output) {
    output.clear();
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return -1;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi = {};
    std::string cmd = commandLine;
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return -1;
    }
    CloseHandle(writeEnd);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
        output.append(buffer, got);
    CloseHandle(readEnd);
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
    return static_cast<int>(code);
}
