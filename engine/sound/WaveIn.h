#pragma once
// Capture mode (Windows only): the sound card's wave input feeds the analyser.
// The default input device (the wave mapper) records 44100 Hz 16-bit stereo
// into four queued buffers of 512 frames. Each finished buffer is copied into
// one of two alternating copy buffers, analysed and queued again.
//
// The device's callback runs on a system thread where almost no system call is
// allowed, so it only hands the finished buffer to a thread of ours (critical
// section and event); that thread copies, analyses and queues it again. The
// analysis therefore runs beside the engine's thread: a frame may read words of
// two different blocks, as it would from the callback itself.
//
// Every failure is fatal: "Failed to open waveform input device" (with the
// system's error text), "Couldn't insert wave buffer into Queue", "Couldn't
// start waveform input", "Couldn't stop wave device input", "Couldn't reset
// wave device", "Couldn't close wave device".
#include <memory>

class CAnalyse;
struct WaveInApi;

class WaveIn {
  public:
    enum { BUFFERS = 4, BUFFER_BYTES = 2048, RATE = 44100 };

    // Opens and starts capture into analyse (which must outlive this object).
    // Logs "Started".
    explicit WaveIn(CAnalyse* analyse);
    // The same through another implementation of the wave-input calls (tests).
    WaveIn(CAnalyse* analyse, const WaveInApi& api);
    // Goes through stop() unless it already ran.
    ~WaveIn();
    WaveIn(const WaveIn&) = delete;
    WaveIn& operator=(const WaveIn&) = delete;

    // Stops capture: no more analysis, then the device is stopped, reset and
    // closed. Logs "Finished". Runs once; later calls do nothing.
    void stop();

    bool running() const;
    unsigned blocksAnalysed() const; // finished buffers handed to the analyser so far

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};
