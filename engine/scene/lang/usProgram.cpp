/*
 * Compiles and loads one scene program. clear empties the program and releases its module
 * instances, and compileFile and compileText run the lexer and parser over a file or a text. load
 * chains these steps in a fixed order: the engine natives are appended before any source is
 * parsed, and modules are bound, which lets them register natives, before the native count is
 * checked. The machine is set up and given its step budget before the scene's init runs.
 */
#include "scene/lang/usProgram.h"

#include "core/Log.h"
#include "core/Settings.h"
#include "core/StepTimes.h"
#include "core/ZeltException.h"
#include "scene/lang/usLex.h"
#include "scene/lang/usParse.h"
#include "scene/lang/usProcs.h"

#include <string>

static const char kUnit[] = "usProgram";

int64_t sceneStepBudget(const CSettings* settings) {
    int steps = settings ? settings->getInt("sys/vmsteps", SCENE_STEPS_DEFAULT) : SCENE_STEPS_DEFAULT;
    return steps > 0 ? steps : SCENE_STEPS_DEFAULT;
}

CProgram::CProgram() = default;

CProgram::~CProgram() {
    // clear can throw through the module source's destroy, and a destructor must not let that
    // escape.
    try {
        clear();
    } catch (...) {
        // a module source that fails while letting go has nothing left to report to
    }
}

void CProgram::clear() {
    // Instances are destroyed while the module entries still exist, because destroy takes each
    // entry by reference.
    if (moduleSource)
        for (auto& m : modules)
            moduleSource->destroy(*this, *m);
    modules.clear();
    moduleContexts.clear();
    symbols.clear();
    code.clear();
    data.clear();
    types.reset();
    natives.clear();
    nativeCounter = 0;
    kind = PROGRAM_NONE;
    info.clear();
    vm.init();
}

void CProgram::compileFile(const char* path) {
    CLEX lex;
    lex.open(path);
    parseFile(&lex, this);
    lex.close();
}

void CProgram::compileText(const char* name, const std::string& text) {
    CLEX lex;
    lex.openText(name, text);
    parseFile(&lex, this);
    lex.close();
}

std::string sceneShortName(const char* path) {
    std::string p = path ? path : "";
    size_t slash = p.find_last_of("/\\");
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    size_t dot = name.rfind('.');
    // The name is cut at its last dot: "a.b.zelt" gives "a.b", while ".zelt" and "README" give
    // empty.
    if (dot == std::string::npos || dot == 0) return std::string();
    return name.substr(0, dot);
}

void CProgram::checkNativeCount() const {
    int t = static_cast<int>(natives.size());
    // The table holds the engine natives plus those the modules register in bind; with 40 entries
    // against 38 declarations, this throws Too Few with 2.
    if (t > nativeCounter) throw ZeltException("Too Few native functions defined: -", t - nativeCounter);
    if (t < nativeCounter) throw ZeltException("Too Many native functions defined : +", nativeCounter - t);
}

void CProgram::bind() {
    for (size_t i = 0; i < modules.size(); ++i) {
        SceneModule& m = *modules[i];
        ZELT_ASSERT(m.symbol != nullptr && moduleSource != nullptr);
        // The symbol's value is the module's offset in data words. moduleContexts must already
        // hold one slot per module.
        int32_t* block = data.data() + m.symbol->value;
        moduleContexts[i] = moduleSource->bind(*this, m, block);
    }
}

void CProgram::load(const char* nativeFile, const char* path) {
    // The scene's own keys ("var/<file>/...") hold from the first step, so
    // getsetting and setsetting in init already use them.
    info.set("filename", path);
    std::string shortName = sceneShortName(path);
    if (!shortName.empty()) info.set("file", shortName.c_str());
    logInfo(SRCPOS, "Loading User Scene file", path);
    registerEngineNatives(natives);
    try {
        {
            CLEX lex; // the native declarations: the same for every scene
            // Parsed before the scene file, so the scene sees the native declarations; they may
            // come from the shared source cache.
            lex.open(nativeFile, sourceCache);
            parseFile(&lex, this);
            lex.close();
        }
        compileFile(path);
    } catch (const ParseException& e) {
        logInfo(SRCPOS, "---DUMP---");
        logInfo(SRCPOS, "tokens", e.context().c_str());
        types.dump();
        symbols.dump();
        std::string text = std::string(e.text()) + " *in* " + (path ? path : "null");
        throw ZeltException(text.c_str());
    }
    if (const CSettings* s = settings) {
        if (s->getInt("sys/dump_type", 0) == 1) types.dump();
        if (s->getInt("sys/dump_sym", 0) == 1) symbols.dump();
        if (s->getInt("sys/dump_code", 0) == 1) code.dump();
    }
    logInfo(SRCPOS, "Parsed. Setting up Memory...", path);
    bind();
    checkNativeCount();
    logInfo(SRCPOS, "Setting up VM...", path);
    vm.setup(*this);
    vm.callBudget = sceneStepBudget(settings);
    // The timer covers the init run and the information texts after it, ending when load returns.
    StepTimes::Scope timed(startupTimes(), "scenes' init");
    vm.runNamed("init");
    // By kind: PROGRAM_NONE, PROGRAM_SCENE, PROGRAM_FADE, PROGRAM_OVERLAY.
    static const char* kKinds[] = {"unknown", "scene", "fade", "overlay"};
    // An out-of-range kind reads as "unknown" instead of indexing past the table.
    bool known = kind >= PROGRAM_NONE && kind <= PROGRAM_OVERLAY;
    info.set("type", kKinds[known ? kind : PROGRAM_NONE]);
    info.set("Count_Module", std::to_string(modules.size()).c_str());
    info.set("Count_Code", std::to_string(code.count()).c_str());
    info.set("Count_Memory", std::to_string(data.getCount()).c_str());
}
