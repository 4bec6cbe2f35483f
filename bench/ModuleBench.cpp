// The drawing of single module instances at 512 x 512 under llvmpipe
// (OSMesa): each library loaded as the engine loads it, with an engine API of
// the benchmark's own around the engine's shader setup strings, and the
// module's render function timed alone, finished with glFinish. The frame
// buffer keeps the last frame's picture, as in the player, so a module that
// mixes over what lies underneath pays for the blend; an input a module takes
// as a texture is a picture made once.
//
//   WARP/affine     zoom, turn, stretch and shift, decay and gains: one pass
//   WARP/curved     zoom growing to the edges and a swirl
//   WARP/motion     every term, a strong ripple and noise field among them
//   WARP/hue        the curved motion with a hue turn
//   WARP/all        every term, hue turn, echo, brightness and gamma
//   WARP/half       the affine motion with the flow at half the size, scaled up
//   WARP/all-half   everything with the flow at half the size
//   COLORMAP/N      N colour stops (a pass each after the first)
//   FEEDBACK/trail  the older trail module, for comparison
#include "ZeltModule.h"
#include "render/ZeltGl.h"
#include "scene/ShaderSetup.h"

#include <GL/osmesa.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int kSize = 512;

// An OSMesa frame buffer of kSize x kSize, current while it lives.
struct Context {
    OSMesaContext ctx = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    std::vector<unsigned char> pixels = std::vector<unsigned char>(kSize * kSize * 4);
    bool ok = ctx && OSMesaMakeCurrent(ctx, pixels.data(), GL_UNSIGNED_BYTE, kSize, kSize);
    ~Context() {
        if (ctx) OSMesaDestroyContext(ctx);
    }
};

std::vector<unsigned> inputs; // what inputTexture answers

void noLog(const char*, const char*) {}
const char* noScript(ModuleDescriptor*, const char*) { return "?"; }
const char* noDir() { return ""; }
const char* noPreference(ModuleDescriptor*, const char*, const char* def) { return def; }
void noSet(ModuleDescriptor*, const char*, const char*) {}
unsigned noTexture(void*, const char*) { return 0; }
void noUnload(void*, const char*) {}
int32_t noKeep(ModuleDescriptor*, unsigned) { return -1; }
unsigned inputTexture(ModuleDescriptor*, int32_t index) {
    return index >= 0 && index < static_cast<int32_t>(inputs.size()) ? inputs[index] : 0u;
}
void setup(ModuleDescriptor* m, const char* text) { shaderSetup(m->name, text, 0, nullptr); }
void finish(ModuleDescriptor* m, const char* text) { shaderFinish(m->name, text, 0); }
void noNative(ModuleDescriptor*, NativeFn) {}

// A picture of soft bands and rings, as an input texture.
unsigned pattern() {
    std::vector<unsigned char> rgb(kSize * kSize * 3);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(y * kSize + x) * 3 + c] = static_cast<unsigned char>((x * (c + 1) + y * (3 - c)) % 256);
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kSize, kSize, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return t;
}

// Word index of a parameter in a module's layout text ("float zoom;int mode;...").
int word(const char* layout, const std::string& name) {
    std::stringstream in(layout ? layout : "");
    std::string decl;
    int at = 0;
    while (std::getline(in, decl, ';')) {
        std::stringstream parts(decl);
        std::string type, field;
        parts >> type >> field;
        const size_t bracket = field.find('[');
        if (field.substr(0, bracket) == name) return at;
        at += bracket == std::string::npos ? 1 : std::stoi(field.substr(bracket + 1));
    }
    return -1;
}

struct Setting {
    const char* name;
    float value; // ints are given as floats and stored as ints when the layout says int
};

// Renders one instance of library's type with the settings, frame after frame.
void moduleFrame(benchmark::State& state, const char* library, const char* type,
                 std::vector<Setting> settings) {
    Context gl;
    void* lib = dlopen((std::string(ZELT_MODULE_DIR) + "/" + library + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
    auto getModule = lib ? reinterpret_cast<GetModuleFn>(dlsym(lib, "getModule")) : nullptr;
    auto layoutOf =
        lib ? reinterpret_cast<const char* (*)(int32_t)>(dlsym(lib, "zeltModuleLayout")) : nullptr;
    if (!gl.ok || !getModule || !layoutOf) {
        state.SkipWithError("no GL context or no module library");
        if (lib) dlclose(lib);
        return;
    }
    const ModuleDescriptor* type_ = nullptr;
    const char* layout = nullptr;
    for (int32_t i = 0; const auto* d = reinterpret_cast<const ModuleDescriptor*>(getModule(i)); ++i)
        if (std::strcmp(d->name, type) == 0) {
            type_ = d;
            layout = layoutOf(i);
        }
    if (!type_) {
        state.SkipWithError("no such module type");
        dlclose(lib);
        return;
    }
    EngineApi api = {};
    std::vector<float> sound(ZELT_SOUND_FLOATS, 0.2f);
    api.frameTime = 1.0f / 60.0f;
    api.time = 1.0f;
    api.aspect = 1.0f;
    api.sound = sound.data();
    api.log = noLog;
    api.runScript = noScript;
    api.installDir = noDir;
    api.getPreference = noPreference;
    api.setPreference = noSet;
    api.loadTexture = noTexture;
    api.unloadTexture = noUnload;
    api.keepRenderTexture = noKeep;
    api.inputTexture = inputTexture;
    api.shaderSetup = setup;
    api.shaderFinish = finish;
    api.registerNative = noNative;
    std::vector<int32_t> words(256, 0);
    ModuleDescriptor m;
    std::memcpy(&m, type_, sizeof m);
    m.data = words.data();
    m.api = &api;
    m.bind(&m);
    for (const Setting& s : settings) {
        const int at = word(layout, s.name);
        if (at < 0) {
            state.SkipWithError(("no parameter " + std::string(s.name)).c_str());
            dlclose(lib);
            return;
        }
        const bool isInt = std::strstr(layout, ("int " + std::string(s.name) + ";").c_str()) != nullptr;
        if (isInt)
            words[at] = static_cast<int32_t>(s.value);
        else
            std::memcpy(&words[at], &s.value, sizeof s.value);
    }
    const unsigned picture = pattern();
    inputs = {picture};
    m.start(&m);
    glViewport(0, 0, kSize, kSize);
    glClearColor(0.2f, 0.1f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    auto frame = [&] {
        if (m.inputMode) m.inputMode(&m, 0);
        m.render(&m);
        api.time += api.frameTime;
    };
    for (int k = 0; k < 10; ++k) // warm up: textures made, shaders compiled
        frame();
    glFinish();
    for (auto _ : state) {
        frame();
        glFinish();
    }
    m.kill(&m);
    glDeleteTextures(1, &picture);
    inputs.clear();
    dlclose(lib);
}

// Zoom, turn, stretch and shift: affine, drawn as one pair of triangles.
const std::vector<Setting> kAffine = {
    {"zoom", 1.02f},  {"angle", 0.01f}, {"stretchx", 1.01f}, {"dx", 0.002f},
    {"decay", 0.95f}, {"red", 1.0f},    {"green", 0.98f},    {"blue", 0.97f},
};
// Gentle curved motion as scenes use it: a swirl and a zoom that grows
// towards the edges.
const std::vector<Setting> kCurved = {
    {"zoom", 1.02f},  {"zoomexp", 0.5f}, {"angle", 0.01f}, {"swirl", 0.02f},
    {"decay", 0.95f}, {"red", 1.0f},     {"green", 0.98f}, {"blue", 0.97f},
};
// Every term at once, the ripple and the noise field strong.
const std::vector<Setting> kMotion = {
    {"zoom", 1.02f},   {"zoomexp", 0.5f},     {"angle", 0.01f}, {"swirl", 0.02f},     {"ripple", 0.01f},
    {"ripplefreq", 3}, {"ripplephase", 1.0f}, {"noise", 0.01f}, {"noisespeed", 0.5f}, {"decay", 0.95f},
    {"red", 1.0f},     {"green", 0.98f},      {"blue", 0.97f},
};

std::vector<Setting> plus(std::vector<Setting> a, const std::vector<Setting>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

int registerModules() {
    const std::vector<Setting> hue = plus(kCurved, {{"hue", 0.05f}});
    const std::vector<Setting> all = plus(kMotion, {{"hue", 0.05f},
                                                    {"echo", 0.4f},
                                                    {"echozoom", 1.3f},
                                                    {"echoflip", 1},
                                                    {"brightness", 1.2f},
                                                    {"gamma", 0.7f}});
    const struct {
        const char* name;
        const char* library;
        const char* type;
        std::vector<Setting> settings;
    } cases[] = {
        {"WARP/affine", "warp", "WARP", kAffine},
        {"WARP/curved", "warp", "WARP", kCurved},
        {"WARP/motion", "warp", "WARP", kMotion},
        {"WARP/hue", "warp", "WARP", hue},
        {"WARP/all", "warp", "WARP", all},
        {"WARP/half", "warp", "WARP", plus(kAffine, {{"resolution", 0.5f}})},
        {"WARP/all-half", "warp", "WARP", plus(all, {{"resolution", 0.5f}})},
        {"COLORMAP/2", "fx", "COLORMAP", {{"stops", 2}, {"alpha", 1.0f}, {"red2", 1.0f}, {"green2", 0.5f}}},
        {"COLORMAP/5", "fx", "COLORMAP", {{"stops", 5}, {"alpha", 1.0f}, {"red3", 1.0f}, {"blue5", 1.0f}}},
        {"FEEDBACK/trail",
         "fx",
         "FEEDBACK",
         {{"zoom", 1.02f},
          {"angle", 0.01f},
          {"decay", 0.95f},
          {"red", 1.0f},
          {"green", 1.0f},
          {"blue", 1.0f},
          {"warp", 0.3f},
          {"inputalpha", 1.0f},
          {"additive", 1}}},
    };
    for (const auto& c : cases)
        benchmark::RegisterBenchmark(c.name, moduleFrame, c.library, c.type, c.settings)
            ->Unit(benchmark::kMillisecond);
    return 0;
}
const int registered = registerModules();

} // namespace
