#pragma once
// The script command library and the text conventions its commands share.
#include <string>

class CScript;

// The largest thumbnail side "network/thumbx" and "network/thumby" may ask for.
enum { THUMB_MAX = 1024 };

// Registers the 55 commands, in their fixed order.
void registerScriptCommands(CScript& script);

// A single-precision result as text: 16 significant digits of its double
// value, trailing zeros dropped but the point kept ("3.", "0.25"); exponent
// form below 0.1 and from 1e16 up with a signed three-digit exponent
// ("6.25e-002"). Zero is "0.", infinities "inf" and "-inf", NaN "nan". Our own
// digits, so both builds write the same text.
std::string scriptFormatNumber(float value);

// Integer and number arguments, read as C's atoi and atof read decimal text
// (leading white space, sign, digits; anything else ends the number; no digits
// reads as 0). Integers saturate at the int range; numbers are single precision.
int scriptAtoi(const char* text);
float scriptAtof(const char* text);

// The track text of a player caption: the caption cut before its last
// "- Winamp" (any letter case) with the blanks before the cut dropped; the
// empty text when there is no "- Winamp".
std::string winampSongTitle(const char* caption);

// A file name that stays inside its directory: not empty, no ".." component,
// no drive or other colon, not rooted.
bool scriptNameStaysInside(const char* name);

// True when a line that came over the network may not change this preference:
// the keys under "network/" (the server's own settings) and "key/" (bindings,
// which run later as local lines).
bool scriptKeyLockedFromNetwork(const char* key);

// The player window (the host's window handle when set, else the window of
// class "Winamp v1.x"). The POSIX half has no player: every call answers false.
bool playerCaption(std::string& caption);         // at most 2047 characters
bool playerCommand(int id);                       // WM_COMMAND id, posted
bool playerUser(int code, int data, int& answer); // WM_USER, 1 s time-out
