/*
 * Implements the desk band object. A non-delegating inner unknown holds the reference count, and
 * the IUnknown methods of every other interface forward to outer_, which is either the aggregator
 * or the inner unknown itself. create builds the object and hands out its first interface. SetSite
 * then builds the BandWindow under the site's window, and GetWindow and ShowDW act on that
 * window's toolbar. IDispatch calls use type information that is loaded once and cached, and each
 * live object holds one module lock.
 */
#include "toolbar/DBMarlo.h"
#include "toolbar/Module.h"
#include <new>

namespace {
const wchar_t kBandTitle[] = L"Plinthe";

// Which of the four interface tables serves a requested interface. The order
// of the rows is the order in which the request is compared.
enum Table { kDBMarloTable, kDeskBandTable, kObjectWithSiteTable, kPersistStreamTable };
struct InterfaceEntry {
    const IID* iid;
    Table table;
};
// Inner::QueryInterface scans this table top to bottom and the first matching IID wins; IDispatch
// is answered with the IDBMarlo pointer.
const InterfaceEntry kInterfaces[] = {
    {&IID_IDBMarlo, kDBMarloTable},
    {&IID_IOleWindow, kDeskBandTable},
    {&IID_IDockingWindow, kDeskBandTable},
    {&IID_IObjectWithSite, kObjectWithSiteTable},
    {&IID_IDeskBand, kDeskBandTable},
    {&IID_IPersist, kPersistStreamTable},
    {&IID_IPersistStream, kPersistStreamTable},
    {&IID_IDispatch, kDBMarloTable},
};
} // namespace

HRESULT DBMarlo::create(IUnknown* outer, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // An aggregator can only ask for the inner unknown.
    if (outer && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    // The temporary AddRef keeps the count at 1 during QueryInterface, so the closing Release
    // frees the object exactly when the query fails. On success the count goes 0, 1, 2, 1 and the
    // caller owns the remaining reference; on failure it goes 0, 1, 0 and the object is deleted.
    DBMarlo* band = new (std::nothrow) DBMarlo(outer);
    if (!band) return E_OUTOFMEMORY;
    band->inner_.AddRef();
    HRESULT hr = band->inner_.QueryInterface(iid, object);
    band->inner_.Release();
    return hr;
}

// Without an aggregator, outer_ points at inner_, so the delegating IUnknown methods land on the
// object's own count.
DBMarlo::DBMarlo(IUnknown* outer) : outer_(outer ? outer : &inner_) {
    inner_.self = this;
    Module::lock();
}

// The windows go with the object: band window, toolbar (image list first),
// display panel.
DBMarlo::~DBMarlo() {
    delete band_;
    if (site_) site_->Release();
    if (typeInfo_) typeInfo_->Release();
    Module::unlock();
}

// --- the inner unknown ---

STDMETHODIMP DBMarlo::Inner::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // IUnknown yields the inner unknown itself, which gives the object one identity even when it
    // is aggregated.
    if (IsEqualIID(iid, IID_IUnknown)) {
        *object = static_cast<IUnknown*>(this);
    } else {
        for (const InterfaceEntry& e : kInterfaces) {
            if (!IsEqualIID(iid, *e.iid)) continue;
            switch (e.table) {
            case kDBMarloTable:
                *object = static_cast<IDBMarlo*>(self);
                break;
            case kDeskBandTable:
                *object = static_cast<IDeskBand*>(self);
                break;
            case kObjectWithSiteTable:
                *object = static_cast<IObjectWithSite*>(self);
                break;
            case kPersistStreamTable:
                *object = static_cast<IPersistStream*>(self);
                break;
            }
            break;
        }
    }
    if (!*object) return E_NOINTERFACE;
    // The AddRef goes through the returned interface, and for table entries that delegates to
    // outer_, so when aggregated it is the aggregator's count that rises.
    static_cast<IUnknown*>(*object)->AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) DBMarlo::Inner::AddRef() { return InterlockedIncrement(&self->refCount_); }

STDMETHODIMP_(ULONG) DBMarlo::Inner::Release() {
    LONG n = InterlockedDecrement(&self->refCount_);
    if (n == 0) delete self;
    return n;
}

// --- IUnknown (delegating) ---

STDMETHODIMP DBMarlo::QueryInterface(REFIID iid, void** object) {
    return outer_->QueryInterface(iid, object);
}
STDMETHODIMP_(ULONG) DBMarlo::AddRef() { return outer_->AddRef(); }
STDMETHODIMP_(ULONG) DBMarlo::Release() { return outer_->Release(); }

// --- IDispatch ---

// The type information comes from the registered type library; an unregistered
// copy falls back to the library inside the module itself.
HRESULT DBMarlo::typeInfo(ITypeInfo** info) {
    // Loaded on first use and cached in typeInfo_; each successful call hands the caller its own
    // reference.
    if (!typeInfo_) {
        ITypeLib* lib = nullptr;
        HRESULT hr = LoadRegTypeLib(LIBID_MARLODESKBANDLib, 1, 0, LOCALE_NEUTRAL, &lib);
        if (FAILED(hr)) {
            wchar_t path[MAX_PATH];
            // If the module path cannot be read whole, the fallback ends and the registry load's
            // error is returned.
            if (!Module::fileName(path, MAX_PATH)) return hr;
            hr = LoadTypeLibEx(path, REGKIND_NONE, &lib);
            if (FAILED(hr)) return hr;
        }
        hr = lib->GetTypeInfoOfGuid(IID_IDBMarlo, &typeInfo_);
        lib->Release();
        if (FAILED(hr)) return hr;
    }
    typeInfo_->AddRef();
    *info = typeInfo_;
    return S_OK;
}

STDMETHODIMP DBMarlo::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

STDMETHODIMP DBMarlo::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return typeInfo(info);
}

STDMETHODIMP DBMarlo::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    ITypeInfo* info = nullptr;
    HRESULT hr = typeInfo(&info);
    if (FAILED(hr)) return hr;
    hr = DispGetIDsOfNames(info, names, count, ids);
    info->Release();
    return hr;
}

STDMETHODIMP DBMarlo::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                             EXCEPINFO* exception, UINT* argError) {
    ITypeInfo* info = nullptr;
    HRESULT hr = typeInfo(&info);
    if (FAILED(hr)) return hr;
    hr = DispInvoke(static_cast<IDBMarlo*>(this), info, id, flags, params, result, exception, argError);
    info->Release();
    return hr;
}

// --- IOleWindow ---

STDMETHODIMP DBMarlo::GetWindow(HWND* window) {
    if (!window) return E_INVALIDARG;
    *window = band_ ? band_->toolbar().hwnd() : nullptr;
    return S_OK;
}

STDMETHODIMP DBMarlo::ContextSensitiveHelp(BOOL enter) {
    contextHelp_ = enter;
    return S_OK;
}

// --- IDockingWindow ---

STDMETHODIMP DBMarlo::ShowDW(BOOL show) {
    shown_ = show;
    HWND toolbar = band_ ? band_->toolbar().hwnd() : nullptr;
    if (toolbar) ShowWindow(toolbar, show ? SW_SHOW : SW_HIDE);
    return S_OK;
}

STDMETHODIMP DBMarlo::CloseDW(DWORD) {
    // The windows stay until the object goes.
    static_cast<IDeskBand*>(this)->ShowDW(FALSE);
    return S_OK;
}

STDMETHODIMP DBMarlo::ResizeBorderDW(LPCRECT, IUnknown*, BOOL) { return E_NOTIMPL; }

// --- IDeskBand ---

STDMETHODIMP DBMarlo::GetBandInfo(DWORD bandId, DWORD viewMode, DESKBANDINFO* info) {
    // The ids are recorded before the null check, so a call with no info still updates them.
    bandId_ = bandId;
    viewMode_ = viewMode;
    if (!info) return S_OK;
    // Sizes are in pixels: at least 96 wide, height capped at 22 with unlimited width, 300 by 22
    // requested, and a zero integral step.
    if (info->dwMask & DBIM_MINSIZE) info->ptMinSize = {96, 0};
    if (info->dwMask & DBIM_MAXSIZE) info->ptMaxSize = {-1, 22};
    if (info->dwMask & DBIM_INTEGRAL) info->ptIntegral = {0, 0};
    if (info->dwMask & DBIM_ACTUAL) info->ptActual = {300, 22};
    if (info->dwMask & DBIM_TITLE) lstrcpynW(info->wszTitle, kBandTitle, 256);
    if (info->dwMask & DBIM_MODEFLAGS) info->dwModeFlags = DBIMF_VARIABLEHEIGHT;
    info->dwMask &= ~static_cast<DWORD>(DBIM_BKCOLOR); // the default background
    return S_OK;
}

// --- IObjectWithSite ---

// Creates the band's windows under the site's window. A second site replaces
// the windows made for the first one.
STDMETHODIMP DBMarlo::SetSite(IUnknown* site) {
    try {
        // The old site is released first, so a null site only detaches it and leaves the existing
        // windows in place.
        if (site_) {
            site_->Release();
            site_ = nullptr;
        }
        if (!site) return S_OK;

        parent_ = nullptr;
        IOleWindow* window = nullptr;
        if (SUCCEEDED(site->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window))) && window) {
            window->GetWindow(&parent_);
            window->Release();
        }
        // Without a valid site window no band window is built and site_ stays null.
        if (!IsWindow(parent_)) return E_FAIL;

        // Any earlier band window and toolbar are destroyed before the new ones are created under
        // parent_.
        delete band_;
        band_ = new BandWindow;
        band_->create(Module::instance(), parent_);
        // Success is judged by the toolbar alone; on failure band_ stays allocated with whatever
        // windows were made.
        if (!band_->toolbar().hwnd()) return E_FAIL;

        // Only the input-object-site interface is kept as site_, and GetSite queries through it.
        if (FAILED(site->QueryInterface(IID_IInputObjectSite, reinterpret_cast<void**>(&site_))) || !site_) {
            site_ = nullptr;
            return E_FAIL;
        }
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

STDMETHODIMP DBMarlo::GetSite(REFIID iid, void** site) {
    if (!site) return E_POINTER;
    *site = nullptr;
    if (!site_) return E_FAIL;
    return site_->QueryInterface(iid, site);
}

// --- IPersist, IPersistStream ---

STDMETHODIMP DBMarlo::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_DBMarlo;
    return S_OK;
}

// Nothing is persisted: the band is never dirty, and Load and Save accept any stream without
// reading or writing it.
STDMETHODIMP DBMarlo::IsDirty() { return S_FALSE; }
STDMETHODIMP DBMarlo::Load(IStream*) { return S_OK; }
STDMETHODIMP DBMarlo::Save(IStream*, BOOL) { return S_OK; }
STDMETHODIMP DBMarlo::GetSizeMax(ULARGE_INTEGER*) { return E_NOTIMPL; }
