#pragma once
#include "toolbar/WindowObject.h"

// Private messages of the track display.
enum {
    WMU_REFRESH = 0x0400 + 102,     // panel: query the player; slider/title: show (wParam, lParam)
    WMU_SETTRACKING = 0x0400 + 105, // panel: updating := lParam
};

// The position slider: a superclass of the stock trackbar that seeks on release.
class TrackSlider : public WindowObject {
  public:
    ~TrackSlider() override { destroyWindow(); }
    bool create(HINSTANCE instance, HWND panel);

  protected:
    LRESULT handleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

  private:
    void onSetFocus();
};

// The one-line title field: a read-only superclass of the stock edit control
// showing times or status words (time mode) or the player's caption (title mode).
class TrackTitle : public WindowObject {
  public:
    ~TrackTitle() override { destroyWindow(); }
    bool create(HINSTANCE instance, HWND panel, HFONT font);
    bool titleMode() const { return mode_ != FALSE; }

  protected:
    LRESULT handleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

  private:
    void showText(WPARAM wParam, LPARAM lParam);

    BOOL mode_ = FALSE;          // FALSE: time mode; otherwise title mode
    HWND titlePlayer_ = nullptr; // player window read in title mode
    friend class DisplayPanel;
};

// The display panel right of the band's buttons: slider and title field,
// polling the player every 200 ms while visible.
class DisplayPanel : public WindowObject {
  public:
    ~DisplayPanel() override { destroyWindow(); }
    bool create(HINSTANCE instance, HWND toolbar, int x, int y, int width, int height);
    void show(HWND player);
    void hide();
    bool visible() const { return hwnd() && IsWindowVisible(hwnd()); }

    enum { kTimerId = 114, kTimerPeriodMs = 200 };

  protected:
    LRESULT handleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

  private:
    void refresh();
    LRESULT onNotify(NMHDR* header);

    HINSTANCE instance_ = nullptr;
    TrackSlider slider_;
    TrackTitle title_;
    HWND player_ = nullptr; // current player window, refreshed by every tick
    BOOL updating_ = FALSE; // TRUE: timer ticks refresh the display
    HFONT font_ = nullptr;
};
