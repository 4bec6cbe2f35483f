// Compiles the input as a scene after the installation's native-declaration
// file and runs it: init, then three frames of render. Any compile or machine
// error is an ordinary outcome; a crash, leak, hang or sanitizer report is not.
// The scene runs twice, word by word and in the machine's pre-decoded form:
// the two must end every run with the same error text and data memory.
#include "core/Log.h"
#include "core/ZeltException.h"
#include "scene/lang/usHeaderModules.h"
#include "scene/lang/usProcs.h"
#include "scene/lang/usProgram.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
std::string g_natives;

std::string readFile(const char* path) {
    std::string s;
    if (FILE* f = std::fopen(path, "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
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

namespace {
// One loaded program, run word by word or pre-decoded.
struct Run {
    explicit Run(bool plain) : modules(ZELT_FUZZ_MODULE_ROOT) {
        p.moduleSource = &modules;
        registerEngineNatives(p.natives);
        p.vm.plain = plain;
    }
    bool load(const std::string& text) {
        try {
            p.compileText("native.zelt", g_natives);
            p.compileText("fuzz.zelt", text);
            p.bind();
            p.checkNativeCount();
            p.vm.setup(p);
        } catch (const ZeltError&) {
            return false;
        }
        p.vm.stepBudget = 20000; // the scene language has endless loops; a fuzzed scene may not hang
        return true;
    }
    std::string run(const char* function) {
        try {
            p.vm.runNamed(function);
        } catch (const ZeltException& e) {
            return e.text();
        }
        return "";
    }
    CHeaderModuleSource modules;
    CProgram p;
};

void same(Run& a, Run& b, const std::string& ea, const std::string& eb) {
    bool equal = ea == eb && a.p.data.getCount() == b.p.data.getCount();
    for (int i = 0; equal && i < a.p.data.getCount(); ++i)
        equal = a.p.data.get(i) == b.p.data.get(i);
    if (!equal) {
        std::fprintf(stderr, "plain and pre-decoded runs differ: \"%s\" / \"%s\"\n", ea.c_str(), eb.c_str());
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    Run plain(true), fast(false);
    if (!plain.load(text)) return 0;
    if (!fast.load(text)) std::abort(); // the same text compiles the same way
    same(plain, fast, plain.run("init"), fast.run("init"));
    for (int frame = 0; frame < 3; ++frame) {
        for (Run* r : {&plain, &fast})
            for (int i = 0; i < r->p.data.getCount() && i < 2057; ++i)
                r->p.data.set(i, 0);
        same(plain, fast, plain.run("render"), fast.run("render"));
    }
    fast.p.code.listing();
    return 0;
}
