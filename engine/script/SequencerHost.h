#pragma once
// The script commands' view of the engine's scene list and sequencer
// (engine().listScene, engine().sequencer). Each call answers false while the
// object it needs is absent (before start-up made it, after shut-down killed
// it), so the commands fail instead of acting on nothing. The engine's own
// host adds the screen and the request word to this.
#include "script/ScriptHost.h"

class SequencerHost : public ScriptHost {
  public:
    bool sceneCount(int& count) override;
    SceneType sceneType(int index) override;
    bool sceneInfo(int index, const char* key, std::string& value) override;

    bool pickScene(int& index) override;
    bool pickFade(int& index) override;
    bool changeScene(int scene, int fade) override;
    bool setLock(bool lock) override;
    bool getLock(bool& lock) override;
    bool currentScene(int& index) override;
    bool addOverlay(int index) override;
    bool removeOverlay(int index) override;
    bool overlayAt(int position, int& index) override;
    bool findOverlay(int index, int& position) override;
};
