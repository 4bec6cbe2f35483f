// aimp_veilwin: when the user switches from the player to another application,
// waits the configured delay and asks the player to minimize. Returning in time
// cancels it; a player window that stays on top can be left alone. The settings
// live in "veilwin.ini" beside a file of the host and are edited in a small dialog.
#include "sdk/Guard.h"
#include "aimp/idle-minimize/resource.h"
#include "aimp/idle-minimize/VeilwinIni.h"
#include "aimp/OwnModule.h"
#include "hosts/Aimp2.h"

#include <commctrl.h>

#include <string>

namespace {

const char kName[] = "veilwin plugin 1.0.2.0";
const char kAuthor[] = "The Zelt developers";
const wchar_t kSection[] = L"Veilwin plugin";
const UINT_PTR kSubclassId = 1;
const UINT_PTR kTimerId = 100;

IAIMP2Controller* g_controller = nullptr; // kept from InitProc to DeinitProc, no reference of our own
HWND g_main = nullptr;
std::wstring g_ini;
unsigned g_delay = 500; // milliseconds, never below 500
int g_onTop = 0;        // 1: leave a topmost player window alone

const char* AIMP2_CALL nameProc();
const char* AIMP2_CALL authorProc();
BOOL AIMP2_CALL initProc(IAIMP2Controller* controller);
int AIMP2_CALL configProc(DWORD, HWND parent);
BOOL AIMP2_CALL deinitProc();

// The module handle field starts null; configProc falls back to ownModule() when the host leaves
// it so.
AIMP2AddonHeader g_header = {0x000000FC, nullptr, nameProc, authorProc, initProc, configProc, deinitProc};

HWND queryMainWindow() {
    if (!g_controller) return nullptr;
    // The status comes back as an int and is sign-extended through intptr_t to a window handle.
    const int handle = g_controller->vtbl->QueryStatus(g_controller, AIMP2_STATUS_MAINWINDOW);
    return reinterpret_cast<HWND>(static_cast<intptr_t>(handle));
}

void readSettings() {
    // A missing Time key reads as 2, which veilwinDelay raises to 500, so the delay never drops
    // below 500 ms.
    g_delay = veilwinDelay(GetPrivateProfileIntW(kSection, L"Time", 2, g_ini.c_str()));
    g_onTop = static_cast<int>(GetPrivateProfileIntW(kSection, L"OnTop", 0, g_ini.c_str()));
}

void writeSettings() {
    // Clamped again before saving because the edit box accepts values typed below the spin range:
    // a typed 300 is written and used as 500.
    g_delay = veilwinDelay(g_delay);
    wchar_t text[16];
    wsprintfW(text, L"%d", static_cast<int>(g_delay));
    WritePrivateProfileStringW(kSection, L"Time", text, g_ini.c_str());
    wsprintfW(text, L"%d", g_onTop);
    WritePrivateProfileStringW(kSection, L"OnTop", text, g_ini.c_str());
}

// Fires once per deactivation.
void CALLBACK minimizeTimer(HWND wnd, UINT, UINT_PTR id, DWORD) {
    guardedVoid([&] {
        // Killing the timer after the command makes it one-shot; the next deactivation arms it
        // anew.
        if (g_controller) g_controller->vtbl->RunCommand(g_controller, AIMP2_COMMAND_MINIMIZE);
        KillTimer(wnd, id);
    });
}

void onActivateApp(HWND wnd, bool active) {
    // Switching back to the player, or a main window that is not visible, cancels any pending
    // minimize instead of arming one.
    if (active || !IsWindowVisible(wnd)) {
        KillTimer(wnd, kTimerId);
        return;
    }
    // The topmost test reads the main window's style at this moment, so toggling always-on-top
    // takes effect at the next switch away.
    HWND main = queryMainWindow();
    const bool topmost = (GetWindowLongW(main, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    if (g_onTop == 0 || !topmost) {
        SetTimer(wnd, kTimerId, g_delay, minimizeTimer); // restarts a running delay
    } else {
        // OnTop is set and the window is topmost, so a delay armed earlier is cancelled as well.
        KillTimer(wnd, kTimerId);
    }
}

LRESULT CALLBACK mainWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    // Every message, this one included, still goes on to DefSubclassProc, so the player's own
    // handling is unchanged.
    if (msg == WM_ACTIVATEAPP) guardedVoid([&] { onActivateApp(wnd, wp != 0); });
    return DefSubclassProc(wnd, msg, wp, lp);
}

INT_PTR CALLBACK optionsProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    guardedVoid([&] {
        if (msg == WM_INITDIALOG) {
            // UDM_SETRANGE takes the maximum in the low word and the minimum in the high word, so
            // the spin runs 500 to 10000, stepping by 100 after one second.
            SendDlgItemMessageW(dlg, IDC_DELAY_SPIN, UDM_SETRANGE, 0, MAKELPARAM(10000, 500));
            UDACCEL accel = {1, 100};
            SendDlgItemMessageW(dlg, IDC_DELAY_SPIN, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
            readSettings();
            SetDlgItemInt(dlg, IDC_DELAY, g_delay, FALSE);
            CheckDlgButton(dlg, IDC_ONTOP, g_onTop == 1 ? BST_CHECKED : BST_UNCHECKED);
        } else if (msg == WM_COMMAND && LOWORD(wp) == IDOK) {
            // GetDlgItemInt gives 0 for text that is not a number, which writeSettings turns into
            // 500.
            g_delay = GetDlgItemInt(dlg, IDC_DELAY, nullptr, FALSE); // above 10000 is taken as typed
            g_onTop = IsDlgButtonChecked(dlg, IDC_ONTOP) == BST_CHECKED ? 1 : 0;
            writeSettings();
            EndDialog(dlg, 0);
        } else if (msg == WM_COMMAND && LOWORD(wp) == IDCANCEL) {
            EndDialog(dlg, 0); // the file stays as it was
        }
    });
    return FALSE;
}

const char* AIMP2_CALL nameProc() { return kName; }
const char* AIMP2_CALL authorProc() { return kAuthor; }

BOOL AIMP2_CALL initProc(IAIMP2Controller* controller) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        g_controller = controller;
        // Kept because the timer is set on this window, and deinitProc removes timer and subclass
        // through it.
        g_main = queryMainWindow();
        wchar_t path[AIMP2_PATH_CHARS] = {0};
        if (controller) controller->vtbl->QueryPath(controller, path, AIMP2_PATH_CHARS);
        // Forcing the last character to a terminator keeps a path that fills the whole buffer
        // terminated.
        path[AIMP2_PATH_CHARS - 1] = L'\0';
        g_ini = veilwinIniPath(path);
        readSettings();
        return SetWindowSubclass(g_main, mainWindowProc, kSubclassId, 0);
    });
}

int AIMP2_CALL configProc(DWORD, HWND parent) {
    return guarded<int>(-1, [&] {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_UPDOWN_CLASS};
        InitCommonControlsEx(&icc);
        HINSTANCE instance = g_header.moduleHandle ? g_header.moduleHandle : ownModule();
        return static_cast<int>(
            DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_OPTIONS), parent, optionsProc, 0));
    });
}

BOOL AIMP2_CALL deinitProc() {
    return guarded<BOOL>(FALSE, []() -> BOOL {
        // The pending timer is killed before the subclass goes, so minimizeTimer cannot run after
        // the plug-in has stopped.
        KillTimer(g_main, kTimerId);
        const BOOL removed = RemoveWindowSubclass(g_main, mainWindowProc, kSubclassId);
        g_controller = nullptr;
        return removed;
    });
}

} // namespace

extern "C" AIMP2AddonHeader* AIMP2_CALL AIMP_QueryAddon() { return &g_header; }
