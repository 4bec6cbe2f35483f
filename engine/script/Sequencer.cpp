/*
 * Picks scenes and fades from the scene list by weight, plays each scene for a time derived from
 * its weight, then fades to the next one, with active overlays stacked on top of whatever is
 * rendered. step runs once per frame: it fills an empty current scene, then renders either the
 * fade (inputs current and next) or the current scene alone through the overlay chain. Once the
 * play time runs out and no lock is set, it starts a random fade. changeScene forces a change and
 * bumps changes_, which step compares to spot a change made during its own render. Overlays are
 * kept as list indexes, chained in order and dropped when finished.
 */
#include "script/Sequencer.h"

#include <cstdio>
#include <vector>

#include "core/Log.h"
#include "core/Settings.h"
#include "core/ZeltException.h"
#include "scene/SceneObject.h"
#include "script/ListScene.h"

static const char kUnit[] = "Sequencer";

namespace {
// Draws are multiplied by this, so a draw of 32767 maps to 1.0.
const float kInv32767 = 1.0f / 32767.0f; // the single-precision constant nearest to 1/32767
const float kNoScenePlayTime = 5.0f;

// "null" stands in for a missing scene or key, so log lines and preference keys always get text.
const char* infoOf(const CSceneObject* scene, const char* key) {
    const char* text = scene ? scene->info(key) : nullptr;
    return text ? text : "null";
}
const char* nameOf(const CSceneObject* scene) { return infoOf(scene, "name"); }
const char* fileNameOf(const CSceneObject* scene) { return infoOf(scene, "filename"); }
} // namespace

CSequencer::CSequencer(const ListScene& scenes, const CSettings* settings, Random random)
    : scenes_(scenes), settings_(settings), random_(std::move(random)) {}

// The weight is the preference "prefs/" plus the scene's "file" info; with no such preference, or
// no settings at all, it is 10.
float CSequencer::weight(const CSceneObject* scene) const {
    char key[CSettings::TEXT_MAX + 1];
    std::snprintf(key, sizeof key, "prefs/%s", infoOf(scene, "file"));
    return settings_ ? settings_->getFloat(key, 10.0f) : 10.0f;
}

float CSequencer::unitDraw() { return static_cast<float>(random_()) * kInv32767; }

// For a draw of 0.25 and weight 10 this gives (0.25 + 0.5) * 10 = 7.5, in the units step subtracts
// frameTime from.
float CSequencer::playTime(const CSceneObject* scene) {
    if (!scene) return kNoScenePlayTime;
    return (unitDraw() + 0.5f) * weight(scene);
}

// The candidates are walked in list order, each taking its weight's share of
// the draw. A draw that lands at or beyond the total (rounding, or the top
// draw) takes the last candidate with a positive weight rather than none.
CSceneObject* CSequencer::pick(int type, const CSceneObject* excluded) {
    struct Candidate {
        CSceneObject* scene;
        float weight;
    };
    std::vector<Candidate> candidates;
    float total = 0.0f;
    for (int i = 0; i < scenes_.getCount(); ++i) {
        CSceneObject* scene = scenes_.get(i);
        if (scene->type() != type || scene == excluded) continue;
        float w = weight(scene);
        candidates.push_back({scene, w});
        total += w;
    }
    if (candidates.empty()) return nullptr;
    // Example: weights 2, 0, 3 (total 5) and a unit draw of 0.5 give r = 2.5; the first leaves
    // 0.5, the zero weight leaves 0.5, and the third takes it since 0.5 - 3 < 0.
    float r = static_cast<float>(random_()) * total * kInv32767;
    CSceneObject* lastPositive = nullptr;
    for (const Candidate& c : candidates) {
        if (r - c.weight < 0.0f) return c.scene;
        r -= c.weight;
        if (c.weight > 0.0f) lastPositive = c.scene;
    }
    return lastPositive;
}

CSceneObject* CSequencer::pickScene() { return pick(CSceneObject::KIND_SCENE, current_); }
CSceneObject* CSequencer::pickFade() { return pick(CSceneObject::KIND_FADE, fade_); }

// Throws when a slot holds an entry of the wrong kind, before any of them is rendered.
void CSequencer::checkTypes() const {
    if (fade_ && fade_->type() != CSceneObject::KIND_FADE)
        throw ZeltException("Current fade is NOT of class [Fader]", nameOf(fade_));
    if (current_ && current_->type() != CSceneObject::KIND_SCENE)
        throw ZeltException("Current scene is NOT of class [Scene]", nameOf(current_));
    if (next_ && next_->type() != CSceneObject::KIND_SCENE)
        throw ZeltException("Next scene is NOT of class [Scene]", nameOf(next_));
}

void CSequencer::step(float frameTime) {
    checkTypes();

    // An empty current slot is refilled each frame until a scene exists; that scene is reset and
    // timed at once.
    if (!current_) {
        current_ = pickScene();
        if (current_) current_->reset();
        timeLeft_ = playTime(current_);
    }

    bool rendered = false;
    if (current_ && fade_) {
        if (!next_) {
            next_ = pickScene();
            logInfo(SRCPOS, "New Scene", nameOf(next_));
            if (next_) next_->reset();
        }
        // Without a next scene the fade stays pending and the current scene plays on.
        if (next_) {
            CSceneObject* fade = fade_;
            // Snapshot of the change counter, compared after rendering.
            unsigned changes = changes_;
            fade->setInput(CSceneObject::SLOT_A, current_);
            fade->setInput(CSceneObject::SLOT_B, next_);
            renderThroughOverlays(fade);
            rendered = true;
            // A change forced from inside the frame (a scene's script) has
            // already replaced this fade; its end is no longer ours to handle.
            if (changes == changes_ && fade->isFinished()) {
                logInfo(SRCPOS, "Fader Ended", nameOf(fade));
                current_->end();
                current_ = next_;
                next_ = nullptr;
                fade->end();
                fade_ = nullptr;
                timeLeft_ = playTime(current_);
            }
        }
    }

    // The current scene alone counts down its time; a finished scene sets the time below zero so a
    // fade can start in this same step.
    if (current_ && !rendered) {
        CSceneObject* scene = current_;
        renderThroughOverlays(scene);
        timeLeft_ -= frameTime;
        if (scene->isFinished()) timeLeft_ = -1.0f;
    }

    // Only the fade is chosen here; its next scene is picked on the following step.
    if (timeLeft_ < 0.0f && !fade_ && !lock_) {
        fade_ = pickFade();
        if (fade_) {
            fade_->reset();
            logInfo(SRCPOS, "Fader Started", nameOf(fade_));
        }
    }
}

// Each overlay takes the layer below it as input, and only the top of the chain is rendered.
void CSequencer::renderThroughOverlays(CSceneObject* bottom) {
    CSceneObject* top = bottom;
    for (int i = 0; i < overlays_.getCount(); ++i) {
        CSceneObject* overlay = scenes_.get(overlays_.get(i));
        ZELT_ASSERT(overlay && overlay->type() == CSceneObject::KIND_OVERLAY);
        overlay->setInput(CSceneObject::SLOT_A, top);
        top = overlay;
    }
    top->render(false);
    // Finished overlays are removed after the render; the index advances only when nothing was
    // removed.
    for (int i = 0; i < overlays_.getCount();) {
        int index = overlays_.get(i);
        CSceneObject* overlay = scenes_.get(index);
        if (overlay && overlay->isFinished())
            removeOverlay(index); // the next one moved down into position i
        else
            ++i;
    }
}

// A missing or wrong-kind entry leaves everything unchanged; changeSceneRandomFade thus does
// nothing when pickFade finds no fade.
void CSequencer::changeScene(CSceneObject* scene, CSceneObject* fade) {
    if (!scene || !fade || scene->type() != CSceneObject::KIND_SCENE ||
        fade->type() != CSceneObject::KIND_FADE)
        return;
    ++changes_;
    if (fade_) {
        logInfo(SRCPOS, "Fader Terminated Early", nameOf(fade_));
        // A fade still waiting for its next scene leaves the current scene as
        // it is: there is nothing to fade to, so nothing to cut short.
        if (next_) {
            if (current_) current_->end();
            current_ = next_;
            next_ = nullptr;
        }
        fade_->end();
        fade_ = nullptr;
        timeLeft_ = playTime(current_);
    }
    // The running fade was already cut short above, so asking for the current scene just ends any
    // fade and schedules nothing.
    if (scene == current_) {
        logInfo(SRCPOS, "Scene Already Active", nameOf(scene));
        return;
    }
    fade_ = fade;
    fade->reset();
    logInfo(SRCPOS, "Fader Chosen", nameOf(fade));
    logInfo(SRCPOS, "Scene Chosen", nameOf(scene));
    next_ = scene;
    scene->reset();
}

void CSequencer::changeSceneRandomFade(CSceneObject* scene) { changeScene(scene, pickFade()); }
void CSequencer::changeFadeRandomScene(CSceneObject* fade) { changeScene(pickScene(), fade); }

void CSequencer::addOverlay(int index) {
    CSceneObject* overlay = scenes_.get(index);
    if (!overlay || overlay->type() != CSceneObject::KIND_OVERLAY) return;
    // Adding an overlay already in the chain moves it to the top and restarts it.
    if (findOverlay(index) >= 0) removeOverlay(index);
    overlay->reset();
    overlays_.add(index);
    logInfo(SRCPOS, "Overlay Added", fileNameOf(overlay));
}

void CSequencer::removeOverlay(int index) {
    int position = findOverlay(index);
    if (position < 0) return;
    CSceneObject* overlay = scenes_.get(index);
    if (overlay) overlay->end();
    overlays_.removeAt(position);
    logInfo(SRCPOS, "Overlay Removed", fileNameOf(overlay));
}

// Out-of-range positions answer -1 instead of reading the list.
int CSequencer::overlayAt(int position) const {
    return position >= 0 && position < overlays_.getCount() ? overlays_.get(position) : -1;
}

int CSequencer::findOverlay(int index) const { return overlays_.find(index); }

// Overlays are matched through their list index, since the chain stores indexes rather than
// entries.
bool CSequencer::isShowing(const CSceneObject* scene) const {
    if (!scene) return false;
    if (scene == current_ || scene == next_ || scene == fade_) return true;
    return findOverlay(scenes_.indexOf(scene)) >= 0;
}
