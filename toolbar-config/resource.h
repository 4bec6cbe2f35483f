#pragma once
// Resource identifiers of Plinthe Config.

#define IDD_PLINTHE_CONFIG 102

// Row icons; 133 is also the program's window icon.
#define IDI_TRACKINFO 133
#define IDI_NEXTTRACK 134
#define IDI_JUMPTOFILE 135
#define IDI_PLAYPAUSE 136
#define IDI_EQUALIZER 137
#define IDI_OPENFILE 138
#define IDI_MAINWINDOW 139
#define IDI_PREVIOUSTRACK 140
#define IDI_PLAYLIST 141
#define IDI_STOP 142
#define IDI_VISUALIZATION 143

#define IDC_BUTTON_LIST 1000
#define IDC_SHOW_BUTTON 1004
#define IDC_UP 1007
#define IDC_DOWN 1008
#define IDC_RESET 1009
