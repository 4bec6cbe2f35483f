// The player commands' Windows half. The player's main window belongs to the
// player's own thread: every message to it is posted or sent with a time-out,
// so the visualization thread never waits forever on a busy player.
#include "script/ScriptCmd.h"

#include "core/Engine.h"
#include "hosts/WinampMessages.h"

#include <windows.h>

namespace {

const UINT kTimeoutMs = 1000;

HWND playerWindow() {
    if (HWND host = static_cast<HWND>(engine().hostWindow)) return host;
    return FindWindowA(WINAMP_WINDOW_CLASS, nullptr);
}

} // namespace

bool playerCaption(std::string& caption) {
    HWND w = playerWindow();
    if (!w) return false;
    char buf[2048] = "";
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(w, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG,
                             kTimeoutMs, &copied))
        return false;
    buf[sizeof buf - 1] = '\0';
    caption = buf;
    return true;
}

bool playerCommand(int id) {
    HWND w = playerWindow();
    return w && PostMessageA(w, WM_COMMAND, static_cast<WPARAM>(id), 0);
}

bool playerUser(int code, int data, int& answer) {
    HWND w = playerWindow();
    if (!w) return false;
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(w, WM_USER, static_cast<WPARAM>(data), static_cast<LPARAM>(code),
                             SMTO_ABORTIFHUNG, kTimeoutMs, &result))
        return false;
    answer = static_cast<int>(result);
    return true;
}
