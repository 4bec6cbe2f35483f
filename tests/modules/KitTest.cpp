// The module kit's own pieces, in the test context.
#include "tests/modules/ModuleFixture.h"

#include "modules/ModuleKit.h"

#include <vector>

namespace {

using ModuleKit = ModuleTest;

// The texture's lower left width x height, RGB.
std::vector<unsigned char> cornerRgb(const zk::CornerTexture& t) {
    std::vector<unsigned char> all(static_cast<size_t>(t.texWidth) * t.texHeight * 4);
    glBindTexture(GL_TEXTURE_2D, t.name);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
    std::vector<unsigned char> rgb;
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x)
            for (int c = 0; c < 3; ++c)
                rgb.push_back(all[(static_cast<size_t>(y) * t.texWidth + x) * 4 + c]);
    return rgb;
}

// A picture copied into a module's texture is the same whether the renderer
// copies it or it is read back in the renderer's own layout (which Mesa's
// software renderers get): the same colours, the right way up, nothing of
// the window outside it.
TEST_F(ModuleKit, CornerTextureCapturesThePictureEitherWay) {
    clearTarget(0.2f, 0.2f, 0.2f);
    glEnable(GL_SCISSOR_TEST);
    const struct {
        int x, y, w, h;
        float r, g, b;
    } boxes[] = {
        {4, 2, 20, 10, 1, 0, 0}, {24, 2, 20, 10, 0, 1, 0}, {4, 12, 40, 18, 0, 0, 1}, {43, 29, 1, 1, 1, 1, 1}};
    for (const auto& b : boxes) {
        glScissor(b.x, b.y, b.w, b.h);
        glClearColor(b.r, b.g, b.b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);

    // The picture at (4, 2), 40 x 28: its top right pixel is the white one.
    zk::CornerTexture copied, read;
    copied.fit(40, 28);
    copied.readFormat = 0; // made anew for a copy on the renderer
    copied.blacken();
    copied.capture(4, 2);
    read.fit(40, 28);
    read.capture(4, 2);
    if (read.readFormat == 0) GTEST_SKIP() << "this renderer copies on the card only";

    const std::vector<unsigned char> a = cornerRgb(copied), b = cornerRgb(read);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b);
    auto at = [&](int x, int y) {
        const size_t i = (static_cast<size_t>(y) * 40 + x) * 3;
        return std::vector<unsigned char>{b[i], b[i + 1], b[i + 2]};
    };
    EXPECT_EQ(at(0, 0), (std::vector<unsigned char>{255, 0, 0}));
    EXPECT_EQ(at(20, 9), (std::vector<unsigned char>{0, 255, 0}));
    EXPECT_EQ(at(10, 20), (std::vector<unsigned char>{0, 0, 255}));
    EXPECT_EQ(at(39, 27), (std::vector<unsigned char>{255, 255, 255}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    copied.release();
    read.release();
}

} // namespace
