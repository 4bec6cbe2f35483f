/*
 * Implements the window parts: the nine-region frame with its title and caption, the scrolling
 * text list, the one-line editor and the window's fade. Each part draws in the current modelview
 * space with its colour's alpha scaled by the fade value f its window passes in. Text is placed by
 * translating to a corner of the part and scaling, so that one glyph cell is one unit. The text
 * list keeps selection and first in step this way: key only moves the selection, and render first
 * calls scrollToSelection to bring the selection into the visible lines. Strings are cut to their
 * caps when they are stored.
 */
#include "ui/Panels.h"

#include "render/ZeltGl.h"
#include "ui/UiDraw.h"

namespace {
// The border width in screen units, used for both x and y so the corner regions are square; for x
// -1 and width 2 the column edges are -1, -0.9, 0.9 and 1.
const float kBorder = 0.1f;
} // namespace

CFrame::CFrame(float x, float y, float width, float height, const char* title, const char* caption)
    : x(x), y(y), width(width), height(height) {
    setTitle(title);
    setCaption(caption);
}

void CFrame::setTitle(const char* title) {
    title_ = title ? title : "";
    if (title_.size() > TITLE_MAX) title_.resize(TITLE_MAX);
}

// The frame texture's columns are u 0-0.125, 0.125-0.875, 0.875-1; its rows
// v 0.875-1 (bottom border), 0.375-0.875 (middle), 0.25-0.375 (top border).
// Each region's lower v goes to its lower edge on screen.
void frameRegions(float x, float y, float width, float height, FrameRegion out[9]) {
    const float xs[4] = {x, x + kBorder, x + width - kBorder, x + width};
    const float ys[4] = {y, y + kBorder, y + height - kBorder, y + height};
    const float us[4] = {0.0f, 0.125f, 0.875f, 1.0f};
    const float vRows[3][2] = {{0.875f, 1.0f}, {0.375f, 0.875f}, {0.25f, 0.375f}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = {xs[c], ys[r], xs[c + 1], ys[r + 1], us[c], vRows[r][0], us[c + 1], vRows[r][1]};
}

void CFrame::render(const UiTextures& tex, float f) const {
    FrameRegion regions[9];
    frameRegions(x, y, width, height, regions);
    // White with alpha f, so the frame texture's own colours are kept and only faded.
    glColor4f(1.0f, 1.0f, 1.0f, f);
    for (const FrameRegion& r : regions)
        drawTexturedQuad(tex.frame, r.x0, r.y0, r.x1, r.y1, r.u0, r.v0, r.u1, r.v1);

    glPushMatrix();
    // The title sits on the frame's top edge, 0.15 in from the left, which clears the 0.1 corner.
    glTranslatef(x + 0.15f, y + height, 0.0f);
    glScalef(0.075f, 0.075f, 1.0f);
    drawText(tex.font, 0.0f, 0.0f, title_.c_str());
    glPopMatrix();

    glPushMatrix();
    // The caption goes 0.05 below the frame's bottom edge, in cyan and at under half the title's
    // size.
    glTranslatef(x, y - 0.05f, 0.0f);
    glScalef(0.033f, 0.033f, 1.0f);
    glColor4f(0.0f, 1.0f, 1.0f, f);
    drawText(tex.font, 0.0f, 0.0f, caption_.c_str());
    glPopMatrix();
}

CTextList::CTextList(float x, float y, float width, float height, float scale)
    : x(x), y(y), width(width), height(height), visible(visibleLines(height, scale)), scale(scale) {}

int CTextList::visibleLines(float height, float scale) {
    // The volatile store forces the quotient to single precision before truncation, as in
    // lineChars.
    volatile float n = height / scale; // single precision
    return static_cast<int>(n);
}

// Each step rounded to single precision: the 32-bit build's x87 arithmetic
// would otherwise keep the difference wider and round 33.999998 up to 34.
int CTextList::lineChars(float width, float scale) {
    volatile float inner = width - 0.1f;
    volatile float n = inner / scale;
    return static_cast<int>(n);
}

void CTextList::add(const char* line) {
    std::string s = line ? line : "";
    if (s.size() > LINE_MAX) s.resize(LINE_MAX);
    lines_.push_back(s);
}

void CTextList::setLine(int i, const char* line) {
    // An index out of range is ignored and leaves the list unchanged.
    if (i < 0 || i >= count()) return;
    std::string s = line ? line : "";
    if (s.size() > LINE_MAX) s.resize(LINE_MAX);
    lines_[static_cast<size_t>(i)] = s;
}

void CTextList::appendFull(const char* line) {
    if (lines_.empty()) {
        add(line);
        return;
    }
    for (size_t i = 0; i + 1 < lines_.size(); ++i)
        lines_[i].swap(lines_[i + 1]);
    setLine(count() - 1, line);
}

void CTextList::clear() {
    lines_.clear();
    // Both the selection and the first line are reset, so a refilled list starts at its top.
    selection = first = 0;
}

void CTextList::scrollToSelection() {
    visible = visibleLines(height, scale);
    if (selection < first) first = selection;
    // With visible 10, selection 15 and first 0, first becomes 6, so the selection is the last
    // visible line.
    if (selection >= first + visible) first = selection - visible + 1;
    if (first < 0) first = 0;
}

void CTextList::render(const UiTextures& tex, float f) {
    if (lines_.empty()) return;
    scrollToSelection();
    const int chars = lineChars(width, scale);

    glPushMatrix();
    glTranslatef(x + 0.01f, y + height - 0.01f, 0.0f);
    glScalef(scale, scale, 1.0f);
    for (int i = 0; i < visible && first + i < count(); ++i) {
        std::string& text = lines_[static_cast<size_t>(first + i)];
        // The stored line itself is shortened, so line(i) returns the cut text after the first
        // render.
        if (chars >= 0 && static_cast<int>(text.size()) > chars) text.resize(static_cast<size_t>(chars));
        const float lineY = -static_cast<float>(i + 1);
        if (first + i == selection) {
            glColor4f(1.0f, 0.0f, 0.0f, f);
            // The marker takes column 0 and every line's text starts at column 1, so all lines
            // share one indent.
            drawText(tex.font, 0.0f, lineY, ">");
        } else {
            glColor4f(1.0f, 1.0f, 1.0f, f);
        }
        drawText(tex.font, 1.0f, lineY, text.c_str());
    }
    glPopMatrix();

    // Worked example: with 40 lines and 10 visible, share is 0.25; first 0 puts the thumb at the
    // top, and first 30 gives offset 0.75, which puts it at the bottom.
    if (count() > visible && visible > 0) {
        const float barX = x + width - 0.05f, top = y + height;
        glColor4f(1.0f, 1.0f, 1.0f, 0.25f);
        drawRect(barX, y, barX + 0.05f, top);
        const float share = static_cast<float>(visible) / static_cast<float>(count());
        const float offset =
            (1.0f - share) * static_cast<float>(first) / static_cast<float>(count() - visible);
        glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
        drawRect(barX + 0.01f, top - (offset + share) * height, barX + 0.04f, top - offset * height);
    }
}

// On an empty list nothing moves: the selection stays 0.
void CTextList::key(int vk) {
    const int n = count();
    if (n == 0) return;
    switch (vk) {
    case UI_KEY_PAGE_UP:
        // Page Up and Page Down move by one screenful and stop at the ends, while Up and Down
        // wrap: Up from 0 in 5 lines gives 4.
        selection -= visible;
        if (selection < 0) selection = 0;
        break;
    case UI_KEY_PAGE_DOWN:
        selection += visible;
        if (selection > n - 1) selection = n - 1;
        break;
    case UI_KEY_UP:
        selection = selection <= 0 ? n - 1 : selection - 1;
        break;
    case UI_KEY_DOWN:
        selection = selection >= n - 1 ? 0 : selection + 1;
        break;
    default:
        break;
    }
}

CEditLine::CEditLine(float x, float y, float width, float height, float scale)
    : x(x), y(y), width(width), height(height), scale(scale) {}

void CEditLine::setText(const char* text) {
    text_ = text ? text : "";
    if (text_.size() > TEXT_MAX) text_.resize(TEXT_MAX);
    cursor = static_cast<int>(text_.size());
}

void CEditLine::render(const UiTextures& tex, float f) {
    glColor4f(0.0f, 0.0f, 0.0f, 0.75f * f);
    drawRect(x, y, x + width, y + height);
    glColor4f(1.0f, 1.0f, 1.0f, f);
    drawOutline(x, y, x + width, y + height);

    glPushMatrix();
    glTranslatef(x + 0.01f, y + height - scale - 0.01f, 0.0f);
    glScalef(scale, scale, 1.0f);
    glColor4f(1.0f, 1.0f, 0.0f, f);
    const float c = static_cast<float>(cursor);
    // The outline covers one glyph cell at column cursor, so a cursor at the end marks the space
    // after the last character.
    drawOutline(c - 0.1f, -0.1f, c + 1.1f, 1.1f);
    drawText(tex.font, 0.0f, 0.0f, text_.c_str());
    glPopMatrix();
}

void CEditLine::key(int vk) {
    const int len = static_cast<int>(text_.size());
    // The cursor is public and may lie past the text, so it is pulled back before any key uses it.
    if (cursor > len) cursor = len;
    switch (vk) {
    case UI_KEY_BACK:
        if (cursor > 0) {
            text_.erase(static_cast<size_t>(cursor - 1), 1);
            --cursor;
        }
        break;
    case UI_KEY_END:
        cursor = len;
        break;
    case UI_KEY_HOME:
        cursor = 0;
        break;
    case UI_KEY_LEFT:
        if (cursor > 0) --cursor;
        break;
    case UI_KEY_RIGHT:
        if (cursor < len) ++cursor;
        break;
    default:
        break;
    }
}

void CEditLine::onChar(char c) {
    // The signed cast makes bytes 128 to 255 negative, so they are rejected along with control
    // codes.
    if (static_cast<signed char>(c) < 32) return;
    // An insertion is refused once the text holds 254 characters.
    if (text_.size() > 253) return;
    if (cursor > static_cast<int>(text_.size())) cursor = static_cast<int>(text_.size());
    text_.insert(static_cast<size_t>(cursor), 1, c);
    ++cursor;
}

void CWindow::updateFade(float frameTime) {
    // At a 0.02 s frame an opening window gains 0.16 and a closing one loses 0.02.
    fade += open ? 8.0f * frameTime : -frameTime;
    if (fade < 0.0f) fade = 0.0f;
    if (fade > 1.0f) fade = 1.0f;
}
