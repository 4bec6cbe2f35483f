#include "toolbar-config/ConfigDialog.h"

// Plinthe Config: shows its dialog and ends when the dialog closes.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX icc = {};
    icc.dwSize = sizeof icc;
    icc.dwICC = ICC_LISTVIEW_CLASSES;
    InitCommonControlsEx(&icc);
    ConfigDialog dialog;
    dialog.runModal(instance);
    return 0;
}
