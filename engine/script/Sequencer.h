#pragma once
// The scene sequencer: the scene on screen, the scene being faded to, the
// running fade and the chain of active overlays. Once per frame it renders
// them and decides, by weighted chance and a countdown, when the next change
// starts. Scripts and the menu force changes, lock the automatic ones and
// switch overlays.
//
// An entry's weight is the number preference "prefs/" + its "file" text
// (default 10): its relative chance in a random choice and its mean play time
// in seconds. The sequencer holds references into the scene list and owns none
// of the scenes. Engine thread only.
#include "core/IntArray.h"

#include <functional>

class CSceneObject;
class CSettings;
class ListScene;

class CSequencer {
  public:
    // Uniform random integers from 0 to 32767.
    typedef std::function<int()> Random;

    // settings may be null (every weight is then 10).
    CSequencer(const ListScene& scenes, const CSettings* settings, Random random);
    CSequencer(const CSequencer&) = delete;
    CSequencer& operator=(const CSequencer&) = delete;

    // Renders the sequence and advances it by frameTime seconds (the engine's
    // smoothed frame time). A scene of the wrong kind in a place raises
    // ZeltException; errors of the scenes' rendering propagate.
    void step(float frameTime);

    // Forced change to a scene through a fade; the lock does not stop it.
    void changeScene(CSceneObject* scene, CSceneObject* fade);
    void changeSceneRandomFade(CSceneObject* scene);
    void changeFadeRandomScene(CSceneObject* fade);

    // Overlays by scene index. Adding an active overlay restarts it on top.
    void addOverlay(int index);
    void removeOverlay(int index);
    // The scene index at a position of the chain (bottom first), or -1.
    int overlayAt(int position) const;
    // The position of a scene index in the chain, or -1.
    int findOverlay(int index) const;
    int overlayCount() const { return overlays_.getCount(); }

    // Weighted draws: a "scene" other than the current one, a "fade" other
    // than the running one; nullptr when nothing can be drawn.
    CSceneObject* pickScene();
    CSceneObject* pickFade();
    // The entry's weight and a play time drawn from it (5 s for none).
    float weight(const CSceneObject* scene) const;
    float playTime(const CSceneObject* scene);

    void setLock(bool lock) { lock_ = lock; }
    bool getLock() const { return lock_; }

    CSceneObject* current() const { return current_; }
    CSceneObject* next() const { return next_; }
    CSceneObject* fade() const { return fade_; }
    float timeLeft() const { return timeLeft_; }
    // Current, next, running fade or active overlay.
    bool isShowing(const CSceneObject* scene) const;

  private:
    CSceneObject* pick(int type, const CSceneObject* excluded);
    float unitDraw(); // a draw from 0 to 32767 times the float nearest 1/32767
    void renderThroughOverlays(CSceneObject* bottom);
    void checkTypes() const;

    const ListScene& scenes_;
    const CSettings* settings_;
    Random random_;

    bool lock_ = false;
    IntArray overlays_; // scene indexes, bottom first
    CSceneObject* current_ = nullptr;
    CSceneObject* next_ = nullptr;
    CSceneObject* fade_ = nullptr;
    float timeLeft_ = 0.0f; // seconds to the next automatic change
    unsigned changes_ = 0;  // forced changes so far (a frame notices one made inside it)
};
