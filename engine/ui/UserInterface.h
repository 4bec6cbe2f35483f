#pragma once
// The on-screen interface's root: the font and frame textures, the on-screen
// display (frame rate, scene names, render targets) drawn over the scenes each
// frame, one active window (a menu page, the console or the credits) and the
// windows still fading out, and the routing of keys and typed characters.
//
// The engine makes it in winInit ("loading User Interface...") and kills it in
// winKill ("Kill UI"). It reads the engine's singletons (preferences, API
// block, sequencer, render-target pool) and works without any of them.
#include "core/PtrArray.h"
#include "ui/Panels.h"

class CSettings;

class CUserInterface {
  public:
    // Loads "ui/font_?.png" and "ui/window_?.png" through the texture library
    // (none loaded without one).
    CUserInterface();
    // Deletes every window and gives the two textures back.
    ~CUserInterface();
    CUserInterface(const CUserInterface&) = delete;
    CUserInterface& operator=(const CUserInterface&) = delete;

    // Once per drawn frame, after the scenes: the display and the windows.
    void render(float frameTime);
    // A key press (virtual-key code), before its key binding runs.
    void key(int vk);
    // A typed character, for the active window.
    void onChar(char c);

    // Closes the active window, then makes this one active (taking ownership).
    void open(CWindow* window);
    // The active window starts fading out; there is none active afterwards.
    void closeActive();
    // Opens a new main menu page.
    void openMenu();

    CWindow* active() const { return active_; }
    int fadingCount() const { return fading_.getCount(); }
    float frameRate() const { return frameRate_; }
    void setFrameRate(float rate) { frameRate_ = rate; }
    float lastFrameTime() const { return frameTime_; }
    const UiTextures& textures() const { return tex_; }

    // The frame-rate line of the display: the rate times ten, truncated, with
    // a point before its last digit ("59.8").
    static std::string frameRateText(float rate);
    // The next smoothed rate after a frame of frameTime seconds (unchanged for 0).
    static float smoothRate(float previous, float frameTime);

  private:
    void renderDisplay(float xExtent, float yExtent);
    void renderTargets(float xExtent, float yExtent);
    int setting(const char* key, int def) const;

    UiTextures tex_;
    CWindow* active_ = nullptr;
    PtrArray fading_; // CWindow*, owned
    float frameRate_ = 0.0f;
    float frameTime_ = 0.0f;
};
