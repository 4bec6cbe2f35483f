/*
 * Checks the interface drawing helpers against worked values: glyph quads and their texture
 * coordinates, numbers in tenths and the screen extent for an aspect, none of which need a GL
 * context. The last test draws a rectangle through the screen projection into the fixture's 640 x
 * 480 context and reads pixels back with px and py.
 */
#include <gtest/gtest.h>

#include "tests/ui/UiFixture.h"
#include "ui/Panels.h"
#include "ui/UiDraw.h"

namespace {

// The table expects the cell column from the code's low four bits and the row from signed division
// by 16 toward zero. The quad spans column - 0.2 to column + 1.2 across and -0.2 to 1.2 up.
// Texture coordinates start at column * 0.0625 + 0.006 and row * 0.0625 + 0.056 (negated), each
// 0.05 wide.
TEST(UiDraw, GlyphQuadsAndTheirTextureCoordinates) {
    struct Case {
        char c;
        int column;
        float x0, u0, v0;
    } cases[] = {
        {'A', 0, -0.2f, 1 * 0.0625f + 0.006f, -(4 * 0.0625f + 0.056f)},  // 65: column 1, row 4
        {'0', 2, 1.8f, 0 * 0.0625f + 0.006f, -(3 * 0.0625f + 0.056f)},   // 48: column 0, row 3
        {'~', 0, -0.2f, 14 * 0.0625f + 0.006f, -(7 * 0.0625f + 0.056f)}, // 126
        {' ', 5, 4.8f, 0 * 0.0625f + 0.006f, -(2 * 0.0625f + 0.056f)},
        // Signed bytes: 200 is -56, column 8, row -3 (toward zero).
        {static_cast<char>(200), 0, -0.2f, 8 * 0.0625f + 0.006f, -(-3 * 0.0625f + 0.056f)},
        // 255 is -1: column 15, row 0.
        {static_cast<char>(255), 0, -0.2f, 15 * 0.0625f + 0.006f, -(0 * 0.0625f + 0.056f)},
        // 128 is -128: column 0, row -8.
        {static_cast<char>(128), 1, 0.8f, 0 * 0.0625f + 0.006f, -(-8 * 0.0625f + 0.056f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.c)));
        GlyphQuad q = glyphQuad(0.0f, 0.0f, c.column, c.c);
        EXPECT_FLOAT_EQ(q.x0, c.x0);
        EXPECT_FLOAT_EQ(q.x1, c.x0 + 1.4f);
        EXPECT_FLOAT_EQ(q.y0, -0.2f);
        EXPECT_FLOAT_EQ(q.y1, 1.2f);
        EXPECT_FLOAT_EQ(q.u0, c.u0);
        EXPECT_FLOAT_EQ(q.u1, c.u0 + 0.05f);
        EXPECT_FLOAT_EQ(q.v0, c.v0);
        EXPECT_FLOAT_EQ(q.v1, c.v0 + 0.05f);
    }
    // The origin shifts the quad: 3 + 1 - 0.2 = 3.8 across and -2 - 0.2 = -2.2 up.
    GlyphQuad at = glyphQuad(3.0f, -2.0f, 1, 'x');
    EXPECT_FLOAT_EQ(at.x0, 3.8f);
    EXPECT_FLOAT_EQ(at.y0, -2.2f);
}

// Tenths are cut, not rounded (0.99 gives ".9", 123.456 gives "123.4"), and values below one drop
// the leading zero, also when negative ("-.5").
TEST(UiDraw, NumbersInTenths) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {59.83f, "59.8"},  {59.8f, "59.8"}, {0.5f, ".5"},    {0.0f, ".0"},  {1.0f, "1.0"},
        {160.0f, "160.0"}, {-0.5f, "-.5"},  {-8.0f, "-8.0"}, {0.99f, ".9"}, {123.456f, "123.4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(tenthsText(c.value), c.text);
    }
}

// The shorter axis always spans -1..1: aspect 2 gives x 2 and y 1, aspect 0.5 gives x 1 and y 2.
TEST(UiDraw, ScreenSpaceForEveryAspect) {
    struct Case {
        float aspect, x, y;
    } cases[] = {
        {4.0f / 3.0f, 4.0f / 3.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {0.5f, 1.0f, 2.0f}, {2.0f, 2.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspect);
        UiExtent e = uiExtent(c.aspect);
        EXPECT_FLOAT_EQ(e.x, c.x);
        EXPECT_FLOAT_EQ(e.y, c.y);
    }
}

// A white quad drawn from screen units lands on the pixels the projection
// names, with the viewport's aspect.
TEST_F(UiFixture, ProjectionPutsScreenUnitsOnPixels) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The screen projection must be set before drawRect so that its arguments are read as screen
    // units.
    uiBeginScreen();
    glColor4f(1, 1, 1, 1);
    drawRect(1.0f, 0.5f, 1.3f, 0.9f);
    glFinish();
    // The corners (1.0, 0.5) and (1.3, 0.9) put the middle at (1.15, 0.7); px(1.15) = (1.15 /
    // 1.333 + 1) * 320 = 596.
    EXPECT_EQ(pixel(px(1.15f), py(0.7f)), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(pixel(px(0.9f), py(0.7f))[0], 0);  // left of it
    EXPECT_EQ(pixel(px(1.15f), py(0.4f))[0], 0); // below it
}

} // namespace
