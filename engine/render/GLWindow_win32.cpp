/*
 * Creates and tears down a Win32 window with an OpenGL context, optionally switching the display
 * mode for full screen, and routes its messages to an owner callback. create builds the class,
 * window, device context, pixel format and rendering context in that order, and on any failure
 * calls kill, which undoes whatever exists in reverse order. windowProc resets the projection on
 * resize, turns a close into a quit message, blocks the screen saver and monitor power-off, and
 * forwards messages to the callback. messagePump drains the queue without blocking. The pixel
 * format is shared by every window the process creates.
 */
#include "render/GLWindow.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cstring>

#include "core/Log.h"
#include "core/StepTimes.h"
#include "hosts/WindowOwner.h"
#include "render/ZeltGl.h"

static const char kUnit[] = "opengl";
static const char kClassName[] = "OpenGL";

static int defaultMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    return MessageBoxA(owner, text, caption, type);
}
// A static, assignable function pointer that every dialog here goes through, including the Yes/No
// fullscreen prompt whose answer decides whether create goes on in a window or fails.
GLWindow::MessageBoxFn GLWindow::messageBox = defaultMessageBox;

// The pixel format asked for; its colour bits are those of the first window
// the process ever creates.
static PIXELFORMATDESCRIPTOR makePixelFormat() {
    PIXELFORMATDESCRIPTOR pfd = {}; // no alpha, accumulation or stencil buffer
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cDepthBits = 16;
    pfd.iLayerType = PFD_MAIN_PLANE;
    return pfd;
}
static PIXELFORMATDESCRIPTOR pixelFormat = makePixelFormat();
static bool pixelFormatFilled = false;

GLWindow::GLWindow(HINSTANCE instance) : instance_(instance) {}

// kill can run on a half-built window because create nulls every handle before building anything,
// so kill only releases what exists.
void GLWindow::failCreate(const char* text) {
    kill();
    messageBox(nullptr, text, "ERROR", MB_OK | MB_ICONEXCLAMATION);
}

bool GLWindow::create() {
    // The request is copied so that falling back to windowed mode leaves fullScreenRequested set,
    // and the next create tries full screen again.
    fullScreen = fullScreenRequested;
    modeChanged = false;
    dc_ = nullptr;
    rc_ = nullptr;
    window_ = nullptr;
    callback = nullptr;
    // The class, its icon and the window belong to the host's executable.
    instance_ = GetModuleHandleA(nullptr);

    RECT rect = {left, top, left + width, top + height};

    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance_;
    wc.hIcon = LoadIconA(instance_, MAKEINTRESOURCEA(102));
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)); // IDC_ARROW
    wc.lpszClassName = kClassName;
    // RegisterClassA fails when the class is still registered, so each successful create has to be
    // matched by a kill (or a failing path that unregisters) before the next one.
    if (!RegisterClassA(&wc)) {
        messageBox(nullptr, "Failed To Register The Window Class.", "ERROR", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }

    if (fullScreen && changeMode) {
        DEVMODEA mode = {};
        mode.dmSize = sizeof mode;
        mode.dmPelsWidth = width;
        mode.dmPelsHeight = height;
        mode.dmBitsPerPel = bpp;
        mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
        // With no positive refresh rate the frequency field is left out, and the display keeps its
        // own choice.
        if (refreshRate > 0) {
            mode.dmDisplayFrequency = refreshRate;
            mode.dmFields |= DM_DISPLAYFREQUENCY;
        }
        // CDS_FULLSCREEN makes the change temporary; modeChanged tells kill to restore the
        // registry mode only when a switch really happened.
        if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL) {
            modeChanged = true;
        } else if (messageBox(nullptr,
                              "The Requested Fullscreen Mode Is Not Supported By\n"
                              "Your Video Card. Use Windowed Mode Instead?",
                              "Kestrin GL", MB_YESNO | MB_ICONEXCLAMATION) == IDYES) {
            fullScreen = false;
        } else {
            messageBox(nullptr, "Program Will Now Close.", "ERROR", MB_OK | MB_ICONSTOP);
            // The class goes too, or the next start in this process could not
            // register it again.
            UnregisterClassA(kClassName, instance_);
            return false;
        }
    }

    DWORD style, exStyle;
    if (fullScreen) {
        style = WS_POPUP;
        exStyle = WS_EX_APPWINDOW;
        // ShowCursor keeps a display counter; kill calls ShowCursor(TRUE) under the same
        // fullScreen condition to balance this hide.
        ShowCursor(FALSE);
    } else {
        style = WS_OVERLAPPEDWINDOW;
        exStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
    }
    style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

    // Grows the rectangle by the frame of the chosen style, so the client area is width x height.
    // A WS_POPUP window has no frame and keeps the rectangle. In windowed mode this is later
    // overridden by SetWindowPos.
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    // this is passed as the creation parameter, which windowProc hands on through lParam when
    // looking up the owning object.
    window_ = CreateWindowExA(exStyle, kClassName, title, style, rect.left, rect.top, rect.right - rect.left,
                              rect.bottom - rect.top, nullptr, nullptr, instance_, this);
    if (!window_) {
        failCreate("Window Creation Error.");
        return false;
    }

    if (!pixelFormatFilled) {
        pixelFormat.cColorBits = static_cast<BYTE>(bpp);
        pixelFormatFilled = true;
    }

    dc_ = GetDC(window_);
    if (!dc_) {
        failCreate("Can't Create A GL Device Context.");
        return false;
    }
    StepTimes::Scope pixelFormatTime(startupTimes(), "GL pixel format");
    // ChoosePixelFormat returns the index of the closest format the device offers, or 0 when it
    // has none.
    int format = ChoosePixelFormat(dc_, &pixelFormat);
    if (!format) {
        failCreate("Can't Find A Suitable PixelFormat.");
        return false;
    }
    if (!SetPixelFormat(dc_, format, &pixelFormat)) {
        failCreate("Can't Set The PixelFormat.");
        return false;
    }
    StepTimes::Scope contextTime(startupTimes(), "GL context");
    rc_ = wglCreateContext(dc_);
    if (!rc_) {
        failCreate("Can't Create A GL Rendering Context.");
        return false;
    }
    // GL calls issued on this thread (setContextDefaults, the texture parameters below,
    // swapInterval) go to this context only once it is current.
    if (!wglMakeCurrent(dc_, rc_)) {
        failCreate("Can't Activate The GL Rendering Context.");
        return false;
    }

    StepTimes::Scope showTime(startupTimes(), "window shown");
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    if (setFocus) SetFocus(window_);
    if (!fullScreen) {
        // The outer rectangle is exactly the stored geometry.
        SetWindowPos(window_, HWND_TOP, left, top, width, height, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    }

    setContextDefaults();
    // These parameters apply to the texture bound at this point, which in a new context is the
    // default texture 0.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return true;
}

void GLWindow::kill() {
    logInfo(SRCPOS, "Remove internal message handler");
    callback = nullptr;

    logInfo(SRCPOS, "Switch fullscreen");
    // ChangeDisplaySettingsA with null restores the mode stored in the registry, undoing the
    // CDS_FULLSCREEN switch made in create.
    if (fullScreen && modeChanged) ChangeDisplaySettingsA(nullptr, 0);
    if (fullScreen) ShowCursor(TRUE);

    if (rc_) {
        logInfo(SRCPOS, "Release DC and RC contexts");
        // The context is released from the thread before it is deleted.
        if (!wglMakeCurrent(nullptr, nullptr))
            messageBox(nullptr, "Release Of DC And RC Failed.", "SHUTDOWN ERROR", MB_OK | MB_ICONINFORMATION);
        logInfo(SRCPOS, "Delete RC");
        if (!wglDeleteContext(rc_))
            messageBox(nullptr, "Release Rendering Context Failed.", "SHUTDOWN ERROR",
                       MB_OK | MB_ICONINFORMATION);
        rc_ = nullptr;
    }
    logInfo(SRCPOS, "Release DC");
    if (dc_ && !ReleaseDC(window_, dc_)) {
        messageBox(nullptr, "Release Device Context Failed.", "SHUTDOWN ERROR", MB_OK | MB_ICONINFORMATION);
        dc_ = nullptr;
    }
    logInfo(SRCPOS, "Destroy Window");
    if (window_ && !DestroyWindow(window_)) {
        messageBox(nullptr, "Could Not Release hWnd.", "SHUTDOWN ERROR", MB_OK | MB_ICONINFORMATION);
        window_ = nullptr;
    }
    logInfo(SRCPOS, "Unregister class");
    // The class is unregistered so that the next create in this process can register it again.
    if (!UnregisterClassA(kClassName, instance_)) {
        messageBox(nullptr, "Could Not Unregister Class.", "SHUTDOWN ERROR", MB_OK | MB_ICONINFORMATION);
        instance_ = nullptr;
    }
    // The handles are stale now; nothing reads them before the next create,
    // which clears them.
    dc_ = nullptr;
    window_ = nullptr;
    logInfo(SRCPOS, "Window Killed.");
}

void GLWindow::refreshGeometry() {
    RECT r;
    // Stores the outer window rectangle, the same geometry that create applies with SetWindowPos
    // in windowed mode. A window moved to (100, 50) and sized 640 x 480 is therefore recreated
    // there.
    if (window_ && GetWindowRect(window_, &r)) {
        left = r.left;
        top = r.top;
        width = r.right - r.left;
        height = r.bottom - r.top;
    }
}

void GLWindow::quit() { PostQuitMessage(0); }

float GLWindow::mouseXNorm() const {
    // Maps 0..width to -1..1: with width 800, mouseX 0 gives -1, 400 gives 0 and 800 gives 1. A
    // zero width gives 0 instead of dividing by zero.
    return width ? static_cast<float>(mouseX) * 2.0f / static_cast<float>(width) - 1.0f : 0.0f;
}

float GLWindow::mouseYNorm() const {
    return height ? static_cast<float>(mouseY) * 2.0f / static_cast<float>(height) - 1.0f : 0.0f;
}

// The extension is looked for in the context's GL list and in the WGL list,
// since drivers name WGL extensions in either.
void GLWindow::swapInterval(int n) {
    const char* gl = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // strstr matches substrings anywhere in the space-separated list. The GL list is tried first,
    // then the WGL list when wglGetExtensionsStringARB exists.
    bool listed = gl && std::strstr(gl, "WGL_EXT_swap_control");
    if (!listed) {
        typedef const char*(WINAPI * GetExtString)(HDC);
        GetExtString getExt = reinterpret_cast<GetExtString>(
            reinterpret_cast<void*>(wglGetProcAddress("wglGetExtensionsStringARB")));
        const char* wgl = getExt ? getExt(wglGetCurrentDC()) : nullptr;
        listed = wgl && std::strstr(wgl, "WGL_EXT_swap_control");
    }
    if (!listed) return;
    typedef BOOL(WINAPI * SwapIntervalFn)(int);
    SwapIntervalFn swap =
        reinterpret_cast<SwapIntervalFn>(reinterpret_cast<void*>(wglGetProcAddress("wglSwapIntervalEXT")));
    // Does nothing when the extension or its entry point is absent. With n = 1 a swap waits for
    // one vertical blank, and with 0 it does not wait.
    if (swap) swap(n);
}

// Nothing thrown by the owner's callback may cross into the system's message
// dispatch (the host's message loop): a fatal error has set the log's fatal
// flag, by which the next frame ends the visualization; anything else was the
// callback's to handle and is logged.
static void callOwner(GLWindowCallback callback, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        callback(message, wParam, lParam);
    } catch (const FatalEnd&) {
    } catch (...) {
        logWarn(SRCPOS, "Window message failed");
    }
}

bool GLWindow::messagePump() {
    MSG msg;
    // PeekMessageA does not block, so the caller gets false back once the queue is empty and can
    // draw its frame.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            if (callback) callOwner(callback, WM_QUIT, msg.wParam, msg.lParam);
            // WM_QUIT was removed from the queue; posting it again, with the same exit code, lets
            // a later message loop such as the host's see it too. Messages behind it stay queued.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return true;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return false;
}

bool GLWindow::findMonitor(int index, DEVMODEA* mode, EnumDevicesFn enumDevices,
                           EnumSettingsFn enumSettings) {
    DISPLAY_DEVICEA device;
    int count = 0;
    // Mirroring drivers are skipped and do not count toward index. Each counted device's mode is
    // read before the index test, so on true mode holds the mode of the device at index. Running
    // out of devices gives false.
    for (DWORD n = 0;; ++n) {
        std::memset(&device, 0, sizeof device);
        device.cb = sizeof device;
        if (!enumDevices(nullptr, n, &device, 0)) return false;
        if (device.StateFlags & DISPLAY_DEVICE_MIRRORING_DRIVER) continue;
        std::memset(mode, 0, sizeof *mode);
        mode->dmSize = sizeof *mode;
        // When the current settings cannot be read, the settings stored in the registry are used.
        if (!enumSettings(device.DeviceName, ENUM_CURRENT_SETTINGS, mode))
            enumSettings(device.DeviceName, ENUM_REGISTRY_SETTINGS, mode);
        if (count == index) return true;
        ++count;
    }
}

LRESULT CALLBACK GLWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE: {
        int w = LOWORD(lParam), h = HIWORD(lParam);
        // A minimised window reports height 0, and the aspect division below needs a non-zero
        // height.
        if (h == 0) h = 1;
        glViewport(0, 0, w, h);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // A 45-degree vertical field of view over the client aspect, with depth from 0.1 to 100;
        // 800 x 600 gives 1.333.
        gluPerspective(45.0, static_cast<double>(w) / static_cast<double>(h), 0.1, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        return 0;
    }
    case WM_CLOSE:
        PostQuitMessage(0);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of the system command are used by the system itself and are masked
        // off. Returning 0 keeps the screen saver and monitor power-off from starting.
        if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER) return 0;
        break;
    default:
        break;
    }
    // A callback may tear this window down (a full-screen switch in a frame the
    // watchdog draws): nothing of the object is touched after it. Until create
    // is done and from the start of kill there is no callback.
    if (GLWindow* w = windowOwner<GLWindow>(window, message, lParam)) {
        if (message == WM_MOUSEMOVE) {
            // Through short, a position left of or above the client area, reported while the mouse
            // is captured, stays negative instead of becoming a large positive value.
            w->mouseX = static_cast<short>(LOWORD(lParam));
            w->mouseY = static_cast<short>(HIWORD(lParam));
        }
        if (w->callback) callOwner(w->callback, message, wParam, lParam);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void GLWindow::swapBuffers() {
    // After kill dc_ is null, so a swap then does nothing.
    if (dc_) SwapBuffers(dc_);
}
