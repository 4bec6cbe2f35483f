#pragma once
// The wave-input calls WaveIn makes, as one table: winmm's own functions in
// the engine, a recording stand-in in tests.
#include <windows.h>

#include <mmsystem.h>

struct WaveInApi {
    MMRESULT(WINAPI* open)(LPHWAVEIN, UINT, LPCWAVEFORMATEX, DWORD_PTR, DWORD_PTR, DWORD);
    MMRESULT(WINAPI* prepareHeader)(HWAVEIN, LPWAVEHDR, UINT);
    MMRESULT(WINAPI* unprepareHeader)(HWAVEIN, LPWAVEHDR, UINT);
    MMRESULT(WINAPI* addBuffer)(HWAVEIN, LPWAVEHDR, UINT);
    MMRESULT(WINAPI* start)(HWAVEIN);
    MMRESULT(WINAPI* stop)(HWAVEIN);
    MMRESULT(WINAPI* reset)(HWAVEIN);
    MMRESULT(WINAPI* close)(HWAVEIN);
    MMRESULT(WINAPI* getErrorText)(MMRESULT, LPSTR, UINT);
};

// winmm's waveIn* functions.
const WaveInApi& winmmWaveIn();
