// The desk band hosted the way the shell hosts it: created through COM, given
// a site with a window, its toolbar moved into the host and shown.
#include "tests/toolbar/DeskbandTestSupport.h"
#include "MarloDeskband_h.h"
#include "toolbar/resource.h"
#include <commctrl.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

using namespace deskband_test;

namespace {

// Button command ids of the band, in button table order.
const int kTableIds[11] = {ID_PREVIOUSTRACK, ID_PLAYPAUSE,     ID_STOP,       ID_NEXTTRACK,
                           ID_OPENFILE,      ID_JUMPTOFILE,    ID_MAINWINDOW, ID_EQUALIZER,
                           ID_PLAYLIST,      ID_VISUALIZATION, ID_TRACKINFO};

// Handle of the desk band DLL, loaded once for the whole suite; tests use it to find exports and
// to read icon resources.
HMODULE deskband = nullptr;

class BandTest : public ::testing::Test {
  protected:
    // Registers the loaded DLL's class so CoCreateInstance finds it. If an ASSERT here fails the
    // host window is never created, and SetUp then fails every test on the null host.
    static void SetUpTestSuite() {
        CoInitialize(nullptr);
        deskband = LoadLibraryW(deskbandPath().c_str());
        ASSERT_NE(deskband, nullptr);
        auto reg = reinterpret_cast<HRESULT(WINAPI*)()>(
            reinterpret_cast<void*>(GetProcAddress(deskband, "DllRegisterServer")));
        ASSERT_NE(reg, nullptr);
        ASSERT_EQ(reg(), S_OK);
        // One host window for the suite: destroying a shown top-level window
        // costs Wine's X11 driver a two-second wait without a window manager.
        host_ = createHostWindow(L"ZeltBandTestHost");
    }
    // Undoes SetUpTestSuite in reverse order: host window, registration, library, COM.
    static void TearDownTestSuite() {
        DestroyWindow(host_);
        auto unreg = reinterpret_cast<HRESULT(WINAPI*)()>(
            reinterpret_cast<void*>(GetProcAddress(deskband, "DllUnregisterServer")));
        if (unreg) unreg();
        FreeLibrary(deskband);
        CoUninitialize();
    }

    // Every test begins from the default eleven-value layout, so a test that writes its own does
    // not leak into the next.
    void SetUp() override {
        writeLayout(std::vector<DWORD>(kDefaultLayout, kDefaultLayout + 11));
        ASSERT_NE(host_, nullptr);
    }
    // Clears the site before the last Release so the band drops its site reference; the band must
    // then go away with exactly that Release and take its toolbar and band window out of the host.
    void TearDown() override {
        if (band_) {
            IObjectWithSite* ows = nullptr;
            if (SUCCEEDED(band_->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&ows)))) {
                ows->SetSite(nullptr);
                ows->Release();
            }
            EXPECT_EQ(band_->Release(), 0u);
        }
        EXPECT_EQ(GetWindow(host_, GW_CHILD), nullptr); // the band took its windows along
        pump();
    }

    // Creates a band without a site, so it has no windows yet.
    IDeskBand* createBand() {
        IDeskBand* band = nullptr;
        HRESULT hr = CoCreateInstance(CLSID_DBMarlo, nullptr, CLSCTX_INPROC_SERVER, IID_IDeskBand,
                                      reinterpret_cast<void**>(&band));
        EXPECT_EQ(hr, S_OK);
        return band;
    }

    // Creates the band, sites it in the host and shows its toolbar there, as the
    // shell does with the window that GetWindow hands out.
    HWND hostBand() {
        band_ = createBand();
        if (!band_) return nullptr;
        IObjectWithSite* ows = nullptr;
        band_->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&ows));
        // Setting the site is what creates the band's windows; site_ must already know the host
        // window, which only HostedBandTest provides, so hostBand is used only from that fixture.
        EXPECT_EQ(ows->SetSite(static_cast<IOleWindow*>(&site_)), S_OK);
        ows->Release();
        HWND toolbar = nullptr;
        EXPECT_EQ(band_->GetWindow(&toolbar), S_OK);
        if (!toolbar) return nullptr;
        // Reparents the toolbar into the host and sizes it to 600 by 24 pixels before showing it,
        // as a host would.
        SetParent(toolbar, host_);
        SetWindowPos(toolbar, nullptr, 0, 0, 600, 24, SWP_NOZORDER);
        band_->ShowDW(TRUE);
        pump();
        return toolbar;
    }

    // Shared by every test of the suite; each test must leave it without children.
    static HWND host_;
    // Starts with no window; HostedBandTest gives it the host window in SetUp.
    SiteStub site_{nullptr};
    IDeskBand* band_ = nullptr;
};

HWND BandTest::host_ = nullptr;

// The site has to know the host window, which exists only after SetUp.
class HostedBandTest : public BandTest {
  protected:
    void SetUp() override {
        BandTest::SetUp();
        site_.setWindow(host_);
    }
};

HWND panelOf(HWND toolbar) { return GetDlgItem(toolbar, IDC_DISPLAY_PANEL); }

// Pumps messages until a window shows a text, for at most three seconds.
bool pumpUntilText(HWND hwnd, const std::wstring& text) {
    // Sixty rounds of 50 ms give three seconds; the check after the loop covers a change during
    // the final pump.
    for (int i = 0; i < 60; ++i) {
        if (windowText(hwnd) == text) return true;
        pump(50);
    }
    return windowText(hwnd) == text;
}

// The band hands out four distinct interface pointers, and each of the eight interfaces asked for
// maps onto one of them: IOleWindow and IDockingWindow come from IDeskBand's table because
// IDeskBand derives from them, IPersist from IPersistStream's, and IDispatch from IDBMarlo's.
TEST_F(BandTest, QueryInterfaceAnswersFromTheFourTables) {
    band_ = createBand();
    ASSERT_NE(band_, nullptr);
    void* dbmarlo = nullptr;
    void* deskBand = nullptr;
    void* withSite = nullptr;
    void* persist = nullptr;
    ASSERT_EQ(band_->QueryInterface(IID_IDBMarlo, &dbmarlo), S_OK);
    ASSERT_EQ(band_->QueryInterface(IID_IDeskBand, &deskBand), S_OK);
    ASSERT_EQ(band_->QueryInterface(IID_IObjectWithSite, &withSite), S_OK);
    ASSERT_EQ(band_->QueryInterface(IID_IPersistStream, &persist), S_OK);
    EXPECT_NE(dbmarlo, deskBand);
    EXPECT_NE(deskBand, withSite);
    EXPECT_NE(withSite, persist);
    EXPECT_NE(persist, dbmarlo);

    struct Case {
        const char* name;
        const IID* iid;
        void* table;
    } cases[] = {
        {"IDBMarlo", &IID_IDBMarlo, dbmarlo},
        {"IOleWindow", &IID_IOleWindow, deskBand},
        {"IDockingWindow", &IID_IDockingWindow, deskBand},
        {"IObjectWithSite", &IID_IObjectWithSite, withSite},
        {"IDeskBand", &IID_IDeskBand, deskBand},
        {"IPersist", &IID_IPersist, persist},
        {"IPersistStream", &IID_IPersistStream, persist},
        {"IDispatch", &IID_IDispatch, dbmarlo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* p = nullptr;
        EXPECT_EQ(band_->QueryInterface(*c.iid, &p), S_OK);
        EXPECT_EQ(p, c.table);
        // Each successful QueryInterface adds a reference, released here so the final count in
        // TearDown comes out at zero.
        if (p) static_cast<IUnknown*>(p)->Release();
    }

    // One identity, whatever interface it is asked from.
    IUnknown* id1 = nullptr;
    IUnknown* id2 = nullptr;
    // Asking for IUnknown from two different tables must give the same pointer, the COM identity
    // rule.
    static_cast<IUnknown*>(persist)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&id1));
    static_cast<IUnknown*>(dbmarlo)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&id2));
    EXPECT_EQ(id1, id2);
    id1->Release();
    id2->Release();

    // Preset to a non-null value to prove a refused interface also clears the out pointer.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(band_->QueryInterface(IID_IInputObject, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);

    for (void* p : {dbmarlo, deskBand, withSite, persist})
        static_cast<IUnknown*>(p)->Release();
}

// DllCanUnloadNow answers S_OK while only the class factory is held and S_FALSE while an object
// exists or LockServer(TRUE) is in force; each release or unlock brings it back to S_OK. An
// unknown class id is refused with CLASS_E_CLASSNOTAVAILABLE and a null out pointer.
TEST_F(BandTest, ModuleStaysLoadedWhileObjectsOrLocksLive) {
    auto canUnload = reinterpret_cast<HRESULT(WINAPI*)()>(
        reinterpret_cast<void*>(GetProcAddress(deskband, "DllCanUnloadNow")));
    auto getClass = reinterpret_cast<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>(
        reinterpret_cast<void*>(GetProcAddress(deskband, "DllGetClassObject")));
    ASSERT_NE(canUnload, nullptr);
    ASSERT_NE(getClass, nullptr);
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClass(IID_IDBMarlo, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(none, nullptr);

    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClass(CLSID_DBMarlo, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(canUnload(), S_OK);
    IUnknown* object = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
    EXPECT_EQ(canUnload(), S_FALSE);
    object->Release();
    EXPECT_EQ(canUnload(), S_OK);
    factory->LockServer(TRUE);
    EXPECT_EQ(canUnload(), S_FALSE);
    factory->LockServer(FALSE);
    EXPECT_EQ(canUnload(), S_OK);
    factory->Release();
}

// A controlling unknown that counts what reaches it.
class Outer : public IUnknown {
  public:
    // Answers IUnknown itself and forwards every other interface to the inner object, counting
    // each call so the test can see delegation arrive here.
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        ++queries;
        if (IsEqualIID(iid, IID_IUnknown)) {
            *object = this;
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(iid, object) : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    // Lives on the stack, so reaching zero deletes nothing; refs only records the count.
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    IUnknown* inner = nullptr;
    LONG refs = 1;
    int queries = 0;
};

// Aggregation is allowed only when IUnknown is asked for, as COM requires; asking for IDeskBand
// with an outer unknown gives CLASS_E_NOAGGREGATION.
TEST_F(BandTest, AggregatedObjectDelegatesToTheOuterUnknown) {
    Outer outer;
    IDeskBand* refused = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_DBMarlo, &outer, CLSCTX_INPROC_SERVER, IID_IDeskBand,
                               reinterpret_cast<void**>(&refused)),
              CLASS_E_NOAGGREGATION);
    ASSERT_EQ(CoCreateInstance(CLSID_DBMarlo, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&outer.inner)),
              S_OK);
    IDeskBand* deskBand = nullptr;
    ASSERT_EQ(outer.inner->QueryInterface(IID_IDeskBand, reinterpret_cast<void**>(&deskBand)), S_OK);
    LONG refsBefore = outer.refs;
    // The inner object's interfaces forward AddRef to the outer unknown, seen here as outer.refs
    // going up by one.
    deskBand->AddRef();
    EXPECT_EQ(outer.refs, refsBefore + 1);
    deskBand->Release();

    IUnknown* identity = nullptr;
    // An identity query from the inner interface must end up at the outer unknown.
    deskBand->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
    EXPECT_GE(outer.queries, 1);
    identity->Release();
    // Balances the QueryInterface for IDeskBand, whose reference went to the outer object.
    deskBand->Release();
    // The last Release goes to the inner object's own unknown and must destroy it.
    EXPECT_EQ(outer.inner->Release(), 0u);
}

// GetBandInfo fills each field the mask asks for and overwrites what the caller put there, such as
// the preset integral step of 7; it clears DBIM_BKCOLOR from the mask instead of giving a colour.
TEST_F(BandTest, BandInfoAndPlainMethods) {
    band_ = createBand();
    ASSERT_NE(band_, nullptr);
    DESKBANDINFO info = {};
    info.dwMask = DBIM_MINSIZE | DBIM_MAXSIZE | DBIM_INTEGRAL | DBIM_ACTUAL | DBIM_TITLE | DBIM_MODEFLAGS |
                  DBIM_BKCOLOR;
    info.ptIntegral = {7, 7};
    ASSERT_EQ(band_->GetBandInfo(3, DBIF_VIEWMODE_NORMAL, &info), S_OK);
    EXPECT_EQ(info.ptMinSize.x, 96);
    EXPECT_EQ(info.ptMinSize.y, 0);
    EXPECT_EQ(info.ptMaxSize.x, -1);
    EXPECT_EQ(info.ptMaxSize.y, 22);
    EXPECT_EQ(info.ptIntegral.x, 0);
    EXPECT_EQ(info.ptIntegral.y, 0);
    EXPECT_EQ(info.ptActual.x, 300);
    EXPECT_EQ(info.ptActual.y, 22);
    EXPECT_STREQ(info.wszTitle, L"Plinthe");
    EXPECT_EQ(info.dwModeFlags, static_cast<DWORD>(DBIMF_VARIABLEHEIGHT));
    EXPECT_EQ(info.dwMask & DBIM_BKCOLOR, 0u);

    // Only what the mask asks for is filled.
    DESKBANDINFO partial = {};
    partial.dwMask = DBIM_ACTUAL;
    partial.ptMinSize = {5, 5};
    // Fields outside the mask keep the caller's values, so ptMinSize stays 5.
    band_->GetBandInfo(0, 0, &partial);
    EXPECT_EQ(partial.ptMinSize.x, 5);
    EXPECT_EQ(partial.ptActual.x, 300);

    // A null info pointer is accepted with S_OK, but a null window out pointer is rejected.
    EXPECT_EQ(band_->GetBandInfo(0, 0, nullptr), S_OK);
    EXPECT_EQ(band_->GetWindow(nullptr), E_INVALIDARG);
    // Preset to a non-null value to see GetWindow write null.
    HWND before = reinterpret_cast<HWND>(1);
    EXPECT_EQ(band_->GetWindow(&before), S_OK);
    EXPECT_EQ(before, nullptr); // no windows before a site
    EXPECT_EQ(band_->ResizeBorderDW(nullptr, nullptr, FALSE), E_NOTIMPL);
    EXPECT_EQ(band_->ContextSensitiveHelp(TRUE), S_OK);

    // Persistence holds no state: never dirty, Load and Save accept even a null stream, and no
    // size is given.
    IPersistStream* persist = nullptr;
    ASSERT_EQ(band_->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)), S_OK);
    CLSID clsid = {};
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_DBMarlo));
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    EXPECT_EQ(persist->Load(nullptr), S_OK);
    EXPECT_EQ(persist->Save(nullptr, TRUE), S_OK);
    ULARGE_INTEGER size;
    EXPECT_EQ(persist->GetSizeMax(&size), E_NOTIMPL);
    persist->Release();
}

// IDispatch serves exactly one type info, described by IID_IDBMarlo and taken from the registered
// type library; a name not in it is refused.
TEST_F(BandTest, DispatchServesTheRegisteredTypeInfo) {
    band_ = createBand();
    ASSERT_NE(band_, nullptr);
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(band_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    UINT count = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(dispatch->GetTypeInfo(0, LOCALE_NEUTRAL, &info), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualIID(attr->guid, IID_IDBMarlo));
    info->ReleaseTypeAttr(attr);
    BSTR doc = nullptr;
    info->GetDocumentation(MEMBERID_NIL, nullptr, &doc, nullptr, nullptr);
    EXPECT_STREQ(doc, L"IDBMarlo Interface");
    SysFreeString(doc);
    info->Release();

    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(L"NoSuchMember");
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_NEUTRAL, &id), DISP_E_UNKNOWNNAME);
    dispatch->Release();
}

// Icon resources in button table order.
const int kTableIcons[11] = {207, 205, 201, 204, 206, 211, 214, 215, 216, 217, 203};

// Reads the icon resources straight from the module, in the same order as kTableIds.
TEST_F(BandTest, IconResourcesAre72By72TrueColour) {
    for (int id : kTableIcons) {
        SCOPED_TRACE(id);
        IconFormat f = iconResourceFormat(deskband, id);
        EXPECT_EQ(f.width, 72);
        EXPECT_EQ(f.height, 72);
        EXPECT_EQ(f.bitsPerPixel, 24);
    }
}

// The style is compared without WS_VISIBLE, whose state is checked on its own.
TEST_F(HostedBandTest, SetSiteCreatesTheWindows) {
    HWND toolbar = hostBand();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(className(toolbar), L"TOOLBARWINDOW");
    EXPECT_EQ(windowText(toolbar), L"Plinthe");
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(toolbar, GWL_STYLE)) & ~WS_VISIBLE,
              0x5401B96Bu & ~WS_VISIBLE);
    EXPECT_TRUE(IsWindowVisible(toolbar));

    // The band window stays hidden under the site's window, named like the toolbar.
    HWND bandWindow = nullptr;
    // Keeps the last child that is not the toolbar; here the host has just the two.
    for (HWND w = GetWindow(host_, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if (w != toolbar) bandWindow = w;
    ASSERT_NE(bandWindow, nullptr);
    EXPECT_EQ(windowText(bandWindow), L"Plinthe");
    EXPECT_FALSE(IsWindowVisible(bandWindow));

    HWND panel = panelOf(toolbar);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(className(panel), L"DIALOGCLASS");
    // The panel is created hidden and appears only through the track info button.
    EXPECT_FALSE(IsWindowVisible(panel));
    EXPECT_EQ(className(GetDlgItem(panel, IDC_POSITION_SLIDER)), L"MLTRACKBARCLASS");
    EXPECT_EQ(className(GetDlgItem(panel, IDC_TRACK_TITLE)), L"TRACKTITLE");

    IObjectWithSite* ows = nullptr;
    band_->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&ows));
    IInputObjectSite* got = nullptr;
    // GetSite hands back the very site object it was given, through the asked interface.
    EXPECT_EQ(ows->GetSite(IID_IInputObjectSite, reinterpret_cast<void**>(&got)), S_OK);
    EXPECT_EQ(got, static_cast<IInputObjectSite*>(&site_));
    if (got) got->Release();

    // CloseDW hides the toolbar but keeps the windows.
    band_->CloseDW(0);
    EXPECT_FALSE(IsWindowVisible(toolbar));
    EXPECT_TRUE(IsWindow(toolbar)); // the windows remain until the object goes

    EXPECT_EQ(ows->SetSite(nullptr), S_OK);
    void* none = reinterpret_cast<void*>(1);
    // Without a site GetSite fails with E_FAIL and nulls the out pointer.
    EXPECT_EQ(ows->GetSite(IID_IUnknown, &none), E_FAIL);
    EXPECT_EQ(none, nullptr);
    ows->Release();
    // One reference remains, the stub's own, so the band released every reference it took.
    EXPECT_EQ(site_.refs(), 1); // the band let go of the site

    band_->Release();
    // Cleared so TearDown does not release the band a second time.
    band_ = nullptr;
    EXPECT_FALSE(IsWindow(toolbar));
    EXPECT_FALSE(IsWindow(bandWindow));
}

// Each stub lacks one thing the band needs; every one is refused with E_FAIL and the band keeps no
// site, so GetSite fails afterwards.
TEST_F(HostedBandTest, SitesWithoutWindowOrInputSiteAreRefused) {
    band_ = createBand();
    ASSERT_NE(band_, nullptr);
    IObjectWithSite* ows = nullptr;
    band_->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&ows));
    SiteStub noWindow(nullptr);
    SiteStub noOleWindow(host_, true, false);
    SiteStub noInputSite(host_, false);
    EXPECT_EQ(ows->SetSite(static_cast<IOleWindow*>(&noWindow)), E_FAIL);
    EXPECT_EQ(ows->SetSite(static_cast<IOleWindow*>(&noOleWindow)), E_FAIL);
    EXPECT_EQ(ows->SetSite(static_cast<IOleWindow*>(&noInputSite)), E_FAIL);
    void* none = nullptr;
    EXPECT_EQ(ows->GetSite(IID_IUnknown, &none), E_FAIL);
    ows->Release();
}

// --- the layout values ---

enum KeyAccess { kNoKey, kFullAccess, kReadOnly };

// values are written in button table order; expected lists the command ids the toolbar must show
// from left to right.
struct LayoutCase {
    const char* name;
    KeyAccess key;
    std::vector<DWORD> values; // button table order
    std::vector<int> expected; // command ids left to right
};

// Each value is a position: 0 hides the row, the other rows are ordered by ascending value, equal
// values put the later row first, only the low 16 bits count and a value above 11 hides. In the
// defaults the equalizer has 0 and is hidden, and playlist 7, visualization 8, track info 9 and
// main window 10 follow the first six. With 0x1000C the low word is 12, so that row is hidden too.
TEST_F(HostedBandTest, ButtonsFollowTheLayoutValues) {
    const DWORD M = kMissing;
    const LayoutCase cases[] = {
        {"defaults",
         kFullAccess,
         {1, 2, 3, 4, 5, 6, 10, 0, 7, 8, 9},
         {ID_PREVIOUSTRACK, ID_PLAYPAUSE, ID_STOP, ID_NEXTTRACK, ID_OPENFILE, ID_JUMPTOFILE, ID_PLAYLIST,
          ID_VISUALIZATION, ID_TRACKINFO, ID_MAINWINDOW}},
        {"all zeros", kFullAccess, std::vector<DWORD>(11, 0), {}},
        {"equal values: the later row goes left",
         kFullAccess,
         {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 2},
         {ID_STOP, ID_TRACKINFO, ID_PLAYPAUSE}},
        {"only the low 16 bits count",
         kFullAccess,
         {0x10001, 0, 0x20002, 0, 0, 0, 0, 0, 0, 0, 0},
         {ID_PREVIOUSTRACK, ID_STOP}},
        {"above 11 hides",
         kFullAccess,
         {1, 12, 0x1000C, 2, 0, 0, 0, 0, 0, 0, 11},
         {ID_PREVIOUSTRACK, ID_NEXTTRACK, ID_TRACKINFO}},
        {"missing values hide", kFullAccess, {M, 1, M, 2, M, M, M, M, M, M, M}, {ID_PLAYPAUSE, ID_NEXTTRACK}},
        {"reversed",
         kFullAccess,
         {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
         {ID_TRACKINFO, ID_VISUALIZATION, ID_PLAYLIST, ID_EQUALIZER, ID_MAINWINDOW, ID_JUMPTOFILE,
          ID_OPENFILE, ID_NEXTTRACK, ID_STOP, ID_PLAYPAUSE, ID_PREVIOUSTRACK}},
        {"no key: every button in table order", kNoKey, {}, std::vector<int>(kTableIds, kTableIds + 11)},
        // The band only reads the key: a user who may not write it gets the layout too.
        {"read-only key", kReadOnly, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2}, {ID_STOP, ID_TRACKINFO}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The no-key case deletes the key; every other case writes its values first.
        if (c.key == kNoKey)
            deleteVariablesKey();
        else
            writeLayout(c.values);
        // Kept until the end of the iteration, so the band reads a key the user may not write.
        std::unique_ptr<ReadOnlyVariablesKey> readOnly;
        if (c.key == kReadOnly) {
            readOnly = std::make_unique<ReadOnlyVariablesKey>();
            ASSERT_TRUE(readOnly->ok);
        }
        HWND toolbar = hostBand();
        ASSERT_NE(toolbar, nullptr);
        EXPECT_EQ(toolbarCommands(toolbar), c.expected);

        // The panel starts right of the buttons, 24 pixels per button.
        RECT r;
        GetWindowRect(panelOf(toolbar), &r);
        MapWindowPoints(nullptr, toolbar, reinterpret_cast<POINT*>(&r), 2);
        // With 10 buttons the panel starts at 240, the same place PanelWindowsAsListed expects.
        EXPECT_EQ(r.left, 24 * static_cast<int>(c.expected.size()));
        EXPECT_EQ(r.top, 1);
        EXPECT_EQ(r.right - r.left, 80);
        EXPECT_EQ(r.bottom - r.top, 20);

        // Each case removes its own band, so the next hostBand builds a fresh one that reads the
        // new values.
        IObjectWithSite* ows = nullptr;
        band_->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&ows));
        ows->SetSite(nullptr);
        ows->Release();
        band_->Release();
        band_ = nullptr;
    }
}

// Every button carries its table row's image, its registry name as its string,
// and the stock state and style; the image list holds the eleven icons in table order.
TEST_F(HostedBandTest, ButtonsCarryTheirRowsImageAndName) {
    // The reversed layout puts row 10 - index at each index, so a button's image and text must
    // follow its row, not its position.
    writeLayout({11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1});
    HWND toolbar = hostBand();
    ASSERT_NE(toolbar, nullptr);
    ASSERT_EQ(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0), 11);
    for (int index = 0; index < 11; ++index) {
        int row = 10 - index;
        SCOPED_TRACE(testing::Message() << "row " << row);
        TBBUTTON b = {};
        ASSERT_TRUE(SendMessageW(toolbar, TB_GETBUTTON, index, reinterpret_cast<LPARAM>(&b)));
        EXPECT_EQ(b.idCommand, kTableIds[row]);
        EXPECT_EQ(b.iBitmap, row);
        // TBSTATE_WRAP is left out of the comparison; only the enabled state must be set.
        EXPECT_EQ(b.fsState & ~TBSTATE_WRAP, TBSTATE_ENABLED);
        EXPECT_EQ(b.fsStyle, BTNS_AUTOSIZE);
        wchar_t text[64] = {};
        SendMessageW(toolbar, TB_GETBUTTONTEXTW, b.idCommand, reinterpret_cast<LPARAM>(text));
        EXPECT_STREQ(text, kButtonNames[row]);
    }

    auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(toolbar, TB_GETIMAGELIST, 0, 0));
    ASSERT_NE(images, nullptr);
    ASSERT_EQ(ImageList_GetImageCount(images), 11);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(images, &cx, &cy);
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(cy, 16);
    // Reference images are made from the same icon resources at the system icon size, so each 16
    // by 16 image must match pixel for pixel.
    HIMAGELIST expected = referenceImages(deskband, std::vector<int>(kTableIcons, kTableIcons + 11),
                                          GetSystemMetrics(SM_CXICON));
    for (int row = 0; row < 11; ++row) {
        SCOPED_TRACE(testing::Message() << "image " << row);
        std::vector<DWORD> want = imagePixels(expected, row);
        EXPECT_EQ(imagePixels(images, row), want);
        // A picture, not a blank, and not the same as its neighbour.
        EXPECT_NE(std::count(want.begin(), want.end(), want[0]), 256);
        EXPECT_NE(imagePixels(expected, (row + 1) % 11), want);
    }
    ImageList_Destroy(expected);
}

// Message 1125 rebuilds the buttons from the layout only when lParam is 0; with a pointer it is
// left to the stock toolbar. The default layout hides the equalizer, giving 10 buttons; the new
// layout gives equalizer (1) and track info (2), and the panel moves to 2 × 24 = 48.
TEST_F(HostedBandTest, ReloadRebuildsOnlyForItsOwnMessage) {
    HWND toolbar = hostBand();
    ASSERT_NE(toolbar, nullptr);
    ASSERT_EQ(toolbarCommands(toolbar).size(), 10u);

    writeLayout({0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 2});
    // The same number with a pointer is the stock toolbar's TB_GETMETRICS.
    TBMETRICS metrics = {};
    metrics.cbSize = sizeof metrics;
    metrics.dwMask = 1; // TBMETRIC_PAD
    SendMessageW(toolbar, 1125, 0, reinterpret_cast<LPARAM>(&metrics));
    EXPECT_EQ(toolbarCommands(toolbar).size(), 10u);

    // Show the panel, then reload: new buttons, the panel back hidden at its new place.
    ASSERT_TRUE(clickButton(toolbar, ID_TRACKINFO));
    ASSERT_TRUE(IsWindowVisible(panelOf(toolbar)));
    SendMessageW(toolbar, 1125, 0, 0);
    EXPECT_EQ(toolbarCommands(toolbar), (std::vector<int>{ID_EQUALIZER, ID_TRACKINFO}));
    HWND panel = panelOf(toolbar);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(IsWindowVisible(panel));
    RECT r;
    GetWindowRect(panel, &r);
    MapWindowPoints(nullptr, toolbar, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 48);
}

// --- button commands ---

struct CommandCase {
    int button;
    LRESULT state;
    WPARAM posted;
};

TEST_F(HostedBandTest, ButtonsPostPlayerCommands) {
    // Track info is hidden in this layout because that button toggles the panel rather than
    // posting a command.
    writeLayout({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0});
    HWND toolbar = hostBand();
    ASSERT_NE(toolbar, nullptr);
    StandInWinamp winamp;
    // Each click posts exactly one command; play/pause posts one of two commands depending on the
    // play state the player reports, 1 or 3 against 0 or 2.
    const CommandCase cases[] = {
        {ID_PREVIOUSTRACK, 1, 40044}, {ID_PLAYPAUSE, 1, 40046}, {ID_PLAYPAUSE, 3, 40046},
        {ID_PLAYPAUSE, 0, 40045},     {ID_PLAYPAUSE, 2, 40045}, {ID_STOP, 1, 40047},
        {ID_NEXTTRACK, 1, 40048},     {ID_OPENFILE, 0, 40029},  {ID_JUMPTOFILE, 0, 40194},
        {ID_MAINWINDOW, 0, 40258},    {ID_EQUALIZER, 0, 40036}, {ID_PLAYLIST, 0, 40040},
        {ID_VISUALIZATION, 0, 40192},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << " state " << c.state);
        winamp.commands.clear();
        winamp.state = c.state;
        ASSERT_TRUE(clickButton(toolbar, c.button));
        EXPECT_EQ(winamp.commands, std::vector<WPARAM>{c.posted});
    }
}

TEST_F(HostedBandTest, CommandsNeedThePlayerAndAClick) {
    HWND toolbar = hostBand();
    ASSERT_NE(toolbar, nullptr);
    {
        StandInWinamp winamp;
        // A notification with a nonzero high word is not a click.
        winamp.state = 0;
        SendMessageW(toolbar, WM_COMMAND, MAKEWPARAM(ID_STOP, 1), 0);
        pump();
        EXPECT_TRUE(winamp.commands.empty());
        EXPECT_EQ(winamp.stateQueries, 1); // the state is asked before the check
    }
    // Without a player nothing is posted and nothing breaks.
    ASSERT_TRUE(clickButton(toolbar, ID_PLAYPAUSE));
    ASSERT_TRUE(clickButton(toolbar, ID_STOP));
    EXPECT_TRUE(IsWindow(toolbar));
}

// Activation of the player is counted where it happens, so a window of another
// program taking the foreground afterwards does not disturb the check.
TEST_F(HostedBandTest, OpenAndJumpBringThePlayerForward) {
    // Only open file and jump to file activate the player; stop and playlist leave it in the
    // background.
    HWND toolbar = hostBand();
    ASSERT_NE(toolbar, nullptr);
    StandInWinamp winamp;
    ShowWindow(winamp.hwnd(), SW_SHOW);
    struct Case {
        int button;
        bool forward;
    } cases[] = {{ID_STOP, false}, {ID_PLAYLIST, false}, {ID_OPENFILE, true}, {ID_JUMPTOFILE, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // The host is made foreground first, so any activation counted must come from the click.
        SetForegroundWindow(host_);
        pump(50);
        ASSERT_NE(GetForegroundWindow(), winamp.hwnd());
        winamp.activations = 0;
        ASSERT_TRUE(clickButton(toolbar, c.button));
        pump(50);
        EXPECT_EQ(winamp.activations > 0, c.forward);
    }
}

// --- the track display ---

struct PanelCase {
    const char* name;
    bool player;
    LRESULT state, positionMs, lengthSeconds;
    const wchar_t* text;
    LRESULT sliderMax, sliderPos;
};

// Times are minutes:seconds of the position in ms and the length in s, e.g. 185000 ms and 245 s
// give 3:05 - 4:05 and a slider range of 245000 with position 185000. Minutes do not wrap at 60
// (7200 s is 120:00). A length of -1 leaves a range of 1, and state 1 with either value -1 shows
// the changing text.
TEST_F(HostedBandTest, PanelShowsTimesAndStatusWords) {
    HWND toolbar = hostBand();
    ASSERT_NE(toolbar, nullptr);
    const PanelCase cases[] = {
        {"playing", true, 1, 185000, 245, L"3:05 - 4:05", 245000, 185000},
        // The stock slider keeps its thumb inside the range; the text is not clamped.
        {"past the end, no clamping", true, 1, 61000, 60, L"1:01 - 1:00", 60000, 60000},
        {"long track", true, 1, 3599000, 7200, L"59:59 - 120:00", 7200000, 3599000},
        {"paused", true, 3, 5000, 100, L"Paused", 100000, 5000},
        {"stopped", true, 0, -1, -1, L"Stopped", 1, 0},
        {"changing", true, 1, 0, -1, L"Changing", 1, 0},
        {"changing, no position", true, 1, -1, 200, L"Changing", 200000, 0},
        {"stopped with a track loaded", true, 0, 0, 245, L"0:00 - 4:05", 245000, 0},
        {"player absent", false, 0, 0, 0, L"Winamp Off", 1, 0},
    };
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Allocated per case so the player exists only while its case runs.
        StandInWinamp* winamp = c.player ? new StandInWinamp : nullptr;
        if (winamp) {
            winamp->state = c.state;
            winamp->positionMs = c.positionMs;
            winamp->lengthSeconds = c.lengthSeconds;
        }
        ASSERT_TRUE(clickButton(toolbar, ID_TRACKINFO)); // shows the panel with the player found now
        HWND panel = panelOf(toolbar);
        ASSERT_TRUE(IsWindowVisible(panel));
        // WM_USER + 102 makes the panel refresh now, without waiting for the timer.
        SendMessageW(panel, 0x0400 + 102, 0, 0);
        EXPECT_EQ(windowText(GetDlgItem(panel, IDC_TRACK_TITLE)), c.text);
        HWND slider = GetDlgItem(panel, IDC_POSITION_SLIDER);
        EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMAX, 0, 0), c.sliderMax);
        EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), c.sliderPos);
        ASSERT_TRUE(clickButton(toolbar, ID_TRACKINFO)); // hides it again
        EXPECT_FALSE(IsWindowVisible(panel));
        delete winamp;
    }
}

// The panel, slider and title field with their classes, styles, places and font.
TEST_F(HostedBandTest, PanelWindowsAsListed) {
    HWND toolbar = hostBand();
    ASSERT_NE(toolbar, nullptr);
    HWND panel = panelOf(toolbar);
    ASSERT_NE(panel, nullptr);
    HWND slider = GetDlgItem(panel, IDC_POSITION_SLIDER);
    HWND title = GetDlgItem(panel, IDC_TRACK_TITLE);
    struct Case {
        const char* name;
        HWND hwnd;
        HWND parent;
        const wchar_t* cls;
        DWORD style, exStyleBits;
        RECT rect; // in the parent's client coordinates
    } cases[] = {
        {"panel", panel, toolbar, L"DIALOGCLASS", 0x40800000, 0, {240, 1, 320, 21}},
        {"slider", slider, panel, L"MLTRACKBARCLASS", 0x50000058, WS_EX_TRANSPARENT, {0, 0, 80, 7}},
        {"title", title, panel, L"TRACKTITLE", 0x50000801, 0, {0, 7, 80, 20}},
    };
    // Styles are compared in full; of the extended style only the listed bits must be set. The
    // panel's 240 is ten default buttons at 24 pixels each, and the slider (0 to 7) and title (7
    // to 20) stack inside its 20-pixel height.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.hwnd, nullptr);
        EXPECT_EQ(GetParent(c.hwnd), c.parent);
        EXPECT_EQ(className(c.hwnd), c.cls);
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(c.hwnd, GWL_STYLE)), c.style);
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(c.hwnd, GWL_EXSTYLE)) & c.exStyleBits, c.exStyleBits);
        RECT r;
        GetWindowRect(c.hwnd, &r);
        MapWindowPoints(nullptr, c.parent, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, c.rect.left);
        EXPECT_EQ(r.top, c.rect.top);
        EXPECT_EQ(r.right, c.rect.right);
        EXPECT_EQ(r.bottom, c.rect.bottom);
    }
    EXPECT_EQ(SendMessageW(slider, TBM_GETTHUMBLENGTH, 0, 0), 4);
    LOGFONTW font = {};
    ASSERT_TRUE(
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(title, WM_GETFONT, 0, 0)), sizeof font, &font));
    EXPECT_STREQ(font.lfFaceName, L"Arial");
    // A positive lfHeight is the cell height in logical units.
    EXPECT_EQ(font.lfHeight, 13);
    EXPECT_EQ(font.lfWidth, 5);
    EXPECT_EQ(font.lfWeight, 400);
}

// Timer 114 drives the refreshes, only while updating; other timer ids are
// ignored; hiding stops the timer and showing again restarts it with updating on.
TEST_F(HostedBandTest, TimerAndTracking) {
    HWND toolbar = hostBand();
    ASSERT_NE(toolbar, nullptr);
    StandInWinamp winamp;
    winamp.state = 1;
    winamp.positionMs = 10000;
    winamp.lengthSeconds = 100;
    ASSERT_TRUE(clickButton(toolbar, ID_TRACKINFO));
    HWND panel = panelOf(toolbar);
    HWND title = GetDlgItem(panel, IDC_TRACK_TITLE);
    // WM_USER + 102 refreshes at once; WM_USER + 105 turns updating off with lParam 0 and on with
    // lParam 1.
    const UINT kRefresh = 0x0400 + 102, kSetTracking = 0x0400 + 105;
    SendMessageW(panel, kRefresh, 0, 0);
    ASSERT_EQ(windowText(title), L"0:10 - 1:40");

    // Messages are sent, not pumped, so the real timer stays out of the way.
    struct Step {
        const char* name;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT positionMs; // the player's position before the step
        const wchar_t* text;
    } steps[] = {
        {"another timer id", WM_TIMER, 113, 0, 20000, L"0:10 - 1:40"},
        {"timer 114", WM_TIMER, 114, 0, 20000, L"0:20 - 1:40"},
        {"tracking off", kSetTracking, 0, 0, 30000, L"0:20 - 1:40"},
        {"timer 114, not updating", WM_TIMER, 114, 0, 30000, L"0:20 - 1:40"},
        {"tracking on", kSetTracking, 0, 1, 30000, L"0:20 - 1:40"},
        {"timer 114, updating again", WM_TIMER, 114, 0, 30000, L"0:30 - 1:40"},
        {"tracking off before hiding", kSetTracking, 0, 0, 40000, L"0:30 - 1:40"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // The player moves before each step, so a changed text shows the step refreshed and an
        // unchanged one shows it did not.
        winamp.positionMs = s.positionMs;
        SendMessageW(panel, s.msg, s.wParam, s.lParam);
        EXPECT_EQ(windowText(title), s.text);
    }

    // KillTimer succeeds only for an existing timer, so this proves the shown panel runs timer
    // 114; the hide and show that follow must stop it and start it again.
    EXPECT_TRUE(KillTimer(panel, 114)); // the panel's timer has id 114
    ASSERT_TRUE(clickButton(toolbar, ID_TRACKINFO));
    EXPECT_FALSE(KillTimer(panel, 114)); // hidden: no timer
    ASSERT_TRUE(clickButton(toolbar, ID_TRACKINFO));
    SendMessageW(panel, WM_TIMER, 114, 0);
    EXPECT_EQ(windowText(title), L"0:40 - 1:40"); // showing set updating again

    // Ticks come about five times a second (loose bounds for a loaded machine).
    int before = winamp.stateQueries;
    pump(1200);
    int ticks = winamp.stateQueries - before;
    EXPECT_GE(ticks, 2);
    EXPECT_LE(ticks, 9);
    ASSERT_TRUE(clickButton(toolbar, ID_TRACKINFO));
}

// Focus reaching the slider without a press on its thumb or channel goes back
// to the panel and leaves the display updating.
TEST_F(HostedBandTest, SliderFocusWithoutAPressGoesBackToThePanel) {
    HWND toolbar = hostBand();
    ASSERT_NE(toolbar, nullptr);
    StandInWinamp winamp;
    winamp.positionMs = 5000;
    winamp.lengthSeconds = 100;
    ASSERT_TRUE(clickButton(toolbar, ID_TRACKINFO));
    HWND panel = panelOf(toolbar);
    HWND slider = GetDlgItem(panel, IDC_POSITION_SLIDER);
    HWND title = GetDlgItem(panel, IDC_TRACK_TITLE);
    // With the cursor away from the slider, the band finds no press on its thumb or channel.
    SetCursorPos(5, 5); // left of and above the host window
    SetFocus(slider);
    EXPECT_EQ(GetFocus(), panel);
    winamp.positionMs = 6000;
    SendMessageW(panel, WM_TIMER, 114, 0);
    EXPECT_EQ(windowText(title), L"0:06 - 1:40");
    ASSERT_TRUE(clickButton(toolbar, ID_TRACKINFO));
}

// While updating, repainting the slider must not replace the paused word in the title with a time.
TEST_F(HostedBandTest, SliderRepaintLeavesTheTitleAloneWhileUpdating) {
    HWND toolbar = hostBand();
    ASSERT_NE(toolbar, nullptr);
    StandInWinamp winamp;
    winamp.state = 3;
    winamp.positionMs = 30000;
    winamp.lengthSeconds = 100;
    ASSERT_TRUE(clickButton(toolbar, ID_TRACKINFO));
    HWND panel = panelOf(toolbar);
    SendMessageW(panel, 0x0400 + 102, 0, 0);
    HWND title = GetDlgItem(panel, IDC_TRACK_TITLE);
    ASSERT_EQ(windowText(title), L"Paused");
    RedrawWindow(GetDlgItem(panel, IDC_POSITION_SLIDER), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    pump();
    EXPECT_EQ(windowText(title), L"Paused");
}

// A player window on a thread of its own that answers only after `delayMs`.
struct SlowPlayer {
    // Waits up to 5 s for the thread's window to exist, so the band can find it right after
    // construction.
    explicit SlowPlayer(DWORD delayMs) : delay(delayMs) {
        ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread = CreateThread(nullptr, 0, run, this, 0, &threadId);
        WaitForSingleObject(ready, 5000);
    }
    ~SlowPlayer() {
        // WM_QUIT ends the thread's message loop; the window is destroyed and the class
        // unregistered on that thread.
        PostThreadMessageW(threadId, WM_QUIT, 0, 0);
        WaitForSingleObject(thread, 10000);
        CloseHandle(thread);
        CloseHandle(ready);
    }
    static DWORD WINAPI run(LPVOID param) {
        auto* self = static_cast<SlowPlayer*>(param);
        WNDCLASSW wc = {};
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"Winamp v1.x";
        RegisterClassW(&wc);
        HWND hwnd = CreateWindowExW(0, L"Winamp v1.x", L"slow", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                    wc.hInstance, nullptr);
        // Set after creation: messages arriving before it find no self and go to DefWindowProc.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        SetEvent(self->ready);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
            DispatchMessageW(&msg);
        DestroyWindow(hwnd);
        UnregisterClassW(L"Winamp v1.x", GetModuleHandleW(nullptr));
        return 0;
    }
    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<SlowPlayer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && msg == WM_USER) {
            // Sleeping inside the handler keeps any sender waiting for the full delay.
            Sleep(self->delay);
            return lParam == 104 ? 1 : 1000;
        }
        // Counts commands that reach the window, so the test can see that none came after a query
        // timed out.
        if (self && msg == WM_COMMAND) InterlockedIncrement(&self->commands);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    DWORD delay;
    HANDLE ready = nullptr;
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    volatile LONG commands = 0;
};

// A player that takes longer than 200 ms to answer counts as absent, so a
// hung player cannot freeze the taskbar.
TEST_F(HostedBandTest, SlowPlayerCountsAsAbsent) {
    HWND toolbar = hostBand();
    ASSERT_NE(toolbar, nullptr);
    // At 700 ms per answer, each band action must return within 600 ms and treat the player as
    // absent.
    SlowPlayer player(700);
    DWORD start = GetTickCount();
    ASSERT_TRUE(clickButton(toolbar, ID_STOP));
    EXPECT_LT(GetTickCount() - start, 600u);
    ASSERT_TRUE(clickButton(toolbar, ID_TRACKINFO));
    HWND panel = panelOf(toolbar);
    start = GetTickCount();
    SendMessageW(panel, 0x0400 + 102, 0, 0);
    EXPECT_LT(GetTickCount() - start, 600u);
    EXPECT_EQ(windowText(GetDlgItem(panel, IDC_TRACK_TITLE)), L"Winamp Off");
    // After 1.5 s the player has worked through its queue, so a command posted by the band would
    // have been counted.
    Sleep(1500); // let the slow player catch up with its queue
    EXPECT_EQ(player.commands, 0);
    ASSERT_TRUE(clickButton(toolbar, ID_TRACKINFO));
}

// After hiding, neither the title nor the player's state-query count may change over 500 ms.
TEST_F(HostedBandTest, PanelPollsOnlyWhileVisible) {
    HWND toolbar = hostBand();
    ASSERT_NE(toolbar, nullptr);
    StandInWinamp winamp;
    winamp.state = 1;
    winamp.positionMs = 10000;
    winamp.lengthSeconds = 100;
    ASSERT_TRUE(clickButton(toolbar, ID_TRACKINFO));
    HWND title = GetDlgItem(panelOf(toolbar), IDC_TRACK_TITLE);
    // The 200 ms timer refreshes on its own; a loaded machine may delay a tick.
    EXPECT_TRUE(pumpUntilText(title, L"0:10 - 1:40"));
    winamp.positionMs = 20000;
    EXPECT_TRUE(pumpUntilText(title, L"0:20 - 1:40"));

    ASSERT_TRUE(clickButton(toolbar, ID_TRACKINFO));
    int queries = winamp.stateQueries;
    winamp.positionMs = 30000;
    pump(500);
    EXPECT_EQ(windowText(title), L"0:20 - 1:40");
    EXPECT_EQ(winamp.stateQueries, queries);
}

TEST_F(HostedBandTest, TitleClickSwitchesToThePlayerCaption) {
    HWND toolbar = hostBand();
    ASSERT_NE(toolbar, nullptr);
    auto winamp = std::make_unique<StandInWinamp>(L"7. Some Band - A Song - Winamp");
    winamp->positionMs = 1000;
    winamp->lengthSeconds = 10;
    ASSERT_TRUE(clickButton(toolbar, ID_TRACKINFO));
    HWND panel = panelOf(toolbar);
    HWND title = GetDlgItem(panel, IDC_TRACK_TITLE);
    // A left click switches the title to the player's caption; a right press switches back to the
    // times.
    SendMessageW(title, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(title, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    SendMessageW(panel, 0x0400 + 102, 0, 0);
    EXPECT_EQ(windowText(title), L"7. Some Band - A Song - Winamp");
    SendMessageW(title, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    SendMessageW(panel, 0x0400 + 102, 0, 0);
    EXPECT_EQ(windowText(title), L"0:01 - 0:10");

    // Title mode with the player gone: the next tick finds no player.
    SendMessageW(title, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    // Destroying the player while in caption mode: the tick must show the absent text rather than
    // a stale caption.
    winamp.reset();
    SendMessageW(panel, WM_TIMER, 114, 0);
    EXPECT_EQ(windowText(title), L"Winamp Off");
    ASSERT_TRUE(clickButton(toolbar, ID_TRACKINFO));
}

TEST_F(HostedBandTest, DraggingTheSliderSeeksOnRelease) {
    HWND toolbar = hostBand();
    ASSERT_NE(toolbar, nullptr);
    StandInWinamp winamp;
    winamp.state = 1;
    winamp.positionMs = 0;
    winamp.lengthSeconds = 100;
    ASSERT_TRUE(clickButton(toolbar, ID_TRACKINFO));
    HWND panel = panelOf(toolbar);
    HWND slider = GetDlgItem(panel, IDC_POSITION_SLIDER);
    HWND title = GetDlgItem(panel, IDC_TRACK_TITLE);
    SendMessageW(panel, 0x0400 + 102, 0, 0);

    RECT thumb, channel;
    SendMessageW(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    SendMessageW(slider, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    // Presses the middle of the thumb and puts the real cursor on the same point, since focus
    // without a press there goes back to the panel.
    POINT press = {(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    POINT screen = press;
    ClientToScreen(slider, &screen);
    SetCursorPos(screen.x, screen.y);
    SendMessageW(slider, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(press.x, press.y));
    pump();

    // While held, the timer leaves the display alone and the title follows the thumb.
    int mid = (channel.left + channel.right) / 2;
    SendMessageW(slider, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(mid, press.y));
    UpdateWindow(slider);
    RedrawWindow(slider, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // 450 ms lets about two timer ticks pass while the button is held; they must leave the title
    // showing the dragged position.
    pump(450);
    LRESULT dragged = SendMessageW(slider, TBM_GETPOS, 0, 0);
    // The middle of the channel on a 100000 ms track lands well inside 20000 to 80000.
    EXPECT_GT(dragged, 20000);
    EXPECT_LT(dragged, 80000);
    wchar_t expected[32];
    swprintf(expected, 32, L"%u:%02u - 1:40", static_cast<unsigned>(dragged / 1000 / 60),
             static_cast<unsigned>(dragged / 1000 % 60));
    EXPECT_EQ(windowText(title), expected);

    SendMessageW(slider, WM_LBUTTONUP, 0, MAKELPARAM(mid, press.y));
    pump();
    ASSERT_EQ(winamp.seeks.size(), 1u);
    // The release seeks exactly once, to the dragged position.
    EXPECT_EQ(static_cast<LRESULT>(winamp.seeks[0]), dragged);

    // Updating again: the next tick shows the player's own position.
    winamp.positionMs = 42000;
    EXPECT_TRUE(pumpUntilText(title, L"0:42 - 1:40"));
}

} // namespace
