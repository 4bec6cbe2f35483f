#include "tools/aimp-host/AimpHost.h"

#include "tools/wav/Wav.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <sstream>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO_FOPEN_WIDE
#include <stb_image_write.h>

namespace {

const wchar_t kMainClass[] = L"AIMP2 stand-in host";
const wchar_t kVisualClass[] = L"AIMP2 stand-in visual";

std::string format(const char* fmt, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

std::string quoted(const char* text) {
    return text ? std::string("\"") + text + "\"" : std::string("(null)");
}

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

LRESULT CALLBACK mainProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CLOSE) return 0; // the host decides when its window goes
    return DefWindowProcW(wnd, msg, wp, lp);
}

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

// Redirects a module's imports of `name` from `dll` to `replacement`.
bool patchImport(HMODULE module, const char* dll, const char* name, void* replacement) {
    BYTE* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress) return false;
    bool found = false;
    for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name;
         ++imp) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + imp->Name), dll) != 0) continue;
        if (!imp->OriginalFirstThunk) continue;
        auto* thunk = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
        for (; names->u1.AddressOfData; ++thunk, ++names) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) continue;
            DWORD old = 0;
            VirtualProtect(&thunk->u1.Function, sizeof thunk->u1.Function, PAGE_READWRITE, &old);
            thunk->u1.Function = reinterpret_cast<uintptr_t>(replacement);
            VirtualProtect(&thunk->u1.Function, sizeof thunk->u1.Function, old, &old);
            found = true;
        }
    }
    return found;
}

size_t moduleSize(HMODULE module) {
    BYTE* base = reinterpret_cast<BYTE*>(module);
    auto* nt =
        reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    return nt->OptionalHeader.SizeOfImage;
}

// ---- Dialog driver: answers a modal dialog that a ConfigProc shows -------------

struct DialogDriver {
    AimpHost* host = nullptr;
    std::vector<std::string> actions;
    UINT_PTR timer = 0;
    DWORD started = 0;
};
DialogDriver g_driver;

BOOL CALLBACK findDialog(HWND wnd, LPARAM out) {
    wchar_t cls[32] = {0};
    GetClassNameW(wnd, cls, 32);
    if (lstrcmpW(cls, L"#32770") == 0 && IsWindowVisible(wnd)) {
        *reinterpret_cast<HWND*>(out) = wnd;
        return FALSE;
    }
    return TRUE;
}

std::wstring windowText(HWND wnd) {
    wchar_t text[512] = {0};
    GetWindowTextW(wnd, text, 512);
    return text;
}

BOOL CALLBACK dumpControl(HWND ctl, LPARAM hostPtr) {
    AimpHost* host = reinterpret_cast<AimpHost*>(hostPtr);
    wchar_t cls[64] = {0};
    GetClassNameW(ctl, cls, 64);
    const int id = GetDlgCtrlID(ctl);
    const DWORD style = static_cast<DWORD>(GetWindowLongW(ctl, GWL_STYLE));
    std::string line = format("Control %d %s", id, aimpHostUtf8(cls).c_str());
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
    if (font && GetObjectW(font, sizeof lf, &lf)) {
        HDC screen = GetDC(nullptr);
        const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        line += " font \"" + aimpHostUtf8(lf.lfFaceName) + "\"" +
                format(" %d", MulDiv(lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight, 72, dpi));
    }
    host->note(line);
    EnumChildWindows(dlg, dumpControl, reinterpret_cast<LPARAM>(host));
}

void press(HWND dlg, int id) {
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

void CALLBACK driveDialog(HWND, UINT, UINT_PTR, DWORD) {
    HWND dlg = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findDialog, reinterpret_cast<LPARAM>(&dlg));
    AimpHost* host = g_driver.host;
    if (!dlg) {
        if (GetTickCount() - g_driver.started > 5000) {
            KillTimer(nullptr, g_driver.timer);
            g_driver.timer = 0;
            if (host) host->note("No dialog");
        }
        return;
    }
    KillTimer(nullptr, g_driver.timer);
    g_driver.timer = 0;
    dumpDialog(host, dlg);
    const std::vector<std::string>& a = g_driver.actions;
    bool closed = false;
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
    if (!closed) press(dlg, IDOK);
}

} // namespace

std::string aimpHostUtf8(const std::wstring& text) {
    if (text.empty()) return std::string();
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

// ---- The controller and the classic player ----------------------------------

struct AimpHost::Impl {
    static AimpHost* of(IAIMP2Controller* c) { return reinterpret_cast<ControllerObject*>(c)->host; }
    static AimpHost* of(IAIMPClassicPlayer* p) { return reinterpret_cast<PlayerObject*>(p)->host; }

    static void desktopOpened(AimpHost* host) { ++host->desktopOpens_; }
    static void desktopClosed(AimpHost* host) { ++host->desktopCloses_; }

    static HRESULT AIMP2_CALL queryInterface(IAIMP2Controller*, const IID*, void** out) {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    static ULONG AIMP2_CALL addRef(IAIMP2Controller* c) {
        return static_cast<ULONG>(++of(c)->controllerRefs_);
    }
    static ULONG AIMP2_CALL release(IAIMP2Controller* c) {
        const long left = --of(c)->controllerRefs_;
        if (left < 1) of(c)->note("Controller released more often than referenced");
        return static_cast<ULONG>(left);
    }
    static int AIMP2_CALL unused(IAIMP2Controller*) { return 0; }

    static BOOL AIMP2_CALL registerCallback(IAIMP2Controller* c, int id, AIMP2EventProc proc, DWORD user) {
        AimpHost* host = of(c);
        host->note(format("RegisterCallback %d user 0x%08lX", id, user));
        if (!proc) return FALSE;
        std::lock_guard<std::mutex> lock(host->callbackMutex_);
        host->callbacks_.push_back({id, proc, user});
        return TRUE;
    }

    static int AIMP2_CALL queryStatus(IAIMP2Controller* c, int id) {
        AimpHost* host = of(c);
        if (id == AIMP2_STATUS_PLAYSTATE) {
            const int state = host->playState_;
            host->note(format("QueryStatus 4 -> %d", state));
            return state;
        }
        if (id == AIMP2_STATUS_MAINWINDOW) {
            host->note("QueryStatus 42 -> main window");
            return static_cast<int>(reinterpret_cast<intptr_t>(host->main_));
        }
        host->note(format("QueryStatus %d -> 0", id));
        return 0;
    }

    static BOOL AIMP2_CALL runCommand(IAIMP2Controller* c, int command) {
        AimpHost* host = of(c);
        host->note(format("RunCommand %d", command));
        if (command == AIMP2_COMMAND_MINIMIZE && host->main_) ShowWindowAsync(host->main_, SW_MINIMIZE);
        return TRUE;
    }

    static BOOL AIMP2_CALL queryPath(IAIMP2Controller* c, wchar_t* buffer, int size) {
        AimpHost* host = of(c);
        host->note("QueryPath -> " + aimpHostUtf8(host->path_));
        if (!buffer || size <= 0) return FALSE;
        const size_t n = std::min(host->path_.size(), static_cast<size_t>(size - 1));
        std::copy(host->path_.begin(), host->path_.begin() + static_cast<std::ptrdiff_t>(n), buffer);
        buffer[n] = L'\0';
        return TRUE;
    }

    static BOOL AIMP2_CALL queryObject(IAIMP2Controller* c, int id, void** out) {
        AimpHost* host = of(c);
        if (!out) return FALSE;
        if (id == AIMP2_OBJECT_PLAYER && host->offerPlayer_) {
            ++host->playerRefs_;
            *out = &host->player_.iface;
            host->note("QueryObject 1 -> player");
            return TRUE;
        }
        *out = nullptr;
        host->note(format("QueryObject %d -> none", id));
        return FALSE;
    }

    static HRESULT AIMP2_CALL playerQueryInterface(IAIMPClassicPlayer*, const IID*, void** out) {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    static ULONG AIMP2_CALL playerAddRef(IAIMPClassicPlayer* p) {
        return static_cast<ULONG>(++of(p)->playerRefs_);
    }
    static ULONG AIMP2_CALL playerRelease(IAIMPClassicPlayer* p) {
        const long left = --of(p)->playerRefs_;
        if (left < 1) of(p)->note("Player released more often than referenced");
        return static_cast<ULONG>(left);
    }
    static int AIMP2_CALL playerUnused(IAIMPClassicPlayer*) { return 0; }
    static int AIMP2_CALL resume(IAIMPClassicPlayer* p) {
        AimpHost* host = of(p);
        host->note("Resume");
        int paused = 2;
        host->playState_.compare_exchange_strong(paused, 1);
        return 0;
    }
    static int AIMP2_CALL pause(IAIMPClassicPlayer* p) {
        AimpHost* host = of(p);
        host->note("Pause");
        int playing = 1;
        host->playState_.compare_exchange_strong(playing, 2);
        return 0;
    }
};

namespace {
const IAIMP2ControllerVtbl kControllerVtbl = {
    AimpHost::Impl::queryInterface, AimpHost::Impl::addRef,           AimpHost::Impl::release,
    AimpHost::Impl::unused,         AimpHost::Impl::registerCallback, AimpHost::Impl::unused,
    AimpHost::Impl::queryStatus,    AimpHost::Impl::unused,           AimpHost::Impl::unused,
    AimpHost::Impl::unused,         AimpHost::Impl::unused,           AimpHost::Impl::unused,
    AimpHost::Impl::unused,         AimpHost::Impl::unused,           AimpHost::Impl::unused,
    AimpHost::Impl::unused,         AimpHost::Impl::unused,           AimpHost::Impl::unused,
    AimpHost::Impl::unused,         AimpHost::Impl::unused,           AimpHost::Impl::unused,
    AimpHost::Impl::runCommand,     AimpHost::Impl::unused,           AimpHost::Impl::queryPath,
    AimpHost::Impl::unused,         AimpHost::Impl::unused,           AimpHost::Impl::unused,
    AimpHost::Impl::unused,         AimpHost::Impl::unused,           AimpHost::Impl::queryObject,
};
const IAIMPClassicPlayerVtbl kPlayerVtbl = {
    AimpHost::Impl::playerQueryInterface,
    AimpHost::Impl::playerAddRef,
    AimpHost::Impl::playerRelease,
    AimpHost::Impl::playerUnused,
    AimpHost::Impl::playerUnused,
    AimpHost::Impl::resume,
    AimpHost::Impl::pause,
    AimpHost::Impl::playerUnused,
    AimpHost::Impl::playerUnused,
    AimpHost::Impl::playerUnused,
};
} // namespace

namespace {

// ---- Simulated workstation lock ------------------------------------------------

std::atomic<AimpHost*> g_desktopHost{nullptr};
HDESK const kFakeDesktop = reinterpret_cast<HDESK>(static_cast<uintptr_t>(0x5EED0));

HDESK WINAPI fakeOpenDesktopA(LPCSTR name, DWORD flags, BOOL inherit, ACCESS_MASK access) {
    AimpHost* host = g_desktopHost;
    if (!host) return nullptr;
    if (!name || std::strcmp(name, "default") != 0 || flags != 0 || inherit ||
        access != DESKTOP_SWITCHDESKTOP) {
        host->note(format("OpenDesktopA unexpected: %s flags %lu inherit %d access 0x%lX",
                          quoted(name).c_str(), flags, inherit, access));
        return nullptr;
    }
    AimpHost::Impl::desktopOpened(host);
    return kFakeDesktop;
}

BOOL WINAPI fakeSwitchDesktop(HDESK desk) {
    AimpHost* host = g_desktopHost;
    if (!host || desk != kFakeDesktop) return FALSE;
    return host->locked() ? FALSE : TRUE;
}

BOOL WINAPI fakeCloseDesktop(HDESK desk) {
    AimpHost* host = g_desktopHost;
    if (!host || desk != kFakeDesktop) return FALSE;
    AimpHost::Impl::desktopClosed(host);
    return TRUE;
}

} // namespace

// ---- Host ---------------------------------------------------------------------

AimpHost::AimpHost(std::FILE* echo) : echo_(echo) {
    controller_.iface.vtbl = &kControllerVtbl;
    controller_.host = this;
    player_.iface.vtbl = &kPlayerVtbl;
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
    pump(0);
}

AimpHost::~AimpHost() {
    unloadVisual();
    unloadAddons();
    note(format("Controller references %ld", static_cast<long>(controllerRefs_)));
    note(format("Player references %ld", static_cast<long>(playerRefs_)));
    if (main_) DestroyWindow(main_);
    AimpHost* self = this;
    g_desktopHost.compare_exchange_strong(self, nullptr);
}

void AimpHost::note(const std::string& line) {
    std::lock_guard<std::mutex> lock(logMutex_);
    log_.push_back(line);
    if (echo_) {
        std::fputs(line.c_str(), echo_);
        std::fputc('\n', echo_);
        std::fflush(echo_);
    }
}

std::vector<std::string> AimpHost::lines() const {
    std::lock_guard<std::mutex> lock(logMutex_);
    return log_;
}

int AimpHost::count(const std::string& line) const {
    std::lock_guard<std::mutex> lock(logMutex_);
    return static_cast<int>(std::count(log_.begin(), log_.end(), line));
}

void AimpHost::setPath(const std::wstring& path) { path_ = path; }

void AimpHost::pump(int milliseconds) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds > 0 ? milliseconds : 0);
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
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

// ---- Add-ons ----------------------------------------------------------------------

bool AimpHost::loadAddon(const std::string& path, std::string& error) {
    HMODULE module = LoadLibraryW(aimpHostWide(path).c_str());
    if (!module) {
        error = "cannot load " + path;
        return false;
    }
    auto query = reinterpret_cast<AIMP2QueryAddonProc>(
        reinterpret_cast<void*>(GetProcAddress(module, "AIMP_QueryAddon")));
    AIMP2AddonHeader* header = query ? query() : nullptr;
    if (!header) {
        FreeLibrary(module);
        error = path + " is not an AIMP2 add-on (no AIMP_QueryAddon or no header)";
        return false;
    }
    if (fakeDesktop_) {
        g_desktopHost = this;
        patchImport(module, "user32.dll", "OpenDesktopA", reinterpret_cast<void*>(fakeOpenDesktopA));
        patchImport(module, "user32.dll", "SwitchDesktop", reinterpret_cast<void*>(fakeSwitchDesktop));
        patchImport(module, "user32.dll", "CloseDesktop", reinterpret_cast<void*>(fakeCloseDesktop));
    }
    header->moduleHandle = module;
    note(format("Addon %s by %s flag 0x%08lX module 0x%08lX",
                quoted(header->NameProc ? header->NameProc() : nullptr).c_str(),
                quoted(header->AuthorProc ? header->AuthorProc() : nullptr).c_str(), header->flag,
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(module))));
    Addon addon;
    addon.path = path;
    addon.module = module;
    addon.header = header;
    addon.running = true;
    addons_.push_back(addon);
    const BOOL result = header->InitProc ? header->InitProc(&controller_.iface) : FALSE;
    note(format("InitProc -> %d", result));
    return true;
}

int AimpHost::config(const std::vector<std::string>& actions) {
    if (addons_.empty() || !addons_.back().header->ConfigProc) {
        note("ConfigProc: no add-on");
        return 0;
    }
    g_driver.host = this;
    g_driver.actions = actions;
    g_driver.started = GetTickCount();
    g_driver.timer = SetTimer(nullptr, 0, 50, driveDialog);
    const int result = addons_.back().header->ConfigProc(0, main_);
    if (g_driver.timer) KillTimer(nullptr, g_driver.timer);
    g_driver.timer = 0;
    note(format("ConfigProc -> %d", result));
    return result;
}

void AimpHost::deinit(Addon& addon) {
    if (!addon.running) return;
    addon.running = false;
    if (addon.header->DeinitProc) addon.header->DeinitProc();
    note("DeinitProc");
}

void AimpHost::deinitAddons() {
    for (auto it = addons_.rbegin(); it != addons_.rend(); ++it)
        deinit(*it);
}

void AimpHost::unloadAddons() {
    deinitAddons();
    pump(0);
    for (auto it = addons_.rbegin(); it != addons_.rend(); ++it) {
        // Callbacks into a library that goes away are dropped with it.
        const uintptr_t lo = reinterpret_cast<uintptr_t>(it->module);
        const uintptr_t hi = lo + moduleSize(it->module);
        {
            std::lock_guard<std::mutex> lock(callbackMutex_);
            callbacks_.erase(std::remove_if(callbacks_.begin(), callbacks_.end(),
                                            [&](const Callback& c) {
                                                const uintptr_t p = reinterpret_cast<uintptr_t>(c.proc);
                                                return p >= lo && p < hi;
                                            }),
                             callbacks_.end());
        }
        FreeLibrary(it->module);
    }
    addons_.clear();
}

// ---- Visual plug-in -------------------------------------------------------------

bool AimpHost::loadVisual(const std::string& path, std::string& error) {
    if (visual_) unloadVisual();
    HMODULE module = LoadLibraryW(aimpHostWide(path).c_str());
    if (!module) {
        error = "cannot load " + path;
        return false;
    }
    auto query = reinterpret_cast<AIMP2QueryVisualProc>(
        reinterpret_cast<void*>(GetProcAddress(module, "AIMP_QueryVisual")));
    IVisualPlugin* plugin = nullptr;
    if (!query || !query(&plugin) || !plugin) {
        FreeLibrary(module);
        error = path + " is not an AIMP2 visual plug-in (no AIMP_QueryVisual or no object)";
        return false;
    }
    visualModule_ = module;
    visual_ = plugin;
    const wchar_t* name = plugin->vtbl->GetName(plugin);
    const wchar_t* author = plugin->vtbl->GetAuthor(plugin);
    const wchar_t* info = plugin->vtbl->GetInfo(plugin);
    note("Visual \"" + aimpHostUtf8(name ? name : L"") + "\" by \"" + aimpHostUtf8(author ? author : L"") +
         "\" info \"" + aimpHostUtf8(info ? info : L"") + "\"" +
         format(" flags %d", plugin->vtbl->GetFlags(plugin)));

    RECT r = {0, 0, visualWidth_, visualHeight_};
    AdjustWindowRectEx(&r, WS_POPUP, FALSE, WS_EX_TOOLWINDOW);
    visualWnd_ =
        CreateWindowExW(WS_EX_TOOLWINDOW, kVisualClass, L"Visual", WS_POPUP, 400, 40, r.right - r.left,
                        r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(visualWnd_, SW_SHOWNOACTIVATE);
    pump(0);
    note(format("Initialize -> %d", plugin->vtbl->Initialize(plugin)));
    plugin->vtbl->Resize(plugin, visualWidth_, visualHeight_);
    frame_ = 0;
    return true;
}

void AimpHost::setVisualSize(int width, int height) {
    visualWidth_ = width;
    visualHeight_ = height;
    if (visualWnd_) {
        SetWindowPos(visualWnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        pump(0);
    }
    if (visual_) visual_->vtbl->Resize(visual_, width, height);
}

void AimpHost::renderFrame(int lower, int upper) {
    if (!visual_ || !visualWnd_) return;
    AIMP2VisualData data = {lower, upper};
    HDC dc = GetDC(visualWnd_);
    visual_->vtbl->Render(visual_, dc, &data);
    GdiFlush();
    ReleaseDC(visualWnd_, dc);
}

bool AimpHost::setWav(const std::string& path, std::string& error) {
    auto audio = std::make_shared<WavAudio>();
    if (!readWavFile(path, *audio, error)) return false;
    if (audio->frames() == 0 || audio->sampleRate <= 0) {
        error = path + ": no samples";
        return false;
    }
    wav_ = audio;
    return true;
}

// The level of one channel (0 left, 1 right) in one frame: the peak of the samples
// that the frame covers, 100 at full scale. Without a WAV, the fixed levels.
int AimpHost::visualInput(size_t frame, int channel) const {
    if (!wav_) return channel == 0 ? upper_ : lower_;
    const size_t frames = wav_->frames();
    const size_t perFrame = std::max<size_t>(1, static_cast<size_t>(wav_->sampleRate / fps_));
    const size_t first = (frame * perFrame) % frames;
    int peak = 0;
    for (size_t i = 0; i < perFrame; ++i) {
        const int v = std::abs(static_cast<int>(wav_->samples[((first + i) % frames) * 2 + channel]));
        peak = std::max(peak, v);
    }
    return peak * 100 / 32768;
}

void AimpHost::renderFrames(int count) {
    const DWORD period = static_cast<DWORD>(1000 / fps_);
    const DWORD start = GetTickCount();
    for (int i = 0; i < count; ++i) {
        // The upper bar (offset 4) shows the left channel, the lower bar (offset 0) the right.
        renderFrame(visualInput(frame_, 1), visualInput(frame_, 0));
        ++frame_;
        const LONG wait = static_cast<LONG>(start + period * static_cast<DWORD>(i + 1) - GetTickCount());
        pump(wait > 0 ? wait : 0);
    }
}

std::vector<uint32_t> AimpHost::capture(int& width, int& height) {
    width = height = 0;
    std::vector<uint32_t> pixels;
    if (!visualWnd_) return pixels;
    RECT r;
    GetClientRect(visualWnd_, &r);
    width = r.right;
    height = r.bottom;
    if (width <= 0 || height <= 0) return pixels;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height; // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC wdc = GetDC(visualWnd_);
    HDC mem = CreateCompatibleDC(wdc);
    HBITMAP dib = CreateDIBSection(wdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (mem && dib && bits) {
        HGDIOBJ old = SelectObject(mem, dib);
        BitBlt(mem, 0, 0, width, height, wdc, 0, 0, SRCCOPY);
        GdiFlush();
        const uint32_t* src = static_cast<const uint32_t*>(bits);
        pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (size_t i = 0; i < pixels.size(); ++i) {
            const uint32_t p = src[i]; // 0x00RRGGBB in a DIB
            pixels[i] = ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
        }
        SelectObject(mem, old);
    }
    if (dib) DeleteObject(dib);
    if (mem) DeleteDC(mem);
    ReleaseDC(visualWnd_, wdc);
    return pixels;
}

bool AimpHost::saveImage(const std::string& path, std::string& error) {
    int w = 0, h = 0;
    std::vector<uint32_t> pixels = capture(w, h);
    if (pixels.empty()) {
        error = "no visual window to save";
        return false;
    }
    std::vector<unsigned char> rgb(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        rgb[i * 3] = static_cast<unsigned char>(pixels[i] & 0xFF);
        rgb[i * 3 + 1] = static_cast<unsigned char>((pixels[i] >> 8) & 0xFF);
        rgb[i * 3 + 2] = static_cast<unsigned char>((pixels[i] >> 16) & 0xFF);
    }
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    const bool png = lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".png") == 0;
    const int ok = png ? stbi_write_png(path.c_str(), w, h, 3, rgb.data(), w * 3)
                       : stbi_write_bmp(path.c_str(), w, h, 3, rgb.data());
    if (!ok) {
        error = "cannot write " + path;
        return false;
    }
    note(format("Saved %dx%d ", w, h) + path);
    return true;
}

void AimpHost::unloadVisual() {
    if (visual_) {
        visual_->vtbl->Finalize(visual_);
        visual_->vtbl->Release(visual_);
        visual_ = nullptr;
    }
    if (visualWnd_) {
        DestroyWindow(visualWnd_);
        visualWnd_ = nullptr;
    }
    if (visualModule_) {
        FreeLibrary(visualModule_);
        visualModule_ = nullptr;
    }
}

// ---- Scenarios ----------------------------------------------------------------------

bool AimpHost::run(const std::string& script, std::string& error) {
    std::string line;
    for (size_t i = 0; i <= script.size(); ++i) {
        if (i == script.size() || script[i] == ';' || script[i] == '\n') {
            if (!command(line, error)) return false;
            line.clear();
        } else {
            line += script[i];
        }
    }
    return true;
}

// Commands (one per line or separated by ';'; arguments after the first word):
//   addon PATH          load an add-on, fill its header and call InitProc
//   config [ACTIONS]    ConfigProc of the last add-on; the dialog it shows is dumped to the
//                       log and answered: "set ID TEXT", "check ID 0|1", then "ok" (default),
//                       "cancel" or "close"
//   deinit | unload     DeinitProc of every add-on | and free the libraries
//   path TEXT           the answer of QueryPath
//   play | pause | stop the play state that QueryStatus 4 reports (1, 2, 0)
//   noplayer            QueryObject 1 answers no player from now on
//   event ID            call the callbacks registered for event ID
//   fakelock            simulate the workstation lock for the add-ons loaded after it
//   lock | unlock       lock or unlock the simulated workstation
//   activate | deactivate   WM_ACTIVATEAPP with wParam 1 or 0 to the main window
//   topmost 0|1 | show | hide | restore | window   main window state (window: logs it)
//   wait MS             run the message loop for MS milliseconds
//   cd DIR              change the current directory
//   visual PATH         load a visual plug-in into a window (Initialize, Resize)
//   size W H | fps N | levels LOWER UPPER | wav FILE   the visual's size, rate and input
//   frames N            render N frames at the frame rate
//   save FILE           save the visual's window (.png, otherwise .bmp)
bool AimpHost::command(const std::string& text, std::string& error) {
    // One command line, taken apart: the command, the text after it, its words.
    struct Call {
        std::string line, cmd, arg;
        std::vector<std::string> words;
        std::string& error;
        bool number(size_t i, int& out) const {
            if (i >= words.size()) return false;
            char* end = nullptr;
            const long v = std::strtol(words[i].c_str(), &end, 10);
            if (*end) return false;
            out = static_cast<int>(v);
            return true;
        }
        bool needs(bool ok) const {
            if (!ok) error = "bad arguments: " + line;
            return ok;
        }
        bool fail(const std::string& why) const {
            error = why;
            return false;
        }
    };
    using Handler = bool (*)(AimpHost&, const Call&);
    static const struct {
        const char* name;
        Handler run;
    } kCommands[] = {
        {"addon",
         [](AimpHost& h, const Call& c) { return c.needs(!c.arg.empty()) && h.loadAddon(c.arg, c.error); }},
        {"config", [](AimpHost& h, const Call& c) { return h.config(c.words), true; }},
        {"deinit", [](AimpHost& h, const Call&) { return h.deinitAddons(), true; }},
        {"unload", [](AimpHost& h, const Call&) { return h.unloadAddons(), true; }},
        {"path", [](AimpHost& h, const Call& c) { return h.setPath(aimpHostWide(c.arg)), true; }},
        {"play", [](AimpHost& h, const Call&) { return h.setPlayState(1), true; }},
        {"pause", [](AimpHost& h, const Call&) { return h.setPlayState(2), true; }},
        {"stop", [](AimpHost& h, const Call&) { return h.setPlayState(0), true; }},
        {"noplayer", [](AimpHost& h, const Call&) { return h.setOfferPlayer(false), true; }},
        {"event",
         [](AimpHost& h, const Call& c) {
             int id = 0;
             return c.needs(c.number(0, id)) && (h.fireEvent(id), true);
         }},
        {"fakelock", [](AimpHost& h, const Call&) { return h.enableFakeDesktop(), true; }},
        {"lock",
         [](AimpHost& h, const Call& c) {
             if (!h.fakeDesktop_) return c.fail("lock and unlock need fakelock first");
             h.setLocked(true);
             h.note("Locked");
             return true;
         }},
        {"unlock",
         [](AimpHost& h, const Call& c) {
             if (!h.fakeDesktop_) return c.fail("lock and unlock need fakelock first");
             h.setLocked(false);
             h.note("Unlocked");
             return true;
         }},
        {"activate",
         [](AimpHost& h, const Call&) { return SendMessageW(h.main_, WM_ACTIVATEAPP, TRUE, 0), true; }},
        {"deactivate",
         [](AimpHost& h, const Call&) { return SendMessageW(h.main_, WM_ACTIVATEAPP, FALSE, 0), true; }},
        {"topmost",
         [](AimpHost& h, const Call& c) {
             int on = 0;
             if (!c.needs(c.number(0, on))) return false;
             SetWindowPos(h.main_, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                          SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
             return true;
         }},
        {"show",
         [](AimpHost& h, const Call&) { return ShowWindow(h.main_, SW_SHOWNOACTIVATE), h.pump(0), true; }},
        {"hide", [](AimpHost& h, const Call&) { return ShowWindow(h.main_, SW_HIDE), h.pump(0), true; }},
        {"restore",
         [](AimpHost& h, const Call&) { return ShowWindow(h.main_, SW_RESTORE), h.pump(0), true; }},
        {"window",
         [](AimpHost& h, const Call&) {
             h.pump(0);
             const bool topmost = (GetWindowLongW(h.main_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
             h.note(std::string("Window ") +
                    (!IsWindowVisible(h.main_) ? "hidden"
                     : IsIconic(h.main_)       ? "minimized"
                                               : "normal") +
                    (topmost ? " topmost" : ""));
             return true;
         }},
        {"wait",
         [](AimpHost& h, const Call& c) {
             int ms = 0;
             return c.needs(c.number(0, ms)) && (h.pump(ms), true);
         }},
        {"cd",
         [](AimpHost&, const Call& c) {
             return SetCurrentDirectoryW(aimpHostWide(c.arg).c_str()) ? true
                                                                      : c.fail("cannot change to " + c.arg);
         }},
        {"visual",
         [](AimpHost& h, const Call& c) { return c.needs(!c.arg.empty()) && h.loadVisual(c.arg, c.error); }},
        {"size",
         [](AimpHost& h, const Call& c) {
             int w = 0, hh = 0;
             return c.needs(c.number(0, w) && c.number(1, hh)) && (h.setVisualSize(w, hh), true);
         }},
        {"fps",
         [](AimpHost& h, const Call& c) {
             int n = 0;
             return c.needs(c.number(0, n) && n > 0) && (h.setFrameRate(n), true);
         }},
        {"levels",
         [](AimpHost& h, const Call& c) {
             int lower = 0, upper = 0;
             if (!c.needs(c.number(0, lower) && c.number(1, upper))) return false;
             h.wav_.reset();
             h.setLevels(lower, upper);
             return true;
         }},
        {"wav",
         [](AimpHost& h, const Call& c) { return c.needs(!c.arg.empty()) && h.setWav(c.arg, c.error); }},
        {"frames",
         [](AimpHost& h, const Call& c) {
             int n = 0;
             if (!c.needs(c.number(0, n))) return false;
             if (!h.visual_) return c.fail("frames needs a visual plug-in");
             h.renderFrames(n);
             return true;
         }},
        {"save",
         [](AimpHost& h, const Call& c) { return c.needs(!c.arg.empty()) && h.saveImage(c.arg, c.error); }},
    };

    std::string line = text;
    line.erase(0, line.find_first_not_of(" \t\r"));
    line.erase(line.find_last_not_of(" \t\r") + 1);
    if (line.empty() || line[0] == '#') return true;
    const size_t space = line.find_first_of(" \t");
    Call call{line,
              line.substr(0, space),
              space == std::string::npos ? std::string() : line.substr(space + 1),
              {},
              error};
    call.arg.erase(0, call.arg.find_first_not_of(" \t"));
    std::istringstream in(call.arg);
    for (std::string w; in >> w;)
        call.words.push_back(w);
    for (const auto& c : kCommands)
        if (call.cmd == c.name) return c.run(*this, call);
    error = "unknown command: " + call.cmd;
    return false;
}
