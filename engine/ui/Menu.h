#pragma once
// The menu: the main page with its spinning cube, pages described by the
// files of data\menu\, the overlay page, the scenes-and-fades page and the
// sound page. Each page is a window with a frame and a list, built when it is
// opened from the state of that moment; moving between pages opens a new page
// in place of the current one.
#include <string>
#include <vector>

#include "ui/Panels.h"
#include "ui/UiText.h"

class CUserInterface;

CWindow* newMainMenu(CUserInterface& ui);
CWindow* newDescriptionPage(CUserInterface& ui, const char* pageName);
CWindow* newOverlayPage(CUserInterface& ui);
CWindow* newScenesPage(CUserInterface& ui);
CWindow* newSoundPage(CUserInterface& ui);

// The main menu's items, in order ("Lock Scene" reads "Unlock Scene" while locked).
std::vector<std::string> mainMenuRows(bool locked);
