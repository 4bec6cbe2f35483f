#ifndef _WIN32
#define GL_GLEXT_PROTOTYPES 1 // the query functions, from the GL library itself
#endif
#include "tests/modules/ModuleFixture.h"

#include "render/ZeltGl.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using GeometryModules = ModuleTest;

TEST_F(GeometryModules, TunnelWallsFillTheViewAndTakeTheTexture) {
    ModuleInstance& m = make("geometry", "TUNNEL");
    engine.textureColour = 0xff00ff00u; // a green texture
    m.text("texture", "rings.png");
    m.f("red") = m.f("green") = m.f("blue") = 1.0f;
    m.f("alpha") = 1.0f;
    const Pixels p = frames();
    EXPECT_EQ(engine.loads, std::vector<std::string>{"rings.png"});
    // Walls everywhere but the far end at the centre.
    EXPECT_GT(p.litCount(), 64 * 64 * 9 / 10);
    EXPECT_GT(p.at(2, 2)[1], 200);
    EXPECT_LT(p.at(2, 2)[0], 20);
    m.kill();
    EXPECT_EQ(engine.unloads, std::vector<std::string>{"rings.png"});
}

// The library's textures are shared: the tunnel's cheaper sampling of a
// mipmapped texture is put back after its drawing.
TEST_F(GeometryModules, TunnelGivesTheSharedTexturesFilterBack) {
    for (const GLint filter : {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR}) {
        SCOPED_TRACE(filter);
        ModuleInstance& m = make("geometry", "TUNNEL");
        m.text("texture", "rings.png");
        m.f("alpha") = 1.0f;
        frames();
        ASSERT_FALSE(engine.made.empty());
        const unsigned texture = engine.made.back();
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glBindTexture(GL_TEXTURE_2D, 0);
        frames();
        GLint after = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &after);
        EXPECT_EQ(after, filter);
    }
}

// A checker of single texels with mipmaps, made as the engine makes its
// textures: black and white at full size, the grey they average to below.
unsigned fineChecker() {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int level = 0, size = 64; size >= 1; ++level, size /= 2) {
        std::vector<unsigned char> rgb(static_cast<size_t>(size) * size * 3, 128);
        if (level == 0)
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    for (int c = 0; c < 3; ++c)
                        rgb[(static_cast<size_t>(y) * size + x) * 3 + c] = (x + y) % 2 ? 255 : 0;
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

// Far smaller than its texels, a fine pattern is grey from its mipmaps and
// black and white dots without them (nomipmaps): the mean brightness step
// between neighbouring pixels tells which.
TEST_F(GeometryModules, TunnelSamplesWithoutMipmapsOnlyWhenAsked) {
    const unsigned checker = fineChecker();
    engine.textureToLoad = checker;
    double step[2] = {0, 0};
    for (int nomipmaps = 0; nomipmaps <= 1; ++nomipmaps) {
        ModuleInstance& m = make("geometry", "TUNNEL");
        m.text("texture", "fine.png");
        m.f("red") = m.f("green") = m.f("blue") = m.f("alpha") = 1.0f;
        m.f("repeatu") = 16.0f;
        m.f("repeatv") = 32.0f;
        m.i("nomipmaps") = nomipmaps;
        const Pixels p = frames();
        double sum = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x + 1 < p.width; ++x)
                sum += std::abs(p.brightness(x, y) - p.brightness(x + 1, y));
        step[nomipmaps] = sum / (p.height * (p.width - 1));
    }
    glDeleteTextures(1, &checker);
    EXPECT_LT(step[0], 40.0) << "with mipmaps";
    EXPECT_GT(step[1], 3 * step[0] + 40.0) << "without";
}

TEST_F(GeometryModules, TunnelFogDarkensTheDepths) {
    ModuleInstance& m = make("geometry", "TUNNEL");
    m.f("red") = m.f("green") = m.f("blue") = 1.0f;
    m.f("alpha") = 1.0f;
    m.f("fog") = 1.0f;
    const Pixels p = frames();
    EXPECT_GT(p.brightness(1, 1), 3 * p.brightness(32 + 3, 32 + 3));
}

TEST_F(GeometryModules, BallSitsInTheMiddle) {
    const struct {
        float radius;
        bool cornerLit;
    } cases[] = {{0.5f, false}, {2.5f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radius);
        ModuleInstance& m = make("geometry", "TUNNEL");
        m.i("shape") = 1;
        m.f("radius") = c.radius;
        m.f("red") = 1.0f;
        m.f("alpha") = 1.0f;
        const Pixels p = frames();
        EXPECT_GT(p.at(32, 32)[0], 200);
        EXPECT_EQ(p.brightness(0, 0) > 0, c.cornerLit);
    }
}

// The highest lit row of a column of the target (-1 for none).
int top(const Pixels& p, int x) {
    for (int y = p.height - 1; y >= 0; --y)
        if (p.brightness(x, y) > 30) return y;
    return -1;
}
// The highest lit row of the whole target.
int litRows(const Pixels& p) {
    int highest = -1;
    for (int x = 0; x < p.width; ++x)
        highest = std::max(highest, top(p, x));
    return highest;
}

// A loud moment rises as a ridge in front, rolls away into the distance and
// leaves the field flat again once every line has been replaced.
TEST_F(GeometryModules, FieldRidgesRiseWithTheSpectrumAndRollAway) {
    ModuleInstance& m = make("geometry", "FIELD");
    m.i("mode") = 1;
    m.i("rows") = 8;
    m.f("rate") = 60.0f; // a line a frame at the fixture's 60 frames a second
    m.f("height") = 1.0f;
    m.f("pitch") = 0.3f;
    m.f("red") = m.f("green") = m.f("blue") = 1.0f;
    m.f("red2") = m.f("green2") = m.f("blue2") = 1.0f;
    m.f("alpha") = 1.0f;
    const int flat = litRows(frames(8));
    for (int k = 0; k < 512; ++k)
        engine.sound[ZELT_SOUND_SPEC_LEFT + k] = engine.sound[ZELT_SOUND_SPEC_RIGHT + k] = 1.0f;
    const int loud = litRows(frames(1));
    EXPECT_GT(loud, flat + 4) << flat;
    for (float& v : engine.sound)
        v = 0.0f;
    const int rolling = litRows(frames(4)); // the ridge half-way back
    EXPECT_GT(rolling, flat);
    EXPECT_EQ(litRows(frames(8)), flat);
    m.reset();
    EXPECT_EQ(litRows(frames(1)), flat);
}

// Mirrored, the lowest band stands in the middle and the highest at both sides.
TEST_F(GeometryModules, FieldMirrorPutsTheLowEndInTheMiddle) {
    const struct {
        int mirror;
        bool middleTall; // else the tallest column is at the left
    } cases[] = {{0, false}, {1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mirror);
        ModuleInstance& m = make("geometry", "FIELD");
        m.i("mirror") = c.mirror;
        m.i("mode") = 1;
        m.i("rows") = 4;
        m.f("height") = 0.25f;
        m.f("camera") = 0.05f; // at the ground, looking ahead: the front line stands highest
        m.f("red") = m.f("red2") = 1.0f;
        m.f("alpha") = 1.0f;
        for (int k = 0; k < 512; ++k) // only the low end loud
            engine.sound[ZELT_SOUND_SPEC_LEFT + k] = engine.sound[ZELT_SOUND_SPEC_RIGHT + k] =
                k < 64 ? 2.0f : 0.0f;
        const Pixels p = frames(4);
        // The middle of the columns that reach highest.
        const int highest = litRows(p);
        int sum = 0, count = 0;
        for (int x = 0; x < p.width; ++x)
            if (top(p, x) >= highest - 1) {
                sum += x;
                ++count;
            }
        ASSERT_GT(count, 0);
        const int tallest = sum / count;
        EXPECT_EQ(std::abs(tallest - 32) <= 4, c.middleTall) << tallest;
    }
}

// Fragments the GL wrote while a function drew (an occlusion query), or -1
// when the GL offers no query.
long samplesDrawn(const std::function<void()>& draw) {
#ifdef _WIN32
    auto gen =
        reinterpret_cast<PFNGLGENQUERIESPROC>(reinterpret_cast<void*>(wglGetProcAddress("glGenQueries")));
    auto begin =
        reinterpret_cast<PFNGLBEGINQUERYPROC>(reinterpret_cast<void*>(wglGetProcAddress("glBeginQuery")));
    auto end = reinterpret_cast<PFNGLENDQUERYPROC>(reinterpret_cast<void*>(wglGetProcAddress("glEndQuery")));
    auto result = reinterpret_cast<PFNGLGETQUERYOBJECTUIVPROC>(
        reinterpret_cast<void*>(wglGetProcAddress("glGetQueryObjectuiv")));
    auto remove = reinterpret_cast<PFNGLDELETEQUERIESPROC>(
        reinterpret_cast<void*>(wglGetProcAddress("glDeleteQueries")));
    if (!gen || !begin || !end || !result || !remove) return -1;
#else
    auto gen = glGenQueries;
    auto begin = glBeginQuery;
    auto end = glEndQuery;
    auto result = glGetQueryObjectuiv;
    auto remove = glDeleteQueries;
#endif
    GLuint query = 0;
    gen(1, &query);
    begin(GL_SAMPLES_PASSED, query);
    draw();
    end(GL_SAMPLES_PASSED);
    GLuint samples = 0;
    result(query, GL_QUERY_RESULT, &samples);
    remove(1, &query);
    return static_cast<long>(samples);
}

// Black, opaque ground (mode 0) leaves out what the row in front of it
// hides. The picture is the one of ground laid over at a hair under full
// strength, which is drawn whole from the back, seen from several places;
// the drawing is a fraction of it.
TEST_F(GeometryModules, FieldLeavesOutGroundTheRowInFrontHides) {
    const struct {
        float camera, pitch, angle;
    } views[] = {{1.0f, 0.35f, 0.0f}, {0.9f, 0.35f, 0.3f}, {2.5f, 0.9f, -0.5f}, {0.3f, 0.1f, 0.0f}};
    long total[2] = {0, 0};
    for (const auto& v : views) {
        SCOPED_TRACE(testing::Message() << v.camera << " " << v.pitch << " " << v.angle);
        Pixels picture[2];
        long drawn[2] = {0, 0};
        const float alphas[2] = {0.999f, 1.0f};
        for (int k = 0; k < 2; ++k) {
            ModuleInstance& m = make("geometry", "FIELD");
            m.i("mode") = 0;
            m.i("rows") = 16;
            m.i("columns") = 24;
            m.f("rate") = 60.0f; // a line a frame
            m.f("height") = 0.5f;
            m.f("camera") = v.camera;
            m.f("pitch") = v.pitch;
            m.f("angle") = v.angle;
            m.f("red") = m.f("green") = m.f("blue") = 1.0f;
            m.f("alpha") = alphas[k];
            for (int frame = 0; frame < 16; ++frame) { // ridges of every height, different in every row
                for (int b = 0; b < 512; ++b)
                    engine.sound[ZELT_SOUND_SPEC_LEFT + b] = engine.sound[ZELT_SOUND_SPEC_RIGHT + b] =
                        static_cast<float>((b / 16 * 7 + frame * 5) % 11) / 4.0f;
                clearTarget(0.0f, 0.0f, 0.3f);
                drawn[k] = samplesDrawn([&] { m.render(); });
            }
            picture[k] = readPixels();
        }
        int worst = 0;
        for (size_t i = 0; i < picture[0].rgba.size(); ++i)
            worst = std::max(worst, std::abs(picture[0].rgba[i] - picture[1].rgba[i]));
        EXPECT_LE(worst, 2);
        EXPECT_GT(picture[1].litCount(), 64 * 4); // ridges show
        EXPECT_LE(drawn[1], drawn[0]);
        total[0] += drawn[0];
        total[1] += drawn[1];
    }
    if (total[0] < 0) GTEST_SKIP() << "no occlusion query";
    EXPECT_LT(total[1] * 10, total[0] * 8) << total[1] << " of " << total[0]; // 29,406 drawn whole
}

} // namespace
