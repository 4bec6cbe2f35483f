#include "hosts/WinampMessages.h"
#include "toolbar/DeskbandProtocol.h"
#include "toolbar/PlayerLink.h"
#include "toolbar/resource.h"
#include "toolbar/ToolbarWindow.h"

const BandButton kBandButtons[11] = {
    {L"PreviousTrack", IDI_PREVIOUSTRACK, ID_PREVIOUSTRACK, 1},
    {L"PlayPause", IDI_PLAYPAUSE, ID_PLAYPAUSE, 2},
    {L"Stop", IDI_STOP, ID_STOP, 3},
    {L"NextTrack", IDI_NEXTTRACK, ID_NEXTTRACK, 4},
    {L"OpenFile", IDI_OPENFILE, ID_OPENFILE, 5},
    {L"JumptoFile", IDI_JUMPTOFILE, ID_JUMPTOFILE, 6},
    {L"MainWindow", IDI_MAINWINDOW, ID_MAINWINDOW, 10},
    {L"Equalizer", IDI_EQUALIZER, ID_EQUALIZER, 0},
    {L"PlayList", IDI_PLAYLIST, ID_PLAYLIST, 7},
    {L"Visualization", IDI_VISUALIZATION, ID_VISUALIZATION, 8},
    {L"TrackInfo", IDI_TRACKINFO, ID_TRACKINFO, 9},
};

namespace {
const wchar_t kToolbarClass[] = L"" DESKBAND_TOOLBAR_CLASS;
const wchar_t kToolbarText[] = L"" DESKBAND_TOOLBAR_TEXT;

// WS_CHILD, WS_VISIBLE, WS_CLIPSIBLINGS, WS_TABSTOP, TBSTYLE_TRANSPARENT,
// TBSTYLE_CUSTOMERASE, TBSTYLE_LIST, TBSTYLE_FLAT, TBSTYLE_TOOLTIPS,
// CCS_NODIVIDER, CCS_ADJUSTABLE, CCS_NOPARENTALIGN, CCS_BOTTOM
const DWORD kToolbarStyle = 0x5401B96B;
const int kPanelStep = 24; // the panel starts 24 pixels right per button
} // namespace

int playerCommandFor(int commandId, LRESULT playState) {
    switch (commandId) {
    case ID_PREVIOUSTRACK:
        return WINAMP_BUTTON_PREV;
    case ID_PLAYPAUSE:
        return (playState == 1 || playState == 3) ? WINAMP_BUTTON_PAUSE : WINAMP_BUTTON_PLAY;
    case ID_STOP:
        return WINAMP_BUTTON_STOP;
    case ID_NEXTTRACK:
        return WINAMP_BUTTON_NEXT;
    case ID_OPENFILE:
        return WINAMP_FILE_OPEN;
    case ID_JUMPTOFILE:
        return WINAMP_JUMP_TO_FILE;
    case ID_MAINWINDOW:
        return WINAMP_TOGGLE_MAIN;
    case ID_EQUALIZER:
        return WINAMP_TOGGLE_EQUALIZER;
    case ID_PLAYLIST:
        return WINAMP_TOGGLE_PLAYLIST;
    case ID_VISUALIZATION:
        return WINAMP_TOGGLE_VISUALIZATION;
    }
    return 0;
}

bool ToolbarWindow::create(HINSTANCE instance, HWND bandWindow, const RECT& rect) {
    instance_ = instance;
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    baseProc_ = registerSuperclass(instance, TOOLBARCLASSNAMEW, kToolbarClass);
    if (!baseProc_) return false;
    return createWindow(0, kToolbarClass, L"", kToolbarStyle, rect.left, rect.top, rect.right - rect.left,
                        rect.bottom - rect.top, bandWindow, 0, instance) != nullptr;
}

LRESULT ToolbarWindow::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: {
        LRESULT result = defaultProc(msg, wParam, lParam);
        if (result == -1) return result;
        buildButtons();
        return result;
    }
    case WM_COMMAND:
        return onCommand(wParam);
    case WM_SIZE:
        // The band's size is the shell's business; the stock toolbar would re-align itself.
        return 0;
    case WMU_RELOADBUTTONS:
        // The same number is the stock toolbar's TB_GETMETRICS, which carries a pointer.
        if (lParam != 0) break;
        reloadButtons();
        return 0;
    case WM_DESTROY:
        SendMessageW(hwnd(), TB_SETIMAGELIST, 0, 0);
        if (images_) ImageList_Destroy(images_);
        images_ = nullptr;
        break;
    }
    return defaultProc(msg, wParam, lParam);
}

bool ToolbarWindow::handleBandMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (msg) {
    case WM_COMMAND:
        *result = onCommand(wParam);
        return true;
    case WM_SIZE:
        *result = 0;
        return true;
    case WMU_RELOADBUTTONS:
        if (lParam != 0 || !hwnd()) return false;
        reloadButtons();
        *result = 0;
        return true;
    }
    return false;
}

void ToolbarWindow::insertButton(int row, int index) {
    // TB_ADDSTRINGW takes a list of strings ending with an empty one.
    wchar_t strings[32] = {};
    lstrcpynW(strings, kBandButtons[row].name, 30);
    TBBUTTON button = {};
    button.iBitmap = row;
    button.idCommand = kBandButtons[row].commandId;
    button.fsState = TBSTATE_ENABLED;
    button.fsStyle = BTNS_AUTOSIZE;
    button.dwData = 0;
    button.iString = SendMessageW(hwnd(), TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(strings));
    SendMessageW(hwnd(), TB_INSERTBUTTONW, index, reinterpret_cast<LPARAM>(&button));
    ++buttonCount_;
}

// Builds the buttons from the layout values. The band only reads the key, so a
// user without write access to the class key still gets the layout. Without the
// key every button appears in table order.
void ToolbarWindow::buildButtons() {
    bool opened = RegOpenKeyExW(HKEY_CLASSES_ROOT, DESKBAND_VARIABLES_KEY_W, 0, KEY_QUERY_VALUE, &key_) ==
                  ERROR_SUCCESS;
    if (!opened) key_ = nullptr;

    SendMessageW(hwnd(), TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_MIXEDBUTTONS | TBSTYLE_EX_HIDECLIPPEDBUTTONS);
    SendMessageW(hwnd(), TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(hwnd(), TB_SETMAXTEXTROWS, 1, 0);

    images_ = ImageList_Create(16, 16, ILC_COLOR16, 11, 0);
    int iconSize = GetSystemMetrics(SM_CXICON);
    for (const BandButton& b : kBandButtons) {
        HICON icon = static_cast<HICON>(
            LoadImageW(instance_, MAKEINTRESOURCEW(b.iconId), IMAGE_ICON, iconSize, iconSize, 0));
        ImageList_ReplaceIcon(images_, -1, icon);
        if (icon) DestroyIcon(icon);
    }
    SendMessageW(hwnd(), TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_));

    if (opened) {
        // Equal values insert at the same index one after the other, so the
        // later row ends up further left. Only the low 16 bits count.
        BYTE buffer[256] = {};
        DWORD size = sizeof buffer; // set once, as the values are DWORDs
        for (int position = 0; position < DESKBAND_BUTTON_COUNT; ++position) {
            for (int row = 0; row < DESKBAND_BUTTON_COUNT; ++row) {
                if (RegQueryValueExW(key_, kBandButtons[row].name, nullptr, nullptr, buffer, &size) !=
                    ERROR_SUCCESS)
                    continue;
                DWORD value = 0;
                CopyMemory(&value, buffer, sizeof value);
                if (static_cast<int>(LOWORD(value)) - 1 == position) insertButton(row, position);
            }
        }
        RegCloseKey(key_);
        key_ = nullptr;
    } else {
        for (int row = 0; row < DESKBAND_BUTTON_COUNT; ++row)
            insertButton(row, row);
    }

    panel_.create(instance_, hwnd(), kPanelStep * buttonCount_, 1, 80, 20);
    SetWindowTextW(hwnd(), kToolbarText);
}

void ToolbarWindow::reloadButtons() {
    SendMessageW(hwnd(), TB_SETIMAGELIST, 0, 0);
    if (images_) ImageList_Destroy(images_);
    images_ = nullptr;
    panel_.destroyWindow();
    for (int i = 0; i < DESKBAND_BUTTON_COUNT; ++i)
        SendMessageW(hwnd(), TB_DELETEBUTTON, 0, 0);
    buttonCount_ = static_cast<int>(SendMessageW(hwnd(), TB_BUTTONCOUNT, 0, 0));
    buildButtons();
}

// A button click: find the player, map the button to its command and post it.
// TrackInfo shows or hides the display panel instead.
LRESULT ToolbarWindow::onCommand(WPARAM wParam) {
    player_ = PlayerLink::find();
    LRESULT state = 0;
    if (player_ && !PlayerLink::query(player_, 0, WINAMP_IPC_ISPLAYING, &state)) {
        player_ = nullptr; // did not answer in time: as good as absent
        state = 0;
    }
    if (HIWORD(wParam) != 0) return -1;

    int id = LOWORD(wParam);
    if (id == ID_TRACKINFO) {
        if (panel_.visible())
            panel_.hide();
        else
            panel_.show(player_);
        return -1;
    }
    int command = playerCommandFor(id, state);
    if (command == 0 || !player_) return -1;
    PostMessageW(player_, WM_COMMAND, command, 0);
    if (command == WINAMP_JUMP_TO_FILE || command == WINAMP_FILE_OPEN) {
        SetForegroundWindow(player_);
        SetActiveWindow(player_);
    }
    return -1;
}
