// regsvr32 on the band's DLL, read back from the registry.
#include "tests/toolbar/DeskbandTestSupport.h"
#include <gtest/gtest.h>

using namespace deskband_test;

namespace {

// The same class key the Variables key sits under.
const wchar_t kClassKey[] = L"CLSID\\{FC48DD8E-6204-4DF7-A156-C65E3FAE50B0}";

// /s keeps regsvr32 from showing a message box; the path is quoted so a folder with spaces stays
// one argument.
DWORD runRegsvr32(bool unregister) {
    std::wstring cmd = L"regsvr32.exe /s ";
    if (unregister) cmd += L"/u ";
    cmd += L"\"" + deskbandPath() + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into its command line, so it gets a writable, zero-terminated copy.
    std::vector<wchar_t> line(cmd.begin(), cmd.end());
    line.push_back(0);
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 0xFFFFFFFF;
    // If regsvr32 is still running after 60 seconds, GetExitCodeProcess reports STILL_ACTIVE,
    // again not 0.
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

bool keyExists(const std::wstring& key) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

// A REG_SZ value; "<missing>" when it cannot be read.
std::wstring readString(const std::wstring& key, const wchar_t* name) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS)
        return L"<missing>";
    wchar_t buffer[1024] = {};
    // One character is held back so the buffer stays terminated even if the stored string is not;
    // at most 1023 characters are read.
    DWORD size = sizeof buffer - sizeof(wchar_t), type = 0;
    LONG err = RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(h);
    if (err != ERROR_SUCCESS || type != REG_SZ) return L"<missing>";
    return buffer;
}

// The number of values of a key (its default value included when set).
DWORD valueCount(const std::wstring& key) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS)
        return 0xFFFFFFFF;
    // 0xFFFFFFFF marks a key that cannot be opened, apart from the 0 an empty key gives.
    DWORD count = 0xFFFFFFFF;
    RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                     nullptr, nullptr);
    RegCloseKey(h);
    return count;
}

// Keeps only the low byte of each character, for trace text and gtest comparisons.
std::string narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

std::wstring shortDeskbandPath() {
    wchar_t path[MAX_PATH];
    DWORD n = GetShortPathNameW(deskbandPath().c_str(), path, MAX_PATH);
    // The test expects the InprocServer32 value in 8.3 form; when GetShortPathNameW returns 0, the
    // long path is expected instead.
    return n ? path : deskbandPath();
}

class RegistrationTest : public ::testing::Test {
  protected:
    // Unregisters after every test, pass or fail; the exit code is not checked here.
    void TearDown() override { runRegsvr32(true); }
};

TEST_F(RegistrationTest, RegisterWritesTheScriptAndTheDefaults) {
    ASSERT_EQ(runRegsvr32(false), 0u);

    // A null name reads the key's default value.
    struct Case {
        std::wstring key;
        const wchar_t* name;
        std::wstring expected;
    } cases[] = {
        {L"DBMarlo.DBMarlo.1", nullptr, L"Plinthe"},
        {L"DBMarlo.DBMarlo.1\\CLSID", nullptr, L"{FC48DD8E-6204-4DF7-A156-C65E3FAE50B0}"},
        {L"DBMarlo.DBMarlo", nullptr, L"Plinthe"},
        {L"DBMarlo.DBMarlo\\CLSID", nullptr, L"{FC48DD8E-6204-4DF7-A156-C65E3FAE50B0}"},
        {L"DBMarlo.DBMarlo\\CurVer", nullptr, L"DBMarlo.DBMarlo.1"},
        {kClassKey, nullptr, L"Plinthe"},
        {std::wstring(kClassKey) + L"\\ProgID", nullptr, L"DBMarlo.DBMarlo.1"},
        {std::wstring(kClassKey) + L"\\VersionIndependentProgID", nullptr, L"DBMarlo.DBMarlo"},
        {std::wstring(kClassKey) + L"\\InprocServer32", nullptr, shortDeskbandPath()},
        {std::wstring(kClassKey) + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {std::wstring(kClassKey) + L"\\Variables", nullptr, L"Toolbar Buttons"},
        {std::wstring(kClassKey) + L"\\TypeLib", nullptr, L"{1069A0E5-28D7-4F63-94F3-0BFCE275DF61}"},
        {L"TypeLib\\{1069A0E5-28D7-4F63-94F3-0BFCE275DF61}\\1.0", nullptr,
         L"Marlo Deskband 1.0 Type Library"},
        {L"Interface\\{8EDE6C88-E430-4456-9B72-CEA186CA392A}", nullptr, L"IDBMarlo"},
    };
    for (const Case& c : cases) {
        // The trace names the key and value in any failure message.
        SCOPED_TRACE(narrow(c.key) + (c.name ? " " + narrow(c.name) : std::string()));
        EXPECT_EQ(narrow(readString(c.key, c.name)), narrow(c.expected));
    }
    EXPECT_TRUE(keyExists(std::wstring(kClassKey) +
                          L"\\Implemented Categories\\{00021492-0000-0000-C000-000000000046}"));
    // Programmable is an empty key: no value of its own.
    EXPECT_TRUE(keyExists(std::wstring(kClassKey) + L"\\Programmable"));
    EXPECT_EQ(valueCount(std::wstring(kClassKey) + L"\\Programmable"), 0u);
    // Variables holds its name and exactly the eleven layout values.
    EXPECT_EQ(valueCount(std::wstring(kClassKey) + L"\\Variables"), 12u);

    // The type library is registered from the module file itself, under the
    // band's own platform.
#ifdef _WIN64
    const wchar_t* platform = L"TypeLib\\{1069A0E5-28D7-4F63-94F3-0BFCE275DF61}\\1.0\\0\\win64";
#else
    const wchar_t* platform = L"TypeLib\\{1069A0E5-28D7-4F63-94F3-0BFCE275DF61}\\1.0\\0\\win32";
#endif
    // The key is chosen at compile time, so the test and the band must be built for the same
    // platform.
    std::wstring libPath = readString(platform, nullptr);
    EXPECT_NE(libPath.find(L"MarloDeskband.dll"), std::wstring::npos) << narrow(libPath);
    // The module's folder is the help folder.
    std::wstring helpDir =
        readString(L"TypeLib\\{1069A0E5-28D7-4F63-94F3-0BFCE275DF61}\\1.0\\HELPDIR", nullptr);
    std::wstring folder = programDir();
    // HELPDIR may be stored with or without a trailing backslash; programDir ends in one, and the
    // substr drops it.
    EXPECT_TRUE(lstrcmpiW(helpDir.c_str(), folder.c_str()) == 0 ||
                lstrcmpiW(helpDir.c_str(), folder.substr(0, folder.size() - 1).c_str()) == 0)
        << narrow(helpDir);

    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(narrow(kButtonNames[i]));
        // 0xDEAD is not in kDefaultLayout, so a read that leaves the value untouched cannot pass.
        DWORD value = 0xDEAD;
        EXPECT_TRUE(readLayoutValue(kButtonNames[i], &value));
        EXPECT_EQ(value, kDefaultLayout[i]);
    }
}

TEST_F(RegistrationTest, RegisteringAgainResetsTheLayout) {
    ASSERT_EQ(runRegsvr32(false), 0u);
    // All zeros differ from kDefaultLayout in 10 of the 11 values, every one but Equalizer.
    writeLayout(std::vector<DWORD>(11, 0));
    HKEY h = nullptr;
    // A subkey the band never writes, to see whether registration rebuilds the class key.
    RegCreateKeyExW(HKEY_CLASSES_ROOT, (std::wstring(kClassKey) + L"\\Stale").c_str(), 0, nullptr, 0,
                    KEY_ALL_ACCESS, nullptr, &h, nullptr);
    RegCloseKey(h);

    ASSERT_EQ(runRegsvr32(false), 0u);
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(narrow(kButtonNames[i]));
        DWORD value = 0xDEAD;
        EXPECT_TRUE(readLayoutValue(kButtonNames[i], &value));
        EXPECT_EQ(value, kDefaultLayout[i]);
    }
    EXPECT_FALSE(keyExists(std::wstring(kClassKey) + L"\\Stale")); // the class key is written afresh
}

TEST_F(RegistrationTest, UnregisterRemovesEverything) {
    ASSERT_EQ(runRegsvr32(false), 0u);
    ASSERT_EQ(runRegsvr32(true), 0u);
    for (const wchar_t* key : {L"DBMarlo.DBMarlo.1", L"DBMarlo.DBMarlo", kClassKey,
                               L"TypeLib\\{1069A0E5-28D7-4F63-94F3-0BFCE275DF61}",
                               L"Interface\\{8EDE6C88-E430-4456-9B72-CEA186CA392A}"}) {
        SCOPED_TRACE(narrow(key));
        EXPECT_FALSE(keyExists(key));
    }
    // Only the band's subkey is gone; the CLSID root it lives in remains.
    EXPECT_TRUE(keyExists(L"CLSID"));
    // Unregistering twice is no failure.
    EXPECT_EQ(runRegsvr32(true), 0u);
}

} // namespace
