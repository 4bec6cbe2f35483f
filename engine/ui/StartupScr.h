#pragma once
// The start-up screen: a logo, two status lines and a progress bar, drawn and
// presented at each step of the engine's start-up (no frame loop runs yet),
// from images compiled into the engine since the texture library is not there
// yet. After start-up it lies over the visuals for a short fade-out. The
// credits window, opened from the main menu, lives here too.
#include <chrono>
#include <functional>
#include <string>

#include "ui/Panels.h"

class CSettings;

class CStartupScreen {
  public:
    enum { TEXT_MAX = 255 };
    enum { PROGRESS_INTERVAL_MS = 25 };
    enum Logo { LOGO_DEFAULT = 0, LOGO_A = 1, LOGO_B = 2 };

    // Presenting, after the screen is drawn: flush, swap the window's buffers
    // and handle its waiting messages (the engine's; tests pass their own).
    typedef std::function<void()> Present;

    // Uploads the chosen logo and the font; the status reads "Loading...".
    CStartupScreen(const CSettings* settings, Present present);
    // Logs "Freeing StartupScr Textures." and deletes both textures.
    ~CStartupScreen();
    CStartupScreen(const CStartupScreen&) = delete;
    CStartupScreen& operator=(const CStartupScreen&) = delete;

    void status(const char* text);
    void status2(const char* line1, const char* line2);
    // A step's progress: drawn and presented when the bar appears, later only
    // once the last frame is PROGRESS_INTERVAL_MS old (the state is kept
    // either way).
    void progress(const char* text, float fraction);
    // Draws the screen with this alpha over whatever is in the frame.
    void draw(float alpha);

    // "user/quarnislogo" 101 gives logo B, else "user/tavrellogo" 101 logo A.
    static Logo chooseLogo(const CSettings* settings);
    // The progress bar's end in the 1.8-wide box, from the box's left edge.
    static float barEnd(float fraction) { return 0.01f + 1.78f * fraction; }

    const std::string& line1() const { return line1_; }
    const std::string& line2() const { return line2_; }
    float progressValue() const { return progress_; }
    Logo logo() const { return logo_; }
    unsigned logoTexture() const { return logoTex_; }
    unsigned fontTexture() const { return fontTex_; }
    int presented() const { return presented_; }

  private:
    using Clock = std::chrono::steady_clock;
    void present();

    Present presentFn_;
    Logo logo_;
    unsigned logoTex_ = 0;
    unsigned fontTex_ = 0;
    std::string line1_ = "Loading...";
    std::string line2_;
    float progress_ = -1.0f; // below 0: no bar
    int presented_ = 0;
    Clock::time_point lastPresent_;
};

// The credits: a tall picture that rises over the screen in 32 seconds, then
// closes itself.
class CCredits : public CWindow {
  public:
    explicit CCredits(CUserInterface& ui);
    ~CCredits() override;
    void render(float f) override;
    void key(int vk) override;

    float scroll = 0.0f;

  private:
    unsigned texture_ = 0;
};
