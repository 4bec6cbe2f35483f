/*
 * Checks the logging unit end to end. Info, warning and fatal lines get a severity mark, location,
 * '>' and message. Each line goes to the in-memory ring of LOG_RING_LINES slots, the log file and
 * a network sink callback. Lines are cut at 255 characters, the ring wraps, and logStart writes a
 * header. An unwritable file and logFatal show one box and set the global fatal flag. The fixture
 * gives each test its own temporary file because path, file switch and sink are global.
 */
#include "core/Log.h"

#include "tests/support/FatalTrap.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every test logs into a file of its own, with the file switch restored afterwards.
class LogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The path is set before logging is switched on, so no line reaches an earlier test's
        // file.
        logSetFilePath(dir.file("log.txt").c_str());
        logSetFileLogging(true);
    }
    void TearDown() override {
        logSetFileLogging(false);
        logSetNetworkSink(nullptr, nullptr);
    }
    TempDir dir;
};

// A plain global, because the sink is a callback that gets only a context pointer.
std::vector<std::string> networkLines;
void collect(void* context, const char* line) {
    // The context given to logSetNetworkSink comes back unchanged on every call.
    EXPECT_EQ(context, &networkLines);
    networkLines.emplace_back(line);
}

TEST_F(LogTest, FormatsEachSeverityWithAndWithoutDetail) {
    struct Case {
        char kind;
        const char* location;
        const char* message;
        const char* detail;
        const char* expected;
    } cases[] = {
        {'i', "Zelt:448", "ZELT_VERSION", "1.23", "]Zelt:448>ZELT_VERSION [1.23]"},
        {'i', "Zelt:9", "plain", nullptr, "]Zelt:9>plain"},
        {'w', "Settings:3", "Key does not exist", "a/b", "?Settings:3>Key does not exist [a/b]"},
        {'w', "Settings:3", "empty detail", "", "?Settings:3>empty detail"},
        {'i', nullptr, nullptr, nullptr, "]>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        LogCapture cap;
        // Info lines start with ']' and warnings with '?'. A detail is added in brackets only when
        // it is neither null nor empty. A null location or message prints as nothing.
        if (c.kind == 'i')
            logInfo(c.location, c.message, c.detail);
        else
            logWarn(c.location, c.message, c.detail);
        // The capture holds only lines logged while it exists, so each case sees exactly its own
        // line.
        ASSERT_EQ(cap.lines().size(), 1u);
        EXPECT_EQ(cap.lines()[0], c.expected);
    }
}

TEST_F(LogTest, WritesEachLineToFileAndNetwork) {
    networkLines.clear();
    logSetNetworkSink(collect, &networkLines);
    logInfo("Zelt:1", "first");
    logWarn("Zelt:2", "second", "d");
    // The file gets each line followed by a newline, while the sink gets it without one.
    EXPECT_EQ(dir.read("log.txt"), "]Zelt:1>first\n?Zelt:2>second [d]\n");
    EXPECT_EQ(networkLines, (std::vector<std::string>{"]Zelt:1>first", "?Zelt:2>second [d]"}));
}

TEST_F(LogTest, CutsLongLinesTo255InRingFileAndNetwork) {
    networkLines.clear();
    logSetNetworkSink(collect, &networkLines);
    std::string message(300, 'm');
    LogCapture cap;
    logInfo("Zelt:1", message.c_str(), std::string(3000, 'd').c_str());
    // The 300-character message alone passes 255, so none of the 3000-character detail appears.
    // The ring, file and sink all get the same cut line.
    std::string expected = ("]Zelt:1>" + message).substr(0, 255);
    EXPECT_EQ(cap.lines().at(0), expected);
    EXPECT_EQ(dir.read("log.txt"), expected + "\n");
    EXPECT_EQ(networkLines.at(0), expected);
}

TEST_F(LogTest, RingWrapsAfter1024Lines) {
    // File logging is off so the 1025 lines stay out of the file, and only the ring is checked.
    logSetFileLogging(false);
    int slot = logRingPos();
    logInfo("Zelt:1", "overwritten");
    for (int i = 1; i < LOG_RING_LINES; ++i)
        logInfo("Zelt:1", "filler");
    // After LOG_RING_LINES writes the position is back at its start, so the next line reuses the
    // first slot.
    EXPECT_EQ(logRingPos(), slot);
    EXPECT_STREQ(logRingLine(slot), "]Zelt:1>overwritten");
    logInfo("Zelt:1", "the 1025th");
    EXPECT_STREQ(logRingLine(slot), "]Zelt:1>the 1025th");
}

TEST_F(LogTest, StartClearsRingKeepsPositionAndWritesHeader) {
    dir.write("log.txt", "a previous run\n");
    logInfo("Zelt:1", "before start");
    int pos = logRingPos();
    logStart();
    // logStart blanks every slot to "[" but keeps the write position.
    EXPECT_EQ(logRingPos(), pos);
    for (int i = 0; i < LOG_RING_LINES; ++i)
        ASSERT_STREQ(logRingLine(i), "[") << i;

    std::string file = dir.read("log.txt");
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < file.size()) {
        // The file ends with '\n', so splitting on it adds no empty last line.
        size_t lf = file.find('\n', at);
        lines.push_back(file.substr(at, lf - at));
        at = lf + 1;
    }
    // The earlier run's text is gone, leaving four header lines: two unchecked ones, the title and
    // the star rule.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Zelt LOG FILE");
    EXPECT_EQ(lines[3], "* * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * *");
    logInfo("Zelt:2", "after");
    EXPECT_EQ(dir.read("log.txt"), file + "]Zelt:2>after\n");
}

TEST_F(LogTest, FileLoggingOffLeavesFileAlone) {
    logSetFileLogging(false);
    LogCapture cap;
    logInfo("Zelt:1", "ring only");
    EXPECT_EQ(cap.lines().size(), 1u);
    EXPECT_EQ(dir.read("log.txt"), "");
}

// A log file that cannot be written is fatal, yet the line that found it may
// come from a destructor or a helper thread: nothing is thrown. One box, file
// logging stops, and the fatal flag ends the visualization at the next frame.
TEST_F(LogTest, UnwritableLogFileShowsOneBoxAndEndsTheVisualization) {
    // The directory is never created, so opening the file fails.
    std::string path = dir.file("missing-dir") + "/log.txt";
    logSetFilePath(path.c_str());
    // The fatal flag is global, so it is cleared before and after this test.
    logClearFatal();
    FatalTrap trap;
    LogCapture cap;
    EXPECT_NO_THROW(logInfo("Zelt:1", "lost"));
    EXPECT_NO_THROW(logWarn("Zelt:2", "also lost"));
    // Only one box appears though two lines failed, because file logging is switched off after the
    // first failure.
    EXPECT_EQ(trap.boxes, 1);
    EXPECT_EQ(trap.caption, "Zelt");
    EXPECT_EQ(trap.text, "Could not write to log file!\n[" + path + "]");
    EXPECT_TRUE(logFatalHappened());
    EXPECT_FALSE(logFileLogging());
    EXPECT_EQ(cap.lines().size(), 2u) << "the ring and the telnet clients still get the lines";
    logClearFatal();
    EXPECT_FALSE(logFatalHappened());
}

TEST_F(LogTest, FatalLogsShowsTheBoxAndThrowsFatalEnd) {
    struct Case {
        const char* detail;
        const char* line;
        const char* box;
    } cases[] = {
        {"scene.zelt", "!Zelt:7>Exception Caught : boom [scene.zelt]",
         "Exception Caught : boom\n-----------\nscene.zelt"},
        {nullptr, "!Zelt:7>Exception Caught : boom", "Exception Caught : boom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        FatalTrap trap;
        LogCapture cap;
        try {
            // logFatal does not return. It logs a '!' line, shows one box, sets the fatal flag and
            // throws FatalEnd. The box puts the detail under a dashed rule, or shows the message
            // alone when the detail is null.
            logFatal("Zelt:7", "Exception Caught : boom", c.detail);
            FAIL() << "logFatal returned";
        } catch (const FatalEnd&) {
            EXPECT_TRUE(logFatalHappened());
        }
        // Cleared so the next case and later tests start without the flag.
        logClearFatal();
        EXPECT_EQ(cap.lines().at(0), c.line);
        EXPECT_EQ(trap.boxes, 1);
        EXPECT_EQ(trap.caption, "Zelt");
        EXPECT_EQ(trap.text, c.box);
    }
}

TEST(SrcPos, JoinsUnitAndLine) {
    EXPECT_STREQ(srcPos("Settings", 149), "Settings:149");
    static const char kUnit[] = "Zelt";
    // SRCPOS joins the kUnit in scope, here the local one, with the line it stands on.
    EXPECT_STREQ(SRCPOS, ("Zelt:" + std::to_string(__LINE__)).c_str());
}

} // namespace
