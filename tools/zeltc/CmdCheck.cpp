// zeltc check: compiles scene files as the engine would and says which fail.
#include "core/ZeltException.h"
#include "tools/zeltc/ZeltcScene.h"

#include <cstdio>

namespace {
int runCheck(const std::vector<std::string>& args) {
    ZeltcSceneArgs a = zeltcSceneArgs(args, false);
    if (!a.error.empty() || a.rest.empty()) {
        std::fprintf(stderr, "zeltc check: %s\n", a.error.empty() ? "no file given" : a.error.c_str());
        return 2;
    }
    int status = 0;
    for (const std::string& file : a.rest) {
        // A fresh scene object for each file, so one file's failure or state does not carry over
        // to the next.
        ZeltcScene scene(a.root, a.headers);
        try {
            scene.load(file);
            std::printf("ok %s\n", file.c_str());
        } catch (const ZeltError& e) {
            std::printf("%s\n", e.text());
            // Keeps going, so every file is reported; the status is 1 when any file failed.
            status = 1;
        }
    }
    return status;
}
ZeltcCommand cmd("check", "check [--root DIR] [--headers] FILE...", runCheck);
} // namespace
