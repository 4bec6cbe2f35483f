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
// The modules' drawing is the difference of the two. A third family,
//   modules/NAME the whole frame with a glFinish before and after each
//                module's drawing, reports each module instance's share as a
//                counter (ms per frame, named by the instance); the finishes
//                cost a little, so its own time is a little above frame/NAME.
//                A second counter per instance, NAME_px, counts the pixels it
//                shaded per frame in whole pictures (an occlusion query): a
//                software renderer's time goes mostly by that count, and unlike
//                a time it does not move with the machine's load.
#define GL_GLEXT_PROTOTYPES 1 // the query functions, from the GL library itself (native only)
#include "tools/render/PackRig.h"
#include "render/ZeltGl.h"
#include "scene/Module.h"
#include "scene/UserScene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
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

// Each timed module's own drawing function and its time so far.
struct Timed {
    void (*render)(ModuleDescriptor*);
    double seconds;
    double pixels;
};
std::map<ModuleDescriptor*, Timed>& timed() {
    static std::map<ModuleDescriptor*, Timed> t;
    return t;
}

void drawTimed(ModuleDescriptor* d) {
    Timed& t = timed()[d];
    static GLuint query = 0;
    static int depth = 0; // a module drawn while another draws counts as the outer one's
    if (!query) glGenQueries(1, &query);
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    if (depth++ == 0) glBeginQuery(GL_SAMPLES_PASSED, query);
    t.render(d);
    if (--depth == 0) {
        glEndQuery(GL_SAMPLES_PASSED);
        GLuint samples = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
        t.pixels += samples;
    }
    glFinish();
    t.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void moduleShares(benchmark::State& state, std::string file) {
    PackRig rig(ZELT_INSTALL_TREE "/", kSize, kSize);
    if (!rig.ok()) {
        state.SkipWithError("no GL context or no module libraries");
        return;
    }
    PackMusic music(ZELT_INSTALL_TREE "/data/music/demo.wav");
    auto* scene = dynamic_cast<CUserScene*>(rig.scene(rig.load(file)));
    if (!scene) {
        state.SkipWithError("not a scene file");
        return;
    }
    timed().clear();
    for (int i = 0; i < scene->moduleCount(); ++i) {
        ModuleDescriptor* d = scene->module(i)->descriptor();
        if (d->render) {
            timed()[d] = Timed{d->render, 0.0, 0.0};
            d->render = drawTimed;
        }
    }
    double clock = 0;
    for (int k = 0; k < 30; ++k) {
        rig.frame(music.at(clock), kDt);
        clock += kDt;
    }
    for (auto& t : timed())
        t.second.seconds = t.second.pixels = 0;
    glFinish();
    int64_t frames = 0;
    for (auto _ : state) {
        rig.frame(music.at(clock), kDt);
        glFinish();
        clock += kDt;
        ++frames;
    }
    for (int i = 0; i < scene->moduleCount(); ++i) {
        CModule* m = scene->module(i);
        auto it = timed().find(m->descriptor());
        if (it == timed().end() || frames == 0) continue;
        state.counters[m->instanceName] = it->second.seconds * 1000.0 / frames;
        state.counters[m->instanceName + "_px"] = it->second.pixels / frames / (kSize * kSize);
    }
    timed().clear();
}

int registerPack() {
    for (const std::string& f : packFiles(ZELT_INSTALL_TREE "/", "scene")) {
        benchmark::RegisterBenchmark(("engine/" + f).c_str(), sceneFrame, f, true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("frame/" + f).c_str(), sceneFrame, f, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("modules/" + f).c_str(), moduleShares, f)
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}
const int registered = registerPack();

} // namespace
