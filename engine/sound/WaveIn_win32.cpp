#include "sound/WaveIn.h"

#include "core/Log.h"
#include "sound/Analyse.h"
#include "sound/WaveInApi_win32.h"

#include <atomic>
#include <cstring>

static const char kUnit[] = "WaveIn";

const WaveInApi& winmmWaveIn() {
    static const WaveInApi api = {waveInOpen,      waveInPrepareHeader, waveInUnprepareHeader,
                                  waveInAddBuffer, waveInStart,         waveInStop,
                                  waveInReset,     waveInClose,         waveInGetErrorTextA};
    return api;
}

struct WaveIn::Impl {
    Impl(CAnalyse* a, const WaveInApi& w) : analyse(a), api(w) {
        InitializeCriticalSection(&lock);
        wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    }
    // Ends our thread; the device itself is left to stop().
    ~Impl() {
        endWorker();
        if (wake) CloseHandle(wake);
        DeleteCriticalSection(&lock);
    }

    void endWorker() {
        if (!worker) return;
        quit = true;
        SetEvent(wake);
        WaitForSingleObject(worker, INFINITE);
        CloseHandle(worker);
        worker = nullptr;
    }

    static void CALLBACK callback(HWAVEIN, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR);
    static DWORD WINAPI workerMain(void* self);
    void deliver(WAVEHDR* header);

    CAnalyse* analyse;
    WaveInApi api;
    HWAVEIN device = nullptr;
    WAVEHDR headers[BUFFERS] = {};
    char buffers[BUFFERS][BUFFER_BYTES];
    char copies[2][BUFFER_BYTES]; // used alternately
    bool alternate = false;
    std::atomic<bool> running{false};
    bool stopped = false;
    WaveIn* owner = nullptr;
    std::atomic<unsigned> analysed{0};

    // Finished buffers on their way from the callback to our thread.
    CRITICAL_SECTION lock;
    HANDLE wake = nullptr;
    HANDLE worker = nullptr;
    std::atomic<bool> quit{false};
    WAVEHDR* pending[BUFFERS] = {};
    int pendingCount = 0;
};

// The device's thread: only the finished-data notification while running, and
// only a hand-over (critical section, event) is done here.
void CALLBACK WaveIn::Impl::callback(HWAVEIN, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
    if (msg != WIM_DATA) return;
    Impl* self = reinterpret_cast<Impl*>(instance);
    if (!self || !self->running) return;
    EnterCriticalSection(&self->lock);
    if (self->pendingCount < BUFFERS)
        self->pending[self->pendingCount++] = reinterpret_cast<WAVEHDR*>(param1);
    LeaveCriticalSection(&self->lock);
    SetEvent(self->wake);
}

DWORD WINAPI WaveIn::Impl::workerMain(void* param) {
    Impl* self = static_cast<Impl*>(param);
    try {
        for (;;) {
            WaitForSingleObject(self->wake, INFINITE);
            for (;;) {
                if (self->quit) return 0;
                WAVEHDR* header = nullptr;
                EnterCriticalSection(&self->lock);
                if (self->pendingCount > 0) {
                    header = self->pending[0];
                    --self->pendingCount;
                    std::memmove(self->pending, self->pending + 1, self->pendingCount * sizeof(WAVEHDR*));
                }
                LeaveCriticalSection(&self->lock);
                if (!header) break;
                if (self->running) self->deliver(header);
            }
        }
    } catch (...) {
        // Nothing may escape a thread. A fatal error has set the log's fatal
        // flag, by which the frame loop ends the visualization.
    }
    return 0;
}

// One finished buffer: copy, analyse, queue again. Every buffer counts as a
// full block of 512 pairs, whatever the device says it recorded.
void WaveIn::Impl::deliver(WAVEHDR* header) {
    alternate = !alternate;
    char* copy = alternate ? copies[0] : copies[1];
    std::memcpy(copy, header->lpData, BUFFER_BYTES);
    WaveIn* target = reinterpret_cast<WaveIn*>(header->dwUser);
    if (target && target->impl_->analyse) {
        target->impl_->analyse->analyse(reinterpret_cast<const int16_t*>(copy));
        ++analysed;
    }
    if (api.addBuffer(device, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
        logFatal(SRCPOS, "Couldn't insert wave buffer into Queue");
}

WaveIn::WaveIn(CAnalyse* analyse) : WaveIn(analyse, winmmWaveIn()) {}

WaveIn::WaveIn(CAnalyse* analyse, const WaveInApi& api) : impl_(new Impl(analyse, api)) {
    Impl& d = *impl_;
    d.owner = this;
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = RATE;
    format.nAvgBytesPerSec = RATE * 4;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    MMRESULT result =
        d.api.open(&d.device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&Impl::callback),
                   reinterpret_cast<DWORD_PTR>(&d), CALLBACK_FUNCTION);
    if (result != MMSYSERR_NOERROR) {
        char text[256] = "";
        if (d.api.getErrorText(result, text, sizeof text) != MMSYSERR_NOERROR) text[0] = 0;
        text[255] = 0;
        logFatal(SRCPOS, "Failed to open waveform input device", text);
    }
    for (int i = 0; i < BUFFERS; ++i) {
        WAVEHDR& h = d.headers[i];
        h.lpData = d.buffers[i];
        h.dwBufferLength = BUFFER_BYTES;
        h.dwUser = reinterpret_cast<DWORD_PTR>(this);
        h.dwFlags = 0;
        d.api.prepareHeader(d.device, &h, sizeof(WAVEHDR));
        if (d.api.addBuffer(d.device, &h, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
            logFatal(SRCPOS, "Couldn't insert wave buffer into Queue");
    }
    d.worker = CreateThread(nullptr, 0, &Impl::workerMain, &d, 0, nullptr);
    d.running = true;
    if (d.api.start(d.device) != MMSYSERR_NOERROR) logFatal(SRCPOS, "Couldn't start waveform input");
    logInfo(SRCPOS, "Started");
}

// A device that fails to stop is a fatal error (its box is shown and the
// visualization ends), but it must not escape a destructor.
WaveIn::~WaveIn() {
    try {
        stop();
    } catch (...) {
    }
}

void WaveIn::stop() {
    Impl& d = *impl_;
    if (d.stopped) return;
    d.stopped = true;
    // Buffers the reset hands back are not analysed nor queued again, and our
    // thread is gone before the device is, so nothing queues behind the reset.
    d.running = false;
    d.endWorker();
    if (d.api.stop(d.device) != MMSYSERR_NOERROR) logFatal(SRCPOS, "Couldn't stop wave device input");
    if (d.api.reset(d.device) != MMSYSERR_NOERROR) logFatal(SRCPOS, "Couldn't reset wave device");
    for (WAVEHDR& h : d.headers)
        if (h.dwFlags & WHDR_PREPARED) d.api.unprepareHeader(d.device, &h, sizeof(WAVEHDR));
    if (d.api.close(d.device) != MMSYSERR_NOERROR) logFatal(SRCPOS, "Couldn't close wave device");
    logInfo(SRCPOS, "Finished");
}

bool WaveIn::running() const { return impl_->running; }
unsigned WaveIn::blocksAnalysed() const { return impl_->analysed; }
void WaveIn::pump() {}
