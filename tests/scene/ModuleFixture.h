#pragma once
// An installation for module tests in a fresh directory: data\native.zelt,
// the test modules' headers and libraries in dll\, and the engine singletons
// that scenes and modules use (settings, module index, texture library and
// render-target pool), given back as they were afterwards.
#include "core/Engine.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "render/ListRenderTex.h"
#include "render/ListTex.h"
#include "scene/ModuleIndex.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class ModuleInstall {
  public:
    // libraries: built module libraries copied into dll\ (their own file names).
    explicit ModuleInstall(const std::vector<std::string>& libraries = {ZELT_TEST_MODULES}) {
        namespace fs = std::filesystem;
        logSetFileLogging(false);
        fs::create_directories(fs::path(dir.path()) / "data");
        fs::create_directories(fs::path(dir.path()) / "dll");
        fs::create_directories(fs::path(dir.path()) / "scenes");
        fs::copy_file(ZELT_NATIVE_FILE, fs::path(dir.path()) / "data" / "native.zelt");
        for (const auto& e : fs::directory_iterator(ZELT_TEST_MODULE_DIR))
            fs::copy_file(e.path(), fs::path(dir.path()) / "dll" / e.path().filename());
        for (const std::string& lib : libraries)
            fs::copy_file(lib, fs::path(dir.path()) / "dll" / fs::path(lib).filename());
        saved_ = engine();
        savedPaths_ = dataPaths();
        buildDataPaths(dir.path().c_str());
        index.build(dataPaths().moduleDir.c_str(), moduleLibraryPattern(dataPaths().moduleDir).c_str());
        EngineSingletons& e = engine();
        e.settings = &settings;
        e.moduleIndex = &index;
        e.api = nullptr;
        e.prerenderTex = false;
        e.pendingScreenshot.clear();
        e.mouseX = e.mouseY = 0.0f;
    }
    ~ModuleInstall() {
        engine() = saved_;
        dataPaths() = savedPaths_;
    }
    // Writes a scene file under scenes\ and returns its engine path.
    std::string scene(const std::string& name, const std::string& source) const {
        dir.write("scenes/" + name, source);
        return dir.path() + "scenes" + separator() + name;
    }
    static char separator() { return dataPathSeparator(); }

    TempDir dir;
    CSettings settings;
    CModuleIndex index;

  private:
    static char dataPathSeparator() {
#ifdef _WIN32
        return '\\';
#else
        return '/';
#endif
    }
    EngineSingletons saved_;
    DataPaths savedPaths_;
};
