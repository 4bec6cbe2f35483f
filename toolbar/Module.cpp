/*
 * Holds the module's instance handle and lock count and exports the DLL entry points.
 * DllGetClassObject serves the single class factory, and DllCanUnloadNow consults only the lock
 * count. DllMain records the handle on attach and, on detach, frees the factory and the window
 * classes.
 */
#include "toolbar/Module.h"
#include "toolbar/BandWindow.h"
#include "toolbar/ClassFactory.h"
#include "MarloDeskband_h.h"

namespace {
HINSTANCE moduleInstance = nullptr;
volatile LONG moduleLocks = 0;
} // namespace

namespace Module {

HINSTANCE instance() { return moduleInstance; }
void lock() { InterlockedIncrement(&moduleLocks); }
void unlock() { InterlockedDecrement(&moduleLocks); }
LONG lockCount() { return moduleLocks; }

bool fileName(wchar_t* path, DWORD size) {
    DWORD n = GetModuleFileNameW(moduleInstance, path, size);
    // A result equal to size means the path was truncated, so it counts as failure.
    return n > 0 && n < size;
}

} // namespace Module

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        moduleInstance = instance;
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        ClassFactory::releaseAll();
        // A process that is ending takes its classes with it.
        if (!reserved) unregisterBandClasses(instance);
    }
    return TRUE;
}

extern "C" HRESULT WINAPI DllCanUnloadNow() { return Module::lockCount() == 0 ? S_OK : S_FALSE; }

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    try {
        // Only CLSID_DBMarlo is served; every other class id is refused before the factory is
        // created.
        if (!IsEqualCLSID(clsid, CLSID_DBMarlo)) return CLASS_E_CLASSNOTAVAILABLE;
        return ClassFactory::get()->QueryInterface(iid, object);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
