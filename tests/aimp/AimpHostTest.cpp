// The stand-in host as a program (what people run) and its WAV-driven levels.
#include "tests/aimp/AimpTestSupport.h"
#include "tests/support/TempDir.h"

#include "tools/wav/Wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

// The quotes keep the program's path as one argument of the command line, even if the build folder
// holds spaces.
std::string hostExe() { return "\"" + buildPath("tools\\aimp-host\\aimp-host.exe") + "\""; }

TEST(AimpHostProgram, PrintsWhatTheAddOnDid) {
    std::string out;
    // fakelock comes first because lock and unlock are refused without it (see
    // RefusesBadCommands); the waits give the add-on time to react to each change before the next
    // one.
    const int rc = runProgram(hostExe() + " -c \"fakelock; play; addon " + aimpPluginPath("Stillgate.dll") +
                                  "; wait 300; lock; wait 700; unlock; wait 700; deinit\"",
                              out);
    EXPECT_EQ(0, rc) << out;
    // The surrounding newlines make each search match a whole line only, not a longer line that
    // merely contains the word.
    const size_t pause = out.find("\nPause\n");
    const size_t resume = out.find("\nResume\n");
    ASSERT_NE(std::string::npos, pause) << out;
    ASSERT_NE(std::string::npos, resume) << out;
    EXPECT_LT(pause, resume);
    // After deinit the host counts one controller reference, so the add-on has given back any it
    // took while running.
    EXPECT_NE(std::string::npos, out.find("\nController references 1\n")) << out;
}

TEST(AimpHostProgram, SavesTheVisualWindow) {
    TempDir dir;
    const std::string image = dir.file("glimmet.bmp");
    std::string out;
    const int rc = runProgram(hostExe() + " -c \"visual " + aimpPluginPath("Glimmet.dll") +
                                  "; size 200 90; levels 50 100; frames 3; save " + image + "\"",
                              out);
    EXPECT_EQ(0, rc) << out;
    EXPECT_NE(std::string::npos, out.find("Saved 200x90 " + image)) << out;
    std::ifstream in(image, std::ios::binary);
    ASSERT_TRUE(in.good());
    unsigned char header[26] = {0};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    EXPECT_EQ('B', header[0]);
    EXPECT_EQ('M', header[1]);
    // In a BMP header the width is a little-endian 32-bit value at byte 18 and the height one at
    // byte 22; the low two bytes are enough for 200 and 90.
    EXPECT_EQ(200, header[18] | header[19] << 8);
    EXPECT_EQ(90, header[22] | header[23] << 8);
}

TEST(AimpHostProgram, RefusesBadCommands) {
    const struct {
        const char* args;
        int rc;
        const char* message;
    } cases[] = {
        {"-c \"dance\"", 1, "unknown command: dance"},
        {"-c \"wait soon\"", 1, "bad arguments: wait soon"},
        {"-c \"lock\"", 1, "lock and unlock need fakelock first"},
        {"-c \"addon nowhere.dll\"", 1, "cannot load nowhere.dll"},
        {"", 2, "usage: aimp-host"},
    };
    // A failing command exits with 1 and a missing script with 2; the message only has to appear
    // somewhere in the output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string out;
        EXPECT_EQ(c.rc, runProgram(hostExe() + " " + c.args, out));
        EXPECT_NE(std::string::npos, out.find(c.message)) << out;
    }
}

// A loud left channel and a silent right one: the upper bar lights, the lower stays dark.
TEST(AimpHostWav, LevelsComeFromTheFile) {
    TempDir dir;
    std::vector<int16_t> samples;
    // 44100 interleaved frames (left, then a silent right) make one second at 44100 Hz; a step of
    // 0.05 radians gives a period of about 126 samples.
    for (int i = 0; i < 44100; ++i) {
        samples.push_back(static_cast<int16_t>(30000 * std::sin(i * 0.05)));
        samples.push_back(0);
    }
    std::string error;
    ASSERT_TRUE(writeWavFile(dir.file("tone.wav"), 44100, 2, samples.data(), 44100, error)) << error;

    AimpHost host(nullptr);
    host.setVisualSize(300, 120);
    ASSERT_TRUE(host.loadVisual(aimpPluginPath("Glimmet.dll"), error)) << error;
    ASSERT_TRUE(host.setWav(dir.file("tone.wav"), error)) << error;
    // At 100 frames a second the twelve frames below span 0.12 s, well inside the one-second tone.
    host.setFrameRate(100);
    host.renderFrames(12); // full bars after the start fall away; the signal stays
    int w = 0, h = 0;
    const std::vector<uint32_t> pixels = host.capture(w, h);
    ASSERT_EQ(300 * 120, static_cast<int>(pixels.size()));
    const uint32_t green = 0x007BDA26, unlit = 0x00202F27;
    // Row 30 lies in the upper bar (rows 20 to 39), and x 200 lies in block 9's body [199, 209)
    // outside its stripe [202, 204).
    EXPECT_EQ(green, pixels[30 * 300 + 200]); // upper bar, block 9 (left channel at 91 %)
    // Row 90 lies in the lower bar (rows 80 to 99), and x 95 is the first column of block 1.
    EXPECT_EQ(unlit, pixels[90 * 300 + 95]);  // lower bar, block 1 (right channel silent)

    // A file that cannot be opened makes setWav fail with an error that names it.
    EXPECT_FALSE(host.setWav(dir.file("missing.wav"), error));
    EXPECT_NE(std::string::npos, error.find("missing.wav")) << error;
}

} // namespace
