// Compiles the input as a scene after the installation's native-declaration
// file and runs it: init, then three frames of render. Any compile or machine
// error is an ordinary outcome; a crash, leak, hang or sanitizer report is not.
#include "Log.h"
#include "ZeltException.h"
#include "usHeaderModules.h"
#include "usProcs.h"
#include "usProgram.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {
std::string g_natives;

std::string readFile(const char* path) {
    std::string s;
    if (FILE* f = std::fopen(path, "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    logSetFileLogging(false);
    g_natives = readFile(ZELT_NATIVE_FILE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    CHeaderModuleSource modules(ZELT_FUZZ_MODULE_ROOT);
    CProgram p;
    p.moduleSource = &modules;
    registerEngineNatives(p.natives);
    try {
        p.compileText("native.zelt", g_natives);
        p.compileText("fuzz.zelt", text);
        p.bind();
        p.checkNativeCount();
        p.vm.setup(p);
        p.vm.stepBudget = 20000; // the scene language has endless loops; a fuzzed scene may not hang
        p.vm.runNamed("init");
        for (int frame = 0; frame < 3; ++frame) {
            for (int i = 0; i < p.data.getCount() && i < 2057; ++i) p.data.set(i, 0);
            p.vm.runNamed("render");
        }
        p.code.listing();
    } catch (const ZeltException&) {
    } catch (const ParseException&) {
    }
    return 0;
}
