// Draws the desk band (with its track display open) and the configuration
// dialog under Wine and saves both as 24-bit BMP files: the pictures of the README.
//   deskband_snapshot OUTDIR
#include "toolbar-config/ConfigDialog.h"
#include "tests/toolbar/DeskbandTestSupport.h"
#include "MarloDeskband_h.h"
#include <cstdio>
#include <string>

using namespace deskband_test;

namespace {

// Copies a screen rectangle into a 24-bit BMP file.
bool saveScreenRect(const RECT& r, const std::wstring& path) {
    int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    SelectObject(mem, old);

    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = w;
    info.biHeight = h;
    info.biPlanes = 1;
    info.biBitCount = 24;
    int stride = (w * 3 + 3) & ~3;
    std::string pixels(static_cast<size_t>(stride) * h, '\0');
    GetDIBits(mem, bmp, 0, h, &pixels[0], reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);

    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) return false;
    fwrite(&file, sizeof file, 1, f);
    fwrite(&info, sizeof info, 1, f);
    fwrite(pixels.data(), 1, pixels.size(), f);
    fclose(f);
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring out = argc > 1 ? std::wstring(argv[1]) + L"\\" : programDir();
    INITCOMMONCONTROLSEX icc = {};
    icc.dwSize = sizeof icc;
    icc.dwICC = ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES;
    InitCommonControlsEx(&icc);
    CoInitialize(nullptr);
    HMODULE deskband = LoadLibraryW(deskbandPath().c_str());
    if (!deskband) return 1;
    auto reg = reinterpret_cast<HRESULT(WINAPI*)()>(
        reinterpret_cast<void*>(GetProcAddress(deskband, "DllRegisterServer")));
    auto unreg = reinterpret_cast<HRESULT(WINAPI*)()>(
        reinterpret_cast<void*>(GetProcAddress(deskband, "DllUnregisterServer")));
    if (reg() != S_OK) return 2;

    StandInWinamp winamp(L"1. Zelt - Demo Song - Winamp");
    winamp.state = 1;
    winamp.positionMs = 185000;
    winamp.lengthSeconds = 245;

    HWND tray = createHostWindow(L"Shell_TrayWnd", 340, 26);
    SiteStub site(tray);
    IDeskBand* band = nullptr;
    CoCreateInstance(CLSID_DBMarlo, nullptr, CLSCTX_INPROC_SERVER, IID_IDeskBand,
                     reinterpret_cast<void**>(&band));
    IObjectWithSite* ows = nullptr;
    band->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&ows));
    if (ows->SetSite(static_cast<IOleWindow*>(&site)) != S_OK) return 3;
    HWND toolbar = nullptr;
    band->GetWindow(&toolbar);
    SetParent(toolbar, tray);
    SetWindowPos(toolbar, nullptr, 2, 1, 336, 24, SWP_NOZORDER);
    band->ShowDW(TRUE);
    clickButton(toolbar, 105); // TrackInfo: open the track display
    pump(700);
    RECT r;
    GetWindowRect(tray, &r);
    bool ok = saveScreenRect(r, out + L"deskband.bmp");

    ConfigDialog dialog;
    HWND dlg = dialog.createModeless(GetModuleHandleW(nullptr), nullptr);
    SetWindowPos(dlg, HWND_TOP, 40, 80, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    pump(700);
    GetWindowRect(dlg, &r);
    ok = saveScreenRect(r, out + L"plinthe-config.bmp") && ok;

    DestroyWindow(dlg);
    ows->SetSite(nullptr);
    ows->Release();
    band->Release();
    DestroyWindow(tray);
    unreg();
    FreeLibrary(deskband);
    CoUninitialize();
    return ok ? 0 : 4;
}
