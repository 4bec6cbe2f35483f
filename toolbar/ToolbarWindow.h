#pragma once
#include "toolbar/DisplayPanel.h"
#include <commctrl.h>

// One row of the band's button table: the row index is the image index and the
// order of the fallback layout.
struct BandButton {
    const wchar_t* name; // registry value name and tooltip
    int iconId;
    int commandId;
    DWORD defaultValue; // layout value written at registration
};
extern const BandButton kBandButtons[11];

// Maps a button's command id to the player command it posts; 0 for ids that post
// nothing. PlayPause posts pause while the player plays or is paused.
int playerCommandFor(int commandId, LRESULT playState);

// The band's button bar: "TOOLBARWINDOW", a superclass of the stock toolbar,
// with the track display panel as its child. It also handles the messages of
// the band window, where the toolbar's WM_COMMAND notifications arrive.
class ToolbarWindow : public WindowObject {
  public:
    ~ToolbarWindow() override { destroyWindow(); }
    bool create(HINSTANCE instance, HWND bandWindow, const RECT& rect);

    // Messages of the band window; false when the band window should do the default.
    bool handleBandMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

    int buttonCount() const { return buttonCount_; }
    DisplayPanel& panel() { return panel_; }

  protected:
    LRESULT handleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

  private:
    void buildButtons();
    void reloadButtons();
    void insertButton(int row, int index);
    LRESULT onCommand(WPARAM wParam);

    HINSTANCE instance_ = nullptr;
    HWND player_ = nullptr; // last player window found, refreshed on every click
    HIMAGELIST images_ = nullptr;
    DisplayPanel panel_;
    HKEY key_ = nullptr;  // open only while the buttons are built
    int buttonCount_ = 0; // buttons inserted by the last build
};
