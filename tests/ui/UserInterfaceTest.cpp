/*
 * Drives CUserInterface through the fixture: key routing under the menu preferences, escape and
 * the main menu, characters and the fading of closed windows. It also covers the frame rate's text
 * and smoothing, the display's lines and the render-target cells. A Probe window journals the keys
 * and characters that reach it, so a case can compare the journal's last entry and which window is
 * active afterwards.
 */
#include <gtest/gtest.h>

#include "render/ListRenderTex.h"
#include "tests/support/LogCapture.h"
#include "tests/ui/UiFixture.h"
#include "ui/UiDraw.h"
#include "ui/Console.h"

namespace {

// A window that records what reaches it.
class Probe : public CWindow {
  public:
    Probe(CUserInterface& ui, std::vector<std::string>& journal)
        : CWindow(ui, CFrame(0, 0, 1, 1)), j(journal) {}
    void key(int vk) override { j.push_back("key " + std::to_string(vk)); }
    void onChar(char c) override { j.push_back(std::string("char ") + c); }
    std::vector<std::string>& j;
};

TEST_F(UiFixture, KeyRouting) {
    struct Case {
        const char* prefs; // "disablemenu backspace"
        bool withWindow;
        int key;
        const char* reaches; // the probe's journal, or "" for nothing
        const char* after;   // "probe", "menu", "none"
    } cases[] = {
        {"0 0", false, UI_KEY_RETURN, "", "menu"},       {"0 0", false, UI_KEY_ESCAPE, "", "menu"},
        {"0 0", true, UI_KEY_RETURN, "key 13", "probe"}, {"0 0", true, UI_KEY_ESCAPE, "", "none"},
        {"0 0", true, UI_KEY_BACK, "key 8", "probe"},    {"0 1", true, UI_KEY_BACK, "", "none"},
        {"0 1", false, UI_KEY_BACK, "", "menu"},         {"0 0", false, UI_KEY_BACK, "", "none"},
        {"0 0", true, UI_KEY_DOWN, "key 40", "probe"},   {"0 0", false, UI_KEY_DOWN, "", "none"},
        {"1 0", false, UI_KEY_RETURN, "", "none"},       {"1 0", false, UI_KEY_ESCAPE, "", "none"},
        {"1 0", true, UI_KEY_ESCAPE, "", "probe"},       {"1 0", true, UI_KEY_DOWN, "", "probe"},
        {"2 0", false, UI_KEY_RETURN, "", "menu"}, // only 1 disables
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.prefs << (c.withWindow ? " window " : " none ") << c.key);
        // The preference text is two digits: "1 0" sets disablemenu to 1 and backspace_to_escape
        // to 0.
        int disable = c.prefs[0] - '0', backspace = c.prefs[2] - '0';
        settings.setInt("user/disablemenu", disable);
        settings.setInt("user/backspace_to_escape", backspace);
        // Each case gets a fresh interface, so no window from an earlier case is still open.
        CUserInterface& ui = makeUi();
        std::vector<std::string> journal;
        Probe* probe = c.withWindow ? new Probe(ui, journal) : nullptr;
        if (probe) ui.open(probe);
        ui.key(c.key);
        EXPECT_EQ(journal.empty() ? "" : journal.back(), c.reaches);
        // Any active window that is not the probe counts as the menu.
        std::string after = ui.active() == nullptr ? "none" : ui.active() == probe ? "probe" : "menu";
        EXPECT_EQ(after, c.after);
    }
}

// The first escape closes the menu, which moves to the fading list with open false. The second
// opens a new main menu, starting from fade 0.
TEST_F(UiFixture, EscapeClosesAPageAndASecondOpensTheMainMenu) {
    CUserInterface& ui = makeUi();
    ui.key(UI_KEY_RETURN);
    ASSERT_NE(ui.active(), nullptr);
    CWindow* menu = ui.active();
    ui.key(UI_KEY_ESCAPE);
    EXPECT_EQ(ui.active(), nullptr);
    EXPECT_EQ(ui.fadingCount(), 1);
    EXPECT_FALSE(menu->open);
    ui.key(UI_KEY_ESCAPE);
    ASSERT_NE(ui.active(), nullptr);
    EXPECT_NE(ui.active(), menu);
    EXPECT_TRUE(ui.active()->open);
    EXPECT_FLOAT_EQ(ui.active()->fade, 0.0f);
}

// A character with no window open is dropped without error.
TEST_F(UiFixture, CharactersGoToTheActiveWindow) {
    CUserInterface& ui = makeUi();
    ui.onChar('x'); // nothing open: nothing happens
    std::vector<std::string> journal;
    ui.open(new Probe(ui, journal));
    ui.onChar('q');
    EXPECT_EQ(journal, (std::vector<std::string>{"char q"}));
}

// Fading in reaches 1.0 within ten frames (0.2 s). A closed window is still fading after 0.9 s and
// gone after 1.02 s, so fading out takes about a second.
TEST_F(UiFixture, ClosedWindowsFadeOutAndAreDeleted) {
    CUserInterface& ui = makeUi();
    ui.openMenu();
    for (int i = 0; i < 10; ++i)
        frame(0.02f);
    EXPECT_FLOAT_EQ(ui.active()->fade, 1.0f);
    ui.openMenu(); // the first goes to the fading list
    EXPECT_EQ(ui.fadingCount(), 1);
    for (int i = 0; i < 45; ++i)
        frame(0.02f); // 0.9 s
    EXPECT_EQ(ui.fadingCount(), 1);
    for (int i = 0; i < 6; ++i)
        frame(0.02f);
    EXPECT_EQ(ui.fadingCount(), 0);
    EXPECT_NE(ui.active(), nullptr);
}

// The rate uses the same tenths text as tenthsText: cut, with no leading zero below one.
TEST(UserInterface, FrameRateText) {
    struct Case {
        float rate;
        const char* text;
    } cases[] = {{59.83f, "59.8"}, {60.0f, "60.0"}, {0.5f, ".5"}, {0.0f, ".0"}, {123.45f, "123.4"}};
    for (const Case& c : cases)
        EXPECT_EQ(CUserInterface::frameRateText(c.rate), c.text);
}

// Each step adds 0.05 of the frame's rate (1 / frameTime) to 0.95 of the old value: 0.05 * 20 +
// 0.95 * 60 = 58. After twenty steps the rate is 20 + 40 * 0.95^20, about 34.3.
TEST(UserInterface, SmoothedRateFollowsAChangeOverAboutTwentyFrames) {
    float rate = 60.0f;
    rate = CUserInterface::smoothRate(rate, 0.0f);
    EXPECT_FLOAT_EQ(rate, 60.0f); // no frame time: unchanged
    rate = CUserInterface::smoothRate(rate, 0.05f);
    EXPECT_FLOAT_EQ(rate, 0.05f * 20.0f + 0.95f * 60.0f);
    for (int i = 1; i < 20; ++i)
        rate = CUserInterface::smoothRate(rate, 0.05f);
    EXPECT_GT(rate, 20.0f);
    EXPECT_LT(rate, 36.0f); // most of the way after twenty frames
    for (int i = 0; i < 200; ++i)
        rate = CUserInterface::smoothRate(rate, 0.05f);
    EXPECT_NEAR(rate, 20.0f, 0.01f);
}

// The display's lines at the top left: the rate, then the names.
TEST_F(UiFixture, DisplayShowsTheFrameRateAndNames) {
    // useScenes hands these scenes to the list. The scene change and one step give the sequencer a
    // current scene whose name can be shown.
    useScenes({new UiScene(CSceneObject::KIND_SCENE, {{"name", "Alpha"}, {"file", "alpha"}}),
               new UiScene(CSceneObject::KIND_FADE, {{"name", "Blend"}, {"file", "blend"}})});
    sequencer->changeScene(scenes[0], nullptr);
    sequencer->step(0.02f);
    struct Case {
        int fps, names;
        bool line1, line2;
    } cases[] = {{1, 0, true, false}, {0, 0, false, false}, {0, 1, false, true}, {1, 1, true, true}};
    // The left edge of a 4:3 screen is -4/3, and the display starts 0.05 inside it.
    const float x0 = 0.05f - 4.0f / 3.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << c.names);
        settings.setInt("osd/fps", c.fps);
        settings.setInt("osd/scenename", c.names);
        makeUi().setFrameRate(59.83f);
        frame(0.0f);
        // Solid glyph quads (no font texture): the first character's middle.
        EXPECT_EQ(pixel(px(x0 + 0.025f), py(0.9f + 0.025f))[0] == 255, c.line1);
        EXPECT_EQ(pixel(px(x0 + 0.025f), py(0.9f - 0.05f + 0.025f))[0] == 255, c.line2);
        // frame(0.0f) passes no frame time, which the smoothing leaves unchanged, so the set rate
        // survives the frame.
        EXPECT_EQ(ui->frameRate(), 59.83f);
    }
}

TEST_F(UiFixture, RenderTargetCells) {
    ListRenderTex pool;
    pool.add(0, 64, 64);
    pool.acquire(5, 1, 32, 32);
    engine().listRenderTex = &pool;
    settings.setInt("osd/fps", 0);
    settings.setInt("osd/pbuffer", 1);
    makeUi();
    frame();
    // The engine pointer is cleared before the pool goes out of scope at the end of the test.
    engine().listRenderTex = nullptr;
    // Copied targets are green: the free one at half intensity, the one in use
    // at full; cells 0.2 wide from the lower left corner, drawn on the rim.
    const float left = -4.0f / 3.0f;
    // Samples sit 0.005 inside each 0.2-wide cell on the bottom rim row. Cell 0 is the free target
    // and cell 1 the acquired one, and the third cell is expected to stay empty.
    const std::vector<int> free = pixel(px(left + 0.005f), py(-0.99f));
    EXPECT_EQ(free[0], 0);
    EXPECT_NEAR(free[1], 128, 1);
    EXPECT_EQ(pixel(px(left + 0.205f), py(-0.99f)), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(pixel(px(left + 0.405f), py(-0.99f))[1], 0);
}

} // namespace
