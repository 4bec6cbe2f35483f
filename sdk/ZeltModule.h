/*
 * ZeltModule.h - the contract between Zelt and an engine module library.
 *
 * A module library is a DLL in Zelt's "dll\" folder. It exports one C
 * function, getModule, and offers one or more module types. A scene lists
 * the module types it uses; for every entry Zelt loads the library, copies the
 * type's descriptor, points the copy at the module's parameters in the scene's
 * data memory and at the engine API block, and then calls the descriptor's
 * functions to start, draw, reset and stop the module.
 *
 * Each module type also has a header file "dll\NAME.zelt" written in the
 * scene language. Its variables are the module's parameters: they lie one
 * 32-bit word each, in declaration order, from ModuleDescriptor.data on. Its
 * "nativecall" declarations are the natives the module registers in bind,
 * in the same order.
 *
 * Plain C, usable from C and C++. Every function is a C function with the
 * default calling convention of the compiler (cdecl on 32-bit Windows).
 * The layouts below are fixed for 32-bit builds and checked there at compile
 * time; a 64-bit build keeps the same field order with pointer-sized pointers,
 * so one module source builds for both.
 *
 * Rules a module follows:
 *   - Draw with OpenGL 1.x (fixed function, GLU, ARB multitexture) into the
 *     current target; leave state as shaderSetup/shaderFinish expect.
 *   - Never let a C++ exception leave a module function.
 *   - Treat every parameter as untrusted: a scene can store NaN, infinities,
 *     huge or negative numbers in any of them.
 *   - Texts returned by the engine stay owned by the engine: runScript's
 *     answer lives until this module's next call into the engine.
 */
#ifndef ZELT_MODULE_H
#define ZELT_MODULE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The interface version getModule(-1) answers. */
#define ZELT_MODULE_INTERFACE 1001
/* The longest module type name, without its terminating NUL. */
#define ZELT_MODULE_NAME_MAX 23

typedef struct ModuleDescriptor ModuleDescriptor;
typedef struct EngineApi EngineApi;
typedef struct VMInterface VMInterface;

/* A native function a module registers for its scene. It pops its arguments
 * from the scene's stack (last argument first) and pushes its result, if the
 * header declares one. */
typedef void (*NativeFn)(VMInterface* vm);

/* What a native function receives from the scene's machine. */
struct VMInterface {
    void* self;          /* the machine; not for modules */
    void* moduleContext; /* the ModuleDescriptor copy of the module whose native runs */
    int32_t* data;       /* the scene's data memory */
    int32_t (*popInt)(VMInterface* vm);
    void (*pushInt)(VMInterface* vm, int32_t value);
    float (*popFloat)(VMInterface* vm);
    void (*pushFloat)(VMInterface* vm, float value);
    int32_t* dataWords; /* the data memory as ints */
    float* dataFloats;  /* the same memory as floats */
    int32_t dataSize;   /* its size in words: stay below it */
    int32_t* code;      /* not for modules */
    void* scene;        /* not for modules */
};

/* The engine's services. One block per engine; every descriptor copy points
 * at it. Functions that take a descriptor want the copy the engine passed. */
struct EngineApi {
    int32_t reserved0;     /* not written by the engine */
    float frameTime;       /* smoothed seconds per frame */
    float time;            /* seconds since the window was initialised */
    float aspect;          /* viewport width divided by height */
    char reserved16[1036]; /* not written by the engine */
    float* sound;          /* the sound block: 2052 floats (see below) */

    /* Writes an information line "APIProcs ... > message [detail]". */
    void (*log)(const char* detail, const char* message);
    /* Runs one command-script line; its result text ("?" on failure) stays
     * the engine's until this module calls the engine again. */
    const char* (*runScript)(ModuleDescriptor* module, const char* command);
    /* The install directory, ending in a backslash. */
    const char* (*installDir)(void);
    /* A text preference, or def when the key has none. */
    const char* (*getPreference)(ModuleDescriptor* module, const char* key, const char* def);
    /* Stores a text preference. */
    void (*setPreference)(ModuleDescriptor* module, const char* key, const char* value);
    /* Loads "data\tex\" + name for owner (pass your descriptor) and returns
     * its GL texture name, shared with other owners of the same file. */
    unsigned int (*loadTexture)(void* owner, const char* name);
    /* Gives back one load of that texture; release every load in kill. */
    void (*unloadTexture)(void* owner, const char* name);
    /* Keeps the render texture behind a GL texture name alive through the
     * next frame; its pool index, or -1 when no render texture has it. */
    int32_t (*keepRenderTexture)(ModuleDescriptor* module, unsigned int texture);
    /* The GL texture given for input index (0 .. inputs-1), else 0. */
    unsigned int (*inputTexture)(ModuleDescriptor* module, int32_t index);
    /* Sets drawing state from a setup text ("BAa;T0;D"), after a fixed base
     * state; texture numbers in it count this module's inputs from input 1. */
    void (*shaderSetup)(ModuleDescriptor* module, const char* text);
    /* Undoes the state that the same text set up. */
    void (*shaderFinish)(ModuleDescriptor* module, const char* text);
    /* Appends a native to the scene's native table; call it from bind, once
     * per "nativecall" of the header, in the header's order. */
    void (*registerNative)(ModuleDescriptor* module, NativeFn function);
};

/* The sound block that EngineApi.sound points at. */
enum {
    ZELT_SOUND_BASS = 0,      /* bass level */
    ZELT_SOUND_MID = 1,       /* mid level */
    ZELT_SOUND_TREBLE = 2,    /* treble level */
    ZELT_SOUND_CENTRE = 3,    /* spectral centre */
    ZELT_SOUND_WAVE_LEFT = 4, /* 512 samples, -1 .. 1 */
    ZELT_SOUND_WAVE_RIGHT = 516,
    ZELT_SOUND_SPEC_LEFT = 1028, /* 512 spectrum magnitudes */
    ZELT_SOUND_SPEC_RIGHT = 1540,
    ZELT_SOUND_FLOATS = 2052
};

/* Answers of inputMode. The engine asks every frame, before it draws
 * anything of the scene, once for each input the scene gave the module. */
enum {
    ZELT_INPUT_NONE = 0,   /* the input is not taken */
    ZELT_INPUT_DIRECT = 1, /* the source draws straight into the same target first */
    ZELT_INPUT_TEXTURE = 2 /* the source is rendered to a texture handed in */
};

/* One module type. The library fills the first part; the engine fills data,
 * api and instance in its own copy, which is the pointer every function gets. */
struct ModuleDescriptor {
    char name[24];                            /* type name, upper case as scenes are compared upper case */
    void (*bind)(ModuleDescriptor* self);     /* data is set: register natives here */
    int32_t (*start)(ModuleDescriptor* self); /* non-zero for success */
    void (*kill)(ModuleDescriptor* self);
    int32_t (*inputMode)(ModuleDescriptor* self, int32_t input); /* may be null */
    void (*render)(ModuleDescriptor* self);                      /* draws into the current target */
    /* May be null. A finished GL texture, or 0 to be drawn by render into a
     * render texture of the module's render size. */
    unsigned int (*renderToTexture)(ModuleDescriptor* self);
    void (*reset)(ModuleDescriptor* self); /* the scene became active */
    void (*end)(ModuleDescriptor* self);   /* may be null: the scene stops being shown */
    void* reserved56;                      /* not read by the engine */
    void* data;                            /* the module's first parameter word in the scene's data memory */
    EngineApi* api;                        /* the engine's services */
    void* instance;                        /* the engine's object for this instance; not for modules */
};

/* The one export of a module library: getModule(-1) is the interface
 * version (ZELT_MODULE_INTERFACE), getModule(0), (1), ... the descriptors of
 * its module types as integers, and 0 after the last. */
typedef intptr_t (*GetModuleFn)(int32_t index);

#if defined(_WIN32) && !defined(_WIN64) && defined(__cplusplus)
static_assert(sizeof(ModuleDescriptor) == 72, "module descriptor is 72 bytes");
static_assert(offsetof(ModuleDescriptor, bind) == 24 && offsetof(ModuleDescriptor, start) == 28 &&
                  offsetof(ModuleDescriptor, kill) == 32 && offsetof(ModuleDescriptor, inputMode) == 36 &&
                  offsetof(ModuleDescriptor, render) == 40 &&
                  offsetof(ModuleDescriptor, renderToTexture) == 44 &&
                  offsetof(ModuleDescriptor, reset) == 48 && offsetof(ModuleDescriptor, end) == 52 &&
                  offsetof(ModuleDescriptor, data) == 60 && offsetof(ModuleDescriptor, api) == 64 &&
                  offsetof(ModuleDescriptor, instance) == 68,
              "module descriptor fields at their fixed offsets");
static_assert(sizeof(EngineApi) == 1104, "the engine API block is 1104 bytes");
static_assert(offsetof(EngineApi, frameTime) == 4 && offsetof(EngineApi, time) == 8 &&
                  offsetof(EngineApi, aspect) == 12 && offsetof(EngineApi, sound) == 1052 &&
                  offsetof(EngineApi, log) == 1056 && offsetof(EngineApi, runScript) == 1060 &&
                  offsetof(EngineApi, installDir) == 1064 && offsetof(EngineApi, getPreference) == 1068 &&
                  offsetof(EngineApi, setPreference) == 1072 && offsetof(EngineApi, loadTexture) == 1076 &&
                  offsetof(EngineApi, unloadTexture) == 1080 &&
                  offsetof(EngineApi, keepRenderTexture) == 1084 &&
                  offsetof(EngineApi, inputTexture) == 1088 && offsetof(EngineApi, shaderSetup) == 1092 &&
                  offsetof(EngineApi, shaderFinish) == 1096 && offsetof(EngineApi, registerNative) == 1100,
              "engine API fields at their fixed offsets");
static_assert(sizeof(VMInterface) == 48, "native interface record is twelve 32-bit fields");
#elif defined(_WIN32) && !defined(_WIN64)
typedef char zelt_descriptor_is_72_bytes[sizeof(ModuleDescriptor) == 72 ? 1 : -1];
typedef char zelt_api_block_is_1104_bytes[sizeof(EngineApi) == 1104 ? 1 : -1];
typedef char zelt_native_record_is_48_bytes[sizeof(VMInterface) == 48 ? 1 : -1];
#endif

/* Declare the export in your library as:
 *   ZELT_MODULE_EXPORT intptr_t getModule(int32_t index);          */
#if defined(_WIN32)
#define ZELT_MODULE_EXPORT __declspec(dllexport)
#else
#define ZELT_MODULE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
}
#endif

#endif
