#include "render/ZeltGlExt.h"

#include <SDL.h>

namespace {

// The SDL window's current context as the loader's source. There is no WGL:
// the render targets copy from the frame buffer.
class SdlSource : public GlExtSource {
  public:
    void* procAddress(const char* name) override {
        if (name[0] == 'w') return nullptr; // wgl*
        return SDL_GL_GetProcAddress(name);
    }
    const char* wglExtensionString(void*) override { return nullptr; }
    const char* glExtensionString() override {
        return reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    }
};

} // namespace

void loadGlExtensions() {
    SdlSource source;
    loadGlExtensions(source);
}
