// Scenes, fades and overlays of our own test modules drawn by vis_Zelt.dll in
// the stand-in player: the pictures the engine saves, the render-target pool
// over a thousand frames, the default bindings, and the start-up errors of a
// too old module library and a scene that does not compile.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/plugin/PlayerRun.h"

namespace {

typedef std::vector<std::string> Lines;

std::string data(const char* relative) { return winePath(std::string(PLAYER_DATA) + "/" + relative); }

// The test modules' libraries and headers, and the test scenes of a folder.
void layOut(PlayerTree& tree, const char* scenes, const std::vector<const char*>& libraries) {
    for (const char* library : libraries)
        tree.copyFile(winePath(library), "dll");
    tree.copyFiles(winePath(TEST_MODULE_HEADERS), "*.zelt", "dll");
    tree.copyFile(winePath(NATIVE_FILE), "data");
    tree.copyFiles(data(scenes), "*.zelt", "data\\predefine");
}

Lines linesOf(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The log's lines as "MESSAGE [detail]", without kind and location.
Lines messages(const std::string& log) {
    Lines out;
    for (const std::string& line : linesOf(log)) {
        const size_t gt = line.find('>');
        if (gt != std::string::npos && (line[0] == ']' || line[0] == '?' || line[0] == '!'))
            out.push_back(line.substr(gt + 1));
    }
    return out;
}

// Position of the first line at or after from that starts with text; npos when none.
size_t find(const Lines& lines, const std::string& text, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].compare(0, text.size(), text) == 0) return i;
    return std::string::npos;
}

size_t count(const Lines& lines, const std::string& text, size_t from, size_t to) {
    size_t n = 0;
    for (size_t i = from; i < to && i < lines.size(); ++i)
        if (lines[i].compare(0, text.size(), text) == 0) ++n;
    return n;
}

// Expects the colour at a point of the picture (x, y as shares of its size).
void expectColour(const Image& image, double x, double y, int r, int g, int b, int tolerance = 24) {
    ASSERT_FALSE(image.empty());
    const unsigned char* p =
        image.pixel(static_cast<int>(x * (image.width() - 1)), static_cast<int>(y * (image.height() - 1)));
    EXPECT_NEAR(p[0], r, tolerance) << "at " << x << ", " << y;
    EXPECT_NEAR(p[1], g, tolerance) << "at " << x << ", " << y;
    EXPECT_NEAR(p[2], b, tolerance) << "at " << x << ", " << y;
}

const char* const kFileChange[] = {"changescene(find([file],[", "]),find([file],[", "]))"};
std::string change(const std::string& scene, const std::string& fade) {
    return kFileChange[0] + scene + kFileChange[1] + fade + kFileChange[2];
}

// One run through the test scenes, steered frame by frame: the Sound Check
// overlay that the start binding switches on, then each scene and the fades,
// then a thousand frames of a scene whose module reads another's picture.
class ScenesInPlayer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        tree_ = new PlayerTree;
        result_ = new PlayerResult;
        layOut(*tree_, "scenes", {TESTMODS_DLL});
        // Silence at a high rate: the player hands over a block every 6 ms,
        // so the frames follow about as fast as the engine draws them.
        writeStereoWav(tree_->path("silence.wav"), 96000, std::vector<short>(2 * 96000 * 50));
        tree_->writePrefs({{"sys/log", "1"},
                           {"window/width", "160"},
                           {"window/height", "120"},
                           {"gl/pbuffer/width", "64"},
                           {"gl/pbuffer/height", "64"},
                           // a frame at most every 20 ms at first, so the start-up's fade from
                           // black is over within ten frames
                           {"gl/cap", "0.02"}},
                          {{1, "setlock([1]);" + change("red", "cut")},
                           {15, "screenshot([overlay.png])"},
                           {16, "removeoverlay(find([name],[Sound Check]))"},
                           {20, "screenshot([red.png])"},
                           {21, change("split", "cut")},
                           {25, "screenshot([split.png])"},
                           {26, change("red", "cut")},
                           {30, change("blue", "half")},
                           {39, "screenshot([halfway.png])"},
                           {55, "screenshot([blue.png])"},
                           {56, "setinfo([gl/cap],[0]);" + change("split", "cut")},
                           {60, "print([pool before])"},
                           {1060, "print([pool after])"},
                           {1061, "winamp_cmd([40001])"}});
        *result_ = tree_->play("silence.wav", 240);
    }
    static void TearDownTestSuite() {
        delete result_;
        delete tree_;
    }
    static PlayerTree* tree_;
    static PlayerResult* result_;
};
PlayerTree* ScenesInPlayer::tree_;
PlayerResult* ScenesInPlayer::result_;

TEST_F(ScenesInPlayer, TheRunEndsWhenTheLastFrameAsksThePlayerToQuit) {
    EXPECT_EQ(result_->exitCode, 0) << result_->output;
    EXPECT_NE(result_->output.find("vis-host: stopping: the player was asked to quit"), std::string::npos)
        << result_->output;
    EXPECT_EQ(result_->box, "");
    const Lines log = messages(result_->log);
    EXPECT_EQ(find(log, "END [Zelt PROPERLY TERMINATED]"), log.size() - 1);
    for (const std::string& line : linesOf(result_->log))
        EXPECT_NE(line[0], '!') << line;
}

// The start binding switched the overlay named "Sound Check" on: the right
// half of the scene below is yellow, until the overlay is removed.
TEST_F(ScenesInPlayer, TheStartOverlayChangesThePictureBelow) {
    const Lines log = messages(result_->log);
    const size_t added = find(log, "Overlay Added [" + tree_->path("data\\predefine\\check.zelt") + "]");
    ASSERT_NE(added, std::string::npos) << result_->log;
    EXPECT_LT(find(log, "Executing key script [addoverlay(find([name],[Sound Check]))]"), added);
    EXPECT_LT(added, find(log, "Done WinInit."));

    const Image over = tree_->picture("overlay.png");
    const Image below = tree_->picture("red.png");
    SCOPED_TRACE("overlay.png");
    expectColour(over, 0.25, 0.5, 255, 0, 0);
    expectColour(over, 0.75, 0.5, 255, 255, 0);
    SCOPED_TRACE("red.png");
    expectColour(below, 0.25, 0.5, 255, 0, 0);
    expectColour(below, 0.75, 0.5, 255, 0, 0);
}

TEST_F(ScenesInPlayer, SceneModulesDrawAndATextureInputGetsItsPicture) {
    const struct {
        const char* file;
        double x;
        int r, g, b;
    } cases[] = {
        {"red.png", 0.1, 255, 0, 0},   {"red.png", 0.9, 255, 0, 0},
        {"split.png", 0.1, 0, 0, 255}, {"split.png", 0.9, 0, 255, 0}, // blue, the right half green
        {"blue.png", 0.1, 0, 0, 255},  {"blue.png", 0.9, 0, 0, 255},  // after the fade "Half" ended
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Image image = tree_->picture(c.file);
        ASSERT_FALSE(image.empty()) << result_->output;
        for (double y : {0.1, 0.5, 0.9})
            expectColour(image, c.x, y, c.r, c.g, c.b);
    }
}

// In the tenth of its twenty frames the fade shows red and blue half and half.
TEST_F(ScenesInPlayer, AFadeHalfWayShowsBothPictures) {
    const Image half = tree_->picture("halfway.png");
    ASSERT_FALSE(half.empty()) << result_->output;
    for (double x : {0.1, 0.5, 0.9})
        for (double y : {0.1, 0.9})
            expectColour(half, x, y, 128, 0, 128, 16);
    const Lines log = messages(result_->log);
    const size_t chosen = find(log, "Fader Chosen [Half]");
    ASSERT_NE(chosen, std::string::npos);
    EXPECT_NE(find(log, "Fader Ended [Half]", chosen), std::string::npos);
}

// A thousand frames of a scene that renders into a pool target every frame
// add no render target after the first ones.
TEST_F(ScenesInPlayer, TheRenderTargetPoolDoesNotGrowOverAThousandFrames) {
    const Lines log = messages(result_->log);
    const size_t before = find(log, "script => [pool before]");
    const size_t after = find(log, "script => [pool after]");
    ASSERT_NE(before, std::string::npos) << result_->output;
    ASSERT_NE(after, std::string::npos) << result_->output;
    EXPECT_GE(count(log, "Adding Renderable Texture", 0, before), 1u);
    EXPECT_EQ(count(log, "Adding Renderable Texture", before, after), 0u);
    EXPECT_EQ(count(log, "Executing key script [set([f]", before, after), 1000u);
    EXPECT_EQ(count(log, "Scene Chosen", before, after), 0u); // Split stayed on screen
}

// The default bindings of F8, F3 and F4, pressed in the window: two red and
// blue test scenes changing by themselves every half second or so.
TEST(ScenesInPlayerKeys, F8SavesF3LocksAndF4ChangesThroughARandomFade) {
    PlayerTree tree;
    layOut(tree, "scenes", {TESTMODS_DLL});
    writeStereoWav(tree.path("silence.wav"), 44100, std::vector<short>(2 * 44100 * 10));
    tree.writePrefs({{"sys/log", "1"},
                     {"window/width", "160"},
                     {"window/height", "120"},
                     {"gl/pbuffer/width", "64"},
                     {"gl/pbuffer/height", "64"},
                     {"prefs/red", "0.4"},
                     {"prefs/blue", "0.4"},
                     {"prefs/split", "0"},
                     {"prefs/half", "0"},
                     {"prefs/cut", "1"}});
    // Keys after the start-up screen's two seconds over the first pictures.
    const PlayerResult run = tree.play("silence.wav", 7.0, "3.5:VK_F8,4.0:VK_F8,4.7:VK_F3,5.9:VK_F4");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const Lines log = messages(run.log);

    // F8: the window's frame, each time under the next free name.
    for (const char* file : {"screen000.jpg", "screen001.jpg"}) {
        SCOPED_TRACE(file);
        Image shot = tree.picture(file);
        ASSERT_FALSE(shot.empty()) << run.output;
        const unsigned char* left = shot.pixel(shot.width() / 4, shot.height() / 2);
        EXPECT_TRUE((left[0] > 220 && left[2] < 40) || (left[0] < 40 && left[2] > 220)) << "red or blue";
        expectColour(shot, 0.75, 0.5, 255, 255, 0, 40); // the Sound Check overlay
    }
    EXPECT_TRUE(tree.picture("screen002.jpg").empty());

    // F3 locks: the automatic changes that came before stop until F4.
    const size_t f3 = find(log, "Executing key script [setlock([1])]");
    const size_t f4 =
        find(log, "Executing key script [setlock([0]);changescene(randomscene(),randomfade())]");
    ASSERT_NE(f3, std::string::npos) << run.log;
    ASSERT_NE(f4, std::string::npos) << run.log;
    ASSERT_LT(f3, f4);
    EXPECT_GE(count(log, "Fader Started", 0, f3), 1u) << run.log;
    EXPECT_EQ(count(log, "Fader Started", f3, f4), 0u) << run.log;

    // F4: the other scene (the only one drawn for) through the only fade drawn for.
    std::string current;
    for (size_t i = 0; i < f4; ++i)
        if (log[i].compare(0, 11, "New Scene [") == 0) current = log[i].substr(11, log[i].size() - 12);
    ASSERT_TRUE(current == "Red" || current == "Blue") << current;
    const std::string other = current == "Red" ? "Blue" : "Red";
    EXPECT_EQ(log[f4 + 1], "Fader Chosen [Cut]");
    EXPECT_EQ(log[f4 + 2], "Scene Chosen [" + other + "]");
    EXPECT_EQ(log[f4 + 3], "Result [ok]");
    const size_t ended = find(log, "Fader Ended [Cut]", f4);
    EXPECT_NE(ended, std::string::npos) << run.log;
}

// The frames the engine counted in a run, from the preferences it saved.
int totalFrames(const PlayerTree& tree) {
    const std::string prefs = tree.dir().read("data\\prefs.txt");
    const size_t at = prefs.find("sys/totalframes\t");
    return at == std::string::npos ? -1 : std::atoi(prefs.c_str() + at + 16);
}

// A broken scene, library or log file never takes the player down. Each fatal
// error shows its box (answered by the player as a user would), then ends the
// visualization through the host's contract: Init returns 1 after releasing
// what it built, or Render returns non-zero and the host's Quit shuts the
// engine down. The player lives on to its own end, and the visualization
// started again in the same process (preferences pointing at a good scene)
// plays.
TEST(ScenesInPlayerErrors, FatalErrorsEndTheVisualizationNotThePlayer) {
    enum When { AT_INIT, IN_A_FRAME };
    const struct {
        const char* what;
        const char* scenes;
        const char* library;
        std::string message; // the box's text starts with it
        std::string detail;  // the box's text ends with "\n-----------\n" and it (tree-relative); "" for none
        When when;
    } cases[] = {
        {"a scene that does not compile", "broken", TESTMODS_DLL,
         "Exception Caught :", "data\\predefine\\bad.zelt", AT_INIT},
        {"a library too old (version 1000)", "old", nullptr, "DLL is too old for this version of Zelt",
         "dll\\testmods_old.dll", AT_INIT},
        {"a machine error in init", "fatal-init", TESTMODS_DLL, "Exception Caught :VM Illegal Memory Access",
         "data\\predefine\\wild.zelt", AT_INIT},
        {"a machine error in render", "fatal-render", TESTMODS_DLL, "Rendering Error, current = ", "",
         IN_A_FRAME},
        {"a loop without end in render", "runaway", TESTMODS_DLL, "Rendering Error, current = ", "",
         IN_A_FRAME},
        {"a log file that cannot be written", "scenes", TESTMODS_DLL, "Could not write to log file!", "",
         AT_INIT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerTree tree;
        // The old library (only its scene uses it) beside the good one.
        layOut(tree, c.scenes,
               c.library ? std::vector<const char*>{c.library}
                         : std::vector<const char*>{TESTMODS_OLD_DLL, TESTMODS_DLL});
        tree.copyFiles(data("good"), "*.zelt", "data\\predefine\\good");
        const bool logBroken = c.message == "Could not write to log file!";
        // The second start: the good scene, and no file log where the log
        // file is what failed.
        tree.writePrefs({{"sys/log", logBroken ? "0" : "1"},
                         {"sys/scene/0", "good\\"},
                         {"window/width", "160"},
                         {"window/height", "120"}});
        ASSERT_TRUE(CopyFileA(tree.path("data\\prefs.txt").c_str(), tree.path("restart.txt").c_str(), FALSE));
        tree.writePrefs({{"sys/log", "1"}, {"window/width", "160"}, {"window/height", "120"}});
        if (logBroken) {
            ASSERT_TRUE(CreateDirectoryA(tree.path("data\\log.txt").c_str(), nullptr));
        }

        const PlayerResult run = tree.play("", 6, "", "--restart \"" + tree.path("restart.txt") + "\"");
        const std::string& out = run.output;
        ASSERT_EQ(run.box.compare(0, c.message.size(), c.message), 0) << run.box << "\n" << out;
        if (!c.detail.empty()) {
            const std::string tail = "\n-----------\n" + tree.path(c.detail);
            ASSERT_GE(run.box.size(), tail.size());
            EXPECT_EQ(run.box.substr(run.box.size() - tail.size()), tail) << run.box;
        }
        if (c.message == "Rendering Error, current = ") {
            EXPECT_NE(
                run.box.find(tree.path(std::string("data\\predefine\\") +
                                       (std::string(c.scenes) == "runaway" ? "loop" : "wild") + ".zelt")),
                std::string::npos)
                << "the box names the scene on screen: " << run.box;
            EXPECT_NE(run.box.find(std::string(c.scenes) == "runaway" ? "VM Too many steps"
                                                                      : "VM Illegal Memory Access"),
                      std::string::npos)
                << run.box;
        }

        // The host lives to its own end: one box, the first run ended through
        // its contract, a second start that plays, its own Quit, the library
        // unloaded, exit code 0.
        const size_t restart = out.find("vis-host: starting the visualization again");
        ASSERT_NE(restart, std::string::npos) << out;
        const std::string first = out.substr(0, restart), second = out.substr(restart);
        if (c.when == AT_INIT) {
            EXPECT_NE(first.find("vis-host: Init -> 1"), std::string::npos) << first;
            EXPECT_EQ(first.find("vis-host: Quit"), std::string::npos)
                << "no Quit after a failed Init: " << first;
        } else {
            EXPECT_NE(first.find("vis-host: Render stopped: it returned 1"), std::string::npos) << first;
            EXPECT_NE(first.find("vis-host: Quit"), std::string::npos) << first;
        }
        EXPECT_NE(second.find("vis-host: Init -> 0"), std::string::npos) << second;
        EXPECT_EQ(second.find("Render stopped"), std::string::npos) << second;
        EXPECT_NE(second.find("vis-host: Quit"), std::string::npos) << second;
        EXPECT_NE(second.find("vis-host: unloaded the plug-in"), std::string::npos) << second;
        EXPECT_EQ(second.find("message box"), std::string::npos) << "the second start plays: " << second;
        EXPECT_EQ(run.exitCode, 0) << out;
        EXPECT_GT(totalFrames(tree), 10) << "the second start drew frames";

        if (logBroken) continue; // neither run could keep a log file
        // The first run's log: its fatal line, then the engine's whole shut-down.
        const std::string firstLog = tree.dir().read("data\\log-1.txt");
        const size_t fatal = firstLog.find("\n!");
        ASSERT_NE(fatal, std::string::npos) << firstLog;
        EXPECT_NE(firstLog.substr(fatal + 1).find(">" + c.message), std::string::npos)
            << firstLog.substr(fatal);
        EXPECT_EQ(firstLog.rfind("\n!"), fatal) << "one fatal line";
        EXPECT_NE(firstLog.find("END [Zelt PROPERLY TERMINATED]", fatal), std::string::npos)
            << firstLog.substr(fatal);
        EXPECT_NE(firstLog.find("Save Settings", fatal), std::string::npos) << "the preferences are written";
        // The second run's log: the good scene on screen, a proper end.
        const Lines second2 = messages(run.log);
        EXPECT_NE(find(second2, "Done WinInit."), std::string::npos) << run.log;
        EXPECT_NE(find(second2, "END [Zelt PROPERLY TERMINATED]"), std::string::npos) << run.log;
        EXPECT_EQ(run.log.find("\n!"), std::string::npos) << run.log;
    }
}

// A damaged preferences file cannot hang or exhaust the engine: each of these
// starts, draws, and ends with the player's own Quit. A count of 100000 scene
// folders loads the folder once, as the default does.
TEST(ScenesInPlayerPrefs, DamagedPreferencesStartDrawAndEnd) {
    std::string noise;
    for (int i = 0; i < 4096; ++i)
        noise += static_cast<char>((i * 7919 + 13) % 251 + (i % 3 == 0 ? 0 : 1));
    const struct {
        const char* what;
        std::map<std::string, std::string> prefs; // over a first start's
        const char* raw;                          // or the whole file, when set
    } cases[] = {
        {"the default", {}, nullptr},
        {"100000 scene folders", {{"sys/scene/count", "100000"}, {"sys/scene/0", ""}}, nullptr},
        {"a scene folder listed twice", {{"sys/scene/count", "2"}, {"sys/scene/1", ""}}, nullptr},
        {"sizes of 0", {{"window/width", "0"}, {"window/height", "0"}}, nullptr},
        {"negative sizes", {{"window/width", "-40"}, {"window/height", "-9"}}, nullptr},
        // (The sizes alone: the WGL pixel-buffer path, "gl/pbuffer" 1, can end
        // the process inside Wine's X driver when other GL programs share the
        // display, whatever the sizes.)
        {"an absurd render-target size",
         {{"gl/pbuffer/width", "100000"}, {"gl/pbuffer/height", "-3"}},
         nullptr},
        {"a monitor that does not exist", {{"gl/fullscreen", "1"}, {"fullscreen/monitor", "9"}}, nullptr},
        {"huge thumbnails",
         {{"network/thumbx", "100000"},
          {"network/thumby", "100000"},
          {"key/ZELT_START+", "miniscreenshot([t])"}},
         nullptr},
        {"a broken key script", {{"key/ZELT_FRAME+", "strcat((((([x"}, {"key/ZELT_START+", ")))"}}, nullptr},
        {"a step budget of -1", {{"sys/vmsteps", "-1"}}, nullptr},
        {"a file of random bytes", {}, "noise"},
    };
    int defaultScenes = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerTree tree;
        layOut(tree, "scenes", {TESTMODS_DLL});
        std::map<std::string, std::string> prefs = {
            {"sys/log", "1"}, {"window/width", "160"}, {"window/height", "120"}};
        for (const auto& p : c.prefs)
            prefs[p.first] = p.second;
        tree.writePrefs(prefs);
        if (c.raw) {
            FILE* f = std::fopen(tree.path("data\\prefs.txt").c_str(), "wb");
            ASSERT_TRUE(f);
            std::fwrite(noise.data(), 1, noise.size(), f);
            std::fclose(f);
        }
        const PlayerResult run = tree.play("", 3);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.box, "") << run.output;
        EXPECT_NE(run.output.find("vis-host: Quit"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("vis-host: unloaded the plug-in"), std::string::npos) << run.output;
        EXPECT_GT(totalFrames(tree), 10) << "frames were drawn";
        if (c.raw) continue; // the random file turned file logging off, or not
        EXPECT_NE(run.log.find("END [Zelt PROPERLY TERMINATED]"), std::string::npos)
            << run.log.substr(0, 3000);
        const Lines log = messages(run.log);
        const int scenes = static_cast<int>(count(log, "Finished Loading.", 0, log.size()));
        if (defaultScenes < 0) defaultScenes = scenes;
        if (std::string(c.what) == "100000 scene folders" ||
            std::string(c.what) == "a scene folder listed twice") {
            EXPECT_EQ(scenes, defaultScenes) << "the folder is loaded once";
        }
        if (std::string(c.what) == "an absurd render-target size") {
            EXPECT_NE(find(log, "Render target size cut [100000 x -3]"), std::string::npos)
                << run.log.substr(0, 4000);
        }
        if (std::string(c.what) == "100000 scene folders") {
            EXPECT_NE(find(log, "Too many scene folders [100000 (the first 256 are read)]"),
                      std::string::npos);
        }
    }
}

} // namespace
