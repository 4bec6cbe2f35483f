#pragma once
// What the script commands ask of the rest of the engine: the scene list, the
// sequencer, the screen and the engine request word. The interpreter holds one
// ScriptHost (CScript::setHost); the engine's lifecycle sets it once those
// subsystems exist.
//
// Every call answers false when it cannot be done, and the command then fails
// ("?" and "SCRIPT ERROR : NULL RETURNED"). The base class answers false to
// everything, so an implementation overrides only what its program has: an
// engine without a scene list overrides no scene call and its scene commands
// fail honestly instead of pretending.
//
// The commands check argument counts, index ranges (against sceneCount) and
// entry types (sceneType) before they call the entry operations, so those
// receive valid indexes only. Weights and scene settings are preferences the
// commands read and write themselves through the "file" information.
#include <string>

class ScriptHost {
  public:
    enum SceneType { NONE = 0, SCENE = 1, FADE = 2, OVERLAY = 3 };

    virtual ~ScriptHost() = default;

    // Scene list.
    virtual bool sceneCount(int& count) { return (void)count, false; }
    // Entry type; NONE for an index outside the list.
    virtual SceneType sceneType(int index) { return (void)index, NONE; }
    // The entry's information text for key ("name", "file", "filename"...);
    // the empty text when it has none.
    virtual bool sceneInfo(int index, const char* key, std::string& value) {
        return (void)index, (void)key, (void)value, false;
    }
    // Discards the entry's program and loads it again from its "filename"; a
    // load error is the fatal error "Exception Caught :" + text, detail the path.
    virtual bool reloadScene(int index) { return (void)index, false; }
    // Asks the scene's program for a tweak value; a scene without a suitable
    // tweak function logs the scene library's message and gives 0 (true).
    virtual bool getTweak(int index, int tweak, float& value) {
        return (void)index, (void)tweak, (void)value, false;
    }
    virtual bool setTweak(int index, int tweak, float value) {
        return (void)index, (void)tweak, (void)value, false;
    }

    // Sequencer. pickScene/pickFade draw by weight (never the current scene,
    // never the running fade) and give an index or -1; they change nothing.
    // changeScene receives a "scene" and a "fade" entry; the lock does not
    // stop it. addOverlay restarts an active overlay on top of the chain.
    virtual bool pickScene(int& index) { return (void)index, false; }
    virtual bool pickFade(int& index) { return (void)index, false; }
    virtual bool changeScene(int scene, int fade) { return (void)scene, (void)fade, false; }
    virtual bool setLock(bool lock) { return (void)lock, false; }
    virtual bool getLock(bool& lock) { return (void)lock, false; }
    // The scene being faded to while a change is under way, else the current
    // scene; -1 when there is none.
    virtual bool currentScene(int& index) { return (void)index, false; }
    virtual bool addOverlay(int index) { return (void)index, false; }
    virtual bool removeOverlay(int index) { return (void)index, false; }
    virtual bool overlayAt(int position, int& index) { return (void)position, (void)index, false; }
    virtual bool findOverlay(int index, int& position) { return (void)index, (void)position, false; }

    // Screen. The commands check the names first. screenshot saves the render
    // window's frame under the name, the format following the extension;
    // largeScreenshot records it as the pending full-resolution screenshot
    // (a later one replaces it); miniScreenshot scales the frame bilinearly to
    // width x height, deletes any file at the path and saves a JPEG there.
    // Saving has no failure result: an unwritable path still answers true.
    virtual bool screenshot(const char* file) { return (void)file, false; }
    virtual bool largeScreenshot(const char* file) { return (void)file, false; }
    virtual bool miniScreenshot(const char* file, int width, int height) {
        return (void)file, (void)width, (void)height, false;
    }

    // Engine request word: sets the request to 2 (toggle full screen) and
    // answers true, or answers false when a request is already pending.
    virtual bool requestFullScreenToggle() { return false; }
};
