#pragma once
#include "toolbar/ToolbarWindow.h"

// The band's own window, a hidden child of the site's window. It owns the
// toolbar window, whose notifications it receives as its creation parent, and
// hands every message but its creation to the toolbar's handling.
class BandWindow : public WindowObject {
  public:
    ~BandWindow() override;
    bool create(HINSTANCE instance, HWND parent);
    void destroy();

    ToolbarWindow& toolbar() { return toolbar_; }

  protected:
    LRESULT handleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

  private:
    HINSTANCE instance_ = nullptr;
    ToolbarWindow toolbar_;
};

// Unregisters the window classes of the module (at unload).
void unregisterBandClasses(HINSTANCE instance);
