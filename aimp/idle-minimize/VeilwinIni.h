#pragma once
// Where aimp_veilwin keeps its settings, and the delay rule (portable).
#include <string>

// The ini path from the path the host reports: up to nine characters after the
// last backslash (the first nine when there is none) are removed and
// "veilwin.ini" is appended, so "C:\AIMP2\AIMP2.exe" gives "C:\AIMP2\veilwin.ini".
// Any length of input is taken (the result is built in a growing string).
std::wstring veilwinIniPath(const std::wstring& hostPath);

// The minimizing delay in milliseconds: values below 500 (compared unsigned) become 500.
unsigned veilwinDelay(unsigned stored);
