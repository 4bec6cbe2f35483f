#pragma once
#include <windows.h>

// The texts of the track display's title field in time mode.
namespace TrackText {

// The status word for a play state when no time can be shown:
// 1 "Changing", 3 "Paused", 4 "Winamp Off", anything else "Stopped".
const wchar_t* status(LPARAM state);

// "m:ss - m:ss" from a position and a length in milliseconds: the position is
// divided unsigned, the length signed; minutes are not padded, and the text is
// cut to 19 characters. 185000 and 245000 give "3:05 - 4:05".
void formatTime(WPARAM positionMs, LPARAM lengthMs, wchar_t (&out)[20]);

} // namespace TrackText
