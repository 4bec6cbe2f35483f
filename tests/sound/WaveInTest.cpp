/*
 * Tests WaveIn, which opens a wave-input device through a WaveInApi table and keeps four 2048-byte
 * buffers queued. It analyses each finished buffer with a CAnalyse, queues it again, and tears the
 * device down on stop or destruction. kFakeApi routes every device call to FakeDevice through the
 * global g_fake, which the fixture sets before each test, so a test can script results, hand
 * buffers back and read the recorded call order. Device errors must raise one fatal box, captured
 * by FatalTrap, and end in a FatalEnd exception. The last two tests use the system's own wave
 * input and skip depending on whether one exists.
 */
#include "sound/WaveIn.h"

#include "core/Settings.h"
#include "sound/Analyse.h"
#include "sound/WaveInApi_win32.h"
#include "tests/support/FatalTrap.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A wave-input device that records what it is asked and returns the results a
// test gives it. Finished buffers are handed back through the callback by the
// test itself (deliverOldest) or by reset, as a real device would.
struct FakeDevice {
    // Guards calls and queued, which WaveIn's thread reaches through fakeAdd while the test thread
    // reads them.
    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<WAVEHDR*> queued;
    WAVEFORMATEX format = {};
    UINT deviceId = 0;
    DWORD flags = 0;
    DWORD_PTR callback = 0, instance = 0;
    // Counts every add call and is compared against failAddNumber.
    unsigned adds = 0;
    MMRESULT openResult = MMSYSERR_NOERROR, startResult = MMSYSERR_NOERROR;
    MMRESULT stopResult = MMSYSERR_NOERROR, resetResult = MMSYSERR_NOERROR, closeResult = MMSYSERR_NOERROR;
    unsigned failAddNumber = 0; // this addBuffer call (1-based) fails; 0: none

    void record(const std::string& c) {
        std::lock_guard<std::mutex> g(mutex);
        calls.push_back(c);
    }
    void call(UINT msg, WAVEHDR* h) {
        // Calls the callback that open received, using the wave-input callback signature. It
        // passes the instance value from open and the header as the first message parameter.
        reinterpret_cast<void(CALLBACK*)(HWAVEIN, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)>(callback)(
            fakeHandle(), msg, instance, reinterpret_cast<DWORD_PTR>(h), 0);
    }
    // A fixed non-null handle, returned by open and passed to every callback.
    static HWAVEIN fakeHandle() { return reinterpret_cast<HWAVEIN>(0x1234); }

    // Fills the oldest queued buffer with data and reports it finished.
    void deliverOldest(const int16_t* pairs, DWORD recorded = 2048) {
        WAVEHDR* h;
        {
            std::lock_guard<std::mutex> g(mutex);
            ASSERT_FALSE(queued.empty());
            h = queued.front();
            // Removed from the queue before the callback, so a re-add puts it at the back.
            queued.erase(queued.begin());
        }
        // Copies a full 2048 bytes whatever the recorded count says. The lock is already released,
        // since a re-queue reaches fakeAdd, which locks the same mutex.
        std::memcpy(h->lpData, pairs, 2048);
        h->dwBytesRecorded = recorded;
        h->dwFlags |= WHDR_DONE;
        call(WIM_DATA, h);
    }
    size_t queuedCount() {
        std::lock_guard<std::mutex> g(mutex);
        return queued.size();
    }
};
FakeDevice* g_fake = nullptr;

// Records every argument even when the open fails; *h is written only on success.
MMRESULT WINAPI fakeOpen(LPHWAVEIN h, UINT id, LPCWAVEFORMATEX f, DWORD_PTR cb, DWORD_PTR inst, DWORD flags) {
    g_fake->record("open");
    g_fake->deviceId = id;
    g_fake->format = *f;
    g_fake->callback = cb;
    g_fake->instance = inst;
    g_fake->flags = flags;
    if (g_fake->openResult != MMSYSERR_NOERROR) return g_fake->openResult;
    *h = FakeDevice::fakeHandle();
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI fakePrepare(HWAVEIN, LPWAVEHDR h, UINT) {
    g_fake->record("prepare");
    h->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI fakeUnprepare(HWAVEIN, LPWAVEHDR h, UINT) {
    g_fake->record("unprepare");
    h->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}
// Locks directly rather than through record, so the count, the check and the queue change happen
// as one step.
MMRESULT WINAPI fakeAdd(HWAVEIN, LPWAVEHDR h, UINT size) {
    std::lock_guard<std::mutex> g(g_fake->mutex);
    g_fake->calls.push_back("add");
    // Fails on the scripted call number, on a wrong header size, or on a buffer length other than
    // 2048 bytes, which is 512 stereo 16-bit frames.
    if (++g_fake->adds == g_fake->failAddNumber || size != sizeof(WAVEHDR) || h->dwBufferLength != 2048)
        return MMSYSERR_ERROR;
    // Clears DONE so the header reads as pending again.
    h->dwFlags &= ~WHDR_DONE;
    g_fake->queued.push_back(h);
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI fakeStart(HWAVEIN) {
    g_fake->record("start");
    return g_fake->startResult;
}
MMRESULT WINAPI fakeStop(HWAVEIN) {
    g_fake->record("stop");
    return g_fake->stopResult;
}
MMRESULT WINAPI fakeReset(HWAVEIN) {
    g_fake->record("reset");
    // A reset hands every queued buffer back as finished.
    std::vector<WAVEHDR*> back;
    {
        std::lock_guard<std::mutex> g(g_fake->mutex);
        // The queue is swapped out under the lock, and the callbacks run after the lock is
        // released, for the same reason as in deliverOldest.
        back.swap(g_fake->queued);
    }
    for (WAVEHDR* h : back) {
        h->dwFlags |= WHDR_DONE;
        g_fake->call(WIM_DATA, h);
    }
    // Buffers are handed back even when the scripted result is a failure.
    return g_fake->resetResult;
}
MMRESULT WINAPI fakeClose(HWAVEIN) {
    g_fake->record("close");
    // The close notification is sent only when close succeeds.
    if (g_fake->closeResult == MMSYSERR_NOERROR) g_fake->call(WIM_CLOSE, nullptr);
    return g_fake->closeResult;
}
// For MMSYSERR_ERROR this gives the "fake error 1" that the open case expects.
MMRESULT WINAPI fakeErrorText(MMRESULT r, LPSTR text, UINT size) {
    std::snprintf(text, size, "fake error %u", unsigned(r));
    return MMSYSERR_NOERROR;
}
// Positional initialisation, so the order must match WaveInApi's fields.
const WaveInApi kFakeApi = {fakeOpen, fakePrepare, fakeUnprepare, fakeAdd,      fakeStart,
                            fakeStop, fakeReset,   fakeClose,     fakeErrorText};

// Each call has its own generator state, so a seed always gives the same block whatever ran
// before. Each sample keeps the upper 16 bits of a step.
std::vector<int16_t> block(int seed) {
    std::vector<int16_t> b(1024);
    unsigned s = seed;
    for (int16_t& v : b) {
        s = s * 1103515245u + 12345u;
        v = int16_t(s >> 16);
    }
    return b;
}

class WaveInTest : public ::testing::Test {
  protected:
    // Points device calls at this test's fake; TearDown clears the pointer so no later call
    // reaches a destroyed fake.
    void SetUp() override { g_fake = &fake; }
    void TearDown() override { g_fake = nullptr; }
    // Waits until our thread has put n buffers back in the queue.
    void waitQueued(size_t n) {
        // Polls about once a millisecond, up to 2000 tries. After a delivery the queue holds 3
        // until WaveIn puts the buffer back.
        for (int i = 0; i < 2000 && fake.queuedCount() != n; ++i)
            Sleep(1);
        ASSERT_EQ(fake.queuedCount(), n);
    }

    FakeDevice fake;
    std::vector<float> data = std::vector<float>(SOUND_DATA_FLOATS);
    const SoundBandParams bands = {{0, 160, 320}, {160, 320, 512}, {1, 1, 1}};
    // Declared after data and bands, so member order builds both before the analyser uses them.
    CAnalyse analyse{data.data(), bands};
};

TEST_F(WaveInTest, OpensTheWaveMapperAndQueuesFourBuffers) {
    LogCapture log;
    WaveIn w(&analyse, kFakeApi);
    EXPECT_TRUE(w.running());
    EXPECT_EQ(fake.deviceId, WAVE_MAPPER);
    EXPECT_EQ(fake.flags, DWORD(CALLBACK_FUNCTION));
    EXPECT_EQ(fake.format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(fake.format.nChannels, 2);
    EXPECT_EQ(fake.format.nSamplesPerSec, 44100u);
    // 44100 frames of 4 bytes each; the block align of 4 is 2 channels of 2 bytes.
    EXPECT_EQ(fake.format.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(fake.format.nBlockAlign, 4);
    EXPECT_EQ(fake.format.wBitsPerSample, 16);
    // Each buffer is prepared and then added before the next one, and start comes only once all
    // four are queued.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"open", "prepare", "add", "prepare", "add", "prepare",
                                                    "add", "prepare", "add", "start"}));
    EXPECT_EQ(fake.queuedCount(), 4u);
    for (WAVEHDR* h : fake.queued)
        EXPECT_EQ(h->dwUser, reinterpret_cast<DWORD_PTR>(&w));
    ASSERT_FALSE(log.lines().empty());
    // The last log line starts with "]" and reports the start.
    EXPECT_EQ(log.lines().back().substr(0, 1), "]");
    EXPECT_NE(log.lines().back().find(">Started"), std::string::npos) << log.lines().back();
}

TEST_F(WaveInTest, FinishedBuffersAreAnalysedInOrderAndQueuedAgain) {
    std::vector<float> expected(SOUND_DATA_FLOATS);
    CAnalyse direct(expected.data(), bands);
    WaveIn w(&analyse, kFakeApi);
    for (int n = 0; n < 10; ++n) {
        SCOPED_TRACE(n);
        std::vector<int16_t> b = block(n);
        // The recorded count is ignored: every buffer is a whole block.
        fake.deliverOldest(b.data(), n == 3 ? 100 : 2048);
        // Four queued means WaveIn's thread has re-added the buffer. The comparison below relies
        // on the analysis having finished by then.
        waitQueued(4);
        // The same blocks in the same order, fed to a directly driven analyser, must give the same
        // bits.
        direct.analyse(b.data());
        EXPECT_EQ(w.blocksAnalysed(), unsigned(n + 1));
        EXPECT_EQ(0, std::memcmp(data.data(), expected.data(), data.size() * sizeof(float)));
    }
    // Other notifications are not data.
    fake.call(WIM_OPEN, nullptr);
    // Gives WaveIn's thread time to handle the notification before the count is read.
    Sleep(20);
    EXPECT_EQ(w.blocksAnalysed(), 10u);
}

TEST_F(WaveInTest, StopIgnoresTheBuffersTheResetReturns) {
    LogCapture log;
    WaveIn w(&analyse, kFakeApi);
    std::vector<int16_t> b = block(1);
    fake.deliverOldest(b.data());
    waitQueued(4);
    // Cleared so only the calls made by stop are compared.
    fake.calls.clear();
    w.stop();
    EXPECT_FALSE(w.running());
    EXPECT_EQ(w.blocksAnalysed(), 1u);
    // reset hands back all four buffers and none is queued again; each is unprepared before close.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"stop", "reset", "unprepare", "unprepare", "unprepare",
                                                    "unprepare", "close"}));
    EXPECT_EQ(fake.queuedCount(), 0u) << "nothing queued again after the reset";
    EXPECT_NE(log.lines().back().find(">Finished"), std::string::npos) << log.lines().back();
    // A second stop must make no device calls.
    w.stop(); // once only
    EXPECT_EQ(fake.calls.size(), 7u);
}

TEST_F(WaveInTest, DestructionStops) {
    {
        WaveIn w(&analyse, kFakeApi);
        fake.calls.clear();
    }
    // Destruction runs the same sequence, from stop to close.
    EXPECT_EQ(fake.calls.front(), "stop");
    EXPECT_EQ(fake.calls.back(), "close");
}

TEST_F(WaveInTest, DeviceFailuresAreFatal) {
    struct Case {
        const char* name;
        // A pointer to member that selects which scripted result fails.
        MMRESULT FakeDevice::*result; // or null for a queueing failure
        unsigned failAdd;
        bool atStop;
        const char* text;
    } cases[] = {
        {"open", &FakeDevice::openResult, 0, false,
         "Failed to open waveform input device\n-----------\nfake error 1"},
        {"first queueing", nullptr, 1, false, "Couldn't insert wave buffer into Queue"},
        {"last queueing", nullptr, 4, false, "Couldn't insert wave buffer into Queue"},
        {"start", &FakeDevice::startResult, 0, false, "Couldn't start waveform input"},
        {"stop", &FakeDevice::stopResult, 0, true, "Couldn't stop wave device input"},
        {"reset", &FakeDevice::resetResult, 0, true, "Couldn't reset wave device"},
        {"close", &FakeDevice::closeResult, 0, true, "Couldn't close wave device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fake per case, with g_fake repointed to it, so counts and results do not carry
        // from case to case.
        FakeDevice fresh;
        g_fake = &fresh;
        if (c.result) fresh.*c.result = MMSYSERR_ERROR;
        // A value of 1 fails the first initial add, and 4 fails the last one.
        fresh.failAddNumber = c.failAdd;
        FatalTrap trap;
        // Open, queueing and start failures are expected from the constructor; the rest come from
        // stop on a device that otherwise worked.
        if (!c.atStop) {
            EXPECT_THROW(WaveIn(&analyse, kFakeApi), FatalEnd);
        } else {
            WaveIn w(&analyse, kFakeApi);
            EXPECT_THROW(w.stop(), FatalEnd);
        }
        EXPECT_EQ(trap.boxes, 1);
        EXPECT_EQ(trap.text, c.text);
    }
}

TEST_F(WaveInTest, QueueingFailureOnOurThreadIsFatal) {
    FatalTrap trap;
    fake.failAddNumber = 5; // the first re-queue after the four initial buffers
    WaveIn w(&analyse, kFakeApi);
    std::vector<int16_t> b = block(3);
    fake.deliverOldest(b.data());
    // Polls for the box raised on WaveIn's thread.
    for (int i = 0; i < 2000 && trap.boxes == 0; ++i)
        Sleep(1);
    w.stop(); // our thread has ended once this returns
    EXPECT_EQ(trap.boxes, 1);
    EXPECT_EQ(trap.text, "Couldn't insert wave buffer into Queue");
    // The delivered block was still analysed even though queueing it again failed.
    EXPECT_EQ(w.blocksAnalysed(), 1u);
}

// The machine's own wave input. Under Wine on a build machine there is none
// unless the test run configures one (an ALSA null device that records
// silence, ZELT_CAPTURE_SILENCE set); with a sound card the capture test runs
// and the missing-device test is skipped.
bool silenceConfigured() {
    const char* v = std::getenv("ZELT_CAPTURE_SILENCE");
    // Counts as configured only when the variable is set and non-empty.
    return v && *v;
}

TEST_F(WaveInTest, MissingDeviceIsFatalWithTheSystemText) {
    // Runs only on a machine with no wave input device.
    if (waveInGetNumDevs() > 0) GTEST_SKIP() << "this machine has a wave input device";
    WAVEFORMATEX f = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    HWAVEIN h;
    // First confirms directly that the system refuses the open and has an error text for it. The
    // expected box text is built from that text.
    MMRESULT result = waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL);
    ASSERT_NE(result, MMSYSERR_NOERROR);
    char text[256] = "";
    waveInGetErrorTextA(result, text, sizeof text);
    ASSERT_NE(text[0], 0);

    FatalTrap trap;
    // Constructed without an API table, so the system's functions are used.
    EXPECT_THROW({ WaveIn w(&analyse); }, FatalEnd);
    EXPECT_EQ(trap.boxes, 1);
    EXPECT_EQ(trap.caption, "Zelt");
    EXPECT_EQ(trap.text, std::string("Failed to open waveform input device\n-----------\n") + text);
}

TEST_F(WaveInTest, CapturesFromTheSystemDevice) {
    if (waveInGetNumDevs() == 0) {
        // Fails instead of skipping when silence capture was configured but no device appears.
        if (silenceConfigured()) FAIL() << "the configured capture device is missing";
        GTEST_SKIP() << "no wave input device on this machine";
    }
    LogCapture log;
    FatalTrap trap;
    // NaN everywhere, so any word the analyser never writes fails the finiteness check.
    std::fill(data.begin(), data.end(), NAN);
    {
        WaveIn w(&analyse);
        EXPECT_TRUE(w.running());
        // Waits up to about 5 seconds for eight blocks.
        for (int i = 0; i < 5000 && w.blocksAnalysed() < 8; ++i)
            Sleep(1);
        w.stop();
        EXPECT_FALSE(w.running());
        unsigned blocks = w.blocksAnalysed();
        EXPECT_GE(blocks, 8u);
        // Allows 100 ms after stop, during which no new block may be counted.
        Sleep(100);
        EXPECT_EQ(w.blocksAnalysed(), blocks) << "nothing analysed after stop";
    }
    EXPECT_EQ(trap.boxes, 0) << trap.text;
    for (int i = 0; i < SOUND_DATA_FLOATS; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(std::isfinite(data[i]));
        if (silenceConfigured()) {
            // Recorded silence through a fresh analyser gives all zeros, since the silent centre
            // is 0.
            EXPECT_EQ(data[i], 0.0f);
        }
    }
    std::vector<std::string> lines = log.lines();
    auto has = [&](const char* text) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("WaveIn:"));
    EXPECT_TRUE(has(">Started"));
    EXPECT_TRUE(has(">Finished"));
}

} // namespace
