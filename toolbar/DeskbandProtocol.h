#pragma once
// What the desk band and its configuration program agree on: where the button
// layout lives in the registry and how a running band is asked to rebuild.

// The band's class key and the layout values under it (HKEY_CLASSES_ROOT).
#define DESKBAND_CLSID_TEXT "{FC48DD8E-6204-4DF7-A156-C65E3FAE50B0}"
#define DESKBAND_VARIABLES_KEY "CLSID\\" DESKBAND_CLSID_TEXT "\\Variables"
#define DESKBAND_VARIABLES_KEY_W L"CLSID\\{FC48DD8E-6204-4DF7-A156-C65E3FAE50B0}\\Variables"

// The band's toolbar window, found by class and caption.
#define DESKBAND_TOOLBAR_CLASS "TOOLBARWINDOW"
#define DESKBAND_TOOLBAR_TEXT "Plinthe"

// Rebuild the buttons from the registry (wParam 0, lParam 0). The number is the
// stock toolbar's TB_GETMETRICS as well; the band rebuilds only when lParam is 0.
enum { WMU_RELOADBUTTONS = 0x0400 + 101 };

// Number of buttons the band knows; layout values 1..11 place a button.
enum { DESKBAND_BUTTON_COUNT = 11 };
