#pragma once
// Winamp's visualization plug-in interface as a plug-in and a host meet it:
// the library exports winampVisGetHeader (C linkage, cdecl), which returns the
// header; the header's module getter hands out the module records. All
// functions are cdecl, the records are the interface's own 32-bit layouts.
#include <windows.h>

#include <cstddef>

#define WINAMP_VIS_HEADER_VERSION 0x101
#define WINAMP_VIS_SAMPLES 576 // bytes per channel in each data array

struct winampVisModule {
    char* description;
    HWND hwndParent;        // filled by the host before Init (again before Render)
    HINSTANCE hDllInstance; // filled by the host before Init
    int sRate;
    int nCh;
    int latencyMs; // how long before the sound is heard the data is given
    int delayMs;
    int spectrumNch; // spectrum channels wanted (0..2)
    int waveformNch; // waveform channels wanted (0..2)
    unsigned char spectrumData[2][WINAMP_VIS_SAMPLES];
    unsigned char waveformData[2][WINAMP_VIS_SAMPLES]; // signed 8-bit samples
    void (*Config)(winampVisModule* module);
    int (*Init)(winampVisModule* module);   // 0 success
    int (*Render)(winampVisModule* module); // 0 go on, else end
    void (*Quit)(winampVisModule* module);
    void* userData;
};

struct winampVisHeader {
    int version; // WINAMP_VIS_HEADER_VERSION
    char* description;
    winampVisModule* (*getModule)(int index); // null past the last module
};

typedef winampVisHeader* (*winampVisGetHeaderType)();

#ifdef _WIN32
static_assert(sizeof(void*) != 4 || sizeof(winampVisModule) == 36 + 4 * 576 + 20,
              "winampVisModule has the interface's 32-bit layout");
static_assert(sizeof(void*) != 4 || offsetof(winampVisModule, waveformData) == 36 + 2 * 576,
              "waveform data follows the spectrum data");
#endif
