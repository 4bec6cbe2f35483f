/*
 * Tests the panel building blocks. CFrame splits a rectangle into nine textured regions and keeps
 * a cut title, CTextList handles selection keys, scrolling, capacity and drawing, CEditLine
 * handles editing and typed characters, and CWindow fades in and out. The drawing cases render
 * with empty UiTextures, so each glyph is a solid quad in its colour, then read pixels back.
 */
#include <gtest/gtest.h>

#include "tests/ui/UiFixture.h"
#include "ui/Panels.h"
#include "ui/UiDraw.h"

namespace {

// The border is 0.1 thick on every side. In u the texture splits at 0.125 and 0.875. In v the top
// band is 0.25 to 0.375, the middle 0.375 to 0.875 and the bottom 0.875 to 1.0. Regions run from
// the bottom row up, left to right.
TEST(Frame, NineRegionsWithTheirTextureParts) {
    FrameRegion r[9];
    frameRegions(-1.0f, -0.5f, 2.0f, 1.0f, r);
    struct Case {
        int i;
        float x0, y0, x1, y1, u0, v0, u1, v1;
    } cases[] = {
        {0, -1.0f, -0.5f, -0.9f, -0.4f, 0.0f, 0.875f, 0.125f, 1.0f},   // bottom left corner
        {1, -0.9f, -0.5f, 0.9f, -0.4f, 0.125f, 0.875f, 0.875f, 1.0f},  // bottom edge
        {2, 0.9f, -0.5f, 1.0f, -0.4f, 0.875f, 0.875f, 1.0f, 1.0f},     // bottom right corner
        {3, -1.0f, -0.4f, -0.9f, 0.4f, 0.0f, 0.375f, 0.125f, 0.875f},  // left edge
        {4, -0.9f, -0.4f, 0.9f, 0.4f, 0.125f, 0.375f, 0.875f, 0.875f}, // centre
        {5, 0.9f, -0.4f, 1.0f, 0.4f, 0.875f, 0.375f, 1.0f, 0.875f},    // right edge
        {6, -1.0f, 0.4f, -0.9f, 0.5f, 0.0f, 0.25f, 0.125f, 0.375f},    // top left corner
        {7, -0.9f, 0.4f, 0.9f, 0.5f, 0.125f, 0.25f, 0.875f, 0.375f},   // top edge
        {8, 0.9f, 0.4f, 1.0f, 0.5f, 0.875f, 0.25f, 1.0f, 0.375f},      // top right corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.i);
        EXPECT_FLOAT_EQ(r[c.i].x0, c.x0);
        EXPECT_FLOAT_EQ(r[c.i].y0, c.y0);
        EXPECT_FLOAT_EQ(r[c.i].x1, c.x1);
        EXPECT_FLOAT_EQ(r[c.i].y1, c.y1);
        EXPECT_FLOAT_EQ(r[c.i].u0, c.u0);
        EXPECT_FLOAT_EQ(r[c.i].v0, c.v0);
        EXPECT_FLOAT_EQ(r[c.i].u1, c.u1);
        EXPECT_FLOAT_EQ(r[c.i].v1, c.v1);
    }
}

// A new frame's title is "-= ? =-", and a 200-character title is cut to 127.
TEST(Frame, TitleIsCutAndDefaults) {
    CFrame f(0, 0, 1, 1);
    EXPECT_EQ(f.title(), "-= ? =-");
    f.setTitle(std::string(200, 't').c_str());
    EXPECT_EQ(f.title().size(), 127u);
}

// A 1.8 by 0.9 list: with 0.05 line heights, 18 lines are visible.
CTextList listOf(int n, float height = 0.9f) {
    CTextList list(-0.9f, -0.45f, 1.8f, height);
    for (int i = 0; i < n; ++i)
        list.add(("line " + std::to_string(i)).c_str());
    return list;
}

TEST(TextList, KeysMoveTheSelection) {
    struct Case {
        int lines, from, key, to;
    } cases[] = {
        {3, 0, UI_KEY_UP, 2},           {3, 2, UI_KEY_DOWN, 0},     {3, 0, UI_KEY_PAGE_DOWN, 2},
        {3, 1, UI_KEY_DOWN, 2},         {3, 2, UI_KEY_UP, 1},       {3, 2, UI_KEY_PAGE_UP, 0},
        {40, 30, UI_KEY_PAGE_UP, 12},   {40, 5, UI_KEY_PAGE_UP, 0}, {40, 5, UI_KEY_PAGE_DOWN, 23},
        {40, 30, UI_KEY_PAGE_DOWN, 39}, {3, 1, UI_KEY_LEFT, 1},     {3, 1, 'A', 1},
        {0, 0, UI_KEY_DOWN, 0},         {0, 0, UI_KEY_UP, 0},       {0, 0, UI_KEY_PAGE_DOWN, 0},
    };
    // Up from the top wraps to the last line and Down from the last wraps to the first. Page keys
    // move by 18 and clamp: 30 - 18 = 12, 5 + 18 = 23, and 30 + 18 is held at 39. Other keys leave
    // the selection alone, and an empty list stays at 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lines << " lines, " << c.from << " key " << c.key);
        CTextList list = listOf(c.lines); // 0.9 / 0.05: 18 visible lines
        list.selection = c.from;
        list.key(c.key);
        EXPECT_EQ(list.selection, c.to);
    }
}

TEST(TextList, VisibleLinesInSinglePrecision) {
    // The line count is the height over the line height, truncated: 1.3 / 0.033 is about 39.4,
    // giving 39.
    EXPECT_EQ(CTextList::visibleLines(0.9f, 0.05f), 18);
    EXPECT_EQ(CTextList::visibleLines(1.3f, 0.033f), 39);
    EXPECT_EQ(CTextList::visibleLines(0.7f, 0.05f), 14);
    // (1.8 - 0.1) / 0.05 is 33.99999 in single precision: 33 characters.
    EXPECT_EQ(CTextList::lineChars(1.8f, 0.05f), 33);
    // In exact arithmetic (1.05 - 0.1) / 0.05 is 19, but it falls just short in single precision,
    // so truncation gives 18.
    EXPECT_EQ(CTextList::lineChars(1.05f, 0.05f), 18);
}

TEST(TextList, TheFirstVisibleLineFollowsTheSelection) {
    CTextList list = listOf(40);
    list.selection = 25;
    // A selection below the view puts it on the last visible row, so first is 25 - 18 + 1 = 8. A
    // selection above the view becomes the first line.
    list.scrollToSelection();
    EXPECT_EQ(list.first, 8); // 25 - 18 + 1
    list.selection = 3;
    list.scrollToSelection();
    EXPECT_EQ(list.first, 3);
    list.selection = 10;
    list.scrollToSelection();
    EXPECT_EQ(list.first, 3); // still in view
}

TEST(TextList, AppendingToAFullListDropsTheOldest) {
    CTextList list = listOf(3);
    list.appendFull("new");
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.line(0), "line 1");
    EXPECT_EQ(list.line(1), "line 2");
    EXPECT_EQ(list.line(2), "new");
    list.add(std::string(300, 'x').c_str());
    // Lines longer than 255 characters are cut to 255.
    EXPECT_EQ(list.line(3).size(), 255u);
}

TEST(EditLine, Editing) {
    struct Case {
        const char* text;
        int cursor, key;
        const char* after;
        int cursorAfter;
    } cases[] = {
        {"abcd", 2, UI_KEY_BACK, "acd", 1},   {"abcd", 0, UI_KEY_BACK, "abcd", 0},
        {"abcd", 2, UI_KEY_END, "abcd", 4},   {"abcd", 2, UI_KEY_HOME, "abcd", 0},
        {"abcd", 2, UI_KEY_LEFT, "abcd", 1},  {"abcd", 0, UI_KEY_LEFT, "abcd", 0},
        {"abcd", 2, UI_KEY_RIGHT, "abcd", 3}, {"abcd", 4, UI_KEY_RIGHT, "abcd", 4},
        {"abcd", 2, UI_KEY_UP, "abcd", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " at " << c.cursor << " key " << c.key);
        CEditLine line(0, 0, 1, 0.06f);
        line.setText(c.text);
        line.cursor = c.cursor;
        // Back removes the character before the cursor and does nothing at 0. Left and Right stop
        // at the ends, and Up is ignored.
        line.key(c.key);
        EXPECT_EQ(line.text(), c.after);
        EXPECT_EQ(line.cursor, c.cursorAfter);
    }
}

TEST(EditLine, TypedCharacters) {
    CEditLine line(0, 0, 1, 0.06f);
    line.setText("ad");
    line.cursor = 1;
    // Each typed character is inserted at the cursor and moves it one place right.
    line.onChar('b');
    line.onChar('c');
    EXPECT_EQ(line.text(), "abcd");
    EXPECT_EQ(line.cursor, 3);
    line.onChar('\t');                   // below 32
    line.onChar(static_cast<char>(233)); // a byte from 128 up is negative
    EXPECT_EQ(line.text(), "abcd");

    // The text holds at most 254 characters, and extra ones are dropped without moving the cursor.
    line.setText(std::string(253, 'x').c_str());
    line.onChar('y'); // the 254th
    EXPECT_EQ(line.text().size(), 254u);
    line.onChar('z'); // a 255th is refused
    EXPECT_EQ(line.text().size(), 254u);
    EXPECT_EQ(line.text().back(), 'y');
}

TEST_F(UiFixture, ListDrawsItsSelectionRedAndCutsLongLines) {
    CTextList list(-0.9f, -0.45f, 1.8f, 0.9f);
    list.add("first");
    list.add(std::string(100, 'w').c_str());
    list.selection = 1;
    glClear(GL_COLOR_BUFFER_BIT);
    uiBeginScreen();
    list.render(UiTextures{}, 1.0f);
    glFinish();
    // After rendering, the long line reads 33 characters, the same width lineChars gives for 1.8.
    EXPECT_EQ(list.line(1).size(), 33u); // (1.8 - 0.1) / 0.05 in single precision
    // Without a font texture every glyph is a solid quad in its colour: the
    // selected line's marker is red, the first line white.
    const int markerX = px(-0.89f + 0.5f * 0.05f);
    // Rows go down from 0.44 in 0.05 steps, so 1.5 steps is the centre of row 1.
    EXPECT_EQ(pixel(markerX, py(0.44f - 1.5f * 0.05f)), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(px(-0.89f + 1.5f * 0.05f), py(0.44f - 0.5f * 0.05f)),
              (std::vector<int>{255, 255, 255, 255}));
    // Nothing beyond the cut: 1 + 33 columns.
    EXPECT_GT(pixel(px(-0.89f + 33.5f * 0.05f), py(0.44f - 1.5f * 0.05f))[0], 200);
    // Column 0 holds the marker and columns 1 to 33 the text, so column 33 is drawn and column 35
    // is empty.
    EXPECT_EQ(pixel(px(-0.89f + 35.5f * 0.05f), py(0.44f - 1.5f * 0.05f))[0], 0);
}

TEST_F(UiFixture, ScrollBarOnlyWhenTheLinesDoNotFit) {
    for (int lines : {5, 40}) {
        SCOPED_TRACE(lines);
        CTextList list = listOf(lines);
        glClear(GL_COLOR_BUFFER_BIT);
        uiBeginScreen();
        list.render(UiTextures{}, 1.0f);
        glFinish();
        // The thumb at the top of the bar (first line 0), half white.
        const std::vector<int> thumb = pixel(px(0.9f - 0.025f), py(0.45f - 0.05f));
        if (lines == 5)
            EXPECT_EQ(thumb[0], 0);
        else
            EXPECT_NEAR(thumb[0], 159, 3); // 0.5 over the 0.25 background
    }
}

TEST_F(UiFixture, EmptyListDrawsNothing) {
    CTextList list(-0.9f, -0.45f, 1.8f, 0.9f);
    glClear(GL_COLOR_BUFFER_BIT);
    uiBeginScreen();
    list.render(UiTextures{}, 1.0f);
    glFinish();
    // With no lines, nothing is drawn, not even the frame of the list.
    EXPECT_EQ(pixel(px(-0.87f), py(0.42f))[0], 0);
}

TEST(Window, FadesInInAnEighthOfASecondAndOutInOne) {
    struct Case {
        bool open;
        float from, t, to;
    } cases[] = {{true, 0.0f, 0.0625f, 0.5f},
                 {true, 0.9f, 0.1f, 1.0f},
                 {false, 1.0f, 0.25f, 0.75f},
                 {false, 0.1f, 0.5f, 0.0f}};
    // A minimal window, so that only CWindow's own fade logic runs.
    class Plain : public CWindow {
      public:
        explicit Plain(CUserInterface& ui) : CWindow(ui, CFrame(0, 0, 1, 1)) {}
    };
    CUserInterface ui;
    for (const Case& c : cases) {
        Plain w(ui);
        w.open = c.open;
        w.fade = c.from;
        // Opening moves fade up 8 per second: 0 + 0.0625 * 8 = 0.5, while 0.9 + 0.8 clamps to 1.
        // Closing moves it down 1 per second: 1 - 0.25 = 0.75, while 0.1 - 0.5 clamps to 0.
        w.updateFade(c.t);
        EXPECT_FLOAT_EQ(w.fade, c.to);
        // A window is dead only once it is closed and fully faded out.
        EXPECT_EQ(w.isDead(), !c.open && c.to == 0.0f);
    }
}

} // namespace
