/*
 * Tests ListTex, a texture cache over the data/tex directory of a temporary installation. Each
 * test points the data paths at its own TempDir, writes source images with Image::save, and reads
 * the log through LogCapture with line numbers stripped, so expected lines stay stable. The tests
 * cover case-insensitive sharing, a list where each load pushes an entry at the head, colour and
 * opacity pairs named with '?', checkerboard substitutes for files that cannot be read, unloading
 * per owner, leftover reports, dumps, and deleting every texture when the cache is destroyed.
 */
#include "core/Engine.h"
#include "core/Log.h"
#include "render/Image.h"
#include "render/ListTex.h"
#include "render/ZeltGl.h"
#include "tests/render/GlTestContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Lines = std::vector<std::string>;

// A texture directory of its own under a fresh install directory, and a context.
class ListTexTest : public ::testing::Test {
  protected:
    // The context must exist before any texture is made, and buildDataPaths must run before the
    // tests read dataPaths().texDir.
    void SetUp() override {
        ASSERT_TRUE(gl.ok());
        buildDataPaths(dir.path().c_str());
        std::filesystem::create_directories(dir.file("data/tex/ui"));
    }
    // Names are relative to data/tex; a name like ui/x.png lands in the ui directory made in
    // SetUp.
    std::string texFile(const std::string& name) const { return dir.file("data/tex/" + name); }
    void writeImage(const std::string& name, const Image& img) const {
        ASSERT_TRUE(img.save(texFile(name).c_str()));
    }
    // value lists one number per channel, written into every pixel in turn.
    static Image filled(int w, int h, int channels, std::initializer_list<int> value) {
        Image img(w, h, channels);
        for (int i = 0; i < w * h; ++i) {
            int k = 0;
            for (int v : value)
                img.data()[i * channels + k++] = static_cast<unsigned char>(v);
        }
        return img;
    }

    TempDir dir;
    GlTestContext gl{32, 32};
};

TEST_F(ListTexTest, LoadsOnceAndServesTheCacheWhateverTheCase) {
    writeImage("Stone.png", filled(4, 4, 3, {10, 20, 30}));
    ListTex lib(dataPaths().texDir);
    LogCapture log;
    // Owner 0 loads the file, then owner 3 asks under another case: the file is read once and the
    // same texture id is shared, while each load adds an entry.
    const unsigned first = lib.load(0, "Stone.png");
    const unsigned second = lib.load(3, "STONE.PNG");
    ASSERT_NE(first, 0u);
    EXPECT_EQ(second, first);
    EXPECT_EQ(withoutLineNumbers(log.lines()),
              (Lines{"]ListTex>loading [Stone.png]", "]ListTex>cached [STONE.PNG]"}));

    // Entries are pushed at the front, names kept in lower case.
    const ListTex::Entry* e = lib.head();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->owner, 3);
    EXPECT_EQ(e->name, "stone.png");
    ASSERT_NE(e->next, nullptr);
    EXPECT_EQ(e->next->owner, 0);
    EXPECT_EQ(e->next->texture, first);
    EXPECT_EQ(e->next->next, nullptr);

    // Lookup by name ignores case; isInUse checks texture ids, not names.
    EXPECT_EQ(lib.texture("sToNe.PnG"), first);
    EXPECT_EQ(lib.texture("other.png"), 0u);
    EXPECT_TRUE(lib.isInUse(first));
    EXPECT_FALSE(lib.isInUse(first + 1000));

    // The first texel is 10, 20, 30 from the RGB file, with alpha filled in as 255.
    const std::vector<unsigned char> px = readTexture(first, 0);
    EXPECT_EQ((std::vector<unsigned char>(px.begin(), px.begin() + 4)),
              (std::vector<unsigned char>{10, 20, 30, 255}));
}

TEST_F(ListTexTest, MergesColourAndOpacityPairs) {
    // Colour 4 x 4 in green; opacity 2 x 1, black left and white right,
    // scaled to the colour image's size before it becomes the alpha.
    writeImage("ui/font_C.png", filled(4, 4, 3, {0, 200, 0}));
    Image opacity(2, 1, 3);
    const unsigned char bw[] = {0, 0, 0, 255, 255, 255};
    std::copy(bw, bw + 6, opacity.data());
    writeImage("ui/font_A.png", opacity);

    ListTex lib(dataPaths().texDir);
    LogCapture log;
    // The '?' becomes C for the colour file and A for the opacity file; both are loaded and
    // combined into one texture.
    const unsigned tex = lib.load(0, "ui/font_?.png");
    EXPECT_EQ(withoutLineNumbers(log.lines()),
              (Lines{"]ListTex>loading [ui/font_?.png]", "]ListTex>  multiple textures...",
                     "]ListTex>  loading...", "]ListTex>  combining...", "]ListTex>  done."}));
    int w = 0, h = 0;
    const std::vector<unsigned char> px = readTexture(tex, 0, &w, &h);
    ASSERT_EQ(w, 4);
    ASSERT_EQ(h, 4);
    // The 2 x 1 opacity scales to 4 x 4 bilinearly: in every row the columns run 0, about 64,
    // about 191, 255 (as in ImageTest's scaling case), while green stays 200.
    for (int y = 0; y < 4; ++y) {
        SCOPED_TRACE(y);
        const unsigned char* row = &px[y * 16];
        EXPECT_EQ(row[1], 200);
        EXPECT_EQ(row[0 * 4 + 3], 0);
        EXPECT_LT(row[1 * 4 + 3], row[2 * 4 + 3]);
        EXPECT_EQ(row[3 * 4 + 3], 255);
    }

    LogCapture again;
    // The pattern is cached under its own name and found again in any case.
    EXPECT_EQ(lib.load(0, "UI/Font_?.PNG"), tex);
    EXPECT_EQ(withoutLineNumbers(again.lines()), (Lines{"]ListTex>cached [UI/Font_?.PNG]"}));
}

TEST_F(ListTexTest, TheLastUnloadDeletesTheTexture) {
    writeImage("a.png", filled(2, 2, 3, {1, 2, 3}));
    ListTex lib(dataPaths().texDir);
    const unsigned tex = lib.load(5, "a.png");
    // The same owner loading twice gives two entries.
    lib.load(5, "A.png");
    {
        LogCapture log;
        // The first unload removes one entry; the texture stays because another entry still refers
        // to it.
        lib.unload(5, "a.png");
        EXPECT_EQ(withoutLineNumbers(log.lines()), (Lines{"]ListTex>unloading texture [a.png]"}));
        EXPECT_TRUE(lib.isInUse(tex));
        EXPECT_TRUE(glIsTexture(tex));
    }
    LogCapture log;
    // Removing the last entry deletes the GL texture and logs the deletion.
    lib.unload(5, "A.PNG");
    EXPECT_EQ(withoutLineNumbers(log.lines()),
              (Lines{"]ListTex>unloading texture [A.PNG]", "]ListTex>glDeleteTextures(...) [A.PNG]"}));
    EXPECT_FALSE(lib.isInUse(tex));
    EXPECT_FALSE(glIsTexture(tex));
    EXPECT_EQ(lib.head(), nullptr);
    EXPECT_EQ(lib.texture("a.png"), 0u);
}

TEST_F(ListTexTest, UnloadRemovesOnlyTheFirstEntryOfThatOwner) {
    writeImage("a.png", filled(2, 2, 3, {1, 2, 3}));
    ListTex lib(dataPaths().texDir);
    lib.load(1, "a.png");
    lib.load(2, "a.png");
    lib.load(1, "a.png");

    LogCapture log;
    // Unloads that find nothing still log the request and leave the list unchanged.
    lib.unload(3, "a.png");     // no entry of owner 3
    lib.unload(1, "never.png"); // never loaded
    EXPECT_EQ(withoutLineNumbers(log.lines()),
              (Lines{"]ListTex>unloading texture [a.png]", "]ListTex>unloading texture [never.png]"}));

    // Loads by owners 1, 2, 1 leave entries 1, 2, 1 from the head; removing owner 1's first leaves
    // 2, 1.
    lib.unload(1, "a.png");
    std::vector<int> owners;
    for (const ListTex::Entry* e = lib.head(); e; e = e->next)
        owners.push_back(e->owner);
    EXPECT_EQ(owners, (std::vector<int>{2, 1}));
}

TEST_F(ListTexTest, UnreadableFilesGiveACheckerboardAndAWarning) {
    dir.write("data/tex/broken.png", "definitely not a picture");
    writeImage("half_C.png", filled(2, 2, 3, {9, 9, 9}));
    const std::string texDir = dataPaths().texDir;
    const std::string longName(1100, 'x');
    struct Case {
        std::string name;
        std::string warnedPath;
    } cases[] = {
        {"missing.png", texDir + "missing.png"},
        {"broken.png", texDir + "broken.png"},
        {"half_?.png", texDir + "half_A.png"}, // the opacity image is missing
        {longName, texDir + longName},         // over 1023 characters: not cut, not opened
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        ListTex lib(dataPaths().texDir);
        LogCapture log;
        const unsigned tex = lib.load(4, c.name.c_str());
        // A failed load still returns a texture.
        ASSERT_NE(tex, 0u);
        // Log lines are cut at 255 characters: the line is the start of the text.
        const std::string expected =
            "?ListTex>Unable to load texture, using a substitute [" + c.warnedPath + "]";
        bool warned = false;
        for (const std::string& line : withoutLineNumbers(log.lines()))
            if (line.size() > 60 && expected.compare(0, line.size(), line) == 0) warned = true;
        EXPECT_TRUE(warned);

        int w = 0, h = 0;
        const std::vector<unsigned char> px = readTexture(tex, 0, &w, &h);
        ASSERT_EQ(w, 64);
        ASSERT_EQ(h, 64);
        // The picture's top row is the texture's last: magenta top left, then black.
        const unsigned char magenta[] = {255, 0, 255, 255}, black[] = {0, 0, 0, 255};
        // Texture row 63 is the picture's top row: magenta at texel 0, black at texel 8, where the
        // next square starts.
        const unsigned char* top = &px[63 * 64 * 4];
        EXPECT_TRUE(std::equal(magenta, magenta + 4, top));
        EXPECT_TRUE(std::equal(black, black + 4, top + 8 * 4));

        // Recorded like any other texture: shared by name, unloadable.
        EXPECT_EQ(lib.load(4, c.name.c_str()), tex);
        lib.unload(4, c.name.c_str());
        lib.unload(4, c.name.c_str());
        EXPECT_FALSE(glIsTexture(tex));
        EXPECT_EQ(lib.head(), nullptr);
    }
}

TEST_F(ListTexTest, ReportsLeftoversOfOneOwner) {
    writeImage("a.png", filled(2, 2, 3, {1, 2, 3}));
    writeImage("b.png", filled(2, 2, 3, {1, 2, 3}));
    ListTex lib(dataPaths().texDir);
    lib.load(7, "a.png");
    lib.load(0, "b.png");
    lib.load(7, "B.png");
    LogCapture log;
    // Owner 7 holds b.png and a.png, reported from the head under their stored lower-case names;
    // owner 9 holds nothing, so it logs nothing.
    lib.reportLeftovers(7);
    lib.reportLeftovers(9);
    EXPECT_EQ(withoutLineNumbers(log.lines()),
              (Lines{"?ListTex>TEXTURE STILL LOADED [b.png]", "?ListTex>TEXTURE STILL LOADED [a.png]"}));
}

TEST_F(ListTexTest, Dumps) {
    {
        ListTex lib(dataPaths().texDir);
        LogCapture log;
        // An empty cache logs only the heading.
        lib.dump();
        EXPECT_EQ(withoutLineNumbers(log.lines()), (Lines{"]ListTex>TEXTURE DUMP"}));
    }
    writeImage("a.png", filled(2, 2, 3, {1, 2, 3}));
    writeImage("b.png", filled(2, 2, 3, {1, 2, 3}));
    ListTex lib(dataPaths().texDir);
    const unsigned a = lib.load(0, "a.png"), b = lib.load(2, "B.png");
    LogCapture log;
    lib.dump();
    // The dump lists each entry from the head, with its stored lower-case name and texture id.
    EXPECT_EQ(withoutLineNumbers(log.lines()),
              (Lines{"]ListTex>TEXTURE DUMP", "]ListTex>b.png [" + std::to_string(b) + "]",
                     "]ListTex>a.png [" + std::to_string(a) + "]"}));
}

TEST_F(ListTexTest, DestructionDeletesEveryTexture) {
    writeImage("a.png", filled(2, 2, 3, {1, 2, 3}));
    writeImage("b.png", filled(2, 2, 3, {1, 2, 3}));
    auto lib = std::make_unique<ListTex>(dataPaths().texDir);
    const unsigned a = lib->load(0, "a.png"), b = lib->load(2, "b.png");
    // a.png now has two entries; destroying the cache must still delete both textures without
    // raising a GL error.
    lib->load(3, "a.png");
    ASSERT_TRUE(glIsTexture(a));
    ASSERT_TRUE(glIsTexture(b));
    lib.reset();
    EXPECT_FALSE(glIsTexture(a));
    EXPECT_FALSE(glIsTexture(b));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
