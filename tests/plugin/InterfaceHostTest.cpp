// The on-screen interface of vis_Zelt.dll as a user meets it in the player:
// keys and typed text sent by the stand-in host, pictures of its frames,
// lines read from the log. The installation is a copy of the build's
// (interface images, menu files, scenes and modules) named by the uninstall
// entry. The runs play one scene of their own that clears the picture to
// black, so every pixel the test looks at is the interface's own.
//
// Pictures are the engine's own screenshots of its frame (F11 is bound to
// one), not grabs of the window from the screen: other tests' windows may lie
// over it on the shared test display.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "render/Image.h"
#include "tests/support/RunProgram.h"
#include "tests/plugin/TestInstall.h"
#include "tests/support/TempDir.h"

#ifndef VIS_HOST_EXE
#error "VIS_HOST_EXE, VIS_ZELT_DLL and ZELT_INSTALL name the programs and the installation under test"
#endif

namespace {

// Copies a folder with everything in it (the destination does not exist yet).
void copyTree(const std::string& from, const std::string& to) {
    CreateDirectoryA(to.c_str(), nullptr);
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((from + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            copyTree(from + "\\" + name, to + "\\" + name);
        else
            CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE);
    } while (FindNextFileA(h, &found));
    FindClose(h);
}

struct HostRun {
    int exitCode = -1;
    std::string output;
};

// A picture the engine saved, read in screen units: (x, y) with the shorter
// axis from -1 to 1, y up, as the interface draws.
struct Shot {
    Image image;
    bool ok = false;
    const unsigned char* at(float x, float y) const {
        const float aspect = static_cast<float>(image.width()) / static_cast<float>(image.height());
        const float ex = aspect >= 1 ? aspect : 1, ey = aspect >= 1 ? 1 : 1 / aspect;
        int px = static_cast<int>((x / ex + 1) * 0.5f * image.width());
        int py = static_cast<int>((1 - (y / ey + 1) * 0.5f) * image.height());
        px = px < 0 ? 0 : px >= image.width() ? image.width() - 1 : px;
        py = py < 0 ? 0 : py >= image.height() ? image.height() - 1 : py;
        return image.pixel(px, py);
    }
    // Pixels of a region (screen units) that pass a test.
    int count(float x0, float y0, float x1, float y1,
              const std::function<bool(const unsigned char*)>& pass) const {
        int n = 0;
        for (float y = y0; y < y1; y += 0.01f)
            for (float x = x0; x < x1; x += 0.01f)
                if (pass(at(x, y))) ++n;
        return n;
    }
};

bool bright(const unsigned char* p) { return p[0] > 180 && p[1] > 180 && p[2] > 180; }
// Small text is softened by the font's mipmaps: white and red as they come out.
bool light(const unsigned char* p) { return p[0] > 110 && p[1] > 110 && p[2] > 110; }
bool red(const unsigned char* p) { return p[0] > 110 && p[1] < 70 && p[2] < 90; }
// The frame's glowing rim: light blue to cyan.
bool rim(const unsigned char* p) { return p[2] > 150 && p[1] > 100 && p[2] >= p[0] + 40; }
// The panel inside the frame: dark blue over black.
bool panel(const unsigned char* p) { return p[2] > p[0] + 8 && p[2] > 15 && p[2] < 90; }

class Interface : public ::testing::Test {
  protected:
    TempDir dir;
    UninstallEntry entry{dir.file("uninstall.exe")};

    void SetUp() override {
        const std::string install = winePath(ZELT_INSTALL);
        CreateDirectoryA(dir.file("data").c_str(), nullptr);
        for (const char* folder : {"data\\tex", "data\\menu", "data\\predefine", "dll"})
            copyTree(install + "\\" + folder, dir.file(folder));
        CopyFileA((install + "\\data\\native.zelt").c_str(), dir.file("data\\native.zelt").c_str(), FALSE);
        CreateDirectoryA(dir.file("data\\predefine\\uitest").c_str(), nullptr);
        dir.write("data\\predefine\\uitest\\black.zelt",
                  "scene\n(\n  \"name\" = \"Black\";\n  background bg();\n)\n"
                  "void init() {\n  bg.red = 0.0; bg.green = 0.0; bg.blue = 0.0;\n"
                  "  bg.red2 = 0.0; bg.green2 = 0.0; bg.blue2 = 0.0;\n}\nvoid render() {\n}\n");
        ASSERT_TRUE(CopyFileA(winePath(VIS_ZELT_DLL).c_str(), dir.file("vis_Zelt.dll").c_str(), FALSE));
        ASSERT_TRUE(entry.ok());
    }

    // Preferences: the log on, the black scene alone, the usual sound bands.
    void prefs(const std::string& lines) {
        dir.write("data\\prefs.txt",
                  "sys/log\t1\t\nsys/scene/count\t1\t\nsys/scene/0\tuitest\\\t\nkey/ZELT_START+\t\t\n"
                  "key/VK_F11+\tscreenshot(nextfile([shot],[.png]))\t\n"
                  "sound/sounda_min\t0\t\nsound/sounda_max\t160\t\nsound/sounda_mul\t1.0\t\n"
                  "sound/soundb_min\t160\t\nsound/soundb_max\t320\t\nsound/soundb_mul\t1.0\t\n"
                  "sound/soundc_min\t320\t\nsound/soundc_max\t512\t\nsound/soundc_mul\t1.0\t\n" +
                      lines);
    }
    // Plays with the arguments and takes the pictures: at each moment (seconds)
    // the engine saves its next frame, which shot() then reads by its name.
    HostRun play(const std::string& args, const std::vector<std::pair<double, std::string>>& pictures = {}) {
        std::string keys;
        for (const auto& p : pictures)
            keys += (keys.empty() ? " --keys " : ",") + std::to_string(p.first) + ":VK_F11";
        HostRun run;
        run.exitCode = runProgram("\"" + winePath(VIS_HOST_EXE) + "\" --plugin \"" +
                                      dir.file("vis_Zelt.dll") + "\" " + args + keys,
                                  run.output, dir.path().c_str());
        // The engine numbers its screenshots shot000.png, shot001.png, ... in
        // the order of the moments.
        std::vector<std::pair<double, std::string>> order = pictures;
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < order.size(); ++i) {
            char numbered[32];
            std::snprintf(numbered, sizeof numbered, "shot%03u.png", static_cast<unsigned>(i));
            DeleteFileA(dir.file(order[i].second).c_str());
            MoveFileA(dir.file(numbered).c_str(), dir.file(order[i].second).c_str());
        }
        return run;
    }
    Shot shot(const std::string& name) {
        Shot s;
        s.ok = s.image.load(dir.file(name).c_str());
        if (s.ok) s.image.convertToRGBA();
        return s;
    }
    std::string log() { return dir.read("data\\log.txt"); }
    std::string music() { return winePath(ZELT_INSTALL) + "\\data\\music\\demo.wav"; }
};

// The main menu's frame is -1..1 by -0.5..0.5: its rim along the top and its
// dark panel inside; its list starts at x -0.1.
int rimColumns(const Shot& s) { return s.count(-0.9f, 0.43f, 0.9f, 0.5f, rim); }
int panelPixels(const Shot& s) { return s.count(-0.8f, -0.35f, 0.8f, 0.35f, panel); }

TEST_F(Interface, EnterOpensTheMenuOverThePictureAndEscapeClosesIt) {
    prefs("osd/fps\t0\t\n");
    // The start-up overlay is gone after about two seconds of pictures.
    HostRun run = play("--wav \"" + music() + "\" --seconds 8 --keys 3.5:VK_RETURN,5.5:VK_ESCAPE",
                       {{3.0, "before.png"}, {5.0, "menu.png"}, {7.3, "after.png"}});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Shot before = shot("before.png"), menu = shot("menu.png"), after = shot("after.png");
    ASSERT_TRUE(before.ok && menu.ok && after.ok) << run.output;

    EXPECT_EQ(rimColumns(before), 0);
    EXPECT_EQ(panelPixels(before), 0);
    EXPECT_GT(rimColumns(menu), 150);
    EXPECT_GT(panelPixels(menu), 5000);
    // The rows: white text right of the cube, the selected "Lock Scene" in red.
    EXPECT_GT(menu.count(0.0f, -0.45f, 0.95f, 0.45f, light), 100);
    EXPECT_GT(menu.count(-0.1f, 0.38f, 0.6f, 0.45f, red), 20);
    // The cube on the left half: lit, blue and violet.
    EXPECT_GT(menu.count(-0.8f, -0.3f, -0.2f, 0.3f, [](const unsigned char* p) { return p[2] > 120; }), 500);
    // Escape, and a second later the menu has faded out.
    EXPECT_EQ(rimColumns(after), 0);
    EXPECT_EQ(panelPixels(after), 0);
}

TEST_F(Interface, LockSceneLocksTheSequencer) {
    prefs("key/VK_F7+\tgetlock()\t\n");
    // F7 reports the lock before and after "Lock Scene" (the first item).
    HostRun run = play("--seconds 5 --keys 1.5:VK_F7,2:VK_RETURN,2.5:VK_RETURN,3.5:VK_F7");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string text = log();
    const size_t first = text.find("Executing key script [getlock()]");
    ASSERT_NE(first, std::string::npos) << text;
    const size_t unlocked = text.find(">Result [0]", first);
    const size_t second = text.find("Executing key script [getlock()]", first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(unlocked, second);
    EXPECT_NE(text.find(">Result [1]", second), std::string::npos);
}

TEST_F(Interface, TheConsoleRunsALineAndShowsItsResult) {
    prefs("osd/fps\t0\t\n");
    // Enter opens the menu, five times Down selects "Console", Enter opens it.
    HostRun run =
        play("--seconds 6 --keys 1:VK_RETURN,1.3:VK_DOWN,1.4:VK_DOWN,1.5:VK_DOWN,1.6:VK_DOWN,1.7:VK_DOWN,"
             "2:VK_RETURN,3.5:VK_RETURN --type 2.8:strcat([a],[b])",
             {{3.2, "typed.png"}, {4.5, "console.png"}});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string text = log();
    const size_t in = text.find(">script <- [strcat([a],[b])]");
    ASSERT_NE(in, std::string::npos) << text;
    EXPECT_NE(text.find(">script -> [ab]", in), std::string::npos);

    Shot typed = shot("typed.png"), console = shot("console.png");
    ASSERT_TRUE(typed.ok && console.ok);
    // The input line (-0.9..0.9 by -0.7..-0.64) holds yellow text, then is empty.
    auto yellow = [](const unsigned char* p) { return p[0] > 150 && p[1] > 150 && p[2] < 90; };
    EXPECT_GT(typed.count(-0.88f, -0.7f, -0.3f, -0.64f, yellow), 8);
    EXPECT_LT(console.count(-0.86f, -0.7f, -0.3f, -0.64f, yellow), 5);
    // The newest lines at the bottom of the list, one row (0.033) each: "script
    // <-" and "script ->" in white, then the two lines of the F11 binding that
    // took the picture, the newest in the selection's red.
    for (const float top : {-0.465f, -0.498f}) {
        SCOPED_TRACE(top);
        const int lightInk = console.count(-0.88f, top - 0.033f, 0.2f, top, light);
        EXPECT_GT(lightInk, 10);
        EXPECT_LT(console.count(-0.88f, top - 0.033f, 0.2f, top, red), lightInk / 2);
    }
    EXPECT_GT(console.count(-0.88f, -0.597f, 0.2f, -0.564f, red), 10);
}

TEST_F(Interface, TheSoundPageReactsToTheMusic) {
    prefs("osd/fps\t0\t\n");
    // "Sound" is the fifth item.
    const std::string keys = "--keys 1:VK_RETURN,1.3:VK_DOWN,1.4:VK_DOWN,1.5:VK_DOWN,1.6:VK_DOWN,2:VK_RETURN";
    HostRun quiet = play("--seconds 5 " + keys, {{4.5, "sound.png"}});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.output;
    Shot silent = shot("sound.png");
    HostRun loud = play("--seconds 5 --wav \"" + music() + "\" " + keys, {{4.5, "sound.png"}});
    ASSERT_EQ(loud.exitCode, 0) << loud.output;
    Shot playing = shot("sound.png");
    ASSERT_TRUE(silent.ok && playing.ok);
    // The spectrum bars stand on y 0.1 over the list's width.
    auto bar = [](const unsigned char* p) { return p[0] > 90 && p[1] > 90 && p[2] > 90; };
    const int barsSilent = silent.count(-0.9f, 0.11f, 0.9f, 0.6f, bar);
    const int barsPlaying = playing.count(-0.9f, 0.11f, 0.9f, 0.6f, bar);
    EXPECT_LT(barsSilent, 20);
    EXPECT_GT(barsPlaying, 60); // the music's level at that moment varies: well above silence
    // The band markers below them: red, green and blue.
    EXPECT_GT(playing.count(-0.9f, 0.0f, 0.9f, 0.05f,
                            [](const unsigned char* p) { return p[0] > 100 && p[1] < 60; }),
              50);
    EXPECT_GT(playing.count(-0.9f, -0.05f, 0.9f, 0.0f,
                            [](const unsigned char* p) { return p[1] > 100 && p[0] < 60; }),
              50);
    EXPECT_GT(playing.count(-0.9f, -0.1f, 0.9f, -0.05f,
                            [](const unsigned char* p) { return p[2] > 100 && p[0] < 60; }),
              50);
}

TEST_F(Interface, TheDisplayShowsTheFrameRate) {
    for (int fps : {1, 0}) {
        SCOPED_TRACE(fps);
        prefs("osd/fps\t" + std::to_string(fps) + "\t\n");
        HostRun run = play("--seconds 4", {{3.5, "osd.png"}});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Shot s = shot("osd.png");
        ASSERT_TRUE(s.ok);
        // The rate's text at the top left: four characters of 0.05.
        const float left = -static_cast<float>(s.image.width()) / static_cast<float>(s.image.height());
        const int ink = s.count(left + 0.04f, 0.89f, left + 0.3f, 0.96f, bright);
        if (fps)
            EXPECT_GT(ink, 4);
        else
            EXPECT_EQ(ink, 0);
    }
}

TEST_F(Interface, TheStartUpScreenShowsAndFadesOut) {
    prefs("");
    HostRun run = play("--seconds 4", {{0.1, "start.png"}, {3.5, "later.png"}});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Shot start = shot("start.png"), later = shot("later.png");
    ASSERT_TRUE(start.ok && later.ok);
    // The logo at -0.9..-0.25 by -0.25..0.25: a cyan rim and a white Z.
    auto logoInk = [](const unsigned char* p) { return p[2] > 150; };
    EXPECT_GT(start.count(-0.9f, -0.25f, -0.25f, 0.25f, logoInk), 300);
    EXPECT_EQ(later.count(-0.9f, -0.25f, -0.25f, 0.25f, logoInk), 0);
    const std::string text = log();
    for (const char* status : {"Done WinInit."})
        EXPECT_NE(text.find(status), std::string::npos);
    EXPECT_NE(text.find("Freeing StartupScr Textures."), std::string::npos);
}

} // namespace
