// setup-files: the installer's helper for the data\ and dll\ trees.
//
//   setup-files install STAGE TARGET MANIFEST
//   setup-files uninstall TARGET MANIFEST
//
// Prints one line per file ("installed data/x.zelt"); exit code 0, 1 when a
// file could not be copied or removed, 2 for a usage error.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/setup-files/SetupFiles.h"

namespace {

int run(const std::vector<std::filesystem::path>& args) {
    using namespace setupfiles;
    Report report;
    if (args.size() == 4 && args[0] == "install") {
        report = installTree(args[1], args[2], args[3]);
    } else if (args.size() == 3 && args[0] == "uninstall") {
        report = uninstallTree(args[1], args[2]);
    } else {
        std::fprintf(stderr, "usage: setup-files install STAGE TARGET MANIFEST\n"
                             "       setup-files uninstall TARGET MANIFEST\n");
        return 2;
    }
    for (const auto& f : report.files)
        std::printf("%s %s\n", actionName(f.first), f.second.c_str());
    return report.ok() ? 0 : 1;
}

// Runs the command line with any exception reported as a failure.
template <typename Char> int runArgs(int argc, Char** argv) {
    std::vector<std::filesystem::path> args(argv + 1, argv + argc);
    try {
        return run(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "setup-files: %s\n", e.what());
        return 1;
    }
}

} // namespace

#ifdef _WIN32
// Wide arguments, so folders named in any language reach the file system whole.
int wmain(int argc, wchar_t** argv) { return runArgs(argc, argv); }
#else
int main(int argc, char** argv) { return runArgs(argc, argv); }
#endif
