#pragma once
// --audio FILE: the piece played through SDL's default output and handed to
// the analyser in step with what is heard. SDL's audio thread only moves the
// play position; the engine's thread analyses the 512-frame blocks the
// position has passed. Without an output device the clock moves the position,
// so the picture still follows the music.
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class FilePlayer {
  public:
    // samples: interleaved stereo at 44100 Hz.
    explicit FilePlayer(std::vector<int16_t> samples);
    ~FilePlayer();
    FilePlayer(const FilePlayer&) = delete;
    FilePlayer& operator=(const FilePlayer&) = delete;

    // Starts playing; false (a warning printed) when there is no output and
    // the clock stands in.
    bool start(unsigned nowMs);
    // Each block of 512 pairs played since the last call, oldest first (at
    // most the last eight: a long stall skips ahead).
    void playedBlocks(unsigned nowMs, const std::function<void(const int16_t*)>& analyse);
    bool finished(unsigned nowMs) const;

  private:
    size_t position(unsigned nowMs) const;
    static void fill(void* self, unsigned char* stream, int len);

    std::vector<int16_t> samples_;
    std::atomic<size_t> played_{0}; // frames handed to the output
    unsigned device_ = 0;
    unsigned startMs_ = 0;
    size_t nextBlock_ = 0; // the first block not analysed yet
    bool clock_ = false;
};
