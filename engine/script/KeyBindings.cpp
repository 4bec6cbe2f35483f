/*
 * Turns an input event code into a preference key and runs the command script stored under it.
 * keyBindingKey masks the code to nine bits and finds the table row with that code. It then writes
 * "key/" + row name + "+" for a press, or "-" when the KEY_RELEASE bit is set. keyHandle takes
 * that key, reads its text from engine().settings and hands it to engine().script, logging the
 * script and its result. Events with no row, and keys with no stored text, do nothing.
 */
#include "script/KeyBindings.h"

#include "core/Engine.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "script/Script.h"

#include <cstdio>

static const char kUnit[] = "keyhandle"; // the unit name in log lines, kept from its first release

// The Windows virtual-key names with their codes, except that VK_PRIOR and
// VK_NEXT carry each other's code (bindings for Page Up use VK_NEXT), and the
// three engine events.
static const KeyRow kKeys[KEY_TABLE_ROWS] = {
    {"VK_LBUTTON", 0x01, "Left mouse button"},
    {"VK_RBUTTON", 0x02, "Right mouse button"},
    {"VK_CANCEL", 0x03, "Control-break processing"},
    {"VK_MBUTTON", 0x04, "Middle mouse button (three-button mouse)"},
    {"VK_BACK", 0x08, "BACKSPACE key"},
    {"VK_TAB", 0x09, "TAB key"},
    {"VK_CLEAR", 0x0C, "CLEAR key"},
    {"VK_RETURN", 0x0D, "ENTER key"},
    {"VK_SHIFT", 0x10, "SHIFT key"},
    {"VK_CONTROL", 0x11, "CTRL key"},
    {"VK_MENU", 0x12, "ALT key"},
    {"VK_PAUSE", 0x13, "PAUSE key"},
    {"VK_CAPITAL", 0x14, "CAPS LOCK key"},
    {"VK_ESCAPE", 0x1B, "ESC key"},
    {"VK_SPACE", 0x20, "SPACEBAR"},
    {"VK_PRIOR", 0x22, "PAGE DOWN key"},
    {"VK_NEXT", 0x21, "PAGE UP key"},
    {"VK_END", 0x23, "END key"},
    {"VK_HOME", 0x24, "HOME key"},
    {"VK_LEFT", 0x25, "LEFT ARROW key"},
    {"VK_UP", 0x26, "UP ARROW key"},
    {"VK_RIGHT", 0x27, "RIGHT ARROW key"},
    {"VK_DOWN", 0x28, "DOWN ARROW key"},
    {"VK_SELECT", 0x29, "SELECT key"},
    {"VK_EXECUTE", 0x2B, "EXECUTE key"},
    {"VK_SNAPSHOT", 0x2C, "PRINT SCREEN key"},
    {"VK_INSERT", 0x2D, "INS key"},
    {"VK_DELETE", 0x2E, "DEL key"},
    {"VK_HELP", 0x2F, "HELP key"},
    {"VK_0", 0x30, "0 key"},
    {"VK_1", 0x31, "1 key"},
    {"VK_2", 0x32, "2 key"},
    {"VK_3", 0x33, "3 key"},
    {"VK_4", 0x34, "4 key"},
    {"VK_5", 0x35, "5 key"},
    {"VK_6", 0x36, "6 key"},
    {"VK_7", 0x37, "7 key"},
    {"VK_8", 0x38, "8 key"},
    {"VK_9", 0x39, "9 key"},
    {"VK_A", 0x41, "A key"},
    {"VK_B", 0x42, "B key"},
    {"VK_C", 0x43, "C key"},
    {"VK_D", 0x44, "D key"},
    {"VK_E", 0x45, "E key"},
    {"VK_F", 0x46, "F key"},
    {"VK_G", 0x47, "G key"},
    {"VK_H", 0x48, "H key"},
    {"VK_I", 0x49, "I key"},
    {"VK_J", 0x4A, "J key"},
    {"VK_K", 0x4B, "K key"},
    {"VK_L", 0x4C, "L key"},
    {"VK_M", 0x4D, "M key"},
    {"VK_N", 0x4E, "N key"},
    {"VK_O", 0x4F, "O key"},
    {"VK_P", 0x50, "P key"},
    {"VK_Q", 0x51, "Q key"},
    {"VK_R", 0x52, "R key"},
    {"VK_S", 0x53, "S key"},
    {"VK_T", 0x54, "T key"},
    {"VK_U", 0x55, "U key"},
    {"VK_V", 0x56, "V key"},
    {"VK_W", 0x57, "W key"},
    {"VK_X", 0x58, "X key"},
    {"VK_Y", 0x59, "Y key"},
    {"VK_Z", 0x5A, "Z key"},
    {"VK_LWIN", 0x5B, "Left Windows key (Microsoft Natural keyboard)"},
    {"VK_RWIN", 0x5C, "Right Windows key (Natural keyboard)"},
    {"VK_APPS", 0x5D, "Applications key (Natural keyboard)"},
    {"VK_NUMPAD0", 0x60, "Numeric keypad 0 key"},
    {"VK_NUMPAD1", 0x61, "Numeric keypad 1 key"},
    {"VK_NUMPAD2", 0x62, "Numeric keypad 2 key"},
    {"VK_NUMPAD3", 0x63, "Numeric keypad 3 key"},
    {"VK_NUMPAD4", 0x64, "Numeric keypad 4 key"},
    {"VK_NUMPAD5", 0x65, "Numeric keypad 5 key"},
    {"VK_NUMPAD6", 0x66, "Numeric keypad 6 key"},
    {"VK_NUMPAD7", 0x67, "Numeric keypad 7 key"},
    {"VK_NUMPAD8", 0x68, "Numeric keypad 8 key"},
    {"VK_NUMPAD9", 0x69, "Numeric keypad 9 key"},
    {"VK_MULTIPLY", 0x6A, "Multiply key"},
    {"VK_ADD", 0x6B, "Add key"},
    {"VK_SEPARATOR", 0x6C, "Separator key"},
    {"VK_SUBTRACT", 0x6D, "Subtract key"},
    {"VK_DECIMAL", 0x6E, "Decimal key"},
    {"VK_DIVIDE", 0x6F, "Divide key"},
    {"VK_F1", 0x70, "F1 key"},
    {"VK_F2", 0x71, "F2 key"},
    {"VK_F3", 0x72, "F3 key"},
    {"VK_F4", 0x73, "F4 key"},
    {"VK_F5", 0x74, "F5 key"},
    {"VK_F6", 0x75, "F6 key"},
    {"VK_F7", 0x76, "F7 key"},
    {"VK_F8", 0x77, "F8 key"},
    {"VK_F9", 0x78, "F9 key"},
    {"VK_F10", 0x79, "F10 key"},
    {"VK_F11", 0x7A, "F11 key"},
    {"VK_F12", 0x7B, "F12 key"},
    {"VK_F13", 0x7C, "F13 key"},
    {"VK_F14", 0x7D, "F14 key"},
    {"VK_F15", 0x7E, "F15 key"},
    {"VK_F16", 0x7F, "F16 key"},
    {"VK_F17", 0x80, "F17 key"},
    {"VK_F18", 0x81, "F18 key"},
    {"VK_F19", 0x82, "F19 key"},
    {"VK_F20", 0x83, "F20 key"},
    {"VK_F21", 0x84, "F21 key"},
    {"VK_F22", 0x85, "F22 key"},
    {"VK_F23", 0x86, "F23 key"},
    {"VK_F24", 0x87, "F24 key"},
    {"VK_NUMLOCK", 0x90, "NUM LOCK key"},
    {"VK_SCROLL", 0x91, "SCROLL LOCK key"},
    {"VK_ATTN", 0xF6, "Attn key"},
    {"VK_CRSEL", 0xF7, "CrSel key"},
    {"VK_EXSEL", 0xF8, "ExSel key"},
    {"VK_EREOF", 0xF9, "Erase EOF key"},
    {"VK_PLAY", 0xFA, "Play key"},
    {"VK_ZOOM", 0xFB, "Zoom key"},
    {"VK_PA1", 0xFD, "PA1 key"},
    {"VK_OEM_CLEAR", 0xFE, "Clear key"},
    {"ZELT_START", 0x100, "Vell Program Start"},
    {"ZELT_STOP", 0x101, "Vell Program Stop"},
    {"ZELT_FRAME", 0x102, "Frame Rendered"},
};

// Hands out the static table itself, so the pointer stays valid for the whole program and its
// KEY_TABLE_ROWS rows keep their order.
const KeyRow* keyTable() { return kKeys; }

std::string keyBindingKey(int eventCode) {
    // The mask 0x1FF keeps the key codes and the engine events (0x100 to 0x102) and drops
    // KEY_RELEASE (0x200), so a release of F1, 0x270, looks up 0x70.
    int code = eventCode & 0x1FF;
    for (const KeyRow& row : kKeys) {
        if (row.code != code) continue;
        // A row name fits in 32 bytes, so "key/" + name + sign stays far below 256 bytes and
        // snprintf never cuts it.
        char key[256];
        // Worked case: F1 pressed (0x70) gives "key/VK_F1+", F1 released (0x270) gives
        // "key/VK_F1-", and KEY_ZELT_FRAME (0x102) without the release bit gives
        // "key/ZELT_FRAME+". Each code appears in at most one row, so 0x22 always finds VK_PRIOR
        // and gives "key/VK_PRIOR+".
        std::snprintf(key, sizeof key, "key/%s%c", row.name, (eventCode & KEY_RELEASE) ? '-' : '+');
        return key;
    }
    // Codes without a row, such as 0x0A, give the empty text, which keyHandle reads as nothing to
    // do.
    return "";
}

void keyHandle(int eventCode) {
    CSettings* settings = engine().settings;
    CScript* script = engine().script;
    // Both are read on each call rather than kept, so events that arrive before the interpreter or
    // settings exist, or after they are gone, pass quietly.
    if (!settings || !script) return;
    std::string key = keyBindingKey(eventCode);
    if (key.empty()) return;
    // A copy: the interpreter trims its text in place, and the stored value
    // may change while the script runs (setinfo on its own key).
    std::string binding = settings->getString(key.c_str(), "");
    // A missing key and an empty stored text read the same, because the default given to getString
    // is the empty text.
    if (binding.empty()) return;
    logInfo(SRCPOS, "Executing key script", binding.c_str());
    // run evaluates its own copy of binding and frees the interpreter's result. An exception
    // leaves keyHandle here, before the second log line.
    std::string result = script->run(binding.c_str());
    logInfo(SRCPOS, "Result", result.c_str());
}
