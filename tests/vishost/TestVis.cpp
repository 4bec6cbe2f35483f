// testvis.dll: a visualization plug-in for testing the stand-in Winamp host.
// It records what the host does to it in files of a folder named by the
// environment (ZELT_TESTVIS_RECORD): calls.txt, one line per call and event,
// and wave.bin, the 2 x 576 waveform bytes of every Render call in turn.
//
// Told by the environment, it can return a value from Init (ZELT_TESTVIS_INIT),
// return non-zero from Render call N of its first start (ZELT_TESTVIS_STOP_AT),
// take M ms over every Init after the first (ZELT_TESTVIS_SLOW_RESTART), post WM_QUIT in
// call N (ZELT_TESTVIS_QUIT_AT), talk to the player's window in call N
// (ZELT_TESTVIS_ASK_AT) and ask for one waveform channel (ZELT_TESTVIS_CHANNELS).
// Its window, created at Init, records the keys it gets and is painted in one
// colour (kTestVisColour) so that pictures of it can be checked.
#include "hosts/WinampMessages.h"
#include "hosts/WinampVis.h"
#include "tests/vishost/TestVis.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HINSTANCE instance;
FILE* calls;
FILE* wave;
HWND window;
int renderCalls;
int stopAt, quitAt, askAt;
int inits;

int envInt(const char* name, int fallback) {
    char value[32] = {0};
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::atoi(value) : fallback;
}

void record(const char* format, ...) {
    if (!calls) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(calls, format, args);
    va_end(args);
    std::fputc('\n', calls);
    std::fflush(calls);
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_KEYDOWN:
        record("Key down %u", static_cast<unsigned>(wParam));
        return 0;
    case WM_KEYUP:
        record("Key up %u", static_cast<unsigned>(wParam));
        return 0;
    case WM_ERASEBKGND: {
        RECT rc;
        GetClientRect(hwnd, &rc);
        HBRUSH brush = CreateSolidBrush(kTestVisColour);
        FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
        DeleteObject(brush);
        return 1;
    }
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

LRESULT ask(HWND player, WPARAM wParam, LPARAM lParam) {
    return SendMessageA(player, WM_USER, wParam, lParam);
}

// One conversation with the player, as the band and the script commands hold it.
void talkToPlayer(HWND player) {
    const LRESULT playing = ask(player, 0, WINAMP_IPC_ISPLAYING);
    const LRESULT position = ask(player, 0, WINAMP_IPC_GETOUTPUTTIME);
    const LRESULT length = ask(player, 1, WINAMP_IPC_GETOUTPUTTIME);
    ask(player, 1500, WINAMP_IPC_JUMPTOTIME);
    const LRESULT seeked = ask(player, 0, WINAMP_IPC_GETOUTPUTTIME);
    SendMessageA(player, WM_COMMAND, WINAMP_BUTTON_PAUSE, 0);
    const LRESULT paused = ask(player, 0, WINAMP_IPC_ISPLAYING);
    SendMessageA(player, WM_COMMAND, WINAMP_BUTTON_PLAY, 0);
    const LRESULT resumed = ask(player, 0, WINAMP_IPC_ISPLAYING);
    PostMessageA(player, WM_COMMAND, WINAMP_TOGGLE_VISUALIZATION, 0);
    PostMessageA(player, WM_COMMAND, WINAMP_BUTTON_NEXT, 0);
    record("Ask playing=%ld position=%ld length=%ld seeked=%ld paused=%ld resumed=%ld",
           static_cast<long>(playing), static_cast<long>(position), static_cast<long>(length),
           static_cast<long>(seeked), static_cast<long>(paused), static_cast<long>(resumed));
}

int init(winampVisModule* module) {
    char folder[MAX_PATH] = {0};
    const DWORD n = GetEnvironmentVariableA("ZELT_TESTVIS_RECORD", folder, sizeof folder);
    if (n > 0 && n < sizeof folder) {
        std::string base = folder;
        if (base.back() != '\\' && base.back() != '/') base += '\\';
        calls = std::fopen((base + "calls.txt").c_str(), "w");
        wave = std::fopen((base + "wave.bin").c_str(), "wb");
    }
    renderCalls = 0;
    stopAt = ++inits == 1 ? envInt("ZELT_TESTVIS_STOP_AT", 0) : 0;
    if (inits > 1) Sleep(static_cast<DWORD>(envInt("ZELT_TESTVIS_SLOW_RESTART", 0)));
    quitAt = envInt("ZELT_TESTVIS_QUIT_AT", 0);
    askAt = envInt("ZELT_TESTVIS_ASK_AT", 0);
    module->waveformNch = envInt("ZELT_TESTVIS_CHANNELS", 2);

    char parentClass[64] = "none";
    if (module->hwndParent) GetClassNameA(module->hwndParent, parentClass, sizeof parentClass);
    record("Init thread=%lu parentThread=%lu parentClass=%s instance=%s", GetCurrentThreadId(),
           module->hwndParent ? GetWindowThreadProcessId(module->hwndParent, nullptr) : 0UL, parentClass,
           module->hDllInstance == instance ? "ok" : "wrong");

    const int result = envInt("ZELT_TESTVIS_INIT", 0);
    if (result != 0) return result;

    WNDCLASSA wc = {};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.lpszClassName = "ZeltTestVis";
    RegisterClassA(&wc);
    // A pop-up shown without activation: Wine destroys it without waiting for a window manager.
    const DWORD style = WS_POPUP | WS_BORDER;
    RECT frame = {0, 0, kTestVisWidth, kTestVisHeight};
    AdjustWindowRect(&frame, style, FALSE);
    window = CreateWindowExA(0, "ZeltTestVis", "Test visualization", style, 20, 20, frame.right - frame.left,
                             frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    return 0;
}

int render(winampVisModule* module) {
    ++renderCalls;
    record("Render %d thread=%lu rate=%d channels=%d", renderCalls, GetCurrentThreadId(), module->sRate,
           module->nCh);
    if (wave) {
        std::fwrite(module->waveformData, sizeof module->waveformData, 1, wave);
        std::fflush(wave);
    }
    if (renderCalls == askAt) talkToPlayer(module->hwndParent);
    if (renderCalls == quitAt) PostQuitMessage(0);
    return renderCalls == stopAt ? 7 : 0;
}

void quit(winampVisModule*) {
    record("Quit thread=%lu", GetCurrentThreadId());
    if (window) DestroyWindow(window);
    window = nullptr;
    UnregisterClassA("ZeltTestVis", instance);
    if (calls) std::fclose(calls);
    if (wave) std::fclose(wave);
    calls = wave = nullptr;
}

void config(winampVisModule*) {}

char headerText[] = "Zelt test visualization";
char moduleText[] = "Recorder";

winampVisModule* getModule(int index);

winampVisHeader header = {WINAMP_VIS_HEADER_VERSION, headerText, getModule};
winampVisModule visModule = {moduleText, nullptr, nullptr, 0,      0,    0,      0,    0,
                             2,          {},      {},      config, init, render, quit, nullptr};

winampVisModule* getModule(int index) { return index == 0 ? &visModule : nullptr; }

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE dll, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) instance = dll;
    return TRUE;
}

extern "C" winampVisHeader* winampVisGetHeader() { return &header; }
