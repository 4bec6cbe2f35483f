// vis-host: the stand-in Winamp player. It loads a visualization plug-in the
// way the player does and plays music to it:
//
// - The main thread owns the player's main window (class "Winamp v1.x", caption
//   "1. Artist - Title - Winamp"). It answers the play-state, position/length
//   and seek requests, prints every WM_COMMAND it receives (and acts on play,
//   pause, stop and quit, which ends the run as --seconds does), presses the --keys in the visualization's
//   window, takes the --grab pictures and ends the run after --seconds.
// - The visualization thread calls Init, then loops: dispatch its messages
//   (WM_QUIT ends the loop), hand over the next block of 576 frames whenever
//   playback reaches it and call Render (non-zero ends the loop); then Quit,
//   on the same thread. The library is freed after the thread has ended.
//
// Pacing follows the playback clock (576 frames at the music's rate, about
// 13 ms at 44.1 kHz); the module's latency and delay fields are not used.
// Times on the command line count from the start of playback, right after Init
// succeeded. When the music ends Render is no longer called, as in the player
// (the plug-in draws on by itself); the run then ends unless --seconds asks for
// more. Every step is printed to standard output, one line each.
#include "hosts/WinampMessages.h"
#include "hosts/WinampVis.h"
#include "hosts/WindowOwner.h"
#include "tools/vis-host/PlayClock.h"
#include "tools/vis-host/VisHostOptions.h"
#include "tools/wav/Wav.h"

#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const int kGiveUpMs = 15000; // how long the visualization may take to end once asked

int64_t nowMs() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return counter.QuadPart * 1000 / frequency.QuadPart;
}

std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string fullPath(const std::string& path) {
    char buffer[MAX_PATH * 4];
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : path;
}

bool fileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The file name without directory and extension.
std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The first visible top-level window of a thread (else the first at all).
struct ThreadWindowSearch {
    HWND visible = nullptr;
    HWND any = nullptr;
};

BOOL CALLBACK collectThreadWindow(HWND hwnd, LPARAM lParam) {
    ThreadWindowSearch* search = reinterpret_cast<ThreadWindowSearch*>(lParam);
    char cls[64] = {0};
    GetClassNameA(hwnd, cls, sizeof cls);
    if (std::strcmp(cls, "IME") == 0 || std::strcmp(cls, "MSCTFIME UI") == 0) return TRUE;
    if (!search->any) search->any = hwnd;
    if (!search->visible && IsWindowVisible(hwnd)) search->visible = hwnd;
    return TRUE;
}

// Saves the client area of a window as a 24-bit BMP file.
bool grabWindow(HWND hwnd, const std::string& file, int& width, int& height, std::string& error) {
    RECT rc;
    if (!GetClientRect(hwnd, &rc) || rc.right <= 0 || rc.bottom <= 0) {
        error = "the window has no client area";
        return false;
    }
    width = rc.right;
    height = rc.bottom;
    HDC windowDc = GetDC(hwnd);
    HDC memoryDc = CreateCompatibleDC(windowDc);
    HBITMAP bitmap = CreateCompatibleBitmap(windowDc, width, height);
    HGDIOBJ old = SelectObject(memoryDc, bitmap);
    BitBlt(memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
    SelectObject(memoryDc, old);

    const int stride = (width * 3 + 3) & ~3;
    std::vector<unsigned char> pixels(static_cast<size_t>(stride) * height);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height; // bottom-up, as a BMP file stores it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    const int lines = GetDIBits(memoryDc, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memoryDc);
    ReleaseDC(hwnd, windowDc);
    if (lines != height) {
        error = "the window's pixels could not be read";
        return false;
    }

    BITMAPFILEHEADER header = {};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof header + sizeof info.bmiHeader;
    header.bfSize = header.bfOffBits + static_cast<DWORD>(pixels.size());
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) {
        error = "cannot write " + file;
        return false;
    }
    const bool ok = std::fwrite(&header, sizeof header, 1, f) == 1 &&
                    std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, f) == 1 &&
                    std::fwrite(pixels.data(), pixels.size(), 1, f) == 1;
    if (std::fclose(f) != 0 || !ok) {
        error = "cannot write " + file;
        return false;
    }
    return true;
}

LONG WINAPI reportCrash(EXCEPTION_POINTERS* info) {
    std::fprintf(stdout, "vis-host: crashed: exception 0x%08lx at %p\n",
                 static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                 info->ExceptionRecord->ExceptionAddress);
    std::fflush(stdout);
    return EXCEPTION_EXECUTE_HANDLER;
}

class VisHost {
  public:
    VisHost(const VisHostOptions& options, WavAudio audio, bool silence)
        : options_(options), audio_(std::move(audio)), silence_(silence),
          clock_(audio_.sampleRate, silence ? -1 : static_cast<int64_t>(audio_.frames())) {}

    int run(const std::string& pluginPath);

    void say(const char* format, ...) {
        std::lock_guard<std::mutex> lock(outputLock_);
        va_list args;
        va_start(args, format);
        std::fputs("vis-host: ", stdout);
        std::vfprintf(stdout, format, args);
        va_end(args);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

  private:
    static LRESULT CALLBACK mainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT onMainMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT onUserRequest(WPARAM wParam, LPARAM lParam);
    void onCommand(unsigned id);
    bool createMainWindow();

    static DWORD WINAPI visThreadMain(void* self);
    void visualize();
    void visualizeOnce();
    void answerBoxes();
    bool pumpVisMessages(); // false on WM_QUIT

    void requestStop(const char* why);
    void wakeVisThread();
    HWND visWindow();
    void pressKey(const VisKeyPress& key);
    void takeGrab(const VisGrab& grab);
    std::string moment(double at, long frame) const;
    void printStats(double at);

    const VisHostOptions& options_;
    const WavAudio audio_;
    const bool silence_;
    PlayClock clock_;
    std::mutex outputLock_;

    HWND mainWindow_ = nullptr;
    winampVisModule* module_ = nullptr;
    DWORD visThreadId_ = 0;
    HANDLE started_ = nullptr; // set by the visualization thread once playback started
    std::atomic<bool> stop_{false};
    std::atomic<bool> initFailed_{false};
    std::atomic<int64_t> startMs_{0};
    std::atomic<long> renders_{0};     // Render calls returned: the clock of moments written Nf
    std::string installDir_;           // the plug-in's folder
    std::atomic<bool> visDone_{false}; // the visualization thread has ended
};

// A message box of this process: its caption and text, and its default button.
struct BoxSearch {
    HWND box = nullptr;
};

BOOL CALLBACK findOwnBox(HWND window, LPARAM param) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char cls[32] = {};
    GetClassNameA(window, cls, sizeof cls);
    if (pid != GetCurrentProcessId() || std::strcmp(cls, "#32770") != 0 || !IsWindowVisible(window))
        return TRUE;
    reinterpret_cast<BoxSearch*>(param)->box = window;
    return FALSE;
}

// The id of a box's default button: the push button drawn as the default,
// else its first button, else IDOK.
BOOL CALLBACK findDefaultButton(HWND child, LPARAM param) {
    char cls[16] = {};
    GetClassNameA(child, cls, sizeof cls);
    if (lstrcmpiA(cls, "Button") != 0) return TRUE;
    int* id = reinterpret_cast<int*>(param);
    const LONG style = GetWindowLongA(child, GWL_STYLE) & 0x0F;
    if (style == BS_DEFPUSHBUTTON) {
        *id = GetDlgCtrlID(child);
        return FALSE;
    }
    if (*id == 0) *id = GetDlgCtrlID(child);
    return TRUE;
}

int defaultButton(HWND box) {
    int id = 0;
    EnumChildWindows(box, findDefaultButton, reinterpret_cast<LPARAM>(&id));
    return id ? id : IDOK;
}

// The text with its line ends and backslashes written as escapes, so a box's
// text is one line of output.
std::string oneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c != '\r')
            out += c;
    }
    return out;
}

LRESULT CALLBACK VisHost::mainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    VisHost* self = windowOwner<VisHost>(hwnd, msg, lParam);
    if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
    try {
        return self->onMainMessage(hwnd, msg, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

LRESULT VisHost::onMainMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_USER:
        return onUserRequest(wParam, lParam);
    case WM_COMMAND:
        onCommand(LOWORD(wParam));
        return 0;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        mainWindow_ = nullptr;
        requestStop("the main window was closed");
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

LRESULT VisHost::onUserRequest(WPARAM wParam, LPARAM lParam) {
    const int64_t now = nowMs();
    LRESULT answer = 0;
    switch (lParam) {
    case WINAMP_IPC_ISPLAYING:
        answer = clock_.state(now);
        break;
    case WINAMP_IPC_GETOUTPUTTIME:
        if (wParam == 0)
            answer = static_cast<LRESULT>(clock_.positionMs(now));
        else if (wParam == 1)
            answer = clock_.lengthSeconds();
        else
            answer = -1;
        break;
    case WINAMP_IPC_JUMPTOTIME:
        answer = clock_.seek(now, static_cast<int64_t>(wParam)) ? 0 : -1;
        wakeVisThread();
        break;
    default:
        break;
    }
    say("WM_USER %ld (wParam %lu) -> %ld", static_cast<long>(lParam), static_cast<unsigned long>(wParam),
        static_cast<long>(answer));
    return answer;
}

void VisHost::onCommand(unsigned id) {
    say("WM_COMMAND %u", id);
    const int64_t now = nowMs();
    switch (id) {
    case WINAMP_BUTTON_PLAY:
        clock_.play(now);
        break;
    case WINAMP_BUTTON_PAUSE:
        clock_.pause(now);
        break;
    case WINAMP_BUTTON_STOP:
        clock_.stop(now);
        break;
    case WINAMP_FILE_QUIT:
        requestStop("the player was asked to quit");
        return;
    default:
        return;
    }
    wakeVisThread();
}

bool VisHost::createMainWindow() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = mainWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = WINAMP_WINDOW_CLASS;
    if (!RegisterClassA(&wc)) return false;
    std::string title = options_.title;
    if (title.empty()) title = silence_ ? "Zelt - Silence" : "Zelt - " + baseName(options_.wav);
    const std::string caption = "1. " + title + " - Winamp";
    // A captionless pop-up like the player's skinned window, out of the way in the
    // bottom right corner, shown without taking the focus: Wine leaves such a
    // window to itself and destroys it without waiting for a window manager.
    const int w = 275, h = 116;
    const int x = GetSystemMetrics(SM_CXSCREEN) - w, y = GetSystemMetrics(SM_CYSCREEN) - h;
    mainWindow_ = CreateWindowExA(0, WINAMP_WINDOW_CLASS, caption.c_str(), WS_POPUP | WS_BORDER, x, y, w, h,
                                  nullptr, nullptr, wc.hInstance, this);
    if (!mainWindow_) return false;
    ShowWindow(mainWindow_, SW_SHOWNOACTIVATE);
    say("main window \"%s\"", caption.c_str());
    return true;
}

void VisHost::requestStop(const char* why) {
    if (stop_.exchange(true)) return;
    say("stopping: %s", why);
    wakeVisThread();
}

void VisHost::wakeVisThread() {
    if (visThreadId_) PostThreadMessageA(visThreadId_, WM_NULL, 0, 0);
}

bool VisHost::pumpVisMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) return false;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

DWORD WINAPI VisHost::visThreadMain(void* self) {
    static_cast<VisHost*>(self)->visualize();
    return 0;
}

// Answers the process's message boxes as a user would, once each has been up
// for the --answer-boxes time: prints its caption and text and presses its
// default button. Runs on a thread of its own until the visualization ends.
void VisHost::answerBoxes() {
    HWND seen = nullptr;
    int64_t since = 0;
    while (!visDone_) {
        BoxSearch search;
        EnumWindows(findOwnBox, reinterpret_cast<LPARAM>(&search));
        const int64_t now = nowMs();
        if (search.box != seen) {
            seen = search.box;
            since = now;
        } else if (seen && now - since >= static_cast<int64_t>(options_.answerBoxes * 1000)) {
            char caption[256] = {}, text[4096] = {};
            GetWindowTextA(seen, caption, sizeof caption);
            GetDlgItemTextA(seen, 0xFFFF, text, sizeof text); // a message box's text control
            const int id = defaultButton(seen);
            say("message box \"%s\": %s", caption, oneLine(text).c_str());
            say("pressed button %d of the message box", id);
            PostMessageA(seen, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
            seen = nullptr;
        }
        Sleep(50);
    }
}

// Init, play, Quit; with --restart once more, as a user starting the
// visualization again in the same player.
void VisHost::visualize() {
    visualizeOnce();
    if (options_.restart.empty()) return;
    // The timed events wait for the second start (its seconds count from its
    // own playback): the main thread looks at them only while this is set.
    // A stop asked before this point is kept; none is asked after it until
    // the second playback starts, however long its Init takes.
    ResetEvent(started_);
    if (stop_) return;
    const std::string data = installDir_ + "data\\";
    CopyFileA((data + "log.txt").c_str(), (data + "log-1.txt").c_str(), FALSE);
    if (!CopyFileA(options_.restart.c_str(), (data + "prefs.txt").c_str(), FALSE)) {
        say("cannot copy %s over the preferences (error %lu)", options_.restart.c_str(), GetLastError());
        return;
    }
    say("starting the visualization again with %s", options_.restart.c_str());
    visualizeOnce();
}

void VisHost::visualizeOnce() {
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE); // this thread's message queue, before anyone posts
    module_->hwndParent = mainWindow_;
    initFailed_ = false;
    const auto initStart = std::chrono::steady_clock::now();
    const int init = module_->Init(module_);
    const double initMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - initStart).count();
    say("Init -> %d", init);
    say("Init took %.1f ms", initMs);
    if (init != 0) {
        initFailed_ = true;
        say("Init failed: the visualization does not start");
        return;
    }

    unsigned char spectrum[2][WINAMP_VIS_SAMPLES] = {};
    const int64_t start = nowMs();
    clock_.play(start);
    startMs_ = start;
    if (silence_)
        say("playback started: silence");
    else
        say("playback started: %s, %d Hz, %.1f s", options_.wav.c_str(), audio_.sampleRate,
            static_cast<double>(audio_.frames()) / audio_.sampleRate);
    SetEvent(started_);

    long frames = 0;
    bool endReported = false;
    for (;;) {
        if (!pumpVisMessages()) {
            say("WM_QUIT received after %ld Render calls", frames);
            break;
        }
        if (stop_) break;
        const int64_t now = nowMs();
        int64_t first = 0;
        int waitMs = 0;
        if (clock_.nextBlock(now, first, waitMs)) {
            module_->hwndParent = mainWindow_;
            module_->sRate = audio_.sampleRate;
            module_->nCh = 2;
            std::memcpy(module_->spectrumData, spectrum, sizeof spectrum);
            fillWaveform(audio_.samples, first, module_->waveformNch == 1 ? 1 : 2, module_->waveformData);
            ++frames;
            const int r = module_->Render(module_);
            ++renders_;
            if (r != 0) {
                say("Render stopped: it returned %d at call %ld", r, frames);
                break;
            }
            continue;
        }
        if (!endReported && clock_.finished(now)) {
            endReported = true;
            say("playback ended at %.1f s after %ld Render calls", (now - start) / 1000.0, frames);
            if (options_.seconds < 0) break;
        }
        const DWORD wait = waitMs < 0 || waitMs > 20 ? 20 : static_cast<DWORD>(waitMs);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
    }
    module_->Quit(module_);
    say("Quit");
}

HWND VisHost::visWindow() {
    ThreadWindowSearch search;
    EnumThreadWindows(visThreadId_, collectThreadWindow, reinterpret_cast<LPARAM>(&search));
    return search.visible ? search.visible : search.any;
}

// "at 4.5 s", or for a moment in Render calls "after 346 Render calls (4.6 s)".
std::string VisHost::moment(double at, long frame) const {
    char text[80];
    if (frame < 0)
        std::snprintf(text, sizeof text, "at %.1f s", at);
    else
        std::snprintf(text, sizeof text, "after %ld Render calls (%.1f s)", frame,
                      (nowMs() - startMs_) / 1000.0);
    return text;
}

void VisHost::pressKey(const VisKeyPress& key) {
    HWND hwnd = visWindow();
    const std::string when = moment(key.at, key.frame);
    if (!hwnd) {
        say("key %s %s: no visualization window", key.name.c_str(), when.c_str());
        return;
    }
    if (key.key == 0) {
        for (char c : key.text)
            PostMessageA(hwnd, WM_CHAR, static_cast<unsigned char>(c), 1);
        say("typed \"%s\" %s", key.text.c_str(), when.c_str());
        return;
    }
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(key.key, 0)) << 16;
    PostMessageA(hwnd, WM_KEYDOWN, key.key, 1 | scan);
    PostMessageA(hwnd, WM_KEYUP, key.key, 1 | scan | (1L << 30) | (1UL << 31));
    say("key %s %s", key.name.c_str(), when.c_str());
}

void VisHost::takeGrab(const VisGrab& grab) {
    HWND hwnd = visWindow();
    int w = 0, h = 0;
    std::string error = "no visualization window";
    const std::string when = moment(grab.at, grab.frame);
    if (hwnd && grabWindow(hwnd, grab.file, w, h, error))
        say("grabbed the visualization's window (%dx%d) into %s %s", w, h, grab.file.c_str(), when.c_str());
    else
        say("grab %s failed: %s", when.c_str(), error.c_str());
}

// The process's memory and handle counts, for soak runs that watch for growth.
void VisHost::printStats(double at) {
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                         sizeof memory);
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    say("stats at %.1f s: working set %lu KB, private %lu KB, handles %lu, GDI objects %lu, USER objects %lu",
        at, static_cast<unsigned long>(memory.WorkingSetSize / 1024),
        static_cast<unsigned long>(memory.PrivateUsage / 1024), static_cast<unsigned long>(handles),
        static_cast<unsigned long>(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)),
        static_cast<unsigned long>(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS)));
}

int VisHost::run(const std::string& pluginPath) {
    if (!createMainWindow()) {
        say("cannot create the main window (error %lu)", GetLastError());
        return 1;
    }
    HMODULE library = LoadLibraryA(pluginPath.c_str());
    if (!library) {
        say("cannot load %s (error %lu)", pluginPath.c_str(), GetLastError());
        return 1;
    }
    say("loaded %s", pluginPath.c_str());
    int rc = 0;
    auto fail = [&](const char* message) {
        say("%s", message);
        rc = 1;
    };
    winampVisGetHeaderType getHeader = reinterpret_cast<winampVisGetHeaderType>(
        reinterpret_cast<void*>(GetProcAddress(library, "winampVisGetHeader")));
    winampVisHeader* header = getHeader ? getHeader() : nullptr;
    if (!getHeader) {
        fail("not a visualization plug-in: no winampVisGetHeader export");
    } else if (!header) {
        fail("winampVisGetHeader returned no header");
    } else if (header->version != WINAMP_VIS_HEADER_VERSION) {
        say("header version 0x%x is not 0x%x", header->version, WINAMP_VIS_HEADER_VERSION);
        rc = 1;
    } else if (!(module_ = header->getModule ? header->getModule(0) : nullptr)) {
        fail("the plug-in has no module 0");
    } else if (!module_->Init || !module_->Render || !module_->Quit) {
        fail("module 0 lacks Init, Render or Quit");
    }
    if (rc != 0) {
        FreeLibrary(library);
        return rc;
    }
    say("header \"%s\", module 0 \"%s\"", header->description ? header->description : "",
        module_->description ? module_->description : "");
    module_->hwndParent = mainWindow_;
    module_->hDllInstance = library;
    module_->sRate = audio_.sampleRate;
    module_->nCh = 2;

    started_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    installDir_ = directoryOf(fullPath(pluginPath));
    std::thread boxes;
    if (options_.answerBoxes >= 0) boxes = std::thread([this] { answerBoxes(); });
    HANDLE thread = CreateThread(nullptr, 0, visThreadMain, this, 0, &visThreadId_);
    if (!thread) {
        say("cannot start the visualization thread (error %lu)", GetLastError());
        visDone_ = true;
        if (boxes.joinable()) boxes.join();
        FreeLibrary(library);
        return 1;
    }

    // The main thread: the window's messages and the timed events.
    size_t nextKey = 0, nextGrab = 0, nextStats = 0;
    std::vector<double> stats = options_.stats;
    std::sort(stats.begin(), stats.end());
    bool started = false;
    int64_t stopAsked = 0;
    for (;;) {
        int64_t now = nowMs();
        // Not while a second start (--restart) is on its way: its Init may take
        // longer than the time left of the first start's seconds.
        started = WaitForSingleObject(started_, 0) == WAIT_OBJECT_0;
        DWORD timeout = INFINITE;
        if (started) {
            const int64_t elapsed = now - startMs_;
            const long renders = renders_;
            auto due = [&](double at, long frame) {
                return frame >= 0 ? renders >= frame : at * 1000 <= elapsed;
            };
            while (nextKey < options_.keys.size() &&
                   due(options_.keys[nextKey].at, options_.keys[nextKey].frame))
                pressKey(options_.keys[nextKey++]);
            while (nextGrab < options_.grabs.size() &&
                   due(options_.grabs[nextGrab].at, options_.grabs[nextGrab].frame))
                takeGrab(options_.grabs[nextGrab++]);
            if (options_.frames > 0 && renders >= options_.frames && !stop_) {
                char why[64];
                std::snprintf(why, sizeof why, "%ld Render calls have returned", options_.frames);
                requestStop(why);
            }
            while (nextStats < stats.size() && stats[nextStats] * 1000 <= elapsed)
                printStats(stats[nextStats++]);
            if (options_.seconds > 0 && options_.seconds * 1000 <= elapsed) {
                char why[64];
                std::snprintf(why, sizeof why, "%g s have passed", options_.seconds);
                requestStop(why);
            }
            int64_t next = INT64_MAX;
            // Moments counted in Render calls are looked at every 10 ms.
            const bool byFrames = (nextKey < options_.keys.size() && options_.keys[nextKey].frame >= 0) ||
                                  (nextGrab < options_.grabs.size() && options_.grabs[nextGrab].frame >= 0) ||
                                  (options_.frames > 0 && !stop_);
            if (byFrames) next = elapsed + 10;
            if (nextKey < options_.keys.size() && options_.keys[nextKey].frame < 0)
                next = std::min<int64_t>(next, static_cast<int64_t>(options_.keys[nextKey].at * 1000));
            if (nextGrab < options_.grabs.size() && options_.grabs[nextGrab].frame < 0)
                next = std::min<int64_t>(next, static_cast<int64_t>(options_.grabs[nextGrab].at * 1000));
            if (nextStats < stats.size())
                next = std::min<int64_t>(next, static_cast<int64_t>(stats[nextStats] * 1000));
            if (options_.seconds > 0 && !stop_)
                next = std::min<int64_t>(next, static_cast<int64_t>(options_.seconds * 1000));
            if (next != INT64_MAX) timeout = static_cast<DWORD>(std::max<int64_t>(next - elapsed, 1));
        }
        if (stop_) {
            if (!stopAsked) stopAsked = now;
            if (now - stopAsked > kGiveUpMs) {
                say("the visualization did not end within %d s; giving up", kGiveUpMs / 1000);
                std::fflush(stdout);
                ExitProcess(1);
            }
            timeout = std::min<DWORD>(timeout, 100);
        }
        HANDLE handles[2] = {thread, started_};
        const DWORD count = started ? 1 : 2;
        const DWORD r = MsgWaitForMultipleObjects(count, handles, FALSE, timeout, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) break;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue; // the main window's end is handled at WM_DESTROY
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    visDone_ = true;
    if (boxes.joinable()) boxes.join();
    CloseHandle(thread);
    CloseHandle(started_);
    FreeLibrary(library);
    say("unloaded the plug-in");
    if (mainWindow_) DestroyWindow(mainWindow_);
    return initFailed_ ? 1 : 0;
}

std::string ansi(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], n, nullptr, nullptr);
    return out;
}

std::string exeDirectory() {
    char path[MAX_PATH * 4] = {0};
    GetModuleFileNameA(nullptr, path, sizeof path - 1);
    return directoryOf(path);
}

} // namespace

int main() {
    SetUnhandledExceptionFilter(reportCrash);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return 2;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(ansi(argv[i]));
    LocalFree(argv);

    VisHostOptions options;
    std::string error;
    if (!parseVisHostOptions(args, options, error)) {
        std::fprintf(stderr, "vis-host: %s\n%s", error.c_str(), kVisHostUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(kVisHostUsage, stdout);
        return 0;
    }

    // A plug-in given by name alone is looked for as LoadLibrary looks for it.
    const std::string plugin = options.plugin.empty()
                                   ? fullPath(exeDirectory() + ZELT_VISHOST_INSTALL_DIR "\\vis_Zelt.dll")
                                   : options.plugin;
    bool silence = false;
    if (options.wav.empty()) {
        const std::string demo = directoryOf(plugin) + "data\\music\\demo.wav";
        if (fileExists(demo))
            options.wav = demo;
        else
            silence = true;
    }
    WavAudio audio;
    if (silence) {
        audio.sampleRate = 44100;
    } else if (!readWavFile(options.wav, audio, error)) {
        std::fprintf(stdout, "vis-host: %s\n", error.c_str());
        return 1;
    }
    VisHost host(options, std::move(audio), silence);
    return host.run(plugin);
}
