#pragma once
// The settings dialog of aimp_veilwin.
#define IDD_OPTIONS 101
#define IDC_DELAY_LABEL 12
#define IDC_DELAY 1001
#define IDC_DELAY_SPIN 1003
#define IDC_ONTOP 1005
