/*
 * Builds the engine's global state around an offscreen OSMesa context so scenes can be drawn and
 * read back without a window. The constructor makes the context current, saves the engine
 * singletons and points them at the rig's own settings, API block, analyser, module index, texture
 * list, render-target pool, scene list and sequencer; the destructor frees the objects holding GL
 * resources, restores the saved singletons and then destroys the context. frame feeds one block of
 * samples to the analyser, advances the API clock and renders one scene or steps the sequencer,
 * and pixels and rawPixels read the frame buffer back. PackMusic supplies those blocks from a WAV
 * file or a synthesised loop.
 */
#include "tools/render/PackRig.h"

#include "core/Engine.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "render/ListRenderTex.h"
#include "render/ListTex.h"
#include "render/ZeltGl.h"
#include "render/ZeltGlExt.h"
#include "scene/APIProcs.h"
#include "scene/ModuleIndex.h"
#include "scene/SceneObject.h"
#include "scene/UserScene.h"
#include "script/ListScene.h"
#include "script/Sequencer.h"
#include "sound/Analyse.h"
#include "tools/wav/Wav.h"

#include <GL/osmesa.h>
#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

struct PackRig::Impl {
    OSMesaContext context = nullptr;
    std::vector<unsigned char> buffer;
    CSettings settings;
    EngineApi api{};
    float sound[SOUND_DATA_FLOATS] = {};
    std::unique_ptr<CAnalyse> analyse;
    CModuleIndex index;
    std::unique_ptr<ListTex> textures;
    std::unique_ptr<ListRenderTex> pool;
    std::unique_ptr<ListScene> scenes;
    std::unique_ptr<CSequencer> sequencer;
    unsigned seed = 12345u;
    EngineSingletons saved;
    // Kept in the rig so the reference rawPixels returns stays valid until the next call.
    std::vector<unsigned char> raw; // rawPixels()
};

PackRig::PackRig(const std::string& installDir, int width, int height)
    : impl_(new Impl), width_(width), height_(height) {
    Impl& r = *impl_;
    logSetFileLogging(false);
    // Four bytes per pixel for the RGBA format OSMesa draws into; the buffer must live as long as
    // the context.
    r.buffer.resize(static_cast<size_t>(width) * height * 4);
    // The frame buffer of the plug-in's window: a 16-bit depth buffer and no
    // stencil (OSMesa has no colour format without alpha; clears write it).
    r.context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
    // On failure the constructor returns before installing any engine state; ok() then reports
    // false and the destructor does nothing.
    if (!r.context || !OSMesaMakeCurrent(r.context, r.buffer.data(), GL_UNSIGNED_BYTE, width, height)) return;
    // Row 0 is the bottom row, as GL reads it, which is why pixels() flips the rows.
    OSMesaPixelStore(OSMESA_Y_UP, 1);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    setUsePbuffers(false);

    buildDataPaths(installDir.c_str());
    // The previous singletons are copied before any is replaced, so the destructor can put them
    // back.
    r.saved = engine();
    EngineSingletons& e = engine();
    e.settings = &r.settings;
    r.api.frameTime = 1.0f / 60.0f;
    r.api.aspect = static_cast<float>(width) / height;
    r.api.sound = r.sound;
    fillApiProcs(r.api);
    e.api = &r.api;
    e.soundData = r.sound;
    // The sound bands of a fresh preferences file.
    r.analyse.reset(new CAnalyse(r.sound));
    for (const SoundBandKey& k : kSoundBandKeys)
        r.analyse->takeSetting(k.key, k.firstStart);
    e.analyse = r.analyse.get();
    r.index.build(dataPaths().moduleDir.c_str(), moduleLibraryPattern(dataPaths().moduleDir).c_str());
    e.moduleIndex = &r.index;
    r.textures.reset(new ListTex(dataPaths().texDir));
    e.listTex = r.textures.get();
    r.pool.reset(new ListRenderTex());
    e.listRenderTex = r.pool.get();
    e.prerenderTex = false;
    r.scenes.reset(new ListScene([](const char* path) -> CSceneObject* { return loadUserScene(path); }));
    e.listScene = r.scenes.get();
    // The generator keeps its state in Impl::seed, so setSeed restarts the sequencer's draws as
    // well.
    Impl* self = impl_.get();
    r.sequencer.reset(new CSequencer(*r.scenes, &r.settings, [self] {
        // A linear congruential step; bits 16 to 30 of the new seed give a draw in 0..32767.
        self->seed = self->seed * 1103515245u + 12345u;
        return static_cast<int>((self->seed >> 16) & 0x7fff);
    }));
    r.sequencer->setLock(true);
    e.sequencer = r.sequencer.get();
}

PackRig::~PackRig() {
    Impl& r = *impl_;
    // A rig whose context failed installed nothing, so there is nothing to undo.
    if (!r.context) return;
    // The scenes and the pool hold GL objects: they go while the context lives.
    r.sequencer.reset();
    r.scenes.reset();
    r.pool.reset();
    r.textures.reset();
    // The singletons are restored only after the rig's objects are gone, and the context is
    // destroyed last of all.
    engine() = r.saved;
    OSMesaDestroyContext(r.context);
}

// Needs both a working context and at least one module found in the module directory.
bool PackRig::ok() const { return impl_->context != nullptr && impl_->index.entries().size() > 0; }

int PackRig::load(const std::string& fileName) {
    impl_->scenes->loadFile((dataPaths().predefineDir + fileName).c_str());
    // The index is that of the last entry after loading, count - 1; with an empty list it is -1.
    return impl_->scenes->getCount() - 1;
}

void PackRig::setSeed(unsigned seed) {
    impl_->seed = seed;
    // The C library generator is seeded too, since the scenes' rand native draws from it.
    std::srand(seed);
}

CSceneObject* PackRig::scene(int index) const { return impl_->scenes->get(index); }
int PackRig::sceneCount() const { return impl_->scenes->getCount(); }

std::vector<std::string> packFiles(const std::string& installDir, const char* kind) {
    const std::string dir = installDir + "data/predefine/";
    std::vector<std::string> files;
    DIR* d = opendir(dir.c_str());
    // A folder that cannot be opened gives an empty list, not an error.
    while (dirent* e = d ? readdir(d) : nullptr) {
        const std::string name = e->d_name;
        // The name must be longer than ".zelt" itself, so a file named just ".zelt" is skipped.
        if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".zelt") != 0) continue;
        std::ifstream in(dir + name);
        std::string word;
        in >> word;
        if (word == kind) files.push_back(name);
    }
    if (d) closedir(d);
    std::sort(files.begin(), files.end());
    return files;
}

void PackRig::frame(const int16_t* pairs, float dt, CSceneObject* top) {
    Impl& r = *impl_;
    // A static block of zeros, one whole block of pairs, fed when no samples are given.
    static const int16_t silence[2 * CAnalyse::PAIRS] = {};
    r.analyse->analyse(pairs ? pairs : silence);
    r.api.time += dt;
    r.api.frameTime = dt;
    // The pool's release pass runs before drawing, as in the engine's frame loop.
    r.pool->release();
    // Like the engine, nothing clears the frame buffer: what a scene leaves
    // undrawn shows the last frame, and render targets begin with whatever
    // their corner of it holds.
    glViewport(0, 0, width_, height_);
    if (top)
        top->render(false);
    else
        r.sequencer->step(dt);
}

void PackRig::listen(const int16_t* pairs) { impl_->analyse->analyse(pairs); }

CSequencer& PackRig::sequencer() { return *impl_->sequencer; }
CSettings& PackRig::settings() { return impl_->settings; }

std::vector<unsigned char> PackRig::pixels() const {
    std::vector<unsigned char> rgb(static_cast<size_t>(width_) * height_ * 3);
    // All drawing completes before the buffer is read.
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<unsigned char> rgba(static_cast<size_t>(width_) * height_ * 4);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL row y becomes output row height - 1 - y and alpha is dropped: at height 480, GL row 0
    // (the bottom) becomes output row 479.
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(static_cast<size_t>(height_ - 1 - y) * width_ + x) * 3 + c] =
                    rgba[(static_cast<size_t>(y) * width_ + x) * 4 + c];
    return rgb;
}

const std::vector<unsigned char>& PackRig::rawPixels() {
    Impl& r = *impl_;
    r.raw.resize(static_cast<size_t>(width_) * height_ * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, r.raw.data());
    return r.raw;
}

const float* PackRig::sound() const { return impl_->sound; }

PackMusic::PackMusic(const std::string& wavPath) : block_(2 * CAnalyse::PAIRS) {
    WavAudio audio;
    std::string error;
    // The file is used only when it reads and holds at least one block of frames; otherwise the
    // synthesised loop is built.
    if (!wavPath.empty() && readWavFile(wavPath, audio, error) && audio.frames() >= CAnalyse::PAIRS) {
        samples_ = std::move(audio.samples);
        // A rate of zero or below falls back to 44100.
        rate_ = audio.sampleRate > 0 ? audio.sampleRate : 44100;
        fromFile_ = true;
        return;
    }
    // Four seconds of a beat twice a second in a chord of tones.
    const int frames = 4 * 44100;
    samples_.resize(2 * static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const float t = i / 44100.0f;
        // The envelope restarts at 1 on each half-second mark and decays fast: a quarter second in
        // it is exp(-3), about 0.05.
        const float beat = std::exp(-std::fmod(t, 0.5f) * 12.0f);
        // Tones at 55, 440 and 3520 Hz weighted 0.4, 0.2 and 0.1; the sum stays within 0.7, so
        // times 20000 it peaks near 14000, inside the int16 range.
        const float v = 0.4f * beat * std::sin(t * 2 * 3.14159f * 55) +
                        0.2f * std::sin(t * 2 * 3.14159f * 440) + 0.1f * std::sin(t * 2 * 3.14159f * 3520);
        samples_[2 * i] = samples_[2 * i + 1] = static_cast<int16_t>(v * 20000);
    }
}

const int16_t* PackMusic::at(double t) {
    const size_t frames = samples_.size() / 2;
    // The frame of t at the piece's rate, wrapped around its length: for 4 s at 44100 Hz, t = 5
    // starts at 220500 % 176400 = 44100; a negative t starts at frame 0.
    size_t start = static_cast<size_t>(std::max(0.0, t) * rate_) % frames;
    for (int i = 0; i < CAnalyse::PAIRS; ++i) {
        // The block wraps as well, continuing from the first frame when it crosses the end.
        const size_t k = (start + i) % frames;
        block_[2 * i] = samples_[2 * k];
        block_[2 * i + 1] = samples_[2 * k + 1];
    }
    // The pointer is into block_, which the next call overwrites.
    return block_.data();
}
