/*
 * Loads a module library, copies one of its type descriptors and drives that module instance
 * through bind, start, the per-frame render, renderToTexture, reset and end, and kill. Libraries
 * are shared through a process-wide map of path to handle and user count, so each path is loaded
 * once and freed with its last CModule. Each call into library code runs under os::guardedCall,
 * which turns a fault into a ZeltException. Afterwards the pending GL error is cleared and any
 * error an API procedure recorded during the call is raised. While started is zero, render, reset
 * and end only clear GL errors, and renderToTexture also skips the module.
 */
#include "scene/Module.h"

#include "core/Engine.h"
#include "core/GlError.h"
#include "core/Log.h"
#include "core/Os.h"
#include "core/Settings.h"
#include "core/StepTimes.h"
#include "core/ZeltException.h"
#include "render/ListRenderTex.h"
#include "render/ListTex.h"
#include "render/RenderTex.h"
#include "scene/APIProcs.h"

#include <cstring>
#include <map>
#include <string>
#include <type_traits>

static const char kUnit[] = "Module";

namespace {
const int kDescriptorsMax = 4096;
const int RENDER_SIZE_MAX = 4096; // a render target's largest side

// True only when type matches the fixed-size name field and is shorter than it, so a type that
// fills the whole field, leaving no room for a terminator, never matches.
bool nameEquals(const ModuleDescriptor* d, const char* type) {
    return std::strncmp(d->name, type, sizeof d->name) == 0 && std::strlen(type) < sizeof d->name;
}

// The module libraries in use, each loaded once however many instances use
// it: loading a library already loaded still costs the system a search, and
// under Wine a look at the file, for each of the pack's hundred-odd
// instances. Instances are made and freed on the engine's thread alone.
struct LoadedLibrary {
    void* handle;
    // Instances holding handle; the library is freed when this drops to 0.
    int users;
};

// A function-local static, keyed by library path, so the map exists before its first use.
std::map<std::string, LoadedLibrary>& loadedLibraries() {
    static std::map<std::string, LoadedLibrary> libraries;
    return libraries;
}

// Returns the shared handle and counts one more user; a failed first load returns null and adds
// nothing to the map.
void* acquireLibrary(const char* path) {
    auto& libraries = loadedLibraries();
    auto found = libraries.find(path);
    if (found != libraries.end()) {
        ++found->second.users;
        return found->second.handle;
    }
    void* handle = os::loadLibrary(path);
    if (handle) libraries.emplace(path, LoadedLibrary{handle, 1});
    return handle;
}

// Searches by handle rather than by path; a handle that is not in the map is freed directly.
void releaseLibrary(void* handle) {
    auto& libraries = loadedLibraries();
    for (auto it = libraries.begin(); it != libraries.end(); ++it)
        if (it->second.handle == handle) {
            if (--it->second.users == 0) {
                os::freeLibrary(handle);
                libraries.erase(it);
            }
            return;
        }
    os::freeLibrary(handle);
}
} // namespace

CModule::CModule(const char* libPath, const char* type, CProgram* prog, void* sceneObject)
    : program(prog), scene(sceneObject) {
    // Missing keys give 256; without settings the member defaults of 256 stay.
    if (const CSettings* s = engine().settings) {
        renderWidth = s->getInt("gl/pbuffer/width", 256);
        renderHeight = s->getInt("gl/pbuffer/height", 256);
    }
    // A damaged size must not ask the driver for gigabytes (nor for nothing):
    // render targets are 1 to 4096 on a side.
    if (renderWidth < 1 || renderWidth > RENDER_SIZE_MAX || renderHeight < 1 ||
        renderHeight > RENDER_SIZE_MAX) {
        logWarn(SRCPOS, "Render target size cut",
                (std::to_string(renderWidth) + " x " + std::to_string(renderHeight)).c_str());
        // Clamps each side separately: a width of 0 becomes 1, a width of 10000 becomes 4096.
        renderWidth = renderWidth < 1 ? 1 : renderWidth > RENDER_SIZE_MAX ? RENDER_SIZE_MAX : renderWidth;
        renderHeight = renderHeight < 1 ? 1 : renderHeight > RENDER_SIZE_MAX ? RENDER_SIZE_MAX : renderHeight;
    }
    ZELT_ASSERT(libPath != nullptr && std::strlen(libPath) < 256);
    path = libPath;
    StepTimes::Scope timed(startupTimes(), "module libraries");
    library = acquireLibrary(libPath);
    ZELT_ASSERT(library != nullptr);
    GetModuleFn getModule = reinterpret_cast<GetModuleFn>(os::librarySymbol(library, "getModule"));
    if (!getModule) {
        releaseLibrary(library);
        library = nullptr;
        ZELT_ASSERT(getModule != nullptr);
    }
    logInfo(SRCPOS, "DLL Loaded", libPath);
    // getModule(-1) answers the interface version; the descriptors are asked for from index 0
    // upward.
    const intptr_t version = getModule(-1);
    if (version != ZELT_MODULE_INTERFACE) {
        releaseLibrary(library);
        library = nullptr;
        if (version < ZELT_MODULE_INTERFACE)
            logFatal(SRCPOS, "DLL is too old for this version of Zelt", libPath);
        logFatal(SRCPOS, "Please update Zelt. This DLL requires a newer version", libPath);
    }
    const ModuleDescriptor* found = nullptr;
    // Walks the descriptors until a null answer or 4096 of them; when several carry the type's
    // name, the last one wins.
    for (int i = 0; i < kDescriptorsMax; ++i) {
        const ModuleDescriptor* d = reinterpret_cast<const ModuleDescriptor*>(getModule(i));
        if (!d) break;
        if (nameEquals(d, type)) found = d;
    }
    if (!found) {
        releaseLibrary(library);
        library = nullptr;
        throw ZeltException("Module not found!", type);
    }
    // The instance works on its own copy, so the api, instance and data fields never touch the
    // library's descriptor, and fromDescriptor recovers this CModule from the copy handed to the
    // library.
    desc_ = new ModuleDescriptor(*found);
    desc_->api = engineApiBlock();
    desc_->instance = this;
    desc_->data = nullptr;
    started = 0;
}

CModule::~CModule() {
    if (desc_) {
        // A destructor must not throw, so a failing kill is only logged.
        if (started) {
            try {
                kill();
            } catch (const ZeltException& e) {
                logWarn(SRCPOS, "Module not freed correctly", e.text());
            }
            logWarn(SRCPOS, "Module not freed correctly", desc_->name);
        }
        delete desc_;
        desc_ = nullptr;
    }
    if (library) releaseLibrary(library);
}

// Counts distinct library paths, not instances.
int loadedModuleLibraries() { return static_cast<int>(loadedLibraries().size()); }

CModule* CModule::fromDescriptor(ModuleDescriptor* d) {
    return d ? static_cast<CModule*>(d->instance) : nullptr;
}

void CModule::recordError(const std::string& text) {
    // Only the first error of a library call is kept; later ones are dropped.
    if (errorPending_) return;
    errorPending_ = true;
    error_ = text;
}

void CModule::raisePending() {
    if (!errorPending_) return;
    errorPending_ = false;
    std::string text;
    // Swapping empties error_ before the throw, so the next call starts with no error text.
    text.swap(error_);
    throw ZeltException(text.c_str());
}

namespace {
// Adapts a lambda to the plain function pointer and void* context that os::guardedCall takes.
template <typename G> void thunk(void* g) { (*static_cast<G*>(g))(); }
} // namespace

// Clears the error state and runs f under guardedCall. It then clears the GL error, naming context
// and the module. A fault throws "Module Fault" with the fault text before any recorded error is
// raised, so a faulting non-void call never returns its default-constructed result.
template <typename F> auto CModule::call(const char* context, F&& f) -> decltype(f()) {
    errorPending_ = false;
    error_.clear();
    std::string fault;
    bool ok;
    if constexpr (std::is_void_v<decltype(f())>) {
        auto g = [&] { f(); };
        ok = os::guardedCall(thunk<decltype(g)>, &g, fault);
        glErrorText(context, desc_->name);
        if (!ok) throw ZeltException("Module Fault", fault.c_str(), context);
        raisePending();
    } else {
        decltype(f()) result{};
        auto g = [&] { result = f(); };
        ok = os::guardedCall(thunk<decltype(g)>, &g, fault);
        glErrorText(context, desc_->name);
        if (!ok) throw ZeltException("Module Fault", fault.c_str(), context);
        raisePending();
        return result;
    }
}

// The data block is stored even when the library has no bind. binding is true only during the
// library call. Unlike call, this clears no GL error.
void CModule::bind(int32_t* dataBlock) {
    ZELT_ASSERT(dataBlock != nullptr);
    desc_->data = dataBlock;
    if (!desc_->bind) return;
    binding = true;
    errorPending_ = false;
    std::string fault;
    auto g = [&] { desc_->bind(desc_); };
    const bool ok = os::guardedCall(thunk<decltype(g)>, &g, fault);
    binding = false;
    if (!ok) throw ZeltException("Module Fault", fault.c_str(), "CModule::bind");
    raisePending();
}

// started holds the library's start result, so a start that returns 0 leaves the instance
// unstarted and the per-frame calls skip it.
int CModule::start() {
    started = desc_->start ? call("CModule::init", [&] { return desc_->start(desc_); }) : 0;
    return started;
}

// started is zeroed before anything can throw, so the destructor does not kill again. After the
// library's kill, textures still owned by the descriptor copy are reported.
void CModule::kill() {
    errorPending_ = false;
    std::string fault;
    bool ok = true;
    if (started) {
        auto g = [&] {
            if (desc_->kill) desc_->kill(desc_);
        };
        ok = os::guardedCall(thunk<decltype(g)>, &g, fault);
    } else {
        logWarn(SRCPOS, "Module killed twice", desc_->name);
    }
    started = 0;
    glErrorText("CModule::kill", desc_->name);
    if (engine().listTex) engine().listTex->reportLeftovers(textureOwnerKey(desc_));
    if (!ok) throw ZeltException("Module Fault", fault.c_str(), "CModule::kill");
    raisePending();
}

void CModule::render() {
    if (started && desc_->render)
        call("CModule::render", [&] { desc_->render(desc_); });
    else
        glErrorText("CModule::render", desc_->name);
}

unsigned CModule::renderToTexture(ListRenderTex* pool) {
    // A nonzero use.texture is returned as it stands, so the module is drawn at most once until
    // the texture is cleared.
    if (started && use.texture == 0) {
        if (desc_->renderToTexture)
            use.texture = call("CModule::renderTex", [&] { return desc_->renderToTexture(desc_); });
        // When the library gives no texture of its own, the module's ordinary render is drawn into
        // a pooled target of renderWidth x renderHeight.
        if (use.texture == 0 && pool) {
            // The pool key is the scene pointer cut to an int; 0 is replaced by 1, so the key is
            // never 0.
            int key = static_cast<int>(reinterpret_cast<intptr_t>(scene));
            use.target = pool->acquire(1, key ? key : 1, renderWidth, renderHeight);
            use.target->begin();
            try {
                if (desc_->render) call("CModule::module::render", [&] { desc_->render(desc_); });
            } catch (...) {
                use.target->end();
                throw;
            }
            use.target->end();
            use.texture = use.target->textureName();
        }
    }
    glErrorText("CModule::renderTex", desc_->name);
    return use.texture;
}

void CModule::reset() {
    if (started && desc_->reset)
        call("CModule::reset", [&] { desc_->reset(desc_); });
    else
        glErrorText("CModule::reset", desc_->name);
}

void CModule::end() {
    if (started && desc_->end)
        call("CModule::renderEnd", [&] { desc_->end(desc_); });
    else
        glErrorText("CModule::renderEnd", desc_->name);
}

int CModule::inputMode(int index) {
    // A library without inputMode answers 0, which is INPUT_MODE_NONE.
    if (!desc_->inputMode) return 0;
    return call("CModule::inputMode", [&] { return desc_->inputMode(desc_, index); });
}
