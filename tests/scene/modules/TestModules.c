/* Small engine module libraries for the tests, one C source built as a DLL
 * in the win32 tree and as a shared object natively. TEST_VERSION changes
 * the interface version it answers (the version checks); the module types
 * are then TOLD (1000) or TNEW (1002). */
#ifdef _WIN32
#include <windows.h>
#endif
#include <GL/gl.h>
#include <string.h>

#include "ZeltModule.h"

#ifndef TEST_VERSION
#define TEST_VERSION ZELT_MODULE_INTERFACE
#endif

static float* params(ModuleDescriptor* self) { return (float*)self->data; }
static int32_t* words(ModuleDescriptor* self) { return (int32_t*)self->data; }

static void nothing(ModuleDescriptor* self) { (void)self; }
static int32_t started(ModuleDescriptor* self) { return self->data != 0; }

/* A full-target quad from x0 to x1 (-1..1), y -1..1, texture coordinates 0..1. */
static void quad(float x0, float x1) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(x0, -1);
    glTexCoord2f(1, 0);
    glVertex2f(x1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(x1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(x0, 1);
    glEnd();
}

/* TCLEAR: float r, g, b; int frames. Clears the target to (r, g, b) and
 * counts its renders in frames. Native: float twice(float x). */
static void twice(VMInterface* vm) {
    float x = vm->popFloat(vm);
    vm->pushFloat(vm, 2.0f * x);
}
static void clearBind(ModuleDescriptor* self) { self->api->registerNative(self, twice); }
static void clearRender(ModuleDescriptor* self) {
    glClearColor(params(self)[0], params(self)[1], params(self)[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    words(self)[3]++;
}
static void clearReset(ModuleDescriptor* self) { words(self)[4]++; }
static void clearEnd(ModuleDescriptor* self) { words(self)[5]++; }

/* THALF: float r, g, b. Draws the right half of the target in (r, g, b);
 * its first input draws directly underneath (the engine's default modes). */
static void halfRender(ModuleDescriptor* self) {
    self->api->shaderSetup(self, "A");
    glColor4f(params(self)[0], params(self)[1], params(self)[2], 1.0f);
    quad(0.0f, 1.0f);
    self->api->shaderFinish(self, "A");
}

/* TTEX: int input. Takes every input as a texture and draws the one with the
 * index in input over the whole target. */
static int32_t texMode(ModuleDescriptor* self, int32_t input) {
    (void)self;
    (void)input;
    return ZELT_INPUT_TEXTURE;
}
static void texRender(ModuleDescriptor* self) {
    self->api->shaderSetup(self, "A");
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, self->api->inputTexture(self, words(self)[0]));
    quad(-1.0f, 1.0f);
    self->api->shaderFinish(self, "A");
}

/* TMIX: float mix. Takes its inputs as textures: draws input 0 at 1 - mix,
 * then adds input 1 (bound through the setup text) at mix (a fade). Only the
 * colours mix: a render target copied from the window carries no meaningful
 * alpha. */
static void mixRender(ModuleDescriptor* self) {
    const float mix = params(self)[0];
    self->api->shaderSetup(self, "A");
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, self->api->inputTexture(self, 0));
    glColor4f(1.0f - mix, 1.0f - mix, 1.0f - mix, 1.0f);
    quad(-1.0f, 1.0f);
    self->api->shaderFinish(self, "A");
    self->api->shaderSetup(self, "B11;T0");
    glColor4f(mix, mix, mix, 1.0f);
    quad(-1.0f, 1.0f);
    self->api->shaderFinish(self, "B11;T0");
}

/* TSHADER: a setup text with an unknown command in render, then a good one
 * (which leaves the first error pending). */
static void shaderRender(ModuleDescriptor* self) {
    self->api->shaderSetup(self, "BAa;X;D");
    self->api->shaderSetup(self, "A");
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

/* TFAIL: its start reports failure. */
static int32_t failStart(ModuleDescriptor* self) {
    (void)self;
    return 0;
}

/* TSTARTERR: its start makes a setup error. */
static int32_t startErrStart(ModuleDescriptor* self) {
    self->api->shaderSetup(self, "Gso");
    return 1;
}

/* TLATE: registers its native in bind, and again in start. */
static int32_t lateStart(ModuleDescriptor* self) {
    self->api->registerNative(self, twice);
    return 1;
}

/* TCRASH: its start writes through a null pointer. */
static int32_t crashStart(ModuleDescriptor* self) {
    volatile int32_t* nowhere = (volatile int32_t*)(intptr_t)self->reserved56;
    *nowhere = 1;
    return 1;
}

/* TAPI: int scriptlen, badinput, installlen; float frametime. Uses the API
 * block's services in start. */
static int32_t apiStart(ModuleDescriptor* self) {
    const EngineApi* api = self->api;
    const char* answer = api->runScript(self, "add(1,2)");
    api->setPreference(self, "test/set", api->getPreference(self, "test/get", "fallback"));
    api->log("from a module", "TAPI start");
    words(self)[0] = (int32_t)strlen(answer);
    words(self)[1] = (int32_t)api->inputTexture(self, 5);
    words(self)[2] = (int32_t)strlen(api->installDir());
    params(self)[3] = api->frameTime;
    return 1;
}

#define DESCRIPTOR(NAME, BIND, START, MODE, RENDER, RESET, END)                                              \
    { NAME, BIND, START, nothing, MODE, RENDER, 0, RESET, END, 0, 0, 0, 0 }

static const ModuleDescriptor modules[] = {
#if TEST_VERSION == 1000
    DESCRIPTOR("TOLD", nothing, started, 0, nothing, nothing, 0),
#elif TEST_VERSION == 1002
    DESCRIPTOR("TNEW", nothing, started, 0, nothing, nothing, 0),
#else
    DESCRIPTOR("TCLEAR", clearBind, started, 0, clearRender, clearReset, clearEnd),
    DESCRIPTOR("THALF", nothing, started, 0, halfRender, nothing, 0),
    DESCRIPTOR("TTEX", nothing, started, texMode, texRender, nothing, 0),
    DESCRIPTOR("TMIX", nothing, started, texMode, mixRender, nothing, 0),
    DESCRIPTOR("TSHADER", nothing, started, 0, shaderRender, nothing, 0),
    DESCRIPTOR("TFAIL", nothing, failStart, 0, nothing, nothing, 0),
    DESCRIPTOR("TSTARTERR", nothing, startErrStart, 0, nothing, nothing, 0),
    DESCRIPTOR("TAPI", nothing, apiStart, 0, nothing, nothing, 0),
    DESCRIPTOR("TLATE", clearBind, lateStart, 0, nothing, nothing, 0),
    DESCRIPTOR("TCRASH", nothing, crashStart, 0, nothing, nothing, 0),
#endif
};

ZELT_MODULE_EXPORT intptr_t getModule(int32_t index) {
    if (index == -1) return TEST_VERSION;
    if (index >= 0 && (size_t)index < sizeof modules / sizeof modules[0]) return (intptr_t)&modules[index];
    return 0;
}
