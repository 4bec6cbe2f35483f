/*
 * Forwards the script commands to the engine's scene list and sequencer, fetching both anew
 * through engine() on every call so that a list or sequencer made or destroyed in between is
 * noticed. Scene indexes are turned into objects with get and back with indexOf. Scene, fade and
 * overlay kinds are checked here before anything is forwarded, since the sequencer's step raises
 * ZeltException for a scene of the wrong kind in a place.
 */
#include "script/SequencerHost.h"

#include "core/Engine.h"
#include "scene/SceneObject.h"
#include "script/ListScene.h"
#include "script/Sequencer.h"

namespace {
ListScene* list() { return engine().listScene; }
// The sequencer counts as absent while the list is, so a caller that passed this check may use
// list() unchecked.
CSequencer* sequencer() { return engine().listScene ? engine().sequencer : nullptr; }
} // namespace

bool SequencerHost::sceneCount(int& count) {
    if (!list()) return false;
    count = list()->getCount();
    return true;
}

ScriptHost::SceneType SequencerHost::sceneType(int index) {
    CSceneObject* scene = list() ? list()->get(index) : nullptr;
    if (!scene) return NONE;
    switch (scene->type()) {
    case CSceneObject::KIND_SCENE:
        return SCENE;
    case CSceneObject::KIND_FADE:
        return FADE;
    case CSceneObject::KIND_OVERLAY:
        return OVERLAY;
    default:
        return NONE;
    }
}

bool SequencerHost::sceneInfo(int index, const char* key, std::string& value) {
    CSceneObject* scene = list() ? list()->get(index) : nullptr;
    if (!scene || !key) return false;
    const char* text = scene->info(key);
    // A key the scene lacks still succeeds, with an empty value.
    value = text ? text : "";
    return true;
}

bool SequencerHost::pickScene(int& index) {
    if (!sequencer()) return false;
    // pickScene gives nullptr when nothing can be drawn; the index is whatever indexOf gives for
    // it.
    index = list()->indexOf(sequencer()->pickScene());
    return true;
}

bool SequencerHost::pickFade(int& index) {
    if (!sequencer()) return false;
    index = list()->indexOf(sequencer()->pickFade());
    return true;
}

bool SequencerHost::changeScene(int scene, int fade) {
    if (!sequencer()) return false;
    CSceneObject* s = list()->get(scene);
    CSceneObject* f = list()->get(fade);
    // Nothing changes unless both exist and are a scene and a fade.
    if (!s || !f || s->type() != CSceneObject::KIND_SCENE || f->type() != CSceneObject::KIND_FADE)
        return false;
    sequencer()->changeScene(s, f);
    return true;
}

bool SequencerHost::setLock(bool lock) {
    if (!sequencer()) return false;
    sequencer()->setLock(lock);
    return true;
}

bool SequencerHost::getLock(bool& lock) {
    if (!sequencer()) return false;
    lock = sequencer()->getLock();
    return true;
}

bool SequencerHost::currentScene(int& index) {
    if (!sequencer()) return false;
    CSequencer& s = *sequencer();
    // During a fade this reports the scene being faded to, the one the sequence will land on.
    index = list()->indexOf(s.next() ? s.next() : s.current());
    return true;
}

bool SequencerHost::addOverlay(int index) {
    CSceneObject* overlay = list() ? list()->get(index) : nullptr;
    if (!sequencer() || !overlay || overlay->type() != CSceneObject::KIND_OVERLAY) return false;
    sequencer()->addOverlay(index);
    return true;
}

bool SequencerHost::removeOverlay(int index) {
    CSceneObject* overlay = list() ? list()->get(index) : nullptr;
    if (!sequencer() || !overlay || overlay->type() != CSceneObject::KIND_OVERLAY) return false;
    sequencer()->removeOverlay(index);
    return true;
}

bool SequencerHost::overlayAt(int position, int& index) {
    if (!sequencer()) return false;
    // An empty position still succeeds, with -1.
    index = sequencer()->overlayAt(position);
    return true;
}

bool SequencerHost::findOverlay(int index, int& position) {
    if (!sequencer()) return false;
    position = sequencer()->findOverlay(index);
    return true;
}
