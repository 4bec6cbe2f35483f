/*
 * Checks CSettings, a tree of key, value and description nodes read from and written to
 * tab-separated preference files. Load splits lines into columns and save writes keys in ascending
 * order. Typed getters and setters use fallbacks, and SET logs and notifies a store listener.
 * Texts are cut at 255 characters, and null input, bad or missing files and an unwritable target
 * each have their own outcome. Each test uses a fresh CSettings and a temporary directory.
 */
#include "core/Settings.h"

#include "core/Log.h"
#include "core/ZeltException.h"
#include "tests/support/FatalTrap.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SettingsTest : public ::testing::Test {
  protected:
    // Loads content as a preferences file into s.
    void loadText(CSettings& s, const std::string& content) {
        dir.write("prefs.txt", content);
        // load returns 0 on success; a missing file gives -1, as tested below.
        ASSERT_EQ(s.load(dir.file("prefs.txt").c_str()), 0);
    }
    std::string saved(const CSettings& s) {
        // save is not a const member, hence the const_cast; the written file is read back as text.
        const_cast<CSettings&>(s).save(dir.file("out.txt").c_str());
        return dir.read("out.txt");
    }
    TempDir dir;
};

TEST_F(SettingsTest, FreshTreeHoldsOnlyTheRoot) {
    CSettings s;
    // A new tree holds one node, root with value "-", so the fallback is not used.
    EXPECT_STREQ(s.getString("root", "?"), "-");
    EXPECT_EQ(saved(s), "root\t-\tthe root node\n");
}

TEST_F(SettingsTest, LoadSplitsColumns) {
    struct Case {
        const char* line;
        const char* key;
        const char* value;
        const char* description;
    } cases[] = {
        {"one\ttwo\tthree\tfour\n", "one", "two", "three\tfour"},
        {"keyonly\n", "keyonly", "", ""},
        {"k\tv\n", "k", "v", ""},
        {"k\tv\t\n", "k", "v", ""},
        {"k\t\t\n", "k", "", ""},
        {"\n", "", "", ""},
        {"last line without line end", "last line without line end", "", ""},
    };
    // A line splits at its first two tabs, and the rest is the description with any further tabs
    // kept. Missing columns become empty, a blank line gives the empty key, and a last line
    // without a newline still loads.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CSettings s;
        loadText(s, c.line);
        EXPECT_STREQ(s.getString(c.key, "?missing"), c.value);
        // Descriptions have no getter, so the tree is walked by hand: smaller keys by std::string
        // order go left and others go right.
        const SettingNode* n = s.root();
        while (n && std::string(n->key) != c.key)
            n = std::string(c.key) < n->key ? n->left : n->right;
        ASSERT_NE(n, nullptr);
        EXPECT_STREQ(n->description, c.description);
    }
}

TEST_F(SettingsTest, SaveWritesAscendingKeysAndRoundTrips) {
    CSettings s;
    s.SET("b", "2");
    s.SET("a", "1");
    // Keys set through SET get an empty description but still write its tab, and root sorts among
    // the keys by name.
    EXPECT_EQ(saved(s), "a\t1\t\nb\t2\t\nroot\t-\tthe root node\n");

    CSettings t;
    loadText(t, "one\ttwo\tthree\tfour\n");
    EXPECT_EQ(saved(t), "one\ttwo\tthree\tfour\nroot\t-\tthe root node\n");

    CSettings empty;
    loadText(empty, "\n");
    EXPECT_EQ(saved(empty), "\t\t\nroot\t-\tthe root node\n"); // the empty key sorts first
}

TEST_F(SettingsTest, LaterLineReplacesValueAndDescription) {
    CSettings s;
    // The second line for k overwrites both value and description rather than adding a node.
    loadText(s, "k\tfirst\tdesc one\nk\tsecond\tdesc two\n");
    EXPECT_EQ(saved(s), "k\tsecond\tdesc two\nroot\t-\tthe root node\n");
}

TEST_F(SettingsTest, TypedGettersConvertOrFallBack) {
    CSettings s;
    loadText(s, "n\t12abc\nletters\tabc\nempty\t\nf\t2.5x\n");
    struct Case {
        const char* key;
        int i;
        float f;
    } cases[] = {
        {"n", 12, 12.0f}, {"letters", 0, 0.0f}, {"empty", 0, 0.0f}, {"f", 2, 2.5f}, {"absent", -7, -7.5f},
    };
    // The getters take the leading number and ignore the rest, so "12abc" gives 12 and "2.5x"
    // gives 2 as an int. Text without a leading number and an empty value give 0; only an absent
    // key gives the fallback.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(s.getInt(c.key, -7), c.i);
        EXPECT_EQ(s.getFloat(c.key, -7.5f), c.f);
    }
    EXPECT_STREQ(s.getString("absent", "dflt"), "dflt");
}

TEST_F(SettingsTest, SetLogsAndWarnsOnlyForNewKeys) {
    CSettings s;
    static const char kUnit[] = "Settings";
    (void)kUnit;
    LogCapture first;
    s.SET("gl/cap", "60");
    std::vector<std::string> lines = first.lines();
    // A new key logs an info line naming the call and key, then a warning that the key did not
    // exist. Setting it again logs only the info line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].rfind("]Settings:", 0) == 0) << lines[0];
    EXPECT_NE(lines[0].find(">CSettings::SET [gl/cap]"), std::string::npos) << lines[0];
    EXPECT_TRUE(lines[1].rfind("?Settings:", 0) == 0) << lines[1];
    EXPECT_NE(lines[1].find(">Key does not exist [gl/cap]"), std::string::npos) << lines[1];

    LogCapture second;
    s.setInt("gl/cap", 30);
    EXPECT_EQ(second.lines().size(), 1u);
    EXPECT_EQ(s.getInt("gl/cap", 0), 30);
    s.setFloat("f", 0.5f);
    // setFloat stores the number as text with six decimals.
    EXPECT_STREQ(s.getString("f", ""), "0.500000");
}

TEST_F(SettingsTest, NullKeyOrValueIsFatal) {
    struct Case {
        const char* key;
        const char* value;
        const char* message;
    } cases[] = {{nullptr, "v", "Null Key"}, {"k", nullptr, "Null Value"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        CSettings s;
        FatalTrap trap;
        LogCapture cap;
        // Either null is fatal: FatalEnd is thrown and the box text names which argument was null.
        EXPECT_THROW(s.SET(c.key, c.value), FatalEnd);
        EXPECT_EQ(trap.text, c.message);
        ASSERT_EQ(cap.lines().size(), 1u); // the fatal line only: nothing was stored
        EXPECT_EQ(cap.lines()[0].substr(0, 10), "!Settings:");
    }
}

TEST_F(SettingsTest, StoresAndLoadsAreToldToTheListener) {
    CSettings s;
    std::vector<std::string> told;
    s.setStoreListener(
        [](void* context, const char* key, const char* value) {
            static_cast<std::vector<std::string>*>(context)->push_back(std::string(key) + "=" + value);
        },
        &told);
    loadText(s, "sound/soundb_max\t300\t\nsound/sounda_mul\t1.5\t\n");
    s.SET("sound/soundc_min", "320");
    s.setFloat("sound/soundc_mul", 2.0f);
    // Every stored pair reaches the listener in order, whether it came from a loaded line, SET or
    // setFloat, and floats arrive as text.
    EXPECT_EQ(told, (std::vector<std::string>{"sound/soundb_max=300", "sound/sounda_mul=1.5",
                                              "sound/soundc_min=320", "sound/soundc_mul=2.000000"}));
    // A null listener stops the calls, so told stays at four.
    s.setStoreListener(nullptr, nullptr);
    s.SET("a", "b");
    EXPECT_EQ(told.size(), 4u);
}

TEST_F(SettingsTest, LongTextsAreCut) {
    CSettings s;
    std::string longKey(300, 'k'), longValue(600, 'v');
    s.SET(longKey.c_str(), longValue.c_str());
    // Key and value are both cut to 255 characters. The cut key finds the entry, and so does the
    // full key, which is cut the same way on lookup.
    EXPECT_EQ(std::string(s.getString(longKey.substr(0, 255).c_str(), "")), longValue.substr(0, 255));
    EXPECT_EQ(std::string(s.getString(longKey.c_str(), "")), longValue.substr(0, 255));
}

TEST_F(SettingsTest, TabsAndLineEndsInValuesAreSavedAsBlanks) {
    CSettings s;
    s.SET("k\tx", "a\tb\nc\rd");
    // Tabs, newlines and carriage returns in key or value are written as blanks, so each saved
    // line still splits into the right columns when reloaded.
    EXPECT_EQ(saved(s), "k x\ta b c d\t\nroot\t-\tthe root node\n");
    CSettings t;
    loadText(t, saved(s));
    EXPECT_STREQ(t.getString("k x", ""), "a b c d");
}

TEST_F(SettingsTest, BadFilesLoadWithoutLosingReadableKeys) {
    std::string junk;
    for (int i = 0; i < 4000; ++i)
        junk += static_cast<char>((i * 37) % 256);
    std::string overlong(5000, 'L');
    CSettings s;
    loadText(s, "good\t1\tkept\n" + junk + "\n" + overlong + "\tvalue\n" + "also\t2\t\n");
    EXPECT_EQ(s.getInt("good", 0), 1);
    EXPECT_EQ(s.getInt("also", 0), 2);
    // The 5000-character key is cut to 255 and still stored.
    EXPECT_EQ(s.getString(std::string(255, 'L').c_str(), nullptr) != nullptr, true);

    CSettings missing;
    // A missing file gives -1 and leaves only the root.
    EXPECT_EQ(missing.load(dir.file("nothing-here.txt").c_str()), -1);
    EXPECT_EQ(saved(missing), "root\t-\tthe root node\n");
}

TEST_F(SettingsTest, UnwritableFileRaisesAssertion) {
    CSettings s;
    std::string path = dir.file("no-such-dir") + "/prefs.txt";
    try {
        s.save(path.c_str());
        FAIL();
    } catch (const ZeltException& e) {
        // The text starts with the ZELT_ASSERT form for the Settings unit, and the line number is
        // left unchecked.
        EXPECT_EQ(std::string(e.text()).rfind("Assert failed on  Settings ", 0), 0u) << e.text();
    }
}

} // namespace
