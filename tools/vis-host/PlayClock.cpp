/*
 * Tracks the playback position from the millisecond time each caller passes in. anchorFrame_ holds
 * the position at anchorMs_, and while playing the position advances from there at rate_ frames
 * per second. Each public method except lengthSeconds takes the mutex and calls update first, so a
 * track that ran past its end is stopped and marked finished before the call is answered. The
 * controls move the anchor, nextBlock paces consecutive blocks against the position, and
 * fillWaveform converts a block's samples.
 */
#include "tools/vis-host/PlayClock.h"

#include <algorithm>

// A non-positive rate falls back to 44100, so the divisions by rate_ below never divide by zero.
PlayClock::PlayClock(int rate, int64_t frames) : rate_(rate > 0 ? rate : 44100), frames_(frames) {}

int64_t PlayClock::frameAt(int64_t nowMs) const {
    if (state_ != Playing) return anchorFrame_;
    // Truncating integer math: at 44100 Hz, 10 ms past the anchor adds 441 frames.
    return anchorFrame_ + (nowMs - anchorMs_) * rate_ / 1000;
}

void PlayClock::update(int64_t nowMs) {
    if (state_ == Playing && frames_ >= 0 && frameAt(nowMs) >= frames_) {
        state_ = Stopped;
        finished_ = true;
        anchorFrame_ = 0;
    }
}

int PlayClock::state(int64_t nowMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    update(nowMs);
    return state_;
}

int64_t PlayClock::positionMs(int64_t nowMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    update(nowMs);
    if (state_ == Stopped) return 0;
    return frameAt(nowMs) * 1000 / rate_;
}

int PlayClock::lengthSeconds() const {
    if (frames_ < 0) return -1;
    // Rounds up: 44101 frames at 44100 Hz give 2 seconds.
    return static_cast<int>((frames_ + rate_ - 1) / rate_);
}

bool PlayClock::finished(int64_t nowMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    update(nowMs);
    return finished_;
}

void PlayClock::play(int64_t nowMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    update(nowMs);
    // Paused keeps anchorFrame_, so play resumes there; from stopped or playing it restarts at
    // frame 0, along with the block schedule.
    if (state_ == Paused) {
        anchorMs_ = nowMs;
    } else {
        anchorFrame_ = 0;
        anchorMs_ = nowMs;
        nextBlock_ = 0;
    }
    state_ = Playing;
    finished_ = false;
}

void PlayClock::pause(int64_t nowMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    update(nowMs);
    if (state_ == Playing) {
        // Freezes the position, since frameAt returns anchorFrame_ unless playing.
        anchorFrame_ = frameAt(nowMs);
        state_ = Paused;
    } else if (state_ == Paused) {
        // Resuming moves only the time anchor, so the frozen position carries on.
        anchorMs_ = nowMs;
        state_ = Playing;
    }
}

void PlayClock::stop(int64_t nowMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    update(nowMs);
    state_ = Stopped;
    anchorFrame_ = 0;
}

bool PlayClock::seek(int64_t nowMs, int64_t ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    update(nowMs);
    if (state_ == Stopped) return false;
    // A negative ms counts as 0; 1500 ms at 44100 Hz is frame 66150.
    const int64_t frame = std::max<int64_t>(ms, 0) * rate_ / 1000;
    if (frames_ >= 0 && frame >= frames_) { // past the end, playing or paused: the track is over
        state_ = Stopped;
        finished_ = true;
        anchorFrame_ = 0;
        return true;
    }
    anchorFrame_ = frame;
    anchorMs_ = nowMs;
    nextBlock_ = frame;
    return true;
}

bool PlayClock::nextBlock(int64_t nowMs, int64_t& firstFrame, int& waitMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    update(nowMs);
    if (state_ != Playing) {
        waitMs = -1;
        return false;
    }
    const int64_t position = frameAt(nowMs);
    if (position < nextBlock_) {
        // Rounded up so the wait does not end before the block is due: 100 frames short at 44100
        // Hz gives 3 ms.
        const int64_t ms = ((nextBlock_ - position) * 1000 + rate_ - 1) / rate_;
        waitMs = static_cast<int>(std::max<int64_t>(ms, 1));
        return false;
    }
    // More than 2304 frames behind, the schedule jumps to the heard position instead of catching
    // up block by block.
    if (position - nextBlock_ > static_cast<int64_t>(kVisLagBlocks) * kVisBlock) nextBlock_ = position;
    firstFrame = nextBlock_;
    nextBlock_ += kVisBlock;
    waitMs = 0;
    return true;
}

void fillWaveform(const std::vector<int16_t>& stereo, int64_t first, int channels,
                  unsigned char out[2][kVisBlock]) {
    const int64_t frames = static_cast<int64_t>(stereo.size() / 2);
    for (int i = 0; i < kVisBlock; ++i) {
        const int64_t f = first + i;
        int left = 0, right = 0;
        if (f >= 0 && f < frames) {
            left = stereo[2 * f];
            right = stereo[2 * f + 1];
        }
        if (channels == 1) {
            // The mean of the two, floored like the shift below.
            const int mixed = (left + right) >> 1;
            // The shift keeps the high byte with its sign, so -256 becomes -1, stored as 0xFF.
            out[0][i] = static_cast<unsigned char>(static_cast<signed char>(mixed >> 8));
            out[1][i] = 0;
        } else {
            out[0][i] = static_cast<unsigned char>(static_cast<signed char>(left >> 8));
            out[1][i] = static_cast<unsigned char>(static_cast<signed char>(right >> 8));
        }
    }
}
