#pragma once
// The OpenGL and WGL extensions the engine loads itself, and the engine-wide
// choice of render-texture implementation.
//
// The loader's logic is portable: it reads everything through a GlExtSource.
// The Windows half supplies the real source (wglGetProcAddress, the current
// device context, glGetString); tests supply fakes.
#include "render/ZeltGl.h"

class GlExtSource {
  public:
    virtual ~GlExtSource() = default;
    // The address of an extension function, or null.
    virtual void* procAddress(const char* name) = 0;
    // Calls wglGetExtensionsStringARB (the address found for it) for the
    // current device context; null when it returns nothing.
    virtual const char* wglExtensionString(void* getExtensionsStringARB) = 0;
    // The current context's GL_EXTENSIONS, or null.
    virtual const char* glExtensionString() = 0;
};

// The engine-wide extension state, filled by the loader. The WGL addresses are
// kept untyped here; the Windows units cast them to their wglext.h types.
struct GlExtensions {
    bool pbuffersPossible = false;
    bool usePbuffers = false; // the implementation choice, made once per winInit

    void* wglGetExtensionsStringARB = nullptr;
    void* wglCreatePbufferARB = nullptr;
    void* wglGetPbufferDCARB = nullptr;
    void* wglReleasePbufferDCARB = nullptr;
    void* wglDestroyPbufferARB = nullptr;
    void* wglQueryPbufferARB = nullptr;
    void* wglGetPixelFormatAttribivARB = nullptr;
    void* wglGetPixelFormatAttribfvARB = nullptr;
    void* wglChoosePixelFormatARB = nullptr;
    void* wglBindTexImageARB = nullptr;
    void* wglReleaseTexImageARB = nullptr;
    void* wglSetPbufferAttribARB = nullptr;

    PFNGLACTIVETEXTUREARBPROC glActiveTextureARB = nullptr;
    PFNGLMULTITEXCOORD2FARBPROC glMultiTexCoord2fARB = nullptr;
    PFNGLCLIENTACTIVETEXTUREARBPROC glClientActiveTextureARB = nullptr;
};
GlExtensions& glExt();

// Loads every extension through the source, logging each step (unit
// ZeltGlExt). A missing GL extension string or missing multitexture support is
// fatal; missing WGL pieces only make pixel buffers impossible.
void loadGlExtensions(GlExtSource& source);
// The same for the render window's current context: WGL's on Windows
// (ZeltGlExt_win32.cpp), SDL's in the Linux program (ZeltGlExt_sdl.cpp, where
// there is no WGL and so no pixel buffer).
void loadGlExtensions();

bool pbuffersPossible();
void setUsePbuffers(bool use);
bool usePbuffers();

// winInit's choice: pixel buffers when possible and "gl/pbuffer" (default 0)
// is non-zero; logs "USING PBUFFERS" or "USING GLCOPYTEXIMAGE".
void chooseRenderTexImplementation();
