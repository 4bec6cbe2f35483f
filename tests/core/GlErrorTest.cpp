/*
 * Raises real OpenGL errors in a 16×16 OSMesa offscreen context. It checks how glErrorText reports
 * and then clears the pending error, and how glErrorName turns codes into names.
 */
#include "core/GlError.h"

#include <GL/osmesa.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// An offscreen context to raise real OpenGL errors in.
class GlErrorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ctx = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
        ASSERT_NE(ctx, nullptr);
        pixels.resize(16 * 16 * 4);
        // OpenGL calls need a current context. The buffer holds width × height × 4 bytes for RGBA
        // and must outlive the time the context is current.
        ASSERT_TRUE(OSMesaMakeCurrent(ctx, pixels.data(), GL_UNSIGNED_BYTE, 16, 16));
    }
    void TearDown() override { OSMesaDestroyContext(ctx); }
    OSMesaContext ctx = nullptr;
    std::vector<unsigned char> pixels;
};

TEST_F(GlErrorTest, DescribesAndClearsThePendingError) {
    // With no error pending, the text is empty.
    EXPECT_EQ(glErrorText("CModule::init", "mod"), "");
    glLineWidth(-1.0f); // GL_INVALID_VALUE
    EXPECT_EQ(glErrorText("CModule::init", "blur"), "GL_INVALID_VALUE [CModule::init (blur)]");
    // Reading the error clears it, so a second call finds nothing.
    EXPECT_EQ(glErrorText("CModule::init", "blur"), "");
    glEnable(0x1234); // GL_INVALID_ENUM
    // Null function and module names print as nothing inside the brackets.
    EXPECT_EQ(glErrorText(nullptr, nullptr), "GL_INVALID_ENUM [ ()]");
}

TEST_F(GlErrorTest, NamesAndCutsToFit) {
    struct Case {
        unsigned code;
        const char* name;
    } cases[] = {{1280, "GL_INVALID_ENUM"},     {1281, "GL_INVALID_VALUE"},   {1282, "GL_INVALID_OPERATION"},
                 {1283, "GL_STACK_OVERFLOW"},   {1284, "GL_STACK_UNDERFLOW"}, {1285, "GL_OUT_OF_MEMORY"},
                 {1286, "UNKNOWN OPENGL ERROR"}};
    for (const Case& c : cases)
        EXPECT_STREQ(glErrorName(c.code), c.name);

    glLineWidth(-1.0f);
    std::string longContext(400, 'c');
    // 400 characters of context are cut, so the whole text is 127 characters long.
    EXPECT_EQ(glErrorText(longContext.c_str(), "x").size(), 127u);
}

} // namespace
