// The render window of the Linux program: an SDL2 window with an OpenGL
// context (GLX or whatever SDL picks), windowed and resizable, or covering a
// display. Its events reach the engine as the plug-in's window messages
// would: keys as Windows virtual-key codes, typed characters (with the
// control characters Windows makes of Return, Backspace, Tab and Escape),
// the quit message. Failures are logged as warnings with SDL's own text; a
// program has no message box to show them in.
#include "render/GLWindow.h"

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/Log.h"
#include "render/ZeltGl.h"

static const char kUnit[] = "opengl";

namespace {

// The virtual-key codes of SDL keys whose code is not a letter, a digit or
// a function key.
struct KeyRow {
    SDL_Keycode sdl;
    int vk;
};
const KeyRow kKeys[] = {
    {SDLK_BACKSPACE, 0x08},    {SDLK_TAB, 0x09},         {SDLK_CLEAR, 0x0C},       {SDLK_RETURN, 0x0D},
    {SDLK_KP_ENTER, 0x0D},     {SDLK_LSHIFT, 0x10},      {SDLK_RSHIFT, 0x10},      {SDLK_LCTRL, 0x11},
    {SDLK_RCTRL, 0x11},        {SDLK_LALT, 0x12},        {SDLK_RALT, 0x12},        {SDLK_PAUSE, 0x13},
    {SDLK_CAPSLOCK, 0x14},     {SDLK_ESCAPE, 0x1B},      {SDLK_SPACE, 0x20},       {SDLK_PAGEUP, 0x21},
    {SDLK_PAGEDOWN, 0x22},     {SDLK_END, 0x23},         {SDLK_HOME, 0x24},        {SDLK_LEFT, 0x25},
    {SDLK_UP, 0x26},           {SDLK_RIGHT, 0x27},       {SDLK_DOWN, 0x28},        {SDLK_SELECT, 0x29},
    {SDLK_EXECUTE, 0x2B},      {SDLK_PRINTSCREEN, 0x2C}, {SDLK_INSERT, 0x2D},      {SDLK_DELETE, 0x2E},
    {SDLK_HELP, 0x2F},         {SDLK_LGUI, 0x5B},        {SDLK_RGUI, 0x5C},        {SDLK_APPLICATION, 0x5D},
    {SDLK_KP_0, 0x60},         {SDLK_KP_1, 0x61},        {SDLK_KP_2, 0x62},        {SDLK_KP_3, 0x63},
    {SDLK_KP_4, 0x64},         {SDLK_KP_5, 0x65},        {SDLK_KP_6, 0x66},        {SDLK_KP_7, 0x67},
    {SDLK_KP_8, 0x68},         {SDLK_KP_9, 0x69},        {SDLK_KP_MULTIPLY, 0x6A}, {SDLK_KP_PLUS, 0x6B},
    {SDLK_SEPARATOR, 0x6C},    {SDLK_KP_MINUS, 0x6D},    {SDLK_KP_PERIOD, 0x6E},   {SDLK_KP_DIVIDE, 0x6F},
    {SDLK_NUMLOCKCLEAR, 0x90}, {SDLK_SCROLLLOCK, 0x91},  {SDLK_CRSEL, 0xF7},       {SDLK_EXSEL, 0xF8},
    {SDLK_AUDIOPLAY, 0xFA},    {SDLK_CLEARAGAIN, 0xFE},
};

// Nothing thrown by the engine's callback may end the program's event loop:
// a fatal error has set the log's fatal flag, by which the next frame ends
// the run; anything else is logged.
void callOwner(GLWindowCallback callback, GLWindowEvent::Kind kind, int code) {
    try {
        callback(GLWindowEvent{kind, code});
    } catch (const FatalEnd&) {
    } catch (...) {
        logWarn(SRCPOS, "Window message failed");
    }
}

// The control character Windows makes of a key press (TranslateMessage), 0 for none.
int controlCharOf(int vk) {
    switch (vk) {
    case 0x08:
    case 0x09:
    case 0x0D:
    case 0x1B:
        return vk;
    default:
        return 0;
    }
}

} // namespace

int virtualKeyOfSdlKey(int sdlKey) {
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return 'A' + (sdlKey - SDLK_a);
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9) return '0' + (sdlKey - SDLK_0);
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12) return 0x70 + (sdlKey - SDLK_F1);
    if (sdlKey >= SDLK_F13 && sdlKey <= SDLK_F24) return 0x7C + (sdlKey - SDLK_F13);
    for (const KeyRow& row : kKeys)
        if (row.sdl == sdlKey) return row.vk;
    return 0;
}

GLWindow::GLWindow() {}

// The plug-in's failure box, on the program's terminal and in the log.
void GLWindow::failCreate(const char* text) {
    const std::string why = SDL_GetError();
    kill();
    logWarn(SRCPOS, text, why.c_str());
    std::fprintf(stderr, "zelt: %s (%s)\n", text, why.c_str());
}

bool GLWindow::create() {
    fullScreen = fullScreenRequested;
    modeChanged = false;
    window_ = nullptr;
    context_ = nullptr;
    callback = nullptr;
    swapIntervalSet_ = -1;

    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        failCreate("Window Creation Error.");
        return false;
    }
    // The plug-in's pixel format: double-buffered RGB with a 16-bit depth
    // buffer and no alpha, accumulation or stencil buffer; the fixed-function
    // pipeline, so a compatibility context.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
    if (fullScreen) flags |= changeMode ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(title, left, top, width > 0 ? width : 1, height > 0 ? height : 1, flags);
    if (!window_) {
        failCreate("Window Creation Error.");
        return false;
    }
    if (fullScreen && changeMode) {
        SDL_DisplayMode mode = {};
        mode.w = width;
        mode.h = height;
        mode.refresh_rate = refreshRate > 0 ? refreshRate : 0;
        modeChanged = SDL_SetWindowDisplayMode(window_, &mode) == 0;
    }
    if (fullScreen) SDL_ShowCursor(SDL_DISABLE);

    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        failCreate("Can't Create A GL Rendering Context.");
        return false;
    }
    if (SDL_GL_MakeCurrent(window_, context_) != 0) {
        failCreate("Can't Activate The GL Rendering Context.");
        return false;
    }
    SDL_ShowWindow(window_);
    if (setFocus) SDL_RaiseWindow(window_);
    SDL_StartTextInput();

    setContextDefaults();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    setViewport(w, h);
    return true;
}

void GLWindow::kill() {
    logInfo(SRCPOS, "Remove internal message handler");
    callback = nullptr;
    logInfo(SRCPOS, "Switch fullscreen");
    if (fullScreen) SDL_ShowCursor(SDL_ENABLE);
    if (context_) {
        logInfo(SRCPOS, "Release DC and RC contexts");
        SDL_GL_MakeCurrent(window_, nullptr);
        logInfo(SRCPOS, "Delete RC");
        SDL_GL_DeleteContext(context_);
        context_ = nullptr;
    }
    logInfo(SRCPOS, "Destroy Window");
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    logInfo(SRCPOS, "Window Killed.");
}

// The window procedure's reaction to a new size: the whole drawable as the
// viewport, a 45-degree perspective from 0.1 to 100 (gluPerspective's).
void GLWindow::setViewport(int w, int h) {
    if (w <= 0) w = 1;
    if (h <= 0) h = 1;
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double zNear = 0.1, zFar = 100.0;
    const double top = zNear * std::tan(22.5 * 3.14159265358979 / 180.0);
    const double right = top * static_cast<double>(w) / static_cast<double>(h);
    glFrustum(-right, right, -top, top, zNear, zFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void GLWindow::refreshGeometry() {
    if (!window_) return;
    SDL_GetWindowPosition(window_, &left, &top);
    SDL_GetWindowSize(window_, &width, &height);
}

void GLWindow::quit() {
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

float GLWindow::mouseXNorm() const {
    return width ? static_cast<float>(mouseX) * 2.0f / static_cast<float>(width) - 1.0f : 0.0f;
}

float GLWindow::mouseYNorm() const {
    return height ? static_cast<float>(mouseY) * 2.0f / static_cast<float>(height) - 1.0f : 0.0f;
}

void GLWindow::swapInterval(int n) {
    if (window_ && SDL_GL_SetSwapInterval(n) == 0) swapIntervalSet_ = n;
}

void GLWindow::swapBuffers() {
    if (window_) SDL_GL_SwapWindow(window_);
}

bool GLWindow::messagePump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            if (callback) callOwner(callback, GLWindowEvent::CLOSE, 0);
            quit();
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const int vk = virtualKeyOfSdlKey(e.key.keysym.sym);
            if (!vk || !callback) break;
            const bool down = e.type == SDL_KEYDOWN;
            callOwner(callback, down ? GLWindowEvent::KEY_DOWN : GLWindowEvent::KEY_UP, vk);
            if (down && controlCharOf(vk) && callback)
                callOwner(callback, GLWindowEvent::CHAR, controlCharOf(vk));
            break;
        }
        case SDL_TEXTINPUT:
            // Typed text comes as UTF-8; the interface's font has ASCII.
            for (const char* c = e.text.text; *c && callback; ++c)
                if (static_cast<unsigned char>(*c) >= 0x20 && static_cast<unsigned char>(*c) < 0x7F)
                    callOwner(callback, GLWindowEvent::CHAR, *c);
            break;
        case SDL_MOUSEMOTION:
            mouseX = e.motion.x;
            mouseY = e.motion.y;
            break;
        case SDL_WINDOWEVENT:
            if (window_ && e.window.windowID == SDL_GetWindowID(window_) &&
                e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                int w = 0, h = 0;
                SDL_GetWindowSize(window_, &width, &height);
                SDL_GL_GetDrawableSize(window_, &w, &h);
                setViewport(w, h);
            }
            break;
        default:
            break;
        }
    }
    return false;
}

bool GLWindow::findMonitor(int index, int& left, int& top, int& width, int& height) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    if (index < 0 || index >= SDL_GetNumVideoDisplays()) return false;
    SDL_Rect r;
    if (SDL_GetDisplayBounds(index, &r) != 0) return false;
    left = r.x;
    top = r.y;
    width = r.w;
    height = r.h;
    return true;
}

void GLWindow::virtualScreen(int& left, int& top, int& width, int& height) {
    left = top = width = height = 0;
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    SDL_Rect all = {0, 0, 0, 0};
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(i, &r) != 0) continue;
        if (i == 0)
            all = r;
        else
            SDL_UnionRect(&all, &r, &all);
    }
    left = all.x;
    top = all.y;
    width = all.w;
    height = all.h;
}
