// The engine core's portable pieces: the defaults of a first start, the frame
// clock, the watchdog's clock, the start-up overlay's timing and the plug-in
// entry's conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#ifdef ZELT_PACK_DIR
#include <filesystem>
#include <fstream>
#endif
#include <string>
#include <utility>
#include <vector>

#include "core/EngineApi.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "app/Zelt.h"
#include "sound/Analyse.h"

namespace {

// Each key is read back as a string. The "<missing>" default makes an unwritten key fail visibly
// instead of matching an empty value such as that of "sys/scene/0".
TEST(ZeltDefaults, FirstStartTableWithItsOwnValues) {
    CSettings settings;
    writeDefaults(settings);
    const struct {
        const char* key;
        const char* value;
    } cases[] = {
        {"gl/pbuffer/width", "1024"},
        {"gl/pbuffer/height", "512"},
        {"gl/pbuffer", "0"},
        {"gl/fullscreen", "0"},
        {"gl/queryfs", "0"},
        {"gl/bpp", "32"},
        {"gl/prerendertex", "0"},
        {"gl/cap", "0.0"},
        {"window/width", "512"},
        {"window/height", "384"},
        {"window/top", "12"},
        {"window/left", "24"},
        {"window/toolwin", "0"},
        {"fullscreen/monitor", "-1"},
        {"fullscreen/left", "0"},
        {"fullscreen/right", "0"},
        {"fullscreen/width", "640"},
        {"fullscreen/height", "480"},
        {"fullscreen/refreshrate", "0"},
        {"fullscreen/vsync", "1"},
        {"osd/fps", "1"},
        {"osd/pbuffer", "0"},
        {"osd/scenename", "0"},
        {"network/enabled", "0"},
        {"network/port", "8888"},
        {"network/thumbx", "64"},
        {"network/thumby", "48"},
        {"sys/dump_code", "0"},
        {"sys/dump_type", "0"},
        {"sys/dump_sym", "0"},
        {"sys/make_txt", "0"},
        {"sys/log", "0"},
        {"sys/framesleeptime", "0"},
        {"user/backspace_to_escape", "0"},
        {"sys/scene/count", "1"},
        {"sys/scene/0", ""},
        {"key/VK_F1+", "togglefullscreen()"},
        {"key/VK_F3+", "setlock([1])"},
        {"key/VK_F4+", "setlock([0]);changescene(randomscene(),randomfade())"},
        {"key/VK_F8+", "screenshot(nextfile([screen],[.jpg]))"},
        {"key/VK_F9+", "miniscreenshot(getinf(getcurrentscene(),[file]))"},
        {"key/ZELT_START+", "addoverlay(find([name],[Sound Check]))"},
        {"sound/sounda_min", "0"},
        {"sound/sounda_max", "160"},
        {"sound/sounda_mul", "1.000000"},
        {"sound/soundb_min", "160"},
        {"sound/soundb_max", "320"},
        {"sound/soundb_mul", "1.000000"},
        {"sound/soundc_min", "320"},
        {"sound/soundc_max", "512"},
        {"sound/soundc_mul", "1.000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_STREQ(settings.getString(c.key, "<missing>"), c.value);
    }
    // An analyser made from these preferences takes their band parameters.
    std::vector<float> soundData(SOUND_DATA_FLOATS);
    // The analyser reads its bands from the same settings: sounda_max 160 becomes max[0] and
    // soundc_min 320 becomes min[2].
    CAnalyse analyser(soundData.data());
    analyser.readSettings(settings);
    EXPECT_EQ(analyser.bands().max[0], 160.0f);
    EXPECT_EQ(analyser.bands().min[2], 320.0f);
}

// A first start gives the shipped pack its weights (overlays are never drawn
// by weight, so they have none).
TEST(ZeltDefaults, FirstStartWeighsThePack) {
    // File logging is turned off so the test writes no log file.
    logSetFileLogging(false);
    CSettings settings;
    writeDefaults(settings);
    const struct {
        const char* file;
        float weight;
    } cases[] = {{"neon_tunnel", 18.0f},    {"galaxy", 16.0f},    {"rainbow_bars", 10.0f},
                 {"fade_crossfade", 15.0f}, {"fade_flash", 8.0f}, {"overlay_glow", -1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // -1 is the answer for no weight, which is what overlay_glow is expected to give.
        EXPECT_EQ(settings.getFloat((std::string("prefs/") + c.file).c_str(), -1.0f), c.weight);
    }
}

#ifdef ZELT_PACK_DIR
// Every scene and fade of the shipped pack has a first-start weight, no
// overlay has one, and every weight names a file of the pack: a scene added
// without a weight would come up at the sequencer's default, a weight left
// for a retired file would be noise in every user's preferences.
TEST(ZeltDefaults, EveryWeightNamesAFileOfThePackAndEverySceneHasOne) {
    logSetFileLogging(false);
    CSettings settings;
    writeDefaults(settings);
    std::set<std::string> weighed;
    // The first line of each ".zelt" file names its kind, and only overlays may go without a
    // weight.
    for (const auto& entry : std::filesystem::directory_iterator(ZELT_PACK_DIR)) {
        if (entry.path().extension() != ".zelt") continue;
        const std::string file = entry.path().stem().string();
        std::ifstream in(entry.path());
        std::string kind;
        std::getline(in, kind);
        // Trailing spaces and a carriage return are cut, so a file with Windows line ends still
        // reads "overlay". For a line of spaces only, find_last_not_of gives npos, and npos + 1
        // wraps to 0, which empties the string.
        kind.erase(kind.find_last_not_of(" \r") + 1);
        SCOPED_TRACE(file + " (" + kind + ")");
        const float weight = settings.getFloat(("prefs/" + file).c_str(), -1.0f);
        if (kind == "overlay") {
            EXPECT_EQ(weight, -1.0f);
        } else {
            EXPECT_GT(weight, 0.0f);
            weighed.insert(file);
        }
    }
    // An empty or wrong directory would pass every loop above, so at least 30 weighed files are
    // required.
    EXPECT_GE(weighed.size(), 30u) << "the pack was found";
    // The weights as the preferences file holds them ("prefs/FILE", a tab, the weight).
    const std::filesystem::path saved = std::filesystem::temp_directory_path() / "zelt-weights-prefs.txt";
    // Saving and reading the file back checks the weights as written, not only as held in memory.
    settings.save(saved.string().c_str());
    std::ifstream in(saved);
    int weights = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("prefs/", 0) != 0) continue;
        // 6 is the length of "prefs/", so "prefs/galaxy" followed by a tab and 16 yields "galaxy".
        // A line without a tab takes the rest of the line.
        const std::string file = line.substr(6, line.find('\t') - 6);
        EXPECT_TRUE(weighed.count(file)) << "prefs/" << file << " names no scene or fade of the pack";
        ++weights;
    }
    // Every saved name is in the set, so equal counts mean each weighed file has exactly one saved
    // weight.
    EXPECT_EQ(weights, static_cast<int>(weighed.size()));
    std::filesystem::remove(saved);
}
#endif

// Each test starts with a smoothed frame time of 0.02 s, and with both the start and the last
// frame at tick 1000.
struct FrameClockFixture : ::testing::Test {
    EngineState state;
    EngineApi api{};
    CSettings settings;
    void SetUp() override {
        api.frameTime = 0.02f;
        state.startTick = state.lastFrameTick = 1000;
    }
};

TEST_F(FrameClockFixture, FirstFrameCapIsOneHundredthThenGlCap) {
    // Without "gl/cap" the first frame waits for 0.01 s of smoothed time, later frames none.
    state.frameCap = 0.01f;
    api.frameTime = 0.0f;
    // The smoothing keeps 0.9 of the old value and adds 0.1 of the new interval: 0.9 × 0 + 0.1 ×
    // 0.001 = 0.0001, so the frame is held back.
    EXPECT_FALSE(frameClockTick(state, api, 1001, &settings)); // 0.0001 < 0.01
    EXPECT_EQ(state.totalFrames, 0);
    // A held-back call leaves lastFrameTick at 1000, so the next interval is again measured from
    // it.
    EXPECT_EQ(state.lastFrameTick, 1000u);
    // 100 ms gives 0.9 × 0 + 0.1 × 0.1 = 0.01, which reaches the first-frame cap.
    EXPECT_TRUE(frameClockTick(state, api, 1100, &settings)); // 0.01
    EXPECT_EQ(state.frameCap, 0.0f);
    EXPECT_TRUE(frameClockTick(state, api, 1100, &settings)); // same tick still drawn
    EXPECT_EQ(state.totalFrames, 2);
}

TEST_F(FrameClockFixture, CapHoldsFramesBackUntilTheSmoothedTimeReachesIt) {
    // The cap is set both in the settings and in the state, so it still holds after the first
    // frame.
    settings.SET("gl/cap", "0.05");
    state.frameCap = 0.05f;
    int drawn = 0;
    // 200 host calls 10 ms apart: the smoothed time creeps up to 0.05 s and only
    // then frames are drawn; never more often than the cap allows.
    for (unsigned t = 1010; t <= 3000; t += 10)
        if (frameClockTick(state, api, t, &settings)) ++drawn;
    EXPECT_GT(drawn, 0);
    // 2000 ms of calls at one frame per 50 ms allow at most 40 frames, plus one at the boundary.
    EXPECT_LE(drawn, 2000 / 50 + 1);
    EXPECT_GE(api.frameTime, 0.05f);
    EXPECT_EQ(state.totalFrames, drawn);
}

TEST_F(FrameClockFixture, SmoothingTimeAndStatistics) {
    state.frameCap = 0.0f;
    state.totalTime = 10.0;
    state.totalFrames = 7;
    ASSERT_TRUE(frameClockTick(state, api, 1040, &settings));
    // 0.9 × 0.02 + 0.1 × 0.04 = 0.022. The time is measured from startTick: (1040 − 1000) / 1000 =
    // 0.04 s.
    EXPECT_FLOAT_EQ(api.frameTime, 0.02f * 0.9f + 0.04f * 0.1f);
    EXPECT_FLOAT_EQ(api.time, 0.04f);
    EXPECT_EQ(state.lastFrameTick, 1040u);
    EXPECT_EQ(state.totalFrames, 8);
    // The total time grows by the smoothed frame time, not by the raw interval.
    EXPECT_NEAR(state.totalTime, 10.0 + api.frameTime, 1e-7);
}

TEST_F(FrameClockFixture, SameMillisecondCountsAsOneAndWrapIsHarmless) {
    state.frameCap = 0.0f;
    ASSERT_TRUE(frameClockTick(state, api, 1000, &settings));
    // A zero-length interval is taken as 1 ms: 0.9 × 0.02 + 0.1 × 0.001 = 0.0181.
    EXPECT_FLOAT_EQ(api.frameTime, 0.02f * 0.9f + 0.001f * 0.1f);

    state.startTick = state.lastFrameTick = 0xFFFFFFF0u; // 16 ms before the wrap
    api.frameTime = 0.02f;
    // Unsigned subtraction wraps: 0x10 − 0xFFFFFFF0 is 0x20, or 32 ms, so a tick counter passing
    // zero gives no huge or negative interval.
    ASSERT_TRUE(frameClockTick(state, api, 0x10u, &settings)); // 32 ms later
    EXPECT_FLOAT_EQ(api.time, 0.032f);
    EXPECT_FLOAT_EQ(api.frameTime, 0.02f * 0.9f + 0.032f * 0.1f);
}

// With "gl/step" the wall clock only paces: every drawn frame is one step of
// scene time, however late it comes; frames not drawn change nothing.
TEST_F(FrameClockFixture, AStepMovesTheSceneClockByDrawnFramesNotByTheWallClock) {
    settings.SET("gl/step", "0.05");
    settings.SET("gl/cap", "0.04");
    state.frameCap = 0.04f;
    // A pacedTime at or above the 0.04 s cap lets the next frame through.
    state.pacedTime = 0.05f; // running at the cap
    api.time = 0.0f;
    // Frames 50 ms apart, then a machine under load: 300 ms, 1 s.
    unsigned t = 1000;
    int drawn = 0;
    // Six drawn frames over 1.55 s of wall clock move the scene clock by only 6 × 0.05 = 0.3 s,
    // and frameTime stays at the step.
    for (unsigned gap : {50u, 50u, 50u, 300u, 1000u, 50u}) {
        t += gap;
        ASSERT_TRUE(frameClockTick(state, api, t, &settings)) << gap;
        ++drawn;
        EXPECT_FLOAT_EQ(api.frameTime, 0.05f);
        EXPECT_NEAR(api.time, 0.05 * drawn, 1e-5);
    }
    EXPECT_EQ(state.totalFrames, drawn);
    EXPECT_GT(state.pacedTime, 0.05f); // the pacing saw the slow frames

    // A frame the cap holds back changes nothing.
    state.pacedTime = 0.0f;
    EXPECT_FALSE(frameClockTick(state, api, t + 10, &settings));
    EXPECT_NEAR(api.time, 0.05 * drawn, 1e-5);
    EXPECT_EQ(state.totalFrames, drawn);
}

TEST_F(FrameClockFixture, AStepSetLaterGoesOnFromTheWallClocksTimeAndBadStepsAreIgnored) {
    state.frameCap = 0.0f;
    // 3000 − 1000 ms by the wall clock gives 2.0 s.
    ASSERT_TRUE(frameClockTick(state, api, 3000, &settings)); // 2 s by the wall clock
    EXPECT_FLOAT_EQ(api.time, 2.0f);
    settings.SET("gl/step", "0.1");
    // Six seconds pass on the wall clock, yet the step only adds 0.1 to the 2.0 already reached.
    ASSERT_TRUE(frameClockTick(state, api, 9000, &settings));
    EXPECT_NEAR(api.time, 2.1, 1e-5);
    EXPECT_FLOAT_EQ(api.frameTime, 0.1f);

    // Not a number, nothing, negative: the wall clock. Huge: one second a frame.
    const struct {
        const char* value;
        float step;
    } cases[] = {{"nan", 0.0f}, {"", 0.0f}, {"-0.5", 0.0f}, {"0", 0.0f}, {"1e30", 1.0f}, {"0.02", 0.02f}};
    for (const auto& c : cases) {
        settings.SET("gl/step", c.value);
        EXPECT_FLOAT_EQ(frameStep(&settings), c.step) << c.value;
    }
    // No settings at all also means the wall clock.
    EXPECT_FLOAT_EQ(frameStep(nullptr), 0.0f);
}

TEST(ZeltWatchdog, TimedFromTheHostsLastRenderCall) {
    EngineState state;
    state.hostFed = true;
    state.lastHostRender = 5000;
    state.lastFrameTick = 1000; // an old drawn frame (a high cap) does not matter
    // 50 ms after the last host render is not yet due, and 51 ms is. lastFrameTick plays no part.
    EXPECT_FALSE(watchdogDue(state, 5050));
    EXPECT_TRUE(watchdogDue(state, 5051));
    state.hostFed = false; // capture mode has no watchdog
    EXPECT_FALSE(watchdogDue(state, 9000));
}

TEST(ZeltSplash, TwoSecondsOfDrawnFramesFromBlackAndFadingOut) {
    EngineState state;
    state.splashActive = true;
    int frames = 0, blackFrames = 0;
    float firstBlack = -1, lastOverlay = 1;
    for (;;) {
        // A step of 0.02 s is 50 frames per second.
        SplashFrame f = splashStep(state, 0.02f);
        if (!f.draw) break;
        ++frames;
        if (f.blackAlpha >= 0) {
            // blackAlpha is negative once the black phase is over, and its first value must be
            // fully black.
            if (firstBlack < 0) firstBlack = f.blackAlpha;
            ++blackFrames;
        }
        lastOverlay = f.overlayAlpha;
        // This ends a splash that never stops drawing.
        ASSERT_LT(frames, 1000);
    }
    EXPECT_NEAR(frames, 100, 1);     // 2 s at 50 frames per second
    EXPECT_NEAR(blackFrames, 10, 1); // the first 0.2 s
    EXPECT_FLOAT_EQ(firstBlack, 1.0f);
    EXPECT_LT(lastOverlay, 0.1f); // faded out at the end
    EXPECT_FALSE(state.splashActive);
    EXPECT_FALSE(splashStep(state, 0.02f).draw); // once per engine start
}

TEST(ZeltSplash, OverlayOpaqueUntilEightThenCosine) {
    EngineState state;
    state.splashActive = true;
    // splashTime is set directly to probe the overlay curve. At 8 the overlay is still opaque, and
    // at 9 it has fallen to the cosine value the test gives.
    state.splashTime = 8.0f;
    EXPECT_FLOAT_EQ(splashStep(state, 0.02f).overlayAlpha, 1.0f);
    state.splashTime = 9.0f;
    EXPECT_NEAR(splashStep(state, 0.02f).overlayAlpha, std::cos(0.785398f), 1e-6);
}

TEST(ZeltStartUp, SceneDirectoriesFromTheSceneEntries) {
    logSetFileLogging(false);
    // The predefine folder is joined in front of each entry.
    const std::string predefine = "C:\\Zelt\\data\\predefine\\";
    const std::string longName(1100, 'x');
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::string>> prefs;
        std::vector<std::string> dirs;
    } cases[] = {
        {"no entries: none", {}, {}},
        {"a fresh file's one empty entry", {{"sys/scene/count", "1"}, {"sys/scene/0", ""}}, {predefine}},
        {"entries in order, a missing one adds nothing",
         {{"sys/scene/count", "3"}, {"sys/scene/0", "mine\\"}, {"sys/scene/2", "more\\"}},
         {predefine + "mine\\", predefine + "more\\"}},
        {"an empty entry beyond the first adds nothing",
         {{"sys/scene/count", "3"}, {"sys/scene/0", ""}, {"sys/scene/1", ""}, {"sys/scene/2", "more\\"}},
         {predefine, predefine + "more\\"}},
        {"a folder already listed is not listed again",
         {{"sys/scene/count", "4"},
          {"sys/scene/0", "mine\\"},
          {"sys/scene/1", "MINE"},
          {"sys/scene/2", "mine/"},
          {"sys/scene/3", "more\\"}},
         {predefine + "mine\\", predefine + "more\\"}},
        {"a damaged count: the entries there are, read once",
         {{"sys/scene/count", "100000"}, {"sys/scene/0", ""}},
         {predefine}},
        {"at most 256 entries",
         {{"sys/scene/count", "300"}, {"sys/scene/299", "late\\"}, {"sys/scene/255", "last\\"}},
         {predefine, predefine + "last\\"}},
        {"count 0 ignores entries", {{"sys/scene/count", "0"}, {"sys/scene/0", "mine\\"}}, {}},
        {"negative count", {{"sys/scene/count", "-2"}}, {}},
        {"a long entry kept whole",
         {{"sys/scene/count", "1"}, {"sys/scene/0", longName.substr(0, 255)}},
         {(predefine + longName.substr(0, 255))}},
    };
    // The count limits which entries are read: at most 256, so index 255 is read and 299 is not;
    // zero or negative reads none; a huge count reads the entries there are, once. A missing
    // entry, or an empty one beyond the first, adds nothing, and "MINE" and "mine/" count as the
    // "mine\" already listed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSettings settings;
        for (const auto& p : c.prefs)
            settings.SET(p.first, p.second.c_str());
        EXPECT_EQ(sceneDirectories(settings, predefine), c.dirs);
    }
    CSettings settings;
    settings.SET("sys/scene/count", "1");
    std::string longPredefine(1000, 'p');
    settings.SET("sys/scene/0", std::string(100, 's').c_str());
    std::vector<std::string> dirs = sceneDirectories(settings, longPredefine);
    ASSERT_EQ(dirs.size(), 1u);
    // A 1000-character predefine plus a 100-character entry is cut to 1023 characters in all, so
    // only 23 of the entry's characters remain.
    EXPECT_EQ(dirs[0], longPredefine + std::string(23, 's'));
}

// Where the window goes, for each kind of "fullscreen/monitor".
TEST(ZeltStartUp, WindowPlaceFromThePreferences) {
    // A window uses its own preferences, or left 32, top 32 and 512 by 384. Full screen over a
    // listed display keeps the mode. Over the missing display 5 it changes the mode, taking the
    // width from the preferences and the 768 default height. Monitor -2 takes the rectangle from
    // the preferences, and -3 takes the virtual screen.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> prefs;
        ScreenRect want;
        bool fullScreen, changeMode, monitorMissing;
    } cases[] = {
        {"a window, defaults", {}, {32, 32, 512, 384}, false, false, false},
        {"a window where it was left",
         {{"window/left", "-40"}, {"window/top", "700"}, {"window/width", "320"}, {"window/height", "200"}},
         {-40, 700, 320, 200},
         false,
         false,
         false},
        {"full screen, the mode changed (the default)",
         {{"gl/fullscreen", "1"}},
         {0, 0, 1024, 768},
         true,
         true,
         false},
        {"full screen, the mode changed to its size",
         {{"gl/fullscreen", "1"}, {"fullscreen/width", "800"}, {"fullscreen/height", "600"}},
         {0, 0, 800, 600},
         true,
         true,
         false},
        {"full screen over the second display",
         {{"gl/fullscreen", "1"}, {"fullscreen/monitor", "1"}},
         {1920, 0, 1280, 1024},
         true,
         false,
         false},
        {"full screen over a display that is gone: the mode changes",
         {{"gl/fullscreen", "1"}, {"fullscreen/monitor", "5"}, {"fullscreen/width", "640"}},
         {0, 0, 640, 768},
         true,
         true,
         true},
        {"full screen over a rectangle",
         {{"gl/fullscreen", "1"},
          {"fullscreen/monitor", "-2"},
          {"fullscreen/left", "10"},
          {"fullscreen/top", "20"},
          {"fullscreen/width", "300"},
          {"fullscreen/height", "200"}},
         {10, 20, 300, 200},
         true,
         false,
         false},
        {"full screen over every screen",
         {{"gl/fullscreen", "1"}, {"fullscreen/monitor", "-3"}},
         {-1280, 0, 3200, 1200},
         true,
         false,
         false},
        {"a full-screen request with the window's own preferences ignored",
         {{"gl/fullscreen", "1"}, {"fullscreen/monitor", "0"}, {"window/width", "99"}},
         {0, 0, 1920, 1080},
         true,
         false,
         false},
    };
    // Reports two displays, index 0 at 1920 by 1080 and index 1 to its right, and false for any
    // other index, which is how display 5 counts as missing.
    auto monitors = [](int index, ScreenRect& r) {
        if (index == 0)
            r = {0, 0, 1920, 1080};
        else if (index == 1)
            r = {1920, 0, 1280, 1024};
        else
            return false;
        return true;
    };
    // The virtual screen reaches from x = −1280 to 1920, the span the -3 row expects.
    const ScreenRect virtualScreen{-1280, 0, 3200, 1200};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSettings settings;
        for (const auto& p : c.prefs)
            settings.SET(p.first, p.second);
        WindowPlace place = windowPlace(settings, monitors, virtualScreen);
        EXPECT_EQ(place.rect.left, c.want.left);
        EXPECT_EQ(place.rect.top, c.want.top);
        EXPECT_EQ(place.rect.width, c.want.width);
        EXPECT_EQ(place.rect.height, c.want.height);
        EXPECT_EQ(place.fullScreen, c.fullScreen);
        EXPECT_EQ(place.changeMode, c.changeMode);
        EXPECT_EQ(place.monitorMissing, c.monitorMissing);
    }
}

// The folder is the text up to and including the last backslash, with the surrounding quote
// removed. A string without a backslash comes back whole, except that leading quotes are dropped
// while the trailing one stays, as the doubled-quote row shows.
TEST(ZeltEntry, InstallDirFromUninstallString) {
    const struct {
        const char* value;
        const char* dir;
    } cases[] = {
        {"\"C:\\Program Files\\Zelt\\uninst.exe\"", "C:\\Program Files\\Zelt\\"},
        {"C:\\Zelt\\uninst.exe", "C:\\Zelt\\"},
        {"uninst.exe", "uninst.exe"}, // no backslash: used whole
        {"\"\"uninst.exe\"", "uninst.exe\""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(installDirFromUninstallString(c.value), c.dir);
    }
}

TEST(ZeltEntry, WaveformBytesBecomeSixteenBitPairs) {
    unsigned char wave[2][576];
    std::memset(wave, 0x55, sizeof wave); // bytes 512..575 must not matter
    // Left bytes count up from 0 and right bytes down from 255, both wrapping modulo 256.
    for (int i = 0; i < 512; ++i) {
        wave[0][i] = static_cast<unsigned char>(i);
        wave[1][i] = static_cast<unsigned char>(255 - i);
    }
    int16_t pairs[1024];
    // Each byte is read as signed 8-bit and multiplied by 256, the left channel into even slots
    // and the right into odd ones. For example 0x80 gives −128 × 256 = −32768, and 0xFF gives −1 ×
    // 256 = −256.
    pairsFromWaveform(wave, pairs);
    EXPECT_EQ(pairs[2 * 0x80], -32768); // 0x80 is -128
    EXPECT_EQ(pairs[2 * 0x7F], 32512);  // 0x7F is 127
    EXPECT_EQ(pairs[2 * 1], 256);
    EXPECT_EQ(pairs[2 * 0xFF], -256);
    EXPECT_EQ(pairs[1], static_cast<int16_t>(-1 * 256)); // right channel byte 255
    // At index 511 the right byte is 255 − 511 = −256, stored as 0, so the value is 0.
    EXPECT_EQ(pairs[2 * 511 + 1], static_cast<int16_t>(static_cast<signed char>(255 - 511) * 256));
}

TEST(ZeltStartUp, SystemAndRendererChecks) {
    const struct {
        unsigned long platform, major, minor;
        bool accepted;
    } systems[] = {
        {1, 4, 10, true},                     // Windows 98
        {1, 4, 0, false},                     // Windows 95
        {2, 4, 0, false},                     // NT 4.0
        {2, 5, 1, true},                      // XP
        {2, 10, 0, true},  {0, 10, 0, false}, // Win32s
        {3, 10, 0, false},
    };
    // Platform 1 passes from version 4.10 and platform 2 from major version 5. Platforms 0 and 3
    // are refused.
    for (const auto& c : systems) {
        SCOPED_TRACE(testing::Message() << c.platform << " " << c.major << "." << c.minor);
        EXPECT_EQ(osVersionAccepted(c.platform, c.major, c.minor), c.accepted);
    }
    // "GDI Generic" counts as a software renderer, other renderer names do not, and a null name
    // gives false.
    EXPECT_TRUE(softwareRenderer("GDI Generic"));
    EXPECT_FALSE(softwareRenderer("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_FALSE(softwareRenderer(nullptr));
}

TEST(ZeltEntry, LatencyIsTheSmoothedFrameTimeInWholeMilliseconds) {
    // The value is truncated, not rounded: 0.0199 s gives 19, not 20.
    EXPECT_EQ(latencyMs(0.0199f), 19);
    EXPECT_EQ(latencyMs(0.02f), 20);
    EXPECT_EQ(latencyMs(0.0f), 0);
}

} // namespace
