#include "toolbar/DeskbandProtocol.h"
#include "MarloDeskband_h.h"
#include "toolbar/Module.h"
#include "toolbar/ToolbarWindow.h"
#include <comcat.h>
#include <shlguid.h>
#include <shlwapi.h>
#include <cwchar>

// Registration of the band: the class and ProgID keys with the default button
// layout, the desk band component category and the type library. Registering
// again resets the layout; unregistering removes the class key whole.

namespace {
const wchar_t kClsid[] = L"{FC48DD8E-6204-4DF7-A156-C65E3FAE50B0}";
const wchar_t kLibid[] = L"{1069A0E5-28D7-4F63-94F3-0BFCE275DF61}";
const wchar_t kClassKey[] = L"CLSID\\{FC48DD8E-6204-4DF7-A156-C65E3FAE50B0}";
const wchar_t kTypeLibKey[] = L"TypeLib\\{1069A0E5-28D7-4F63-94F3-0BFCE275DF61}\\1.0";
// The type library is built for the band's own platform (the 64-bit band is
// what 64-bit Explorer loads) and registered under its kind.
#ifdef _WIN64
const SYSKIND kTypeLibSys = SYS_WIN64;
#else
const SYSKIND kTypeLibSys = SYS_WIN32;
#endif
const wchar_t kProgId[] = L"DBMarlo.DBMarlo.1";
const wchar_t kIndependentProgId[] = L"DBMarlo.DBMarlo";
const wchar_t kName[] = L"Plinthe";

// One string value under HKEY_CLASSES_ROOT: key path, value name (null: the
// key's default value), text.
struct StringValue {
    const wchar_t* key;
    const wchar_t* name;
    const wchar_t* text;
};

LONG setString(const wchar_t* key, const wchar_t* name, const wchar_t* text) {
    HKEY h = nullptr;
    LONG err = RegCreateKeyExW(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr);
    if (err != ERROR_SUCCESS) return err;
    err = RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                         static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
    return err;
}

LONG setDword(const wchar_t* key, const wchar_t* name, DWORD value) {
    HKEY h = nullptr;
    LONG err = RegCreateKeyExW(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr);
    if (err != ERROR_SUCCESS) return err;
    err = RegSetValueExW(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(h);
    return err;
}

// Deletes a key with everything below it; a missing key is no error.
LONG deleteTree(const wchar_t* key) {
    LONG err = static_cast<LONG>(SHDeleteKeyW(HKEY_CLASSES_ROOT, key));
    return err == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : err;
}

bool keyExists(const wchar_t* key) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

HRESULT fromWin32(LONG err) { return err == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(err); }

// The module's short path (the long one when there is no short form).
bool modulePath(wchar_t* path, DWORD size) {
    wchar_t longPath[MAX_PATH];
    if (!Module::fileName(longPath, MAX_PATH)) return false;
    DWORD n = GetShortPathNameW(longPath, path, size);
    if (n == 0 || n >= size) lstrcpynW(path, longPath, static_cast<int>(size));
    return true;
}

HRESULT writeKeys() {
    wchar_t path[MAX_PATH];
    if (!modulePath(path, MAX_PATH)) return HRESULT_FROM_WIN32(GetLastError());

    wchar_t inproc[128], variables[128], progIdKey[64], independentKey[64], curVer[64], progIdSub[128],
        independentSub[128], programmable[128], typeLib[128];
    swprintf(inproc, 128, L"%ls\\InprocServer32", kClassKey);
    swprintf(variables, 128, L"%ls\\Variables", kClassKey);
    swprintf(progIdKey, 64, L"%ls\\CLSID", kProgId);
    swprintf(independentKey, 64, L"%ls\\CLSID", kIndependentProgId);
    swprintf(curVer, 64, L"%ls\\CurVer", kIndependentProgId);
    swprintf(progIdSub, 128, L"%ls\\ProgID", kClassKey);
    swprintf(independentSub, 128, L"%ls\\VersionIndependentProgID", kClassKey);
    swprintf(programmable, 128, L"%ls\\Programmable", kClassKey);
    swprintf(typeLib, 128, L"%ls\\TypeLib", kClassKey);

    // The class key is written afresh.
    LONG err = deleteTree(kClassKey);
    if (err != ERROR_SUCCESS) return fromWin32(err);

    const StringValue strings[] = {
        {kProgId, nullptr, kName},
        {progIdKey, nullptr, kClsid},
        {kIndependentProgId, nullptr, kName},
        {independentKey, nullptr, kClsid},
        {curVer, nullptr, kProgId},
        {kClassKey, nullptr, kName},
        {progIdSub, nullptr, kProgId},
        {independentSub, nullptr, kIndependentProgId},
        {inproc, nullptr, path},
        {inproc, L"ThreadingModel", L"Apartment"},
        {variables, nullptr, L"Toolbar Buttons"},
        {typeLib, nullptr, kLibid},
    };
    for (const StringValue& v : strings) {
        err = setString(v.key, v.name, v.text);
        if (err != ERROR_SUCCESS) return fromWin32(err);
    }
    // Programmable is an empty key, without a value.
    HKEY h = nullptr;
    err =
        RegCreateKeyExW(HKEY_CLASSES_ROOT, programmable, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr);
    if (err != ERROR_SUCCESS) return fromWin32(err);
    RegCloseKey(h);
    for (const BandButton& b : kBandButtons) {
        err = setDword(variables, b.name, b.defaultValue);
        if (err != ERROR_SUCCESS) return fromWin32(err);
    }
    return S_OK;
}

HRESULT removeKeys() {
    const wchar_t* keys[] = {kProgId, kIndependentProgId, kClassKey};
    HRESULT result = S_OK;
    for (const wchar_t* key : keys) {
        LONG err = deleteTree(key);
        if (err != ERROR_SUCCESS && SUCCEEDED(result)) result = fromWin32(err);
    }
    return result;
}

HRESULT setCategory(bool add) {
    ICatRegister* cats = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_ICatRegister, reinterpret_cast<void**>(&cats));
    if (FAILED(hr)) return hr;
    CATID deskBand = CATID_DeskBand;
    hr = add ? cats->RegisterClassImplCategories(CLSID_DBMarlo, 1, &deskBand)
             : cats->UnRegisterClassImplCategories(CLSID_DBMarlo, 1, &deskBand);
    cats->Release();
    return hr;
}

// The type library comes from the module itself or, failing that, from a
// ".tlb" file of the same name; the module's directory is the help directory.
HRESULT registerTypeLib() {
    wchar_t path[MAX_PATH];
    if (!Module::fileName(path, MAX_PATH)) return HRESULT_FROM_WIN32(GetLastError());
    ITypeLib* lib = nullptr;
    HRESULT hr = LoadTypeLibEx(path, REGKIND_NONE, &lib);
    if (FAILED(hr)) {
        wchar_t tlb[MAX_PATH];
        lstrcpynW(tlb, path, MAX_PATH);
        wchar_t* dot = wcsrchr(tlb, L'.');
        wchar_t* slash = wcsrchr(tlb, L'\\');
        if (!dot || (slash && dot < slash)) return hr;
        if ((dot - tlb) + 5 > MAX_PATH) return hr;
        lstrcpyW(dot, L".tlb");
        hr = LoadTypeLibEx(tlb, REGKIND_NONE, &lib);
        if (FAILED(hr)) return hr;
        lstrcpynW(path, tlb, MAX_PATH);
    }
    wchar_t helpDir[MAX_PATH];
    lstrcpynW(helpDir, path, MAX_PATH);
    if (wchar_t* slash = wcsrchr(helpDir, L'\\')) slash[1] = 0;
    hr = RegisterTypeLib(lib, path, helpDir);
    lib->Release();
    return hr;
}

// COM for the category manager, in whatever apartment the caller has.
struct ComScope {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ~ComScope() {
        if (SUCCEEDED(hr)) CoUninitialize();
    }
};
} // namespace

extern "C" HRESULT WINAPI DllRegisterServer() {
    try {
        ComScope com;
        HRESULT hr = writeKeys();
        if (FAILED(hr)) return hr;
        hr = setCategory(true);
        if (FAILED(hr)) return hr;
        return registerTypeLib();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
    try {
        ComScope com;
        // What is not registered any more is not an error: unregistering twice succeeds.
        HRESULT category = keyExists(kClassKey) ? setCategory(false) : S_OK;
        HRESULT keys = removeKeys();
        HRESULT lib = keyExists(kTypeLibKey)
                          ? UnRegisterTypeLib(LIBID_MARLODESKBANDLib, 1, 0, LOCALE_NEUTRAL, kTypeLibSys)
                          : S_OK;
        if (FAILED(keys)) return keys;
        if (FAILED(category)) return category;
        return lib;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
