// aimp_veilwin loaded by the stand-in host: the main window's activation, its
// minimize command, its settings file and its dialog.
#include "tests/aimp/AimpTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstdlib>

namespace {

// The add-on acts when the player's window loses the activation. Windows of
// other programs (tests running beside these) would take it away at random:
// this program's windows live on a desktop of their own, set before any
// window exists.
const bool onOwnDesktop = [] {
    // If either the creation or the switch fails, the flag is false, and the next test reports it.
    HDESK desk = CreateDesktopA("ZeltVeilwinTest", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    return desk && SetThreadDesktop(desk);
}();

// A failed switch shows up here as a plain failure, instead of as random activation results in the
// tests below.
TEST(VeilwinDesktop, TestsRunOnADesktopOfTheirOwn) { EXPECT_TRUE(onOwnDesktop); }

// Each test gets its own temporary folder and host. start() must run before any scenario, because
// it is what loads the add-on.
class VeilwinTest : public ::testing::Test {
  protected:
    // The host reports a 9-character file name in the temporary folder, so the
    // settings file is that folder's "veilwin.ini".
    void start(const std::string& ini) {
        // An empty string writes no file, so the add-on reads its defaults.
        if (!ini.empty()) dir.write("veilwin.ini", ini);
        // The path is set before loading because the add-on asks for it during start-up, as the
        // "QueryPath" line in the header test shows.
        host.setPath(aimpHostWide(dir.file("AIMP2.exe")));
        runScenario(host, "addon " + aimpPluginPath("aimp_veilwin.dll"));
    }

    // Counts the "RunCommand 14" lines, which the activation test ties to the main window becoming
    // iconic.
    int minimizes() const { return host.count("RunCommand 14"); }

    // Reads a key back from the written file. The default -1 comes back as the UINT 0xFFFFFFFF and
    // the cast turns it into -1 again, so a missing key reads as -1.
    int stored(const char* key) {
        return static_cast<int>(
            GetPrivateProfileIntA("Veilwin plugin", key, -1, dir.file("veilwin.ini").c_str()));
    }

    // The log line of a dialog control that starts with `prefix`, or "".
    std::string control(const std::string& prefix) const {
        // compare from position 0 over the prefix's length is a starts-with test, and the first
        // matching line wins.
        for (const std::string& line : host.lines())
            if (line.compare(0, prefix.size(), prefix) == 0) return line;
        return std::string();
    }

    static unsigned long styleOf(const std::string& line) {
        const size_t at = line.rfind(" style 0x");
        // The 9 skips the nine characters of " style 0x", and strtoul parses the hex digits after
        // them. For example "... style 0x50010080" gives 0x50010080, and a line without a style
        // gives 0.
        return at == std::string::npos ? 0 : std::strtoul(line.c_str() + at + 9, nullptr, 16);
    }

    // Members are destroyed in reverse order, so the host is torn down before the folder is
    // removed.
    TempDir dir;
    AimpHost host{nullptr};
};

// The two scenarios run one after the other, and both counts are running totals, so lateCount
// includes earlyCount.
struct ActivationCase {
    const char* name;
    const char* ini;
    const char* early; // scenario, then the minimize count expected
    int earlyCount;
    const char* late;
    int lateCount;
};

// With the default 500 ms delay there is no minimize at 300 ms but one by 1000 ms. Time=1500 gives
// none at 1000 ms and one at 2000 ms. A reactivation at 200 ms cancels it, and a second
// deactivation after "restore" brings the total to 2.
const ActivationCase kActivation[] = {
    {"default delay of 500 ms", "", "deactivate; wait 300", 0, "wait 700", 1},
    {"Time = 100 is read as 500", "[Veilwin plugin]\nTime=100\n", "deactivate; wait 300", 0, "wait 700", 1},
    {"a longer delay", "[Veilwin plugin]\nTime=1500\n", "deactivate; wait 1000", 0, "wait 1000", 1},
    {"reactivated in time", "", "deactivate; wait 200; activate", 0, "wait 900", 0},
    {"once per deactivation", "", "deactivate; wait 900", 1, "wait 900", 1},
    {"again after the next deactivation", "", "deactivate; wait 900; restore", 1, "deactivate; wait 900", 2},
    {"hidden player", "", "hide; deactivate; wait 900", 0, "wait 0", 0},
    {"topmost player with OnTop = 1", "[Veilwin plugin]\nOnTop=1\n", "topmost 1; deactivate; wait 900", 0,
     "wait 0", 0},
    {"topmost player with OnTop = 0", "[Veilwin plugin]\nOnTop=0\n", "topmost 1; deactivate; wait 900", 1,
     "wait 0", 1},
    {"OnTop = 1 but not topmost", "[Veilwin plugin]\nOnTop=1\n", "deactivate; wait 900", 1, "wait 0", 1},
};

TEST(Veilwin, MinimizesAfterTheDelayUnlessReactivatedOrOnTop) {
    for (const ActivationCase& c : kActivation) {
        SCOPED_TRACE(c.name);
        // This test uses its own folder and host rather than the fixture's, so each row starts
        // with no file and an empty log.
        TempDir dir;
        if (*c.ini) dir.write("veilwin.ini", c.ini);
        AimpHost host(nullptr);
        host.setPath(aimpHostWide(dir.file("AIMP2.exe")));
        runScenario(host, "addon " + aimpPluginPath("aimp_veilwin.dll"));
        // The OnTop rows show that only a player that is topmost and configured with OnTop=1 is
        // spared. With OnTop=0, or a player that is not topmost, it is still minimized, and a
        // hidden player never is.
        runScenario(host, c.early);
        EXPECT_EQ(c.earlyCount, host.count("RunCommand 14"));
        runScenario(host, c.late);
        EXPECT_EQ(c.lateCount, host.count("RunCommand 14"));
        if (c.lateCount > 0) {
            // Pumping messages for 50 ms lets the window act on the command before IsIconic is
            // checked.
            host.pump(50);
            EXPECT_TRUE(IsIconic(host.mainWindow()));
        }
        // The add-on is stopped before the host and folder go out of scope at the end of the
        // iteration.
        host.deinitAddons();
    }
}

TEST_F(VeilwinTest, StopRemovesTheSubclassAndTheTimer) {
    start("");
    // The stop comes 100 ms after the deactivation, before the 500 ms delay runs out. No minimize
    // follows, not even after a later deactivation.
    runScenario(host, "deactivate; wait 100; deinit; wait 900; deactivate; wait 900");
    EXPECT_EQ(0, minimizes());
}

TEST_F(VeilwinTest, HeaderAndHostCalls) {
    start("");
    const std::vector<std::string> lines = host.lines();
    // The first four log lines are expected in this order: the header, the main-window status
    // query, the path query and InitProc's result.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(0u,
              lines[0].find("Addon \"veilwin plugin 1.0.2.0\" by \"The Zelt developers\" flag 0x000000FC"));
    EXPECT_EQ("QueryStatus 42 -> main window", lines[1]);
    EXPECT_EQ("QueryPath -> " + dir.file("AIMP2.exe"), lines[2]);
    EXPECT_EQ("InitProc -> 1", lines[3]);
}

TEST_F(VeilwinTest, DialogShowsTheSettingsAndItsControls) {
    // Time=100 is stored, yet the edit is expected to show 500, the same floor the delay uses.
    start("[Veilwin plugin]\nTime=100\nOnTop=1\n");
    runScenario(host, "config cancel");
    EXPECT_EQ(1, host.count("Dialog \"Опции\" font \"MS Shell Dlg\" 8"));
    EXPECT_NE("", control("Control 12 Static \"Задержка перед сворачиванием (мс.)\""));
    const std::string edit = control("Control 1001 Edit \"500\""); // 100 shown as 500
    ASSERT_NE("", edit);
    // Only the tested bits are masked in, so any other style bits the dialog carries do not
    // matter.
    EXPECT_EQ(static_cast<unsigned long>(ES_NUMBER | ES_RIGHT), styleOf(edit) & (ES_NUMBER | ES_RIGHT));
    // The spin control is expected with range 500..10000, buddied to edit 1001 and stepping by
    // 100.
    const std::string spin = control("Control 1003 msctls_updown32 range 500..10000 buddy 1001 accel 1:100 ");
    ASSERT_NE("", spin);
    const unsigned long spinStyle = UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
    EXPECT_EQ(spinStyle, styleOf(spin) & spinStyle);
    const std::string check =
        control("Control 1005 Button \"не сворачивать,\\nесли плеер находится поверх всех окон\" check 1 ");
    ASSERT_NE("", check);
    // BS_TYPEMASK takes the whole type field, so the type must be exactly BS_AUTOCHECKBOX rather
    // than merely contain its bits.
    EXPECT_EQ(static_cast<unsigned long>(BS_AUTOCHECKBOX | BS_MULTILINE),
              styleOf(check) & (BS_TYPEMASK | BS_MULTILINE));
    const std::string accept = control("Control 1 Button \"Принять\"");
    ASSERT_NE("", accept);
    EXPECT_EQ(static_cast<unsigned long>(BS_DEFPUSHBUTTON), styleOf(accept) & BS_TYPEMASK);
    EXPECT_NE("", control("Control 2 Button \"Отмена\""));
    // Cancel makes ConfigProc return 0.
    EXPECT_EQ(1, host.count("ConfigProc -> 0"));
}

TEST_F(VeilwinTest, CancelLeavesTheFileUntouched) {
    const std::string ini = "[Veilwin plugin]\nTime=1234\nOnTop=1\n";
    start(ini);
    // Both controls are changed before cancel. The file must still match byte for byte, and the
    // edit must have opened showing the stored 1234.
    runScenario(host, "config set 1001 700 check 1005 0 cancel");
    EXPECT_NE("", control("Control 1001 Edit \"1234\""));
    EXPECT_EQ(ini, dir.read("veilwin.ini"));
}

TEST_F(VeilwinTest, AcceptWritesTheSettings) {
    // A stored 100 is read as 500 and written back as 500. A typed 12000, above the spin's 10000,
    // is kept as typed. A typed 20 is written as 500.
    const struct {
        const char* ini;
        const char* actions;
        int time;
        int onTop;
    } cases[] = {
        {"[Veilwin plugin]\nTime=100\n", "ok", 500, 0},   // read as 500, written back as 500
        {"", "set 1001 12000 check 1005 1 ok", 12000, 1}, // above the range: taken as typed
        {"[Veilwin plugin]\nTime=900\nOnTop=1\n", "set 1001 20 check 1005 0 ok", 500, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.actions);
        TempDir d;
        if (*c.ini) d.write("veilwin.ini", c.ini);
        AimpHost h(nullptr);
        h.setPath(aimpHostWide(d.file("AIMP2.exe")));
        // The stop inside the scenario comes before the file is read back.
        runScenario(h, "addon " + aimpPluginPath("aimp_veilwin.dll") + "; config " + c.actions + "; deinit");
        const std::string file = d.file("veilwin.ini");
        EXPECT_EQ(c.time, static_cast<int>(GetPrivateProfileIntA("Veilwin plugin", "Time", 0, file.c_str())));
        // The -1 default for OnTop tells a missing key apart from a written 0.
        EXPECT_EQ(c.onTop,
                  static_cast<int>(GetPrivateProfileIntA("Veilwin plugin", "OnTop", -1, file.c_str())));
    }
}

TEST_F(VeilwinTest, AcceptedOnTopAppliesFromTheNextDeactivation) {
    start("");
    // The value accepted in the dialog takes effect at the following deactivation, without
    // reloading the add-on.
    runScenario(host, "config check 1005 1 ok; topmost 1; deactivate; wait 900");
    EXPECT_EQ(0, minimizes());
    EXPECT_EQ(1, stored("OnTop"));
}

} // namespace

namespace {

// Both add-ons' dialogs sit under the resource ids their ConfigProcs load.
TEST(AddonResources, DialogsUnderTheirIds) {
    const struct {
        const char* dll;
        int id;
    } cases[] = {{"aimp_veilwin.dll", 101}, {"Orrery.dll", 105}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dll);
        // The module is loaded as a data file, so its resources can be searched without running
        // its code.
        HMODULE module = LoadLibraryExA(aimpPluginPath(c.dll).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(nullptr, module);
        EXPECT_NE(nullptr, FindResourceW(module, MAKEINTRESOURCEW(c.id), MAKEINTRESOURCEW(5))); // RT_DIALOG
        FreeLibrary(module);
    }
}

} // namespace
