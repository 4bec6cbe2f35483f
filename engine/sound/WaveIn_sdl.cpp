// Capture through SDL2: the monitor of the default output (or a named device)
// into blocks of 512 stereo frames, queued by SDL's audio thread and analysed
// on the engine's thread. A missing device gives silence and a warning; one
// that goes away is opened again.
#include "sound/WaveIn.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "core/Log.h"
#include "core/Os.h"
#include "sound/Analyse.h"

static const char kUnit[] = "WaveIn";

namespace {

std::string& chosenDevice() {
    static std::string name;
    return name;
}

const unsigned kRetryMs = 2000;
const size_t kQueueMax = 64; // blocks waiting for the engine (about 0.7 s); older ones are dropped

bool audioUp() { return SDL_WasInit(SDL_INIT_AUDIO) || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }

// The capture device that hears what the desktop plays: PulseAudio (and
// PipeWire's Pulse server) lists each output's monitor as a capture device.
std::string monitorDevice() {
    const int n = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < n; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 1);
        if (!name) continue;
        const std::string s = name;
        if (s.compare(0, 11, "Monitor of ") == 0 ||
            (s.size() > 8 && s.compare(s.size() - 8, 8, ".monitor") == 0))
            return s;
    }
    return "";
}

} // namespace

struct WaveIn::Impl {
    CAnalyse* analyse = nullptr;
    std::string requested; // "" for the monitor of the default output
    SDL_AudioDeviceID device = 0;
    bool running = false;
    bool warned = false;
    unsigned lastTry = 0;
    unsigned lastFed = 0; // tick of the last block analysed (silence included)
    unsigned analysed = 0;

    std::mutex lock; // between SDL's audio thread and the engine's
    std::deque<std::vector<int16_t>> queue;
    std::vector<int16_t> partial;

    static void SDLCALL captured(void* self, Uint8* stream, int len);
    void open();
    void close();
    void warn(const char* what, const std::string& name, const char* why);
};

void SDLCALL WaveIn::Impl::captured(void* param, Uint8* stream, int len) {
    Impl* self = static_cast<Impl*>(param);
    const int16_t* samples = reinterpret_cast<const int16_t*>(stream);
    const size_t count = static_cast<size_t>(len) / sizeof(int16_t);
    std::lock_guard<std::mutex> guard(self->lock);
    for (size_t i = 0; i < count; ++i) {
        self->partial.push_back(samples[i]);
        if (self->partial.size() == 2 * CAnalyse::PAIRS) {
            if (self->queue.size() >= kQueueMax) self->queue.pop_front();
            self->queue.push_back(std::move(self->partial));
            self->partial.clear();
            self->partial.reserve(2 * CAnalyse::PAIRS);
        }
    }
}

void WaveIn::Impl::warn(const char* what, const std::string& name, const char* why) {
    const std::string detail = (name.empty() ? std::string("the default input") : name) + ": " + why;
    logWarn(SRCPOS, what, detail.c_str());
    if (!warned)
        std::fprintf(stderr, "zelt: %s (%s); the picture goes on with silence\n", what, detail.c_str());
    warned = true;
}

void WaveIn::Impl::open() {
    lastTry = os::ticks();
    if (!audioUp()) {
        warn("No sound input", requested, SDL_GetError());
        return;
    }
    std::string name = requested.empty() ? monitorDevice() : requested;
    SDL_AudioSpec want = {}, have = {};
    want.freq = RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = CAnalyse::PAIRS;
    want.callback = captured;
    want.userdata = this;
    device = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 1, &want, &have, 0);
    if (!device) {
        warn("No sound input", name, SDL_GetError());
        return;
    }
    warned = false;
    logInfo(SRCPOS, "Capturing from", name.empty() ? "the default input" : name.c_str());
    SDL_PauseAudioDevice(device, 0);
}

void WaveIn::Impl::close() {
    if (!device) return;
    SDL_CloseAudioDevice(device);
    device = 0;
    std::lock_guard<std::mutex> guard(lock);
    queue.clear();
    partial.clear();
}

WaveIn::WaveIn(CAnalyse* analyse) : impl_(new Impl) {
    impl_->analyse = analyse;
    impl_->requested = chosenDevice();
    impl_->running = true;
    impl_->open();
    impl_->lastFed = os::ticks();
    logInfo(SRCPOS, "Started");
}

WaveIn::~WaveIn() { stop(); }

void WaveIn::stop() {
    if (!impl_->running) return;
    impl_->running = false;
    impl_->close();
    logInfo(SRCPOS, "Finished");
}

bool WaveIn::running() const { return impl_->running; }
unsigned WaveIn::blocksAnalysed() const { return impl_->analysed; }

void WaveIn::pump() {
    Impl& d = *impl_;
    if (!d.running) return;
    const unsigned now = os::ticks();
    if (d.device && SDL_GetAudioDeviceStatus(d.device) == SDL_AUDIO_STOPPED) {
        d.close();
        d.warn("Sound input lost", d.requested, "the device went away; opening it again");
    }
    if (!d.device && now - d.lastTry >= kRetryMs) d.open();

    std::deque<std::vector<int16_t>> blocks;
    {
        std::lock_guard<std::mutex> guard(d.lock);
        blocks.swap(d.queue);
    }
    for (const std::vector<int16_t>& b : blocks) {
        d.analyse->analyse(b.data());
        ++d.analysed;
        d.lastFed = now;
    }
    // Without sound the analyser hears silence, so the bands fall back
    // instead of standing where the last block left them.
    if (blocks.empty() && now - d.lastFed >= 50) {
        static const int16_t silence[2 * CAnalyse::PAIRS] = {};
        d.analyse->analyse(silence);
        d.lastFed = now;
    }
}

void WaveIn::setDevice(const std::string& name) { chosenDevice() = name; }

std::vector<std::string> WaveIn::devices() {
    std::vector<std::string> names;
    if (!audioUp()) return names;
    const int n = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < n; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 1)) names.push_back(name);
    return names;
}
