#pragma once
// Key bindings: key presses and releases in the render window, and the three
// engine events, run the command script stored under "key/" + key name + "+"
// (press, engine event) or "-" (release), such as "key/VK_F1+".
#include <string>

enum {
    KEY_RELEASE = 0x200,    // added to the virtual-key code of a released key
    KEY_ZELT_START = 0x100, // end of engine start-up
    KEY_ZELT_STOP = 0x101,  // beginning of engine shut-down
    KEY_ZELT_FRAME = 0x102, // every frame, before the sequencer renders
};

struct KeyRow {
    char name[32];
    int code;
    char description[256]; // reference text only
};

enum { KEY_TABLE_ROWS = 121 };
const KeyRow* keyTable(); // KEY_TABLE_ROWS rows in their fixed order

// The preference key of an event code ("key/VK_F1+"), or the empty text when
// the key code (event AND 0x1FF) has no row.
std::string keyBindingKey(int eventCode);

// Runs the binding of an event: a virtual-key code for WM_KEYDOWN (repeats
// included), the code + KEY_RELEASE for WM_KEYUP, or a KEY_ZELT_* event.
// Reads engine().settings and evaluates with engine().script; does nothing
// when either is absent or the binding is empty. Exceptions of the interpreter
// (assertion failures) pass to the caller, which must not let them into the host.
void keyHandle(int eventCode);
