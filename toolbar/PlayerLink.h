#pragma once
#include <windows.h>

// The band's way to the player: its main window, found by class alone, and the
// synchronous WM_USER requests. Every request waits at most 200 ms; a player
// that does not answer in time counts as absent, so a hung player never freezes
// the taskbar.
namespace PlayerLink {

// The player's main window, or null when the player is not running.
HWND find();

// Sends (WM_USER, wParam, request) to the player; false when there is no
// window or it did not answer in time.
bool query(HWND player, WPARAM wParam, LPARAM request, LRESULT* answer);

enum { kTimeoutMs = 200 };

} // namespace PlayerLink
