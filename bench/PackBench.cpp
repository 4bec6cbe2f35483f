// Frame time of each shipped scene at 512 x 512 under llvmpipe (OSMesa),
// through the engine's own frame: the analysis of a block of music, the clock,
// the render-target pool's release, the sequencer's step and the scene's
// CUserScene::render (input block, the scene's render function on its
// machine, render steps, render targets, module drawing), finished with glFinish.
//
// Two benchmarks per scene:
//   frame/NAME   the whole frame;
//   engine/NAME  the same frame with every module's drawing function replaced
//                by one that draws nothing: the engine's own share.
// The modules' drawing is the difference of the two.
#include "tests/pack/PackRig.h"
#include "render/ZeltGl.h"
#include "scene/Module.h"
#include "scene/UserScene.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const int kSize = 512;
const float kDt = 1.0f / 60.0f;

void drawNothing(ModuleDescriptor*) {}

// Every module of the scene draws nothing from now on.
void silenceModules(CSceneObject* object) {
    auto* scene = dynamic_cast<CUserScene*>(object);
    if (!scene) return;
    for (int i = 0; i < scene->moduleCount(); ++i) {
        ModuleDescriptor* d = scene->module(i)->descriptor();
        d->render = drawNothing;
        d->renderToTexture = nullptr;
    }
}

void sceneFrame(benchmark::State& state, std::string file, bool engineOnly) {
    PackRig rig(ZELT_INSTALL_TREE "/", kSize, kSize);
    if (!rig.ok()) {
        state.SkipWithError("no GL context or no module libraries");
        return;
    }
    PackMusic music(ZELT_INSTALL_TREE "/data/music/demo.wav");
    // The only scene of the list: the sequencer shows it and keeps it.
    const int index = rig.load(file);
    if (engineOnly) silenceModules(rig.scene(index));
    double clock = 0;
    for (int k = 0; k < 30; ++k) { // warm up: targets made, textures loaded
        rig.frame(music.at(clock), kDt);
        clock += kDt;
    }
    glFinish();
    for (auto _ : state) {
        rig.frame(music.at(clock), kDt);
        glFinish();
        clock += kDt;
    }
}

int registerPack() {
    for (const std::string& f : packFiles(ZELT_INSTALL_TREE "/", "scene")) {
        benchmark::RegisterBenchmark(("engine/" + f).c_str(), sceneFrame, f, true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("frame/" + f).c_str(), sceneFrame, f, false)
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}
const int registered = registerPack();

} // namespace
