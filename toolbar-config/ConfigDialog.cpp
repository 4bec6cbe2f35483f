/*
 * Edits the order and visibility of the eleven toolbar buttons, kept as DWORD values under one
 * registry key: a positive value is a 1-based position, and any other value hides the button.
 * dialogProc finds the object through the pointer stored at WM_INITDIALOG and passes each message
 * to handleMessage, which routes it to the handlers. Each list row carries a display name, an icon
 * index equal to its table row, a Shown/Hidden text and a shown flag in lParam. readRow and
 * writeRow move that whole set, so swaps and edits keep rows intact. fillList builds the rows from
 * the registry and onSave writes them back in list order.
 */
#include "toolbar-config/ConfigDialog.h"
#include "toolbar-config/resource.h"
#include "toolbar/DeskbandProtocol.h"
#include <cstring>

// Table order links the registry value name, the display text that onSave matches rows by, and the
// image index, since icons enter the image list in this order.
const ConfigButton kConfigButtons[11] = {
    {"PreviousTrack", "Previous Track", IDI_PREVIOUSTRACK},
    {"PlayPause", "Play Pause", IDI_PLAYPAUSE},
    {"Stop", "Stop", IDI_STOP},
    {"NextTrack", "Next Track", IDI_NEXTTRACK},
    {"OpenFile", "Open File", IDI_OPENFILE},
    {"JumptoFile", "Jump to File", IDI_JUMPTOFILE},
    {"MainWindow", "Toggle Main Window", IDI_MAINWINDOW},
    {"Equalizer", "Toggle Equalizer", IDI_EQUALIZER},
    {"PlayList", "Toggle Play List", IDI_PLAYLIST},
    {"Visualization", "Toggle Visualization", IDI_VISUALIZATION},
    {"TrackInfo", "Track Info", IDI_TRACKINFO},
};

namespace {
const int kRows = 11;
const char kShown[] = "Shown";
const char kHidden[] = "Hidden";

// What one list row carries: display name, icon, visibility text, shown flag.
struct RowContents {
    char name[32];
    char visible[16];
    int image;
    // Nonzero means shown: fillList stores the position value read here, while the check box
    // stores 1.
    LPARAM shown;
};

// Reads a row in two messages: the item for name, icon and flag, then subitem 1 for the visibility
// text. Longer texts are cut to the buffers.
RowContents readRow(HWND list, int position) {
    RowContents r = {};
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = position;
    item.pszText = r.name;
    item.cchTextMax = sizeof r.name;
    SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    r.image = item.iImage;
    r.shown = item.lParam;
    LVITEMA sub = {};
    sub.iSubItem = 1;
    sub.pszText = r.visible;
    sub.cchTextMax = sizeof r.visible;
    SendMessageA(list, LVM_GETITEMTEXTA, position, reinterpret_cast<LPARAM>(&sub));
    return r;
}

// Overwrites an existing row and inserts nothing, so the position must already be in the list.
void writeRow(HWND list, int position, const RowContents& r) {
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = position;
    item.pszText = const_cast<char*>(r.name);
    item.iImage = r.image;
    item.lParam = r.shown;
    SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    LVITEMA sub = {};
    sub.iSubItem = 1;
    sub.pszText = const_cast<char*>(r.visible);
    SendMessageA(list, LVM_SETITEMTEXTA, position, reinterpret_cast<LPARAM>(&sub));
}

int selectionMark(HWND list) { return static_cast<int>(SendMessageA(list, LVM_GETSELECTIONMARK, 0, 0)); }

// Finds the band's toolbar window: class "TOOLBARWINDOW", caption "Plinthe".
BOOL CALLBACK findBandToolbar(HWND hwnd, LPARAM found) {
    char cls[64] = {};
    char text[64] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    GetWindowTextA(hwnd, text, sizeof text);
    // Returning FALSE stops the enumeration at the first match; with no match the caller's handle
    // stays as it set it.
    if (std::strcmp(cls, DESKBAND_TOOLBAR_CLASS) == 0 && std::strcmp(text, DESKBAND_TOOLBAR_TEXT) == 0) {
        *reinterpret_cast<HWND*>(found) = hwnd;
        return FALSE;
    }
    return TRUE;
}
} // namespace

// Both fields are set first because WM_INITDIALOG, sent during creation, loads icons from
// instance_, and Cancel checks modal_.
INT_PTR ConfigDialog::runModal(HINSTANCE instance) {
    instance_ = instance;
    modal_ = true;
    return DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_PLINTHE_CONFIG), nullptr, dialogProc,
                           reinterpret_cast<LPARAM>(this));
}

HWND ConfigDialog::createModeless(HINSTANCE instance, HWND owner) {
    instance_ = instance;
    modal_ = false;
    return CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_PLINTHE_CONFIG), owner, dialogProc,
                              reinterpret_cast<LPARAM>(this));
}

// Messages that arrive before WM_INITDIALOG find no stored pointer and get FALSE.
INT_PTR CALLBACK ConfigDialog::dialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ConfigDialog* self = nullptr;
    if (msg == WM_INITDIALOG) {
        self = reinterpret_cast<ConfigDialog*>(lParam);
        self->hwnd_ = hwnd;
        SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
    } else {
        self = reinterpret_cast<ConfigDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    }
    if (!self) return FALSE;
    INT_PTR result = FALSE;
    // No exception leaves the callback; a throwing handler just reports the message as not
    // handled.
    try {
        result = self->handleMessage(msg, wParam, lParam);
    } catch (...) {
        result = FALSE;
    }
    if (msg == WM_NCDESTROY) self->hwnd_ = nullptr;
    return result;
}

INT_PTR ConfigDialog::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        onInitDialog();
        return TRUE;
    case WM_COMMAND:
        // Only button clicks are handled; the low word is the control id.
        if (HIWORD(wParam) == BN_CLICKED) onCommand(LOWORD(wParam));
        return TRUE;
    case WM_NOTIFY: {
        // A click on the list syncs the check box to the clicked row.
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header && header->idFrom == IDC_BUTTON_LIST && header->code == static_cast<UINT>(NM_CLICK))
            onListClick();
        return FALSE;
    }
    case WM_PAINT:
        // Only the minimized dialog is painted here; otherwise default painting runs.
        if (IsIconic(hwnd_)) {
            paintIconic();
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        // The icons were loaded without sharing, so they are freed along with the window.
        if (bigIcon_) DestroyIcon(bigIcon_);
        if (smallIcon_) DestroyIcon(smallIcon_);
        bigIcon_ = smallIcon_ = nullptr;
        return FALSE;
    }
    return FALSE;
}

void ConfigDialog::onInitDialog() {
    bigIcon_ = static_cast<HICON>(LoadImageA(instance_, MAKEINTRESOURCEA(IDI_TRACKINFO), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    smallIcon_ =
        static_cast<HICON>(LoadImageA(instance_, MAKEINTRESOURCEA(IDI_TRACKINFO), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
    SendMessageA(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));

    // The list view owns the image list and destroys it with itself.
    images_ = ImageList_Create(16, 16, ILC_COLOR16, kRows, 0);
    // Icons are appended in table order, so image i belongs to table row i. The image list keeps
    // its own copy, which lets each loaded icon be destroyed at once.
    for (const ConfigButton& b : kConfigButtons) {
        HICON icon =
            static_cast<HICON>(LoadImageA(instance_, MAKEINTRESOURCEA(b.iconId), IMAGE_ICON, 16, 16, 0));
        ImageList_ReplaceIcon(images_, -1, icon);
        if (icon) DestroyIcon(icon);
    }
    SendMessageA(list(), LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images_));

    // Column 0 holds the name, and column 1 holds the Shown/Hidden text.
    LVCOLUMNA column = {};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH;
    column.fmt = LVCFMT_LEFT;
    column.cx = 200;
    column.pszText = const_cast<char*>("Button");
    SendMessageA(list(), LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    column.cx = 100;
    column.pszText = const_cast<char*>("Visible");
    SendMessageA(list(), LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&column));
    fillList();
}

void ConfigDialog::onCommand(int id) {
    switch (id) {
    case IDC_UP:
        moveMarkedRow(-1);
        break;
    case IDC_DOWN:
        moveMarkedRow(+1);
        break;
    case IDC_SHOW_BUTTON:
        onShowButton();
        break;
    case IDOK:
        onSave();
        break; // Save keeps the dialog open
    case IDC_RESET:
        onReset();
        break;
    case IDCANCEL:
        // A modal dialog ends with EndDialog, a modeless one with DestroyWindow.
        if (modal_)
            EndDialog(hwnd_, IDCANCEL);
        else
            DestroyWindow(hwnd_);
        break;
    }
}

// The text reads Shown exactly when the flag is positive.
void ConfigDialog::setRow(int position, int tableRow, int shownFlag) {
    RowContents r = {};
    lstrcpynA(r.name, kConfigButtons[tableRow].displayName, sizeof r.name);
    lstrcpynA(r.visible, shownFlag > 0 ? kShown : kHidden, sizeof r.visible);
    r.image = tableRow;
    r.shown = shownFlag;
    writeRow(list(), position, r);
}

// Eleven rows; each table row goes where its value puts it. Hidden buttons
// fill the list from the bottom in table order. A value that cannot be read
// leaves its row out.
void ConfigDialog::fillList() {
    HKEY key = nullptr;
    bool opened = RegOpenKeyExA(HKEY_CLASSES_ROOT, DESKBAND_VARIABLES_KEY, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                                &key) == ERROR_SUCCESS;
    // All eleven rows are inserted blank first, so setRow can overwrite any position in any order;
    // without the key they stay blank.
    for (int i = 0; i < kRows; ++i) {
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = i;
        item.pszText = const_cast<char*>("");
        item.iImage = i;
        SendMessageA(list(), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    if (!opened) return;

    // Counts down from the end, so the first hidden row goes to position 10.
    int hiddenSlot = kRows;
    BYTE buffer[256] = {};
    DWORD size = sizeof buffer; // set once, as the values are DWORDs
    for (int row = 0; row < kRows; ++row) {
        if (RegQueryValueExA(key, kConfigButtons[row].registryName, nullptr, nullptr, buffer, &size) !=
            ERROR_SUCCESS)
            continue;
        // Only the low byte of the little-endian DWORD is used, read as signed. For example,
        // PlayPause=1, PreviousTrack=2 and Stop=0 put Play Pause at position 0 with flag 1,
        // Previous Track at position 1, and Stop at position 10. A byte of 255 reads as -1 and is
        // hidden.
        int v = static_cast<signed char>(buffer[0]);
        // A negative first byte reads as hidden; its flag is 0 so that Save keeps it hidden.
        if (v > 0)
            setRow(v - 1, row, v);
        else
            setRow(--hiddenSlot, row, 0);
    }
    RegCloseKey(key);
}

void ConfigDialog::onListClick() {
    int mark = selectionMark(list());
    if (mark < 0) return;
    RowContents r = readRow(list(), mark);
    CheckDlgButton(hwnd_, IDC_SHOW_BUTTON, r.shown ? BST_CHECKED : BST_UNCHECKED);
}

void ConfigDialog::onShowButton() {
    int mark = selectionMark(list());
    if (mark < 0) return;
    RowContents r = readRow(list(), mark);
    // The flag is stored as 1 or 0 from the check box state.
    bool show = IsDlgButtonChecked(hwnd_, IDC_SHOW_BUTTON) == BST_CHECKED;
    lstrcpynA(r.visible, show ? kShown : kHidden, sizeof r.visible);
    r.shown = show ? 1 : 0;
    writeRow(list(), mark, r);
}

// Up (-1) only below the first row, Down (+1) only above the last one.
void ConfigDialog::moveMarkedRow(int delta) {
    int mark = selectionMark(list());
    if (delta < 0 && mark <= 0) return;
    // kRows - 2 is the last row that has one below it; with no mark (-1) nothing moves.
    if (delta > 0 && (mark < 0 || mark > kRows - 2)) return;
    int target = mark + delta;
    swapRows(mark, target);
    // The moved row stays selected and marked, so pressing Up or Down again moves the same button.
    LVITEMA state = {};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list(), LVM_SETITEMSTATE, target, reinterpret_cast<LPARAM>(&state));
    SendMessageA(list(), LVM_SETSELECTIONMARK, 0, target);
}

// Swaps the full contents, lParam and icon included, so the row count stays eleven.
void ConfigDialog::swapRows(int a, int b) {
    RowContents first = readRow(list(), a);
    RowContents second = readRow(list(), b);
    writeRow(list(), a, second);
    writeRow(list(), b, first);
}

// Writes the shown buttons as 1, 2, 3... in list order and 0 for the hidden
// ones. A table row that is not in the list at all (two equal values read
// earlier) is written 0 as well, so no stale value survives. Without the key
// nothing is written and the button keeps saying "Reset".
void ConfigDialog::onSave() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, DESKBAND_VARIABLES_KEY, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) !=
        ERROR_SUCCESS)
        return;
    bool written[kRows] = {};
    // Positions count only shown rows: Shown, Hidden, Shown in list order writes 1, 0, 2.
    DWORD counter = 1;
    for (int position = 0; position < kRows; ++position) {
        RowContents r = readRow(list(), position);
        for (int row = 0; row < kRows; ++row) {
            // Rows are matched to the table by display text; a blank row matches nothing.
            if (std::strcmp(r.name, kConfigButtons[row].displayName) != 0) continue;
            DWORD value = r.shown ? counter++ : 0;
            RegSetValueExA(key, kConfigButtons[row].registryName, 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&value), sizeof value);
            written[row] = true;
            break;
        }
    }
    for (int row = 0; row < kRows; ++row) {
        if (written[row]) continue;
        DWORD zero = 0;
        RegSetValueExA(key, kConfigButtons[row].registryName, 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&zero), sizeof zero);
    }
    RegCloseKey(key);
    // After a save the button reads Reload, and onReset turns it back to Reset.
    SetDlgItemTextA(hwnd_, IDC_RESET, "Reload");
}

// Asks a running band to rebuild, then reads the list again.
void ConfigDialog::onReset() {
    HWND tray = FindWindowA("Shell_TrayWnd", nullptr);
    if (tray) {
        HWND toolbar = nullptr;
        EnumChildWindows(tray, findBandToolbar, reinterpret_cast<LPARAM>(&toolbar));
        if (toolbar) SendMessageA(toolbar, WMU_RELOADBUTTONS, 0, 0);
    }
    // The list is refilled only when clearing succeeded, so rows are never inserted twice.
    if (SendMessageA(list(), LVM_DELETEALLITEMS, 0, 0)) fillList();
    char caption[16] = {};
    GetDlgItemTextA(hwnd_, IDC_RESET, caption, sizeof caption);
    if (std::strcmp(caption, "Reload") == 0) SetDlgItemTextA(hwnd_, IDC_RESET, "Reset");
}

void ConfigDialog::paintIconic() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    RECT rc;
    GetClientRect(hwnd_, &rc);
    int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    // Centres the icon; the +1 rounds an odd leftover up, so 33 spare pixels put the icon 17 in.
    DrawIcon(dc, (rc.right - rc.left - cx + 1) / 2, (rc.bottom - rc.top - cy + 1) / 2, bigIcon_);
    EndPaint(hwnd_, &ps);
}
