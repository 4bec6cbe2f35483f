#pragma once
// The engine API block shared with engine module libraries: the frame values
// the engine writes every drawn frame, the SoundData pointer and the service
// procedures. Modules read it at fixed 32-bit offsets, so the layout is fixed.
#include <cstddef>

struct EngineApi {
    int reserved0;         // not read by modules
    float frameTime;       // smoothed seconds per drawn frame
    float time;            // seconds since the window was initialised
    float aspect;          // viewport width / height
    char reserved16[1036]; // not read by modules
    float* sound;          // the SoundData block
    // Service procedures, in their fixed order: log, run script, install
    // directory, get and set preference, load and unload texture, keep render
    // texture, input texture, shader setup and two more. The module side of
    // the engine fills them; a null slot is a service this build has not got.
    void* procs[12];
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(EngineApi) == 1104, "the engine API block is 1104 bytes");
static_assert(offsetof(EngineApi, frameTime) == 4 && offsetof(EngineApi, time) == 8 &&
                  offsetof(EngineApi, aspect) == 12,
              "frame values at 4, 8 and 12");
static_assert(offsetof(EngineApi, sound) == 1052 && offsetof(EngineApi, procs) == 1056,
              "SoundData pointer at 1052, procedures from 1056");
#endif
