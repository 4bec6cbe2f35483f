#pragma once
// The stand-in player's playback: where in the track the music is at a given
// moment, what the visualization is handed, and the controls the player's
// window answers (play, pause, stop, seek). Portable: every call takes the
// current time in milliseconds, so the rules can be checked without waiting.
//
// The visualization gets blocks of kVisBlock frames. While it keeps up, each
// block follows the last one without a gap, handed over when the playback
// position reaches its first frame. When it falls more than kVisLagBlocks
// blocks behind (a slow plug-in), the next block starts at the position being
// heard, so the picture stays with the music instead of drifting behind it.
#include <cstdint>
#include <mutex>
#include <vector>

const int kVisBlock = 576;   // frames per Render call
const int kVisLagBlocks = 4; // blocks the visualization may lag before skipping ahead

class PlayClock {
  public:
    enum State { Stopped = 0, Playing = 1, Paused = 3 }; // the player's play-state answers

    // rate in frames per second; frames < 0: a track without end (silence).
    PlayClock(int rate, int64_t frames);

    int state(int64_t nowMs);
    // Position in ms (0 while stopped).
    int64_t positionMs(int64_t nowMs);
    // Length in whole seconds, rounded up so the position never passes it; -1 without end.
    int lengthSeconds() const;
    // True once playback ran to the end of the track (not after a stop), until play.
    bool finished(int64_t nowMs);

    // Play starts from the beginning, or resumes when paused.
    void play(int64_t nowMs);
    // Pause toggles between playing and paused; it does nothing while stopped.
    void pause(int64_t nowMs);
    void stop(int64_t nowMs);
    // Moves to ms (at least 0) while playing or paused; past the end the track is
    // over (stopped, finished). False while stopped.
    bool seek(int64_t nowMs, int64_t ms);

    // The block to hand the visualization now: true with its first frame when
    // one is due (the next call goes on after it). Otherwise false, with waitMs
    // the time until the next block is due (at least 1), or -1 while not playing.
    bool nextBlock(int64_t nowMs, int64_t& firstFrame, int& waitMs);

  private:
    void update(int64_t nowMs); // a playing track that reached its end stops
    int64_t frameAt(int64_t nowMs) const;

    std::mutex mutex_;
    const int rate_;
    const int64_t frames_;
    State state_ = Stopped;
    bool finished_ = false;
    int64_t anchorFrame_ = 0; // the position at anchorMs_ (the whole position unless playing)
    int64_t anchorMs_ = 0;
    int64_t nextBlock_ = 0;
};

// Fills the visualization's waveform arrays (two channels of kVisBlock signed
// 8-bit samples: the high byte of each 16-bit sample) from interleaved stereo
// 16-bit samples, starting at frame first; frames past the end are silent.
// With channels == 1, channel 0 gets the mix of both and channel 1 silence.
void fillWaveform(const std::vector<int16_t>& stereo, int64_t first, int channels,
                  unsigned char out[2][kVisBlock]);
