/*
 * Draws the start-up screen straight through OpenGL from embedded images and presents each change
 * itself. The constructor picks a logo from the settings and uploads it along with the glyph grid.
 * status, status2 and progress store text and bar state and then call present, which clears the
 * screen, draws at full alpha, runs the present callback and records the time that progress uses
 * to throttle. draw saves and restores both matrix stacks, so it can also be drawn over other
 * content with a lower alpha. The credits window loads its picture through the texture library and
 * scrolls it by frame time.
 */
#include "ui/StartupScr.h"

#include <vector>

#include "core/Engine.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "render/ListTex.h"
#include "render/ZeltGl.h"
#include "ui/StartupImages.h"
#include "ui/UiDraw.h"
#include "ui/UserInterface.h"

static const char kUnit[] = "StartupScr";

namespace {

// The same name goes to load and unload, so each load has a matching unload.
const char kCreditsName[] = "ui/credits_?.png";

// An embedded RGBA image as a texture with nearest filtering. flip: the
// first row goes to the top of texture space (t = 1), as the glyph grid's
// coordinates expect; otherwise it stays at t = 0.
unsigned uploadEmbedded(const unsigned char* rgba, int width, int height, bool flip) {
    // A copy, so flipping leaves the embedded array untouched.
    std::vector<unsigned char> rows(rgba, rgba + static_cast<size_t>(width) * height * 4);
    // Row y trades places with row height-1-y; for an odd height the middle row stays in place.
    if (flip)
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < width * 4; ++x)
                std::swap(rows[static_cast<size_t>(y) * width * 4 + x],
                          rows[static_cast<size_t>(height - 1 - y) * width * 4 + x]);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    return texture;
}

void copyCut(std::string& to, const char* text) {
    to = text ? text : "";
    if (to.size() > CStartupScreen::TEXT_MAX) to.resize(CStartupScreen::TEXT_MAX);
}

} // namespace

CStartupScreen::Logo CStartupScreen::chooseLogo(const CSettings* settings) {
    if (!settings) return LOGO_DEFAULT;
    // Logo B is checked first, so B wins when both settings hold 101.
    if (settings->getInt("user/quarnislogo", 0) == 101) return LOGO_B;
    if (settings->getInt("user/tavrellogo", 0) == 101) return LOGO_A;
    return LOGO_DEFAULT;
}

CStartupScreen::CStartupScreen(const CSettings* settings, Present present)
    : presentFn_(std::move(present)), logo_(chooseLogo(settings)) {
    const unsigned char* logo = logo_ == LOGO_B   ? kStartupLogoB
                                : logo_ == LOGO_A ? kStartupLogoA
                                                  : kStartupLogo;
    logoTex_ = uploadEmbedded(logo, STARTUP_LOGO_SIZE, STARTUP_LOGO_SIZE, false);
    fontTex_ = uploadEmbedded(kStartupFont, STARTUP_FONT_SIZE, STARTUP_FONT_SIZE, true);
}

CStartupScreen::~CStartupScreen() {
    logInfo(SRCPOS, "Freeing StartupScr Textures.");
    GLuint textures[2] = {logoTex_, fontTex_};
    // Both textures go in one call, which needs the GL context that created them.
    glDeleteTextures(2, textures);
}

void CStartupScreen::status(const char* text) {
    copyCut(line1_, text);
    // A plain status clears the second line and hides the bar.
    line2_.clear();
    progress_ = -1.0f;
    present();
}

void CStartupScreen::status2(const char* line1, const char* line2) {
    copyCut(line1_, line1);
    copyCut(line2_, line2);
    progress_ = -1.0f;
    present();
}

// A step's progress shows at most every PROGRESS_INTERVAL_MS: a frame costs
// about a millisecond to draw and present, as much as compiling a small
// scene, and a bar moving at 40 frames a second looks no different.
// The first progress of a step (the bar appearing) always shows.
void CStartupScreen::progress(const char* text, float fraction) {
    // Read before progress_ is overwritten: a bar hidden until now always presents.
    const bool barAppears = progress_ < 0.0f;
    copyCut(line2_, text);
    progress_ = fraction;
    // A throttled call still keeps its text and fraction, so the next present shows the latest
    // state.
    if (!barAppears && Clock::now() - lastPresent_ < std::chrono::milliseconds(PROGRESS_INTERVAL_MS)) return;
    present();
}

void CStartupScreen::present() {
    glClear(GL_COLOR_BUFFER_BIT);
    draw(1.0f);
    ++presented_;
    if (presentFn_) presentFn_();
    lastPresent_ = Clock::now();
}

void CStartupScreen::draw(float alpha) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    GLint viewport[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Aspect ratio, with a zero height counted as 1; at 1920x1080, a is about 1.78, so x spans
    // -1.78 to 1.78 and y spans -1 to 1.
    const float a = static_cast<float>(viewport[2]) / static_cast<float>(viewport[3] > 0 ? viewport[3] : 1);
    if (a > 1.0f)
        glOrtho(-a, a, -1.0, 1.0, 1.0, -1.0);
    else
        glOrtho(-1.0, 1.0, -1.0 / a, 1.0 / a, 1.0, -1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Depth test, culling and blending stay as set here after draw returns.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    if (progress_ >= 0.0f) {
        glPushMatrix();
        glTranslatef(-0.9f, -0.85f, 0.0f);
        glColor4f(0.0f, 0.0f, 1.0f, 0.25f * alpha);
        drawRect(0.0f, 0.0f, 1.8f, 0.05f);
        // A line that fades toward its upper and lower edges.
        const float x1 = barEnd(progress_);
        // Two quads sharing a middle edge at y 0.025 with full alpha, fading to zero at 0.01 and
        // 0.04.
        glBegin(GL_QUAD_STRIP);
        glColor4f(1.0f, 1.0f, 1.0f, 0.0f);
        glVertex2f(0.01f, 0.01f);
        glVertex2f(x1, 0.01f);
        glColor4f(1.0f, 1.0f, 1.0f, alpha);
        glVertex2f(0.01f, 0.025f);
        glVertex2f(x1, 0.025f);
        glColor4f(1.0f, 1.0f, 1.0f, 0.0f);
        glVertex2f(0.01f, 0.04f);
        glVertex2f(x1, 0.04f);
        glEnd();
        glPopMatrix();
    }

    glColor4f(1.0f, 1.0f, 1.0f, alpha);
    // The lower screen edge takes v 0.995, so the image's first row, at t = 0, shows at the top.
    drawTexturedQuad(logoTex_, -0.9f, -0.25f, -0.25f, 0.25f, 0.005f, 0.995f, 0.995f, 0.005f);

    glPushMatrix();
    glScalef(0.03f, 0.03f, 1.0f);
    // Under the 0.03 scale, x -25 is -0.75 on screen, line one is at -0.25 (the logo's lower
    // edge), line two is at -0.3 and the ESC hint is at 0.36.
    drawText(fontTex_, -25.0f, -8.333334f, line1_.c_str());
    drawText(fontTex_, -25.0f, -10.000001f, line2_.c_str());
    drawText(fontTex_, -25.0f, 12.0f, "<<< Press ESC for the Menu >>>");
    glPopMatrix();

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

CCredits::CCredits(CUserInterface& ui) : CWindow(ui, CFrame(-1.0f, -1.0f, 2.0f, 2.0f)) {
    // Without the texture library nothing is loaded and texture_ stays 0.
    if (ListTex* lib = engine().listTex) texture_ = lib->load(0, kCreditsName);
}

CCredits::~CCredits() {
    if (ListTex* lib = engine().listTex) lib->unload(0, kCreditsName);
}

void CCredits::render(float f) {
    // At 0.125 a second, scroll reaches 4 after 32 seconds; the window then closes and fades out.
    scroll += 0.125f * ui_.lastFrameTime();
    if (scroll > 4.0f) open = false;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1.0f, 1.0f, 1.0f, f);
    // The quad is 4 tall: its top edge starts at y 0, and its bottom edge reaches y 0 when scroll
    // is 4.
    drawTexturedQuad(texture_, -1.0f, scroll - 4.0f, 1.0f, scroll);
}

void CCredits::key(int vk) {
    // Return closes the credits; every other key is ignored.
    if (vk == UI_KEY_RETURN) ui_.closeActive();
}
