#pragma once
// The menu: the main page with its spinning cube, pages described by the
// files of data\menu\, the overlay page, the scenes-and-fades page and the
// sound page. Each page is a window with a frame and a list, built when it is
// opened from the state of that moment; moving between pages opens a new page
// in place of the current one.
#include <string>
#include <vector>

#include "ui/Panels.h"

class CSettings;
class CUserInterface;

CWindow* newMainMenu(CUserInterface& ui);
CWindow* newDescriptionPage(CUserInterface& ui, const char* pageName);
CWindow* newOverlayPage(CUserInterface& ui);
CWindow* newScenesPage(CUserInterface& ui);
CWindow* newSoundPage(CUserInterface& ui);

// The main menu's items, in order ("Lock Scene" reads "Unlock Scene" while locked).
std::vector<std::string> mainMenuRows(bool locked);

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
