/*
 * Derives the settings file path from the host's reported path, and raises any stored delay below
 * 500 milliseconds to 500.
 */
#include "aimp/idle-minimize/VeilwinIni.h"

std::wstring veilwinIniPath(const std::wstring& hostPath) {
    std::wstring path = hostPath;
    const size_t slash = path.rfind(L'\\');
    const size_t first = slash == std::wstring::npos ? 0 : slash + 1;
    path.erase(first, 9);
    return path + L"veilwin.ini";
}

unsigned veilwinDelay(unsigned stored) { return stored < 500u ? 500u : stored; }
