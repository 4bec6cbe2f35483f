#pragma once
// What our deliverables send to Winamp's main window.

// The main window is found by this class name alone; no window, no player.
#define WINAMP_WINDOW_CLASS "Winamp v1.x"

// WM_USER requests: the request number in lParam, data in wParam; sent synchronously.
enum WinampUserRequest {
    WINAMP_IPC_ISPLAYING = 104,     // wParam 0: 1 playing, 3 paused, other values not playing
    WINAMP_IPC_GETOUTPUTTIME = 105, // wParam 0: position in ms; wParam 1: length in s (negative: none)
    WINAMP_IPC_JUMPTOTIME = 106,    // wParam: position in ms
};

// WM_COMMAND identifiers (lParam 0).
enum WinampCommand {
    WINAMP_FILE_QUIT = 40001, // the player closes
    WINAMP_BUTTON_PREV = 40044,
    WINAMP_BUTTON_PLAY = 40045,
    WINAMP_BUTTON_PAUSE = 40046,
    WINAMP_BUTTON_STOP = 40047,
    WINAMP_BUTTON_NEXT = 40048,
    WINAMP_FILE_OPEN = 40029,
    WINAMP_JUMP_TO_FILE = 40194,
    WINAMP_TOGGLE_MAIN = 40258,
    WINAMP_TOGGLE_EQUALIZER = 40036,
    WINAMP_TOGGLE_PLAYLIST = 40040,
    WINAMP_TOGGLE_VISUALIZATION = 40192,
};
