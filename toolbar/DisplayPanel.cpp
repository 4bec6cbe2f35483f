/*
 * Drives the track display: a panel window, created hidden, that polls the player on every timer
 * tick once shown. It pushes the results to two superclassed children, a trackbar for the position
 * and a read-only edit for the text. refresh sends WMU_REFRESH with position and length to both
 * children, and each turns those numbers into its own display. Pressing the slider sends
 * WMU_SETTRACKING to stop the refreshes, and the release notification seeks the player and turns
 * them back on.
 */
#include "hosts/WinampMessages.h"
#include "toolbar/DisplayPanel.h"
#include "toolbar/PlayerLink.h"
#include "toolbar/resource.h"
#include "toolbar/TrackText.h"
#include <commctrl.h>

namespace {
const wchar_t kPanelClass[] = L"DIALOGCLASS";
const wchar_t kSliderClass[] = L"MLTRACKBARCLASS";
const wchar_t kTitleClass[] = L"TRACKTITLE";

// A rectangle test with every edge included.
bool insideInclusive(const RECT& r, POINT p) {
    // Unlike PtInRect, this test counts points on the right and bottom edges as inside.
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}
} // namespace

// --- position slider ---

bool TrackSlider::create(HINSTANCE instance, HWND panel) {
    baseProc_ = registerSuperclass(instance, TRACKBAR_CLASSW, kSliderClass);
    if (!baseProc_) return false;
    // WS_CHILD, WS_VISIBLE, TBS_BOTH, TBS_NOTICKS, TBS_FIXEDLENGTH
    if (!createWindow(WS_EX_TRANSPARENT, kSliderClass, L"", 0x50000058, 0, 0, 80, 7, panel,
                      IDC_POSITION_SLIDER, instance))
        return false;
    // The fixed thumb length of 4 is set after creation, inside the control's 7-pixel height.
    SendMessageW(hwnd(), TBM_SETTHUMBLENGTH, 4, 0);
    return true;
}

LRESULT TrackSlider::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WMU_REFRESH:
        // wParam position in ms, lParam length in ms (negative: none).
        if (static_cast<int>(lParam) < 0) {
            // With no length the range maximum becomes 1 and the thumb sits at 0. Otherwise a
            // 245000 ms track played to 60000 ms gets range maximum 245000 and position 60000.
            SendMessageW(hwnd(), TBM_SETRANGEMAX, FALSE, 1);
            SendMessageW(hwnd(), TBM_SETPOS, TRUE, 0);
        } else {
            SendMessageW(hwnd(), TBM_SETRANGEMAX, FALSE, lParam);
            SendMessageW(hwnd(), TBM_SETPOS, TRUE, static_cast<LPARAM>(wParam));
        }
        return 0;
    case WM_SETFOCUS:
        onSetFocus();
        return 0;
    }
    return defaultProc(msg, wParam, lParam);
}

// A press on the thumb or the channel stops the timer's refreshes until the
// capture is released; focus gained any other way goes back to the panel.
void TrackSlider::onSetFocus() {
    RECT window, thumb, channel;
    GetWindowRect(hwnd(), &window);
    SendMessageW(hwnd(), TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    SendMessageW(hwnd(), TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    // The thumb and channel rectangles are in control coordinates; shifting them by the window's
    // screen origin makes them comparable with the cursor's screen position.
    OffsetRect(&thumb, window.left, window.top);
    OffsetRect(&channel, window.left, window.top);
    POINT cursor;
    GetCursorPos(&cursor);
    HWND panel = GetParent(hwnd());
    if (insideInclusive(thumb, cursor) || insideInclusive(channel, cursor))
        SendMessageW(panel, WMU_SETTRACKING, 0, 0);
    else
        SetFocus(panel);
}

// --- title field ---

bool TrackTitle::create(HINSTANCE instance, HWND panel, HFONT font) {
    baseProc_ = registerSuperclass(instance, L"EDIT", kTitleClass);
    if (!baseProc_) return false;
    // WS_CHILD, WS_VISIBLE, ES_READONLY, ES_CENTER
    if (!createWindow(0, kTitleClass, L"", 0x50000801, 0, 7, 80, 13, panel, IDC_TRACK_TITLE, instance))
        return false;
    SendMessageW(hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return true;
}

LRESULT TrackTitle::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WMU_REFRESH:
        showText(wParam, lParam);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // A click switches between time and title mode; the edit control never sees it.
        mode_ = !mode_;
        return 0;
    }
    return defaultProc(msg, wParam, lParam);
}

void TrackTitle::showText(WPARAM wParam, LPARAM lParam) {
    if (mode_) {
        // In title mode the player window's own caption is shown as is, up to 4095 characters;
        // with no player a fixed status text is shown.
        if (!titlePlayer_) {
            SetWindowTextW(hwnd(), L"Winamp Off");
            return;
        }
        wchar_t caption[4096];
        caption[0] = 0;
        GetWindowTextW(titlePlayer_, caption, 4096);
        SetWindowTextW(hwnd(), caption);
        return;
    }
    // A wParam of -1 marks a status, with lParam holding the player state; any other value is a
    // position, with lParam as the length, both in ms.
    if (static_cast<int>(wParam) == -1) {
        SetWindowTextW(hwnd(), TrackText::status(lParam));
        return;
    }
    wchar_t text[20];
    TrackText::formatTime(wParam, lParam, text);
    SetWindowTextW(hwnd(), text);
}

// --- display panel ---

bool DisplayPanel::create(HINSTANCE instance, HWND toolbar, int x, int y, int width, int height) {
    // This is set before createWindow because WM_CREATE runs inside it and creates the children
    // with instance_.
    instance_ = instance;
    if (!registerOwnClass(instance, kPanelClass, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,
                          reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)))
        return false;
    player_ = nullptr;
    updating_ = FALSE;
    // WS_CHILD, WS_BORDER; created hidden.
    return createWindow(0, kPanelClass, L"", 0x40800000, x, y, width, height, toolbar, IDC_DISPLAY_PANEL,
                        instance) != nullptr;
}

// Showing always re-enables updating and starts the timer; the given player is used only until the
// first tick replaces it with a fresh lookup.
void DisplayPanel::show(HWND player) {
    if (!hwnd()) return;
    ShowWindow(hwnd(), SW_SHOW);
    player_ = player;
    updating_ = TRUE;
    SetTimer(hwnd(), kTimerId, kTimerPeriodMs, nullptr);
}

// Hiding stops the timer but leaves updating_ as it was; show sets it again.
void DisplayPanel::hide() {
    if (!hwnd()) return;
    ShowWindow(hwnd(), SW_HIDE);
    KillTimer(hwnd(), kTimerId);
}

LRESULT DisplayPanel::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        // Returning -1 from WM_CREATE makes the panel's own creation fail when either child cannot
        // be made.
        if (!slider_.create(instance_, hwnd())) return -1;
        font_ = CreateFontW(13, 5, 0, 0, 400, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_CHARACTER_PRECIS, 0,
                            0, 0, L"Arial");
        if (!title_.create(instance_, hwnd(), font_)) return -1;
        title_.mode_ = FALSE;
        return 0;
    case WM_DESTROY:
        KillTimer(hwnd(), kTimerId);
        return 0;
    case WM_NCDESTROY:
        // The font is deleted at WM_NCDESTROY, after the child windows that use it have been
        // destroyed.
        if (font_) DeleteObject(font_);
        font_ = nullptr;
        return defaultProc(msg, wParam, lParam);
    case WM_TIMER:
        if (wParam == kTimerId) {
            // The player is looked up afresh on every tick, so a restarted or closed player is
            // noticed within one period. Only an updating_ value of exactly TRUE leads to a
            // refresh.
            player_ = PlayerLink::find();
            if (updating_ == TRUE) SendMessageW(hwnd(), WMU_REFRESH, 0, 0);
        }
        return 0;
    case WMU_REFRESH:
        refresh();
        return 0;
    case WMU_SETTRACKING:
        updating_ = static_cast<BOOL>(lParam);
        return 0;
    case WM_NOTIFY:
        return onNotify(reinterpret_cast<NMHDR*>(lParam));
    }
    return defaultProc(msg, wParam, lParam);
}

// Asks the player for state, position and length and shows them. A player that
// does not answer in time is treated as absent.
void DisplayPanel::refresh() {
    // These defaults stand for no player: state 4 with a negative position and length. A failed
    // query of any of the three falls back to all of them.
    LRESULT state = 4, position = -1, length = -1;
    if (player_) {
        if (!PlayerLink::query(player_, 0, WINAMP_IPC_ISPLAYING, &state) ||
            !PlayerLink::query(player_, 0, WINAMP_IPC_GETOUTPUTTIME, &position) ||
            !PlayerLink::query(player_, 1, WINAMP_IPC_GETOUTPUTTIME, &length)) {
            state = 4;
            position = -1;
            length = -1;
        }
    }
    int positionMs = static_cast<int>(position);
    // The length answer is in seconds and becomes milliseconds. The product is computed in 32
    // bits, so an unknown length of -1 becomes -1000 ms and still reads as negative.
    int lengthMs = static_cast<int>(static_cast<unsigned>(length) * 1000u); // 32-bit, wraps like the player's
    SendMessageW(slider_.hwnd(), WMU_REFRESH, static_cast<WPARAM>(positionMs), lengthMs);
    title_.titlePlayer_ = player_;
    if (lengthMs < 0 || positionMs < 0 || state == 3 || state == 4)
        SendMessageW(title_.hwnd(), WMU_REFRESH, static_cast<WPARAM>(-1), state);
    else
        SendMessageW(title_.hwnd(), WMU_REFRESH, static_cast<WPARAM>(positionMs), lengthMs);
}

LRESULT DisplayPanel::onNotify(NMHDR* header) {
    if (!header || header->idFrom != IDC_POSITION_SLIDER)
        return defaultProc(WM_NOTIFY, header ? header->idFrom : 0, reinterpret_cast<LPARAM>(header));
    if (header->code == static_cast<UINT>(NM_CUSTOMDRAW)) {
        // While the user drags the thumb the title field follows it.
        if (!updating_) {
            // Reads the thumb's current position and range maximum, so the title shows the dragged
            // time against the track length.
            LRESULT position = SendMessageW(slider_.hwnd(), TBM_GETPOS, 0, 0);
            LRESULT maximum = SendMessageW(slider_.hwnd(), TBM_GETRANGEMAX, 0, 0);
            SendMessageW(title_.hwnd(), WMU_REFRESH, static_cast<WPARAM>(position), maximum);
        }
        return 0;
    }
    if (header->code == static_cast<UINT>(NM_RELEASEDCAPTURE)) {
        // On release the player is told to jump to the thumb's position in ms. Its answer is
        // ignored, and a hung player is abandoned after the timeout.
        LRESULT position = SendMessageW(slider_.hwnd(), TBM_GETPOS, 0, 0);
        if (player_) {
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(player_, WM_USER, static_cast<WPARAM>(position), WINAMP_IPC_JUMPTOTIME,
                                SMTO_ABORTIFHUNG | SMTO_BLOCK, PlayerLink::kTimeoutMs, &ignored);
        }
        // Updating resumes and focus returns to the panel, ending the tracking begun in
        // onSetFocus.
        updating_ = TRUE;
        SetFocus(hwnd());
        return 0;
    }
    return defaultProc(WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}
