#pragma once
// What the scene subcommands (check, dump, run) share: their arguments and
// loading a scene the way the engine does, from an installation root:
// <root>data\native.zelt first, module headers from <root>dll\, and the module
// libraries of <root>dll\ (DLLs on Windows, shared objects elsewhere) loaded
// and bound as the engine binds them: version checks, descriptors, natives.
// Modules are not started and never draw: zeltc has no GL context.
// --headers takes modules from their header files alone (no libraries).
#include "core/Log.h"
#include "core/Os.h"
#include "scene/ModuleIndex.h"
#include "scene/UserScene.h"
#include "scene/lang/usHeaderModules.h"
#include "scene/lang/usProgram.h"
#include "tools/zeltc/Zeltc.h"

#include <memory>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct ZeltcSceneArgs {
    std::string root;
    int frames = 1;
    bool headers = false;          // modules from header files alone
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
        } else if (s == "--headers") {
            a.headers = true;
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

// A fatal error (a library of the wrong interface version) is printed as the
// engine's text, "message detail"; logFatal's FatalEnd then ends the command
// with status 1 (main catches it).
class ZeltcFatalSink : public os::FatalSink {
  public:
    void messageBox(const char*, const char* text, os::BoxIcon) override {
        std::string t = text ? text : "";
        const std::string rule = "\n-----------\n";
        size_t at = t.find(rule);
        if (at != std::string::npos) t.replace(at, rule.size(), " ");
        std::printf("%s\n", t.c_str());
        std::fflush(stdout);
    }
};

// One scene loaded like the engine loads it; load throws ZeltException with
// the engine's error text.
class ZeltcScene {
  public:
    explicit ZeltcScene(const std::string& root, bool headersOnly = false)
        : root_(withSeparator(root)), headerModules_(root) {
        logSetFileLogging(false);
        static ZeltcFatalSink sink;
        os::setFatalSink(&sink);
        if (headersOnly) {
            program.moduleSource = &headerModules_;
        } else {
            const std::string dir = root_ + "dll\\";
            index_.build(dir.c_str(), moduleLibraryPattern(dir).c_str());
            libraryModules_ = std::make_unique<CLibraryModuleSource>(&index_, root_, nullptr);
            program.moduleSource = libraryModules_.get();
        }
    }
    ~ZeltcScene() { program.clear(); }
    void load(const std::string& file) {
        std::string native = root_ + "data\\native.zelt";
        program.load(native.c_str(), file.c_str());
    }
    CProgram program;

  private:
    std::string root_;
    CHeaderModuleSource headerModules_;
    CModuleIndex index_;
    std::unique_ptr<CLibraryModuleSource> libraryModules_;
};
