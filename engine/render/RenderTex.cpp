/*
 * Picks and drives the render texture's implementation: a pixel buffer when usePbuffers() is set
 * and newPbufferRenderTex gives one, otherwise the copy implementation. The copy implementation
 * shrinks its target to fit the viewport at begin and draws into the back buffer's lower-left
 * corner. At end it fills its texture from there and restores the viewport. begin must come before
 * each end, as end restores the viewport that begin saved.
 */
#include "render/RenderTex.h"

#include "render/ZeltGl.h"
#include "render/ZeltGlExt.h"

#include "PictureCopy.h"

#include <algorithm>

CopySize copyTargetSize(int requestedWidth, int requestedHeight, int viewportWidth, int viewportHeight,
                        int maxTextureSize) {
    // Example: 1024 x 1024 requested in an 800 x 600 viewport halves to 512 x 512, and stays so
    // when the largest texture size is 2048.
    CopySize s{requestedWidth, requestedHeight};
    while (s.width > viewportWidth)
        s.width /= 2;
    while (s.height > viewportHeight)
        s.height /= 2;
    s.width = std::min(s.width, maxTextureSize);
    s.height = std::min(s.height, maxTextureSize);
    return s;
}

RenderTexCopy::~RenderTexCopy() {
    if (texture_) {
        GLuint t = texture_;
        glDeleteTextures(1, &t);
    }
}

void RenderTexCopy::begin() {
    glGetIntegerv(GL_VIEWPORT, viewport_);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const CopySize target = copyTargetSize(reqWidth_, reqHeight_, viewport_[2], viewport_[3], maxSize);
    // A new size drops the texture so that end makes it again at that size.
    if (target.width != copyWidth_ || target.height != copyHeight_) {
        copyWidth_ = target.width;
        copyHeight_ = target.height;
        if (texture_) {
            GLuint t = texture_;
            glDeleteTextures(1, &t);
            texture_ = 0;
        }
    }
    glViewport(0, 0, copyWidth_, copyHeight_);
}

void RenderTexCopy::end() {
    if (texture_) {
        glBindTexture(GL_TEXTURE_2D, texture_);
        zk::copyPictureInto(0, 0, copyWidth_, copyHeight_, readFormat_, rows_);
    } else {
        GLuint t = 0;
        glGenTextures(1, &t);
        texture_ = t;
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        readFormat_ = zk::pictureReadFormat();
        if (readFormat_) {
            zk::pictureTexture(copyWidth_, copyHeight_, readFormat_, nullptr);
            zk::copyPictureInto(0, 0, copyWidth_, copyHeight_, readFormat_, rows_);
        } else {
            glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, copyWidth_, copyHeight_, 0);
        }
    }
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
}

RenderTex::RenderTex(int w, int h) : width(w), height(h) {
    // On the portable build newPbufferRenderTex gives null, so every render texture falls back to
    // copying.
    if (usePbuffers()) impl_.reset(newPbufferRenderTex(w, h));
    if (!impl_) {
        copy_ = new RenderTexCopy(w, h);
        impl_.reset(copy_);
    }
}

RenderTex::~RenderTex() = default;

void RenderTex::begin() {
    impl_->begin();
    // Only the target's rectangle of the back buffer, with every channel.
    GLint view[4] = {0, 0, 0, 0};
    // After impl_->begin the viewport is the target's own, so it gives the rectangle to clear.
    glGetIntegerv(GL_VIEWPORT, view);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLint box[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    GLfloat colour[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);

    glEnable(GL_SCISSOR_TEST);
    glScissor(view[0], view[1], view[2], view[3]);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    glScissor(box[0], box[1], box[2], box[3]);
    if (!scissor) glDisable(GL_SCISSOR_TEST);
}
