// The Windows half of the lifecycle: the plug-in's window, the system checks,
// the monitors, the watchdog's timer and the window's messages.
#include "app/Lifecycle.h"

#include <windows.h>

#include <cstdio>

#include "core/Log.h"
#include "core/Settings.h"
#include "render/GLWindow.h"

static const char kUnit[] = "Zelt";

// Logs the platform id and the major and minor version as decimal text, then stops with a fatal
// error when osVersionAccepted rejects them; if GetVersionExA fails, nothing is logged and no
// check is made.
void platformCheckSystem() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    if (GetVersionExA(&version)) {
        char n[16];
        // Sixteen characters hold any 32-bit unsigned value in decimal, ten digits at most, with
        // room for the terminator.
        std::snprintf(n, sizeof n, "%lu", version.dwPlatformId);
        logInfo(SRCPOS, "OSVERSIONINFO.dwPlatformId", n);
        std::snprintf(n, sizeof n, "%lu", version.dwMajorVersion);
        logInfo(SRCPOS, "OSVERSIONINFO.dwMajorVersion", n);
        std::snprintf(n, sizeof n, "%lu", version.dwMinorVersion);
        logInfo(SRCPOS, "OSVERSIONINFO.dwMinorVersion", n);
        if (!osVersionAccepted(version.dwPlatformId, version.dwMajorVersion, version.dwMinorVersion))
            logFatal(SRCPOS, "Zelt Must run on PCs with Windows 98 or later");
    }
}

GLWindow* platformNewWindow(void* instance) { return new GLWindow(static_cast<HINSTANCE>(instance)); }

bool platformAskFullScreen() { return MessageBoxA(nullptr, "Run Fullscreen?", "Zelt", MB_YESNO) == IDYES; }

WindowPlace platformWindowPlace(const CSettings& settings) {
    // Turns a monitor's display mode into a rectangle of its desktop position and pixel size; an
    // index findMonitor does not know gives false, which windowPlace treats as a missing monitor.
    auto monitorRect = [](int index, ScreenRect& r) {
        DEVMODEA mode;
        if (!GLWindow::findMonitor(index, &mode)) return false;
        r = {mode.dmPosition.x, mode.dmPosition.y, static_cast<int>(mode.dmPelsWidth),
             static_cast<int>(mode.dmPelsHeight)};
        return true;
    };
    // The virtual screen covers every monitor, so its left and top are negative when a monitor
    // lies left of or above the primary one.
    const ScreenRect virtualScreen = {
        GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
        GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    return windowPlace(settings, monitorRect, virtualScreen);
}

void platformWindowReady(GLWindow& window, bool hostFed) {
    // The timer runs only in host-fed mode; its WM_TIMER messages come back through engineCallback
    // as watchdog ticks.
    if (hostFed) SetTimer(window.window(), WATCHDOG_TIMER_ID, WATCHDOG_PERIOD_MS, nullptr);
    window.callback = engineCallback;
}

// Turns the window's messages into the engine's calls; any other message is ignored.
void engineCallback(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KEYDOWN:
        engineKeyDown(static_cast<int>(wParam));
        break;
    case WM_KEYUP:
        engineKeyUp(static_cast<int>(wParam));
        break;
    case WM_CHAR:
        // A character whose repeat-state bit is set is not a typed one.
        if (!(static_cast<unsigned long>(lParam) & 0x80000000UL)) engineChar(static_cast<char>(wParam));
        break;
    case WM_TIMER:
        engineWatchdogTick();
        break;
    case WM_QUIT:
        engineQuitSeen();
        break;
    default:
        break;
    }
}
