/*
 * Gives the track display its status word and its "m:ss - m:ss" time text; formatTime formats into
 * a narrow buffer with snprintf, then widens it character by character into the caller's 20-slot
 * array.
 */
#include "toolbar/TrackText.h"
#include <cstdio>

namespace TrackText {

const wchar_t* status(LPARAM state) {
    switch (state) {
    case 1:
        return L"Changing";
    case 3:
        return L"Paused";
    case 4:
        return L"Winamp Off";
    default:
        return L"Stopped";
    }
}

void formatTime(WPARAM positionMs, LPARAM lengthMs, wchar_t (&out)[20]) {
    unsigned position = static_cast<unsigned>(positionMs) / 1000u;
    int length = static_cast<int>(lengthMs) / 1000;
    char text[20];
    std::snprintf(text, sizeof text, "%u:%s%u - %d:%s%d", position / 60, position % 60 < 10 ? "0" : "",
                  position % 60, length / 60, length % 60 < 10 ? "0" : "", length % 60);
    int i = 0;
    // The loop stops at 19 copied characters, so out[19] is always left for the terminator.
    for (; text[i] && i < 19; ++i)
        out[i] = static_cast<unsigned char>(text[i]);
    out[i] = 0;
}

} // namespace TrackText
