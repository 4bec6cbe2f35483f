#pragma once
// CModule: one instance of an engine module in a scene. It loads the library
// that offers its type, works on its own copy of the type's descriptor (data
// block, API block and instance filled in by the engine) and calls the
// library's functions on it.
//
// No C++ exception ever crosses into the library: the API procedures catch
// and record their errors here, and every call into the library raises the
// recorded error once that call has returned. After every call the pending
// OpenGL error is cleared so that it is not blamed on the engine.
#include "ZeltModule.h"
#include "scene/RenderSteps.h"

#include <cstdint>
#include <string>

class CProgram;
class ListRenderTex;

class CModule {
  public:
    enum { INPUTS_MAX = 32 };

    // Loads the library at path and copies the descriptor of type. The version
    // checks are fatal; "Module not found!" when the library lacks the type.
    CModule(const char* path, const char* type, CProgram* program, void* scene);
    // Kills the instance when still started ("Module not freed correctly"),
    // frees the copy and unloads the library.
    ~CModule();
    CModule(const CModule&) = delete;
    CModule& operator=(const CModule&) = delete;

    void bind(int32_t* dataBlock);
    int start();
    void kill();
    void render();
    // The module's picture as a texture, made at most once per frame.
    unsigned renderToTexture(ListRenderTex* pool);
    void reset();
    void end();
    bool hasInputMode() const { return desc_->inputMode != nullptr; }
    int inputMode(int index);

    ModuleDescriptor* descriptor() const { return desc_; }
    const char* name() const { return desc_->name; }
    static CModule* fromDescriptor(ModuleDescriptor* d);

    // For the API procedures: the first error of the current library call,
    // raised once the call returns.
    void recordError(const std::string& text);
    // The run-script answer, kept until the module's next call.
    std::string scriptResult;
    bool binding = false; // inside bind: natives may be registered

    std::string path;
    void* library = nullptr;
    int started = 0;
    std::string instanceName;
    CProgram* program; // the scene's program (native table, data memory)
    void* scene;       // the scene object, the in-use value of its render targets
    int inputSources[INPUTS_MAX] = {};
    std::string inputNames[INPUTS_MAX];
    unsigned inputTextures[INPUTS_MAX] = {};
    int inputModes[INPUTS_MAX] = {};
    int inputCount = 0;
    UseRecord use;
    int renderWidth = 256, renderHeight = 256;

  private:
    // Runs one library function, then clears the GL error and raises a recorded error.
    template <typename F> auto call(const char* context, F&& f) -> decltype(f());
    void raisePending();

    ModuleDescriptor* desc_ = nullptr;
    bool errorPending_ = false;
    std::string error_;
};

// How many module libraries module instances hold now: each library is
// loaded once for all the instances that use it and freed with the last.
int loadedModuleLibraries();
