#include "core/Log.h"
#include "render/ListRenderTex.h"
#include "render/RenderTex.h"
#include "render/ZeltGl.h"
#include "render/ZeltGlExt.h"
#include "tests/render/GlTestContext.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

TEST(RenderTexSizeTest, HalvesAgainstTheViewportThenLimits) {
    struct Case {
        int reqW, reqH, vpW, vpH, maxTex, w, h;
    } cases[] = {
        {1024, 512, 640, 480, 16384, 512, 256},
        {1024, 512, 1280, 1024, 16384, 1024, 512},
        {1024, 512, 1024, 512, 16384, 1024, 512}, // equal is not larger
        {1024, 512, 1023, 511, 16384, 512, 256},
        {256, 256, 100, 30, 16384, 64, 16},
        {1024, 512, 1280, 1024, 256, 256, 256}, // the driver's limit comes last
        {4096, 4096, 8192, 8192, 2048, 2048, 2048},
        {300, 200, 640, 480, 16384, 300, 200},
        {64, 64, 0, 0, 16384, 0, 0}, // a minimized window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.reqW) + "x" + std::to_string(c.reqH) + " in " + std::to_string(c.vpW) +
                     "x" + std::to_string(c.vpH) + " max " + std::to_string(c.maxTex));
        const CopySize s = copyTargetSize(c.reqW, c.reqH, c.vpW, c.vpH, c.maxTex);
        EXPECT_EQ(s.width, c.w);
        EXPECT_EQ(s.height, c.h);
    }
}

// A frame buffer as large as the largest viewport the tests use.
class RenderTexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok());
        setUsePbuffers(false);
        glViewport(0, 0, 640, 480);
    }
    static void viewport(int v[4]) { glGetIntegerv(GL_VIEWPORT, v); }
    // Draws a render texture's picture: the lower-left w x h, red left half, green right half.
    static void drawPicture(int w, int h) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, w / 2, h);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glScissor(w / 2, 0, w - w / 2, h);
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    GlTestContext gl{1280, 1024};
};

TEST_F(RenderTexTest, CopyFollowsTheViewportAndRemakesItsTexture) {
    RenderTex rt(1024, 512);
    EXPECT_FALSE(rt.isPbuffer());
    EXPECT_EQ(rt.textureName(), 0u);
    EXPECT_EQ(rt.copyWidth(), 0);

    rt.begin();
    int vp[4];
    viewport(vp);
    EXPECT_EQ(vp[2], 512);
    EXPECT_EQ(vp[3], 256);
    drawPicture(512, 256);
    rt.end();
    viewport(vp);
    EXPECT_EQ(vp[2], 640); // restored
    EXPECT_EQ(vp[3], 480);
    const unsigned first = rt.textureName();
    ASSERT_NE(first, 0u);
    int w = 0, h = 0;
    readTexture(first, 0, &w, &h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 256);

    // Same viewport: the texture is reused.
    rt.begin();
    rt.end();
    EXPECT_EQ(rt.textureName(), first);

    // The window grows: the next begin gives the full size and drops the old texture.
    glViewport(0, 0, 1280, 1024);
    rt.begin();
    EXPECT_EQ(rt.copyWidth(), 1024);
    EXPECT_EQ(rt.copyHeight(), 512);
    EXPECT_EQ(rt.textureName(), 0u);
    EXPECT_FALSE(glIsTexture(first));
    drawPicture(1024, 512);
    rt.end();
    ASSERT_NE(rt.textureName(), 0u);
    readTexture(rt.textureName(), 0, &w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 512);
    viewport(vp);
    EXPECT_EQ(vp[2], 1280);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderTexTest, CopyHoldsWhatWasDrawn) {
    glViewport(10, 20, 600, 400); // a viewport away from the corner is restored exactly
    RenderTex rt(256, 128);
    for (int round = 0; round < 2; ++round) { // first fill makes the texture, the second copies into it
        SCOPED_TRACE(round);
        rt.begin();
        drawPicture(256, 128);
        if (round == 1) { // a blue square in the top-right corner
            glEnable(GL_SCISSOR_TEST);
            glScissor(240, 112, 16, 16);
            glClearColor(0, 0, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glDisable(GL_SCISSOR_TEST);
        }
        rt.end();
        int w = 0, h = 0;
        const std::vector<unsigned char> px = readTexture(rt.textureName(), 0, &w, &h);
        ASSERT_EQ(w, 256);
        ASSERT_EQ(h, 128);
        auto at = [&](int x, int y) {
            return std::vector<unsigned char>(&px[(y * w + x) * 4], &px[(y * w + x) * 4 + 3]);
        };
        EXPECT_EQ(at(0, 0), (std::vector<unsigned char>{255, 0, 0}));
        EXPECT_EQ(at(127, 127), (std::vector<unsigned char>{255, 0, 0}));
        EXPECT_EQ(at(128, 0), (std::vector<unsigned char>{0, 255, 0}));
        const std::vector<unsigned char> corner =
            round == 1 ? std::vector<unsigned char>{0, 0, 255} : std::vector<unsigned char>{0, 255, 0};
        EXPECT_EQ(at(255, 127), corner);
        int vp[4];
        viewport(vp);
        EXPECT_EQ((std::vector<int>(vp, vp + 4)), (std::vector<int>{10, 20, 600, 400}));
    }
    GLint wrap = 0;
    glBindTexture(GL_TEXTURE_2D, rt.textureName());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_REPEAT);
}

// A target starts black whatever the back buffer held: a module that draws
// only a line into it must not take in the window's last picture. Only the
// target's rectangle is cleared, and the caller's clear colour, colour mask
// and scissor state stay as they were.
TEST_F(RenderTexTest, BeginClearsOnlyTheTargetToBlack) {
    RenderTex rt(128, 64);
    for (int round = 0; round < 2; ++round) { // making the texture, then copying into it
        SCOPED_TRACE(round);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT); // the last frame: white everywhere
        glClearColor(0.5f, 0.25f, 0.75f, 1);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        rt.begin();
        glEnable(GL_SCISSOR_TEST); // one red pixel row at the bottom
        glScissor(0, 0, 128, 1);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.5f, 0.25f, 0.75f, 1);
        rt.end();
        int w = 0, h = 0;
        const std::vector<unsigned char> px = readTexture(rt.textureName(), 0, &w, &h);
        ASSERT_EQ(w, 128);
        ASSERT_EQ(h, 64);
        EXPECT_EQ(px[0], 255);
        EXPECT_EQ(px[(10 * w + 64) * 4], 0);      // red
        EXPECT_EQ(px[(63 * w + 127) * 4 + 1], 0); // green
        EXPECT_EQ(px[(63 * w + 127) * 4 + 2], 0); // blue
    }
    GLfloat colour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    EXPECT_FLOAT_EQ(colour[1], 0.25f);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_FALSE(mask[3]);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    std::vector<unsigned char> outside(4);
    glReadPixels(300, 300, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, outside.data());
    EXPECT_EQ(outside, (std::vector<unsigned char>{255, 255, 255, 255})); // the rest of the window
}

TEST_F(RenderTexTest, DestructionDeletesTheCopyTexture) {
    unsigned tex;
    {
        RenderTex rt(64, 64);
        rt.begin();
        rt.end();
        tex = rt.textureName();
        ASSERT_TRUE(glIsTexture(tex));
    }
    EXPECT_FALSE(glIsTexture(tex));
}

class ListRenderTexTest : public RenderTexTest {};

TEST_F(ListRenderTexTest, AcquireReusesFreeTexturesOfTheSameSize) {
    ListRenderTex pool;
    LogCapture log;
    RenderTex* a = pool.acquire(1, 7, 256, 256);
    EXPECT_EQ(withoutLineNumbers(log.lines()), (Lines{"]ListRenderTex>Adding Renderable Texture"}));
    EXPECT_EQ(a->owner, 1);
    EXPECT_EQ(a->inUse, 7);
    EXPECT_EQ(pool.findFree(256, 256), nullptr);

    RenderTex* b = pool.acquire(1, 8, 256, 256); // a is lent: a new one
    RenderTex* c = pool.acquire(2, 1, 128, 256); // another size: a new one
    EXPECT_NE(b, a);
    EXPECT_NE(c, a);
    EXPECT_EQ(pool.getCount(), 3);
    EXPECT_EQ(c->width, 128);
    EXPECT_EQ(c->height, 256);

    pool.release();
    EXPECT_EQ(pool.findFree(256, 256), a); // the first free one of that size
    LogCapture quiet;
    EXPECT_EQ(pool.acquire(3, 2, 256, 256), a);
    EXPECT_EQ(pool.acquire(3, 2, 256, 256), b);
    EXPECT_EQ(pool.acquire(3, 2, 128, 256), c);
    EXPECT_TRUE(quiet.lines().empty());
    EXPECT_EQ(a->owner, 3);
    EXPECT_EQ(pool.getCount(), 3);

    RenderTex* added = pool.add(4, 32, 16);
    EXPECT_EQ(added->inUse, 0);
    EXPECT_EQ(added->owner, 4);
    EXPECT_EQ(pool.findFree(32, 16), added);
    EXPECT_EQ(pool.findFree(16, 32), nullptr);
}

TEST_F(ListRenderTexTest, KeptTexturesSurviveOneReleasePass) {
    ListRenderTex pool;
    RenderTex* a = pool.acquire(1, 1, 64, 64);
    RenderTex* b = pool.acquire(1, 1, 64, 64);
    for (RenderTex* rt : {a, b}) {
        rt->begin();
        rt->end();
    }
    ASSERT_NE(a->textureName(), b->textureName());
    EXPECT_EQ(pool.indexOfTexture(b->textureName()), 1);
    EXPECT_EQ(pool.indexOfTexture(a->textureName()), 0);

    EXPECT_EQ(pool.keep(b->textureName()), 1);
    EXPECT_EQ(b->owner, 0);
    EXPECT_TRUE(b->keep);
    EXPECT_EQ(b->inUse, 1);

    pool.release(); // a is free again, b survives
    EXPECT_EQ(a->inUse, 0);
    EXPECT_EQ(b->inUse, 1);
    EXPECT_FALSE(b->keep);
    EXPECT_EQ(pool.findFree(64, 64), a);
    pool.release(); // not kept again: free
    EXPECT_EQ(b->inUse, 0);
}

TEST_F(ListRenderTexTest, KeepOfAnUnknownTextureChangesNothing) {
    ListRenderTex pool;
    RenderTex* a = pool.acquire(1, 5, 64, 64);
    a->begin();
    a->end();
    const unsigned unknown = a->textureName() + 100;
    EXPECT_EQ(pool.indexOfTexture(unknown), -1);
    EXPECT_EQ(pool.keep(unknown), -1);
    EXPECT_EQ(a->owner, 1);
    EXPECT_EQ(a->inUse, 5);
    EXPECT_FALSE(a->keep);
}

TEST_F(ListRenderTexTest, DestructionDestroysEveryRenderTexture) {
    auto pool = std::make_unique<ListRenderTex>();
    std::vector<unsigned> textures;
    for (int size : {32, 64, 32}) {
        RenderTex* rt = pool->acquire(1, 1, size, size);
        rt->begin();
        rt->end();
        textures.push_back(rt->textureName());
    }
    pool.reset();
    for (unsigned t : textures)
        EXPECT_FALSE(glIsTexture(t)) << t;
}

} // namespace
