#pragma once
// Small helpers shared by the scene-language tests: compile a source text into
// a fresh program and read back its listing, its error or its globals.
#include "core/Log.h"
#include "core/ZeltException.h"
#include "scene/lang/usLex.h"
#include "scene/lang/usParse.h"
#include "scene/lang/usProcs.h"
#include "scene/lang/usProgram.h"
#include "scene/lang/usWord.h"

#include <cstring>
#include <string>
#include <vector>

namespace scenetest {

// The natives the compiler tests use, in the engine's order (a prefix of it).
inline const char* prelude() {
    return "native\n"
           "float sin(float x) nativecall;\n"
           "float cos(float x) nativecall;\n";
}

// Compiles the texts in order; returns the error text ("" when it compiled).
inline std::string compile(CProgram& p, const std::vector<std::string>& sources) {
    try {
        for (size_t i = 0; i < sources.size(); ++i)
            p.compileText(i + 1 == sources.size() ? "test.zelt" : "pre.zelt", sources[i]);
    } catch (const ZeltError& e) {
        return e.text();
    }
    return "";
}

inline std::string firstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

inline std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += (out.empty() ? "" : " | ") + l;
    return out;
}

// Compiles "native" + body after the prelude, registers the engine natives
// and sets the machine up. Throws what the compiler or machine throws.
inline void build(CProgram& p, const std::string& source, bool engineNatives = true) {
    if (engineNatives) registerEngineNatives(p.natives);
    p.compileText("test.zelt", source);
    p.vm.setup(p);
}

// The data word of a global variable.
inline int global(CProgram& p, const char* name) {
    CSym* s = p.symbols.lookup(name);
    if (!s || s->kind != SYM_VAR || s->value < 0) throw std::string("no global ") + name;
    return p.data.get(s->value);
}

} // namespace scenetest
