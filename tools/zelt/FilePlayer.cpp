/*
 * Plays a stereo 16-bit sample buffer through an SDL output device and tracks how far playback has
 * gone, so the caller can feed each passed 512-frame block to an analyser. SDL's callback fill
 * copies frames out and advances the atomic played_ counter. position reads that counter, or, when
 * start found no device, derives frames from elapsed milliseconds. playedBlocks then moves
 * nextBlock_ up to that position on the caller's thread. start sets startMs_ and clock_, so it
 * must run before position, playedBlocks or finished.
 */
#include "tools/zelt/FilePlayer.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// kBlock is the analyser's block of 512 stereo pairs; kBlocksPerCall caps how many blocks one
// playedBlocks call may catch up.
const size_t kBlock = 512;
const size_t kBlocksPerCall = 8;
} // namespace

FilePlayer::FilePlayer(std::vector<int16_t> samples) : samples_(std::move(samples)) {}

FilePlayer::~FilePlayer() {
    if (device_) SDL_CloseAudioDevice(device_);
}

void FilePlayer::fill(void* param, unsigned char* stream, int len) {
    FilePlayer* self = static_cast<FilePlayer*>(param);
    // Each frame is two 16-bit samples, 4 bytes, so a 4096-byte request is 1024 frames.
    const size_t frames = static_cast<size_t>(len) / 4;
    const size_t total = self->samples_.size() / 2;
    const size_t at = self->played_.load();
    // Once the end is reached n is 0, and the whole request is filled with silence below.
    const size_t n = at < total ? std::min(frames, total - at) : 0;
    if (n) std::memcpy(stream, &self->samples_[2 * at], n * 4);
    std::memset(stream + n * 4, 0, (frames - n) * 4);
    self->played_ = at + n;
}

bool FilePlayer::start(unsigned nowMs) {
    startMs_ = nowMs;
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "zelt: no sound output (%s); the music is shown without being heard\n",
                     SDL_GetError());
        clock_ = true;
        return false;
    }
    SDL_AudioSpec want = {}, have = {};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = fill;
    want.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) {
        std::fprintf(stderr, "zelt: no sound output (%s); the music is shown without being heard\n",
                     SDL_GetError());
        clock_ = true;
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

size_t FilePlayer::position(unsigned nowMs) const {
    if (!clock_) return played_.load();
    // Without a device, elapsed milliseconds times 44.1 frames per millisecond: 1000 ms gives
    // 44100 frames.
    return static_cast<size_t>(static_cast<double>(nowMs - startMs_) * 44.1);
}

void FilePlayer::playedBlocks(unsigned nowMs, const std::function<void(const int16_t*)>& analyse) {
    const size_t total = samples_.size() / 2;
    const size_t done = std::min(position(nowMs), total) / kBlock;
    // After a stall, only the last eight blocks are analysed: with done 20 and nextBlock_ 2,
    // nextBlock_ jumps to 12 and blocks 12 to 19 follow.
    if (done > nextBlock_ + kBlocksPerCall) nextBlock_ = done - kBlocksPerCall;
    for (; nextBlock_ < done; ++nextBlock_)
        analyse(&samples_[2 * nextBlock_ * kBlock]);
}

bool FilePlayer::finished(unsigned nowMs) const { return position(nowMs) >= samples_.size() / 2; }
