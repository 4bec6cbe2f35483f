#include "toolbar/BandWindow.h"
#include <cwchar>

namespace {
const wchar_t kBandText[] = L"Plinthe";

// The band window's class name is made from the module handle, so two copies of
// the module in one process never share a procedure.
const wchar_t* bandClassName(HINSTANCE instance) {
    static wchar_t name[64];
    if (!name[0]) swprintf(name, 64, L"Zelt:Band:%p", static_cast<void*>(instance));
    return name;
}
} // namespace

BandWindow::~BandWindow() { destroy(); }

bool BandWindow::create(HINSTANCE instance, HWND parent) {
    instance_ = instance;
    const wchar_t* cls = bandClassName(instance);
    if (!registerOwnClass(instance, cls, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,
                          reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)))
        return false;
    RECT rc = {};
    GetClientRect(parent, &rc);
    if (!createWindow(0, cls, L"", WS_CHILD, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, parent,
                      0, instance))
        return false;
    SetWindowTextW(hwnd(), kBandText);
    return true;
}

// The toolbar may have been moved under another parent by the shell, so it is
// destroyed on its own before the band window.
void BandWindow::destroy() {
    toolbar_.destroyWindow();
    destroyWindow();
}

LRESULT BandWindow::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        SetWindowTextW(hwnd(), kBandText);
        RECT rc = {};
        GetClientRect(hwnd(), &rc);
        toolbar_.create(instance_, hwnd(), rc);
        return 0;
    }
    LRESULT result = 0;
    if (toolbar_.handleBandMessage(msg, wParam, lParam, &result)) return result;
    return defaultProc(msg, wParam, lParam);
}

// Unregisters the module's window classes when it is unloaded.
void unregisterBandClasses(HINSTANCE instance) {
    UnregisterClassW(bandClassName(instance), instance);
    UnregisterClassW(L"TOOLBARWINDOW", instance);
    UnregisterClassW(L"DIALOGCLASS", instance);
    UnregisterClassW(L"MLTRACKBARCLASS", instance);
    UnregisterClassW(L"TRACKTITLE", instance);
}
