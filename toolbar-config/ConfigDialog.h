#pragma once
#include <windows.h>
#include <commctrl.h>

// The one dialog of Plinthe Config: the band's eleven buttons in a list, in
// their current order with their visibility; Up/Down move a row, the check box
// shows or hides it, Save writes the layout values and Reset/Reload asks a
// running band to rebuild and reads the list again.
class ConfigDialog {
  public:
    // Shows the dialog modally; returns when it closes.
    INT_PTR runModal(HINSTANCE instance);
    // The same dialog, modeless (for a caller with its own message loop).
    HWND createModeless(HINSTANCE instance, HWND owner);

    HWND hwnd() const { return hwnd_; }

  private:
    static INT_PTR CALLBACK dialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    INT_PTR handleMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    void onInitDialog();
    void onCommand(int id);
    void onListClick();
    void onShowButton();
    void moveMarkedRow(int delta);
    void onSave();
    void onReset();
    void fillList();
    void setRow(int position, int tableRow, int shownFlag);
    void swapRows(int a, int b);
    void paintIconic();

    HWND list() const { return GetDlgItem(hwnd_, 1000); }

    HWND hwnd_ = nullptr;
    HINSTANCE instance_ = nullptr;
    bool modal_ = false;
    HIMAGELIST images_ = nullptr;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
};

// One row of the program's button table.
struct ConfigButton {
    const char* registryName;
    const char* displayName;
    int iconId;
};
extern const ConfigButton kConfigButtons[11];
