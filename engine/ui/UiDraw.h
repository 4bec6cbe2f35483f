#pragma once
// The interface's drawing helpers: its screen-space projection, the bitmap
// font drawn as textured quads, plain and textured rectangles, and the number
// text of the on-screen display and the sound page. Fixed-function GL only;
// every helper draws in the current modelview matrix.
#include <string>

#include "ui/UiText.h"

// Virtual-key codes the interface reacts to (the Windows values).
enum {
    UI_KEY_BACK = 0x08,
    UI_KEY_RETURN = 0x0D,
    UI_KEY_ESCAPE = 0x1B,
    UI_KEY_SPACE = 0x20,
    UI_KEY_PAGE_UP = 0x21,
    UI_KEY_PAGE_DOWN = 0x22,
    UI_KEY_END = 0x23,
    UI_KEY_HOME = 0x24,
    UI_KEY_LEFT = 0x25,
    UI_KEY_UP = 0x26,
    UI_KEY_RIGHT = 0x27,
    UI_KEY_DOWN = 0x28,
    UI_KEY_F3 = 0x72,
};

// Half the width and half the height of the screen space for a viewport of
// this aspect (width / height): the shorter axis spans -1 to 1.
struct UiExtent {
    float x, y;
};
UiExtent uiExtent(float aspect);
// The viewport's aspect (a height of 0 counts as 1).
float viewportAspect();
// Sets the projection to the screen space of the current viewport (modelview
// identity), turns depth test and culling off and blending on; returns the extent.
UiExtent uiBeginScreen();

// One glyph of a text: the quad and its texture coordinates (v may be
// negative: the font texture repeats, so rows count from the top).
struct GlyphQuad {
    float x0, y0, x1, y1; // text units
    float u0, v0, u1, v1;
};
// Glyph c (read as a signed byte) at column k of a line starting at (x, y).
GlyphQuad glyphQuad(float x, float y, int column, char c);

// Draws text in text units at (x, y) with the font texture in the current
// colour: each character one unit to the right, a line feed back to x one
// unit lower.
void drawText(unsigned fontTexture, float x, float y, const char* text);
// A quad from (x0, y0) to (x1, y1) with the texture's part from (u0, v0) to (u1, v1).
void drawTexturedQuad(unsigned texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                      float v1);
// The same with the whole texture.
void drawTexturedQuad(unsigned texture, float x0, float y0, float x1, float y1);
// Untextured shapes in the current colour.
void drawRect(float x0, float y0, float x1, float y1);
void drawOutline(float x0, float y0, float x1, float y1);
