// Stillgate: keeps the player paused while the workstation is locked. A worker
// thread looks at the lock state four times a second; when a lock begins while
// the player plays it pauses playback, and when the lock ends it resumes playback
// that it paused itself.
//
// The lock test opens the "default" desktop and tries to switch to it: while the
// workstation is locked the secure desktop is the input desktop and the switch
// fails. Tests swap the three desktop functions from the host side (the stand-in
// host redirects this library's imports), so the library has no test switch.
#include "sdk/Guard.h"
#include "hosts/Aimp2.h"

#include <atomic>

namespace {

const char kName[] = "Stillgate v1.2";
const char kAuthor[] = "The Zelt developers";

// The worker thread and what it owns: its own references to the controller (taken
// before the thread runs) and to the player (obtained by the thread at its start).
struct TLockThread {
    IAIMP2Controller* controller = nullptr;
    IAIMPClassicPlayer* player = nullptr;
    std::atomic<bool> terminated{false};
    HANDLE handle = nullptr;
};

TLockThread* g_thread = nullptr; // the running worker, from InitProc to DeinitProc

bool workstationLocked() {
    HDESK desk = OpenDesktopA("default", 0, FALSE, DESKTOP_SWITCHDESKTOP);
    if (!desk) return false;
    const BOOL switched = SwitchDesktop(desk);
    CloseDesktop(desk);
    return !switched;
}

void lockLoop(TLockThread* t) {
    void* player = nullptr;
    t->controller->vtbl->QueryObject(t->controller, AIMP2_OBJECT_PLAYER, &player);
    t->player = static_cast<IAIMPClassicPlayer*>(player);

    bool pausedByLock = false;
    int stateAtLock = 0;
    while (!t->terminated) {
        const bool locked = workstationLocked();
        if (locked && !pausedByLock) {
            stateAtLock = t->controller->vtbl->QueryStatus(t->controller, AIMP2_STATUS_PLAYSTATE);
            if (stateAtLock == 1 && t->player) t->player->vtbl->Pause(t->player);
            pausedByLock = true; // also when nothing was paused: one status query per lock
        } else if (!locked && pausedByLock) {
            if (stateAtLock == 1 && t->player) t->player->vtbl->Resume(t->player);
            pausedByLock = false;
        }
        Sleep(250);
    }
}

DWORD WINAPI lockThreadMain(void* param) {
    guardedVoid([&] { lockLoop(static_cast<TLockThread*>(param)); });
    return 0;
}

const char* AIMP2_CALL nameProc() { return kName; }
const char* AIMP2_CALL authorProc() { return kAuthor; }

BOOL AIMP2_CALL initProc(IAIMP2Controller* controller) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (g_thread || !controller) return FALSE;
        TLockThread* t = new TLockThread();
        controller->vtbl->AddRef(controller);
        t->controller = controller;
        t->handle = CreateThread(nullptr, 0, lockThreadMain, t, 0, nullptr);
        if (!t->handle) {
            controller->vtbl->Release(controller);
            delete t;
            return FALSE;
        }
        g_thread = t;
        return TRUE;
    });
}

int AIMP2_CALL configProc(DWORD, HWND parent) {
    return guarded<int>(0, [&] { return MessageBoxA(parent, "No config.", kName, MB_OK); });
}

// Stops the worker, waits until it has left its loop (about one sleep period),
// then drops both references. Playback paused by a lock that is still on stays paused.
BOOL AIMP2_CALL deinitProc() {
    return guarded<BOOL>(FALSE, []() -> BOOL {
        TLockThread* t = g_thread;
        if (!t) return FALSE;
        g_thread = nullptr;
        t->terminated = true;
        WaitForSingleObject(t->handle, INFINITE);
        CloseHandle(t->handle);
        if (t->player) t->player->vtbl->Release(t->player);
        t->controller->vtbl->Release(t->controller);
        delete t;
        return TRUE;
    });
}

AIMP2AddonHeader g_header = {1, nullptr, nameProc, authorProc, initProc, configProc, deinitProc};

} // namespace

extern "C" AIMP2AddonHeader* AIMP2_CALL AIMP_QueryAddon() { return &g_header; }
