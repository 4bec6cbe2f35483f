#include "tools/vis-host/PlayClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const int kRate = 44100;

// A step of a playback story: an action at a time, then what the clock says.
enum Action { Play, Pause, Stop, Seek, Block, Look };
struct Step {
    Action action;
    int64_t at;     // ms
    int64_t arg;    // Seek: target ms
    int state;      // expected state after the action
    int64_t expect; // Block: first frame (or -1 when none is due); Look/others: position in ms
    int wait;       // Block without a block: the wait in ms
};

void playStory(const char* name, int64_t frames, const std::vector<Step>& steps) {
    SCOPED_TRACE(name);
    PlayClock clock(kRate, frames);
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        switch (s.action) {
        case Play:
            clock.play(s.at);
            break;
        case Pause:
            clock.pause(s.at);
            break;
        case Stop:
            clock.stop(s.at);
            break;
        case Seek:
            EXPECT_EQ(s.expect >= 0, clock.seek(s.at, s.arg));
            break;
        case Block: {
            int64_t first = -1;
            int wait = -2;
            const bool due = clock.nextBlock(s.at, first, wait);
            EXPECT_EQ(s.expect >= 0, due);
            if (due)
                EXPECT_EQ(s.expect, first);
            else
                EXPECT_EQ(s.wait, wait);
            break;
        }
        case Look:
            EXPECT_EQ(s.expect, clock.positionMs(s.at));
            break;
        }
        EXPECT_EQ(s.state, clock.state(s.at));
    }
}

TEST(PlayClock, BlocksFollowThePosition) {
    playStory("in step", kRate * 10,
              {
                  {Block, 0, 0, 0, -1, -1}, // nothing before play
                  {Play, 1000, 0, 1, 0, 0},
                  {Block, 1000, 0, 1, 0, 0},   // the first block at once
                  {Block, 1000, 0, 1, -1, 14}, // the next one 576 frames (13.06 ms) later
                  {Block, 1013, 0, 1, -1, 1},
                  {Block, 1014, 0, 1, 576, 0},
                  {Block, 1020, 0, 1, -1, 7},   // 882 of 1152 frames played
                  {Block, 1060, 0, 1, 1152, 0}, // late by less than the allowed lag: no gap
                  {Block, 1060, 0, 1, 1728, 0},
                  {Look, 1500, 0, 1, 500, 0},
              });
    playStory("a slow visualization skips ahead", kRate * 10,
              {
                  {Play, 0, 0, 1, 0, 0},
                  {Block, 0, 0, 1, 0, 0},
                  {Block, 100, 0, 1, 4410, 0}, // 100 ms later: more than four blocks behind
                  {Block, 100, 0, 1, -1, 14},
                  {Block, 114, 0, 1, 4986, 0},
              });
}

TEST(PlayClock, PlayPauseStopAndSeek) {
    playStory("pause holds the position", kRate * 10,
              {
                  {Play, 0, 0, 1, 0, 0},
                  {Pause, 2000, 0, 3, 0, 0},
                  {Look, 5000, 0, 3, 2000, 0},
                  {Block, 5000, 0, 3, -1, -1},
                  {Pause, 5000, 0, 1, 0, 0}, // pause again resumes
                  {Look, 5500, 0, 1, 2500, 0},
                  {Block, 5500, 0, 1, 110250, 0}, // far behind after the pause: at the position
              });
    playStory("play resumes a pause, restarts otherwise", kRate * 10,
              {
                  {Play, 0, 0, 1, 0, 0},
                  {Pause, 1000, 0, 3, 0, 0},
                  {Play, 3000, 0, 1, 0, 0},
                  {Look, 3500, 0, 1, 1500, 0},
                  {Play, 4000, 0, 1, 0, 0},
                  {Look, 4250, 0, 1, 250, 0},
                  {Block, 4250, 0, 1, 11025, 0},
              });
    playStory("stop", kRate * 10,
              {
                  {Pause, 0, 0, 0, 0, 0}, // pause does nothing while stopped
                  {Play, 0, 0, 1, 0, 0},
                  {Stop, 1000, 0, 0, 0, 0},
                  {Look, 1500, 0, 0, 0, 0},
                  {Seek, 1500, 3000, 0, -1, 0}, // refused while stopped
                  {Look, 1600, 0, 0, 0, 0},
                  {Block, 1600, 0, 0, -1, -1},
              });
    playStory("seek", kRate * 10,
              {
                  {Play, 0, 0, 1, 0, 0},
                  {Block, 0, 0, 1, 0, 0},
                  {Seek, 100, 7000, 1, 0, 0},
                  {Look, 100, 0, 1, 7000, 0},
                  {Block, 100, 0, 1, 308700, 0}, // the next block starts at the new position
                  {Seek, 200, -50, 1, 0, 0},
                  {Look, 200, 0, 1, 0, 0},
                  {Pause, 300, 0, 3, 0, 0},
                  {Seek, 300, 4000, 3, 0, 0}, // a paused player stays paused at the new place
                  {Look, 900, 0, 3, 4000, 0},
                  {Seek, 900, 60000, 0, 0, 0}, // past the end: the track is over
              });
}

TEST(PlayClock, TheTrackEnds) {
    PlayClock clock(kRate, kRate * 2 + 1); // a frame more than two seconds
    EXPECT_EQ(3, clock.lengthSeconds());
    clock.play(0);
    EXPECT_FALSE(clock.finished(2000));
    EXPECT_EQ(PlayClock::Playing, clock.state(2000));
    int64_t first = 0;
    int wait = 0;
    EXPECT_TRUE(clock.nextBlock(2000, first, wait)); // its last, partly filled block
    EXPECT_EQ(88200, first);                         // far behind the position: the block at the position
    EXPECT_TRUE(clock.finished(2001));
    EXPECT_EQ(PlayClock::Stopped, clock.state(2001));
    EXPECT_EQ(0, clock.positionMs(2001));
    EXPECT_FALSE(clock.nextBlock(2001, first, wait));
    EXPECT_EQ(-1, wait);
    clock.play(3000); // plays again from the start
    EXPECT_FALSE(clock.finished(3000));
    EXPECT_EQ(PlayClock::Playing, clock.state(3000));

    PlayClock exact(kRate, kRate * 10);
    EXPECT_EQ(10, exact.lengthSeconds());
    exact.play(0);
    exact.stop(100);
    EXPECT_FALSE(exact.finished(20000)); // a stop is not the end of the track

    PlayClock endless(kRate, -1);
    EXPECT_EQ(-1, endless.lengthSeconds());
    endless.play(0);
    EXPECT_EQ(PlayClock::Playing, endless.state(1000 * 3600 * 24));
    EXPECT_FALSE(endless.finished(1000 * 3600 * 24));
}

TEST(PlayClock, WaveformBytesAreTheHighBytes) {
    const struct {
        int16_t left, right;
        unsigned char byteLeft, byteRight, mixed;
    } cases[] = {
        {0, 0, 0x00, 0x00, 0x00},        {32767, -32768, 0x7F, 0x80, 0xFF}, // the mix -1 floors to -1
        {255, 256, 0x00, 0x01, 0x00},    {-1, -256, 0xFF, 0xFF, 0xFF},
        {-257, 12345, 0xFE, 0x30, 0x17}, {-32768, -32768, 0x80, 0x80, 0x80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + " " + std::to_string(c.right));
        std::vector<int16_t> stereo(2 * kVisBlock);
        for (int i = 0; i < kVisBlock; ++i) {
            stereo[2 * i] = c.left;
            stereo[2 * i + 1] = c.right;
        }
        unsigned char out[2][kVisBlock];
        fillWaveform(stereo, 0, 2, out);
        EXPECT_EQ(c.byteLeft, out[0][0]);
        EXPECT_EQ(c.byteRight, out[1][0]);
        EXPECT_EQ(c.byteLeft, out[0][kVisBlock - 1]);
        EXPECT_EQ(c.byteRight, out[1][kVisBlock - 1]);
        fillWaveform(stereo, 0, 1, out);
        EXPECT_EQ(c.mixed, out[0][7]);
        EXPECT_EQ(0, out[1][7]);
    }
}

TEST(PlayClock, WaveformPastTheEndIsSilent) {
    std::vector<int16_t> stereo;
    for (int i = 0; i < 1000; ++i) {
        stereo.push_back(static_cast<int16_t>(i * 32)); // left: high byte i / 8
        stereo.push_back(static_cast<int16_t>(-i * 32));
    }
    unsigned char out[2][kVisBlock];
    fillWaveform(stereo, 800, 2, out);
    EXPECT_EQ(100, out[0][0]); // frame 800
    EXPECT_EQ(static_cast<unsigned char>(-100), out[1][0]);
    EXPECT_EQ(124, out[0][199]); // frame 999, the last
    EXPECT_EQ(0, out[0][200]);
    EXPECT_EQ(0, out[1][kVisBlock - 1]);
}

} // namespace
