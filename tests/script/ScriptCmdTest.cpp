/*
 * Tests the script commands: first the number formatting and parsing helpers and the text helpers
 * for song titles and contained file names, then commands run through the fixture's interpreter.
 * Each ScriptCase gives a script line, its expected result and the error lines it must log,
 * checked by expectCase; a failing command gives "?" and logs kNull with the call as evaluated.
 * ScriptSceneTest adds a FakeHost with five entries and data paths under "install", so scene,
 * sequencer, overlay and screen commands reach the host, which records its calls for the checks.
 */
#include "script/ScriptCmd.h"

#include "tests/script/ScriptFixture.h"
#include "tests/support/TempDir.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

namespace {

// Each use appends the failing call in brackets, with its arguments as evaluated, e.g. "
// [div(1,0)]".
const std::string kNull = "SCRIPT ERROR : NULL RETURNED";

// The cases show the fixed form from 0.1 up to just below 1e16 and an exponent form with three
// exponent digits outside that range (1/16 gives 6.25e-002, 1e16 gives 1.000000027256422e+016).
// Zero of either sign gives "0.", whole numbers keep their dot, and the float's exact binary value
// shows, as in 0.1f giving 0.1000000014901161.
TEST(ScriptNumberTest, FormatsSixteenSignificantDigits) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, "0."},
        {-0.0f, "0."},
        {3.0f, "3."},
        {10.0f, "10."},
        {0.5f, "0.5"},
        {2.5f, "2.5"},
        {-1.5f, "-1.5"},
        {0.25f, "0.25"},
        {1.0f / 16, "6.25e-002"},
        {0.1f, "0.1000000014901161"},
        {0.3f, "0.300000011920929"},
        {0.05f, "5.000000074505806e-002"}, // a single-precision twentieth
        {0.099999994f, "9.999999403953552e-002"},
        {1.0f / 3, "0.3333333432674408"},
        {123456789.0f, "123456792."},
        {1234567.875f, "1234567.875"},
        {1e15f, "999999986991104."},
        {9.999999e15f, "9999999198822400."},
        {1e16f, "1.000000027256422e+016"},
        {1e-10f, "1.000000013351432e-010"},
        {FLT_MAX, "3.402823466385289e+038"},
        {-FLT_MAX, "-3.402823466385289e+038"},
        {std::numeric_limits<float>::denorm_min(), "1.401298464324817e-045"},
        {std::ldexp(1.0f, -24), "5.960464477539062e-008"}, // an exact tie goes to even
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(scriptFormatNumber(c.value), c.text);
    }
}

// Integers: leading white space and one sign are taken, reading stops at the first non-digit, text
// without leading digits gives 0, and values beyond int are held at INT_MAX or INT_MIN.
TEST(ScriptNumberTest, ReadsIntegersAndNumbersAsTheCLibraryDoes) {
    struct IntCase {
        const char* text;
        int value;
    } ints[] = {
        {"42", 42},
        {"  42x", 42},
        {"\t\n-7", -7},
        {"+3", 3},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"3.9", 3},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
        {"-2147483648", INT_MIN},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(scriptAtoi(c.text), c.value);
    }
    // Numbers: digits with an optional fraction and exponent; an incomplete exponent ("1e", "1e+")
    // is ignored, while "inf", hex, a bare dot and text starting with e give 0. Underflow gives 0,
    // and overflow gives infinity, as checked after the loop.
    struct NumCase {
        const char* text;
        float value;
    } nums[] = {
        {"1.5", 1.5f}, {" -2.5e1x", -25.0f}, {".5", 0.5f},  {"5.", 5.0f},       {"1e", 1.0f},
        {"1e+", 1.0f}, {"e5", 0.0f},         {".", 0.0f},   {"inf", 0.0f},      {"0x10", 0.0f},
        {"0.1", 0.1f}, {"1e-50", 0.0f},      {"abc", 0.0f}, {"  +7.25", 7.25f},
    };
    for (const NumCase& c : nums) {
        SCOPED_TRACE(c.text);
        // Compared exactly, so "0.1" must give the same float as the literal 0.1f.
        EXPECT_EQ(scriptAtof(c.text), c.value);
    }
    EXPECT_TRUE(std::isinf(scriptAtof("1e50")));
}

// The caption is cut at its last dash followed by the player's name, matched in any letter case
// and with anything after it, and spaces before the cut are trimmed; a caption without that
// marker, or an empty one, gives an empty title.
TEST(ScriptTextTest, SongTitleFromCaption) {
    const char* cases[][2] = {
        {"7. Artist - Song - Winamp [Paused]", "7. Artist - Song"},
        {"Title   - WINAMP", "Title"},
        {"a - Winamp - Winamp", "a - Winamp"},
        {"x- winampy", "x"},
        {"- Winamp", ""},
        {"Winamp 5.9", ""},
        {"", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(winampSongTitle(c[0]), c[1]);
    }
}

// A name stays inside when it is non-empty, relative (no drive letter, even without a slash after
// it, and no leading slash or backslash) and has no ".." component with either separator; ".."
// within a component, as in "a..b", is allowed.
TEST(ScriptTextTest, NamesStayInsideTheirDirectory) {
    struct Case {
        const char* name;
        bool inside;
    } cases[] = {
        {"a.txt", true},  {"sub\\b.txt", true},  {"sub/b.txt", true},    {"a..b", true},   {"..", false},
        {"..\\x", false}, {"sub\\..\\x", false}, {"sub/../x", false},    {"x\\..", false}, {"C:\\x", false},
        {"c:x", false},   {"\\x", false},        {"/etc/passwd", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scriptNameStaysInside(c.name), c.inside);
    }
}

class ScriptCmdTest : public ScriptFixture {
  protected:
    // Checks each case in turn against the fixture's interpreter.
    void run(std::initializer_list<ScriptCase> cases) {
        for (const ScriptCase& c : cases)
            expectCase(script, c);
    }
};

// Variable names ignore letter case (set v, get V), and a command given too few arguments fails
// with "?". htmlcol holds each component to 0..1 and rounds it on the 255 scale: 0.5 gives 127.5,
// shown as 80, and 0.1 gives 25.5, shown as 1A.
TEST_F(ScriptCmdTest, TextCommands) {
    // hide runs its arguments and gives an empty text; not treats text without a number as 0.
    // strchar gives the signed byte value and 0 outside the text; strlwr leaves non-ASCII bytes
    // alone. strreplace works left to right without overlap, so replacing aa in aaa with b gives
    // ba, and an empty search text changes nothing.
    run({
        {"strcat([a],[b],[c])", "abc", {}},
        {"get([unset])", "", {}},
        {"set([v],[x y]);get([V])", "x y", {}},
        {"set([v])", "?", {kNull + " [set(v)]"}},
        {"newline()", "\n", {}},
        {"hide(set([h],[1]),[x]);get([h])", "1", {}},
        {"hide()", "", {}},
        {"equal([A],[a])", "0", {}},
        {"equal([a],[a])", "1", {}},
        {"not([0])", "1", {}},
        {"not([2])", "0", {}},
        {"not([abc])", "1", {}},
        {"htmlcol([1],[0.5],[-2])", "#FF8000", {}},
        {"htmlcol([0.1],[2],[0])", "#1AFF00", {}},
        {"htmlcol([1],[1])", "?", {kNull + " [htmlcol(1,1)]"}},
        {"strlen([abc])", "3", {}},
        {"strlen([])", "0", {}},
        {"strchar([abc],[1])", "98", {}},
        {"strchar([abc],[3])", "0", {}},
        {"strchar([abc],[-1])", "0", {}},
        {"strchar([\xE9],[0])", "-23", {}},
        {"strlwr([AbC1\xC9])", "abc1\xC9", {}},
        {"strupr([aBc])", "ABC", {}},
        {"strreplace([aXbX],[X],[yy])", "ayybyy", {}},
        {"strreplace([],[X],[yy])", "", {}},
        {"strreplace([abc],[],[z])", "abc", {}},
        {"strreplace([aaa],[aa],[b])", "ba", {}},
        {"strreplace([abc],[b])", "?", {kNull + " [strreplace(abc,b)]"}},
    });
}

// Results go through the 16-digit formatting, so whole sums end in a dot. Division by zero, or by
// text that reads as 0, fails. round adds 0.5 and cuts toward zero: 2.5 gives 3, and -1.7 gives
// -1.2 and then -1; values beyond int are held at its limits.
TEST_F(ScriptCmdTest, ArithmeticCommands) {
    run({
        {"add([1],[2])", "3.", {}},
        {"sub([1],[0.75])", "0.25", {}},
        {"div([1],[4])", "0.25", {}},
        {"div([1],[16])", "6.25e-002", {}},
        {"div([1],[0])", "?", {kNull + " [div(1,0)]"}},
        {"div([1],[abc])", "?", {kNull + " [div(1,abc)]"}},
        {"mul([0.1],[1])", "0.1000000014901161", {}},
        {"mul([0.1],[3])", "0.300000011920929", {}},
        {"add([ 2x],[3])", "5.", {}},
        {"add([1e20],[0])", "1.000000020040877e+020", {}},
        {"add([1])", "?", {kNull + " [add(1)]"}},
        {"round([2.5])", "3", {}},
        {"round([-1.7])", "-1", {}},
        {"round([-0.4])", "0", {}},
        {"round([1e30])", "2147483647", {}},
        {"round([-1e30])", "-2147483648", {}},
    });
}

// An if condition that reads as 0, including text such as x1, takes the else branch. for runs from
// start to end inclusive and leaves the variable at its last value; a start above the end runs
// nothing and gives ok.
TEST_F(ScriptCmdTest, ControlCommands) {
    // A while condition is a script run before each round; one that stays true stops after 5000
    // rounds, as get([n]) shows, and the result is still ok.
    run({
        {"if([0],[strcat([a])])", "", {}},
        {"if([1],[strcat([a])],[strcat([b])])", "a", {}},
        {"if([0],[strcat([a])],[strcat([b])])", "b", {}},
        {"if([x1],[strcat([a])],[strcat([b])])", "b", {}},
        // Only the chosen branch runs.
        {"set([t],[]);if([1],[set([t],[then])],[set([t],[else])]);get([t])", "then", {}},
        {"if([1])", "?", {kNull + " [if(1)]"}},
        {"set([s],[]);for([i],[1],[3],[set([s],strcat(get([s]),get([i])))]);strcat(get([s]),[/],get([i]))",
         "123/3",
         {}},
        {"set([s],[]);for([i],[3],[1],[set([s],[ran])])", "ok", {}},
        {"get([s])", "", {}},
        // The last value is the largest int: the loop must still end.
        {"set([n],[0]);for([i],[2147483646],[2147483647],[set([n],add(get([n]),[1]))]);get([n])", "2.", {}},
        {"set([i],[]);while([not(equal(get([i]),[xx]))],[set([i],strcat(get([i]),[x]))]);get([i])", "xx", {}},
        {"set([n],[0]);while([[1]],[set([n],add(get([n]),[1]))])", "ok", {}},
        {"get([n])", "5000.", {}},
        {"set([n],[0]);while([[0]],[set([n],[1])]);get([n])", "0", {}},
        // The condition is evaluated again: a bare 1 is a variable name.
        {"while([1],[])", "ok", {"SCRIPT ERROR : VARIABLE NOT FOUND [1]"}},
        {"for([i],[1],[2])", "?", {kNull + " [for(i,1,2)]"}},
    });
}

TEST_F(ScriptCmdTest, PrintLogsTheText) {
    // print logs one line from ScriptCmd, the text after "script => " in brackets, and gives ok.
    LogCapture log;
    EXPECT_EQ(script.run("print([hello])"), "ok");
    std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 11), "]ScriptCmd:");
    EXPECT_EQ(lines[0].substr(lines[0].find('>')), ">script => [hello]");
}

TEST_F(ScriptCmdTest, PreferenceCommands) {
    // getinfo gives an empty text both for an empty value and for a key never set.
    settings.SET("a/b", "");
    EXPECT_EQ(script.run("getinfo([a/b])"), "");
    EXPECT_EQ(script.run("setinfo([a/b],[v])"), "ok");
    EXPECT_EQ(script.run("getinfo([a/b])"), "v");
    EXPECT_EQ(script.run("getinfo([never/set])"), "");

    // addinfo keeps a counted list under "list/count", "list/0", "list/1" and so on; a value
    // already present is not added again, so the third call leaves the count at 2.
    EXPECT_EQ(script.run("addinfo([list],[x]);addinfo([list],[y]);addinfo([list],[x])"), "ok");
    EXPECT_EQ(settings.getInt("list/count", -1), 2);
    EXPECT_STREQ(settings.getString("list/0", ""), "x");
    EXPECT_STREQ(settings.getString("list/1", ""), "y");
    // Letter case counts.
    EXPECT_EQ(script.run("addinfo([list],[X])"), "ok");
    EXPECT_EQ(settings.getInt("list/count", -1), 3);

    // x, y, x: the later x goes; the slot beyond the new count keeps its text.
    settings.SET("list/2", "x");
    EXPECT_EQ(script.run("takeinfo([list],[x])"), "ok");
    EXPECT_EQ(settings.getInt("list/count", -1), 2);
    EXPECT_STREQ(settings.getString("list/0", ""), "x");
    EXPECT_STREQ(settings.getString("list/1", ""), "y");
    EXPECT_STREQ(settings.getString("list/2", ""), "x");
    // Removing the remaining x shifts y down into slot 0.
    EXPECT_EQ(script.run("takeinfo([list],[x])"), "ok");
    EXPECT_EQ(settings.getInt("list/count", -1), 1);
    EXPECT_STREQ(settings.getString("list/0", ""), "y");
    // Taking a value that is not in the list still gives ok and leaves the count alone.
    EXPECT_EQ(script.run("takeinfo([list],[absent])"), "ok");
    EXPECT_EQ(settings.getInt("list/count", -1), 1);
}

// Without a host every scene, sequencer, overlay and screen command fails; getinfo and setinfo
// fail only once the preferences are removed as well.
TEST_F(ScriptCmdTest, CommandsFailWithoutTheirSubsystem) {
    ScriptCase cases[] = {
        {"getcount()", "?", {kNull + " [getcount()]"}},
        {"getinf([0],[name])", "?", {kNull + " [getinf(0,name)]"}},
        {"getpref([0])", "?", {kNull + " [getpref(0)]"}},
        {"randomscene()", "?", {kNull + " [randomscene()]"}},
        {"randomfade()", "?", {kNull + " [randomfade()]"}},
        {"changescene([0],[1])", "?", {kNull + " [changescene(0,1)]"}},
        {"setlock([1])", "?", {kNull + " [setlock(1)]"}},
        {"getlock()", "?", {kNull + " [getlock()]"}},
        {"getcurrentscene()", "?", {kNull + " [getcurrentscene()]"}},
        {"find([name],[x])", "?", {kNull + " [find(name,x)]"}},
        {"gettweak([0],[1])", "?", {kNull + " [gettweak(0,1)]"}},
        {"addoverlay([0])", "?", {kNull + " [addoverlay(0)]"}},
        {"getoverlay([0])", "?", {kNull + " [getoverlay(0)]"}},
        {"reload([0])", "?", {kNull + " [reload(0)]"}},
        {"screenshot([shot.jpg])", "?", {kNull + " [screenshot(shot.jpg)]"}},
        {"largescreenshot([shot.jpg])", "?", {kNull + " [largescreenshot(shot.jpg)]"}},
        {"miniscreenshot([tunnel])", "?", {kNull + " [miniscreenshot(tunnel)]"}},
        {"togglefullscreen()", "?", {kNull + " [togglefullscreen()]"}},
    };
    for (const ScriptCase& c : cases)
        expectCase(script, c);
    script.setSettings(nullptr);
    expectCase(script, {"getinfo([a])", "?", {kNull + " [getinfo(a)]"}});
    expectCase(script, {"setinfo([a],[b])", "?", {kNull + " [setinfo(a,b)]"}});
}

class ScriptSceneTest : public ScriptCmdTest {
  protected:
    void SetUp() override {
        ScriptCmdTest::SetUp();
        // The entry indices follow this order: 0 and 1 are scenes, 2 a fade, 3 and 4 overlays.
        host.entries = {
            {ScriptHost::SCENE, "Tunnel", "tunnel"}, {ScriptHost::SCENE, "Plasma", "plasma"},
            {ScriptHost::FADE, "Cross", "cross"},    {ScriptHost::OVERLAY, "Sound Check", "soundcheck"},
            {ScriptHost::OVERLAY, "Blur", "blur"},
        };
        script.setHost(&host);
        // The data and web paths used by the screen and network cases start at "install".
        buildDataPaths("install");
    }
    FakeHost host;
};

// getinf gives an empty text for an unknown key and fails for an index outside 0..4. find matches
// names and files in any letter case ("SOUND CHECK" finds "Sound Check", "Blur" finds "blur").
// With nothing stored here, getpref gives 10 and getsetting 0.
TEST_F(ScriptSceneTest, SceneListCommands) {
    run({
        {"getcount()", "5", {}},
        {"getinf([0],[name])", "Tunnel", {}},
        {"getinf([2],[other])", "", {}},
        {"getinf([99],[name])", "?", {kNull + " [getinf(99,name)]"}},
        {"getinf([-1],[name])", "?", {kNull + " [getinf(-1,name)]"}},
        {"getinf([1])", "?", {kNull + " [getinf(1)]"}},
        // An index without a digit never reads as entry 0.
        {"getinf(nosuch(),[name])",
         "?",
         {"SCRIPT ERROR : COMMAND NOT FOUND [nosuch]", kNull + " [nosuch()]", kNull + " [getinf(?,name)]"}},
        {"find([name],[SOUND CHECK])", "3", {}},
        {"find([file],[Blur])", "4", {}},
        {"find([name],[nothing])", "?", {kNull + " [find(name,nothing)]"}},
        {"getpref([0])", "10.", {}},
        {"getsetting([1],[speed])", "0.", {}},
        {"gettweak([1],[2])", "12.5", {}},
    });
}

TEST_F(ScriptSceneTest, WeightsAndSceneSettingsAreKeyedByFile) {
    settings.SET("prefs/tunnel", "10");
    settings.SET("var/plasma/speed", "0");
    run({
        {"setpref([0],[12.5])", "ok", {}},
        {"getpref([0])", "12.5", {}},
        {"setsetting([1],[speed],[0.25])", "ok", {}},
        {"getsetting([1],[speed])", "0.25", {}},
        {"setpref([9],[1])", "?", {kNull + " [setpref(9,1)]"}},
    });
    EXPECT_FLOAT_EQ(settings.getFloat("prefs/tunnel", 0), 12.5f);
    EXPECT_FLOAT_EQ(settings.getFloat("var/plasma/speed", 0), 0.25f);
}

// changescene needs a scene then a fade, so (2,1) and (1,3) fail without reaching the host, and
// host.calls holds only the two good changes, the tweak and the reload of entry 4; reload of 5 is
// past the list.
TEST_F(ScriptSceneTest, SequencerCommands) {
    host.pickedScene = 1;
    host.pickedFade = 2;
    run({
        {"randomscene()", "1", {}},
        {"randomfade()", "2", {}},
        {"changescene([1],[2])", "ok", {}},
        {"changescene([2],[1])", "?", {kNull + " [changescene(2,1)]"}},
        {"changescene([1],[3])", "?", {kNull + " [changescene(1,3)]"}},
        {"changescene(randomscene(),randomfade())", "ok", {}},
        {"setlock([1]);getlock()", "1", {}},
        {"setlock([0]);getlock()", "0", {}},
        {"getcurrentscene()", "-1", {}},
        {"settweak([1],[2],[0.5])", "ok", {}},
        {"reload([4])", "ok", {}},
        {"reload([5])", "?", {kNull + " [reload(5)]"}},
    });
    EXPECT_EQ(host.calls, (std::vector<std::string>{"changescene 1 2", "changescene 1 2",
                                                    "settweak 1 2 0.500000", "reload 4"}));
    host.current = 1;
    expectCase(script, {"getcurrentscene()", "1", {}});
    // With no scene to pick randomscene fails, and the outer changescene then gets "?" as its
    // index and fails as well.
    host.pickedScene = -1;
    expectCase(script, {"randomscene()", "?", {kNull + " [randomscene()]"}});
    // A failed draw never changes to entry 0.
    host.calls.clear();
    expectCase(
        script,
        {"changescene(randomscene(),[2])", "?", {kNull + " [randomscene()]", kNull + " [changescene(?,2)]"}});
    EXPECT_TRUE(host.calls.empty());
}

// Only the overlay entries 3 and 4 can be added. Re-adding 3 moves it to the end of the chain,
// after 4, so getoverlay 0 is 4 and 1 is 3, and past the chain gives -1. findoverlay gives -1 for
// an entry not in the chain and fails past the list; after 3 is removed and added back by name the
// chain is again 4 then 3.
TEST_F(ScriptSceneTest, OverlayCommands) {
    run({
        {"addoverlay([3])", "ok", {}},
        {"addoverlay([0])", "?", {kNull + " [addoverlay(0)]"}},
        {"addoverlay([4])", "ok", {}},
        {"addoverlay([3])", "ok", {}}, // restarts it on top
        {"getoverlay([0])", "4", {}},
        {"getoverlay([1])", "3", {}},
        {"getoverlay([2])", "-1", {}},
        {"findoverlay([3])", "1", {}},
        {"findoverlay([1])", "-1", {}},
        {"findoverlay([7])", "?", {kNull + " [findoverlay(7)]"}},
        {"removeoverlay([3])", "ok", {}},
        {"findoverlay([3])", "-1", {}},
        {"removeoverlay([1])", "?", {kNull + " [removeoverlay(1)]"}},
        {"addoverlay(find([name],[Sound Check]))", "ok", {}},
    });
    EXPECT_EQ(host.chain, (std::vector<int>{4, 3}));
}

TEST_F(ScriptSceneTest, ScreenCommands) {
    // screenshot needs a .jpg name and largescreenshot a name such as big.png; miniscreenshot
    // writes the entry's file as a .jpg below the web root with the thumbnail width from
    // network/thumbx, and with thumby unset the height here is 48. Names with ".." and empty names
    // are refused, and a second fullscreen toggle fails while the first is pending.
    settings.SET("network/thumbx", "32");
    run({
        {"screenshot([a.jpg])", "ok", {}},
        {"screenshot([.jp])", "?", {kNull + " [screenshot(.jp)]"}},
        {"largescreenshot([big.png])", "ok", {}},
        {"largescreenshot([abc])", "?", {kNull + " [largescreenshot(abc)]"}},
        {"miniscreenshot(getinf([0],[file]))", "ok", {}},
        {"miniscreenshot([..\\\\x])", "?", {kNull + " [miniscreenshot(..\\x)]"}},
        {"miniscreenshot([])", "?", {kNull + " [miniscreenshot()]"}},
        {"togglefullscreen()", "ok", {}},
        {"togglefullscreen()", "?", {kNull + " [togglefullscreen()]"}},
    });
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"screenshot a.jpg", "largescreenshot big.png",
                                        "miniscreenshot install\\data\\webroot/scene/tunnel.jpg 32 48"}));
}

// A damaged thumbnail size is cut to 1024 on a side, with a warning.
TEST_F(ScriptSceneTest, ThumbnailSizesAreBounded) {
    // Each side above 1024 is cut to 1024, and the warning quotes both stored values.
    settings.SET("network/thumbx", "100000");
    settings.SET("network/thumby", "2000000000");
    run({{"miniscreenshot([t])", "ok", {"Thumbnail size cut [100000 x 2000000000]"}}});
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"miniscreenshot install\\data\\webroot/scene/t.jpg 1024 1024"}));
}

// A line that came over the network (telnet, the console page) runs in a
// NetworkLine: a peer on the allow list cannot open the server to others, plant
// a key binding that a local key press would run, or write pictures outside
// the data folder. The same lines run locally are unchanged.
TEST_F(ScriptSceneTest, NetworkLinesCannotOpenTheServerOrWriteElsewhere) {
    // Each key used below starts from a known value, the mixed-case "Network/allow" included.
    for (const char* key : {"network/allow", "sys/fps", "Network/allow", "key/VK_F1+"})
        settings.SET(key, "");
    settings.SET("network/allow", "127.0.0.1");
    settings.SET("key/VK_F1+", "none");
    const std::string locked = "NETWORK ERROR : PREFERENCE LOCKED";
    const std::string refused = "NETWORK ERROR : FILE NAME REFUSED";
    {
        // Network mode lasts for the life of fromNetwork. Inside it, writes to "network/" and
        // "key/" preferences, including the count keys that addinfo and takeinfo write, fail with
        // the lock error, and screenshot names must stay inside the data directory, which is then
        // put in front of them.
        CScript::NetworkLine fromNetwork(script);
        run({
            {"setinfo([network/allow],[*])",
             "?",
             {locked + " [network/allow]", kNull + " [setinfo(network/allow,*)]"}},
            {"setinfo([network/hosts],[evil.example])",
             "?",
             {locked + " [network/hosts]", kNull + " [setinfo(network/hosts,evil.example)]"}},
            {"setinfo([key/VK_F1+],[x])",
             "?",
             {locked + " [key/VK_F1+]", kNull + " [setinfo(key/VK_F1+,x)]"}},
            {"addinfo([network],[x])", "?", {locked + " [network/count]", kNull + " [addinfo(network,x)]"}},
            {"takeinfo([key],[x])", "?", {locked + " [key/count]", kNull + " [takeinfo(key,x)]"}},
            {"setinfo([sys/fps],[30])", "ok", {}},
            {"setinfo([Network/allow],[*])", "ok", {}}, // another key: keys keep their case
            {"screenshot([c:\\\\evil.jpg])",
             "?",
             {refused + " [c:\\evil.jpg]", kNull + " [screenshot(c:\\evil.jpg)]"}},
            {"screenshot([..\\\\..\\\\x.jpg])",
             "?",
             {refused + " [..\\..\\x.jpg]", kNull + " [screenshot(..\\..\\x.jpg)]"}},
            {"largescreenshot([/tmp/x.png])",
             "?",
             {refused + " [/tmp/x.png]", kNull + " [largescreenshot(/tmp/x.png)]"}},
            {"screenshot([shots\\\\a.jpg])", "ok", {}},
            {"largescreenshot([b.png])", "ok", {}},
        });
    }
    // The refused writes left the allow list and the key binding as they were.
    EXPECT_STREQ(settings.getString("network/allow", ""), "127.0.0.1");
    EXPECT_STREQ(settings.getString("key/VK_F1+", "none"), "none");
    EXPECT_EQ(host.calls, (std::vector<std::string>{"screenshot install\\data\\shots\\a.jpg",
                                                    "largescreenshot install\\data\\b.png"}));
    host.calls.clear();
    EXPECT_FALSE(script.fromNetwork()) << "the scope ends with its block";
    // Back in local mode the same writes succeed, and a rooted screenshot name reaches the host
    // unchanged.
    run({
        {"setinfo([network/allow],[192.168.1.])", "ok", {}},
        {"setinfo([key/VK_F1+],[x])", "ok", {}},
        {"screenshot([c:\\\\shot.jpg])", "ok", {}},
    });
    EXPECT_STREQ(settings.getString("network/allow", ""), "192.168.1.");
    EXPECT_EQ(host.calls, (std::vector<std::string>{"screenshot c:\\shot.jpg"}));
}

// nextfile gives the prefix with the first three-digit number, from 000, whose file does not exist
// yet; it creates nothing, so a second call gives the same name.
TEST_F(ScriptCmdTest, NextfileFindsTheFirstFreeName) {
    TempDir dir;
    std::string prefix = dir.path() + "shot";
    for (char& c : prefix)
        if (c == '\\') c = '/'; // keep the script free of escapes
    // The prefix and extension go in as two arguments, for example ".../shot" and ".jpg".
    std::string line = "nextfile([" + prefix + "],[.jpg])";
    EXPECT_EQ(script.run(line.c_str()), prefix + "000.jpg");
    EXPECT_EQ(script.run(line.c_str()), prefix + "000.jpg"); // creates nothing
    dir.write("shot000.jpg", "x");
    dir.write("shot001.jpg", "x");
    EXPECT_EQ(script.run(line.c_str()), prefix + "002.jpg");
}

// loadfile reads only below the data directory built from the temporary path: CRLF line ends
// become LF and subdirectories work, while empty or missing files, ".." components and rooted
// paths fail.
TEST_F(ScriptCmdTest, LoadfileReadsOnlyInsideTheDataDirectory) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() + "data/sub");
    auto put = [&](const std::string& name, const std::string& bytes) {
        FILE* f = std::fopen((dir.path() + name).c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    put("data/a.txt", "line1\r\nline2\nend");
    put("data/empty.txt", "");
    put("data/sub/b.txt", "in sub");
    put("secret.txt", "outside");
    buildDataPaths(dir.path().c_str());
    run({
        {"loadfile([a.txt])", "line1\nline2\nend", {}},
        {"loadfile([sub\\\\b.txt])", "in sub", {}},
        {"loadfile([empty.txt])", "?", {kNull + " [loadfile(empty.txt)]"}},
        {"loadfile([missing.txt])", "?", {kNull + " [loadfile(missing.txt)]"}},
        {"loadfile([..\\\\secret.txt])", "?", {kNull + " [loadfile(..\\secret.txt)]"}},
        {"loadfile([sub/../../secret.txt])", "?", {kNull + " [loadfile(sub/../../secret.txt)]"}},
    });
    std::string rooted = dir.path() + "secret.txt";
    for (char& c : rooted)
        if (c == '\\') c = '/';
    // A rooted path to a file outside the data directory fails even though the file exists.
    expectCase(script,
               {("loadfile([" + rooted + "])").c_str(), "?", {kNull + " [loadfile(" + rooted + ")]"}});
}

#ifndef _WIN32
// In builds without _WIN32 each player command fails and logs the null-return error.
TEST_F(ScriptCmdTest, PlayerCommandsFailWithoutAPlayer) {
    run({
        {"winamp_song()", "?", {kNull + " [winamp_song()]"}},
        {"winamp_cmd([40045])", "?", {kNull + " [winamp_cmd(40045)]"}},
        {"winamp_user([104])", "?", {kNull + " [winamp_user(104)]"}},
    });
}
#endif

} // namespace
