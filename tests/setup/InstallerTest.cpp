// zelt-setup.exe run silently in a Wine prefix of its own: into a stand-in
// Winamp folder that the prefix's Winamp registry entry names, then the
// installed plug-in in the stand-in player, the registry, the uninstaller and
// an upgrade over a used installation.
#include <windows.h>

#include <shlobj.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Uninstall entry the installer writes under HKLM; tests read UninstallString, DisplayName,
// AimpPluginFolder and WinampFolder from it, and its absence marks a finished uninstall.
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zelt";
// InstallLocation here tells the installer where AIMP2 is; SetUp writes it, and one test deletes
// it to model a machine without AIMP2.
const char kAimpKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AIMP2";
const char kWinampKey[] = "Software\\Winamp";
const char kWinampUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Winamp";
const char kClassKey[] = "CLSID\\{FC48DD8E-6204-4DF7-A156-C65E3FAE50B0}";
// Every HKEY_CLASSES_ROOT key the band's registration creates; removeLeftovers deletes each one,
// and the uninstall test checks that none is left in this build's view.
const char* const kBandKeys[] = {kClassKey, "DBMarlo.DBMarlo", "DBMarlo.DBMarlo.1",
                                 "TypeLib\\{1069A0E5-28D7-4F63-94F3-0BFCE275DF61}",
                                 "Interface\\{8EDE6C88-E430-4456-9B72-CEA186CA392A}"};

// The view this installer writes (the 64-bit one for the 64-bit build), and
// the other one, which must stay empty.
#ifdef _WIN64
const REGSAM kView = KEY_WOW64_64KEY;
// Only the 64-bit build probes this view, to prove the installer wrote nothing to the 32-bit one.
const REGSAM kOtherView = KEY_WOW64_32KEY;
#else
// With 0 no view flag is added, so a 32-bit build reads and writes its process's default view.
const REGSAM kView = 0;
#endif

// Folder of the running test executable, with its trailing separator; a path with no separator
// gives npos from find_last_of, npos + 1 wraps to 0, and the result is empty.
std::string exeDir() {
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir = path;
    return dir.substr(0, dir.find_last_of("\\/") + 1);
}

// ZELT_BUILD_ROOT is a string literal joined onto "\\" at compile time, so every build path below
// is relative to where the test binary sits.
std::string buildRoot() { return exeDir() + ZELT_BUILD_ROOT "\\"; }
std::string setupExe() { return buildRoot() + "zelt-setup.exe"; }
std::string hostExe() { return buildRoot() + "tools\\vis-host\\vis-host.exe"; }

// Whole file as bytes; a missing file opens as a failed stream and yields an empty string, so
// comparisons against it fail instead of throwing.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    // Binary mode keeps the content byte for byte, so a later compare or hash sees exactly what
    // was written.
    std::ofstream(p, std::ios::binary) << content;
}

bool keyExists(HKEY root, const std::string& key, REGSAM view) {
    HKEY h;
    // The view flag lets the same key be probed in either the 64-bit or the 32-bit view.
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | view, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

std::string readString(HKEY root, const std::string& key, const char* name, REGSAM view = kView) {
    HKEY h;
    // Every failure, from a missing key to a value of another type, maps to the same "<missing>"
    // text, which tests compare against directly.
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE | view, &h) != ERROR_SUCCESS) return "<missing>";
    char value[2048] = {};
    // One byte less than the zero-filled buffer is offered, so the last byte stays zero and the
    // value ends in a terminator even if it was stored without one; a longer value fails the query
    // and reads as "<missing>".
    DWORD type = 0, size = sizeof value - 1;
    LONG rc = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS && type == REG_SZ ? value : "<missing>";
}

void writeString(HKEY root, const std::string& key, const char* name, const std::string& value) {
    HKEY h;
    // A nullptr name writes the key's default value; ASSERT_EQ here returns only from this helper,
    // but the failure still marks the test.
    ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | kView, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(h);
}

DWORD readDword(HKEY root, const std::string& key, const char* name) {
    HKEY h;
    // Starts from a marker value that is also returned for a missing key, a failed query or a
    // non-DWORD type, so a caller comparing against a real value sees a mismatch.
    DWORD value = 0xdeadbeef, type = 0, size = sizeof value;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE | kView, &h) != ERROR_SUCCESS) return value;
    if (RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        value = 0xdeadbeef;
    RegCloseKey(h);
    return value;
}

void writeDword(HKEY root, const std::string& key, const char* name, DWORD value) {
    HKEY h;
    // Opens rather than creates, so the key must already exist, as the band's Variables key does
    // after an install.
    ASSERT_EQ(RegOpenKeyExA(root, key.c_str(), 0, KEY_SET_VALUE | kView, &h), ERROR_SUCCESS);
    RegSetValueExA(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(h);
}

void deleteTree(HKEY root, const std::string& key) {
    HKEY parent;
    // Splits "A\\B\\C" into parent "A\\B" and leaf "C"; a key without a backslash uses "" as its
    // parent, which opens the root itself.
    std::string::size_type slash = key.rfind('\\');
    std::string parentName = slash == std::string::npos ? "" : key.substr(0, slash);
    std::string leaf = slash == std::string::npos ? key : key.substr(slash + 1);
    // A missing parent means there is nothing to delete, so it returns silently; SHDeleteKeyA then
    // removes the leaf together with all its subkeys.
    if (RegOpenKeyExA(root, parentName.c_str(), 0, KEY_ALL_ACCESS | kView, &parent) != ERROR_SUCCESS) return;
    SHDeleteKeyA(parent, leaf.c_str());
    RegCloseKey(parent);
}

std::string commonPrograms() {
    char path[MAX_PATH] = {};
    // All-users Start menu Programs folder, where the tests look for the Zelt shortcut folder.
    SHGetFolderPathA(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, 0, path);
    return path;
}

// Every file under a folder, by path.
std::set<fs::path> filesUnder(const fs::path& root) {
    std::set<fs::path> files;
    std::error_code ec;
    // The error_code form makes a missing or unreadable root give an empty set instead of
    // throwing, which the after-uninstall checks rely on.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) files.insert(it->path());
    return files;
}

// What the installer packed: the relative names under the installation tree
// of the File lines of the include the build wrote for it ("data/...", "aimp/...").
std::vector<std::string> packedFiles(const std::string& area) {
    // A missing include file reads as no lines, so the result is empty.
    std::ifstream in(buildRoot() + "installer\\zelt-files.nsh");
    std::vector<std::string> names;
    std::string line, marker = "/install/" + area + "/";
    while (std::getline(in, line)) {
        std::string::size_type file = line.find("File \"");
        std::string::size_type at = line.find(marker);
        // Only lines that hold both a File command and the area's marker count: File
        // "x/install/data/predefine/a.zelt" with area "data" gives "predefine/a.zelt", the text
        // between the marker and the last quote.
        if (file == std::string::npos || at == std::string::npos) continue;
        std::string::size_type from = at + marker.size();
        names.push_back(line.substr(from, line.rfind('"') - from));
    }
    return names;
}

class Installer : public ::testing::Test {
  protected:
    // Declared first because the paths below are built from it in declaration order; each test
    // gets a temporary folder of its own.
    TempDir dir;
    fs::path winamp = fs::path(dir.path()) / "Winamp";
    fs::path aimp = fs::path(dir.path()) / "AIMP2";
    // The installer's own folder inside Winamp's Plugins; uninstall.exe, shipped.txt, data, dll
    // and toolbar all sit here.
    fs::path zelt = winamp / "Plugins" / "Zelt";

    void SetUp() override {
        // Clears a previous run's registry state first, so the keys written below are the only
        // Winamp and AIMP2 the installer can find.
        removeLeftovers();
        fs::create_directories(winamp);
        fs::create_directories(aimp);
        // what a Winamp and an AIMP2 installation leave in the registry
        writeString(HKEY_CURRENT_USER, kWinampKey, nullptr, winamp.string());
        writeString(HKEY_LOCAL_MACHINE, kAimpKey, "InstallLocation", aimp.string());
    }
    // Runs even after failed assertions, so the next test starts from the same empty registry.
    void TearDown() override { removeLeftovers(); }

    // What an interrupted earlier run may have left in this prefix.
    static void removeLeftovers() {
        deleteTree(HKEY_LOCAL_MACHINE, kUninstallKey);
        deleteTree(HKEY_LOCAL_MACHINE, kAimpKey);
        deleteTree(HKEY_CURRENT_USER, kWinampKey);
        deleteTree(HKEY_LOCAL_MACHINE, kWinampUninstallKey);
        for (const char* key : kBandKeys)
            deleteTree(HKEY_CLASSES_ROOT, key);
        std::error_code ec;
        // The error-code form means a missing shortcut folder is not an error.
        fs::remove_all(fs::path(commonPrograms()) / "Zelt", ec);
    }

    int install(const std::string& args = "") {
        std::string output;
        // /S makes the installer silent; any extra arguments go after it, separated by a space.
        int rc = runProgram("\"" + setupExe() + "\" /S" + (args.empty() ? "" : " " + args), output);
        // EXPECT keeps the test going and puts the installer's output in the message; returning
        // the code lets callers ASSERT on it.
        EXPECT_EQ(rc, 0) << output;
        return rc;
    }

    // The uninstaller copies itself away and runs from there: wait until the
    // copy has removed the entry and the uninstaller itself.
    void uninstall(const fs::path& zeltDir) {
        std::string output;
        fs::path exe = zeltDir / "uninstall.exe";
        // ASSERT returns from this helper only, so the missing uninstaller is reported as the
        // failure.
        ASSERT_TRUE(fs::exists(exe));
        EXPECT_EQ(runProgram("\"" + exe.string() + "\" /S", output), 0) << output;
        // Polls up to 600 times at 100 ms, about 60 seconds, until both the uninstaller file and
        // the uninstall key are gone; on a time-out the check below reports it.
        for (int i = 0; i < 600 && (fs::exists(exe) || keyExists(HKEY_LOCAL_MACHINE, kUninstallKey, kView));
             ++i)
            Sleep(100);
        EXPECT_FALSE(fs::exists(exe));
    }

    // A file of data\ the installer shipped: a scene of the pack when there is
    // one, else the native declarations.
    std::string shippedFile() const {
        std::string any;
        for (const std::string& f : packedFiles("data")) {
            // Returns the first packed "predefine/....zelt"; native.zelt is only remembered, and
            // an empty string comes back when neither was packed, which callers assert against.
            if (f.rfind("predefine/", 0) == 0 && f.size() > 5 && f.substr(f.size() - 5) == ".zelt") return f;
            if (f == "native.zelt") any = f;
        }
        return any;
    }
};

TEST_F(Installer, SilentInstallPutsEveryPartWhereItBelongs) {
    // ASSERT so nothing below runs against a half-finished installation.
    ASSERT_EQ(install(), 0);

    // the plug-in in Winamp's Plugins folder, its data where it looks for it
    EXPECT_EQ(readFile(winamp / "Plugins" / "vis_Zelt.dll"), readFile(buildRoot() + "install\\vis_Zelt.dll"));
    std::vector<std::string> data = packedFiles("data");
    // An empty list would let the loop below prove nothing, for example when the include file was
    // not found.
    EXPECT_FALSE(data.empty());
    for (const std::string& f : data) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(fs::exists(zelt / "data" / f));
        EXPECT_EQ(readFile(zelt / "data" / f), readFile(buildRoot() + "install\\data\\" + f));
    }
    for (const char* f : {"data/prefs.txt", "data/log.txt"})
        EXPECT_EQ(std::count(data.begin(), data.end(), std::string(f).substr(5)), 0) << f << " is the user's";
    EXPECT_TRUE(fs::is_directory(zelt / "dll"));
    for (const std::string& f : packedFiles("dll"))
        EXPECT_EQ(readFile(zelt / "dll" / f), readFile(buildRoot() + "install\\dll\\" + f)) << f;

    // the AIMP2 plug-ins in AIMP2's Plugins folder
    std::vector<std::string> aimpFiles = packedFiles("aimp");
    // Exactly four AIMP2 plug-in files are packed; the other tests check the same count in AIMP2's
    // folder.
    EXPECT_EQ(aimpFiles.size(), 4u);
    for (const std::string& f : aimpFiles)
        EXPECT_EQ(readFile(aimp / "Plugins" / f), readFile(buildRoot() + "install\\aimp\\" + f)) << f;

    // the uninstall entry the plug-in reads, naming the uninstaller in its folder
    EXPECT_EQ(readString(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString"),
              "\"" + (zelt / "uninstall.exe").string() + "\"");
    EXPECT_EQ(readString(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayName"), "Zelt");
    EXPECT_EQ(readString(HKEY_LOCAL_MACHINE, kUninstallKey, "AimpPluginFolder"), (aimp / "Plugins").string());
    EXPECT_TRUE(fs::exists(zelt / "uninstall.exe"));

    // the band registered from its installed place, in this build's view only
    char longPath[MAX_PATH] = {};
    // The registered server path may be in short 8.3 form, so it is expanded before being compared
    // with the expected long path; a "<missing>" value leaves longPath empty and the compare
    // fails.
    GetLongPathNameA(
        readString(HKEY_CLASSES_ROOT, std::string(kClassKey) + "\\InprocServer32", nullptr).c_str(), longPath,
        MAX_PATH);
    EXPECT_EQ(fs::path(longPath), zelt / "toolbar" / "MarloDeskband.dll");
    EXPECT_TRUE(keyExists(
        HKEY_CLASSES_ROOT,
        std::string(kClassKey) + "\\Implemented Categories\\{00021492-0000-0000-C000-000000000046}", kView));
#ifdef _WIN64
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, "TypeLib\\{1069A0E5-28D7-4F63-94F3-0BFCE275DF61}\\1.0\\0\\win64",
                          kView));
    // In the 64-bit build neither the class nor the uninstall entry may appear in the 32-bit view.
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, kClassKey, kOtherView));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, kUninstallKey, kOtherView));
#endif
    EXPECT_TRUE(fs::exists(fs::path(commonPrograms()) / "Zelt" / "Plinthe Config.lnk"));
    EXPECT_EQ(readFile(zelt / "toolbar" / "PlintheConfig.exe"),
              readFile(buildRoot() + "install\\toolbar\\PlintheConfig.exe"));

    // the stand-in player loads the installed plug-in with nothing else set up
    const std::string play = "\"" + hostExe() + "\" --plugin \"" +
                             (winamp / "Plugins" / "vis_Zelt.dll").string() + "\" --seconds 3";
    std::string output;
    // Runs the host for 3 seconds with nothing but the installed DLL; it must exit with 0, and
    // each phase line below must appear in its output.
    EXPECT_EQ(runProgram(play, output), 0) << output;
    for (const char* line : {"vis-host: Init -> 0", "vis-host: playback started", "vis-host: Quit",
                             "vis-host: unloaded the plug-in"})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    // A first start logs to the file until it reads "sys/log" (0 by default)
    // from the preferences, and saves the preferences at its end.
    std::string log = readFile(zelt / "data" / "log.txt");
    EXPECT_NE(log.find("Zelt LOG FILE"), std::string::npos) << log;
    EXPECT_NE(log.find("ZELT_VERSION [1.23]"), std::string::npos) << log;
    std::string prefs = readFile(zelt / "data" / "prefs.txt");
    // Searching with the leading newline and both tabs matches only the whole key, never one that
    // merely ends in "sys/log".
    std::string::size_type logKey = prefs.find("\nsys/log\t0\t");
    ASSERT_NE(logKey, std::string::npos) << prefs;

    // with the log switched on, the whole start and end reach the file
    prefs.replace(logKey, 11, "\nsys/log\t1\t");
    // The replace just above swaps 11 characters, the length of "\nsys/log\t0\t" (1 + 7 + 1 + 1 +
    // 1), for same-length text holding 1; the edited preferences are written back before the
    // second run.
    writeFile(zelt / "data" / "prefs.txt", prefs);
    EXPECT_EQ(runProgram(play, output), 0) << output;
    log = readFile(zelt / "data" / "log.txt");
    // The end marker is searched from where the start marker was found, so the end must also be
    // logged after the start.
    std::string::size_type started = log.find("Done WinInit.");
    EXPECT_NE(started, std::string::npos) << log;
    EXPECT_NE(log.find("END [Zelt PROPERLY TERMINATED]", started), std::string::npos) << log;

    // Also cleans up, so the installer's files do not stay behind in the temporary folder.
    uninstall(zelt);
}

TEST_F(Installer, UninstallRemovesWhatItInstalledAndKeepsTheUsersFiles) {
    ASSERT_EQ(install(), 0);
    // Snapshots are taken before any user file is written, so these sets hold only what the
    // installer put down.
    std::set<fs::path> installed = filesUnder(winamp), aimpInstalled = filesUnder(aimp);
    ASSERT_FALSE(installed.empty());
    ASSERT_EQ(aimpInstalled.size(), 4u);

    // A shipped file the user will edit; it must survive the uninstall, so it is left out of the
    // removal check below.
    std::string edited = shippedFile();
    ASSERT_FALSE(edited.empty());
    const struct {
        fs::path file;
        std::string content;
    } users[] = {
        {zelt / "data" / "prefs.txt", "gl/fullscreen\t1\t\n"},
        {zelt / "data" / "log.txt", "a log\n"},
        {zelt / "data" / "predefine" / "mine.zelt", "// my own scene\n"},
        {zelt / "data" / "webroot" / "scene" / "mine.jpg", "thumbnail"},
        {zelt / "data" / fs::u8path(edited), "// my edit\n"},
        {winamp / "screen000.jpg", "screenshot"},
    };
    // The user's files include a shipped file with new content and a screenshot outside the Zelt
    // folder.
    for (const auto& u : users)
        writeFile(u.file, u.content);

    uninstall(zelt);

    for (const auto& u : users)
        EXPECT_EQ(readFile(u.file), u.content) << u.file;
    for (const fs::path& f : installed) {
        // The edited shipped file is in both sets, so it is exempted here and checked with the
        // user's files above.
        if (f != zelt / "data" / fs::u8path(edited)) {
            EXPECT_FALSE(fs::exists(f)) << f;
        }
    }
    for (const fs::path& f : aimpInstalled)
        EXPECT_FALSE(fs::exists(f)) << f;
    // shipped.txt is the installer's record of what it shipped, and it must go with the rest.
    EXPECT_FALSE(fs::exists(zelt / "shipped.txt"));
    EXPECT_FALSE(fs::exists(zelt / "toolbar"));
    EXPECT_FALSE(fs::exists(zelt / "dll"));

    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, kUninstallKey, kView));
    for (const char* key : kBandKeys)
        EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, key, kView)) << key;
    EXPECT_FALSE(fs::exists(fs::path(commonPrograms()) / "Zelt"));
}

TEST_F(Installer, UninstallOfAnUntouchedInstallationLeavesNothing) {
    ASSERT_EQ(install(), 0);
    uninstall(zelt);
    // With no user file written, every file under Winamp goes, Plugins\\Zelt included.
    EXPECT_TRUE(filesUnder(winamp).empty());
    EXPECT_FALSE(fs::exists(winamp / "Plugins" / "Zelt"));
    EXPECT_TRUE(filesUnder(aimp).empty());
}

TEST_F(Installer, UpgradeKeepsPreferencesAndTheUsersScenes) {
    ASSERT_EQ(install(), 0);
    std::string edited = shippedFile();
    ASSERT_FALSE(edited.empty());
    const struct {
        fs::path file;
        std::string content;
    } users[] = {
        {zelt / "data" / "prefs.txt", "gl/fullscreen\t1\t\n"},
        {zelt / "data" / "predefine" / "mine.zelt", "// my own scene\n"},
        {zelt / "data" / fs::u8path(edited), "// my edit\n"},
    };
    for (const auto& u : users)
        writeFile(u.file, u.content);
    // the band's layout as Plinthe Config saved it: play/pause hidden, stop last
    const std::string layout = std::string(kClassKey) + "\\Variables";
    // After a fresh install PlayPause reads 2; changing it and Stop models a layout the user
    // saved, which the reinstall must keep.
    ASSERT_EQ(readDword(HKEY_CLASSES_ROOT, layout, "PlayPause"), 2u);
    writeDword(HKEY_CLASSES_ROOT, layout, "PlayPause", 0);
    writeDword(HKEY_CLASSES_ROOT, layout, "Stop", 11);

    // a file as an older version shipped it: the manifest names that content
    std::vector<std::string> data = packedFiles("data");
    std::string older;
    // Takes the last packed data file other than the edited one; this needs at least two packed
    // data files, or older stays empty and the assert stops the test.
    for (const std::string& f : data)
        if (f != edited) older = f;
    ASSERT_FALSE(older.empty());
    // Writes text unlike the build's, and below rewrites its manifest hash to match, so the
    // installer sees a file still as an older version shipped it and must replace it.
    writeFile(zelt / "data" / fs::u8path(older), "older shipped text\n");
    std::string manifest = readFile(zelt / "shipped.txt");
    std::string entry = " data/" + older + "\n";
    // Each manifest line is 16 hex digits, a space and the name, so the found entry begins at the
    // space and its hash fills the 16 characters before it; the ASSERT_GE keeps at - 16 from
    // wrapping.
    std::string::size_type at = manifest.find(entry);
    ASSERT_NE(at, std::string::npos) << manifest;
    ASSERT_GE(at, 16u);
    // FNV-1a 64 of the older text, as setup-files writes it
    unsigned long long h = 14695981039346656037ull;
    for (unsigned char c : std::string("older shipped text\n"))
        h = (h ^ c) * 1099511628211ull;
    char hex[17];
    // 16 lower-case digits plus the terminator fill the 17 bytes, which is the form the manifest
    // parser accepts.
    std::snprintf(hex, sizeof hex, "%016llx", h);
    manifest.replace(at - 16, 16, hex);
    writeFile(zelt / "shipped.txt", manifest);
    // Removing the plug-in checks that an upgrade puts back a missing shipped file.
    fs::remove(winamp / "Plugins" / "vis_Zelt.dll");

    ASSERT_EQ(install(), 0);

    for (const auto& u : users)
        EXPECT_EQ(readFile(u.file), u.content) << u.file;
    // The user's two values survive, while the three below, which the user did not touch, read as
    // 4, 0 and 1 after the upgrade.
    EXPECT_EQ(readDword(HKEY_CLASSES_ROOT, layout, "PlayPause"), 0u);
    EXPECT_EQ(readDword(HKEY_CLASSES_ROOT, layout, "Stop"), 11u);
    EXPECT_EQ(readDword(HKEY_CLASSES_ROOT, layout, "NextTrack"), 4u);
    EXPECT_EQ(readDword(HKEY_CLASSES_ROOT, layout, "Equalizer"), 0u);
    EXPECT_EQ(readDword(HKEY_CLASSES_ROOT, layout, "PreviousTrack"), 1u);
    // The file recorded as still shipped was replaced with this build's content.
    EXPECT_EQ(readFile(zelt / "data" / fs::u8path(older)), readFile(buildRoot() + "install\\data\\" + older));
    EXPECT_TRUE(fs::exists(winamp / "Plugins" / "vis_Zelt.dll"));
    EXPECT_EQ(readString(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString"),
              "\"" + (zelt / "uninstall.exe").string() + "\"");

    uninstall(zelt);
    // An uninstall after the upgrade still leaves the user's files as written.
    for (const auto& u : users)
        EXPECT_EQ(readFile(u.file), u.content) << u.file;
}

// Winamp's folder from its uninstall entry when its own key does not name an
// existing folder.
TEST_F(Installer, FindsWinampFromItsUninstallEntry) {
    // In both cases the installer must reach winamp through the uninstall entry's path to
    // UninstWA.exe: once quoted with no key of its own, and once unquoted with a trailing option
    // while the own key names a folder that does not exist.
    const struct {
        const char* name;
        const char* ownKey; // HKCU\Software\Winamp, "" for none
        std::string uninstallString;
    } cases[] = {
        {"quoted", "", "\"" + (winamp / "UninstWA.exe").string() + "\""},
        {"own key names a missing folder; unquoted with an option", "C:\\no such folder",
         (winamp / "UninstWA.exe").string() + " /S"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        deleteTree(HKEY_CURRENT_USER, kWinampKey);
        // An empty ownKey means no HKCU key at all; the deleteTree just above removes the one
        // SetUp or the previous case wrote.
        if (*c.ownKey) writeString(HKEY_CURRENT_USER, kWinampKey, nullptr, c.ownKey);
        writeString(HKEY_LOCAL_MACHINE, kWinampUninstallKey, "UninstallString", c.uninstallString);
        ASSERT_EQ(install(), 0);
        EXPECT_TRUE(fs::exists(winamp / "Plugins" / "vis_Zelt.dll"));
        // The folder the installer settled on, recorded in its uninstall entry, must be the
        // directory that holds UninstWA.exe.
        EXPECT_EQ(readString(HKEY_LOCAL_MACHINE, kUninstallKey, "WinampFolder"), winamp.string());
        // Each case uninstalls, so the next one starts with an empty Winamp folder.
        uninstall(zelt);
        EXPECT_TRUE(filesUnder(winamp).empty());
    }
}

// /D= names Winamp's folder over the registry's, /AIMP2= AIMP2's.
TEST_F(Installer, FoldersFromTheCommandLine) {
    fs::path otherWinamp = fs::path(dir.path()) / "Other Winamp";
    fs::path otherAimp = fs::path(dir.path()) / "Other AIMP2";
    fs::create_directories(otherAimp);
    // NSIS reads /D= only as the last parameter and takes the rest of the line as the path, which
    // is why it follows /AIMP2= and can hold the space in "Other Winamp" without quotes.
    ASSERT_EQ(install("/AIMP2=" + otherAimp.string() + " /D=" + otherWinamp.string()), 0);
    fs::path otherZelt = otherWinamp / "Plugins" / "Zelt";
    EXPECT_TRUE(fs::exists(otherWinamp / "Plugins" / "vis_Zelt.dll"));
    EXPECT_TRUE(fs::exists(otherZelt / "data" / "native.zelt"));
    // The registry's folders get nothing: neither Winamp nor AIMP2 gains a Plugins folder.
    EXPECT_FALSE(fs::exists(winamp / "Plugins"));
    EXPECT_EQ(filesUnder(otherAimp / "Plugins").size(), 4u);
    EXPECT_FALSE(fs::exists(aimp / "Plugins"));
    EXPECT_EQ(readString(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString"),
              "\"" + (otherZelt / "uninstall.exe").string() + "\"");
    uninstall(otherZelt);
    EXPECT_TRUE(filesUnder(otherWinamp).empty());
    EXPECT_TRUE(filesUnder(otherAimp).empty());
}

// Without AIMP2 the rest installs; nothing is made up for it.
TEST_F(Installer, WithoutAimp2ItsPluginsAreLeftOut) {
    // Removes the AIMP2 entry SetUp wrote, so the installer finds no AIMP2 folder.
    deleteTree(HKEY_LOCAL_MACHINE, kAimpKey);
    ASSERT_EQ(install(), 0);
    EXPECT_TRUE(fs::exists(winamp / "Plugins" / "vis_Zelt.dll"));
    EXPECT_FALSE(fs::exists(aimp / "Plugins"));
    // "<missing>" is readString's text for an absent value, so no AIMP2 folder may be recorded.
    EXPECT_EQ(readString(HKEY_LOCAL_MACHINE, kUninstallKey, "AimpPluginFolder"), "<missing>");
    uninstall(zelt);
}

} // namespace
