#pragma once
// A texture that scenes and modules draw into. Two implementations, chosen
// once per run by usePbuffers() when the render texture is made:
//  - pixel buffer: drawing goes into an off-screen WGL pixel buffer that is
//    then bound as the texture (Windows only);
//  - copy: drawing goes into the lower-left corner of the back buffer and is
//    copied into the texture at end (OpenGL 1.1, everywhere), on the
//    renderer or, on a software renderer, read back (zk::pictureReadFormat).
#include <memory>
#include <vector>

class RenderTexImpl {
  public:
    virtual ~RenderTexImpl() = default;
    virtual void begin() = 0;
    virtual void end() = 0;
    virtual unsigned textureName() const = 0;
};

// The copy implementation's texture size: the requested size halved while it
// is larger than the viewport, then limited to the largest texture size.
struct CopySize {
    int width, height;
};
CopySize copyTargetSize(int requestedWidth, int requestedHeight, int viewportWidth, int viewportHeight,
                        int maxTextureSize);

class RenderTexCopy : public RenderTexImpl {
  public:
    RenderTexCopy(int width, int height) : reqWidth_(width), reqHeight_(height) {}
    ~RenderTexCopy() override;
    void begin() override;
    void end() override;
    unsigned textureName() const override { return texture_; }
    int copyWidth() const { return copyWidth_; }
    int copyHeight() const { return copyHeight_; }

  private:
    int reqWidth_, reqHeight_;
    unsigned texture_ = 0;           // 0 until first filled
    int viewport_[4] = {0, 0, 0, 0}; // saved at begin, restored at end
    int copyWidth_ = 0, copyHeight_ = 0;
    unsigned readFormat_ = 0;         // the layout pictures are read back in, 0: copied on the renderer
    std::vector<unsigned char> rows_; // a picture read back, on its way to the texture
};

// The pixel-buffer implementation for the current context (RenderTex_win32.cpp);
// null where there is none (the portable build).
RenderTexImpl* newPbufferRenderTex(int width, int height);

class RenderTex {
  public:
    RenderTex(int width, int height);
    ~RenderTex();
    RenderTex(const RenderTex&) = delete;
    RenderTex& operator=(const RenderTex&) = delete;

    // Drawing from begin to end goes into the texture; end restores the
    // previous target (viewport, or context and device context). Begin clears
    // the target's colour to black: the copy implementation draws over the
    // last frame's picture in the back buffer and a pixel buffer holds its
    // last use, and a module that draws only lines or points into its target
    // would otherwise take that picture in (a feedback trail fed it back into
    // itself until the window was white).
    void begin();
    void end() { impl_->end(); }
    // The GL texture to bind to use the result.
    unsigned textureName() const { return impl_->textureName(); }

    bool isPbuffer() const { return copy_ == nullptr; }
    // Copy implementation: the texture's current size (0 x 0 before the first begin).
    int copyWidth() const { return copy_ ? copy_->copyWidth() : 0; }
    int copyHeight() const { return copy_ ? copy_->copyHeight() : 0; }

    // Pool fields (ListRenderTex).
    int inUse = 0; // non-zero while lent out
    int owner = 0; // who holds it; 0 = kept by the engine
    int width = 0; // requested size
    int height = 0;
    bool keep = false; // survive the next release pass

  private:
    std::unique_ptr<RenderTexImpl> impl_;
    RenderTexCopy* copy_ = nullptr; // impl_ when it is the copy implementation
};
