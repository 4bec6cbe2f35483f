#include "tests/modules/ModuleFixture.h"

#include "render/ZeltGl.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();

using CoreModules = ModuleTest;

TEST_F(CoreModules, BackgroundClearsToItsColour) {
    const struct {
        float r, g, b;
        int er, eg, eb; // expected bytes, within 2
    } cases[] = {
        {0.2f, 0.4f, 0.6f, 51, 102, 153},
        {1.0f, 0.0f, 0.0f, 255, 0, 0},
        {2.0f, -1.0f, NaN, 255, 0, 0}, // clamped; NaN gives 0
    };
    ModuleInstance& m = make("core", "BACKGROUND");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.er);
        m.f("red") = m.f("red2") = c.r;
        m.f("green") = m.f("green2") = c.g;
        m.f("blue") = m.f("blue2") = c.b;
        clearTarget(0.5f, 0.5f, 0.5f);
        m.render();
        const Pixels p = readPixels();
        for (int y : {1, 32, 62}) {
            EXPECT_NEAR(p.at(32, y)[0], c.er, 2);
            EXPECT_NEAR(p.at(32, y)[1], c.eg, 2);
            EXPECT_NEAR(p.at(32, y)[2], c.eb, 2);
        }
    }
}

// The clear of one colour writes alpha too (a masked channel would make it a
// drawn quad over the buffer): the picture is opaque, and the engine's mask,
// alpha off, is given back.
TEST_F(CoreModules, BackgroundClearsOpaqueAndGivesTheMaskBack) {
    GLint alphaBits = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    if (alphaBits == 0) GTEST_SKIP() << "no alpha in this frame buffer";
    ModuleInstance& m = make("core", "BACKGROUND");
    m.f("red") = m.f("red2") = 0.5f;
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    m.render();
    GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && !mask[3]);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const Pixels p = readPixels();
    EXPECT_NEAR(p.at(32, 32)[0], 128, 2);
    EXPECT_EQ(p.at(32, 32)[3], 255);
}

// A render target can be a corner of the frame buffer (its viewport), cut
// further by a scissor box: a plain colour and a gradient stay inside both.
TEST_F(CoreModules, BackgroundStaysInsideItsTarget) {
    const struct {
        float red2; // 0.8: one colour, 0: a gradient
        bool scissor;
    } cases[] = {{0.8f, false}, {0.8f, true}, {0.0f, false}, {0.0f, true}};
    ModuleInstance& m = make("core", "BACKGROUND");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "red2 " << c.red2 << " scissor " << c.scissor);
        m.f("red") = 0.8f;
        m.f("red2") = c.red2;
        clearTarget(0.0f, 0.0f, 0.5f);
        glViewport(0, 0, 32, 32);
        if (c.scissor) {
            glScissor(0, 0, 16, 64);
            glEnable(GL_SCISSOR_TEST);
        }
        m.render();
        EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE, c.scissor); // given back
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, 64, 64);
        const Pixels p = readPixels();
        EXPECT_GT(p.at(4, 2)[0], 150);
        EXPECT_EQ(p.at(4, 2)[2], 0);
        for (const auto& outside : {std::pair<int, int>{40, 8}, {8, 40}, {40, 40}}) {
            EXPECT_EQ(p.at(outside.first, outside.second)[0], 0) << outside.first << "," << outside.second;
            EXPECT_NEAR(p.at(outside.first, outside.second)[2], 128, 1);
        }
        EXPECT_EQ(p.at(24, 8)[2] != 0, c.scissor); // right of the scissor box
    }
}

TEST_F(CoreModules, BackgroundRunsFromBottomToTopColourAndLaysItsTexture) {
    ModuleInstance& m = make("core", "BACKGROUND");
    m.f("blue") = 1.0f;
    m.f("red2") = 1.0f;
    Pixels p = frames();
    EXPECT_GT(p.at(32, 2)[2], 230);
    EXPECT_LT(p.at(32, 2)[0], 25);
    EXPECT_GT(p.at(32, 61)[0], 230);
    EXPECT_LT(p.at(32, 61)[2], 25);

    engine.textureColour = 0xff00ff00u; // green
    m.text("texture", "grid.png");
    m.f("texalpha") = 1.0f;
    p = frames();
    EXPECT_GT(p.at(32, 32)[1], 230);
    ASSERT_EQ(engine.loads.size(), 1u);
    EXPECT_EQ(engine.loads[0], "grid.png");
    m.text("texture", "noise.png"); // a new name reloads
    frames();
    m.kill();
    EXPECT_EQ(engine.loads, (std::vector<std::string>{"grid.png", "noise.png"}));
    EXPECT_EQ(engine.unloads, (std::vector<std::string>{"grid.png", "noise.png"}));
}

// The texture's opacity mixes it with the gradient: green at half opacity
// over blue at the bottom and red at the top.
TEST_F(CoreModules, BackgroundTextureOpacityMixesWithTheGradient) {
    const struct {
        float texalpha;
        int green, blueBelow, redAbove;
    } cases[] = {{0.0f, 0, 255, 255}, {0.25f, 64, 191, 191}, {0.5f, 128, 128, 128}, {1.0f, 255, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texalpha);
        ModuleInstance& m = make("core", "BACKGROUND");
        m.f("blue") = 1.0f;
        m.f("red2") = 1.0f;
        engine.textureColour = 0xff00ff00u; // green
        m.text("texture", "grid.png");
        m.f("texalpha") = c.texalpha;
        const Pixels p = frames();
        EXPECT_NEAR(p.at(32, 0)[1], c.green, 4);
        EXPECT_NEAR(p.at(32, 0)[2], c.blueBelow, 6);
        EXPECT_NEAR(p.at(32, 63)[1], c.green, 4);
        EXPECT_NEAR(p.at(32, 63)[0], c.redAbove, 6);
    }
}

// Row of the target (bottom row 0) for a height in -1..1.
int row(float y) { return static_cast<int>((y + 1.0f) * 0.5f * 64.0f); }

TEST_F(CoreModules, ScopeDrawsEachChannelWhereItsWaveformIs) {
    const struct { float left, right; } cases[] = {{0.5f, -0.5f}, {-0.25f, 0.75f}, {0.0f, -0.8f}};
    ModuleInstance& m = make("core", "SCOPE");
    m.f("red") = 1.0f;
    m.f("blue2") = 1.0f;
    m.f("alpha") = 1.0f;
    m.f("amplitude") = 1.0f;
    m.f("thickness") = 3.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        for (int k = 0; k < 512; ++k) {
            engine.sound[ZELT_SOUND_WAVE_LEFT + k] = c.left;
            engine.sound[ZELT_SOUND_WAVE_RIGHT + k] = c.right;
        }
        const Pixels p = frames();
        EXPECT_GT(p.at(32, row(c.left))[0], 80);
        EXPECT_LT(p.at(32, row(c.left))[2], 40);
        EXPECT_GT(p.at(32, row(c.right))[2], 80);
        EXPECT_LT(p.at(32, row(c.right))[0], 40);
        // Away from both traces: nothing.
        const float away = std::fabs(c.left) + std::fabs(c.right) > 0.9f ? -0.1f : 0.95f;
        if (std::fabs(away - c.left) > 0.2f && std::fabs(away - c.right) > 0.2f) {
            EXPECT_EQ(p.brightness(32, row(away)), 0);
        }
    }
}

TEST_F(CoreModules, ScopeRingFollowsTheWaveformOutwards) {
    ModuleInstance& m = make("core", "SCOPE");
    m.f("green") = m.f("green2") = 1.0f;
    m.f("alpha") = 1.0f;
    m.i("mode") = 2;
    m.f("spread") = 0.5f;
    m.f("amplitude") = 1.0f;
    m.f("thickness") = 3.0f;
    Pixels quiet = frames();
    // Silence: a ring of radius 0.5 (the right ring at 0.4).
    EXPECT_GT(quiet.at(row(0.5f), 32)[1], 100);
    EXPECT_EQ(quiet.brightness(row(0.8f), 32), 0);
    for (int k = 0; k < 512; ++k)
        engine.sound[ZELT_SOUND_WAVE_LEFT + k] = 0.3f;
    Pixels loud = frames();
    EXPECT_GT(loud.at(row(0.8f), 32)[1], 100);
}

// Heights follow the square root of the level: quiet bands still show.
TEST_F(CoreModules, SpectrumBarsGrowWithTheSpectrum) {
    const float levels[] = {0.25f, 0.5f, 1.0f, 1.5f};
    ModuleInstance& m = make("core", "SPECTRUM");
    m.f("red") = m.f("red2") = 1.0f;
    m.f("green") = m.f("green2") = 1.0f;
    m.f("alpha") = 1.0f;
    m.f("gain") = 1.0f;
    m.i("bars") = 8;
    Pixels silent = frames();
    EXPECT_EQ(silent.litCount(), 0);
    for (float level : levels) {
        SCOPED_TRACE(level);
        for (int k = 0; k < 512; ++k)
            engine.sound[ZELT_SOUND_SPEC_LEFT + k] = engine.sound[ZELT_SOUND_SPEC_RIGHT + k] = level;
        const Pixels p = frames();
        const float height = std::sqrt(level); // gain 1
        EXPECT_GT(p.brightness(20, row(-1.0f + height) - 2), 300);
        EXPECT_EQ(p.brightness(20, row(-1.0f + height) + 2), 0);
    }
}

TEST_F(CoreModules, SpectrumRingRaysOutMirroredLeftAndRight) {
    ModuleInstance& m = make("core", "SPECTRUM");
    m.i("mode") = 2;
    m.i("bars") = 16;
    m.f("radius") = 0.3f;
    m.f("green") = m.f("green2") = 1.0f;
    m.f("alpha") = 1.0f;
    m.f("gain") = 1.0f;
    for (int k = 0; k < 512; ++k) // the low half loud, the high half quiet
        engine.sound[ZELT_SOUND_SPEC_LEFT + k] = engine.sound[ZELT_SOUND_SPEC_RIGHT + k] =
            k < 256 ? 1.0f : 0.04f;
    const Pixels p = frames();
    EXPECT_GT(p.at(32, row(0.6f))[1], 100);     // low bars reach up to 0.8
    EXPECT_EQ(p.brightness(32, row(-0.6f)), 0); // high bars end at 0.4
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 32; ++x) {
            SCOPED_TRACE(x);
            EXPECT_NEAR(p.at(x, y)[1], p.at(63 - x, y)[1], 40) << y;
        }
}

TEST_F(CoreModules, SpectrumFalloffLetsBarsSinkSlowly) {
    ModuleInstance& m = make("core", "SPECTRUM");
    m.f("red") = m.f("red2") = 1.0f;
    m.f("alpha") = 1.0f;
    m.f("gain") = 1.0f;
    m.f("falloff") = 1.0f; // one bar height a second
    for (int k = 0; k < 512; ++k)
        engine.sound[ZELT_SOUND_SPEC_LEFT + k] = engine.sound[ZELT_SOUND_SPEC_RIGHT + k] = 1.0f;
    frames();
    for (int k = 0; k < 512; ++k)
        engine.sound[ZELT_SOUND_SPEC_LEFT + k] = engine.sound[ZELT_SOUND_SPEC_RIGHT + k] = 0.0f;
    engine.api.frameTime = 0.1f;
    const Pixels p = frames(); // one tenth of a second later: 0.9 high
    EXPECT_GT(p.at(20, row(-1.0f + 0.85f))[0], 100);
    EXPECT_EQ(p.brightness(20, row(-1.0f + 0.95f)), 0);
    m.reset();
    EXPECT_EQ(frames().litCount(), 0);
}

// The spectrum's top end is far louder than its low end; with the balance
// each bar stands against its own average, so both halves reach alike.
TEST_F(CoreModules, SpectrumBalanceLiftsTheQuietBands) {
    const struct {
        float balance;
        bool even;
    } cases[] = {{0.0f, false}, {1.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.balance);
        ModuleInstance& m = make("core", "SPECTRUM");
        m.f("red") = m.f("red2") = 1.0f;
        m.f("alpha") = 1.0f;
        m.f("gain") = 1.0f;
        m.i("bars") = 8;
        m.f("balance") = c.balance;
        engine.api.frameTime = 0.1f;
        for (int frame = 0; frame < 60; ++frame) {
            // A beat: every bar doubles every other frame.
            const float beat = frame % 2 ? 2.0f : 1.0f;
            for (int k = 0; k < 512; ++k)
                engine.sound[ZELT_SOUND_SPEC_LEFT + k] = engine.sound[ZELT_SOUND_SPEC_RIGHT + k] =
                    (k < 256 ? 0.01f : 0.5f) * beat;
            frames();
        }
        const Pixels p = frames();
        auto height = [&](int x) {
            int h = 0;
            while (h < p.height && p.brightness(x, h) > 30)
                ++h;
            return h;
        };
        const int low = height(12), high = height(52);
        EXPECT_GT(high, 8);
        EXPECT_EQ(std::abs(low - high) <= 4, c.even) << low << " " << high;
    }
}

TEST_F(CoreModules, SpectrumFullRingRaysOutAllRound) {
    ModuleInstance& m = make("core", "SPECTRUM");
    m.i("mode") = 3;
    m.i("bars") = 16;
    m.f("radius") = 0.3f;
    m.f("green") = m.f("green2") = 1.0f;
    m.f("alpha") = 1.0f;
    m.f("gain") = 1.0f;
    for (int k = 0; k < 512; ++k)
        engine.sound[ZELT_SOUND_SPEC_LEFT + k] = engine.sound[ZELT_SOUND_SPEC_RIGHT + k] = 1.0f;
    const Pixels p = frames();
    // Rays reach 0.8 in every direction; nothing in the hole of the ring.
    for (int d : {0, 1, 2, 3}) {
        SCOPED_TRACE(d);
        const int x = d == 0 ? 32 + 20 : d == 1 ? 32 - 20 : 32, y = d == 2 ? 32 + 20 : d == 3 ? 32 - 20 : 32;
        EXPECT_GT(p.at(x, y)[1], 100);
    }
    EXPECT_EQ(p.brightness(32, 32), 0);
}

} // namespace
