// The stand-in Winamp host run as a program with the recording test plug-in.
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/vishost/TestVis.h"
#include "tools/wav/Wav.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int kBlock = 576;

std::string exeDir() {
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir = path;
    return dir.substr(0, dir.find_last_of("\\/") + 1);
}

std::string hostExe() { return "\"" + exeDir() + ZELT_BUILD_ROOT "\\tools\\vis-host\\vis-host.exe\""; }
std::string testPlugin() { return exeDir() + "testvis.dll"; }

// Sets environment variables for the programs started meanwhile.
class Environment {
  public:
    explicit Environment(const std::map<std::string, std::string>& values) : values_(values) {
        for (const auto& v : values_)
            SetEnvironmentVariableA(v.first.c_str(), v.second.c_str());
    }
    ~Environment() {
        for (const auto& v : values_)
            SetEnvironmentVariableA(v.first.c_str(), nullptr);
    }

  private:
    std::map<std::string, std::string> values_;
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

bool hasLine(const std::string& output, const std::string& line) {
    const std::vector<std::string> lines = linesOf(output);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Where a line stands in the output (npos when missing), to check the order of steps.
size_t lineAt(const std::string& output, const std::string& line) {
    const size_t at = ("\n" + output).find("\n" + line + "\n");
    return at;
}

// What the test plug-in recorded in one run.
struct Recording {
    std::vector<std::string> calls;
    std::vector<unsigned char> wave; // 2 x 576 bytes per Render

    size_t blocks() const { return wave.size() / (2 * kBlock); }
    const unsigned char* channel(size_t block, int c) const { return &wave[(2 * block + c) * kBlock]; }
    std::vector<std::string> starting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& line : calls)
            if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
        return out;
    }
};

// One host run with the test plug-in recording into its own folder.
struct HostRun {
    TempDir dir;
    int rc = 0;
    std::string output;
    Recording rec;

    void start(const std::string& args, std::map<std::string, std::string> env = {},
               const std::string& plugin = testPlugin()) {
        env["ZELT_TESTVIS_RECORD"] = dir.path();
        {
            Environment scope(env);
            rc = runProgram(hostExe() + " --plugin \"" + plugin + "\" " + args, output);
        }
        rec.calls = linesOf(dir.read("calls.txt"));
        std::ifstream in(dir.file("wave.bin"), std::ios::binary);
        rec.wave.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// Pseudo-random 16-bit samples, different on each channel, so every block is unique.
std::vector<int16_t> noise(size_t frames, int channels, uint32_t seed) {
    std::vector<int16_t> samples(frames * channels);
    for (int16_t& s : samples) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<int16_t>(seed >> 16);
    }
    return samples;
}

std::string writeWav(const TempDir& dir, const std::string& name, int channels,
                     const std::vector<int16_t>& s) {
    std::string error;
    EXPECT_TRUE(writeWavFile(dir.file(name), 44100, channels, s.data(), s.size() / channels, error)) << error;
    return dir.file(name);
}

// The bytes the player hands over for frame f of channel c: the sample's high byte.
unsigned char expectedByte(const std::vector<int16_t>& stereo, size_t f, int c) {
    if (f >= stereo.size() / 2) return 0;
    return static_cast<unsigned char>(static_cast<signed char>(stereo[2 * f + c] >> 8));
}

bool blockMatches(const Recording& rec, size_t block, const std::vector<int16_t>& stereo, size_t first) {
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kBlock; ++i)
            if (rec.channel(block, c)[i] != expectedByte(stereo, first + i, c)) return false;
    return true;
}

// The first frame of each recorded block, searched forward in the music (npos: not found).
std::vector<size_t> blockStarts(const Recording& rec, const std::vector<int16_t>& stereo) {
    std::vector<size_t> starts;
    size_t from = 0;
    for (size_t b = 0; b < rec.blocks(); ++b) {
        size_t found = std::string::npos;
        for (size_t f = from; f < stereo.size() / 2 && found == std::string::npos; ++f)
            if (blockMatches(rec, b, stereo, f)) found = f;
        starts.push_back(found);
        if (found == std::string::npos) break;
        from = found + 1;
    }
    return starts;
}

// One two-second run of five seconds of stereo noise, read by several tests.
class VisHostPlaying : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        music_ = new std::vector<int16_t>(noise(5 * 44100, 2, 7));
        run_ = new HostRun;
        const std::string wav = writeWav(run_->dir, "noise.wav", 2, *music_);
        run_->start("--wav \"" + wav + "\" --seconds 2");
    }
    static void TearDownTestSuite() {
        delete run_;
        delete music_;
    }
    static HostRun* run_;
    static std::vector<int16_t>* music_;
};
HostRun* VisHostPlaying::run_;
std::vector<int16_t>* VisHostPlaying::music_;

TEST_F(VisHostPlaying, InitRenderAndQuitRunOnOneOtherThread) {
    const HostRun& run = *run_;
    EXPECT_EQ(0, run.rc) << run.output;
    const std::vector<std::string>& calls = run.rec.calls;
    ASSERT_GE(calls.size(), 3u) << run.output;
    unsigned long thread = 0, parentThread = 0;
    char parentClass[64] = {0}, instance[16] = {0};
    ASSERT_EQ(4,
              std::sscanf(calls.front().c_str(), "Init thread=%lu parentThread=%lu parentClass=%63[^=]=%15s",
                          &thread, &parentThread, parentClass, instance))
        << calls.front();
    EXPECT_NE(thread, parentThread); // the main window belongs to the host's main thread
    EXPECT_STREQ("Winamp v1.x instance", parentClass);
    EXPECT_STREQ("ok", instance);
    EXPECT_EQ("Quit thread=" + std::to_string(thread), calls.back());
    const std::vector<std::string> renders = run.rec.starting("Render ");
    ASSERT_FALSE(renders.empty());
    EXPECT_EQ(calls.size() - 2, renders.size()); // nothing but Render between Init and Quit
    for (size_t i = 0; i < renders.size(); ++i) {
        SCOPED_TRACE(renders[i]);
        EXPECT_EQ("Render " + std::to_string(i + 1) + " thread=" + std::to_string(thread) +
                      " rate=44100 channels=2",
                  renders[i]);
        if (::testing::Test::HasFailure()) break;
    }

    const std::string steps[] = {"vis-host: Init -> 0", "vis-host: stopping: 2 s have passed",
                                 "vis-host: Quit", "vis-host: unloaded the plug-in"};
    size_t last = 0;
    for (const std::string& step : steps) {
        SCOPED_TRACE(step);
        const size_t at = lineAt(run.output, step);
        ASSERT_NE(std::string::npos, at) << run.output;
        EXPECT_LE(last, at);
        last = at;
    }
    EXPECT_TRUE(hasLine(run.output, "vis-host: main window \"1. Zelt - noise - Winamp\"")) << run.output;
}

// 576 frames at 44.1 kHz: about 77 calls a second. Loose bounds: the machine may be busy.
TEST_F(VisHostPlaying, RendersAtThePaceOfPlayback) {
    const size_t renders = run_->rec.starting("Render ").size();
    EXPECT_GE(renders, 60u);
    EXPECT_LE(renders, 2 * 77u + 10u);
}

TEST_F(VisHostPlaying, HandsOverTheHighBytesOfBothChannels) {
    const Recording& rec = run_->rec;
    ASSERT_EQ(rec.starting("Render ").size(), rec.blocks());
    ASSERT_GT(rec.blocks(), 0u);
    const std::vector<size_t> starts = blockStarts(rec, *music_);
    ASSERT_EQ(rec.blocks(), starts.size());
    EXPECT_EQ(0u, starts[0]);
    size_t following = 0;
    for (size_t b = 0; b < starts.size(); ++b) {
        SCOPED_TRACE("block " + std::to_string(b));
        ASSERT_NE(std::string::npos, starts[b]);
        if (b > 0 && starts[b] == starts[b - 1] + kBlock) ++following;
    }
    // Blocks follow each other unless the plug-in fell behind; most of them do.
    EXPECT_GE(following * 10, (starts.size() - 1) * 8);
}

TEST(VisHost, MonoMusicReachesBothChannels) {
    HostRun run;
    const std::vector<int16_t> mono = noise(44100, 1, 99);
    std::vector<int16_t> stereo;
    for (int16_t s : mono) {
        stereo.push_back(s);
        stereo.push_back(s);
    }
    run.start("--wav \"" + writeWav(run.dir, "mono.wav", 1, mono) + "\" --seconds 0.5");
    EXPECT_EQ(0, run.rc) << run.output;
    ASSERT_GT(run.rec.blocks(), 0u) << run.output;
    const std::vector<size_t> starts = blockStarts(run.rec, stereo);
    ASSERT_EQ(run.rec.blocks(), starts.size());
    EXPECT_EQ(0u, starts[0]);
    EXPECT_EQ(starts.end(), std::find(starts.begin(), starts.end(), std::string::npos));
}

TEST(VisHost, SilenceWithoutMusic) {
    HostRun run;
    run.start("--seconds 0.4"); // the test plug-in's folder has no demo music
    EXPECT_EQ(0, run.rc) << run.output;
    EXPECT_TRUE(hasLine(run.output, "vis-host: playback started: silence")) << run.output;
    EXPECT_TRUE(hasLine(run.output, "vis-host: main window \"1. Zelt - Silence - Winamp\"")) << run.output;
    ASSERT_GT(run.rec.blocks(), 0u);
    EXPECT_EQ(run.rec.wave.end(),
              std::find_if(run.rec.wave.begin(), run.rec.wave.end(), [](unsigned char b) { return b != 0; }));
}

TEST(VisHost, KeysAndPicturesReachTheVisualizationWindow) {
    HostRun run;
    const std::string picture = run.dir.file("grab.bmp");
    run.start("--seconds 1.2 --keys 0.2:VK_F8,0.4:a,0.6:VK_RETURN --grab \"0.8:" + picture + "\"");
    EXPECT_EQ(0, run.rc) << run.output;
    EXPECT_EQ((std::vector<std::string>{"Key down 119", "Key up 119", "Key down 65", "Key up 65",
                                        "Key down 13", "Key up 13"}),
              run.rec.starting("Key "));
    EXPECT_TRUE(hasLine(run.output, "vis-host: key VK_F8 at 0.2 s")) << run.output;
    EXPECT_TRUE(hasLine(run.output, "vis-host: key a at 0.4 s")) << run.output;

    ASSERT_TRUE(hasLine(run.output, "vis-host: grabbed the visualization's window (160x120) into " + picture +
                                        " at 0.8 s"))
        << run.output;
    std::ifstream in(picture, std::ios::binary);
    const std::vector<unsigned char> bmp((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    ASSERT_EQ(54u + 160 * 3 * 120, bmp.size());
    EXPECT_EQ('B', bmp[0]);
    EXPECT_EQ('M', bmp[1]);
    EXPECT_EQ(160, bmp[18] | bmp[19] << 8);
    EXPECT_EQ(120, bmp[22] | bmp[23] << 8);
    const size_t centre = 54 + (60 * 160 + 80) * 3; // blue, green, red
    EXPECT_EQ(kTestVisColour >> 16 & 0xFF, bmp[centre]);
    EXPECT_EQ(kTestVisColour >> 8 & 0xFF, bmp[centre + 1]);
    EXPECT_EQ(kTestVisColour & 0xFF, bmp[centre + 2]);
}

// The plug-in ends the run itself; Quit is called either way.
TEST(VisHost, ThePlugInEndsTheVisualization) {
    const struct {
        const char* variable;
        const char* line;
    } cases[] = {
        {"ZELT_TESTVIS_QUIT_AT", "vis-host: WM_QUIT received after 5 Render calls"},
        {"ZELT_TESTVIS_STOP_AT", "vis-host: Render stopped: it returned 7 at call 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        HostRun run;
        run.start("--seconds 20", {{c.variable, "5"}});
        EXPECT_EQ(0, run.rc) << run.output;
        EXPECT_TRUE(hasLine(run.output, c.line)) << run.output;
        EXPECT_LT(lineAt(run.output, c.line), lineAt(run.output, "vis-host: Quit")) << run.output;
        EXPECT_EQ(5u, run.rec.starting("Render ").size());
        ASSERT_FALSE(run.rec.calls.empty());
        EXPECT_EQ(0u, run.rec.calls.back().find("Quit thread=")) << run.rec.calls.back();
    }
}

// --restart: the second start gets its own seconds, counted from its own
// playback, however long its Init takes (a loaded machine's GL start-up).
TEST(VisHost, ASecondStartGetsItsOwnSeconds) {
    HostRun run;
    // The plug-in in a folder with its data folder, where the restart's
    // preferences are copied.
    ASSERT_TRUE(CopyFileA(testPlugin().c_str(), run.dir.file("testvis.dll").c_str(), FALSE));
    ASSERT_TRUE(CreateDirectoryA(run.dir.file("data").c_str(), nullptr));
    run.dir.write("restart.txt", "");
    // The first start ends itself at its third call; the second Init takes
    // longer than what is left of the first start's two seconds.
    run.start("--seconds 2 --restart \"" + run.dir.file("restart.txt") + "\"",
              {{"ZELT_TESTVIS_STOP_AT", "3"}, {"ZELT_TESTVIS_SLOW_RESTART", "2500"}},
              run.dir.file("testvis.dll"));
    EXPECT_EQ(0, run.rc) << run.output;
    EXPECT_TRUE(hasLine(run.output, "vis-host: Render stopped: it returned 7 at call 3")) << run.output;
    const size_t again = run.output.find("vis-host: starting the visualization again");
    ASSERT_NE(again, std::string::npos) << run.output;
    const size_t stopped = run.output.find("vis-host: stopping: 2 s have passed");
    ASSERT_NE(stopped, std::string::npos) << run.output;
    EXPECT_GT(stopped, run.output.find("vis-host: playback started", again)) << run.output;
    // The recording is the second start's (the plug-in starts it afresh at
    // Init): about 77 calls a second, for two seconds.
    EXPECT_GT(run.rec.starting("Render ").size(), 50u) << run.output;
}

TEST(VisHost, InitFailureEndsWithAnError) {
    HostRun run;
    run.start("--seconds 5", {{"ZELT_TESTVIS_INIT", "1"}});
    EXPECT_EQ(1, run.rc) << run.output;
    EXPECT_TRUE(hasLine(run.output, "vis-host: Init -> 1")) << run.output;
    EXPECT_TRUE(hasLine(run.output, "vis-host: Init failed: the visualization does not start")) << run.output;
    ASSERT_EQ(1u, run.rec.calls.size()); // neither Render nor Quit
    EXPECT_EQ(0u, run.rec.calls[0].find("Init ")) << run.rec.calls[0];
}

TEST(VisHost, RefusesWhatItCannotPlay) {
    TempDir dir;
    const struct {
        std::string args;
        int rc;
        std::string message;
    } cases[] = {
        {"--plugin \"" + dir.file("absent.dll") + "\"", 1, "vis-host: cannot load " + dir.file("absent.dll")},
        {"--plugin kernel32.dll", 1, "vis-host: not a visualization plug-in: no winampVisGetHeader export"},
        {"--plugin \"" + testPlugin() + "\" --wav \"" + dir.file("none.wav") + "\"", 1, "none.wav"},
        {"--keys 1:VK_NOPE", 2, "vis-host: unknown key name: VK_NOPE"},
        {"--seconds", 2, "vis-host: --seconds needs a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string out;
        EXPECT_EQ(c.rc, runProgram(hostExe() + " " + c.args, out));
        EXPECT_NE(std::string::npos, out.find(c.message)) << out;
    }
}

// The plug-in asks what the player is doing, seeks, pauses, resumes and sends commands.
TEST(VisHost, AnswersThePlayerRequests) {
    HostRun run;
    const std::vector<int16_t> music = noise(5 * 44100 + 100, 2, 3);
    run.start("--wav \"" + writeWav(run.dir, "noise.wav", 2, music) + "\" --seconds 1",
              {{"ZELT_TESTVIS_ASK_AT", "3"}});
    EXPECT_EQ(0, run.rc) << run.output;
    const std::vector<std::string> asked = run.rec.starting("Ask ");
    ASSERT_EQ(1u, asked.size()) << run.output;
    long playing = 0, position = 0, length = 0, seeked = 0, paused = 0, resumed = 0;
    ASSERT_EQ(6, std::sscanf(asked[0].c_str(),
                             "Ask playing=%ld position=%ld length=%ld seeked=%ld paused=%ld "
                             "resumed=%ld",
                             &playing, &position, &length, &seeked, &paused, &resumed));
    EXPECT_EQ(1, playing);
    EXPECT_GE(position, 0);
    EXPECT_LT(position, 1000);
    EXPECT_EQ(6, length); // 5 s and 100 frames, rounded up
    EXPECT_GE(seeked, 1500);
    EXPECT_LT(seeked, 1700);
    EXPECT_EQ(3, paused);
    EXPECT_EQ(1, resumed);
    // The block after the seek starts at 1.5 s.
    ASSERT_GE(run.rec.blocks(), 4u);
    EXPECT_TRUE(blockMatches(run.rec, 3, music, 66150));

    for (const char* line :
         {"vis-host: WM_USER 104 (wParam 0) -> 1", "vis-host: WM_USER 105 (wParam 1) -> 6",
          "vis-host: WM_USER 106 (wParam 1500) -> 0", "vis-host: WM_USER 104 (wParam 0) -> 3",
          "vis-host: WM_COMMAND 40046", "vis-host: WM_COMMAND 40045", "vis-host: WM_COMMAND 40192",
          "vis-host: WM_COMMAND 40048"}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(hasLine(run.output, line)) << run.output;
    }
}

// Render stops with the music; the run goes on only while --seconds asks for it.
TEST(VisHost, TheMusicEnds) {
    const struct {
        const char* seconds;
        const char* lastStep;
    } cases[] = {
        {"", "vis-host: Quit"},
        {"--seconds 1.2", "vis-host: stopping: 1.2 s have passed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        HostRun run;
        const std::vector<int16_t> music = noise(44100 / 2, 2, 5); // half a second
        run.start("--wav \"" + writeWav(run.dir, "short.wav", 2, music) + "\" " + c.seconds);
        EXPECT_EQ(0, run.rc) << run.output;
        const size_t blocks = run.rec.starting("Render ").size();
        EXPECT_GE(blocks, 5u);
        EXPECT_LE(blocks, (44100 / 2 + kBlock - 1) / kBlock); // 39: never past the end
        const size_t ended = run.output.find("vis-host: playback ended at ");
        ASSERT_NE(std::string::npos, ended) << run.output;
        EXPECT_LT(ended, lineAt(run.output, c.lastStep)) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("Render stopped")) << run.output;
    }
}

} // namespace

namespace {

// The harness's prefix carries the uninstall entry an installer would make: a
// quoted uninstaller path inside the build's installation tree.
TEST(Installation, RegistryPointsAtTheInstallationTree) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                                           "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zelt", 0,
                                           KEY_QUERY_VALUE, &key));
    char value[2048] = {0};
    DWORD size = sizeof value - 1, type = 0;
    const LONG read =
        RegQueryValueExA(key, "UninstallString", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    ASSERT_EQ(ERROR_SUCCESS, read);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    char install[MAX_PATH * 2] = {0};
    GetFullPathNameA((exeDir() + ZELT_BUILD_ROOT "\\install\\uninstall.exe").c_str(), sizeof install, install,
                     nullptr);
    EXPECT_STRCASEEQ(("\"" + std::string(install) + "\"").c_str(), value);
}

} // namespace
