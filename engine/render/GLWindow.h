#pragma once
// The render window: a top-level window with an OpenGL context, windowed or
// covering a screen, created and torn down many times in one engine run.
//
// Two halves: GLWindow_win32.cpp (the plug-in's window; its window procedure
// finds the object from the window handle, hosts/WindowOwner.h, reacts to a
// few messages itself and hands every other one to the message callback
// installed by the engine core) and GLWindow_sdl.cpp (the Linux program's
// window through SDL2, whose events reach the callback already turned into
// the engine's key codes). The geometry, the flags and the calls the engine
// core makes are the same in both.
#ifdef _WIN32
#include <windows.h>

typedef void (*GLWindowCallback)(UINT message, WPARAM wParam, LPARAM lParam);
#else
struct SDL_Window;

// What the SDL half hands the engine: a key pressed (with its automatic
// repeats) or released, as a Windows virtual-key code (the key bindings'
// codes), a typed character, or the window closed.
struct GLWindowEvent {
    enum Kind { KEY_DOWN, KEY_UP, CHAR, CLOSE } kind;
    int code; // the virtual-key code, or the character
};
typedef void (*GLWindowCallback)(const GLWindowEvent& event);

// The virtual-key code of an SDL key (SDL_Keycode), 0 for a key the bindings
// cannot name.
int virtualKeyOfSdlKey(int sdlKey);
#endif

class GLWindow {
  public:
#ifdef _WIN32
    explicit GLWindow(HINSTANCE instance);
#else
    GLWindow();
#endif
    GLWindow(const GLWindow&) = delete;
    GLWindow& operator=(const GLWindow&) = delete;

    // Creates the window, the device and rendering contexts and makes the
    // context current. False after a failure message box.
    bool create();
    // Destroys context, device context, window and class and restores the
    // display mode; failures show a message box each and never raise.
    void kill();

    void refreshGeometry(); // the outer rectangle, read back from the system
    void quit();            // posts the quit message (WM_QUIT code 0, SDL_QUIT) to this thread's queue
    float mouseXNorm() const;
    float mouseYNorm() const;
    // The driver's swap interval (0 or 1); nothing where the driver cannot set it.
    void swapInterval(int n);
    void swapBuffers();
    // Dispatches every waiting message of this thread. A quit message found
    // there goes to the callback (the engine notes that it is stopping) and is
    // posted again so the loop of the host (or the program) still ends; the
    // result is then true.
    bool messagePump();

#ifdef _WIN32
    HDC dc() const { return dc_; }
    HGLRC rc() const { return rc_; }
    HWND window() const { return window_; }

    // The index-th display device that is not a mirroring driver: its current
    // (or else registry) settings, with position and pixel size. The system's
    // enumeration functions can be replaced (tests).
    typedef BOOL(WINAPI* EnumDevicesFn)(LPCSTR, DWORD, DISPLAY_DEVICEA*, DWORD);
    typedef BOOL(WINAPI* EnumSettingsFn)(LPCSTR, DWORD, DEVMODEA*);
    static bool findMonitor(int index, DEVMODEA* mode, EnumDevicesFn enumDevices = EnumDisplayDevicesA,
                            EnumSettingsFn enumSettings = EnumDisplaySettingsA);
#else
    SDL_Window* window() const { return window_; }
    // The index-th display's rectangle; false when there is none.
    static bool findMonitor(int index, int& left, int& top, int& width, int& height);
    // The rectangle spanning every display.
    static void virtualScreen(int& left, int& top, int& width, int& height);
    // The swap interval the driver took at the last swapInterval (-1: none).
    int swapIntervalSet() const { return swapIntervalSet_; }
#endif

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

#ifdef _WIN32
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
#else
  private:
    void failCreate(const char* text);
    void setViewport(int w, int h);

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr; // SDL_GLContext
    int swapIntervalSet_ = -1;
#endif
};
