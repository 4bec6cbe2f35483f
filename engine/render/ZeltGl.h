#pragma once
// OpenGL headers for the render units: windows.h first on Windows, as the
// system's gl.h needs its calling-convention macros.
#ifdef _WIN32
#include <windows.h>
#endif
#include <GL/gl.h>
#include <GL/glext.h>

// The state a new rendering context starts from, the render window's and a
// pixel buffer's alike: smooth shading, a black clear colour, the depth test
// passing on less or equal, the nicest perspective correction.
inline void setContextDefaults() {
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}
