// The engine in this process, as the plug-in entry drives it: start-up and
// shut-down with their log lines and preferences, the saved window position,
// the full-screen switch, the watchdog, engine requests and drawn frames.
#include <gtest/gtest.h>
#include <windows.h>

#include <GL/gl.h>
#include <cstring>
#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/EngineApi.h"
#include "core/Settings.h"
#include "app/Zelt.h"
#include "render/Image.h"
#include "render/ListTex.h"
#include "render/GLWindow.h"
#include "script/Script.h"
#include "sound/Analyse.h"
#include "tests/support/FatalTrap.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "ui/StartupScr.h"
#include "ui/UserInterface.h"

namespace {

std::vector<std::string> boxes;
int boxAnswer = IDNO;
int recordBox(HWND, const char* text, const char* caption, UINT) {
    boxes.push_back(std::string(caption) + ": " + text);
    return boxAnswer;
}

// Checks that every fragment appears in the lines, in this order.
void expectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& fragments) {
    size_t at = 0;
    for (const std::string& f : fragments) {
        while (at < lines.size() && lines[at].find(f) == std::string::npos)
            ++at;
        ASSERT_LT(at, lines.size()) << "missing or out of order: " << f;
        ++at;
    }
}

void pump(unsigned ms) {
    DWORD end = GetTickCount() + ms;
    MSG msg;
    while (static_cast<int>(end - GetTickCount()) > 0) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(5);
    }
}

void dispatchWaiting() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

class Engine : public ::testing::Test {
  protected:
    TempDir dir;
    FatalTrap fatal;
    bool running = false;

    void SetUp() override {
        boxes.clear();
        boxAnswer = IDNO;
        GLWindow::messageBox = recordBox;
        CreateDirectoryA(dir.file("data").c_str(), nullptr);
        buildDataPaths(dir.path().c_str());
    }
    void TearDown() override {
        if (running) engineKill();
        EXPECT_TRUE(boxes.empty()) << boxes.front();
    }
    void prefs(const std::string& lines) { dir.write("data\\prefs.txt", lines); }
    void start() {
        ASSERT_EQ(engineInit(GetModuleHandleA(nullptr), false), 0);
        running = true;
    }
    void stop() {
        engineKill();
        running = false;
    }
    HWND window() { return engine().window->window(); }
    RECT rect() {
        RECT r = {};
        GetWindowRect(window(), &r);
        return r;
    }
    // One host Render call with these sound bytes.
    int hostFrame(signed char value) {
        unsigned char wave[2][576];
        std::memset(wave, static_cast<unsigned char>(value), sizeof wave);
        int16_t pairs[1024];
        pairsFromWaveform(wave, pairs);
        engineState().lastHostRender = GetTickCount();
        engine().analyse->analyse(pairs);
        return renderFrame();
    }
    std::string script(const char* line) { return engine().script->run(line); }
};

TEST_F(Engine, FirstStartLogsInOrderAndSavesTheDefaultsTable) {
    LogCapture log;
    start();
    expectInOrder(log.lines(),
                  {"ZELT_VERSION [1.23]", "OSVERSIONINFO.dwPlatformId", "OSVERSIONINFO.dwMajorVersion",
                   "OSVERSIONINFO.dwMinorVersion", "GL_VENDOR", "GL_RENDERER", "GL_VERSION",
                   "Loading OpenGL Extensions...", "USING GLCOPYTEXIMAGE", "TEXTURE DUMP",
                   "Setting Timer [50ms]", "Done WinInit."});
    EXPECT_STREQ(engine().settings->getString("sys/version", ""), "1.23");
    RECT r = rect();
    EXPECT_EQ(r.left, 24);
    EXPECT_EQ(r.top, 12);
    EXPECT_EQ(r.right - r.left, 512);
    EXPECT_EQ(r.bottom - r.top, 384);

    LogCapture shutdown;
    stop();
    expectInOrder(shutdown.lines(), {"winKill",
                                     "Save Stats",
                                     "Save Window Pos",
                                     "Kill Network",
                                     "Kill Script",
                                     "Kill UI",
                                     "Kill Sequencer",
                                     "Kill Scenes",
                                     "Kill RenderTex",
                                     "Kill Textures",
                                     "Kill StartUpScr",
                                     "Kill Window",
                                     "Remove internal message handler",
                                     "Switch fullscreen",
                                     "Release DC and RC contexts",
                                     "Delete RC",
                                     "Release DC",
                                     "Destroy Window",
                                     "Unregister class",
                                     "Window Killed.",
                                     "winKill done.",
                                     "Deallocate other stuff",
                                     "Kill ModuleIndex",
                                     "Save Settings",
                                     "Kill Win",
                                     "Kill Analyse",
                                     "Kill API",
                                     "Kill Sound",
                                     "END [Zelt PROPERLY TERMINATED]"});
    EXPECT_EQ(engine().settings, nullptr);
    EXPECT_EQ(engine().window, nullptr);

    std::string saved = "\n" + dir.read("data\\prefs.txt"); // every line after a line feed
    for (const char* line : {"window/left\t24\t", "window/top\t12\t", "window/width\t512\t",
                             "window/height\t384\t", "gl/fullscreen\t0\t", "fullscreen/width\t640\t",
                             "key/VK_F1+\ttogglefullscreen()\t", "sound/soundc_mul\t1.000000\t",
                             "sys/scene/count\t1\t", "sys/version\t1.23\t", "sys/totalframes\t"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(saved.find(std::string("\n") + line), std::string::npos);
    }
}

TEST_F(Engine, SecondStartOpensTheWindowWhereItWasLeft) {
    prefs("window/left\t100\t\nwindow/top\t80\t\nwindow/width\t300\t\nwindow/height\t200\t\n");
    start();
    RECT r = rect();
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 80);
    EXPECT_EQ(r.right, 400);
    EXPECT_EQ(r.bottom, 280);
    // Keys missing from an existing file take the readers' defaults: no table is written.
    EXPECT_STREQ(engine().settings->getString("key/VK_F1+", "<missing>"), "<missing>");

    MoveWindow(window(), 140, 90, 320, 240, TRUE);
    stop();
    std::string saved = dir.read("data\\prefs.txt");
    EXPECT_NE(saved.find("window/left\t140\t"), std::string::npos);
    EXPECT_NE(saved.find("window/height\t240\t"), std::string::npos);
}

TEST_F(Engine, F1SwitchesToFullScreenAndBackRebuildingTheWindowSide) {
    prefs("key/VK_F1+\ttogglefullscreen()\t\nfullscreen/monitor\t0\t\n"
          "window/left\t50\t\nwindow/top\t60\t\nwindow/width\t320\t\nwindow/height\t240\t\n");
    start();
    CSettings* settings = engine().settings;
    CAnalyse* analyse = engine().analyse;
    EngineApi* api = engineApi();
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(hostFrame(10), 0);
    int frames = engineState().totalFrames;
    HWND windowed = window();

    PostMessageA(windowed, WM_KEYDOWN, VK_F1, 0);
    dispatchWaiting();
    EXPECT_EQ(engine().pendingRequest, ENGINE_REQUEST_FULLSCREEN);
    EXPECT_EQ(script("togglefullscreen()"), "?"); // one request at a time

    LogCapture log;
    ASSERT_EQ(hostFrame(10), 0);
    expectInOrder(log.lines(), {"Kill Script", "Kill Textures", "Window Killed.",
                                "Loading OpenGL Extensions...", "Done WinInit."});
    EXPECT_TRUE(engine().window->fullScreen);
    EXPECT_FALSE(IsWindow(windowed));
    EXPECT_EQ(GetWindowLongA(window(), GWL_STYLE) & WS_POPUP, static_cast<LONG>(WS_POPUP));
    RECT r = rect();
    EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(settings->getInt("gl/fullscreen", -1), 1);
    // Preferences, sound state, the API block and the statistics survive.
    EXPECT_EQ(engine().settings, settings);
    EXPECT_EQ(engine().analyse, analyse);
    EXPECT_EQ(engineApi(), api);
    EXPECT_EQ(engineState().totalFrames, frames + 1);
    EXPECT_NE(engine().script, nullptr);
    EXPECT_NE(engine().listTex, nullptr);
    EXPECT_FALSE(engineState().stopping);

    PostMessageA(window(), WM_KEYDOWN, VK_F1, 0);
    dispatchWaiting();
    ASSERT_EQ(hostFrame(10), 0);
    EXPECT_FALSE(engine().window->fullScreen);
    r = rect();
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 60);
    EXPECT_EQ(r.right - r.left, 320);
    EXPECT_EQ(settings->getInt("gl/fullscreen", -1), 0);
}

TEST_F(Engine, WatchdogDrawsWithSilentInputOnlyWhenRenderStops) {
    start();
    ASSERT_EQ(hostFrame(100), 0);
    float* sound = engine().soundData;
    EXPECT_NE(sound[SOUND_WAVE_LEFT], 0.0f);

    // A Render call just now: the timer does not draw.
    int frames = engineState().totalFrames;
    engineState().lastHostRender = GetTickCount();
    SendMessageA(window(), WM_TIMER, WATCHDOG_TIMER_ID, 0);
    EXPECT_EQ(engineState().totalFrames, frames);
    EXPECT_NE(sound[SOUND_WAVE_LEFT], 0.0f);

    // No Render calls: the real 50 ms timer draws frames of silence.
    pump(500);
    EXPECT_GE(engineState().totalFrames, frames + 3);
    EXPECT_EQ(sound[SOUND_WAVE_LEFT], 0.0f);
    EXPECT_EQ(sound[SOUND_WAVE_RIGHT + 100], 0.0f);
}

TEST_F(Engine, FramesAreDrawnWithTheStartUpFadeFromBlack) {
    start();
    const struct {
        float splashTime;
        int minGrey, maxGrey; // the frame's centre after a white picture beneath
    } cases[] = {
        {0.0f, 0, 8},     // the first frame is covered by black
        {0.5f, 110, 145}, // half way up from black
        {1.5f, 250, 255}, // the picture itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.splashTime);
        engineState().splashTime = c.splashTime;
        // Backslashes protect characters in a script: give the path with slashes.
        std::string file = dir.file("frame.bmp");
        for (char& ch : file)
            if (ch == '\\') ch = '/';
        ASSERT_EQ(script(("screenshot([" + file + "])").c_str()), "ok");
        // A white picture stands in for the scenes beneath the overlay.
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_EQ(hostFrame(0), 0);
        Image picture;
        ASSERT_TRUE(picture.load(file.c_str()));
        RECT client;
        GetClientRect(window(), &client);
        EXPECT_EQ(picture.width(), client.right); // the whole client area
        EXPECT_EQ(picture.height(), client.bottom);
        const unsigned char* p = picture.pixel(picture.width() / 2, picture.height() / 2);
        EXPECT_GE(p[0], c.minGrey);
        EXPECT_LE(p[0], c.maxGrey);
        DeleteFileA(file.c_str());
    }
}

// The start-up screen lives from the window's creation to the end of winKill,
// the interface from "loading User Interface..." to "Kill UI"; keys reach the
// interface before their bindings, typed characters reach it alone.
TEST_F(Engine, StartUpScreenAndInterfaceLiveInTheirPlaces) {
    prefs("key/VK_RETURN+\tstrcat([bound],[ok])\t\n");
    start();
    ASSERT_NE(engine().startup, nullptr);
    EXPECT_EQ(engine().startup->line1(), "Version ");
    EXPECT_EQ(engine().startup->line2(), "1.23");
    EXPECT_EQ(engine().startup->presented(), 9); // eight steps and the version
    ASSERT_NE(engine().ui, nullptr);

    LogCapture keys;
    SendMessageA(window(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_NE(engine().ui->active(), nullptr); // the main menu
    expectInOrder(keys.lines(), {"Executing key script [strcat([bound],[ok])]", "Result [boundok]"});
    SendMessageA(window(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(engine().ui->active(), nullptr);
    ASSERT_EQ(hostFrame(0), 0);

    LogCapture shutdown;
    stop();
    expectInOrder(shutdown.lines(), {"Kill Script", "Kill UI", "Kill Sequencer", "Kill Textures",
                                     "Kill StartUpScr", "Freeing StartupScr Textures.", "Kill Window"});
    EXPECT_EQ(engine().ui, nullptr);
    EXPECT_EQ(engine().startup, nullptr);
}

TEST_F(Engine, QuitRequestEndsTheHostsLoopAndCloseDoesToo) {
    start();
    engine().pendingRequest = ENGINE_REQUEST_QUIT;
    ASSERT_EQ(hostFrame(0), 0);
    EXPECT_EQ(engine().pendingRequest, ENGINE_REQUEST_NONE);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u);

    SendMessageA(window(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_TRUE(IsWindow(window())); // closing only ends the loop; Quit tears down

    // A WM_QUIT met by the loading pump stops the engine and stays for the host.
    PostQuitMessage(3);
    EXPECT_TRUE(engine().window->messagePump());
    EXPECT_TRUE(engineState().stopping);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
}

std::vector<UINT> handedOver;
void recordMessage(UINT message, WPARAM, LPARAM) { handedOver.push_back(message); }

// The window procedure's own reactions never reach the engine's callback.
TEST_F(Engine, WindowKeepsItsOwnMessagesAndHandsOverTheRest) {
    start();
    handedOver.clear();
    engine().window->callback = recordMessage;
    EXPECT_EQ(SendMessageA(window(), WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
    EXPECT_EQ(SendMessageA(window(), WM_SYSCOMMAND, SC_MONITORPOWER, 2), 0);
    SendMessageA(window(), WM_CLOSE, 0, 0);
    SendMessageA(window(), WM_SIZE, 0, MAKELPARAM(100, 100));
    EXPECT_TRUE(handedOver.empty());
    SendMessageA(window(), WM_KEYUP, 'A', 0);
    SendMessageA(window(), WM_CHAR, 'a', 0);
    ASSERT_EQ(handedOver.size(), 2u);
    EXPECT_EQ(handedOver[0], static_cast<UINT>(WM_KEYUP));
    EXPECT_EQ(handedOver[1], static_cast<UINT>(WM_CHAR));
    MSG msg;
    PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE); // the close's quit message
}

TEST_F(Engine, WindowSizeSetsViewportAndMouseIsNormalised) {
    start();
    SendMessageA(window(), WM_SIZE, 0, MAKELPARAM(640, 0));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 1); // a height of 0 is taken as 1

    GLWindow& w = *engine().window;
    w.width = 640;
    w.height = 480;
    SendMessageA(window(), WM_MOUSEMOVE, 0, MAKELPARAM(0, 240));
    EXPECT_FLOAT_EQ(w.mouseXNorm(), -1.0f);
    EXPECT_FLOAT_EQ(w.mouseYNorm(), 0.0f);
    SendMessageA(window(), WM_MOUSEMOVE, 0, MAKELPARAM(320, 0));
    EXPECT_FLOAT_EQ(w.mouseXNorm(), 0.0f);
    EXPECT_FLOAT_EQ(w.mouseYNorm(), -1.0f);
}

// A display mode the screen cannot take: the user may go on windowed, or not
// start at all; then the start-up fails cleanly and a later one works.
TEST_F(Engine, UnsupportedFullScreenModeFallsBackOrFailsCleanly) {
    prefs("gl/fullscreen\t1\t\nfullscreen/monitor\t-1\t\nfullscreen/width\t123\t\n"
          "fullscreen/height\t77\t\n");
    ASSERT_EQ(engineInit(GetModuleHandleA(nullptr), false), -1);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Kestrin GL: The Requested Fullscreen Mode Is Not Supported By\n"
                        "Your Video Card. Use Windowed Mode Instead?");
    EXPECT_EQ(boxes[1], "ERROR: Program Will Now Close.");
    engineKill(); // what the plug-in entry does after a failed start
    boxes.clear();

    boxAnswer = IDYES;
    start();
    ASSERT_EQ(boxes.size(), 1u);
    boxes.clear();
    EXPECT_FALSE(engine().window->fullScreen);
    EXPECT_EQ(GetWindowLongA(window(), GWL_STYLE) & WS_POPUP, 0);
    stop();
    EXPECT_NE(dir.read("data\\prefs.txt").find("gl/fullscreen\t0\t"), std::string::npos);
}

// Display devices as a fake system lists them: two mirroring drivers first.
DISPLAY_DEVICEA fakeDevices[] = {
    {sizeof(DISPLAY_DEVICEA), "\\\\.\\MIRROR1", "", DISPLAY_DEVICE_MIRRORING_DRIVER, "", ""},
    {sizeof(DISPLAY_DEVICEA), "\\\\.\\MIRROR2", "", DISPLAY_DEVICE_MIRRORING_DRIVER, "", ""},
    {sizeof(DISPLAY_DEVICEA), "\\\\.\\DISPLAY1", "", DISPLAY_DEVICE_ATTACHED_TO_DESKTOP, "", ""},
    {sizeof(DISPLAY_DEVICEA), "\\\\.\\DISPLAY2", "", DISPLAY_DEVICE_ATTACHED_TO_DESKTOP, "", ""},
};
BOOL WINAPI fakeEnumDevices(LPCSTR, DWORD n, DISPLAY_DEVICEA* device, DWORD) {
    if (n >= sizeof fakeDevices / sizeof fakeDevices[0]) return FALSE;
    *device = fakeDevices[n];
    return TRUE;
}
// DISPLAY1 has no current settings, only registry ones; DISPLAY2 stands right of it.
BOOL WINAPI fakeEnumSettings(LPCSTR name, DWORD which, DEVMODEA* mode) {
    if (std::strstr(name, "MIRROR")) return FALSE; // mirrors must never be read
    bool second = std::strstr(name, "DISPLAY2") != nullptr;
    if (!second && which == ENUM_CURRENT_SETTINGS) return FALSE;
    mode->dmPelsWidth = second ? 1920 : 1024;
    mode->dmPelsHeight = second ? 1080 : 768;
    mode->dmPosition.x = second ? 1024 : 0;
    mode->dmPosition.y = 0;
    return TRUE;
}

TEST(GLWindowMonitors, MirroringDriversAreSkippedAndNotCounted) {
    const struct {
        int index;
        bool found;
        int x, width;
    } cases[] = {{0, true, 0, 1024}, {1, true, 1024, 1920}, {2, false, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        DEVMODEA mode;
        ASSERT_EQ(GLWindow::findMonitor(c.index, &mode, fakeEnumDevices, fakeEnumSettings), c.found);
        if (!c.found) continue;
        EXPECT_EQ(mode.dmSize, sizeof mode);
        EXPECT_EQ(mode.dmPosition.x, c.x);
        EXPECT_EQ(static_cast<int>(mode.dmPelsWidth), c.width);
    }
    // This machine's own screen is monitor 0.
    DEVMODEA mode;
    ASSERT_TRUE(GLWindow::findMonitor(0, &mode));
    EXPECT_EQ(static_cast<int>(mode.dmPelsWidth), GetSystemMetrics(SM_CXSCREEN));
}

// A monitor index that does not exist falls back to the mode-changing full screen.
TEST_F(Engine, MissingMonitorIsReportedAndFallsBack) {
    prefs("gl/fullscreen\t1\t\nfullscreen/monitor\t2\t\nfullscreen/width\t123\t\n"
          "fullscreen/height\t77\t\n");
    boxAnswer = IDYES; // the odd mode is refused; go on windowed
    LogCapture log;
    start();
    expectInOrder(log.lines(), {"Couldn't find Monitor"});
    ASSERT_EQ(boxes.size(), 1u);
    boxes.clear();
    RECT r = rect();
    EXPECT_EQ(r.right - r.left, 123);
}

} // namespace
