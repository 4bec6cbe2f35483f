#pragma once
// CUserScene: one scene file loaded for the engine: its compiled program, its
// module instances (real module libraries, found through the engine's module
// index) and its information texts, drawn with the engine's render-target
// pool and texture library.
//
// What it reads from the engine: engine().settings (preferences), .api (time,
// frame time, the sound block), .moduleIndex, .listRenderTex, .listTex,
// .prerenderTex, .mouseX/.mouseY and .pendingScreenshot, and
// dataPaths().nativeFile / installDir. Every one of them may be absent.
//
//     CUserScene s;
//     s.load("C:\\Zelt\\data\\predefine\\scenes\\tunnel.zelt"); // throws ZeltException
//     s.reset();
//     s.render(false); // every frame, GL context current
//     s.end();
#include "scene/Module.h"
#include "scene/RenderSteps.h"
#include "scene/SceneObject.h"
#include "scene/lang/usProgram.h"

#include <memory>
#include <string>
#include <vector>

class CModuleIndex;

// The engine's module source: module instances are CModules of the library
// that the index names for their type; headers come from <root>dll\.
class CLibraryModuleSource : public CModuleSource {
  public:
    CLibraryModuleSource(const CModuleIndex* index, const std::string& root, void* scene)
        : index_(index), root_(root), scene_(scene) {}
    void create(CProgram& program, SceneModule& module) override;
    std::string headerPath(const char* type) override;
    void* bind(CProgram& program, SceneModule& module, int32_t* dataBlock) override;
    void destroy(CProgram& program, SceneModule& module) override;
    static CModule* moduleOf(const SceneModule& m) { return static_cast<CModule*>(m.handle); }

  private:
    const CModuleIndex* index_;
    std::string root_;
    void* scene_;
};

class CUserScene : public CSceneObject, private RenderGraph {
  public:
    CUserScene();
    ~CUserScene() override;

    // Loads, binds and starts the scene file at path (an engine path).
    // ZeltException on any failure; the scene is then only cleared or destroyed.
    void load(const char* path);
    void clear();

    int type() const override { return program.kind; }
    const char* info(const char* key) const override { return program.info.get(key); }
    void reset() override;
    void end() override;
    unsigned render(bool toTexture) override;
    bool isFinished() const override;
    void setInput(Slot slot, CSceneObject* scene) override;
    CSceneObject* input(Slot slot) const { return slots_[slot == SLOT_B ? 1 : 0]; }

    // The "filename" text, or "null".
    const char* fileName() const;
    float getWeight() const;
    void setWeight(float weight);
    float getVar(const char* name) const;
    void setVar(const char* name, float value);
    float getTweak(int n) override;
    void setTweak(int n, float value) override;
    // True while the scene's program or modules run (render, reset, end,
    // tweaks, load): reload and tweaks aimed at it must then fail.
    bool busy() const override { return busy_ > 0; }
    // clear, then load from the "filename" text copied before the clear.
    bool reload() override;

    // Module index >= 0, -1 slot A, -2 slot B; else "getUseStruct" "Value out of range".
    UseRecord& useRecord(int index) override;
    CModule* findModule(const char* instanceName) const;
    int moduleIndex(const CModule* module) const;
    CModule* module(int index) const;
    int moduleCount() const override { return static_cast<int>(program.modules.size()); }

    // The steps of the last render (for tests and diagnosis).
    const std::vector<RenderStep>& lastSteps() const { return steps_; }

    CProgram program;

  private:
    int inputCount(int m) const override;
    int inputSource(int m, int i) const override;
    int askInputMode(int m, int i, int def) override;
    void setInputMode(int m, int i, int mode) override;
    int inputMode(int m, int i) const override;
    void renderSlotToTexture(int slot) override;

    void fillInputBlock();
    void startModules();
    void writeInfoFile(const char* path);
    void execute(const RenderStep& step, bool last);
    void drawTexture(unsigned texture);
    void fillInputTextures(CModule& m);
    std::string prefKey(const char* prefix) const;

    std::unique_ptr<CLibraryModuleSource> source_;
    CSceneObject* slots_[2] = {nullptr, nullptr};
    UseRecord slotUse_[2];
    std::vector<RenderStep> steps_;
    int busy_ = 0;
};

// A scene factory for the scene list: a new CUserScene loaded from path.
// Raises what loading raises, and then leaves nothing behind.
CUserScene* loadUserScene(const char* path);

// While a SceneSourceCache lives, every scene loaded reads the native
// declarations and module headers through its cache (start-up's scene list:
// one read of each file, not one per scene); afterwards they come from the
// files again, so a reloaded scene sees an edited header.
class SceneSourceCache {
  public:
    SceneSourceCache();
    ~SceneSourceCache();
    SceneSourceCache(const SceneSourceCache&) = delete;
    SceneSourceCache& operator=(const SceneSourceCache&) = delete;
    const CSourceCache& cache() const { return *cache_; }

  private:
    std::unique_ptr<CSourceCache> cache_;
};
