/*
 * Tests CConsole: how it cuts a log line down to its shown text, how it fills its list from the
 * log when built and on each update, and how typed keys edit the input line or run it as a script.
 * Most cases build the console over a UiFixture UI, feed it characters with onChar and keys with
 * key, then check the list, the input and lastCommand. The last two cases open the console inside
 * the UI, so keys and frames reach it through CUserInterface.
 */
#include <gtest/gtest.h>

#include "core/Log.h"
#include "tests/support/LogCapture.h"
#include "tests/ui/UiFixture.h"
#include "ui/UiDraw.h"
#include "ui/Console.h"

namespace {

// Sends each character of a NUL-terminated string through onChar, as if typed one at a time.
void type(CConsole& console, const char* text) {
    for (const char* p = text; *p; ++p)
        console.onChar(*p);
}

TEST(Console, ShowsTheTextAfterTheFirstMark) {
    // Only the first '>' ends the prefix; later '>' characters, such as the one inside the
    // brackets, stay in the shown text.
    EXPECT_EQ(CConsole::shownText("]Zelt:12>Done WinInit."), "Done WinInit.");
    EXPECT_EQ(CConsole::shownText("?Script:3>SCRIPT ERROR : X [a>b]"), "SCRIPT ERROR : X [a>b]");
    // A line with no '>' at all, or an empty line, shows as an empty string.
    EXPECT_EQ(CConsole::shownText("["), "");
    EXPECT_EQ(CConsole::shownText(""), "");
}

TEST_F(UiFixture, OpensWithTheNewest256LinesOldestFirst) {
    for (int i = 0; i < 300; ++i)
        logInfo("Test:1", ("line " + std::to_string(i)).c_str());
    CUserInterface& ui = makeUi();
    CConsole console(ui);
    ASSERT_EQ(console.log.count(), 256);
    EXPECT_EQ(console.log.line(0), "line 44");
    EXPECT_EQ(console.log.line(255), "line 299");
    EXPECT_EQ(console.log.selection, 255);
    EXPECT_EQ(console.input.text(), "");
    EXPECT_EQ(console.lastCommand, "");
}

TEST_F(UiFixture, NewLinesArriveLiveAndTheListKeepsTheLatest256) {
    CUserInterface& ui = makeUi();
    CConsole console(ui);
    // The extra argument shows as " [one]" after the message; it reaches the list only on the next
    // update.
    logInfo("Test:1", "fresh", "one");
    console.update();
    EXPECT_EQ(console.log.line(255), "fresh [one]");
    EXPECT_EQ(console.log.count(), 256);
    // More than a whole ring between two updates: the newest 256 still show.
    for (int i = 0; i < 1500; ++i)
        logInfo("Test:1", ("burst " + std::to_string(i)).c_str());
    console.update();
    // 1500 lines arrive between two updates and the newest 256 remain: 1500 - 256 = 1244 is the
    // first.
    EXPECT_EQ(console.log.line(0), "burst 1244");
    EXPECT_EQ(console.log.line(255), "burst 1499");
}

TEST_F(UiFixture, EnterRunsTheLineAndLogsItAndItsValue) {
    useScript();
    CUserInterface& ui = makeUi();
    CConsole console(ui);
    type(console, "strcat([a],[b])");
    EXPECT_EQ(console.input.text(), "strcat([a],[b])");
    LogCapture log;
    // Enter logs two lines under the "]winConsole:" prefix: the command as "script <- [...]" and
    // its result as "script -> [...]". It then empties the input and keeps the line as
    // lastCommand.
    console.key(UI_KEY_RETURN);
    std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 12), "]winConsole:");
    EXPECT_EQ(lines[0].substr(lines[0].find('>')), ">script <- [strcat([a],[b])]");
    EXPECT_EQ(lines[1].substr(lines[1].find('>')), ">script -> [ab]");
    EXPECT_EQ(console.input.text(), "");
    EXPECT_EQ(console.lastCommand, "strcat([a],[b])");
    // After an update, the echo and the result are the last two list lines, with their prefixes
    // cut off.
    console.update();
    EXPECT_EQ(console.log.line(254), "script <- [strcat([a],[b])]");
    EXPECT_EQ(console.log.line(255), "script -> [ab]");

    // F3 brings the last line back with the cursor at its end.
    console.key(UI_KEY_F3);
    EXPECT_EQ(console.input.text(), "strcat([a],[b])");
    // 15 is the length of "strcat([a],[b])".
    EXPECT_EQ(console.input.cursor, 15);
    // Other keys: the list, then the line.
    console.key(UI_KEY_BACK);
    EXPECT_EQ(console.input.text(), "strcat([a],[b]");
    // Up goes to the list and moves the selection from the newest line to the one before, while
    // Back went to the input line.
    console.key(UI_KEY_UP);
    EXPECT_EQ(console.log.selection, 254);
}

TEST_F(UiFixture, F3BeforeAnyLineEmptiesTheInput) {
    CUserInterface& ui = makeUi();
    CConsole console(ui);
    type(console, "abc");
    // With no line run yet, F3 copies the empty lastCommand over the typed "abc".
    console.key(UI_KEY_F3);
    EXPECT_EQ(console.input.text(), "");
}

TEST_F(UiFixture, AnEmptyLineIsNothingToExecute) {
    useScript();
    CUserInterface& ui = makeUi();
    CConsole console(ui);
    LogCapture log;
    console.key(UI_KEY_RETURN);
    std::vector<std::string> lines = log.lines();
    // An empty line still logs three lines: the echo, the error, and "?" as the result.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find("SCRIPT ERROR : NOTHING TO EXECUTE!"), std::string::npos);
    EXPECT_EQ(lines[2].substr(lines[2].find('>')), ">script -> [?]");
}

TEST_F(UiFixture, BackspaceClosesTheConsoleWhenItActsAsEscape) {
    // With this setting, Back closes the console even though the input holds a typed 'x'.
    settings.setInt("user/backspace_to_escape", 1);
    CUserInterface& ui = makeUi();
    ui.open(new CConsole(ui));
    ui.onChar('x');
    ui.key(UI_KEY_BACK);
    EXPECT_EQ(ui.active(), nullptr);
}

TEST_F(UiFixture, ConsoleDrawsItsPanels) {
    CUserInterface& ui = makeUi();
    settings.setInt("osd/fps", 0);
    ui.open(new CConsole(ui));
    for (int i = 0; i < 10; ++i)
        frame(0.02f);
    // The frame's top border (white without a texture), and the selected
    // newest line's red marker at the bottom of the list.
    EXPECT_GT(pixel(px(0.3f), py(0.73f))[0], 200);
    // The marker is half a 0.033 glyph right of -0.89. 38.5 glyph heights below 0.69 is the centre
    // of the 39th row, where the selected newest line sits.
    EXPECT_EQ(pixel(px(-0.89f + 0.5f * 0.033f), py(0.69f - 38.5f * 0.033f)),
              (std::vector<int>{255, 0, 0, 255}));
}

} // namespace
