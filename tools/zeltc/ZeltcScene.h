#pragma once
// What the scene subcommands (check, dump, run) share: their arguments and
// loading a scene the way the engine does, from an installation root:
// <root>data\native.zelt first, module headers from <root>dll\.
#include "core/Log.h"
#include "scene/usHeaderModules.h"
#include "scene/usProgram.h"
#include "tools/zeltc/Zeltc.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct ZeltcSceneArgs {
    std::string root;
    int frames = 1;
    std::vector<std::string> rest; // files and names
    std::string error;             // set when the arguments are wrong
};

inline ZeltcSceneArgs zeltcSceneArgs(const std::vector<std::string>& args, bool withFrames) {
    ZeltcSceneArgs a;
    a.root = zeltcDefaultRoot();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& s = args[i];
        if (s == "--root" && i + 1 < args.size()) {
            a.root = args[++i];
        } else if (withFrames && s == "--frames" && i + 1 < args.size()) {
            char* end = nullptr;
            long n = std::strtol(args[++i].c_str(), &end, 10);
            if (!end || *end || n < 0 || n > 1000000) a.error = "bad frame count: " + args[i];
            a.frames = static_cast<int>(n);
        } else if (s.size() > 2 && s.compare(0, 2, "--") == 0) {
            a.error = "unknown option " + s;
        } else {
            a.rest.push_back(s);
        }
    }
    return a;
}

// One scene loaded like the engine loads it; load throws ZeltException with
// the engine's error text.
class ZeltcScene {
  public:
    explicit ZeltcScene(const std::string& root) : root_(withSeparator(root)), modules_(root) {
        logSetFileLogging(false);
        program.moduleSource = &modules_;
    }
    void load(const std::string& file) {
        std::string native = root_ + "data\\native.zelt";
        program.load(native.c_str(), file.c_str());
    }
    CProgram program;

  private:
    std::string root_;
    CHeaderModuleSource modules_;
};
