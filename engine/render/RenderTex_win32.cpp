// The pixel-buffer implementation: an off-screen WGL pixel buffer with its own
// rendering context, sharing display lists and textures with the main context,
// bound to a texture of the main context between frames.
#include "render/RenderTex.h"

#include "core/Log.h"
#include "render/ZeltGl.h"
#include "render/ZeltGlExt.h"

#include <GL/wglext.h>

static const char kUnit[] = "RenderTex";

namespace {

template <typename F> F wglFn(void* address) { return reinterpret_cast<F>(address); }

class RenderTexPbuffer : public RenderTexImpl {
  public:
    RenderTexPbuffer(int width, int height);
    ~RenderTexPbuffer() override;
    void begin() override;
    void end() override;
    unsigned textureName() const override { return texture_; }

  private:
    HPBUFFERARB pbuffer_ = nullptr;
    HDC dc_ = nullptr;        // of the pixel buffer
    HGLRC rc_ = nullptr;      // of the pixel buffer
    int width_, height_;      // of the pixel buffer
    GLuint texture_ = 0;      // the main context's texture the buffer is bound to
    HGLRC savedRc_ = nullptr; // current at begin, made current again at end
    HDC savedDc_ = nullptr;
    HGLRC mainRc_ = nullptr; // current at creation
    HDC mainDc_ = nullptr;
};

RenderTexPbuffer::RenderTexPbuffer(int width, int height) : width_(width), height_(height) {
    const GlExtensions& ext = glExt();
    mainRc_ = wglGetCurrentContext();
    mainDc_ = wglGetCurrentDC();

    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);

    const int formatAttribs[] = {WGL_SUPPORT_OPENGL_ARB,
                                 GL_TRUE,
                                 WGL_DRAW_TO_PBUFFER_ARB,
                                 GL_TRUE,
                                 WGL_BIND_TO_TEXTURE_RGBA_ARB,
                                 GL_TRUE,
                                 WGL_RED_BITS_ARB,
                                 8,
                                 WGL_GREEN_BITS_ARB,
                                 8,
                                 WGL_BLUE_BITS_ARB,
                                 8,
                                 WGL_ALPHA_BITS_ARB,
                                 8,
                                 WGL_DEPTH_BITS_ARB,
                                 16,
                                 WGL_DOUBLE_BUFFER_ARB,
                                 GL_FALSE,
                                 0};
    int format = 0;
    UINT count = 0;
    auto choose = wglFn<PFNWGLCHOOSEPIXELFORMATARBPROC>(ext.wglChoosePixelFormatARB);
    if (!choose(mainDc_, formatAttribs, nullptr, 1, &format, &count) || count == 0)
        logFatal(SRCPOS, "Could not find an acceptable PBUFFER pixel format!");

    const int bufferAttribs[] = {WGL_TEXTURE_FORMAT_ARB, WGL_TEXTURE_RGBA_ARB, WGL_TEXTURE_TARGET_ARB,
                                 WGL_TEXTURE_2D_ARB, 0};
    pbuffer_ = wglFn<PFNWGLCREATEPBUFFERARBPROC>(ext.wglCreatePbufferARB)(mainDc_, format, width, height,
                                                                          bufferAttribs);
    if (pbuffer_) dc_ = wglFn<PFNWGLGETPBUFFERDCARBPROC>(ext.wglGetPbufferDCARB)(pbuffer_);
    if (dc_) rc_ = wglCreateContext(dc_);
    // A buffer without its device or rendering context is as unusable as none.
    if (!pbuffer_ || !dc_ || !rc_) logFatal(SRCPOS, "Couldn't create the PBUFFER");

    int w = 0, h = 0;
    auto query = wglFn<PFNWGLQUERYPBUFFERARBPROC>(ext.wglQueryPbufferARB);
    query(pbuffer_, WGL_PBUFFER_HEIGHT_ARB, &h);
    query(pbuffer_, WGL_PBUFFER_WIDTH_ARB, &w);
    if (w != width || h != height)
        logFatal(SRCPOS, "The width and height of the created PBUFFER don't match the requirements!");

    if (!wglShareLists(mainRc_, rc_)) logFatal(SRCPOS, "Call to wglShareLists() failed for PBUFFER!");

    begin();
    setContextDefaults();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    end();
}

void RenderTexPbuffer::begin() {
    savedRc_ = wglGetCurrentContext();
    savedDc_ = wglGetCurrentDC();
    wglFn<PFNWGLRELEASETEXIMAGEARBPROC>(glExt().wglReleaseTexImageARB)(pbuffer_, WGL_FRONT_LEFT_ARB);
    wglMakeCurrent(dc_, rc_);
}

void RenderTexPbuffer::end() {
    if (savedRc_) {
        wglMakeCurrent(savedDc_, savedRc_);
        savedRc_ = nullptr;
        savedDc_ = nullptr;
    }
    glBindTexture(GL_TEXTURE_2D, texture_);
    wglFn<PFNWGLBINDTEXIMAGEARBPROC>(glExt().wglBindTexImageARB)(pbuffer_, WGL_FRONT_LEFT_ARB);
}

// The buffer's own context is deleted with it, and the context current before
// stays current (the main context when the buffer's was current), so the
// texture library's deletions that follow at shut-down still reach the shared
// textures. The device context goes back to the buffer it came from; it was
// never the render window's, so it is not released against the window.
RenderTexPbuffer::~RenderTexPbuffer() {
    const GlExtensions& ext = glExt();
    if (wglGetCurrentContext() == rc_) wglMakeCurrent(mainDc_, mainRc_);
    wglFn<PFNWGLRELEASETEXIMAGEARBPROC>(ext.wglReleaseTexImageARB)(pbuffer_, WGL_FRONT_LEFT_ARB);
    wglDeleteContext(rc_);
    wglFn<PFNWGLRELEASEPBUFFERDCARBPROC>(ext.wglReleasePbufferDCARB)(pbuffer_, dc_);
    wglFn<PFNWGLDESTROYPBUFFERARBPROC>(ext.wglDestroyPbufferARB)(pbuffer_);
    if (wglGetCurrentContext()) glDeleteTextures(1, &texture_);
}

} // namespace

RenderTexImpl* newPbufferRenderTex(int width, int height) { return new RenderTexPbuffer(width, height); }
