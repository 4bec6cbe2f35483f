/*
 * Draws the interface in fixed-function GL. It derives a screen space from the viewport's aspect,
 * sets an orthographic projection over it, then emits immediate-mode quads and line loops in that
 * space. Text goes through glyphQuad, which maps each byte to a cell of a 16 by 16 font grid, so
 * drawText only walks the string and feeds quads between one glBegin and glEnd. Each helper that
 * draws leaves 2D texturing off when it returns, and coordinates mean screen units only after
 * uiBeginScreen has run.
 */
#include "ui/UiDraw.h"

#include "render/ZeltGl.h"

UiExtent uiExtent(float aspect) {
    // Example: a 1920 by 1080 viewport (aspect 1.778) gives {1.778, 1}; a portrait aspect of 0.5
    // gives {1, 2}.
    if (aspect >= 1.0f) return {aspect, 1.0f};
    return {1.0f, 1.0f / aspect};
}

float viewportAspect() {
    GLint viewport[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // A zero height counts as 1 so the division stays finite.
    const float height = viewport[3] > 0 ? static_cast<float>(viewport[3]) : 1.0f;
    return static_cast<float>(viewport[2]) / height;
}

UiExtent uiBeginScreen() {
    const UiExtent e = uiExtent(viewportAspect());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-e.x, e.x, -e.y, e.y, 1.0, -1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return e;
}

GlyphQuad glyphQuad(float x, float y, int column, char c) {
    // The low four bits pick the column and the truncating division by 16 picks the row; 0.0625 is
    // one cell of the 16 by 16 grid. Example: 'A' (65) gives column 1, row 4, u0 = 0.0685 and v0 =
    // -0.306.
    const int code = static_cast<signed char>(c);
    const int col = code & 15;
    const int row = code / 16; // toward zero: bytes from 128 up give rows 0 to -8
    GlyphQuad q;
    // Each quad reaches 0.2 units past its one-unit cell on every side, so neighbouring glyphs
    // overlap.
    q.x0 = x + static_cast<float>(column) - 0.2f;
    q.y0 = y - 0.2f;
    q.x1 = x + static_cast<float>(column) + 1.2f;
    q.y1 = y + 1.2f;
    q.u0 = static_cast<float>(col) * 0.0625f + 0.006f;
    q.u1 = q.u0 + 0.05f;
    q.v0 = -(static_cast<float>(row) * 0.0625f + 0.056f);
    q.v1 = q.v0 + 0.05f;
    return q;
}

void drawText(unsigned fontTexture, float x, float y, const char* text) {
    if (!text) return;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    // Repeat wrapping is needed because glyphQuad's v coordinates are negative.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBegin(GL_QUADS);
    float lineY = y;
    int column = 0;
    // glyphQuad does no GL work, so only texture-coordinate and vertex calls happen inside
    // glBegin; a line feed lowers the baseline one unit and draws nothing.
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') {
            lineY -= 1.0f;
            column = 0;
            continue;
        }
        const GlyphQuad q = glyphQuad(x, lineY, column++, *p);
        glTexCoord2f(q.u0, q.v0);
        glVertex2f(q.x0, q.y0);
        glTexCoord2f(q.u1, q.v0);
        glVertex2f(q.x1, q.y0);
        glTexCoord2f(q.u1, q.v1);
        glVertex2f(q.x1, q.y1);
        glTexCoord2f(q.u0, q.v1);
        glVertex2f(q.x0, q.y1);
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

void drawTexturedQuad(unsigned texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                      float v1) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    glTexCoord2f(u0, v0);
    glVertex2f(x0, y0);
    glTexCoord2f(u1, v0);
    glVertex2f(x1, y0);
    glTexCoord2f(u1, v1);
    glVertex2f(x1, y1);
    glTexCoord2f(u0, v1);
    glVertex2f(x0, y1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

void drawTexturedQuad(unsigned texture, float x0, float y0, float x1, float y1) {
    drawTexturedQuad(texture, x0, y0, x1, y1, 0.0f, 0.0f, 1.0f, 1.0f);
}

void drawRect(float x0, float y0, float x1, float y1) {
    // Texturing is switched off and left off, so the shape takes the current colour.
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
}

void drawOutline(float x0, float y0, float x1, float y1) {
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_LINE_LOOP);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
}
