#pragma once
#include <string>

// Takes the pending OpenGL error (reading it clears it) and describes it:
// "" when there is none, else "NAME [context (context2)]", at most 127 characters.
std::string glErrorText(const char* context, const char* context2);

// The name of an OpenGL error code ("GL_INVALID_VALUE", "UNKNOWN OPENGL ERROR", ...).
const char* glErrorName(unsigned code);
