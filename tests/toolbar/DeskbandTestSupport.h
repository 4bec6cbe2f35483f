#pragma once
// Stand-ins and helpers for the desk band's tests: the player's main window,
// the shell's site, the registry layout values, message pumping.
#include <windows.h>
#include <shobjidl.h>
#include <commctrl.h>
#include <string>
#include <vector>

namespace deskband_test {

// The folder of the running test program (the band's DLL is copied beside it).
std::wstring programDir();
std::wstring deskbandPath();

// Dispatches every pending message of this thread, for about `ms` milliseconds.
void pump(DWORD ms = 0);

// Layout values under the band's Variables key, in button table order;
// kMissing leaves a value out.
const DWORD kMissing = 0xFFFFFFFF;
void writeLayout(const std::vector<DWORD>& values);
void deleteVariablesKey();
bool readLayoutValue(const wchar_t* name, DWORD* value);
// Lets everyone only read the Variables key (what a standard user gets under
// HKEY_CLASSES_ROOT), or gives full access back. Wine enforces the key's DACL.
bool setVariablesKeyReadOnly(bool readOnly);
// Read-only access to the Variables key for one scope.
struct ReadOnlyVariablesKey {
    ReadOnlyVariablesKey() { ok = setVariablesKeyReadOnly(true); }
    ~ReadOnlyVariablesKey() { setVariablesKeyReadOnly(false); }
    bool ok;
};
extern const wchar_t* const kButtonNames[11];
extern const DWORD kDefaultLayout[11];

// A window of class "Winamp v1.x" in this thread answering the WM_USER
// requests from its fields and recording commands and seeks.
class StandInWinamp {
  public:
    explicit StandInWinamp(const wchar_t* caption = L"1. Test Artist - Test Song - Winamp");
    ~StandInWinamp();
    HWND hwnd() const { return hwnd_; }

    LRESULT state = 1;            // answer to request 104
    LRESULT positionMs = 0;       // answer to (0, 105)
    LRESULT lengthSeconds = 0;    // answer to (1, 105)
    std::vector<WPARAM> commands; // WM_COMMAND wParams received
    std::vector<WPARAM> seeks;    // positions of (pos, 106)
    int stateQueries = 0;
    int activations = 0; // WM_ACTIVATE with an active state

  private:
    static LRESULT CALLBACK proc(HWND, UINT, WPARAM, LPARAM);
    HWND hwnd_ = nullptr;
};

// The shell's side of a band: a window (IOleWindow) and IInputObjectSite.
// Either interface can be left out to test the band's refusals.
class SiteStub : public IOleWindow, public IInputObjectSite {
  public:
    SiteStub(HWND window, bool withInputSite = true, bool withOleWindow = true)
        : window_(window), withInputSite_(withInputSite), withOleWindow_(withOleWindow) {}
    virtual ~SiteStub() = default;

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override { return --refs_; } // lives on the test's stack
    STDMETHODIMP GetWindow(HWND* window) override {
        *window = window_;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return S_OK; }
    STDMETHODIMP OnFocusChangeIS(IUnknown*, BOOL) override { return S_OK; }

    LONG refs() const { return refs_; }
    void setWindow(HWND window) { window_ = window; }

  private:
    HWND window_;
    bool withInputSite_;
    bool withOleWindow_;
    LONG refs_ = 1;
};

// A plain visible top-level window of a given class, to host a band.
HWND createHostWindow(const wchar_t* className, int width = 640, int height = 60);

// The command ids of a toolbar's buttons, left to right.
std::vector<int> toolbarCommands(HWND toolbar);

// Clicks a toolbar button with the mouse messages the stock control handles.
bool clickButton(HWND toolbar, int commandId);

std::wstring windowText(HWND hwnd);
std::wstring className(HWND hwnd);

// The first picture of an icon resource as stored: size and bits per pixel
// (all 0 when the resource is missing).
struct IconFormat {
    int width = 0, height = 0, bitsPerPixel = 0;
};
IconFormat iconResourceFormat(HMODULE module, int id);

// The pixels of one image of an image list, drawn over white.
std::vector<DWORD> imagePixels(HIMAGELIST images, int index);

// An image list made the way the band and the program make theirs (16 x 16,
// ILC_COLOR16) from icon resources loaded at `loadSize`, in the given order.
HIMAGELIST referenceImages(HMODULE module, const std::vector<int>& iconIds, int loadSize);

} // namespace deskband_test
