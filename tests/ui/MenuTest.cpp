/*
 * Tests the menu code. Description files are parsed into a title and typed items, and each item
 * becomes a fixed-width row. CHOOSE items read and write option values under settings keys. Scene,
 * overlay and sound rows get their own formatting and step clamps. The UiFixture cases drive the
 * pages through CUserInterface keys and check the settings, the sequencer, the engine request and
 * the active window.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/LogCapture.h"
#include "tests/ui/UiFixture.h"
#include "ui/UiDraw.h"
#include "ui/Menu.h"

namespace {

TEST(MenuFile, LinesFieldsAndTypes) {
    // The first line is the title. Each later line splits at its first three commas into type,
    // label, target and data, and the type is upper-cased ("goto" becomes "GOTO"). "\r\n" and "\n"
    // both end a line, and fields a line lacks stay empty.
    MenuFile f = parseMenuFile(
        "Title\r\ngoto,Display,display,setlock([1])\nCHOOSE,A,k;,x=1;|y=2;|\r\nBACK\nplain,Just text\n"
        "CHOOSE,Data,k;,a=1,2;|b=3;|,more\n");
    EXPECT_EQ(f.title, "Title");
    ASSERT_EQ(f.items.size(), 5u); // the last line feed ends the last line
    struct Case {
        const char *type, *label, *target, *data;
    } cases[] = {
        {"GOTO", "Display", "display", "setlock([1])"},
        {"CHOOSE", "A", "k;", "x=1;|y=2;|"},
        {"BACK", "", "", ""},
        {"PLAIN", "Just text", "", ""},
        {"CHOOSE", "Data", "k;", "a=1,2;|b=3;|,more"}, // the data keeps further commas
    };
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.items[i].type, cases[i].type);
        EXPECT_EQ(f.items[i].label, cases[i].label);
        EXPECT_EQ(f.items[i].target, cases[i].target);
        EXPECT_EQ(f.items[i].data, cases[i].data);
    }
    // A title alone gives no items, with or without a final line feed.
    EXPECT_TRUE(parseMenuFile("Only a title\n").items.empty());
    EXPECT_TRUE(parseMenuFile("Only a title").items.empty());
    // A last line without a line feed still counts: "A" and "B" give two items.
    EXPECT_EQ(parseMenuFile("T\nA\nB").items.size(), 2u);
}

// GOTO shows "> " and its label, BACK always shows "> Back" whatever its fields hold, an unknown
// type shows only its label, and CHOOSE builds a 33-wide row. "Fullscreen" (10) plus 20 blanks
// plus "< 1" (3) is 33. 1 is the last option, so only the left arrow shows.
TEST(MenuFile, RowsOfEveryType) {
    CSettings s;
    s.SET("gl/fullscreen", "1");
    struct Case {
        MenuItem item;
        std::string row;
    } cases[] = {
        {{"GOTO", "Display", "display", ""}, "> Display"},
        {{"BACK", "ignored", "x", "y"}, "> Back"},
        {{"OTHER", "Some text", "", ""}, "Some text"},
        {{"CHOOSE", "Fullscreen", "gl/fullscreen;", "0=0;|1=1;|"},
         "Fullscreen" + std::string(20, ' ') + "< 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(menuItemRow(c.item, &s), c.row);
    }
}

TEST(Choose, RowsAndIndexes) {
    CSettings s;
    s.SET("gl/fullscreen", "0");
    s.SET("fullscreen/width", "800");
    s.SET("fullscreen/height", "600");
    s.SET("odd", "7");
    // Each option is name=values, with one ';'-ended value per key and '|' after each option. Here
    // the width and height keys take the two numbers together.
    const std::string sizes = "640x480=640;480;|800x600=800;600;|1024x768=1024;768;|";
    // Rows are 33 wide: the label cut to 32 minus the choice and padded to 33
    // minus the choice, then the choice.
    auto sp = [](int n) { return std::string(static_cast<size_t>(n), ' '); };
    struct Case {
        const char *label, *keys;
        std::string options;
        int index, count;
        std::string row;
    } cases[] = {
        {"Fullscreen", "gl/fullscreen;", "0=0;|1=1;|", 0, 2, "Fullscreen" + sp(20) + "0 >"},
        {"Mode", "fullscreen/width;fullscreen/height;", sizes, 1, 3, "Mode" + sp(18) + "< 800x600 >"},
        {"Odd", "odd;", "a=1;|b=2;|", -1, 2, "Odd" + sp(27) + "? >"},
        {"Missing", "nothere;", "a=?;|b=2;|", 0, 2, "Missing" + sp(23) + "a >"}, // missing reads "?"
        {"None", "odd;", "no bars here", -1, 0, "None" + sp(28) + "?"},
        {"Long label that goes on and on and on", "gl/fullscreen;", "0=0;|1=1;|", 0, 2,
         "Long label that goes on and o 0 >"},
        // The cut and the padding clamped at 0 for a choice longer than the row.
        {"L", "odd;", "x=1;|" + std::string(40, 'c') + "=7;|", 1, 2, "< " + std::string(40, 'c')},
    };
    // chooseIndex is -1 when the current values match no option, and chooseCount counts the
    // '|'-ended options, so "no bars here" gives 0. The first option shows "x >", a middle one "<
    // x >" and the last "< x". No match shows "? >", and no options at all shows a bare "?". Long
    // label: the choice "0 >" leaves 32 - 3 = 29 characters ("Long label that goes on and o"),
    // padded to 30, then the choice.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(chooseIndex(c.keys, c.options, &s), c.index);
        EXPECT_EQ(chooseCount(c.options), c.count);
        EXPECT_EQ(chooseRow(c.label, c.keys, c.options, &s), c.row);
    }
    // "Mode" (4) plus 18 blanks plus "< 800x600 >" (11) is 33.
    EXPECT_EQ(chooseRow("Mode", "fullscreen/width;fullscreen/height;", sizes, &s).size(), 33u);
}

TEST(Choose, LeftAndRightApplyOptions) {
    CSettings s;
    s.SET("gl/fullscreen", "0");
    const std::string options = "0=0;|1=1;|";
    // Right from 0 sets 1; the row then reads "< 1".
    EXPECT_TRUE(chooseApply("gl/fullscreen;", options, chooseIndex("gl/fullscreen;", options, &s) + 1, s));
    EXPECT_STREQ(s.getString("gl/fullscreen", ""), "1");
    EXPECT_EQ(chooseRow("F", "gl/fullscreen;", options, &s), "F" + std::string(29, ' ') + "< 1");
    // Right past the last option does nothing.
    EXPECT_FALSE(chooseApply("gl/fullscreen;", options, 2, s));
    EXPECT_STREQ(s.getString("gl/fullscreen", ""), "1");

    // Two keys at once; pairs only as far as both remain.
    const std::string sizes = "640x480=640;480;|800x600=800;600;|short=1024;|";
    // Both keys take the option's values in order: w gets 800 and h gets 600.
    EXPECT_TRUE(chooseApply("w;h;", sizes, 1, s));
    EXPECT_STREQ(s.getString("w", ""), "800");
    EXPECT_STREQ(s.getString("h", ""), "600");
    // "short" holds one value, so only w changes and h keeps 600.
    EXPECT_TRUE(chooseApply("w;h;", sizes, 2, s));
    EXPECT_STREQ(s.getString("w", ""), "1024");
    EXPECT_STREQ(s.getString("h", ""), "600");

    // No current option: Left (-2) does nothing, Right (0) applies the first.
    s.SET("odd", "9");
    // With "9" matching nothing the index is -1: Left gives -2, which is out of range and writes
    // nothing, while Right gives 0 and writes "1".
    EXPECT_FALSE(chooseApply("odd;", "a=1;|b=2;|", -1 - 1, s));
    EXPECT_TRUE(chooseApply("odd;", "a=1;|b=2;|", -1 + 1, s));
    EXPECT_STREQ(s.getString("odd", ""), "1");
}

// Kind letter, ':' and name, with a null name printed as "null". The name part is padded to 25 or
// cut to 24 plus a blank, then the weight follows as a truncated integer (7.9 shows 7). "O:A
// rather long overlay name" is 28 long, so it becomes "O:A rather long overlay " and a blank.
TEST(MenuRows, ScenesOverlaysAndSound) {
    // Type and name cut to 24 and a blank, or padded to 25; three blanks; the weight.
    struct SceneCase {
        int type;
        const char* name;
        float weight;
        std::string row;
    } scenes[] = {
        {CSceneObject::KIND_SCENE, "Neon Tunnel", 20.0f, "S:Neon Tunnel" + std::string(12, ' ') + "   20"},
        {CSceneObject::KIND_FADE, "Dip", 7.9f, "F:Dip" + std::string(20, ' ') + "   7"},
        {CSceneObject::KIND_OVERLAY, "A rather long overlay name", 200.0f,
         "O:A rather long overlay  "
         "   200"},
        {CSceneObject::KIND_NONE, nullptr, 0.0f, "?:null" + std::string(19, ' ') + "   0"},
    };
    for (const SceneCase& c : scenes) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(scenesRow(c.type, c.name, c.weight), c.row);
    }
    // -1 shows as an empty "( )" and any other number goes inside the parentheses.
    EXPECT_EQ(overlayRow(-1, "Sound Check"), "( )Sound Check");
    EXPECT_EQ(overlayRow(2, "Sound Check"), "(2)Sound Check");
    struct SoundCase {
        const char* label;
        float value;
        const char* row;
    } sounds[] = {
        {"Bass MAX", 160.0f, "Bass MAX        160.0"},
        {"Bass AMP", 1.0f, "Bass AMP          1.0"},
        {"Mid MIN", 0.0f, "Mid MIN            .0"},
        {"Treble AMP", -0.5f, "Treble AMP        -.5"},
    };
    // Each sound row is 21 characters: the label on the left and the value right-aligned with one
    // decimal. A zero before the point is dropped, so 0.0 shows ".0" and -0.5 shows "-.5".
    for (const SoundCase& c : sounds) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(soundRowText(c.label, c.value), c.row);
        EXPECT_EQ(soundRowText(c.label, c.value).size(), 21u);
    }
}

// One step adds or takes 1, then clamps to 0..200: 199.5 + 1 = 200.5 gives 200, and 0.5 - 1 gives
// 0.
TEST(MenuRows, WeightsStayWithin0To200) {
    struct Case {
        float from;
        bool up;
        float to;
    } cases[] = {{10, true, 11}, {199, true, 200}, {199.5f, true, 200}, {200, true, 200},
                 {10, false, 9}, {1, false, 0},    {0.5f, false, 0},    {0, false, 0}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(stepWeight(c.from, c.up), c.to);
}

// Each step stores the new value, then clamps it and stores it again, so the key also holds the
// clamped value. MAX rows step by 2, so 510 becomes 512.
TEST(MenuRows, SoundRowsClampAfterStoring) {
    CSettings s;
    const SoundRow* rows = soundRows();
    s.setFloat("sound/sounda_min", 510.0f);
    EXPECT_FLOAT_EQ(soundRowStep(rows[0], true, s), 511.0f); // Bass MIN above 511 leaves 511
    EXPECT_FLOAT_EQ(s.getFloat("sound/sounda_min", 0), 511.0f);
    s.setFloat("sound/sounda_max", 510.0f);
    EXPECT_FLOAT_EQ(soundRowStep(rows[1], true, s), 512.0f); // MAX rows reach 512
    EXPECT_FLOAT_EQ(soundRowStep(rows[1], true, s), 512.0f);
    s.setFloat("sound/sounda_mul", -7.95f);
    EXPECT_FLOAT_EQ(soundRowStep(rows[2], false, s), -8.0f); // Bass AMP below -8 leaves -8
    EXPECT_FLOAT_EQ(s.getFloat("sound/sounda_mul", 0), -8.0f);
    EXPECT_FLOAT_EQ(soundRowStep(rows[6], false, s), 0.0f); // missing reads 0, -2 clamps to 0
    EXPECT_STREQ(rows[8].label, "Treble AMP");
    EXPECT_STREQ(rows[8].key, "sound/soundc_mul");
}

// Enter with no window open brings up the main menu. Its first row reads "Lock Scene" while
// unlocked, and Enter on it locks the sequencer and closes the UI.
TEST_F(UiFixture, LockSceneLocksAndTheNextMenuShowsUnlock) {
    useScenes({new UiScene(CSceneObject::KIND_SCENE, {{"name", "A"}, {"file", "a"}})});
    CUserInterface& ui = makeUi();
    ui.key(UI_KEY_RETURN);
    EXPECT_EQ(mainMenuRows(false)[0], "Lock Scene");
    ui.key(UI_KEY_RETURN); // "Lock Scene" is selected first
    EXPECT_TRUE(sequencer->getLock());
    EXPECT_EQ(ui.active(), nullptr);
    EXPECT_EQ(mainMenuRows(true)[0], "Unlock Scene");
}

// Moves the active page's selection to row i from the top.
void select(CUserInterface& ui, int i) {
    // Relies on a new page selecting its top row, so i presses of Down reach row i.
    for (int k = 0; k < i; ++k)
        ui.key(UI_KEY_DOWN);
}

// Rows 7 to 9 close the UI: 7 asks for fullscreen, 9 for quit, and 8 closes with no request. Rows
// 4 to 6 open another page instead.
TEST_F(UiFixture, MainMenuItems) {
    struct Case {
        int row;
        int request;
        bool closes;
    } cases[] = {{7, ENGINE_REQUEST_FULLSCREEN, true}, {8, ENGINE_REQUEST_NONE, true},
                 {9, ENGINE_REQUEST_QUIT, true},       {5, ENGINE_REQUEST_NONE, false},
                 {6, ENGINE_REQUEST_NONE, false},      {4, ENGINE_REQUEST_NONE, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // The engine outlives each case's UI, so the request is reset before each one.
        engine().pendingRequest = ENGINE_REQUEST_NONE;
        CUserInterface& ui = makeUi();
        ui.openMenu();
        CWindow* menu = ui.active();
        select(ui, c.row);
        ui.key(UI_KEY_RETURN);
        EXPECT_EQ(engine().pendingRequest, c.request);
        EXPECT_EQ(ui.active() == nullptr, c.closes);
        if (!c.closes) {
            EXPECT_NE(ui.active(), menu); // another page
        }
    }
}

TEST_F(UiFixture, DescriptionPagesFromFiles) {
    // The fixture's directory stands in as the data root, so newDescriptionPage reads these two
    // files from its data/menu folder.
    std::filesystem::create_directories(dir.file("data/menu"));
    dir.write("data/menu/menu.txt",
              "My Settings\nGOTO,Display,display,strcat([a],[b])\nCHOOSE,Full,gl/fullscreen;,"
              "0=0;|1=1;|\nBACK\n");
    dir.write("data/menu/display.txt", "Display\nBACK\n");
    useScript();
    settings.SET("gl/fullscreen", "0");
    CUserInterface& ui = makeUi();
    ui.open(newDescriptionPage(ui, "menu"));
    CWindow* page = ui.active();
    EXPECT_EQ(page->frame.title(), "My Settings");

    // Right on the CHOOSE row sets the preference.
    ui.key(UI_KEY_DOWN);
    // The CHOOSE row is row 1. Right applies the option after the current one (index 0 + 1).
    ui.key(UI_KEY_RIGHT);
    EXPECT_STREQ(settings.getString("gl/fullscreen", ""), "1");
    // "1" is the last option, so Right changes nothing.
    ui.key(UI_KEY_RIGHT); // past the last option
    EXPECT_STREQ(settings.getString("gl/fullscreen", ""), "1");
    ui.key(UI_KEY_LEFT);
    EXPECT_STREQ(settings.getString("gl/fullscreen", ""), "0");

    // GOTO runs its script, logs it, then opens its target.
    ui.key(UI_KEY_UP);
    LogCapture log;
    // GOTO first runs its data as a script, logging "Script exec" and "Script result", and then
    // opens the page named in its target.
    ui.key(UI_KEY_RETURN);
    std::vector<std::string> lines = log.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Script exec [strcat([a],[b])]"), std::string::npos);
    EXPECT_NE(lines.back().find("Script result [ab]"), std::string::npos);
    ASSERT_NE(ui.active(), page);
    EXPECT_EQ(ui.active()->frame.title(), "Display");

    // BACK opens the main menu.
    CWindow* display = ui.active();
    // BACK on a description page opens the main menu, whose title is "Zelt Options".
    ui.key(UI_KEY_RETURN);
    EXPECT_NE(ui.active(), display);
    EXPECT_EQ(ui.active()->frame.title(), "Zelt Options");

    // A file that can't be read gives a page titled with its full path. The page has no items, so
    // Enter and Right leave it open.
    ui.open(newDescriptionPage(ui, "missing"));
    EXPECT_EQ(ui.active()->frame.title(), "Couldn't Load " + dataPaths().menuDir + "missing.txt");
    ui.key(UI_KEY_RETURN); // no items: nothing happens
    ui.key(UI_KEY_RIGHT);
    EXPECT_EQ(ui.active()->frame.title().substr(0, 14), "Couldn't Load ");
}

TEST_F(UiFixture, OverlayPage) {
    // tweak_kill names tweak 2, which Enter sets to 0 on this overlay while it is active.
    UiScene* killable =
        new UiScene(CSceneObject::KIND_OVERLAY, {{"name", "Bloom"}, {"file", "bloom"}, {"tweak_kill", "2"}});
    UiScene* plain = new UiScene(CSceneObject::KIND_OVERLAY, {{"name", "Check"}, {"file", "check"}});
    useScenes({new UiScene(CSceneObject::KIND_SCENE, {{"name", "A"}, {"file", "a"}}), plain, killable,
               new UiScene(CSceneObject::KIND_OVERLAY, {{"file", "nameless"}})});
    CUserInterface& ui = makeUi();
    ui.open(newOverlayPage(ui));
    // Sorted by name: Bloom, Check, null; then Back.
    ui.key(UI_KEY_RETURN); // Bloom goes on
    // findOverlay takes the overlay's index in the scene list (Bloom is 2, Check is 1) and returns
    // its slot, or -1 when it is not on.
    EXPECT_EQ(sequencer->findOverlay(2), 0);
    ui.key(UI_KEY_RETURN); // active with tweak_kill: its tweak 2 becomes 0, it stays
    EXPECT_EQ(sequencer->findOverlay(2), 0);
    ASSERT_EQ(killable->tweaks.count(2), 1u);
    EXPECT_FLOAT_EQ(killable->tweaks[2], 0.0f);
    ui.key(UI_KEY_SPACE); // Space removes at once
    EXPECT_EQ(sequencer->findOverlay(2), -1);

    ui.key(UI_KEY_DOWN);
    ui.key(UI_KEY_SPACE); // Check goes on, then off with Enter
    EXPECT_EQ(sequencer->findOverlay(1), 0);
    frame();
    ui.key(UI_KEY_RETURN);
    EXPECT_EQ(sequencer->findOverlay(1), -1);

    // From Check, two presses of Down pass the nameless overlay and reach Back.
    ui.key(UI_KEY_DOWN);
    ui.key(UI_KEY_DOWN);
    CWindow* page = ui.active();
    ui.key(UI_KEY_RETURN); // Back
    EXPECT_NE(ui.active(), page);
    EXPECT_EQ(ui.active()->frame.title(), "Zelt Options");
}

// The page sorts by name (Alpha, Beta, Gamma), while the scenes vector keeps the given order, so
// Gamma is scenes[2].
TEST_F(UiFixture, ScenesPageWeightsAndChanges) {
    settings.setFloat("prefs/b", 199.0f);
    useScenes({new UiScene(CSceneObject::KIND_SCENE, {{"name", "Beta"}, {"file", "b"}}),
               new UiScene(CSceneObject::KIND_FADE, {{"name", "Alpha"}, {"file", "a"}}),
               new UiScene(CSceneObject::KIND_SCENE, {{"name", "Gamma"}, {"file", "g"}})});
    CUserInterface& ui = makeUi();
    ui.open(newScenesPage(ui));
    ui.key(UI_KEY_DOWN);
    ui.key(UI_KEY_DOWN); // Gamma, after Alpha and Beta
    ui.key(UI_KEY_RETURN);
    // After one step Gamma is the current scene or the one coming next.
    sequencer->step(0.02f);
    EXPECT_TRUE(sequencer->current() == scenes[2] || sequencer->next() == scenes[2]);

    // Beta's weight is stored under prefs/b: 199 + 1 gives 200, and a further Right stays at 200.
    ui.key(UI_KEY_UP); // Beta
    ui.key(UI_KEY_RIGHT);
    EXPECT_FLOAT_EQ(settings.getFloat("prefs/b", 0), 200.0f);
    ui.key(UI_KEY_RIGHT);
    EXPECT_FLOAT_EQ(settings.getFloat("prefs/b", 0), 200.0f);
    // Alpha starts at 10, so 12 presses of Left reach 0 and stay there.
    ui.key(UI_KEY_UP); // Alpha, weight 10 by default
    for (int i = 0; i < 12; ++i)
        ui.key(UI_KEY_LEFT);
    EXPECT_FLOAT_EQ(settings.getFloat("prefs/a", -1), 0.0f);
}

TEST_F(UiFixture, SoundPageRowsAndBars) {
    useTextures();
    settings.setFloat("sound/sounda_max", 160.0f);
    CUserInterface& ui = makeUi();
    ui.open(newSoundPage(ui));
    ui.key(UI_KEY_DOWN); // Bass MAX
    // Right on Bass MAX adds 2: 160 becomes 162.
    ui.key(UI_KEY_RIGHT);
    EXPECT_FLOAT_EQ(settings.getFloat("sound/sounda_max", 0), 162.0f);
    for (int i = 0; i < 9; ++i)
        ui.key(UI_KEY_DOWN); // row 10, Back
    CWindow* page = ui.active();
    ui.open(newSoundPage(ui));
    page = ui.active();
    for (int i = 0; i < 30; ++i)
        frame(0.02f);

    // Silence: no bar. A loud spectrum: the first bar rises.
    const int barX = px(-0.9f + 1.8f * 0.5f / 48.0f);
    const int barY = py(0.1f + 0.2f);
    const int silent = pixel(barX, barY)[0];
    for (int b = 0; b < 11; ++b)
        sound[SOUND_SPEC_LEFT + b] = sound[SOUND_SPEC_RIGHT + b] = 0.9f;
    frame(0.02f);
    EXPECT_GT(pixel(barX, barY)[0], silent + 60);
    // The bass level column: red from -0.5 upwards.
    sound[SOUND_BAND_A] = 1.0f;
    frame(0.02f);
    // The bass level column sits three quarters across. Just above -0.5 it must be mostly red,
    // with little green.
    std::vector<int> column = pixel(px(-0.9f + 1.8f * 0.75f), py(-0.5f + 0.05f));
    EXPECT_GT(column[0], 150);
    EXPECT_LT(column[1], 60);
    (void)page;
}

} // namespace
