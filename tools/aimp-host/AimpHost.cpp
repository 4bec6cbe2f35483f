// The stand-in AIMP2 player's core: its windows, the log, the message loop, the event
// callbacks, the UTF-8 conversions and the text helpers that its parts share. The
// parts (controller, dialog driver, workstation lock, add-ons, visual plug-in,
// scenarios) have files of their own beside this one.
#include "tools/aimp-host/AimpHostInternal.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdarg>

namespace aimphost {

// Formats into a fixed 1024-byte buffer, so vsnprintf cuts any longer result to its first 1023
// characters.
std::string format(const char* fmt, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

// A null pointer is logged as (null) without quotes, so the log tells a missing string apart from
// an empty one, which shows as "".
std::string quoted(const char* text) {
    return text ? std::string("\"") + text + "\"" : std::string("(null)");
}

} // namespace aimphost

using namespace aimphost;

namespace {

// WM_CLOSE is swallowed, so neither a plug-in nor the user can close the main window that way;
// only the destructor's DestroyWindow removes it.
LRESULT CALLBACK mainProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CLOSE) return 0; // the host decides when its window goes
    return DefWindowProcW(wnd, msg, wp, lp);
}

// BeginPaint and EndPaint validate the dirty region without drawing, which stops WM_PAINT from
// being sent again and again. Returning 1 for WM_ERASEBKGND reports the background as erased, so
// nothing is painted over a plug-in's frame between renders.
LRESULT CALLBACK visualProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) { // the next frame draws the whole window
        PAINTSTRUCT ps;
        BeginPaint(wnd, &ps);
        EndPaint(wnd, &ps);
        return 0;
    }
    if (msg == WM_ERASEBKGND) return 1;
    if (msg == WM_CLOSE) return 0;
    return DefWindowProcW(wnd, msg, wp, lp);
}

// The static flag registers both classes once per process, however many hosts are made. The visual
// class reuses the main class's fields but changes the procedure and has no background brush.
void registerClasses() {
    static bool done = false;
    if (done) return;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = mainProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kMainClass;
    RegisterClassW(&wc);
    wc.lpfnWndProc = visualProc;
    wc.hbrBackground = nullptr;
    wc.lpszClassName = kVisualClass;
    RegisterClassW(&wc);
    done = true;
}

} // namespace

std::string aimpHostUtf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    // The first call, with no output buffer, returns the needed length. The explicit input length
    // means no terminator is counted, so the result holds no trailing NUL.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring aimpHostWide(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], n);
    return out;
}

// Each COM-style object gets its table and a back pointer to this host, which Impl::of reads to
// find the host from an interface pointer. Common controls are initialised before any add-on's
// dialog can need them.
AimpHost::AimpHost(std::FILE* echo) : echo_(echo) {
    controller_.iface.vtbl = &Impl::kControllerVtbl;
    controller_.host = this;
    player_.iface.vtbl = &Impl::kPlayerVtbl;
    player_.host = this;
    path_ = L"C:\\Program Files\\AIMP2\\AIMP2.exe";
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    registerClasses();
    // A popup with a border rather than a captioned frame: Wine leaves such a window to
    // itself instead of the X window manager, so hiding it does not wait for one.
    main_ = CreateWindowExW(0, kMainClass, L"AIMP2 stand-in host", WS_POPUP | WS_BORDER | WS_MINIMIZEBOX, 0,
                            0, 320, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(main_, SW_SHOWNOACTIVATE);
    // Handles the messages that creating and showing the window queued, without waiting.
    pump(0);
}

// The visual and the add-ons are released first, so the reference counts logged afterwards are
// only what the plug-ins left. forgetDesktopHost comes last, so the desktop fakes stop answering
// for this host before it is gone.
AimpHost::~AimpHost() {
    unloadVisual();
    unloadAddons();
    note(format("Controller references %ld", static_cast<long>(controllerRefs_)));
    note(format("Player references %ld", static_cast<long>(playerRefs_)));
    if (main_) DestroyWindow(main_);
    forgetDesktopHost(this);
}

// The mutex makes each append and its echo happen together, so lines from different threads are
// neither interleaved nor lost. Flushing after each line keeps the echo in step with the log.
void AimpHost::note(const std::string& line) {
    std::lock_guard<std::mutex> lock(logMutex_);
    log_.push_back(line);
    if (echo_) {
        std::fputs(line.c_str(), echo_);
        std::fputc('\n', echo_);
        std::fflush(echo_);
    }
}

// Returns a copy taken under the lock, so the caller can read it while other threads keep logging.
std::vector<std::string> AimpHost::lines() const {
    std::lock_guard<std::mutex> lock(logMutex_);
    return log_;
}

int AimpHost::count(const std::string& line) const {
    std::lock_guard<std::mutex> lock(logMutex_);
    return static_cast<int>(std::count(log_.begin(), log_.end(), line));
}

void AimpHost::setPath(const std::wstring& path) { path_ = path; }

// Drains the queue at least once, even for zero or negative milliseconds, and then sleeps until
// input arrives or time runs out. Example: milliseconds 50 at tick 1000 gives end 1050, and after
// a drain at 1020 the loop waits up to 30 ms. Unsigned subtraction cast to LONG keeps this correct
// across tick-count wraparound.
void AimpHost::pump(int milliseconds) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds > 0 ? milliseconds : 0);
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Thread timers (no window) are logged, except the dialog driver's own timer.
            if (msg.message == WM_TIMER && !msg.hwnd && msg.lParam != reinterpret_cast<LPARAM>(driveDialog))
                note("Thread timer");
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const LONG left = static_cast<LONG>(end - GetTickCount());
        if (left <= 0) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
    }
}

// Matching callbacks are copied under the lock and called after it is released. A callback
// registered during these calls is not called this time. Each callback gets its user value and 0.
int AimpHost::fireEvent(int id) {
    std::vector<Callback> targets;
    {
        std::lock_guard<std::mutex> lock(callbackMutex_);
        for (const Callback& c : callbacks_)
            if (c.id == id) targets.push_back(c);
    }
    note(format("Event %d -> %d callback(s)", id, static_cast<int>(targets.size())));
    for (const Callback& c : targets)
        c.proc(c.user, 0);
    return static_cast<int>(targets.size());
}
