// Orrery: asks the player to switch to a random visualization, either on every
// host event 2 ("Met" = 0) or on every tick of a timer of "Time" seconds
// ("Met" = 1); any other method never switches. The settings live in
// "aimp_orrery.ini" in the current directory at start and are written back at stop.
#include "sdk/Guard.h"
#include "aimp/OwnModule.h"
#include "aimp/visual-shuffle/resource.h"
#include "hosts/Aimp2.h"

#include <atomic>
#include <string>
#include <vector>

namespace {

const char kName[] = "Orrery 0.1a";
const char kAuthor[] = "The Zelt developers";
const char kSection[] = "Orrery";
const UINT_PTR kTimerId = 555; // asked for; a thread timer gets the id SetTimer returns

const char* AIMP2_CALL nameProc();
const char* AIMP2_CALL authorProc();
BOOL AIMP2_CALL initProc(IAIMP2Controller* controller);
int AIMP2_CALL configProc(DWORD, HWND parent);
BOOL AIMP2_CALL deinitProc();

AIMP2AddonHeader g_header = {0, nullptr, nameProc, authorProc, initProc, configProc, deinitProc};

std::string g_ini;
// Our own reference from start to stop. The event procedure stays registered after
// stop (the host has no way to remove it) and does nothing once this is cleared.
std::atomic<IAIMP2Controller*> g_controller{nullptr};
UINT g_time = 60;          // seconds
std::atomic<int> g_met{0}; // 0: on event 2; 1: on the timer; other: never
UINT_PTR g_timer = 0;

void switchVisual() {
    IAIMP2Controller* controller = g_controller;
    if (controller) controller->vtbl->RunCommand(controller, AIMP2_COMMAND_RANDOMVIS);
}

void AIMP2_CALL eventProc(DWORD, DWORD) {
    guardedVoid([] {
        if (g_met == 0) switchVisual();
    });
}

void CALLBACK timerProc(HWND, UINT, UINT_PTR, DWORD) {
    guardedVoid([] {
        if (g_met == 1) switchVisual();
    });
}

std::string currentDirectory() {
    const DWORD size = GetCurrentDirectoryA(0, nullptr);
    std::vector<char> buffer(size + 1, '\0');
    const DWORD got = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    return got > 0 && got < buffer.size() ? std::string(buffer.data(), got) : std::string();
}

INT_PTR CALLBACK aboutProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_CLOSE || (msg == WM_COMMAND && wp == 1)) EndDialog(dlg, 0);
    return FALSE;
}

const char* AIMP2_CALL nameProc() { return kName; }
const char* AIMP2_CALL authorProc() { return kAuthor; }

BOOL AIMP2_CALL initProc(IAIMP2Controller* controller) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        g_ini = currentDirectory() + "\\aimp_orrery.ini";
        if (controller) controller->vtbl->AddRef(controller);
        IAIMP2Controller* previous = g_controller.exchange(controller);
        if (previous) previous->vtbl->Release(previous);
        g_time = GetPrivateProfileIntA(kSection, "Time", 60, g_ini.c_str());
        g_met = static_cast<int>(GetPrivateProfileIntA(kSection, "Met", 0, g_ini.c_str()));
        g_timer = SetTimer(nullptr, kTimerId, g_time * 1000u, timerProc);
        if (controller)
            controller->vtbl->RegisterCallback(
                controller, AIMP2_EVENT_2, eventProc,
                static_cast<DWORD>(reinterpret_cast<uintptr_t>(g_header.moduleHandle)));
        return TRUE;
    });
}

int AIMP2_CALL configProc(DWORD, HWND parent) {
    return guarded<int>(-1, [&] {
        HINSTANCE instance = g_header.moduleHandle ? g_header.moduleHandle : ownModule();
        return static_cast<int>(
            DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_ORRERY), parent, aboutProc, 0));
    });
}

BOOL AIMP2_CALL deinitProc() {
    return guarded<BOOL>(FALSE, []() -> BOOL {
        char text[16];
        wsprintfA(text, "%d", static_cast<int>(g_met));
        WritePrivateProfileStringA(kSection, "Met", text, g_ini.c_str());
        wsprintfA(text, "%d", static_cast<int>(g_time));
        WritePrivateProfileStringA(kSection, "Time", text, g_ini.c_str());
        if (g_timer) KillTimer(nullptr, g_timer);
        g_timer = 0;
        IAIMP2Controller* controller = g_controller.exchange(nullptr);
        if (controller) controller->vtbl->Release(controller);
        return TRUE;
    });
}

} // namespace

extern "C" AIMP2AddonHeader* AIMP2_CALL AIMP_QueryAddon() { return &g_header; }
