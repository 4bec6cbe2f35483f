/*
 * Runs the interface over the rendered scenes each frame. render saves both GL matrices, switches
 * to screen space and draws the on-screen display. It then draws the fading windows and the active
 * window on top, and deletes windows whose fade has finished. Keys and characters go to the one
 * active window, and Return or Escape open the main menu when none is active. Closing never
 * deletes at once: closeActive moves the window into fading_, which render prunes once the window
 * reports dead. The interface owns every window in either place.
 */
#include "ui/UserInterface.h"

#include "core/Engine.h"
#include "core/Settings.h"
#include "render/ListRenderTex.h"
#include "render/ListTex.h"
#include "render/RenderTex.h"
#include "render/ZeltGl.h"
#include "scene/SceneObject.h"
#include "script/Sequencer.h"
#include "ui/UiDraw.h"
#include "ui/Menu.h"

namespace {
const char kFontName[] = "ui/font_?.png";
const char kFrameName[] = "ui/window_?.png";
} // namespace

CUserInterface::CUserInterface() {
    // Without a texture library both texture fields keep their defaults.
    if (ListTex* lib = engine().listTex) {
        tex_.font = lib->load(0, kFontName);
        tex_.frame = lib->load(0, kFrameName);
    }
}

CUserInterface::~CUserInterface() {
    // The interface owns the active window and every fading one, so all are deleted here before
    // the two loaded textures are given back.
    delete active_;
    active_ = nullptr;
    for (int i = 0; i < fading_.getCount(); ++i)
        delete static_cast<CWindow*>(fading_.get(i));
    fading_.clear();
    if (ListTex* lib = engine().listTex) {
        lib->unload(0, kFontName);
        lib->unload(0, kFrameName);
    }
}

int CUserInterface::setting(const char* key, int def) const {
    // Without preferences the default is returned, so the display works without them.
    const CSettings* s = engine().settings;
    return s ? s->getInt(key, def) : def;
}

float CUserInterface::smoothRate(float previous, float frameTime) {
    // An exponential average that moves 5% toward this frame's rate. Example: a previous 60 and a
    // frame of 0.02 s (50 fps) give 2.5 + 57 = 59.5. A zero or negative time leaves the rate as it
    // was.
    if (frameTime <= 0.0f) return previous;
    return 0.05f * (1.0f / frameTime) + 0.95f * previous;
}

std::string CUserInterface::frameRateText(float rate) { return tenthsText(rate); }

void CUserInterface::render(float frameTime) {
    frameTime_ = frameTime;
    frameRate_ = smoothRate(frameRate_, frameTime);

    // Both matrices are pushed so the scene's projection and modelview come back unchanged at the
    // end.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    const UiExtent e = uiBeginScreen();

    renderDisplay(e.x, e.y);

    // Fading windows draw under the active one, and each fade advances only after its window has
    // drawn.
    for (int i = 0; i < fading_.getCount(); ++i) {
        CWindow* w = static_cast<CWindow*>(fading_.get(i));
        glPushMatrix();
        w->render(w->fade);
        glPopMatrix();
        w->updateFade(frameTime);
    }
    if (active_) {
        // A window may close or replace itself while it renders.
        CWindow* w = active_;
        glPushMatrix();
        w->render(w->fade);
        glPopMatrix();
        if (w == active_) {
            w->updateFade(frameTime);
            if (w->isDead()) {
                delete w;
                active_ = nullptr;
            }
        }
    }
    // Walking backwards keeps removeAt from shifting entries not yet visited.
    for (int i = fading_.getCount() - 1; i >= 0; --i) {
        CWindow* w = static_cast<CWindow*>(fading_.get(i));
        if (w->isDead()) {
            fading_.removeAt(i);
            delete w;
        }
    }
    // Resets the colour to opaque white for whatever draws next.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void CUserInterface::renderDisplay(float xExtent, float yExtent) {
    const bool fps = setting("osd/fps", 1) != 0;
    const bool names = setting("osd/scenename", 0) != 0;
    if (fps || names) {
        glPushMatrix();
        // The text origin sits 0.05 in from the left edge and 0.1 down from the top, and one text
        // unit is 0.05 screen units. The frame rate takes row 0 and a status line row -1, and the
        // scene and fade names take the two rows below those. Without the frame rate the names
        // start at row -1.
        glTranslatef(0.05f - xExtent, yExtent - 0.1f, 0.0f);
        glScalef(0.05f, 0.05f, 1.0f);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        float row = 0.0f;
        if (fps) drawText(tex_.font, 0.0f, 0.0f, frameRateText(frameRate_).c_str());
        if (fps && !engine().osdStatus.empty()) {
            row = -1.0f;
            drawText(tex_.font, 0.0f, row, engine().osdStatus.c_str());
        }
        if (names) {
            if (const CSequencer* seq = engine().sequencer) {
                const char* scene = seq->current() ? seq->current()->info("name") : nullptr;
                const char* fade = seq->fade() ? seq->fade()->info("name") : nullptr;
                if (scene) drawText(tex_.font, 0.0f, row - 1.0f, scene);
                if (fade) drawText(tex_.font, 0.0f, row - 2.0f, fade);
            }
        }
        glPopMatrix();
    }
    if (setting("osd/pbuffer", 0) != 0) renderTargets(xExtent, yExtent);
}

// One cell of 1 x 0.75 units (at scale 0.2) per pooled render target, from
// the lower left corner, rows filling upwards. The colour tells the kind:
// red for a pixel buffer, green for a copied texture; full while in use.
void CUserInterface::renderTargets(float xExtent, float yExtent) {
    const ListRenderTex* pool = engine().listRenderTex;
    if (!pool) return;
    // A cell is 0.2 screen units wide and the screen is 2 x xExtent wide, so 10 x xExtent cells
    // fit; volatile forces float rounding before truncation. Example: xExtent 1.778 gives 17 cells
    // per row.
    volatile float perRowF = 10.0f * xExtent;
    int perRow = static_cast<int>(perRowF);
    if (perRow < 1) perRow = 1;
    glPushMatrix();
    glTranslatef(-xExtent, -yExtent, 0.0f);
    glScalef(0.2f, 0.2f, 1.0f);
    for (int i = 0; i < pool->getCount(); ++i) {
        const RenderTex* t = pool->get(i);
        const float cx = static_cast<float>(i % perRow), cy = static_cast<float>(i / perRow) * 0.75f;
        const float level = t->inUse ? 1.0f : 0.5f;
        if (t->isPbuffer())
            glColor4f(level, 0.0f, 0.0f, 1.0f);
        else
            glColor4f(0.0f, level, 0.0f, 1.0f);
        drawRect(cx, cy, cx + 1.0f, cy + 0.75f);
        if (t->textureName()) {
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
            drawTexturedQuad(t->textureName(), cx + 0.05f, cy + 0.05f, cx + 0.95f, cy + 0.7f);
        }
    }
    glPopMatrix();
}

void CUserInterface::key(int vk) {
    // Only the value 1 disables the menu, and then every key is ignored.
    if (setting("user/disablemenu", 0) == 1) return;
    if (vk == UI_KEY_BACK && setting("user/backspace_to_escape", 0) != 0) vk = UI_KEY_ESCAPE;
    switch (vk) {
    // With no window active, Return and Escape both open the main menu. With one active, Return
    // goes to it and Escape sends it fading out.
    case UI_KEY_RETURN:
        if (active_)
            active_->key(vk);
        else
            openMenu();
        break;
    case UI_KEY_ESCAPE:
        if (active_)
            closeActive();
        else
            openMenu();
        break;
    default:
        if (active_) active_->key(vk);
        break;
    }
}

void CUserInterface::onChar(char c) {
    if (active_) active_->onChar(c);
}

void CUserInterface::open(CWindow* window) {
    // The previous window goes to fading_ first, and the new one starts invisible and opening. A
    // null window just closes the active one.
    closeActive();
    active_ = window;
    if (active_) {
        active_->fade = 0.0f;
        active_->open = true;
    }
}

void CUserInterface::closeActive() {
    if (!active_) return;
    active_->open = false;
    // The window stays owned here, and render deletes it once isDead is true.
    fading_.add(active_);
    active_ = nullptr;
}

void CUserInterface::openMenu() { open(newMainMenu(*this)); }
