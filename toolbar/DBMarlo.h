#pragma once
#include "toolbar/BandWindow.h"
#include "MarloDeskband_h.h"
#include <shobjidl.h>

// The band object: the coclass DBMarlo with four interface tables (IDBMarlo,
// IDeskBand, IObjectWithSite, IPersistStream). It may be aggregated: the inner
// unknown answers QueryInterface from the table below, every other IUnknown
// call goes to the controlling unknown.
class DBMarlo : public IDBMarlo, public IDeskBand, public IObjectWithSite, public IPersistStream {
  public:
    static HRESULT create(IUnknown* outer, REFIID iid, void** object);

    // IUnknown, delegating to the controlling unknown
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IDispatch (IDBMarlo has no methods of its own)
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argError) override;

    // IOleWindow
    STDMETHODIMP GetWindow(HWND* window) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL enter) override;
    // IDockingWindow
    STDMETHODIMP ShowDW(BOOL show) override;
    STDMETHODIMP CloseDW(DWORD reserved) override;
    STDMETHODIMP ResizeBorderDW(LPCRECT border, IUnknown* site, BOOL reserved) override;
    // IDeskBand
    STDMETHODIMP GetBandInfo(DWORD bandId, DWORD viewMode, DESKBANDINFO* info) override;

    // IObjectWithSite
    STDMETHODIMP SetSite(IUnknown* site) override;
    STDMETHODIMP GetSite(REFIID iid, void** site) override;

    // IPersist
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    // IPersistStream
    STDMETHODIMP IsDirty() override;
    STDMETHODIMP Load(IStream* stream) override;
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;

  private:
    explicit DBMarlo(IUnknown* outer);
    virtual ~DBMarlo();

    // The non-delegating unknown: identity and lifetime of the object.
    struct Inner : IUnknown {
        DBMarlo* self;
        STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
    };

    HRESULT typeInfo(ITypeInfo** info);

    Inner inner_;
    IUnknown* outer_; // the aggregator, or our own inner unknown
    ITypeInfo* typeInfo_ = nullptr;

    volatile LONG refCount_ = 0;
    DWORD bandId_ = 0;         // last dwBandID passed to GetBandInfo
    DWORD viewMode_ = 0;       // last dwViewMode passed to GetBandInfo
    BOOL shown_ = FALSE;       // last value passed to ShowDW
    BOOL contextHelp_ = FALSE; // last value passed to ContextSensitiveHelp (stored only)
    HWND parent_ = nullptr;    // the site's window
    BandWindow* band_ = nullptr;
    IInputObjectSite* site_ = nullptr;
};
