/*
 * Checks the key table, the mapping from a key event to its preference key, and the running of
 * bound scripts. The table tests read keyTable() directly and compare rows at fixed positions with
 * expected names, codes and descriptions; on Windows the names are also checked against the
 * platform's VK_ constants. keyBindingKey turns an event number into a "key/NAME+" or "key/NAME-"
 * text. KeyHandleTest stores scripts under those keys in the fixture's settings and reads back the
 * log lines that keyHandle writes while it runs them.
 */
#include "script/KeyBindings.h"

#include "tests/script/ScriptFixture.h"

#include <cstring>
#include <set>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

TEST(KeyTableTest, RowsInOrderWithTheirCodes) {
    const KeyRow* t = keyTable();
    std::set<std::string> names;
    std::set<int> codes;
    for (int i = 0; i < KEY_TABLE_ROWS; ++i) {
        names.insert(t[i].name);
        codes.insert(t[i].code);
        // Every row needs a non-empty description, including the rows whose exact text the spot
        // checks below do not compare.
        EXPECT_GT(std::strlen(t[i].description), 0u) << t[i].name;
    }
    // A set drops duplicates, so set sizes equal to KEY_TABLE_ROWS prove that no two rows share a
    // name and no two share a code.
    EXPECT_EQ(names.size(), static_cast<size_t>(KEY_TABLE_ROWS));
    EXPECT_EQ(codes.size(), static_cast<size_t>(KEY_TABLE_ROWS));

    // Spot checks at the edges of each group of rows: the first and last digit, letter, numpad and
    // function key, then the three engine events at the end. A null description skips the
    // description comparison for that row, and the digit and letter rows 29 to 64 (10 + 26) are
    // also checked as a block after this loop.
    struct Row {
        int position;
        const char* name;
        int code;
        const char* description;
    } rows[] = {
        {0, "VK_LBUTTON", 0x01, "Left mouse button"},
        {4, "VK_BACK", 0x08, "BACKSPACE key"},
        {15, "VK_PRIOR", 0x22, "PAGE DOWN key"}, // swapped with VK_NEXT on purpose
        {16, "VK_NEXT", 0x21, "PAGE UP key"},
        {28, "VK_HELP", 0x2F, "HELP key"},
        {29, "VK_0", '0', "0 key"},
        {38, "VK_9", '9', "9 key"},
        {39, "VK_A", 'A', "A key"},
        {64, "VK_Z", 'Z', "Z key"},
        {65, "VK_LWIN", 0x5B, nullptr},
        {68, "VK_NUMPAD0", 0x60, "Numeric keypad 0 key"},
        {83, "VK_DIVIDE", 0x6F, "Divide key"},
        {84, "VK_F1", 0x70, "F1 key"},
        {107, "VK_F24", 0x87, "F24 key"},
        {108, "VK_NUMLOCK", 0x90, nullptr},
        {117, "VK_OEM_CLEAR", 0xFE, nullptr},
        {118, "ZELT_START", 0x100, "Vell Program Start"},
        {119, "ZELT_STOP", 0x101, "Vell Program Stop"},
        {120, "ZELT_FRAME", 0x102, "Frame Rendered"},
    };
    for (const Row& r : rows) {
        // SCOPED_TRACE adds the row's name to any failure inside this iteration.
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(t[r.position].name, r.name);
        EXPECT_EQ(t[r.position].code, r.code);
        if (r.description) {
            EXPECT_STREQ(t[r.position].description, r.description);
        }
    }
    // Letters and digits carry their own character code.
    for (int i = 29; i <= 64; ++i)
        EXPECT_EQ(t[i].code, t[i].name[3]) << t[i].name;
}

#ifdef _WIN32
// Every other virtual-key name carries the Windows code of that name, except
// the two page keys.
TEST(KeyTableTest, CodesMatchTheWindowsNames) {
// Stringizes the constant's name and pairs it with the value windows.h gives it, so each entry
// compares the table row of that name with the platform's own code.
#define VK(n)                                                                                                \
    { #n, n }
    struct Known {
        const char* name;
        int code;
    } known[] = {
        VK(VK_LBUTTON),   VK(VK_RBUTTON),   VK(VK_CANCEL),  VK(VK_MBUTTON), VK(VK_BACK),     VK(VK_TAB),
        VK(VK_CLEAR),     VK(VK_RETURN),    VK(VK_SHIFT),   VK(VK_CONTROL), VK(VK_MENU),     VK(VK_PAUSE),
        VK(VK_CAPITAL),   VK(VK_ESCAPE),    VK(VK_SPACE),   VK(VK_END),     VK(VK_HOME),     VK(VK_LEFT),
        VK(VK_UP),        VK(VK_RIGHT),     VK(VK_DOWN),    VK(VK_SELECT),  VK(VK_EXECUTE),  VK(VK_SNAPSHOT),
        VK(VK_INSERT),    VK(VK_DELETE),    VK(VK_HELP),    VK(VK_LWIN),    VK(VK_RWIN),     VK(VK_APPS),
        VK(VK_NUMPAD0),   VK(VK_NUMPAD1),   VK(VK_NUMPAD2), VK(VK_NUMPAD3), VK(VK_NUMPAD4),  VK(VK_NUMPAD5),
        VK(VK_NUMPAD6),   VK(VK_NUMPAD7),   VK(VK_NUMPAD8), VK(VK_NUMPAD9), VK(VK_MULTIPLY), VK(VK_ADD),
        VK(VK_SEPARATOR), VK(VK_SUBTRACT),  VK(VK_DECIMAL), VK(VK_DIVIDE),  VK(VK_F1),       VK(VK_F2),
        VK(VK_F3),        VK(VK_F4),        VK(VK_F5),      VK(VK_F6),      VK(VK_F7),       VK(VK_F8),
        VK(VK_F9),        VK(VK_F10),       VK(VK_F11),     VK(VK_F12),     VK(VK_F13),      VK(VK_F14),
        VK(VK_F15),       VK(VK_F16),       VK(VK_F17),     VK(VK_F18),     VK(VK_F19),      VK(VK_F20),
        VK(VK_F21),       VK(VK_F22),       VK(VK_F23),     VK(VK_F24),     VK(VK_NUMLOCK),  VK(VK_SCROLL),
        VK(VK_ATTN),      VK(VK_CRSEL),     VK(VK_EXSEL),   VK(VK_EREOF),   VK(VK_PLAY),     VK(VK_ZOOM),
        VK(VK_PA1),       VK(VK_OEM_CLEAR),
    };
#undef VK
    const KeyRow* t = keyTable();
    for (const Known& k : known) {
        const KeyRow* row = nullptr;
        // Linear search by name; the last match would win, but the uniqueness check above leaves
        // at most one.
        for (int i = 0; i < KEY_TABLE_ROWS; ++i)
            if (std::strcmp(t[i].name, k.name) == 0) row = &t[i];
        // ASSERT ends the test at the first name missing from the table, before row is
        // dereferenced.
        ASSERT_NE(row, nullptr) << k.name;
        EXPECT_EQ(row->code, k.code) << k.name;
    }
    // The table must be exactly these known keys plus the two page keys (left out because their
    // codes do not match their Windows names), the 36 digit and letter rows and the three ZELT_
    // events, so no row goes unchecked.
    EXPECT_EQ(sizeof known / sizeof known[0] + 2 + 36 + 3, static_cast<size_t>(KEY_TABLE_ROWS));
}
#endif

// A press gives the name with "+", an event with the KEY_RELEASE bit gives "-", and an event with
// no table row gives an empty text. The page-key cases agree with the swapped page rows of the
// table.
TEST(KeyTableTest, BindingKeys) {
    struct Case {
        int event;
        const char* key;
    } cases[] = {
        {0x70, "key/VK_F1+"},
        {0x70 + KEY_RELEASE, "key/VK_F1-"},
        {0x21, "key/VK_NEXT+"}, // Page Up
        {0x22, "key/VK_PRIOR+"},
        {0x20 + KEY_RELEASE, "key/VK_SPACE-"},
        {KEY_ZELT_START, "key/ZELT_START+"},
        {KEY_ZELT_STOP, "key/ZELT_STOP+"},
        {KEY_ZELT_FRAME, "key/ZELT_FRAME+"},
        {0x400 + 0x41, "key/VK_A+"}, // bits above the release bit are ignored
        {0xBA, ""},
        {0x00, ""},
        {0x1FF, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        EXPECT_EQ(keyBindingKey(c.event), c.key);
    }
}

class KeyHandleTest : public ScriptFixture {
  protected:
    // The information lines of one event, without their location.
    std::vector<std::string> handle(int event) {
        // The capture lives only for this call, so each result holds just the lines of one event.
        LogCapture log;
        keyHandle(event);
        std::vector<std::string> out;
        // Keeps the first character of each line and the text after the first '>', dropping the
        // location between them, so a line such as "]<location>>Result [ok]" becomes "]Result
        // [ok]".
        for (const std::string& l : log.lines())
            out.push_back(l[0] + l.substr(l.find('>') + 1));
        return out;
    }
};

// Press and release are separate preference keys: the press runs only the "+" script, leaving
// released unset (so the strcat gives "1/"), and the release then runs the "-" script.
TEST_F(KeyHandleTest, PressAndReleaseRunTheirOwnBindings) {
    settings.SET("key/VK_SPACE+", "set([pressed],[1])");
    settings.SET("key/VK_SPACE-", "set([released],[1])");
    EXPECT_EQ(handle(0x20),
              (std::vector<std::string>{"]Executing key script [set([pressed],[1])]", "]Result [ok]"}));
    EXPECT_EQ(script.run("strcat(get([pressed]),[/],get([released]))"), "1/");
    handle(0x20 + KEY_RELEASE);
    EXPECT_EQ(script.run("strcat(get([pressed]),[/],get([released]))"), "1/1");
}

// Lookup uses the exact key: the lower-case "key/vk_f1+" never matches F1, an empty script counts
// as unbound, and an event without a table row logs nothing.
TEST_F(KeyHandleTest, UnboundEventsLogNothing) {
    settings.SET("key/vk_f1+", "set([ran],[1])"); // letter case counts
    settings.SET("key/ZELT_STOP+", "");
    EXPECT_TRUE(handle(0x70).empty());
    EXPECT_TRUE(handle(KEY_ZELT_FRAME).empty());
    EXPECT_TRUE(handle(KEY_ZELT_STOP).empty());
    EXPECT_TRUE(handle(0xBA).empty());
    EXPECT_EQ(script.run("get([ran])"), "");
}

TEST_F(KeyHandleTest, PageUpRunsTheNextBinding) {
    settings.SET("key/VK_NEXT+", "strcat([up])");
    EXPECT_EQ(handle(0x21).back(), "]Result [up]");
}

// An unknown command gives four lines: the executing line, two script errors and the result line.
TEST_F(KeyHandleTest, FailingScriptGivesQuestionMark) {
    settings.SET("key/ZELT_FRAME+", "nosuch()");
    std::vector<std::string> lines = handle(KEY_ZELT_FRAME);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines.back(), "]Result [?]");
}

// FakeHost accepts one fullscreen toggle and refuses a second while the first is pending; the key
// path reports that refusal as "?".
TEST_F(KeyHandleTest, RepeatedFullScreenKeyFailsWhileTheToggleIsPending) {
    FakeHost host;
    script.setHost(&host);
    settings.SET("key/VK_F1+", "togglefullscreen()");
    EXPECT_EQ(handle(0x70).back(), "]Result [ok]");
    EXPECT_EQ(handle(0x70).back(), "]Result [?]");
}

// The binding is evaluated from a copy: the interpreter trims its text in
// place, and a script may store its own key while it runs.
TEST_F(KeyHandleTest, EvaluatesACopyOfTheBinding) {
    // The script rewrites its own binding while it runs and ends in trailing spaces; the result is
    // still "a", and the stored binding is the new text.
    settings.SET("key/VK_F2+", "setinfo([key/VK_F2+],[strcat([b])]);strcat([a])   ");
    EXPECT_EQ(handle(0x71).back(), "]Result [a]");
    EXPECT_STREQ(settings.getString("key/VK_F2+", ""), "strcat([b])");
    // The stored binding keeps its trailing spaces after the run.
    settings.SET("key/VK_F3+", "strcat([c])  ");
    handle(0x72);
    EXPECT_STREQ(settings.getString("key/VK_F3+", ""), "strcat([c])  ");
}

// keyHandle needs both the engine's interpreter and its preferences. The interpreter is put back
// before the preferences are removed, so each missing part is tested alone.
TEST_F(KeyHandleTest, NothingHappensWithoutInterpreterOrPreferences) {
    settings.SET("key/VK_F1+", "strcat([x])");
    engine().script = nullptr;
    EXPECT_TRUE(handle(0x70).empty());
    engine().script = &script;
    engine().settings = nullptr;
    EXPECT_TRUE(handle(0x70).empty());
}

} // namespace
