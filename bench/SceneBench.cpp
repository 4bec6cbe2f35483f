// The scene machine against Lua 5.4 on the same loops, and the compiler
// against luaL_loadstring on equivalent source. Items are loop iterations
// (or source lines), so the reports compare time per item directly.
#include "core/Log.h"
#include "scene/lang/usHeaderModules.h"
#include "scene/lang/usProcs.h"
#include "scene/lang/usProgram.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <algorithm>
#include <dirent.h>
#include <string>
#include <vector>

namespace {

// Iterations of each wave loop, in both languages, so the wave benchmarks count 1000 items per
// call.
const int kLoop = 1000;

// Declares sin and cos as natives; every program here compiles this text before its own so those
// calls resolve.
const char* kNatives = "native\nfloat sin(float x) nativecall;\nfloat cos(float x) nativecall;\n";

// Mirror of kLuaLoops: wave runs i from 0 to 999, and sum reads all 512 entries of a, which init
// fills with 0..511.
const char* kSceneLoops =
    "native\n"
    "float x; float t; int i; float a[512]; float s;\n"
    "void wave() { for (i = 0; i < 1000; i = i + 1) x = sin(t*0.5+i)*cos(t*0.3)+x*0.9; }\n"
    "void sum() { s = 0.0; for (i = 0; i < 512; i = i + 1) s = s + a[i]; }\n"
    "void init() { for (i = 0; i < 512; i = i + 1) a[i] = i; }\n";

// Lua's tables start at 1, so a[i] = i - 1 for i = 1..512 stores the same values 0..511 that init
// stores; "for i = 0, 999" is inclusive, matching the scene's 1000 iterations.
const char* kLuaLoops =
    "x = 0.0; t = 0.0; a = {}; s = 0.0\n"
    "function wave() for i = 0, 999 do x = math.sin(t*0.5+i)*math.cos(t*0.3)+x*0.9 end end\n"
    "function sum() s = 0.0 for i = 1, 512 do s = s + a[i] end end\n"
    "for i = 1, 512 do a[i] = i - 1 end\n";

// One compiled and initialised program serves every timed call of a benchmark, so only the run of
// a function is timed, not the compile.
struct Scene {
    Scene() {
        logSetFileLogging(false);
        registerEngineNatives(p.natives);
        p.compileText("n", kNatives);
        p.compileText("s", kSceneLoops);
        p.natives.resize(2);
        p.vm.setup(p);
        // init must run once before sum, or sum adds up an array not yet filled.
        p.vm.runNamed("init");
    }
    CProgram p;
};

void VM_WaveLoop(benchmark::State& state) {
    Scene s;
    for (auto _ : state)
        s.p.vm.runNamed("wave");
    // Each iteration is one whole wave call, so the item count is loop iterations, not calls.
    state.SetItemsProcessed(state.iterations() * kLoop);
}
BENCHMARK(VM_WaveLoop);

void VM_ArraySum(benchmark::State& state) {
    Scene s;
    for (auto _ : state)
        s.p.vm.runNamed("sum");
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(VM_ArraySum);

struct Lua {
    Lua() {
        L = luaL_newstate();
        luaL_openlibs(L);
        // A script that fails to load ends construction with Lua's error message thrown as a
        // string, before any timing.
        if (luaL_dostring(L, kLuaLoops) != LUA_OK) throw std::string(lua_tostring(L, -1));
    }
    ~Lua() { lua_close(L); }
    // Pushes the global function and calls it with no arguments and no results, so the stack is
    // left as it was.
    void call(const char* fn) {
        lua_getglobal(L, fn);
        lua_call(L, 0, 0);
    }
    lua_State* L;
};

void Lua_WaveLoop(benchmark::State& state) {
    Lua lua;
    for (auto _ : state)
        lua.call("wave");
    state.SetItemsProcessed(state.iterations() * kLoop);
}
BENCHMARK(Lua_WaveLoop);

void Lua_ArraySum(benchmark::State& state) {
    Lua lua;
    for (auto _ : state)
        lua.call("sum");
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(Lua_ArraySum);

// 2000 lines of the same statements in both languages: 100 functions of
// 20 lines over 20 globals.
std::string sceneSource() {
    // This gives 1 + 20 + 100 × 20 = 2021 newline-ended lines, and luaSource, without the "native"
    // line, gives 2020; each benchmark divides by its own count.
    std::string s = "native\n";
    for (int g = 0; g < 20; ++g)
        s += "float g" + std::to_string(g) + ";\n";
    for (int f = 0; f < 100; ++f) {
        // Offsets 0, 7 and 13 modulo 20 always name three different globals; for f = 15 they are
        // g15, g2 and g8.
        std::string a = "g" + std::to_string(f % 20), b = "g" + std::to_string((f + 7) % 20),
                    c = "g" + std::to_string((f + 13) % 20);
        s += "void f" + std::to_string(f) + "() {\n";
        for (int k = 0; k < 6; ++k) {
            s += "  " + a + " = " + b + " * 0.5 + sin(" + c + ");\n";
            s += "  if (" + b + " > 1.0) " + c + " = " + c + " - 1.0; else " + c + " = " + c + " + 2.0;\n";
            s += "  " + b + " = " + a + " / 3.0 - cos(" + b + " * " + c + ");\n";
        }
        s += "}\n";
    }
    return s;
}

std::string luaSource() {
    std::string s;
    for (int g = 0; g < 20; ++g)
        s += "g" + std::to_string(g) + " = 0.0\n";
    for (int f = 0; f < 100; ++f) {
        std::string a = "g" + std::to_string(f % 20), b = "g" + std::to_string((f + 7) % 20),
                    c = "g" + std::to_string((f + 13) % 20);
        s += "function f" + std::to_string(f) + "()\n";
        for (int k = 0; k < 6; ++k) {
            s += "  " + a + " = " + b + " * 0.5 + math.sin(" + c + ")\n";
            s += "  if " + b + " > 1.0 then " + c + " = " + c + " - 1.0 else " + c + " = " + c +
                 " + 2.0 end\n";
            s += "  " + b + " = " + a + " / 3.0 - math.cos(" + b + " * " + c + ")\n";
        }
        s += "end\n";
    }
    return s;
}

// Counts newlines, so a last line without one would not count; both generators end every line with
// one.
int lines(const std::string& s) {
    int n = 0;
    for (char c : s)
        n += c == '\n';
    return n;
}

void Compile_Scene(benchmark::State& state) {
    logSetFileLogging(false);
    std::string src = sceneSource();
    for (auto _ : state) {
        CProgram p;
        p.compileText("n", kNatives);
        p.compileText("s", src);
        // Keeps the compiled code's size in use so the compile is not dropped as dead work.
        benchmark::DoNotOptimize(p.code.count());
    }
    state.SetItemsProcessed(state.iterations() * lines(src));
}
BENCHMARK(Compile_Scene);

void Compile_LuaLoadString(benchmark::State& state) {
    std::string src = luaSource();
    lua_State* L = luaL_newstate();
    for (auto _ : state) {
        // Either the chunk or the error message is pushed, so the pop keeps the stack at the same
        // size across iterations.
        if (luaL_loadstring(L, src.c_str()) != LUA_OK) state.SkipWithError("lua compile failed");
        lua_pop(L, 1);
    }
    lua_close(L);
    state.SetItemsProcessed(state.iterations() * lines(src));
}
BENCHMARK(Compile_LuaLoadString);

// What start-up spends compiling: every scene of the pack, each after the
// native-declaration file, its modules from their headers (read from disk as
// the engine reads them). Items are scenes.
struct PackHeaders : CHeaderModuleSource {
    PackHeaders() : CHeaderModuleSource(ZELT_SOURCE_DIR "/") {}
    // Each module type's header is read from modules/headers/TYPE.zelt under the source tree.
    std::string headerPath(const char* type) override {
        return std::string(ZELT_SOURCE_DIR "/modules/headers/") + type + ".zelt";
    }
};

void Compile_Pack(benchmark::State& state) {
    logSetFileLogging(false);
    std::vector<std::string> scenes;
    const std::string dir = ZELT_SOURCE_DIR "/data/predefine/";
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            // Longer than 5, so a file named just ".zelt" is left out.
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".zelt") == 0)
                scenes.push_back(dir + name);
        }
        closedir(d);
    }
    // readdir's order is unspecified, so sorting makes every run compile the scenes in one order.
    std::sort(scenes.begin(), scenes.end());
    if (scenes.empty()) state.SkipWithError("no scenes in data/predefine");
    const std::string natives = ZELT_SOURCE_DIR "/data/native.zelt";
    PackHeaders headers;
    for (auto _ : state) {
        for (const std::string& scene : scenes) {
            CProgram p;
            p.moduleSource = &headers;
            p.compileFile(natives.c_str());
            p.compileFile(scene.c_str());
            benchmark::DoNotOptimize(p.code.count());
        }
    }
    // One item per scene compiled per iteration, so the report gives time per scene.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scenes.size()));
}
BENCHMARK(Compile_Pack);

} // namespace
