#pragma once
// The render window: a top-level window with an OpenGL context, windowed or
// covering a screen, created and torn down many times in one engine run. Its
// window procedure finds the object from the window handle (hosts/WindowOwner.h),
// reacts to a few messages itself and hands every other one to the message
// callback installed by the engine core.
#include <windows.h>

typedef void (*GLWindowCallback)(UINT message, WPARAM wParam, LPARAM lParam);

class GLWindow {
  public:
    explicit GLWindow(HINSTANCE instance);
    GLWindow(const GLWindow&) = delete;
    GLWindow& operator=(const GLWindow&) = delete;

    // Creates the window, the device and rendering contexts and makes the
    // context current. False after a failure message box.
    bool create();
    // Destroys context, device context, window and class and restores the
    // display mode; failures show a message box each and never raise.
    void kill();

    HDC dc() const { return dc_; }
    HGLRC rc() const { return rc_; }
    HWND window() const { return window_; }

    void refreshGeometry(); // the outer rectangle, read back from the system
    void quit();            // posts WM_QUIT (code 0) to this thread's queue
    float mouseXNorm() const;
    float mouseYNorm() const;
    void swapInterval(int n);
    // Dispatches every waiting message of this thread. A WM_QUIT found there
    // goes to the callback (the engine notes that it is stopping) and is
    // posted again so the host's loop still ends; the result is then true.
    bool messagePump();

    // The index-th display device that is not a mirroring driver: its current
    // (or else registry) settings, with position and pixel size. The system's
    // enumeration functions can be replaced (tests).
    typedef BOOL(WINAPI* EnumDevicesFn)(LPCSTR, DWORD, DISPLAY_DEVICEA*, DWORD);
    typedef BOOL(WINAPI* EnumSettingsFn)(LPCSTR, DWORD, DEVMODEA*);
    static bool findMonitor(int index, DEVMODEA* mode, EnumDevicesFn enumDevices = EnumDisplayDevicesA,
                            EnumSettingsFn enumSettings = EnumDisplaySettingsA);

    // Set by the engine core before each create.
    int left = 32, top = 32, width = 640, height = 480;
    bool changeMode = false;
    int bpp = 32;
    int refreshRate = 0; // of a changed display mode; 0: the mode's own
    bool fullScreenRequested = false;
    bool setFocus = true;
    // The engine core installs it after create; create and kill clear it.
    GLWindowCallback callback = nullptr;

    bool fullScreen = true; // the window is (or last was) a full-screen window
    bool modeChanged = false;
    int mouseX = 0, mouseY = 0;
    const char* title = "Zelt";

    // The window's message boxes go through here, so tests can answer them.
    typedef int (*MessageBoxFn)(HWND owner, const char* text, const char* caption, UINT type);
    static MessageBoxFn messageBox;

  private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void failCreate(const char* text);

    HDC dc_ = nullptr;
    HGLRC rc_ = nullptr;
    HWND window_ = nullptr;
    HINSTANCE instance_;
};
