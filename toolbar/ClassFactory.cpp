/*
 * Serves the class object for DBMarlo as one lazily created instance that lives until releaseAll
 * deletes it at module detach. Reference counts do not govern its lifetime, and creation requests
 * go straight to DBMarlo::create.
 */
#include "toolbar/ClassFactory.h"
#include "toolbar/DBMarlo.h"
#include "toolbar/Module.h"

namespace {
ClassFactory* theFactory = nullptr;
} // namespace

ClassFactory* ClassFactory::get() {
    if (!theFactory) theFactory = new ClassFactory;
    return theFactory;
}

void ClassFactory::releaseAll() {
    delete theFactory;
    theFactory = nullptr;
}

// --- IUnknown ---

STDMETHODIMP ClassFactory::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// Fixed counts: AddRef and Release change nothing, so no caller's Release ever frees the factory.
STDMETHODIMP_(ULONG) ClassFactory::AddRef() { return 2; }
STDMETHODIMP_(ULONG) ClassFactory::Release() { return 1; }

// --- IClassFactory ---

STDMETHODIMP ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
    // An exception escaping from creation is reported as E_OUTOFMEMORY with the out pointer
    // cleared.
    try {
        return DBMarlo::create(outer, iid, object);
    } catch (...) {
        if (object) *object = nullptr;
        return E_OUTOFMEMORY;
    }
}

STDMETHODIMP ClassFactory::LockServer(BOOL lock) {
    if (lock)
        Module::lock();
    else
        Module::unlock();
    return S_OK;
}
