#pragma once
// Resource identifiers of Marlo Deskband.

// Button icons, 72 x 72, 24-bit.
#define IDI_STOP 201
#define IDI_TRACKINFO 203
#define IDI_NEXTTRACK 204
#define IDI_PLAYPAUSE 205
#define IDI_OPENFILE 206
#define IDI_PREVIOUSTRACK 207
#define IDI_JUMPTOFILE 211
#define IDI_MAINWINDOW 214
#define IDI_EQUALIZER 215
#define IDI_PLAYLIST 216
#define IDI_VISUALIZATION 217

// Button command identifiers (WM_COMMAND from the toolbar).
#define ID_NEXTTRACK 102
#define ID_PLAYPAUSE 103
#define ID_PLAYLIST 104
#define ID_TRACKINFO 105
#define ID_STOP 106
#define ID_PREVIOUSTRACK 107
#define ID_JUMPTOFILE 108
#define ID_OPENFILE 117
#define ID_MAINWINDOW 119
#define ID_EQUALIZER 120
#define ID_VISUALIZATION 121

// Child window identifiers of the display panel.
#define IDC_POSITION_SLIDER 112
#define IDC_TRACK_TITLE 113
#define IDC_DISPLAY_PANEL 116
