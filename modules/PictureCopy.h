#pragma once
// Copying the picture in the frame buffer into a texture, the cheaper of two
// ways for the current renderer. Shared by our module libraries (through
// ModuleKit.h) and the engine's render targets. Include the OpenGL headers
// (with their extension header) first.
#include <cstring>
#include <vector>

namespace zk {

// 0 to copy on the renderer (glCopyTexSubImage2D), or the layout (GL_RGBA or
// GL_BGRA, eight bits a channel) to read the current context's pictures back
// in and hand them to a texture of that layout.
//
// A graphics card keeps the copy on the card, where reading back would stall
// it. Mesa's software renderers draw that copy as a pass of their own over a
// flipped picture, with two waits for their threads (about half a
// millisecond at 512 x 512 on llvmpipe), while reading back in the
// renderer's own layout and handing those rows to a texture of the same
// layout are plain copies of memory, a third of that. In any other layout
// both ends convert every pixel and the copy on the renderer is faster.
inline GLenum pictureReadFormat() {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!renderer || !extensions) return 0;
    if (!std::strstr(renderer, "llvmpipe") && !std::strstr(renderer, "softpipe")) return 0;
    // The renderer's own layout is asked only where the query is known:
    // elsewhere it would leave an error for the engine to find.
    if (!std::strstr(extensions, "GL_ARB_ES2_compatibility")) return 0;
    GLint format = 0, type = 0;
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
    if (type != GL_UNSIGNED_BYTE) return 0;
    return format == GL_RGBA || format == GL_BGRA ? static_cast<GLenum>(format) : 0;
}

// Reads the width x height picture whose lower left corner lies at (x, y) of
// the frame buffer in format (from pictureReadFormat) through rows and puts it
// into the lower left corner of the bound texture, which was made with the
// same format. The pixel store is left as it was.
inline void readPictureInto(int x, int y, int width, int height, GLenum format,
                            std::vector<unsigned char>& rows) {
    rows.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    for (const GLenum alignment : {GL_PACK_ALIGNMENT, GL_UNPACK_ALIGNMENT})
        glPixelStorei(alignment, 4);
    for (const GLenum zero : {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS,
                              GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS})
        glPixelStorei(zero, 0);
    glReadPixels(x, y, width, height, format, GL_UNSIGNED_BYTE, rows.data());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, rows.data());
    glPopClientAttrib();
}

} // namespace zk
