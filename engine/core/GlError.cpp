/*
 * Turns the pending OpenGL error into text. glErrorName maps the six core error codes to their
 * names, and glErrorText reads the error and formats it with two optional context strings.
 */
#include "core/GlError.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <GL/gl.h>

#include <cstdio>

const char* glErrorName(unsigned code) {
    switch (code) {
    case 1280:
        return "GL_INVALID_ENUM";
    case 1281:
        return "GL_INVALID_VALUE";
    case 1282:
        return "GL_INVALID_OPERATION";
    case 1283:
        return "GL_STACK_OVERFLOW";
    case 1284:
        return "GL_STACK_UNDERFLOW";
    case 1285:
        return "GL_OUT_OF_MEMORY";
    default:
        return "UNKNOWN OPENGL ERROR";
    }
}

std::string glErrorText(const char* context, const char* context2) {
    GLenum err = glGetError();
    if (err == GL_NO_ERROR) return std::string();
    char buf[128];
    // Null contexts print as empty, and snprintf cuts the whole text to 127 characters.
    std::snprintf(buf, sizeof buf, "%s [%s (%s)]", glErrorName(err), context ? context : "",
                  context2 ? context2 : "");
    return buf;
}
