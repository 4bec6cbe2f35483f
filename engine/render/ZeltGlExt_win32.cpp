/*
 * Gives the loader the current WGL context: function addresses from wglGetProcAddress, the WGL
 * extension string of the current device context, and GL_EXTENSIONS. loadGlExtensions() runs the
 * portable loader over it.
 */
#include "render/ZeltGlExt.h"

#include <GL/wglext.h>

namespace {

// The current WGL context as the loader's source.
class WglSource : public GlExtSource {
  public:
    void* procAddress(const char* name) override { return reinterpret_cast<void*>(wglGetProcAddress(name)); }
    const char* wglExtensionString(void* getExtensionsStringARB) override {
        auto get = reinterpret_cast<PFNWGLGETEXTENSIONSSTRINGARBPROC>(getExtensionsStringARB);
        return get(wglGetCurrentDC());
    }
    const char* glExtensionString() override {
        return reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    }
};

} // namespace

void loadGlExtensions() {
    WglSource source;
    loadGlExtensions(source);
}
