/*
 * Gives each test a current OpenGL context and adds two helpers the render tests share. On Windows
 * every GlTestContext reuses one window, device context and WGL context built on first use, and
 * only makes it current and sets the viewport. Elsewhere each object owns its own OSMesa context,
 * which draws into a pixel vector the object holds. withoutLineNumbers strips the number between
 * the last colon and the '>' of log lines so expected text does not depend on source lines, and
 * readTexture reads back one texture level as tightly packed RGBA.
 */
#include "tests/render/GlTestContext.h"

#include "render/ZeltGl.h"

#include <cctype>

#ifdef _WIN32

// One window and context for the whole program, made current by every test:
// without a window manager, Wine waits two seconds for each visible window it
// destroys. The window is as large as the largest frame buffer a test asks for.
struct GlTestContext::Impl {
    // Sizes of the shared window; a constructor asking for more than either leaves ok_ false
    // instead of drawing into a smaller buffer.
    enum { MAX_WIDTH = 1280, MAX_HEIGHT = 1024 };
    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC rc = nullptr;

    static Impl* shared() {
        // A function-local static, so create runs once, on the first constructor, and the Impl
        // lives for the rest of the program; if any step failed, rc stays null and every later
        // constructor reports not ok.
        static Impl* impl = create();
        return impl;
    }
    static Impl* create() {
        Impl* impl = new Impl;
        HINSTANCE instance = GetModuleHandleA(nullptr);
        WNDCLASSA wc = {};
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = instance;
        wc.lpszClassName = "ZeltGlTest";
        RegisterClassA(&wc);
        impl->window = CreateWindowExA(0, "ZeltGlTest", "Zelt GL test", WS_POPUP | WS_VISIBLE, 0, 0,
                                       MAX_WIDTH, MAX_HEIGHT, nullptr, nullptr, instance, nullptr);
        // With no window there is no DC or context, so rc stays null and constructors fail.
        if (!impl->window) return impl;
        impl->dc = GetDC(impl->window);
        PIXELFORMATDESCRIPTOR pfd = {};
        pfd.nSize = sizeof pfd;
        pfd.nVersion = 1;
        // Double buffered: drawing and reading both default to the back buffer, so tests read what
        // they drew without swapping.
        pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        pfd.iPixelType = PFD_TYPE_RGBA;
        pfd.cColorBits = 32;
        pfd.cAlphaBits = 8;
        pfd.cDepthBits = 24;
        const int format = ChoosePixelFormat(impl->dc, &pfd);
        // A context is made only if a format was found and set; otherwise rc stays null.
        if (format && SetPixelFormat(impl->dc, format, &pfd)) impl->rc = wglCreateContext(impl->dc);
        return impl;
    }
};

GlTestContext::GlTestContext(int width, int height) {
    Impl* shared = Impl::shared();
    // The viewport gets the requested size, not the window's, so frame buffer grabs in tests see
    // width x height.
    if (!shared->rc || width > Impl::MAX_WIDTH || height > Impl::MAX_HEIGHT) return;
    if (!wglMakeCurrent(shared->dc, shared->rc)) return;
    glViewport(0, 0, width, height);
    ok_ = true;
}

// The shared context stays; an error a test left pending must not reach the next.
GlTestContext::~GlTestContext() {
    // Drains errors only when this object made the context current; glGetError returns one flag
    // per call, so it loops until none is left.
    if (ok_)
        while (glGetError() != GL_NO_ERROR)
            continue;
}

#else

#include <GL/osmesa.h>

struct GlTestContext::Impl {
    OSMesaContext ctx = nullptr;
    std::vector<unsigned char> pixels;
};

GlTestContext::GlTestContext(int width, int height) : impl_(new Impl) {
    // 24 depth bits, no stencil or accumulation buffer, no shared context.
    impl_->ctx = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    if (!impl_->ctx) return;
    // Four bytes per RGBA pixel; this vector is the frame buffer itself, kept in impl_ beside the
    // context that draws into it.
    impl_->pixels.resize(static_cast<size_t>(width) * height * 4);
    ok_ = OSMesaMakeCurrent(impl_->ctx, impl_->pixels.data(), GL_UNSIGNED_BYTE, width, height);
    if (ok_) glViewport(0, 0, width, height);
}

GlTestContext::~GlTestContext() {
    // pixels is freed with impl_ only after this body has destroyed the context, since members are
    // destroyed after the destructor body.
    if (impl_->ctx) OSMesaDestroyContext(impl_->ctx);
}

#endif

// Example: "]ListTex:42>cached [a]" has gt at '>' and the colon just before "42"; both are digits,
// so the result is "]ListTex" + ">cached [a]". A line with no '>', no colon before it, or anything
// but digits between them is copied unchanged.
std::vector<std::string> withoutLineNumbers(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        const size_t gt = line.find('>');
        size_t colon = line.rfind(':', gt);
        if (gt == std::string::npos || colon == std::string::npos) {
            out.push_back(line);
            continue;
        }
        // Starts false when nothing lies between the colon and '>', so "a:>b" is kept as it is.
        bool digits = colon + 1 < gt;
        for (size_t i = colon + 1; i < gt; ++i)
            if (!std::isdigit(static_cast<unsigned char>(line[i]))) digits = false;
        out.push_back(digits ? line.substr(0, colon) + line.substr(gt) : line);
    }
    return out;
}

std::vector<unsigned char> readTexture(unsigned texture, int level, int* width, int* height) {
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
    if (width) *width = w;
    if (height) *height = h;
    // A level that does not exist reports width and height 0, giving an empty vector and no read.
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
    // Byte packing makes the layout exactly w * h * 4 bytes whatever pack alignment an earlier
    // test left set.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!pixels.empty()) glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}
