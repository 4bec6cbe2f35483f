// The simulated workstation lock: an add-on's imports of OpenDesktopA, SwitchDesktop
// and CloseDesktop are redirected to fakes that answer for the host, so a test can
// lock and unlock the workstation and count the desktops opened and closed.
#include "tools/aimp-host/AimpHostInternal.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace aimphost {

namespace {

// Redirects a module's imports of `name` from `dll` to `replacement`.
bool patchImport(HMODULE module, const char* dll, const char* name, void* replacement) {
    // Walks the module's import directory: for each descriptor naming dll (compared without case),
    // it steps the name thunks and the address thunks together, so the address slot at the same
    // position as a matching name is the one the module calls through.
    BYTE* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // A module with no import directory has nothing to redirect.
    if (!dir.VirtualAddress) return false;
    bool found = false;
    for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name;
         ++imp) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + imp->Name), dll) != 0) continue;
        // Without the name table the address slots cannot be matched to names, so such descriptors
        // are skipped.
        if (!imp->OriginalFirstThunk) continue;
        auto* thunk = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
        for (; names->u1.AddressOfData; ++thunk, ++names) {
            // Imports by ordinal carry no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) continue;
            DWORD old = 0;
            // The import address table may not be writable; the slot is made writable for the one
            // write and its previous protection is put back.
            VirtualProtect(&thunk->u1.Function, sizeof thunk->u1.Function, PAGE_READWRITE, &old);
            thunk->u1.Function = reinterpret_cast<uintptr_t>(replacement);
            VirtualProtect(&thunk->u1.Function, sizeof thunk->u1.Function, old, &old);
            found = true;
        }
    }
    // True when at least one slot was redirected; every matching slot is patched, not just the
    // first.
    return found;
}

// The host the fakes answer for, set by fakeDesktopImports and cleared by forgetDesktopHost; while
// it is null every fake fails.
std::atomic<AimpHost*> g_desktopHost{nullptr};
// A fixed non-null handle that only fakeOpenDesktopA hands out; the other two fakes reject any
// other handle.
HDESK const kFakeDesktop = reinterpret_cast<HDESK>(static_cast<uintptr_t>(0x5EED0));

HDESK WINAPI fakeOpenDesktopA(LPCSTR name, DWORD flags, BOOL inherit, ACCESS_MASK access) {
    AimpHost* host = g_desktopHost;
    if (!host) return nullptr;
    // Only the exact call OpenDesktopA("default", 0, FALSE, DESKTOP_SWITCHDESKTOP) succeeds; any
    // other argument is logged and the open fails.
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
    // Switching fails while the host reports itself locked, which is what the add-on reads as a
    // locked workstation.
    return host->locked() ? FALSE : TRUE;
}

BOOL WINAPI fakeCloseDesktop(HDESK desk) {
    AimpHost* host = g_desktopHost;
    if (!host || desk != kFakeDesktop) return FALSE;
    AimpHost::Impl::desktopClosed(host);
    return TRUE;
}

} // namespace

void fakeDesktopImports(AimpHost* host, HMODULE module) {
    // The host is stored before patching so a fake called at once sees it; a later call replaces
    // the host for every module patched so far.
    g_desktopHost = host;
    patchImport(module, "user32.dll", "OpenDesktopA", reinterpret_cast<void*>(fakeOpenDesktopA));
    patchImport(module, "user32.dll", "SwitchDesktop", reinterpret_cast<void*>(fakeSwitchDesktop));
    patchImport(module, "user32.dll", "CloseDesktop", reinterpret_cast<void*>(fakeCloseDesktop));
}

void forgetDesktopHost(AimpHost* host) {
    AimpHost* self = host;
    // Clears the host only when it is still this one, so a host that replaced it stays in place.
    g_desktopHost.compare_exchange_strong(self, nullptr);
}

} // namespace aimphost
