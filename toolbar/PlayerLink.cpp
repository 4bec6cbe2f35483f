/*
 * Finds the player window by class and sends it WM_USER requests that give up after kTimeoutMs.
 */
#include "hosts/WinampMessages.h"
#include "toolbar/PlayerLink.h"

namespace PlayerLink {

HWND find() { return FindWindowW(L"" WINAMP_WINDOW_CLASS, nullptr); }

bool query(HWND player, WPARAM wParam, LPARAM request, LRESULT* answer) {
    *answer = 0;
    if (!player) return false;
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(player, WM_USER, wParam, request, SMTO_ABORTIFHUNG | SMTO_BLOCK, kTimeoutMs,
                             &result))
        return false;
    *answer = static_cast<LRESULT>(result);
    return true;
}

} // namespace PlayerLink
