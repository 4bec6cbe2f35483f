// Stillgate loaded by the stand-in host; the workstation lock is simulated by the
// host, which redirects the add-on's desktop functions (a Wine desktop cannot be locked).
#include "tests/aimp/AimpTestSupport.h"

#include <gtest/gtest.h>

namespace {

// One row per scenario. Each count is how many matching lines the host's log holds once the add-on
// has been stopped, and finalState is the host's play state at the end.
struct LockCase {
    const char* name;
    const char* scenario; // after "fakelock; addon Stillgate.dll; wait 300"
    // Pauses and resumes count the "Pause" and "Resume" log lines. A row pairs a resume with each
    // pause, except where the stop comes during a lock.
    int pauses;
    int resumes;
    int statusQueries;
    int finalState; // 0 stopped, 1 playing, 2 paused
};

// Only a lock while playing pauses. A lock while paused ends in state 2 with no pause and no
// resume, so the add-on never resumes what the user paused, and each lock adds one status query.
const LockCase kCases[] = {
    {"lock while playing", "play; lock; wait 700; unlock; wait 700", 1, 1, 1, 1},
    {"lock while stopped", "stop; lock; wait 700; unlock; wait 700", 0, 0, 1, 0},
    {"lock while paused", "pause; lock; wait 700; unlock; wait 700", 0, 0, 1, 2},
    {"two locks without playback", "stop; lock; wait 700; unlock; wait 700; lock; wait 700; unlock; wait 700",
     0, 0, 2, 0},
    {"two locks while playing", "play; lock; wait 700; unlock; wait 700; lock; wait 700; unlock; wait 700", 2,
     2, 2, 1},
    {"no lock", "play; wait 700", 0, 0, 0, 1},
    {"stop during a lock leaves playback paused", "play; lock; wait 700; deinit; unlock; wait 700", 1, 0, 1,
     2},
};

TEST(Stillgate, PausesOnLockAndResumesOnlyWhatItPaused) {
    for (const LockCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh host for each row keeps one scenario's log counts out of the next.
        AimpHost host(nullptr);
        runScenario(host, "fakelock; addon " + aimpPluginPath("Stillgate.dll") + "; wait 300");
        runScenario(host, c.scenario);
        // Stopping before the checks lets the reference and desktop counts below show what the
        // add-on gave back. The last row has already stopped inside its own scenario.
        host.deinitAddons();
        EXPECT_EQ(c.pauses, host.count("Pause"));
        EXPECT_EQ(c.resumes, host.count("Resume"));
        // Summing the three reported states counts every status query, whatever the player
        // answered.
        EXPECT_EQ(c.statusQueries, host.count("QueryStatus 4 -> 0") + host.count("QueryStatus 4 -> 1") +
                                       host.count("QueryStatus 4 -> 2"));
        EXPECT_EQ(c.finalState, host.playState());
        // The player is looked up once per load, however many locks follow.
        EXPECT_EQ(1, host.count("QueryObject 1 -> player"));
        // Its own references are given back at stop, and every desktop it opened was closed.
        EXPECT_EQ(1, host.controllerRefs());
        EXPECT_EQ(1, host.playerRefs());
        EXPECT_GT(host.desktopOpens(), 0);
        // At least one desktop must have been opened to check the lock, and each one opened must
        // have been closed.
        EXPECT_EQ(host.desktopOpens(), host.desktopCloses());
        EXPECT_EQ(0, host.count("OpenDesktopA unexpected"));
    }
}

TEST(Stillgate, WithoutAPlayerItNeverPausesOrResumes) {
    AimpHost host(nullptr);
    runScenario(host, "fakelock; noplayer; play; addon " + aimpPluginPath("Stillgate.dll") +
                          "; wait 300; lock; wait 700; unlock; wait 700; deinit");
    // With no player the status is still queried once and reports playing, yet nothing is paused
    // or resumed.
    EXPECT_EQ(1, host.count("QueryObject 1 -> none"));
    EXPECT_EQ(1, host.count("QueryStatus 4 -> 1"));
    EXPECT_EQ(0, host.count("Pause"));
    EXPECT_EQ(0, host.count("Resume"));
    EXPECT_EQ(1, host.controllerRefs());
}

TEST(Stillgate, PausesWhileLockedAndNothingAfterStop) {
    AimpHost host(nullptr);
    runScenario(host,
                "fakelock; play; addon " + aimpPluginPath("Stillgate.dll") +
                    "; wait 300; lock; wait 700; unlock; wait 700; deinit; lock; wait 700; unlock; wait 700");
    // The lines after DeinitProc show that the second lock and unlock still reach the host but
    // bring no status query, pause or resume.
    const std::vector<std::string> expected = {"Locked", "QueryStatus 4 -> 1", "Pause",  "Unlocked",
                                               "Resume", "DeinitProc",         "Locked", "Unlocked"};
    EXPECT_EQ(expected,
              filtered(host, {"Locked", "Unlocked", "Pause", "Resume", "QueryStatus 4 -> 1", "DeinitProc"}));
}

TEST(Stillgate, HeaderAndConfigMessage) {
    AimpHost host(nullptr);
    runScenario(host, "addon " + aimpPluginPath("Stillgate.dll") + "; config; deinit");
    const std::vector<std::string> lines = host.lines();
    ASSERT_FALSE(lines.empty());
    // Only the prefix is compared, because the module address follows "0x".
    EXPECT_EQ(0u,
              lines[0].find("Addon \"Stillgate v1.2\" by \"The Zelt developers\" flag 0x00000001 module 0x"));
    int captions = 0, texts = 0;
    for (const std::string& line : lines) {
        // rfind at position 0 is a starts-with test.
        if (line.rfind("Dialog \"Stillgate v1.2\"", 0) == 0) ++captions;
        if (line.find(" Static \"No config.\"") != std::string::npos) ++texts;
    }
    EXPECT_EQ(1, captions);
    EXPECT_EQ(1, texts);
    EXPECT_EQ(1, host.count("ConfigProc -> 1")); // IDOK
}

} // namespace
