// vis_Zelt.dll as a player runs it: loaded by the stand-in Winamp host from an
// installation that the registry names, fed music, sent keys, ended.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "hosts/WinampVis.h"
#include "render/Image.h"
#include "tests/support/RunProgram.h"
#include "tests/plugin/TestInstall.h"
#include "tests/support/TempDir.h"

#ifndef VIS_HOST_EXE
#error "VIS_HOST_EXE and VIS_ZELT_DLL name the programs under test"
#endif

namespace {

const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zelt";

struct HostRun {
    int exitCode = -1;
    std::string output;
};

HostRun runHost(const std::string& args, const std::string& cwd) {
    HostRun run;
    run.exitCode = runProgram("\"" + winePath(VIS_HOST_EXE) + "\" " + args, run.output, cwd.c_str());
    return run;
}

// An installation of its own for each test, named by the uninstall entry as
// an installer would; the entry is put back afterwards.
class PluginInPlayer : public ::testing::Test {
  protected:
    TempDir dir;
    UninstallEntry entry{dir.file("uninstall.exe")};

    void SetUp() override {
        CreateDirectoryA(dir.file("data").c_str(), nullptr);
        CreateDirectoryA(dir.file("dll").c_str(), nullptr);
        ASSERT_TRUE(CopyFileA(winePath(VIS_ZELT_DLL).c_str(), dir.file("vis_Zelt.dll").c_str(), FALSE));
        ASSERT_TRUE(entry.ok());
    }
    HostRun play(const std::string& args) {
        return runHost("--plugin \"" + dir.file("vis_Zelt.dll") + "\" " + args, dir.path());
    }
    bool exists(const std::string& name) {
        return GetFileAttributesA(dir.file(name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
};

TEST_F(PluginInPlayer, FirstStartWritesTheDefaultsAndF8SavesTheFrame) {
    HostRun run = play("--seconds 3 --keys 2:VK_F8");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string prefs = "\n" + dir.read("data\\prefs.txt"); // every line after a line feed
    for (const char* line : {"gl/pbuffer/width\t1024\t", "fullscreen/height\t480\t",
                             "key/VK_F8+\tscreenshot(nextfile([screen],[.jpg]))\t", "sys/log\t0\t",
                             "window/left\t24\t", "window/top\t12\t"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(prefs.find(std::string("\n") + line), std::string::npos);
    }
    // A fresh table turns file logging off once the preferences are read.
    std::string log = dir.read("data\\log.txt");
    EXPECT_NE(log.find("ZELT_VERSION [1.23]"), std::string::npos);
    EXPECT_EQ(log.find("Done WinInit."), std::string::npos);

    // The engine's own screenshot, relative to the player's working directory.
    ASSERT_TRUE(exists("screen000.jpg"));
    Image shot;
    ASSERT_TRUE(shot.load(dir.file("screen000.jpg").c_str()));
    EXPECT_GT(shot.width(), 400);
    EXPECT_GT(shot.height(), 300);
}

TEST_F(PluginInPlayer, F1SwitchesFullScreenInsideTheRunAndTheLogShowsTheWholeLife) {
    dir.write("data\\prefs.txt", "sys/log\t1\t\nfullscreen/monitor\t0\t\nsys/scene/count\t1\t\n"
                                 "key/VK_F1+\ttogglefullscreen()\t\n");
    HostRun run = play("--seconds 3 --keys 1:VK_F1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string log = dir.read("data\\log.txt");
    size_t first = log.find("Done WinInit.");
    ASSERT_NE(first, std::string::npos);
    size_t killed = log.find("Window Killed.", first);
    ASSERT_NE(killed, std::string::npos);
    EXPECT_NE(log.find("Done WinInit.", killed), std::string::npos);
    EXPECT_NE(log.find("END [Zelt PROPERLY TERMINATED]"), std::string::npos);
    // Each window's life loads the scene directories and kills the sequencer
    // before the scenes.
    size_t at = 0;
    for (const char* line :
         {"Loading Scenes from Directory [", "Done WinInit.", "Kill Sequencer", "Kill Scenes",
          "Window Killed.", "Loading Scenes from Directory [", "Done WinInit.", "Kill Sequencer",
          "Kill Scenes", "END [Zelt PROPERLY TERMINATED]"}) {
        SCOPED_TRACE(line);
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos);
    }
    EXPECT_NE(log.find("Loading Scenes from Directory [" + dir.path() + "data\\predefine\\]"),
              std::string::npos);
    std::string prefs = "\n" + dir.read("data\\prefs.txt"); // every line after a line feed
    EXPECT_NE(prefs.find("\ngl/fullscreen\t1\t"), std::string::npos);
    EXPECT_EQ(prefs.find("\nsys/totalframes\t0\t"), std::string::npos);
}

// Answers the first message box that this process shows with OK, keeping its
// caption and text; a box would otherwise wait for a user.
class BoxCloser {
  public:
    BoxCloser() { thread_ = CreateThread(nullptr, 0, run, this, 0, nullptr); }
    ~BoxCloser() { wait(); }
    // Waits until the box was answered (or ten seconds passed).
    void wait() {
        if (!thread_) return;
        WaitForSingleObject(thread_, 10000);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    std::string caption, text;

  private:
    static BOOL CALLBACK findBox(HWND window, LPARAM param) {
        DWORD pid;
        GetWindowThreadProcessId(window, &pid);
        char cls[32] = {};
        GetClassNameA(window, cls, sizeof cls);
        if (pid != GetCurrentProcessId() || std::string(cls) != "#32770" || !IsWindowVisible(window))
            return TRUE;
        *reinterpret_cast<HWND*>(param) = window;
        return FALSE;
    }
    static DWORD WINAPI run(void* self) {
        BoxCloser& me = *static_cast<BoxCloser*>(self);
        for (int i = 0; i < 500; ++i) {
            HWND box = nullptr;
            EnumWindows(findBox, reinterpret_cast<LPARAM>(&box));
            if (box) {
                char buf[512] = {};
                GetWindowTextA(box, buf, sizeof buf);
                me.caption = buf;
                GetDlgItemTextA(box, 0xFFFF, buf, sizeof buf); // the box's text control
                me.text = buf;
                PostMessageA(box, WM_COMMAND, IDOK, 0);
                return 0;
            }
            Sleep(20);
        }
        return 1;
    }
    HANDLE thread_ = nullptr;
};

// The library as Winamp first sees it: one export, the header and one module.
TEST(PluginLibrary, ExportsOnlyTheHeaderWithOneModule) {
    HMODULE dll = LoadLibraryA(winePath(VIS_ZELT_DLL).c_str());
    ASSERT_NE(dll, nullptr);
    auto base = reinterpret_cast<const unsigned char*>(dll);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dirEntry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dirEntry.VirtualAddress);
    ASSERT_EQ(exports->NumberOfNames, 1u);
    auto names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    EXPECT_STREQ(reinterpret_cast<const char*>(base + names[0]), "winampVisGetHeader");

    auto getHeader = reinterpret_cast<winampVisGetHeaderType>(
        reinterpret_cast<void*>(GetProcAddress(dll, "winampVisGetHeader")));
    ASSERT_NE(getHeader, nullptr);
    winampVisHeader* header = getHeader();
    EXPECT_EQ(header->version, 0x101);
    EXPECT_EQ(std::string(header->description).rfind("Zelt   -= ", 0), 0u);
    EXPECT_EQ(header->getModule(1), nullptr);
    winampVisModule* module = header->getModule(0);
    ASSERT_NE(module, nullptr);
    EXPECT_STREQ(module->description, "Zelt Standard");
    EXPECT_EQ(module->latencyMs, 25);
    EXPECT_EQ(module->delayMs, 0);
    EXPECT_EQ(module->spectrumNch, 0);
    EXPECT_EQ(module->waveformNch, 2);
    EXPECT_NE(module->Init, nullptr);
    EXPECT_NE(module->Render, nullptr);
    EXPECT_NE(module->Quit, nullptr);
    FreeLibrary(dll);
}

// What the player's user sees from the library without a running engine:
// the configuration note, and the two installation errors of Init.
TEST_F(PluginInPlayer, ConfigAndABrokenInstallationAnswerWithMessageBoxes) {
    HMODULE dll = LoadLibraryA(dir.file("vis_Zelt.dll").c_str());
    ASSERT_NE(dll, nullptr);
    auto getHeader = reinterpret_cast<winampVisGetHeaderType>(
        reinterpret_cast<void*>(GetProcAddress(dll, "winampVisGetHeader")));
    winampVisModule* module = getHeader()->getModule(0);
    module->hDllInstance = dll;
    {
        BoxCloser box;
        module->Config(module);
        box.wait();
        EXPECT_EQ(box.caption, "Configuration");
        EXPECT_EQ(box.text, "To Configure Zelt, Start the Visualization,\npress Enter and select "
                            "'Settings' from\nthe Window.");
    }
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    DWORD number = 5;
    RegSetValueExA(key, "UninstallString", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                   sizeof number);
    RegCloseKey(key);
    {
        BoxCloser box;
        EXPECT_EQ(module->Init(module), 1);
        box.wait();
        EXPECT_EQ(box.caption, "Zelt Error");
        EXPECT_EQ(box.text, "Could not Open Registry Value...\n - is Zelt Installed Properly?");
    }
    ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUninstallKey), ERROR_SUCCESS);
    {
        BoxCloser box;
        EXPECT_EQ(module->Init(module), 1);
        box.wait();
        EXPECT_EQ(box.caption, "Zelt Error");
        EXPECT_EQ(box.text, "Could not Open Registry Key...\n - is Zelt Installed Properly?");
    }
    EXPECT_FALSE(exists("data\\prefs.txt")); // no engine was started
    FreeLibrary(dll);
}

} // namespace
