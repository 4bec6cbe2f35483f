#pragma once
// The engine's lifecycle and frame loop: start-up and shut-down of every engine
// object in fixed orders, the frame loop with its timing, statistics and
// watchdog, engine requests, and the default preferences of a first start.
//
// Window-independent objects are made once by engineInit and destroyed by
// engineKill; window-dependent ones (everything holding OpenGL resources) are
// made by winInit and destroyed by winKill, which a full-screen switch runs
// back to back.

class CSettings;
struct EngineApi;

// The engine core's plain state.
struct EngineState {
    bool hostFed = false;        // samples come from the host's Render; the watchdog runs
    bool inFrame = false;        // renderFrame re-entry guard
    bool stopping = false;       // between winKill and the end of winInit, and after WM_QUIT
    unsigned startTick = 0;      // tick of the last winInit
    unsigned lastFrameTick = 0;  // tick of the last drawn frame
    unsigned lastHostRender = 0; // tick of the host's last Render call (the watchdog's clock)
    float frameCap = 0.01f;      // minimum smoothed frame time of a drawn frame
    float pacedTime = 0.02f;     // smoothed wall time between drawn frames, while "gl/step" is set
    double steppedTime = 0.0;    // the scene clock while "gl/step" is set: drawn frames times the step
    double totalTime = 0.0;      // lifetime statistics
    int totalFrames = 0;
    bool splashActive = false; // the start-up overlay of this engine start
    float splashTime = 0.0f;
    bool capture = false; // capture mode, kept across a full-screen switch
};
EngineState& engineState();

enum { WATCHDOG_TIMER_ID = 666, WATCHDOG_PERIOD_MS = 50 };

// Where a full-screen window goes ("fullscreen/monitor"): 0 and up, over the
// index-th display device as it is; MONITOR_CHANGE_MODE, the display mode
// changed to "fullscreen/width" x "fullscreen/height" (also when the device is
// not found); MONITOR_RECTANGLE, the rectangle of "fullscreen/left", "top",
// "width" and "height" as it is; MONITOR_VIRTUAL_SCREEN, over every screen.
enum { MONITOR_CHANGE_MODE = -1, MONITOR_RECTANGLE = -2, MONITOR_VIRTUAL_SCREEN = -3 };

// A rectangle of the screen, in pixels.
struct ScreenRect {
    int left = 0, top = 0, width = 0, height = 0;
};
// Where the render window goes and how.
struct WindowPlace {
    ScreenRect rect;
    bool fullScreen = false;     // "gl/fullscreen"
    bool changeMode = false;     // the display mode changes to the rectangle's size
    bool monitorMissing = false; // "fullscreen/monitor" named a display device that is not there
};
// From the preferences: a window at "window/left", "top", "width" and
// "height"; full screen as "fullscreen/monitor" says (see MONITOR_*): over
// the display device that monitorRect finds (true with its rectangle; one it
// does not find changes the mode as MONITOR_CHANGE_MODE does), the mode
// changed, the rectangle of the preferences, or virtualScreen.
#include <functional>
WindowPlace windowPlace(const CSettings& settings,
                        const std::function<bool(int index, ScreenRect& rect)>& monitorRect,
                        const ScreenRect& virtualScreen);

// Stores the default of every preference (a first start, no preferences file).
void writeDefaults(CSettings& settings);

// The frame clock: from the tick count now, computes the API block's time and
// the smoothed frame time. True when a frame is due (the smoothed time reached
// the cap); then the frame is counted, lastFrameTick, frameTime and the
// statistics move on and the cap becomes "gl/cap". False: nothing changes but
// the time. Tick arithmetic is unsigned, so the counter's wrap is harmless.
// With "gl/step" set (seconds, at most 1), the wall clock only paces the frames:
// each drawn frame's frame time is the step and the API block's time moves on
// by it, so scenes draw the same pictures on any machine and under any load
// (recording, repeatable test runs). A bad value (not a number, 0 or less)
// leaves the wall clock in charge.
float frameStep(const CSettings* settings);
bool frameClockTick(EngineState& state, EngineApi& api, unsigned now, const CSettings* settings);

// The watchdog draws when the host has not called Render for more than 50 ms.
bool watchdogDue(const EngineState& state, unsigned now);

// What the start-up overlay does in one drawn frame.
struct SplashFrame {
    bool draw = false;        // false: the overlay is over for good
    float blackAlpha = -1.0f; // a black rectangle over the picture; < 0: none
    float overlayAlpha = 0.0f;
};
// Advances the start-up overlay by one drawn frame of frameTime seconds.
SplashFrame splashStep(EngineState& state, float frameTime);

// The scene directories of start-up: for each of the "sys/scene/count"
// entries (default 0) the predefined-scene directory followed by the text of
// "sys/scene/%d" (default empty), cut to 1023 characters. A damaged count
// cannot hang start-up: at most SCENE_FOLDERS_MAX entries are read (a warning
// names a higher count), a folder already listed (the same path after joining,
// in any letter case, with or without a trailing separator) is not listed
// again, and a missing or empty entry beyond the first adds nothing.
enum { SCENE_FOLDERS_MAX = 256 };
#include <string>
#include <vector>
std::vector<std::string> sceneDirectories(const CSettings& settings, const std::string& predefineDir);

// The install directory named by the uninstaller's command line in the
// registry: the text up to and including its last backslash (all of it when
// there is none), without leading double quotes.
#include <cstdint>
#include <string>
std::string installDirFromUninstallString(const char* value);

// The host's waveform bytes (two channels of signed 8-bit samples, 576 each)
// as the analyser's 512 interleaved 16-bit pairs; bytes 512 to 575 are unused.
void pairsFromWaveform(const unsigned char (*waveform)[576], int16_t* pairs);

// The latency the plug-in reports to the host: the smoothed frame time in
// whole milliseconds, the fraction dropped.
int latencyMs(float frameTime);

// The systems the engine runs on: the consumer or NT line, version 4.1 or later.
bool osVersionAccepted(unsigned long platformId, unsigned long major, unsigned long minor);
// True for the system's software OpenGL renderer, which the engine refuses.
bool softwareRenderer(const char* renderer);

// Start-up and shut-down (the plug-in entry and the Linux program call these).
// engineInit: 0, or -1 when the window cannot be created. renderFrame: 0, or
// -1 when a full-screen switch cannot re-create the window. instance is the
// module's instance handle on Windows (unused elsewhere).
int engineInit(void* instance, bool capture);
void engineKill();
int renderFrame();
int winInit(bool capture);
void winKill();
EngineApi* engineApi();

// What winInit's scene list turns each scene file into (the engine's own
// loads a CUserScene); tests install fakes. Without a factory the list stays
// empty. Returns the factory it replaces.
#include <functional>
class CSceneObject;
typedef std::function<CSceneObject*(const char* path)> SceneFactory;
SceneFactory setSceneFactory(SceneFactory factory);

#ifdef _WIN32
#include <windows.h>
// The render window's messages (installed as the window's callback).
void engineCallback(UINT message, WPARAM wParam, LPARAM lParam);
#endif
