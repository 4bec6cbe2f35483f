/*
 * Checks the Image class and its free helpers, from files to OpenGL. Plain tests save and load
 * each supported extension, reject bad paths and unreadable files, scale bilinearly, convert
 * between channel counts, read file extensions and build the checkerboard. ImageGlTest tests run
 * in a 64 x 32 context and check texture upload with mipmaps, frame buffer grabs, screenshots and
 * thumbnails. gradient makes images whose pixels differ, so a flipped or shifted copy is caught,
 * and maxDifference compares two images channel by channel.
 */
#include "render/Image.h"
#include "render/ZeltGl.h"
#include "tests/render/GlTestContext.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// A w x h RGB image whose pixels all differ: red across, green down, blue mixed.
Image gradient(int w, int h, int channels = 3) {
    Image img(w, h, channels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = img.pixel(x, y);
            // Red spans 0 to 255 across the width; the w > 1 guard avoids a division by zero for
            // one-pixel-wide images. Example: w = 4 gives 0, 85, 170, 255.
            p[0] = static_cast<unsigned char>(x * 255 / (w > 1 ? w - 1 : 1));
            if (channels > 1) p[1] = static_cast<unsigned char>(y * 255 / (h > 1 ? h - 1 : 1));
            if (channels > 2) p[2] = static_cast<unsigned char>((x * 7 + y * 13) % 256);
            // Alpha is 255 - x, so the four-channel cases also check that alpha survives.
            if (channels > 3) p[3] = static_cast<unsigned char>(255 - x);
        }
    return img;
}

// Walks a's width, height and channels only, so b must have at least as many of each.
int maxDifference(const Image& a, const Image& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int c = 0; c < a.channels(); ++c)
                worst = std::max(worst, std::abs(a.pixel(x, y)[c] - b.pixel(x, y)[c]));
    return worst;
}

TEST(ImageTest, SavesByExtensionAndLoadsBack) {
    TempDir dir;
    struct Case {
        const char* name;
        int channels;
        int tolerance; // JPEG is lossy
    } cases[] = {{"a.png", 3, 0}, {"b.PNG", 4, 0},  {"c.bmp", 3, 0},   {"d.tga", 4, 0},
                 {"e.tga", 1, 0}, {"f.jpg", 3, 12}, {"g.JPEG", 3, 12}, {"h.png", 1, 0}};
    // Extensions match in any case (b.PNG, g.JPEG); JPEG may differ by up to 12 per channel, the
    // lossless formats by nothing, and the channel count must come back unchanged, including
    // one-channel TGA and PNG.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Smooth enough for JPEG: a small image scaled up.
        Image img = gradient(4, 3, c.channels);
        // The loaded file is compared with this scaled 32 x 24 image, not with the 4 x 3 original.
        img.scale(32, 24);
        ASSERT_TRUE(img.save(dir.file(c.name).c_str()));
        Image back;
        ASSERT_TRUE(back.load(dir.file(c.name).c_str()));
        ASSERT_EQ(back.width(), 32);
        ASSERT_EQ(back.height(), 24);
        ASSERT_EQ(back.channels(), c.channels);
        EXPECT_LE(maxDifference(img, back), c.tolerance);
    }
}

TEST(ImageTest, SaveFailsClearly) {
    TempDir dir;
    const Image img = gradient(4, 4);
    struct Case {
        std::string path;
    } cases[] = {{dir.file("a.gif")},
                 {dir.file("noextension")},
                 {dir.file("a.png.txt")},
                 {dir.file("dir.png/x")},
                 {dir.file("missing/a.png")}};
    // Each save must fail and leave no file: an unsupported extension, none at all, .png not at
    // the end, .png on a directory name that does not exist, and a missing directory.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(img.save(c.path.c_str()));
        EXPECT_FALSE(std::filesystem::exists(c.path));
    }
    // An empty image and a null path are refused as well.
    EXPECT_FALSE(Image().save(dir.file("empty.png").c_str()));
    EXPECT_FALSE(img.save(nullptr));
}

TEST(ImageTest, LoadFailsOnUnreadableFiles) {
    TempDir dir;
    dir.write("garbage.png", "this is not an image at all");
    dir.write("empty.png", "");
    for (const char* name : {"garbage.png", "empty.png", "missing.png"}) {
        SCOPED_TRACE(name);
        // Starts non-empty so the test shows a failed load clears the image instead of keeping the
        // old pixels.
        Image img = gradient(2, 2);
        EXPECT_FALSE(img.load(dir.file(name).c_str()));
        EXPECT_TRUE(img.empty());
        EXPECT_EQ(img.width(), 0);
    }
    Image img;
    EXPECT_FALSE(img.load(nullptr));
}

TEST(ImageTest, LoadsEnginePathsWithBackslashes) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("sub"));
    ASSERT_TRUE(gradient(5, 3).save(dir.file("sub/pic.png").c_str()));
    Image img;
    // Saved with a forward slash but loaded with a backslash separator, as the engine writes
    // paths.
    ASSERT_TRUE(img.load(dir.file("sub\\pic.png").c_str()));
    EXPECT_EQ(img.width(), 5);
    EXPECT_EQ(img.height(), 3);
}

TEST(ImageTest, ScalesBilinearly) {
    Image img(2, 1, 1);
    img.data()[0] = 0;
    img.data()[1] = 255;
    img.scale(4, 1);
    ASSERT_EQ(img.width(), 4);
    ASSERT_EQ(img.height(), 1);
    // Output centres fall at input x = -0.25, 0.25, 0.75 and 1.25 (edges clamp).
    const int expected[] = {0, 64, 191, 255};
    // Example: output x = 1 samples input 0.25, so 0 * 0.75 + 255 * 0.25 is about 64; x = 2
    // samples 0.75, about 191; the ends clamp to 0 and 255.
    for (int x = 0; x < 4; ++x) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(img.data()[x], expected[x], 1);
    }

    Image flat(6, 4, 4);
    for (int i = 0; i < 6 * 4 * 4; ++i)
        flat.data()[i] = static_cast<unsigned char>(40 + i % 4 * 50);
    flat.scale(3, 7);
    ASSERT_EQ(flat.width(), 3);
    ASSERT_EQ(flat.height(), 7);
    for (int i = 0; i < 3 * 7 * 4; ++i)
        ASSERT_EQ(flat.data()[i], 40 + i % 4 * 50) << i;

    Image empty;
    // Scaling an empty image leaves it empty.
    empty.scale(4, 4);
    EXPECT_TRUE(empty.empty());
}

TEST(ImageTest, Converts) {
    struct Case {
        int channels;
        unsigned char in[4];
        unsigned char rgba[4];
        unsigned char luminance;
    } cases[] = {
        {1, {90}, {90, 90, 90, 255}, 90},       {2, {90, 17}, {90, 90, 90, 17}, 90},
        {3, {255, 0, 0}, {255, 0, 0, 255}, 76}, {3, {0, 255, 0}, {0, 255, 0, 255}, 150},
        {3, {0, 0, 255}, {0, 0, 255, 255}, 29}, {4, {255, 255, 255, 3}, {255, 255, 255, 3}, 255},
    };
    // Grey and grey-alpha inputs copy their grey to R, G and B, a second channel becomes alpha,
    // and missing alpha becomes 255; the expected luminances of pure red, green and blue are 76,
    // 150 and 29, which sum to 255 for white.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        Image img(1, 1, c.channels);
        std::copy(c.in, c.in + c.channels, img.data());
        // Copied before converting, so both conversions start from the same pixel.
        Image lum = img;
        img.convertToRGBA();
        ASSERT_EQ(img.channels(), 4);
        EXPECT_EQ(std::vector<unsigned char>(img.data(), img.data() + 4),
                  std::vector<unsigned char>(c.rgba, c.rgba + 4));
        lum.convertToLuminance();
        ASSERT_EQ(lum.channels(), 1);
        EXPECT_EQ(lum.data()[0], c.luminance);
    }
}

TEST(ImageTest, FileExtensions) {
    struct Case {
        const char* path;
        const char* ext;
    } cases[] = {{"a.PNG", ".png"}, {"dir\\b.Jpeg", ".jpeg"}, {"c", ""}, {"d.x\\e", ""},
                 {"f.y/g", ""},     {"h.tar.TGA", ".tga"}};
    // Extensions come back lower-case with their dot, taken from the last path component after
    // either kind of slash, and only the last dot counts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fileExtension(c.path), c.ext);
    }
}

class ImageGlTest : public ::testing::Test {
  protected:
    // Built as a member, before SetUp runs, so SetUp can only check that it worked.
    GlTestContext gl{64, 32};
    void SetUp() override { ASSERT_TRUE(gl.ok()); }
};

TEST_F(ImageGlTest, UploadsEveryMipmapLevelBottomRowFirst) {
    struct Case {
        int w, h, levels;
    } cases[] = {{4, 2, 3}, {3, 5, 3}, {1, 1, 1}, {16, 1, 5}};
    // Levels halve each axis, never below 1: 3 x 5 gives 1 x 2 then 1 x 1, and 16 x 1 gives 8, 4,
    // 2 and 1 wide over five levels.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const Image img = gradient(c.w, c.h, 4);
        const unsigned tex = img.upload();
        ASSERT_NE(tex, 0u);
        int w = c.w, h = c.h;
        for (int level = 0; level < c.levels; ++level) {
            int tw = 0, th = 0;
            readTexture(tex, level, &tw, &th);
            EXPECT_EQ(tw, w) << "level " << level;
            EXPECT_EQ(th, h) << "level " << level;
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
        }
        int tw = 0, th = 0;
        std::vector<unsigned char> px = readTexture(tex, 0, &tw, &th);
        // Texture row 0 is the image's bottom row, so image row y is read from texture row h - 1 -
        // y.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(px[((c.h - 1 - y) * c.w + x) * 4 + k], img.pixel(x, y)[k]) << x << "," << y;
        GLint minFilter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
        int beyondW = -1;
        // Asking for the level after the last gives width 0, showing that no level was made below
        // 1 x 1.
        readTexture(tex, c.levels, &beyondW);
        EXPECT_EQ(beyondW, 0) << "no level below 1 x 1";
        GLuint t = tex;
        glDeleteTextures(1, &t);
        // Checks that the whole upload, query and delete sequence raised no GL error.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(ImageGlTest, MipmapLevelsAverage) {
    Image img(2, 2, 1);
    const unsigned char v[] = {0, 100, 200, 60};
    std::copy(v, v + 4, img.data());
    // Level 1 of a 2 x 2 image is 1 x 1 and should hold the average (0 + 100 + 200 + 60) / 4 = 90.
    const unsigned tex = img.upload();
    std::vector<unsigned char> last = readTexture(tex, 1);
    // readTexture asks for RGBA, so the single texel is four bytes.
    ASSERT_EQ(last.size(), 4u);
    EXPECT_NEAR(last[0], 90, 1); // luminance, read as R
    GLuint t = tex;
    glDeleteTextures(1, &t);
}

// Bottom half red, top half blue: files get the top row first.
void drawHalves() {
    // Clears everything to blue, then only rows 0 to 15, the lower half in GL coordinates, to red.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 64, 16);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glFinish();
}

TEST_F(ImageGlTest, GrabsTheFrameBufferTopRowFirst) {
    drawHalves();
    // A grab returns the viewport as RGB, top row first, so row 0 is blue and row 31 red.
    const Image img = Image::grabFrameBuffer();
    ASSERT_EQ(img.width(), 64);
    ASSERT_EQ(img.height(), 32);
    ASSERT_EQ(img.channels(), 3);
    for (int x : {0, 63}) {
        EXPECT_EQ(img.pixel(x, 0)[2], 255);
        EXPECT_EQ(img.pixel(x, 0)[0], 0);
        EXPECT_EQ(img.pixel(x, 31)[0], 255);
        EXPECT_EQ(img.pixel(x, 31)[2], 0);
    }
}

TEST_F(ImageGlTest, SavesScreenshotsAndThumbnails) {
    TempDir dir;
    drawHalves();
    ASSERT_TRUE(saveFrameBuffer(dir.file("shot.png").c_str()));
    // Thumbnails are scaled to the given size; an unsupported extension or a zero size is refused.
    ASSERT_TRUE(saveThumbnail(dir.file("thumb.bmp").c_str(), 16, 8));
    EXPECT_FALSE(saveThumbnail(dir.file("thumb.gif").c_str(), 16, 8));
    EXPECT_FALSE(saveThumbnail(dir.file("zero.png").c_str(), 0, 8));

    Image shot, thumb;
    ASSERT_TRUE(shot.load(dir.file("shot.png").c_str()));
    EXPECT_EQ(shot.width(), 64);
    EXPECT_EQ(shot.height(), 32);
    // The saved PNG must match a fresh grab exactly.
    EXPECT_EQ(maxDifference(shot, Image::grabFrameBuffer()), 0);
    ASSERT_TRUE(thumb.load(dir.file("thumb.bmp").c_str()));
    ASSERT_EQ(thumb.width(), 16);
    ASSERT_EQ(thumb.height(), 8);
    // Still top row first after scaling: thumbnail row 0 is blue, row 7 red.
    EXPECT_EQ(thumb.pixel(5, 0)[2], 255);
    EXPECT_EQ(thumb.pixel(5, 7)[0], 255);

    // The viewport decides what is grabbed.
    glViewport(8, 0, 10, 20);
    // The viewport covers x 8 to 17 and y 0 to 19, where rows 0 to 15 are red and 16 to 19 blue,
    // so the grab's bottom row (19) is red and its top row (0) blue.
    Image part = Image::grabFrameBuffer();
    EXPECT_EQ(part.width(), 10);
    EXPECT_EQ(part.height(), 20);
    EXPECT_EQ(part.pixel(0, 19)[0], 255);
    EXPECT_EQ(part.pixel(0, 0)[2], 255);
}

TEST(ImageTest, CheckerboardIsVisible) {
    // Squares of 8 pixels alternate magenta and black from a magenta top left; (63, 63) lies in
    // square (7, 7), an even sum, so it is magenta again.
    const Image img = Image::checkerboard();
    ASSERT_EQ(img.width(), 64);
    ASSERT_EQ(img.channels(), 4);
    const unsigned char magenta[] = {255, 0, 255, 255}, black[] = {0, 0, 0, 255};
    struct Case {
        int x, y;
        const unsigned char* colour;
    } cases[] = {{0, 0, magenta}, {7, 7, magenta}, {8, 0, black},
                 {0, 8, black},   {8, 8, magenta}, {63, 63, magenta}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_TRUE(std::equal(c.colour, c.colour + 4, img.pixel(c.x, c.y)));
    }
}

} // namespace
