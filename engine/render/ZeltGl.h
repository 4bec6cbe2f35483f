#pragma once
// OpenGL headers for the render units: windows.h first on Windows, as the
// system's gl.h needs its calling-convention macros.
#ifdef _WIN32
#include <windows.h>
#endif
#include <GL/gl.h>
#include <GL/glext.h>
