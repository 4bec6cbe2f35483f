// The controller and the classic player that the host hands to its add-ons: their
// methods (AimpHost::Impl) and interface tables. Every call a plug-in makes is logged.
#include "tools/aimp-host/AimpHostInternal.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace aimphost;

// No further interfaces are offered: out is nulled and E_NOINTERFACE is returned for every IID.
HRESULT AIMP2_CALL AimpHost::Impl::queryInterface(IAIMP2Controller*, const IID*, void** out) {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
}

// controllerRefs_ is only a counter for the log; nothing is freed when it drops.
ULONG AIMP2_CALL AimpHost::Impl::addRef(IAIMP2Controller* c) {
    return static_cast<ULONG>(++of(c)->controllerRefs_);
}

// A count that falls below 1 is logged as one release too many, and the value is still returned.
ULONG AIMP2_CALL AimpHost::Impl::release(IAIMP2Controller* c) {
    const long left = --of(c)->controllerRefs_;
    if (left < 1) of(c)->note("Controller released more often than referenced");
    return static_cast<ULONG>(left);
}

// Fills each vtable slot the host does not implement, returning 0.
int AIMP2_CALL AimpHost::Impl::unused(IAIMP2Controller*) { return 0; }

// The call is logged even when a null proc refuses it; accepted callbacks are appended under
// callbackMutex_ and stay until unloadAddons drops them by address.
BOOL AIMP2_CALL AimpHost::Impl::registerCallback(IAIMP2Controller* c, int id, AIMP2EventProc proc,
                                                 DWORD user) {
    AimpHost* host = of(c);
    host->note(format("RegisterCallback %d user 0x%08lX", id, user));
    if (!proc) return FALSE;
    std::lock_guard<std::mutex> lock(host->callbackMutex_);
    host->callbacks_.push_back({id, proc, user});
    return TRUE;
}

int AIMP2_CALL AimpHost::Impl::queryStatus(IAIMP2Controller* c, int id) {
    AimpHost* host = of(c);
    // playState_ is the value that resume and pause switch between 1 and 2.
    if (id == AIMP2_STATUS_PLAYSTATE) {
        const int state = host->playState_;
        host->note(format("QueryStatus 4 -> %d", state));
        return state;
    }
    if (id == AIMP2_STATUS_MAINWINDOW) {
        host->note("QueryStatus 42 -> main window");
        // The main window handle is returned through the interface's int result.
        return static_cast<int>(reinterpret_cast<intptr_t>(host->main_));
    }
    host->note(format("QueryStatus %d -> 0", id));
    return 0;
}

BOOL AIMP2_CALL AimpHost::Impl::runCommand(IAIMP2Controller* c, int command) {
    AimpHost* host = of(c);
    host->note(format("RunCommand %d", command));
    // Only minimise acts; every other command is logged and still reported as done.
    if (command == AIMP2_COMMAND_MINIMIZE && host->main_) ShowWindowAsync(host->main_, SW_MINIMIZE);
    return TRUE;
}

BOOL AIMP2_CALL AimpHost::Impl::queryPath(IAIMP2Controller* c, wchar_t* buffer, int size) {
    AimpHost* host = of(c);
    host->note("QueryPath -> " + aimpHostUtf8(host->path_));
    if (!buffer || size <= 0) return FALSE;
    // At most size - 1 characters are copied, then a terminator: with size 8 and a 20-character
    // path, 7 characters and a zero are written.
    const size_t n = std::min(host->path_.size(), static_cast<size_t>(size - 1));
    std::copy(host->path_.begin(), host->path_.begin() + static_cast<std::ptrdiff_t>(n), buffer);
    buffer[n] = L'\0';
    return TRUE;
}

BOOL AIMP2_CALL AimpHost::Impl::queryObject(IAIMP2Controller* c, int id, void** out) {
    AimpHost* host = of(c);
    if (!out) return FALSE;
    // The player is handed out only when offerPlayer_ is set, and each hand-out counts one
    // reference for playerRelease to balance.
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

HRESULT AIMP2_CALL AimpHost::Impl::playerQueryInterface(IAIMPClassicPlayer*, const IID*, void** out) {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
}

ULONG AIMP2_CALL AimpHost::Impl::playerAddRef(IAIMPClassicPlayer* p) {
    return static_cast<ULONG>(++of(p)->playerRefs_);
}

ULONG AIMP2_CALL AimpHost::Impl::playerRelease(IAIMPClassicPlayer* p) {
    const long left = --of(p)->playerRefs_;
    if (left < 1) of(p)->note("Player released more often than referenced");
    return static_cast<ULONG>(left);
}

int AIMP2_CALL AimpHost::Impl::playerUnused(IAIMPClassicPlayer*) { return 0; }

int AIMP2_CALL AimpHost::Impl::resume(IAIMPClassicPlayer* p) {
    AimpHost* host = of(p);
    host->note("Resume");
    int paused = 2;
    // Resume only moves 2 to 1, and pause only 1 to 2, each in one atomic compare-exchange; from
    // any other state nothing changes and 0 is returned.
    host->playState_.compare_exchange_strong(paused, 1);
    return 0;
}

int AIMP2_CALL AimpHost::Impl::pause(IAIMPClassicPlayer* p) {
    AimpHost* host = of(p);
    host->note("Pause");
    int playing = 1;
    host->playState_.compare_exchange_strong(playing, 2);
    return 0;
}

// Position decides the slot, so the order must match IAIMP2ControllerVtbl: counting from 0,
// registerCallback is slot 4, queryStatus 6, runCommand 21, queryPath 23 and queryObject 29.
const IAIMP2ControllerVtbl AimpHost::Impl::kControllerVtbl = {
    queryInterface, addRef, release, unused, registerCallback, unused,      queryStatus, unused,
    unused,         unused, unused,  unused, unused,           unused,      unused,      unused,
    unused,         unused, unused,  unused, unused,           runCommand,  unused,      queryPath,
    unused,         unused, unused,  unused, unused,           queryObject,
};
// Ten slots: the three IUnknown entries, two unused, resume at 5, pause at 6, then three unused.
const IAIMPClassicPlayerVtbl AimpHost::Impl::kPlayerVtbl = {
    playerQueryInterface, playerAddRef, playerRelease, playerUnused, playerUnused, resume, pause,
    playerUnused,         playerUnused, playerUnused,
};
