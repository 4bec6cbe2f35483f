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
// in and hand them to a texture made with pictureTexture.
//
// A graphics card keeps the copy on the card, where reading back would stall
// it. Mesa's software renderers draw that copy as a pass of their own over a
// flipped picture, with two waits for their threads (0.4-0.8 ms at 512 x 512
// on llvmpipe), while reading back in the frame buffer's own layout and
// handing those rows to a texture of the same layout are plain copies of
// memory (under 0.1 ms). In another layout reading back converts every
// pixel and costs about as much as the copy.
inline GLenum pictureReadFormat() {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!renderer || (!std::strstr(renderer, "llvmpipe") && !std::strstr(renderer, "softpipe"))) return 0;
#ifdef _WIN32
    // Windows lays out its frame buffers BGRA, Wine's too; the renderer's own
    // answer there is RGBA, which it would convert from.
    return GL_BGRA;
#else
    // The frame buffer's own layout, asked only where the query is known:
    // elsewhere it would leave an error for the engine to find.
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!extensions || !std::strstr(extensions, "GL_ARB_ES2_compatibility")) return 0;
    GLint format = 0, type = 0;
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
    if (type != GL_UNSIGNED_BYTE) return 0;
    return format == GL_RGBA || format == GL_BGRA ? static_cast<GLenum>(format) : 0;
#endif
}

// Makes the bound texture width x height for pictures read back in format,
// from pixels in that format (null: undefined). The internal format is left
// to the renderer, which then keeps the rows as they come; asked for RGBA8 it
// would reorder BGRA rows on every upload.
inline void pictureTexture(int width, int height, GLenum format, const void* pixels) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
}

// Copies the width x height picture whose lower left corner lies at (x, y)
// of the frame buffer into the lower left corner of the bound texture: on the
// renderer when format is 0, else read back in format (from
// pictureReadFormat) through rows into a texture made by pictureTexture with
// the same format. The pixel store is left as it was.
inline void copyPictureInto(int x, int y, int width, int height, GLenum format,
                            std::vector<unsigned char>& rows) {
    if (!format) {
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
        return;
    }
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
