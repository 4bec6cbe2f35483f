// The extension loader and the implementation choice against the real WGL
// driver (under Wine: Mesa's llvmpipe, which offers pixel buffers).
#include "core/Engine.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "render/RenderTex.h"
#include "render/ZeltGlExt.h"
#include "tests/render/GlTestContext.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Lines = std::vector<std::string>;

// TearDown clears engine().settings and calls setUsePbuffers(false), so a test that pointed the
// engine at a local CSettings or switched to pixel buffers leaves neither a dangling pointer nor a
// global choice behind for the next test.
class WglExtensionsTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(gl.ok()); }
    void TearDown() override {
        engine().settings = nullptr;
        setUsePbuffers(false);
    }
    GlTestContext gl{320, 240};
};

TEST_F(WglExtensionsTest, LoadsTheDriversExtensions) {
    LogCapture log;
    loadGlExtensions();
    const Lines lines = withoutLineNumbers(log.lines());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "]ZeltGlExt>Loading OpenGL Extensions...");
    int wglLines = 0, glLines = 0;
    for (const std::string& line : lines) {
        // Lines that start with '?' are the loader's warnings about a missing extension or
        // function, so none may appear for this driver.
        EXPECT_NE(line[0], '?') << line; // this driver has everything
        // rfind(prefix, 0) == 0 is a starts-with test. More than one line of each kind means that
        // each string was long enough to be logged in several pieces.
        if (line.rfind("]ZeltGlExt>WGL Extension Strings  [", 0) == 0) ++wglLines;
        if (line.rfind("]ZeltGlExt>GL  Extension Strings  [", 0) == 0) ++glLines;
    }
    EXPECT_GT(wglLines, 1);
    EXPECT_GT(glLines, 1);
    EXPECT_TRUE(pbuffersPossible());

    const GlExtensions& ext = glExt();
    ASSERT_NE(ext.glActiveTextureARB, nullptr);
    ASSERT_NE(ext.glMultiTexCoord2fARB, nullptr);
    ASSERT_NE(ext.glClientActiveTextureARB, nullptr);
    EXPECT_NE(ext.wglCreatePbufferARB, nullptr);
    EXPECT_NE(ext.wglBindTexImageARB, nullptr);
    EXPECT_NE(ext.wglChoosePixelFormatARB, nullptr);

    // The multitexture functions work: select unit 1 and back.
    ext.glActiveTextureARB(GL_TEXTURE1_ARB);
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &unit);
    EXPECT_EQ(unit, GL_TEXTURE1_ARB);
    ext.glActiveTextureARB(GL_TEXTURE0_ARB);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(WglExtensionsTest, ChoosesBySetting) {
    struct Case {
        const char* setting;
        const char* line;
        bool use;
    } cases[] = {{"0", "]Zelt>USING GLCOPYTEXIMAGE", false}, {"1", "]Zelt>USING PBUFFERS", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        loadGlExtensions();
        CSettings settings;
        settings.SET("gl/pbuffer", c.setting);
        // The pointer is installed only around chooseRenderTexImplementation and cleared right
        // after, because settings is a local that dies at the end of each pass.
        engine().settings = &settings;
        LogCapture log;
        chooseRenderTexImplementation();
        engine().settings = nullptr;
        EXPECT_EQ(withoutLineNumbers(log.lines()), (Lines{c.line}));
        EXPECT_EQ(usePbuffers(), c.use);
    }
}

} // namespace
