// The Linux program's pieces that need no display: its command line, its
// folders, finding the installation, frame pacing, the CPU share, and the
// SDL keys as the bindings' virtual-key codes.
#include <SDL.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/Engine.h"
#include "render/GLWindow.h"
#include "tools/zelt/FramePacer.h"
#include "tools/zelt/ZeltOptions.h"

TEST(ZeltOptionsTest, ReadsTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::string device, audio, root;
        double seconds;
        bool list, help;
        std::string error; // a part of the error text
        bool unpaced = false;
    } cases[] = {
        {{}, true, "", "", "", -1, false, false, ""},
        {{"--device", "Monitor of Speakers"}, true, "Monitor of Speakers", "", "", -1, false, false, ""},
        {{"--audio", "a.flac", "--seconds", "2.5"}, true, "", "a.flac", "", 2.5, false, false, ""},
        {{"--root", "/opt/z"}, true, "", "", "/opt/z/", -1, false, false, ""},
        {{"--list-devices"}, true, "", "", "", -1, true, false, ""},
        {{"-h"}, true, "", "", "", -1, false, true, ""},
        {{"--unpaced", "--seconds", "10"}, true, "", "", "", 10, false, false, "", true},
        {{"--seconds"}, false, "", "", "", -1, false, false, "--seconds needs a value"},
        {{"--seconds", "0"}, false, "", "", "", -1, false, false, "positive number"},
        {{"--seconds", "nan"}, false, "", "", "", -1, false, false, "positive number"},
        {{"--seconds", "3x"}, false, "", "", "", -1, false, false, "positive number"},
        {{"--fullscreen"}, false, "", "", "", -1, false, false, "unknown argument --fullscreen"},
        {{"--device", "x", "--audio", "y"}, false, "", "", "", -1, false, false, "exclude each other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        ZeltOptions o;
        std::string error;
        ASSERT_EQ(parseZeltOptions(c.args, o, error), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(o.device, c.device);
        EXPECT_EQ(o.audio, c.audio);
        EXPECT_EQ(o.root, c.root);
        EXPECT_DOUBLE_EQ(o.seconds, c.seconds);
        EXPECT_EQ(o.listDevices, c.list);
        EXPECT_EQ(o.help, c.help);
        EXPECT_EQ(o.unpaced, c.unpaced);
    }
}

TEST(ZeltOptionsTest, UserFoldersFollowTheXdgVariables) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string config, data;
    } cases[] = {
        {{{"HOME", "/home/ann"}}, "/home/ann/.config/zelt/", "/home/ann/.local/share/zelt/"},
        {{{"HOME", "/home/ann/"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/d/"}},
         "/cfg/zelt/",
         "/d/zelt/"},
        // Empty and relative values are ignored.
        {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", "rel/data"}},
         "/h/.config/zelt/",
         "/h/.local/share/zelt/"},
        {{}, "/tmp/.config/zelt/", "/tmp/.local/share/zelt/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        const UserFolders f = userFolders([&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(f.config, c.config);
        EXPECT_EQ(f.data, c.data);
    }
}

TEST(ZeltOptionsTest, FindsTheInstallation) {
    const std::set<std::string> installed = {"/usr/local/share/zelt/data/predefine",
                                             "/usr/local/share/zelt/data/menu", "/usr/local/lib/zelt/dll"};
    const std::set<std::string> tree = {"/b/install/data/predefine", "/b/install/data/menu",
                                        "/b/install/dll"};
    const std::set<std::string> partial = {"/usr/local/share/zelt/data/predefine", "/usr/local/lib/zelt/dll"};
    struct Case {
        const std::set<std::string>* folders;
        std::string exeDir, root;
        bool found;
        std::string data, modules;
    } cases[] = {
        {&installed, "/usr/local/bin", "", true, "/usr/local/bin/../share/zelt/data/",
         "/usr/local/bin/../lib/zelt/"},
        {&installed, "/elsewhere", "/usr/local", true, "/usr/local/share/zelt/data/", "/usr/local/lib/zelt/"},
        {&tree, "/b/tools/zelt", "/b/install", true, "/b/install/data/", "/b/install/"},
        {&tree, "/b/tools/zelt", "", false, "", ""},
        {&partial, "/usr/local/bin", "", false, "", ""}, // no menus: not an installation
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exeDir + " " + c.root);
        auto exists = [&](const std::string& p) {
            std::string n;
            // Normalise "x/../" the way the file system would.
            for (const std::string& f : *c.folders)
                if (f == p) return true;
            n = p;
            size_t up;
            while ((up = n.find("/../")) != std::string::npos) {
                size_t start = n.rfind('/', up - 1);
                n.erase(start, up + 3 - start);
            }
            return c.folders->count(n) > 0;
        };
        Installation out;
        ASSERT_EQ(findInstallation(c.exeDir, c.root, exists, out), c.found);
        if (!c.found) continue;
        EXPECT_EQ(out.data, c.data);
        EXPECT_EQ(out.modules, c.modules);
    }
}

TEST(ZeltOptionsTest, DataPathsSplitTheShippedDataFromTheUsersFiles) {
    setZeltPaths({"/p/share/zelt/data/", "/p/lib/zelt/"}, {"/h/.config/zelt/", "/h/.local/share/zelt/"});
    const DataPaths& p = dataPaths();
    EXPECT_EQ(p.prefsFile, "/h/.config/zelt/prefs.txt");
    EXPECT_EQ(p.logFile, "/h/.local/share/zelt/log.txt");
    EXPECT_EQ(p.dataDir, "/h/.local/share/zelt/"); // screenshots
    EXPECT_EQ(p.userSceneDir, "/h/.local/share/zelt/scenes/");
    EXPECT_EQ(p.predefineDir, "/p/share/zelt/data/predefine/");
    EXPECT_EQ(p.menuDir, "/p/share/zelt/data/menu/");
    EXPECT_EQ(p.webRoot, "/p/share/zelt/data/webroot");
    EXPECT_EQ(p.nativeFile, "/p/share/zelt/data/native.zelt");
    EXPECT_EQ(p.moduleDir, "/p/lib/zelt/dll/");
    EXPECT_EQ(p.modulePattern, "/p/lib/zelt/dll/*.so");
    EXPECT_EQ(p.installDir, "/p/lib/zelt/"); // the module headers are read from its dll/
}

// Frames a driver paces at 60 Hz keep the vsync; frames that come as fast as
// the machine draws them (a display where the sync does nothing) hand over to
// the timer, which then holds the refresh rate.
TEST(FramePacerTest, TimerTakesOverWhenTheSyncDoesNotPace) {
    struct Case {
        const char* name;
        bool vsync;
        double drawSeconds; // what a frame takes, swap included
        bool timed;
    } cases[] = {
        {"synced swaps", true, 1.0 / 60.0, false},
        {"swaps that do not wait", true, 0.002, true},
        {"no sync asked for", false, 0.002, true},
        // Frames slower than the refresh rate are never held back.
        {"slow frames", false, 0.020, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FramePacer pacer(60.0, c.vsync);
        double now = 100.0;
        int frames = 0; // in the second second, after the first frames have shown what the sync does
        while (now < 102.0) {
            now += c.drawSeconds;
            now += pacer.afterFrame(now);
            if (now >= 101.0) ++frames;
        }
        EXPECT_EQ(pacer.timed(), c.timed);
        // 60 frames a second, or as many as the machine draws when that is fewer.
        EXPECT_NEAR(frames, c.drawSeconds > 1.0 / 60.0 ? 1.0 / c.drawSeconds : 60.0, 2);
    }
}

TEST(FramePacerTest, HostileRefreshRatesFallBackTo60) {
    for (double hz : {0.0, -5.0, 1e9, std::numeric_limits<double>::quiet_NaN()}) {
        FramePacer pacer(hz, false);
        EXPECT_DOUBLE_EQ(pacer.period(), 1.0 / 60.0) << hz;
    }
}

TEST(CpuShareTest, ShareOfEveryCore) {
    CpuShare share(2);
    EXPECT_FALSE(share.sample(10.0, 50.0));
    EXPECT_FALSE(share.sample(10.1, 50.2)); // too soon for a figure
    EXPECT_TRUE(share.sample(10.5, 51.0));  // half a CPU second in one second on two cores
    EXPECT_DOUBLE_EQ(share.percent(), 25.0);
    EXPECT_EQ(share.line(0.0167), "16.7 ms  CPU 25% of 2 cores");
    EXPECT_TRUE(share.sample(13.5, 52.0)); // more than the machine has: clamped
    EXPECT_DOUBLE_EQ(share.percent(), 100.0);
}

TEST(SdlKeysTest, KeysAreTheBindingsVirtualKeyCodes) {
    struct Case {
        int sdl, vk;
    } cases[] = {
        {SDLK_F1, 0x70},     {SDLK_F4, 0x73},        {SDLK_F12, 0x7B},      {SDLK_F13, 0x7C},
        {SDLK_a, 'A'},       {SDLK_z, 'Z'},          {SDLK_0, '0'},         {SDLK_9, '9'},
        {SDLK_ESCAPE, 0x1B}, {SDLK_RETURN, 0x0D},    {SDLK_KP_ENTER, 0x0D}, {SDLK_BACKSPACE, 0x08},
        {SDLK_PAGEUP, 0x21}, {SDLK_PAGEDOWN, 0x22},  {SDLK_UP, 0x26},       {SDLK_DOWN, 0x28},
        {SDLK_KP_0, 0x60},   {SDLK_KP_DIVIDE, 0x6F}, {SDLK_LSHIFT, 0x10},   {SDLK_RCTRL, 0x11},
        {SDLK_SPACE, 0x20},  {SDLK_SEMICOLON, 0},    {SDLK_UNKNOWN, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(virtualKeyOfSdlKey(c.sdl), c.vk) << SDL_GetKeyName(c.sdl);
}
