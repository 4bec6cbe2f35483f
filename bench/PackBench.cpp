// Frame time of each shipped scene at 512 x 512 under llvmpipe (OSMesa),
// split in two: the engine's own share (one analysis of the music, the input
// block and the scene's render function on the machine) and the module
// libraries' drawing (the scene's module graph drawn, texture inputs through
// framebuffer objects, finished with glFinish).
//
// The drawing walks the module list the simple way (texture inputs first,
// direct inputs underneath, each picture made once per frame), which is
// what the engine's render steps come to for these scenes.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ZeltModule.h"
#include "core/Log.h"
#include "core/ZeltException.h"
#include "render/Image.h"
#include "scene/usProgram.h"
#include "sound/Analyse.h"

namespace {

const std::string kRoot = ZELT_INSTALL_TREE "/";
const int kSize = 512;

float sound[ZELT_SOUND_FLOATS];
EngineApi api;

struct Instance {
    ModuleDescriptor copy;
    unsigned inputs[32] = {};
    unsigned fbo = 0, texture = 0; // its picture when another module takes it as a texture
    int madeInFrame = -1;
};

unsigned loadTexture(void*, const char* name) {
    static std::vector<std::pair<std::string, unsigned>> loaded;
    for (const auto& l : loaded)
        if (l.first == name) return l.second;
    Image image;
    unsigned texture = image.load((kRoot + "data/tex/" + name).c_str()) ? image.upload() : 0;
    loaded.push_back({name, texture});
    return texture;
}
void unloadTexture(void*, const char*) {}
unsigned inputTexture(ModuleDescriptor* m, int32_t i) {
    return i >= 0 && i < 32 ? static_cast<Instance*>(m->instance)->inputs[i] : 0u;
}
// The base state and blending of the setup strings the modules use.
void shaderSetup(ModuleDescriptor*, const char* text) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColorMask(1, 1, 1, 0);
    glColor4f(1, 1, 1, 1);
    if (std::strcmp(text, "B11") == 0) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
    } else if (std::strcmp(text, "BAa") == 0) {
        glEnable(GL_BLEND);
    }
}
void shaderFinish(ModuleDescriptor*, const char*) {
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}

// Module instances from our libraries in the installation's dll folder.
class LibraryModules : public CModuleSource {
  public:
    LibraryModules() {
        DIR* d = opendir((kRoot + "dll").c_str());
        while (dirent* e = d ? readdir(d) : nullptr) {
            const std::string name = e->d_name;
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
                if (void* h = dlopen((kRoot + "dll/" + name).c_str(), RTLD_NOW)) libraries_.push_back(h);
        }
        if (d) closedir(d);
    }
    void create(CProgram&, SceneModule& m) override {
        for (void* h : libraries_) {
            auto get = reinterpret_cast<GetModuleFn>(dlsym(h, "getModule"));
            for (int32_t i = 0; get && get(i); ++i) {
                auto* d = reinterpret_cast<const ModuleDescriptor*>(get(i));
                if (m.type != d->name) continue;
                auto* in = new Instance;
                std::memcpy(&in->copy, d, sizeof in->copy);
                in->copy.api = &api;
                in->copy.instance = in;
                m.handle = in;
                instances.emplace_back(in);
                return;
            }
        }
        throw ZeltException("Module name not found!", m.type.c_str());
    }
    std::string headerPath(const char* type) override { return kRoot + "dll/" + type + ".zelt"; }
    void* bind(CProgram&, SceneModule& m, int32_t* data) override {
        auto* in = static_cast<Instance*>(m.handle);
        in->copy.data = data;
        in->copy.bind(&in->copy);
        return &in->copy;
    }
    void destroy(CProgram&, SceneModule&) override {}

    std::vector<std::unique_ptr<Instance>> instances;

  private:
    std::vector<void*> libraries_;
};

class PackScene {
  public:
    explicit PackScene(const std::string& path) {
        program.moduleSource = &modules;
        program.load((kRoot + "data/native.zelt").c_str(), path.c_str());
        for (auto& in : modules.instances) {
            in->copy.start(&in->copy);
            in->copy.reset(&in->copy);
        }
    }
    ~PackScene() {
        for (auto& in : modules.instances)
            in->copy.kill(&in->copy);
    }
    // The engine's share: the input block and the render function.
    void run(float time) {
        float* f = reinterpret_cast<float*>(program.data.data());
        f[0] = time;
        f[1] = 1.0f / 60;
        for (int k = 0; k < 4; ++k)
            f[2 + k] = sound[k];
        program.data.data()[6] = 0;
        f[7] = f[8] = 0;
        std::memcpy(f + 9, sound + 4, sizeof(float) * (ZELT_SOUND_FLOATS - 4));
        program.vm.runNamed("render");
    }
    void draw() {
        ++frame_;
        draw(static_cast<int>(program.modules.size()) - 1);
    }

  private:
    int mode(Instance* in, int i) {
        return in->copy.inputMode ? in->copy.inputMode(&in->copy, i) : (i == 0 ? 1 : 2);
    }
    void draw(int index) {
        SceneModule& m = *program.modules[index];
        auto* in = static_cast<Instance*>(m.handle);
        for (size_t i = 0; i < m.inputs.size() && i < 32; ++i)
            in->inputs[i] = (m.inputs[i].source >= 0 && mode(in, i) == 2) ? picture(m.inputs[i].source) : 0;
        for (size_t i = 0; i < m.inputs.size(); ++i)
            if (m.inputs[i].source >= 0 && mode(in, i) == 1) draw(m.inputs[i].source);
        in->copy.render(&in->copy);
    }
    unsigned picture(int index) {
        SceneModule& m = *program.modules[index];
        auto* in = static_cast<Instance*>(m.handle);
        if (in->madeInFrame == frame_) return in->texture;
        const int w = m.width ? m.width : 256, h = m.height ? m.height : 256;
        GLint previous = 0, view[4];
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previous);
        glGetIntegerv(GL_VIEWPORT, view);
        if (!in->fbo) {
            glGenTextures(1, &in->texture);
            glBindTexture(GL_TEXTURE_2D, in->texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glGenFramebuffersEXT(1, &in->fbo);
            glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, in->fbo);
            glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                      in->texture, 0);
        }
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, in->fbo);
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        draw(index);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, previous);
        glViewport(view[0], view[1], view[2], view[3]);
        in->madeInFrame = frame_;
        return in->texture;
    }

    LibraryModules modules;
    CProgram program;
    int frame_ = 0;
};

// A steady stand-in for music: a beat twice a second in a chord of tones.
void music(int frame, int16_t* pairs) {
    for (int i = 0; i < CAnalyse::PAIRS; ++i) {
        const float t = (frame * CAnalyse::PAIRS + i) / 44100.0f;
        const float beat = std::exp(-std::fmod(t, 0.5f) * 12.0f);
        const float v = 0.4f * beat * std::sin(t * 2 * 3.14159f * 55) +
                        0.2f * std::sin(t * 2 * 3.14159f * 440) + 0.1f * std::sin(t * 2 * 3.14159f * 3520);
        pairs[2 * i] = pairs[2 * i + 1] = static_cast<int16_t>(v * 20000);
    }
}

struct Context {
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    std::vector<unsigned char> pixels = std::vector<unsigned char>(kSize * kSize * 4);
    Context() {
        logSetFileLogging(false); // the scene loader logs; no log file here
        OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, kSize, kSize);
        glViewport(0, 0, kSize, kSize);
        api.sound = sound;
        api.aspect = 1.0f;
        api.frameTime = 1.0f / 60;
        api.loadTexture = loadTexture;
        api.unloadTexture = unloadTexture;
        api.inputTexture = inputTexture;
        api.shaderSetup = shaderSetup;
        api.shaderFinish = shaderFinish;
    }
};

SoundBandParams defaultBands() {
    SoundBandParams b = {{0, 160, 320}, {160, 320, 512}, {1, 1, 1}};
    return b;
}

void engineShare(benchmark::State& state, std::string path) {
    static Context gl;
    PackScene scene(path);
    CAnalyse analyse(sound, defaultBands());
    int16_t pairs[2 * CAnalyse::PAIRS];
    int frame = 0;
    for (auto _ : state) {
        music(frame, pairs);
        analyse.analyse(pairs);
        scene.run(frame / 60.0f);
        ++frame;
    }
}

void drawingShare(benchmark::State& state, std::string path) {
    static Context gl;
    PackScene scene(path);
    CAnalyse analyse(sound, defaultBands());
    int16_t pairs[2 * CAnalyse::PAIRS];
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        music(frame, pairs);
        analyse.analyse(pairs);
        scene.run(frame / 60.0f);
        ++frame;
        state.ResumeTiming();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.draw();
        glFinish();
    }
}

// The first word of a scene file: scene, fade or overlay.
std::string kindOf(const std::string& path) {
    std::ifstream in(path);
    std::string word;
    in >> word;
    return word;
}

// One pair of benchmarks per scene of the pack (fades and overlays need
// pictures under them and are left out).
int registerPack() {
    const std::string dir = kRoot + "data/predefine/";
    DIR* d = opendir(dir.c_str());
    std::vector<std::string> files;
    while (dirent* e = d ? readdir(d) : nullptr) {
        const std::string name = e->d_name;
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".zelt") == 0 &&
            kindOf(dir + name) == "scene")
            files.push_back(name);
    }
    if (d) closedir(d);
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) {
        benchmark::RegisterBenchmark(("engine/" + f).c_str(), engineShare, dir + f)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("modules/" + f).c_str(), drawingShare, dir + f)
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}
const int registered = registerPack();

} // namespace
