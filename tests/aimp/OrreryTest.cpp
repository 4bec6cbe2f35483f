// Orrery loaded by the stand-in host: its timer, the host's event 2, its settings
// file in the current directory, and its dialog.
#include "tests/aimp/AimpTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Runs Orrery with the given ini (none when empty) in a fresh current directory.
class OrreryRun {
  public:
    // The current directory is saved first so the destructor can restore it; an empty ini writes
    // no file, leaving the plug-in to its defaults.
    explicit OrreryRun(const std::string& ini) {
        char previous[MAX_PATH] = {0};
        GetCurrentDirectoryA(MAX_PATH, previous);
        previous_ = previous;
        if (!ini.empty()) dir.write("aimp_orrery.ini", ini);
        SetCurrentDirectoryA(dir.path().c_str());
        runScenario(host, "addon " + plugin_);
    }
    // The destructor's body runs before the members are destroyed, so the add-ons are unloaded
    // while the host and the TempDir still exist, and settings they write at unload land in the
    // temporary folder.
    ~OrreryRun() {
        host.unloadAddons();
        SetCurrentDirectoryA(previous_.c_str());
    }

    // The log lines about switching, in order.
    std::vector<std::string> trace() const {
        // Only these three kinds of line are kept, in log order, so a test can see what directly
        // follows each tick or event.
        return filtered(host, {"Thread timer", "RunCommand 11", "Event 2 -> 1 callback(s)"});
    }

    TempDir dir;
    AimpHost host{nullptr};

  private:
    std::string plugin_ = aimpPluginPath("Orrery.dll"); // before the directory changes
    std::string previous_;
};

TEST(Orrery, MethodOneSwitchesOnEveryTickAndIgnoresTheEvent) {
    OrreryRun run("[Orrery]\nTime=1\nMet=1\n");
    // The event is sent before the wait, so it is the first traced line; the wait leaves time for
    // at least one tick at Time=1.
    runScenario(run.host, "event 2; wait 2300");
    const std::vector<std::string> trace = run.trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ("Event 2 -> 1 callback(s)", trace[0]);
    int ticks = 0;
    for (size_t i = 1; i < trace.size(); ++i) {
        if (trace[i] == "Thread timer") {
            ++ticks;
            // Guards the trace[i + 1] read: a tick as the last line would be a failure, not an
            // out-of-range read.
            ASSERT_LT(i + 1, trace.size());
            EXPECT_EQ("RunCommand 11", trace[i + 1]) << "after tick " << ticks;
        }
    }
    EXPECT_GE(ticks, 1);
    // Every command is explained by a tick, so the event at the start caused none.
    EXPECT_EQ(ticks, run.host.count("RunCommand 11"));
}

// "Time" = 0 asks for the shortest period Windows allows: many ticks in a short while.
TEST(Orrery, TimeZeroTicksAtTheShortestPeriod) {
    OrreryRun run("[Orrery]\nTime=0\nMet=1\n");
    runScenario(run.host, "wait 400");
    // 400 ms at the shortest period must give at least three commands, each one paired with a
    // tick.
    EXPECT_GE(run.host.count("RunCommand 11"), 3);
    EXPECT_EQ(run.host.count("Thread timer"), run.host.count("RunCommand 11"));
}

TEST(Orrery, MethodZeroSwitchesOnEventTwoOnly) {
    OrreryRun run("[Orrery]\nTime=1\nMet=0\n");
    runScenario(run.host, "event 2; wait 1300; event 2; event 3");
    EXPECT_GE(run.host.count("Thread timer"), 1); // the timer runs but does nothing
    EXPECT_EQ(2, run.host.count("RunCommand 11"));
    const std::vector<std::string> trace = filtered(run.host, {"RunCommand 11", "Event 2 -> 1 callback(s)"});
    // Each command directly follows an event 2, and event 3 adds none.
    EXPECT_EQ((std::vector<std::string>{"Event 2 -> 1 callback(s)", "RunCommand 11",
                                        "Event 2 -> 1 callback(s)", "RunCommand 11"}),
              trace);
}

TEST(Orrery, OtherMethodsNeverSwitch) {
    // Met values of 2, -1 and 7 all leave the plug-in with a running timer that never sends the
    // command.
    for (const char* met : {"2", "-1", "7"}) {
        SCOPED_TRACE(met);
        OrreryRun run(std::string("[Orrery]\nTime=1\nMet=") + met + "\n");
        runScenario(run.host, "event 2; wait 1300; event 2");
        EXPECT_GE(run.host.count("Thread timer"), 1);
        EXPECT_EQ(0, run.host.count("RunCommand 11"));
    }
}

TEST(Orrery, RegistersForEventTwoWithItsModuleHandle) {
    OrreryRun run("");
    const std::vector<std::string> lines = run.host.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(0u,
              lines[0].find("Addon \"Orrery 0.1a\" by \"The Zelt developers\" flag 0x00000000 module 0x"));
    // The module handle is the hex number after the last "0x" of the announcement, and the
    // registration must carry the same one.
    const std::string module = lines[0].substr(lines[0].rfind("0x"));
    EXPECT_EQ("RegisterCallback 2 user " + module, lines[1]);
    // Two references: the host's own plus the one the plug-in holds; after deinit the count falls
    // back to one (see StopReleasesTheControllerAndSilencesTheEvent).
    EXPECT_EQ(2, run.host.controllerRefs()); // its own reference while running
}

TEST(Orrery, WritesItsSettingsAtStop) {
    const struct {
        const char* ini;
        const char* written;
    } cases[] = {
        {"", "[Orrery]\r\nMet=0\r\nTime=60\r\n"}, // a missing file is created with the defaults
        {"[Orrery]\nTime=5\nMet=1\n", "[Orrery]\r\nTime=5\r\nMet=1\r\n"}, // written in place
        {"[Orrery]\nMet=x\n", "[Orrery]\r\nMet=0\r\nTime=60\r\n"},
    };
    // The last case shows an unreadable Met rewritten as 0 and the missing Time added as 60; every
    // written line ends in CR LF even when the given file used LF.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        OrreryRun run(c.ini);
        // The settings are written at stop, so deinit comes before the read, while run still owns
        // the folder.
        run.host.deinitAddons();
        std::FILE* f = std::fopen(run.dir.file("aimp_orrery.ini").c_str(), "rb");
        ASSERT_NE(nullptr, f);
        char buffer[256] = {0};
        // At most 255 bytes are read, far more than any expected text; the zeroed buffer keeps it
        // terminated.
        const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
        std::fclose(f);
        EXPECT_EQ(c.written, std::string(buffer, n));
    }
}

TEST(Orrery, StopReleasesTheControllerAndSilencesTheEvent) {
    OrreryRun run("[Orrery]\nTime=1\nMet=0\n");
    // After deinit the host still reports one callback for event 2, yet within 1300 ms no command
    // and no tick follow, so stopping ends both the timer and the switching.
    runScenario(run.host, "deinit; event 2; wait 1300");
    EXPECT_EQ(1, run.host.controllerRefs());
    EXPECT_EQ(1, run.host.count("Event 2 -> 1 callback(s)"));
    EXPECT_EQ(0, run.host.count("RunCommand 11"));
    EXPECT_EQ(0, run.host.count("Thread timer"));
}

TEST(Orrery, AboutDialog) {
    // Both ways of closing the dialog get a fresh run each, and both must leave ConfigProc
    // answering 0.
    for (const char* answer : {"ok", "close"}) {
        SCOPED_TRACE(answer);
        OrreryRun run("");
        runScenario(run.host, std::string("config ") + answer);
        EXPECT_EQ(1, run.host.count("Dialog \"Orrery\" font \"MS Sans Serif\" 8"));
        int texts = 0, buttons = 0;
        for (const std::string& line : run.host.lines()) {
            if (line.find(" Static \"Test 0.1a\"") != std::string::npos) ++texts;
            // rfind with position 0 tests only whether the line starts with the text.
            if (line.rfind("Control 1 Button \"OK\"", 0) == 0) ++buttons;
        }
        EXPECT_EQ(1, texts);
        EXPECT_EQ(1, buttons);
        EXPECT_EQ(1, run.host.count("ConfigProc -> 0"));
    }
}

} // namespace
