#pragma once
// What the tests that lay out an installation of their own for the player
// share: Wine's name of a build path, and the uninstall entry naming that
// installation.
#include <windows.h>

#include <algorithm>
#include <string>

// A Linux path as Wine names it (drive Z:).
inline std::string winePath(const std::string& unixPath) {
    std::string p = "Z:" + unixPath;
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
}

// The installation's uninstall entry pointed at a test's own installation
// (as an installer names it: the quoted path of uninstall.exe there) for as
// long as the object lives; the entry the machine had, or none, is put back.
class UninstallEntry {
  public:
    // uninstallExe: the uninstall program's path in the test's installation.
    explicit UninstallEntry(const std::string& uninstallExe) {
        HKEY key;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                            &key, nullptr) != ERROR_SUCCESS)
            return;
        ok_ = true;
        char value[2048];
        DWORD size = sizeof value - 1, type;
        if (RegQueryValueExA(key, "UninstallString", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
            ERROR_SUCCESS) {
            value[size] = 0;
            saved_ = value;
            hadEntry_ = true;
        }
        const std::string entry = "\"" + uninstallExe + "\"";
        RegSetValueExA(key, "UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>(entry.c_str()),
                       static_cast<DWORD>(entry.size() + 1));
        RegCloseKey(key);
    }
    ~UninstallEntry() {
        HKEY key;
        if (!ok_ || RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                    nullptr) != ERROR_SUCCESS)
            return;
        if (hadEntry_)
            RegSetValueExA(key, "UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>(saved_.c_str()),
                           static_cast<DWORD>(saved_.size() + 1));
        else
            RegDeleteValueA(key, "UninstallString");
        RegCloseKey(key);
    }
    UninstallEntry(const UninstallEntry&) = delete;
    UninstallEntry& operator=(const UninstallEntry&) = delete;

    // The registry could be written (the test cannot go on without it).
    bool ok() const { return ok_; }

  private:
    static constexpr const char* kKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zelt";
    bool ok_ = false;
    bool hadEntry_ = false;
    std::string saved_;
};
