// The add-ons: loaded by path (header filled, InitProc called with the controller),
// the last one's ConfigProc driven through the dialog driver, DeinitProc, and the
// libraries freed along with the callbacks they registered.
#include "tools/aimp-host/AimpHostInternal.h"

#include <algorithm>
#include <cstdint>

using namespace aimphost;

namespace {

// Reads SizeOfImage from the PE headers, which start at the module handle; together with the base
// it bounds every address inside the loaded library.
size_t moduleSize(HMODULE module) {
    BYTE* base = reinterpret_cast<BYTE*>(module);
    auto* nt =
        reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    return nt->OptionalHeader.SizeOfImage;
}

} // namespace

// Returns false only when the library or its header is missing; a failing InitProc is logged, but
// the add-on stays in the list as running.
bool AimpHost::loadAddon(const std::string& path, std::string& error) {
    HMODULE module = LoadLibraryW(aimpHostWide(path).c_str());
    if (!module) {
        error = "cannot load " + path;
        return false;
    }
    auto query = reinterpret_cast<AIMP2QueryAddonProc>(
        reinterpret_cast<void*>(GetProcAddress(module, "AIMP_QueryAddon")));
    // The header belongs to the add-on; the host only writes the module handle into it.
    AIMP2AddonHeader* header = query ? query() : nullptr;
    if (!header) {
        FreeLibrary(module);
        error = path + " is not an AIMP2 add-on (no AIMP_QueryAddon or no header)";
        return false;
    }
    if (fakeDesktop_) fakeDesktopImports(this, module);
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
    // Added before InitProc runs, so callbacks that the add-on registers during init are still
    // dropped when this library is unloaded.
    addons_.push_back(addon);
    const BOOL result = header->InitProc ? header->InitProc(&controller_.iface) : FALSE;
    note(format("InitProc -> %d", result));
    return true;
}

int AimpHost::config(const std::vector<std::string>& actions) {
    // Only the most recently loaded add-on is configured.
    if (addons_.empty() || !addons_.back().header->ConfigProc) {
        note("ConfigProc: no add-on");
        return 0;
    }
    // The dialog driver is started before ConfigProc and stopped after it returns, so it runs for
    // the whole call.
    startDialogDriver(this, actions);
    const int result = addons_.back().header->ConfigProc(0, main_);
    stopDialogDriver();
    note(format("ConfigProc -> %d", result));
    return result;
}

void AimpHost::deinit(Addon& addon) {
    // running is cleared first, so DeinitProc runs at most once per add-on, even when deinitAddons
    // is called again.
    if (!addon.running) return;
    addon.running = false;
    if (addon.header->DeinitProc) addon.header->DeinitProc();
    note("DeinitProc");
}

void AimpHost::deinitAddons() {
    // Reverse load order: the last add-on loaded is deinitialised first.
    for (auto it = addons_.rbegin(); it != addons_.rend(); ++it)
        deinit(*it);
}

void AimpHost::unloadAddons() {
    deinitAddons();
    // Runs between deinit and FreeLibrary, while every library is still loaded.
    pump(0);
    for (auto it = addons_.rbegin(); it != addons_.rend(); ++it) {
        // Callbacks into a library that goes away are dropped with it.
        const uintptr_t lo = reinterpret_cast<uintptr_t>(it->module);
        // A procedure belongs to this library when it lies in [base, base + size): a module at
        // 0x10000000 of size 0x20000 drops procedures from 0x10000000 up to 0x1001FFFF.
        const uintptr_t hi = lo + moduleSize(it->module);
        {
            // This is the same lock registerCallback takes when it appends.
            std::lock_guard<std::mutex> lock(callbackMutex_);
            callbacks_.erase(std::remove_if(callbacks_.begin(), callbacks_.end(),
                                            [&](const Callback& c) {
                                                const uintptr_t p = reinterpret_cast<uintptr_t>(c.proc);
                                                return p >= lo && p < hi;
                                            }),
                             callbacks_.end());
        }
        // The library is freed only after its callbacks are gone, so no registered procedure
        // points into an unloaded image.
        FreeLibrary(it->module);
    }
    addons_.clear();
}
