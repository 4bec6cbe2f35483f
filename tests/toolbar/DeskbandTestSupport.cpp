#include "tests/toolbar/DeskbandTestSupport.h"

#include "hosts/WindowOwner.h"

#include <commctrl.h>
#include <sddl.h>

namespace deskband_test {

// Paired by position with kDefaultLayout: entry i of one names the registry value that holds entry
// i of the other.
const wchar_t* const kButtonNames[11] = {L"PreviousTrack", L"PlayPause",     L"Stop",       L"NextTrack",
                                         L"OpenFile",      L"JumptoFile",    L"MainWindow", L"Equalizer",
                                         L"PlayList",      L"Visualization", L"TrackInfo"};
const DWORD kDefaultLayout[11] = {1, 2, 3, 4, 5, 6, 10, 0, 7, 8, 9};

namespace {
const wchar_t kVariables[] = L"CLSID\\{FC48DD8E-6204-4DF7-A156-C65E3FAE50B0}\\Variables";
} // namespace

std::wstring programDir() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    // The trailing backslash is kept, so C:\t\x.exe gives C:\t\; a path with no backslash makes
    // npos + 1 wrap to 0 and gives an empty string.
    return dir.substr(0, dir.find_last_of(L'\\') + 1);
}

std::wstring deskbandPath() { return programDir() + L"MarloDeskband.dll"; }

void pump(DWORD ms) {
    // The end time may wrap past the DWORD range; the signed difference at the check still turns
    // non-negative once it is reached. pump(0) drains the queue once and returns.
    DWORD end = GetTickCount() + ms;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (static_cast<LONG>(GetTickCount() - end) >= 0) break;
        // Sleeps up to 10 ms or until input arrives, so the loop does not spin.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void writeLayout(const std::vector<DWORD>& values) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CLASSES_ROOT, kVariables, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    // All eleven names are always touched: {5, kMissing} writes PreviousTrack = 5 and deletes
    // PlayPause and the other nine; entries past the eleventh are ignored.
    for (size_t i = 0; i < 11; ++i) {
        if (i < values.size() && values[i] != kMissing)
            RegSetValueExW(key, kButtonNames[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[i]),
                           sizeof(DWORD));
        else
            RegDeleteValueW(key, kButtonNames[i]);
    }
    RegCloseKey(key);
}

void deleteVariablesKey() { RegDeleteKeyW(HKEY_CLASSES_ROOT, kVariables); }

bool readLayoutValue(const wchar_t* name, DWORD* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kVariables, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    DWORD size = sizeof(DWORD), type = 0;
    // The buffer holds one DWORD, so a longer value fails the query; a value of any type other
    // than REG_DWORD also gives false.
    LONG err = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return err == ERROR_SUCCESS && type == REG_DWORD;
}

bool setVariablesKeyReadOnly(bool readOnly) {
    HKEY key = nullptr;
    // WRITE_DAC is the only right needed to replace the key's DACL.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kVariables, 0, WRITE_DAC, &key) != ERROR_SUCCESS) return false;
    PSECURITY_DESCRIPTOR sd = nullptr;
    // A protected DACL, so no inherited entries, with one entry for Everyone (WD): key read (KR)
    // or full key access (KA).
    bool ok = ConvertStringSecurityDescriptorToSecurityDescriptorW(
                  readOnly ? L"D:P(A;;KR;;;WD)" : L"D:P(A;;KA;;;WD)", SDDL_REVISION_1, &sd, nullptr) &&
              RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd) == ERROR_SUCCESS;
    // The conversion allocates the descriptor with LocalAlloc, so it is freed even when
    // RegSetKeySecurity fails.
    if (sd) LocalFree(sd);
    RegCloseKey(key);
    return ok;
}

// --- the stand-in player ---

StandInWinamp::StandInWinamp(const wchar_t* caption) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Winamp v1.x";
    // The destructor unregisters the class, so each new instance can register it again with its
    // own procedure.
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(0, L"Winamp v1.x", caption, WS_OVERLAPPEDWINDOW, 700, 100, 275, 116, nullptr,
                            nullptr, wc.hInstance, this);
}

StandInWinamp::~StandInWinamp() {
    if (hwnd_) DestroyWindow(hwnd_);
    // Messages still queued for the destroyed window are handled before its class is unregistered.
    pump();
    UnregisterClassW(L"Winamp v1.x", GetModuleHandleW(nullptr)); // other stand-ins bring their own procedure
}

LRESULT CALLBACK StandInWinamp::proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = windowOwner<StandInWinamp>(hwnd, msg, lParam);
    if (self) {
        if (msg == WM_USER) {
            // The request number comes in lParam and its argument in wParam; unknown requests
            // answer 0.
            switch (lParam) {
            case 104:
                ++self->stateQueries;
                return self->state;
            case 105:
                return wParam == 1 ? self->lengthSeconds : self->positionMs;
            case 106:
                self->seeks.push_back(wParam);
                return 0;
            }
            return 0;
        }
        // Activations are only counted and then reach DefWindowProcW, so the window still
        // activates normally.
        if (msg == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) ++self->activations;
        if (msg == WM_COMMAND) {
            self->commands.push_back(wParam);
            return 0;
        }
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// --- the site ---

STDMETHODIMP SiteStub::QueryInterface(REFIID iid, void** object) {
    *object = nullptr;
    // IUnknown always gets the IOleWindow pointer, even with withOleWindow_ false, so the object
    // keeps one identity while IOleWindow alone can be refused.
    if (IsEqualIID(iid, IID_IUnknown) || (withOleWindow_ && IsEqualIID(iid, IID_IOleWindow)))
        *object = static_cast<IOleWindow*>(this);
    else if (withInputSite_ && IsEqualIID(iid, IID_IInputObjectSite))
        *object = static_cast<IInputObjectSite*>(this);
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

HWND createHostWindow(const wchar_t* cls, int width, int height) {
    WNDCLASSW wc = {};
    // DefWindowProcW as the procedure gives a host with no behaviour of its own; a repeated
    // registration of the same class name fails and the existing class is used.
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = cls;
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, cls, L"", WS_POPUP | WS_VISIBLE | WS_BORDER, 20, 20, width, height,
                                nullptr, nullptr, wc.hInstance, nullptr);
    // Creation messages are handled before the caller parents a band into the window.
    pump();
    return hwnd;
}

std::vector<int> toolbarCommands(HWND toolbar) {
    std::vector<int> ids;
    int n = static_cast<int>(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        TBBUTTON b = {};
        SendMessageW(toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b));
        ids.push_back(b.idCommand);
    }
    return ids;
}

bool clickButton(HWND toolbar, int commandId) {
    LRESULT index = SendMessageW(toolbar, TB_COMMANDTOINDEX, commandId, 0);
    RECT r = {};
    if (index < 0 || !SendMessageW(toolbar, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)))
        return false;
    // The button's centre in client coordinates: a rect 24..47 by 0..22 gives (35, 11).
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // The messages are sent straight to the toolbar, so the real cursor never moves; the stock
    // control raises the button's command on the button-up over the pressed button.
    SendMessageW(toolbar, WM_MOUSEMOVE, 0, at);
    SendMessageW(toolbar, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(toolbar, WM_LBUTTONUP, 0, at);
    pump();
    return true;
}

std::wstring windowText(HWND hwnd) {
    wchar_t text[512] = {};
    GetWindowTextW(hwnd, text, 512);
    return text;
}

std::wstring className(HWND hwnd) {
    wchar_t name[256] = {};
    GetClassNameW(hwnd, name, 256);
    return name;
}

#pragma pack(push, 2)
// Packing at 2 matches the stored group icon directory, whose entries are 14 bytes; natural
// alignment would pad them.
struct GroupIconEntry {
    BYTE width, height, colorCount, reserved;
    WORD planes, bitCount;
    DWORD bytesInRes;
    WORD id;
};
struct GroupIconDir {
    WORD reserved, type, count;
    // Only the first entry is read; count may be larger.
    GroupIconEntry entries[1];
};
#pragma pack(pop)

IconFormat iconResourceFormat(HMODULE module, int id) {
    IconFormat format;
    HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    if (!group) return format;
    auto* dir = static_cast<const GroupIconDir*>(LockResource(LoadResource(module, group)));
    if (!dir || dir->count < 1) return format;
    HRSRC icon = FindResourceW(module, MAKEINTRESOURCEW(dir->entries[0].id), MAKEINTRESOURCEW(3)); // RT_ICON
    if (!icon) return format;
    auto* header = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module, icon)));
    // The size check makes sure a whole BITMAPINFOHEADER lies inside the resource before its
    // fields are read.
    if (!header || SizeofResource(module, icon) < sizeof *header) return format;
    format.width = header->biWidth;
    // A 16 x 16 icon stores biHeight 32, giving 16.
    format.height = header->biHeight / 2; // colour rows and mask rows
    format.bitsPerPixel = header->biBitCount;
    return format;
}

std::vector<DWORD> imagePixels(HIMAGELIST images, int index) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 16;
    // A negative height makes the DIB top-down, so pixel (x, y) is at index y * 16 + x.
    info.bmiHeader.biHeight = -16;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, 16, 16};
    // Transparent parts of the image read back as white.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ImageList_Draw(images, index, dc, 0, 0, ILD_NORMAL);
    // GDI may batch drawing; the flush makes the bits complete before they are read through the
    // pointer.
    GdiFlush();
    std::vector<DWORD> pixels(static_cast<const DWORD*>(bits), static_cast<const DWORD*>(bits) + 256);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixels;
}

HIMAGELIST referenceImages(HMODULE module, const std::vector<int>& iconIds, int loadSize) {
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR16, static_cast<int>(iconIds.size()), 0);
    for (int id : iconIds) {
        HICON icon =
            static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, loadSize, loadSize, 0));
        // An index of -1 appends, so the images follow the order of iconIds; a load at another
        // size is scaled to the list's 16 x 16.
        ImageList_ReplaceIcon(images, -1, icon);
        if (icon) DestroyIcon(icon);
    }
    return images;
}

} // namespace deskband_test
