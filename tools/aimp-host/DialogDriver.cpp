// The dialog driver: a thread timer that waits for the modal dialog an add-on's
// ConfigProc shows, writes it to the host's log (the dialog, then one line per
// control) and answers it with the config command's actions.
#include "tools/aimp-host/AimpHostInternal.h"

#include <commctrl.h>

#include <cstdlib>

namespace aimphost {

namespace {

// State shared by startDialogDriver, the timer callback and stopDialogDriver; it is a single
// global, so one driver runs at a time.
struct DialogDriver {
    AimpHost* host = nullptr;
    std::vector<std::string> actions;
    UINT_PTR timer = 0;
    // Tick count when the driver started, for the five-second limit in driveDialog.
    DWORD started = 0;
};
DialogDriver g_driver;

// Control texts in the log: one line each, new lines shown as \n.
std::string escaped(const std::wstring& text) {
    std::string out;
    for (char ch : aimpHostUtf8(text)) {
        if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\r') {
            out += "\\r";
        } else {
            out += ch;
        }
    }
    return out;
}

BOOL CALLBACK findDialog(HWND wnd, LPARAM out) {
    wchar_t cls[32] = {0};
    GetClassNameW(wnd, cls, 32);
    // #32770 is the standard dialog class; the first visible one found stops the enumeration and
    // is written through out.
    if (lstrcmpW(cls, L"#32770") == 0 && IsWindowVisible(wnd)) {
        *reinterpret_cast<HWND*>(out) = wnd;
        return FALSE;
    }
    return TRUE;
}

std::wstring windowText(HWND wnd) {
    wchar_t text[512] = {0};
    GetWindowTextW(wnd, text, 512);
    // Texts longer than 511 characters are cut off.
    return text;
}

BOOL CALLBACK dumpControl(HWND ctl, LPARAM hostPtr) {
    AimpHost* host = reinterpret_cast<AimpHost*>(hostPtr);
    wchar_t cls[64] = {0};
    GetClassNameW(ctl, cls, 64);
    const int id = GetDlgCtrlID(ctl);
    const DWORD style = static_cast<DWORD>(GetWindowLongW(ctl, GWL_STYLE));
    std::string line = format("Control %d %s", id, aimpHostUtf8(cls).c_str());
    // Up-down controls have no useful text, so their range, buddy control id (0 without a buddy)
    // and up to four acceleration steps as seconds:increment are logged instead.
    if (lstrcmpiW(cls, UPDOWN_CLASSW) == 0) {
        int lo = 0, hi = 0;
        SendMessageW(ctl, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
        UDACCEL accel[4] = {};
        const int n = static_cast<int>(SendMessageW(ctl, UDM_GETACCEL, 4, reinterpret_cast<LPARAM>(accel)));
        HWND buddy = reinterpret_cast<HWND>(SendMessageW(ctl, UDM_GETBUDDY, 0, 0));
        line += format(" range %d..%d buddy %d accel", lo, hi, buddy ? GetDlgCtrlID(buddy) : 0);
        for (int i = 0; i < n && i < 4; ++i)
            line += format(" %u:%u", accel[i].nSec, accel[i].nInc);
    } else {
        line += " \"" + escaped(windowText(ctl)) + "\"";
        if (lstrcmpiW(cls, L"Button") == 0) {
            // Only check boxes report a check state; radio and push buttons log their text and
            // style alone.
            const DWORD type = style & BS_TYPEMASK;
            if (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX)
                line += format(" check %d", static_cast<int>(SendMessageW(ctl, BM_GETCHECK, 0, 0)));
        }
    }
    line += format(" style 0x%08lX", style);
    host->note(line);
    return TRUE;
}

void dumpDialog(AimpHost* host, HWND dlg) {
    std::string line = "Dialog \"" + escaped(windowText(dlg)) + "\"";
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0));
    LOGFONTW lf = {};
    // The point size comes from the font's pixel height and the screen's vertical DPI: a height of
    // -16 at 96 DPI gives MulDiv(16, 72, 96) = 12.
    if (font && GetObjectW(font, sizeof lf, &lf)) {
        HDC screen = GetDC(nullptr);
        const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        line += " font \"" + aimpHostUtf8(lf.lfFaceName) + "\"" +
                format(" %d", MulDiv(lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight, 72, dpi));
    }
    host->note(line);
    // The dialog line comes first, then one line per child window in enumeration order.
    EnumChildWindows(dlg, dumpControl, reinterpret_cast<LPARAM>(host));
}

void press(HWND dlg, int id) {
    // Sends the notification a click would send, so the dialog procedure handles it as a pressed
    // button.
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

} // namespace

// Fires every 50 ms from the message loop of the thread that called startDialogDriver; the modal
// dialog's own loop dispatches it, which is how the callback reaches the dialog while ConfigProc
// is blocked.
void CALLBACK driveDialog(HWND, UINT, UINT_PTR, DWORD) {
    HWND dlg = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findDialog, reinterpret_cast<LPARAM>(&dlg));
    AimpHost* host = g_driver.host;
    if (!dlg) {
        // Unsigned subtraction keeps the elapsed time right across a wraparound of the tick count.
        if (GetTickCount() - g_driver.started > 5000) {
            KillTimer(nullptr, g_driver.timer);
            g_driver.timer = 0;
            if (host) host->note("No dialog");
        }
        return;
    }
    // The timer is killed before the dialog is answered, so the callback cannot run again inside
    // the nested message loops the sent messages start.
    KillTimer(nullptr, g_driver.timer);
    g_driver.timer = 0;
    dumpDialog(host, dlg);
    const std::vector<std::string>& a = g_driver.actions;
    bool closed = false;
    // Actions are read in order: set ID TEXT and check ID 0|1 take two words each; ok, cancel or
    // close ends the run; an unknown word, or set or check with fewer than two words after it, is
    // skipped by itself.
    for (size_t i = 0; i < a.size() && !closed; ++i) {
        if (a[i] == "set" && i + 2 < a.size()) {
            SetDlgItemTextW(dlg, std::atoi(a[i + 1].c_str()), aimpHostWide(a[i + 2]).c_str());
            i += 2;
        } else if (a[i] == "check" && i + 2 < a.size()) {
            CheckDlgButton(dlg, std::atoi(a[i + 1].c_str()),
                           std::atoi(a[i + 2].c_str()) ? BST_CHECKED : BST_UNCHECKED);
            i += 2;
        } else if (a[i] == "ok") {
            press(dlg, IDOK);
            closed = true;
        } else if (a[i] == "cancel") {
            press(dlg, IDCANCEL);
            closed = true;
        } else if (a[i] == "close") {
            SendMessageW(dlg, WM_CLOSE, 0, 0);
            closed = true;
        }
    }
    // Without a closing action the dialog is answered with OK, so the modal loop is not left
    // waiting.
    if (!closed) press(dlg, IDOK);
}

void startDialogDriver(AimpHost* host, const std::vector<std::string>& actions) {
    g_driver.host = host;
    g_driver.actions = actions;
    g_driver.started = GetTickCount();
    // A thread timer with no window; the returned id is what KillTimer needs.
    g_driver.timer = SetTimer(nullptr, 0, 50, driveDialog);
}

void stopDialogDriver() {
    // Does nothing when no timer is running.
    if (g_driver.timer) KillTimer(nullptr, g_driver.timer);
    g_driver.timer = 0;
}

} // namespace aimphost
