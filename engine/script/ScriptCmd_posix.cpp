// The player commands' POSIX half: there is no player window here, so every
// player command fails.
#include "script/ScriptCmd.h"

bool playerCaption(std::string&) { return false; }
bool playerCommand(int) { return false; }
bool playerUser(int, int, int&) { return false; }
