/*
 * Supplies the procedures that fill an EngineApi block for modules. Most take a ModuleDescriptor,
 * turn it into its CModule with instanceOf, and catch every exception so none leaves the
 * procedure, recording it on the module. The texture procedures instead key ownership by an opaque
 * owner pointer and log their failures. engineApiBlock hands out the engine's own block, or a
 * fallback filled here.
 */
#include "scene/APIProcs.h"

#include "core/Engine.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/ZeltException.h"
#include "render/ListRenderTex.h"
#include "render/ListTex.h"
#include "scene/Module.h"
#include "scene/ShaderSetup.h"
#include "scene/lang/usProcs.h"
#include "scene/lang/usProgram.h"

#include <cstdint>
#include <string>

static const char kUnit[] = "APIProcs";

namespace {

// The instance behind a descriptor, or nullptr: a descriptor that is not one
// of the engine's copies has nowhere to record the assertion error, which is
// logged as a warning with the procedure's name instead.
CModule* instanceOf(ModuleDescriptor* d, const char* proc) {
    CModule* m = CModule::fromDescriptor(d);
    if (!m) logWarn(SRCPOS, ZeltException("Assert failed on ", kUnit, __LINE__).text(), proc);
    return m;
}

// Rethrows the exception being handled, so it must be called inside a catch block; outside one,
// throw; calls std::terminate.
void recordCurrent(CModule* m) {
    try {
        throw;
    } catch (const std::exception& e) {
        m->recordError(e.what());
    } catch (...) {
        m->recordError("Unknown exception in an engine API procedure");
    }
}

void api_log(const char* detail, const char* message) {
    try {
        logInfo(SRCPOS, message ? message : "null", detail);
    } catch (...) {
    }
}

const char* api_runScript(ModuleDescriptor* d, const char* command) {
    CModule* m = instanceOf(d, "runScript");
    if (!m) return "?";
    try {
        // The interpreter works on a private copy; the module may pass a literal.
        std::string copy = command ? command : "";
        ScriptLineRunner run = scriptLineRunner();
        // The result lives in the module's scriptResult, so the returned pointer stays valid until
        // that module's next runScript.
        m->scriptResult = run ? run(copy.c_str()) : std::string("?");
    } catch (...) {
        m->scriptResult = "?";
        recordCurrent(m);
    }
    return m->scriptResult.c_str();
}

const char* api_installDir() { return dataPaths().installDir.c_str(); }

const char* api_getPreference(ModuleDescriptor* d, const char* key, const char* def) {
    CModule* m = instanceOf(d, "getPreference");
    if (!m) return def;
    try {
        const CSettings* s = engine().settings;
        // A null key or no settings gives def back unchanged.
        return s && key ? s->getString(key, def) : def;
    } catch (...) {
        recordCurrent(m);
        return def;
    }
}

void api_setPreference(ModuleDescriptor* d, const char* key, const char* value) {
    CModule* m = instanceOf(d, "setPreference");
    if (!m) return;
    try {
        if (CSettings* s = engine().settings) s->SET(key, value);
    } catch (...) {
        recordCurrent(m);
    }
}

unsigned api_loadTexture(void* owner, const char* name) {
    try {
        ListTex* t = engine().listTex;
        // The owner pointer becomes an int through textureOwnerKey, so unloadTexture must be given
        // the same pointer to find the entry.
        return t && name ? t->load(textureOwnerKey(owner), name) : 0;
    } catch (const ZeltException& e) {
        logWarn(SRCPOS, "loadTexture", e.text());
    } catch (...) {
        logWarn(SRCPOS, "loadTexture", name);
    }
    return 0;
}

void api_unloadTexture(void* owner, const char* name) {
    try {
        if (ListTex* t = engine().listTex)
            if (name) t->unload(textureOwnerKey(owner), name);
    } catch (...) {
        logWarn(SRCPOS, "unloadTexture", name);
    }
}

int32_t api_keepRenderTexture(ModuleDescriptor* d, unsigned texture) {
    CModule* m = instanceOf(d, "keepRenderTexture");
    // -1 stands for no module, no pool or a failure; otherwise the pool's answer is passed
    // through.
    if (!m) return -1;
    try {
        ListRenderTex* pool = engine().listRenderTex;
        return pool ? pool->keep(texture) : -1;
    } catch (...) {
        recordCurrent(m);
        return -1;
    }
}

unsigned api_inputTexture(ModuleDescriptor* d, int32_t index) {
    CModule* m = instanceOf(d, "inputTexture");
    // Indices outside 0 to inputCount - 1 give 0 instead of reading the array.
    if (!m || index < 0 || index >= m->inputCount) return 0;
    return m->inputTextures[index];
}

void api_shaderSetup(ModuleDescriptor* d, const char* text) {
    CModule* m = instanceOf(d, "shaderSetup");
    if (!m) return;
    try {
        // Input 0 is left out: with inputCount 3 the shader gets 2 textures, inputTextures[1] and
        // [2]; with 1 or 0 inputs it gets none.
        const int count = m->inputCount > 1 ? m->inputCount - 1 : 0;
        shaderSetup(m->name(), text, count, m->inputTextures + 1);
    } catch (...) {
        recordCurrent(m);
    }
}

void api_shaderFinish(ModuleDescriptor* d, const char* text) {
    CModule* m = instanceOf(d, "shaderFinish");
    if (!m) return;
    try {
        shaderFinish(m->name(), text, m->inputCount > 1 ? m->inputCount - 1 : 0);
    } catch (...) {
        recordCurrent(m);
    }
}

// A native registered as null would crash the scene's first call of it.
void nullNative(VMInterface*) { throw ZeltException("VM", "Module native is null"); }

void api_registerNative(ModuleDescriptor* d, NativeFn fn) {
    CModule* m = instanceOf(d, "registerNative");
    if (!m) return;
    try {
        // The machine holds the native table from setup on: it must not grow then.
        if (!m->binding || !m->program)
            throw ZeltException("Assert failed on ", "APIProcs registerNative outside bind", m->name());
        // Appended, so natives keep the order of registration; a null function is replaced by one
        // that throws when called.
        m->program->natives.push_back(fn ? fn : nullNative);
    } catch (...) {
        recordCurrent(m);
    }
}

} // namespace

// Only the procedure slots are set; frameTime, aspect and sound are left as they were.
void fillApiProcs(EngineApi& api) {
    api.log = api_log;
    api.runScript = api_runScript;
    api.installDir = api_installDir;
    api.getPreference = api_getPreference;
    api.setPreference = api_setPreference;
    api.loadTexture = api_loadTexture;
    api.unloadTexture = api_unloadTexture;
    api.keepRenderTexture = api_keepRenderTexture;
    api.inputTexture = api_inputTexture;
    api.shaderSetup = api_shaderSetup;
    api.shaderFinish = api_shaderFinish;
    api.registerNative = api_registerNative;
}

EngineApi* engineApiBlock() {
    if (engine().api) return engine().api;
    static EngineApi own = [] {
        EngineApi a{};
        a.frameTime = 0.02f;
        a.aspect = 1.3333334f;
        fillApiProcs(a);
        return a;
    }();
    // Filled on the first call that finds it null: the engine's sound data when there is any, else
    // a zeroed buffer. Later calls keep what was set.
    if (!own.sound) {
        static float silence[ZELT_SOUND_FLOATS] = {};
        own.sound = engine().soundData ? engine().soundData : silence;
    }
    return &own;
}

int textureOwnerKey(const void* owner) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(owner);
#if UINTPTR_MAX > 0xFFFFFFFFu
    // The high half is folded into the low half by XOR: 0x0000000100000010 gives 0x11, that is 17;
    // a null owner gives 0.
    return static_cast<int>(static_cast<uint32_t>(p ^ (p >> 32)));
#else
    return static_cast<int>(p);
#endif
}
