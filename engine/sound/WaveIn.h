#pragma once
// Capture mode: a sound input feeds the analyser 44100 Hz 16-bit stereo in
// blocks of 512 frames. Two halves:
//
// Windows (WaveIn_win32.cpp): the default input device (the wave mapper)
// records into four queued buffers of 512 frames. Each finished buffer is
// copied into one of two alternating copy buffers, analysed and queued again.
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
//
// Linux (WaveIn_sdl.cpp): SDL's capture, by default from the monitor of the
// default output (what the desktop plays, on PulseAudio or PipeWire), else
// the device named by setDevice. SDL's audio thread only queues the blocks;
// pump() analyses them on the engine's thread, one frame at a time. Nothing
// there is fatal: a device that is missing or busy is a warning ("No sound
// input", with the device and SDL's reason) and the analyser gets silence;
// a device that goes away is opened again every two seconds.
#include <memory>
#include <string>
#include <vector>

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

    // Analyses what was captured since the last call (SDL half; the Windows
    // half analyses on its own thread and has nothing to do here).
    void pump();
    // The capture device of the next WaveIn ("" for the monitor of the
    // default output) and the names of the capture devices (SDL half).
    static void setDevice(const std::string& name);
    static std::vector<std::string> devices();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};
