// The SDL half of the lifecycle (the Linux program): the SDL window, the
// displays SDL knows, and the window's events in the engine's terms. The
// program drives the frames itself, so there is no watchdog timer here.
#include "app/Lifecycle.h"

#include <SDL.h>

#include <string>

#include "core/Log.h"
#include "core/Settings.h"
#include "render/GLWindow.h"

static const char kUnit[] = "Zelt";

namespace {

void sdlCallback(const GLWindowEvent& event) {
    switch (event.kind) {
    case GLWindowEvent::KEY_DOWN:
        engineKeyDown(event.code);
        break;
    case GLWindowEvent::KEY_UP:
        engineKeyUp(event.code);
        break;
    case GLWindowEvent::CHAR:
        engineChar(static_cast<char>(event.code));
        break;
    case GLWindowEvent::CLOSE:
        engineQuitSeen();
        break;
    }
}

} // namespace

void platformCheckSystem() {
    SDL_version v;
    SDL_GetVersion(&v);
    const std::string version =
        std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
    logInfo(SRCPOS, "SDL_VERSION", version.c_str());
    logInfo(SRCPOS, "SDL_PLATFORM", SDL_GetPlatform());
}

GLWindow* platformNewWindow(void*) { return new GLWindow(); }

bool platformAskFullScreen() {
    const SDL_MessageBoxButtonData buttons[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
                                                {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"}};
    const SDL_MessageBoxData box = {
        SDL_MESSAGEBOX_INFORMATION, nullptr, "Zelt", "Run Fullscreen?", 2, buttons, nullptr};
    int answer = 0;
    return SDL_ShowMessageBox(&box, &answer) == 0 && answer == 1;
}

WindowPlace platformWindowPlace(const CSettings& settings) {
    auto monitorRect = [](int index, ScreenRect& r) {
        return GLWindow::findMonitor(index, r.left, r.top, r.width, r.height);
    };
    ScreenRect all;
    GLWindow::virtualScreen(all.left, all.top, all.width, all.height);
    return windowPlace(settings, monitorRect, all);
}

void platformWindowReady(GLWindow& window, bool) { window.callback = sdlCallback; }
