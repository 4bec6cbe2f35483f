// zeltc dump: the code listing of a scene's program, one instruction a line.
#include "core/ZeltException.h"
#include "tools/zeltc/ZeltcScene.h"

#include <cstdio>

namespace {
int runDump(const std::vector<std::string>& args) {
    ZeltcSceneArgs a = zeltcSceneArgs(args, false);
    // Exactly one file is wanted; none or several count as a usage error.
    if (!a.error.empty() || a.rest.size() != 1) {
        std::fprintf(stderr, "zeltc dump: %s\n", a.error.empty() ? "give one file" : a.error.c_str());
        return 2;
    }
    ZeltcScene scene(a.root, a.headers);
    try {
        scene.load(a.rest[0]);
    } catch (const ZeltError& e) {
        // The compile error is printed on stdout, as check prints it, with status 1.
        std::printf("%s\n", e.text());
        return 1;
    }
    // Printed only after a successful load.
    for (const std::string& line : scene.program.code.listing())
        std::printf("%s\n", line.c_str());
    return 0;
}
ZeltcCommand cmd("dump", "dump [--root DIR] [--headers] FILE", runDump);
} // namespace
