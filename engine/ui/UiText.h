#pragma once
// The interface's texts that need no drawing: the number text of the display
// and the sound page, and the menu's description files with the rows of every
// page. Portable and free of GL, so the fuzz tree builds it too.
#include <string>
#include <vector>

class CSettings;

// A number as the interface writes it: times ten, truncated toward zero (in
// single precision), in decimal with a point before its last digit: 59.83 ->
// "59.8", 0.5 -> ".5", 0 -> ".0", -0.5 -> "-.5".
std::string tenthsText(float value);

// One item of a description file: type (upper case), label, target, data.
struct MenuItem {
    std::string type, label, target, data;
};
// A description file's text: the title (line 1) and one item per further line.
struct MenuFile {
    std::string title;
    std::vector<MenuItem> items;
};
MenuFile parseMenuFile(const std::string& text);
// The row an item shows (CHOOSE rows read the preferences; settings may be null).
std::string menuItemRow(const MenuItem& item, const CSettings* settings);

// CHOOSE items. The current option's index (-1 when the keys' texts match
// none), the option count, the row, and a move to another option (true when
// that option exists and its values were stored).
int chooseIndex(const std::string& keys, const std::string& options, const CSettings* settings);
int chooseCount(const std::string& options);
std::string chooseRow(const std::string& label, const std::string& keys, const std::string& options,
                      const CSettings* settings);
bool chooseApply(const std::string& keys, const std::string& options, int index, CSettings& settings);

// Rows of the overlay page ("( )Name" or "(2)Name") and the scenes page.
std::string overlayRow(int chainPosition, const char* name);
std::string scenesRow(int type, const char* name, float weight);
// A weight after Left (up = false) or Right, kept within 0..200.
float stepWeight(float weight, bool up);

// The sound page's setting rows.
struct SoundRow {
    const char* label;
    const char* key;
    float step, min, max;
};
enum { SOUND_ROWS = 9, SOUND_BACK_ROW = 10 };
const SoundRow* soundRows();
std::string soundRowText(const char* label, float value);
// Lowers or raises the row's value by its step and stores it, then stores the
// clamped value when it left the row's range. Returns the value kept.
float soundRowStep(const SoundRow& row, bool up, CSettings& settings);
