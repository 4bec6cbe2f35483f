#pragma once
// A current OpenGL context for one test, with a frame buffer of at least
// width x height and the viewport set to that size: a fresh offscreen OSMesa
// context natively; on Windows one plain window with a double-buffered WGL
// context (1280 x 1024) shared by the program's tests (reads come from the
// back buffer, where the tests draw).
#include <memory>
#include <string>
#include <vector>

class GlTestContext {
  public:
    GlTestContext(int width, int height);
    ~GlTestContext();
    GlTestContext(const GlTestContext&) = delete;
    GlTestContext& operator=(const GlTestContext&) = delete;

    bool ok() const { return ok_; }

  private:
    struct Impl;
#ifndef _WIN32
    std::unique_ptr<Impl> impl_;
#endif
    bool ok_ = false;
};

// Log lines without their source line numbers: "]ListTex:42>cached [a]" -> "]ListTex>cached [a]".
std::vector<std::string> withoutLineNumbers(const std::vector<std::string>& lines);

// The RGBA pixels of a texture level, bottom row first.
std::vector<unsigned char> readTexture(unsigned texture, int level, int* width = nullptr,
                                       int* height = nullptr);
