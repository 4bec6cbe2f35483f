#include "tests/modules/ModuleFixture.h"

#include "render/ZeltGl.h"

#include <algorithm>
#include <cmath>

namespace {

using FxModules = ModuleTest;

TEST_F(FxModules, BlurHasItsFirstInputDrawnUnderneath) {
    ModuleInstance& m = make("fx", "BLUR");
    EXPECT_EQ(m.inputMode(0), ZELT_INPUT_DIRECT);
    EXPECT_EQ(m.inputMode(1), ZELT_INPUT_NONE);
}

// FEEDBACK has its input drawn underneath wherever blending the trail over it
// gives its mix, and takes it as a texture only for a screen mix at part
// strength; an input at no strength is not drawn at all.
TEST_F(FxModules, FeedbackTakesItsInputAsItsMixNeeds) {
    const struct {
        int additive;
        float strength;
        int32_t mode;
    } cases[] = {{0, 1.0f, ZELT_INPUT_DIRECT},       {0, 0.3f, ZELT_INPUT_DIRECT},
                 {1, 1.0f, ZELT_INPUT_DIRECT},       {1, 0.5f, ZELT_INPUT_TEXTURE},
                 {0, 0.0f, ZELT_INPUT_NONE},         {1, 0.0f, ZELT_INPUT_NONE},
                 {1, std::nanf(""), ZELT_INPUT_NONE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "additive " << c.additive << " strength " << c.strength);
        ModuleInstance& m = make("fx", "FEEDBACK");
        m.i("additive") = c.additive;
        m.f("inputalpha") = c.strength;
        EXPECT_EQ(m.inputMode(0), c.mode);
        EXPECT_EQ(m.inputMode(1), ZELT_INPUT_NONE);
    }
}

// Frame 1 draws the input; later frames with a black input show the trail
// fading by the decay each frame.
TEST_F(FxModules, FeedbackKeepsAFadingTrailOfItsInput) {
    const float decays[] = {0.5f, 0.9f};
    for (float decay : decays) {
        SCOPED_TRACE(decay);
        ModuleInstance& m = make("fx", "FEEDBACK");
        m.f("zoom") = 1.0f;
        m.f("decay") = decay;
        m.f("red") = m.f("green") = m.f("blue") = 1.0f;
        m.f("inputalpha") = 1.0f;
        m.i("additive") = 1;
        engine.inputs = {solidTexture(200, 200, 200)};
        engine.made.push_back(engine.inputs[0]);
        const Pixels first = frames();
        EXPECT_NEAR(first.at(32, 32)[0], 200, 2);
        engine.inputs = {0};
        const Pixels second = frames();
        EXPECT_NEAR(second.at(32, 32)[0], 200 * decay, 3);
        const Pixels third = frames();
        EXPECT_NEAR(third.at(32, 32)[0], 200 * decay * decay, 3);
        m.reset(); // a reset starts the trail black
        EXPECT_EQ(frames().litCount(), 0);
    }
}

TEST_F(FxModules, FeedbackZoomMovesTheTrailOutwards) {
    ModuleInstance& m = make("fx", "FEEDBACK");
    m.f("zoom") = 1.5f;
    m.f("decay") = 1.0f;
    m.f("red") = m.f("green") = m.f("blue") = 1.0f;
    m.f("inputalpha") = 1.0f;
    m.i("additive") = 1;
    engine.inputs = {squareTexture(64, 16)};
    engine.made.push_back(engine.inputs[0]);
    const Pixels first = frames();
    EXPECT_EQ(first.brightness(32 + 11, 32), 0);
    engine.inputs = {0};
    const Pixels grown = frames();
    EXPECT_GT(grown.brightness(32 + 11, 32), 600);
    EXPECT_GT(grown.litCount(), first.litCount() * 2);
}

TEST_F(FxModules, BlurSpreadsLightAroundTheInput) {
    const struct {
        float glow;
        bool halo;
    } cases[] = {{0.0f, false}, {2.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.glow);
        ModuleInstance& m = make("fx", "BLUR");
        m.f("radius") = 0.1f;
        m.f("glow") = c.glow;
        m.f("base") = 1.0f;
        m.f("red") = m.f("green") = m.f("blue") = 1.0f;
        engine.inputs = {squareTexture(64, 8)};
        engine.made.push_back(engine.inputs[0]);
        const Pixels p = frames();
        EXPECT_GT(p.brightness(32, 32), 700); // the sharp picture
        // Light outside the square (it covers 28..35 both ways).
        int around = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if ((x < 27 || x > 36 || y < 27 || y > 36) && p.brightness(x, y) > 30) ++around;
        EXPECT_EQ(around > 40, c.halo) << around;
    }
}

// The glow lies evenly around the picture: as much light left of the square
// as right of it, and above as below (eight taps, on both rings at right angles).
TEST_F(FxModules, BlurGlowIsCentredOnThePicture) {
    ModuleInstance& m = make("fx", "BLUR");
    m.f("radius") = 0.1f;
    m.i("taps") = 8;
    m.f("glow") = 2.0f;
    m.f("base") = 1.0f;
    m.f("red") = m.f("green") = m.f("blue") = 1.0f;
    engine.inputs = {squareTexture(64, 8)}; // covers 28..35 both ways
    engine.made.push_back(engine.inputs[0]);
    const Pixels p = frames();
    auto light = [&](int x0, int x1, int y0, int y1) {
        int sum = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                sum += p.brightness(x, y);
        return sum;
    };
    const int left = light(16, 27, 28, 35), right = light(36, 47, 28, 35);
    const int below = light(28, 35, 16, 27), above = light(28, 35, 36, 47);
    EXPECT_GT(left, 2000);
    EXPECT_NEAR(left, right, left / 4);
    EXPECT_NEAR(below, above, below / 4);
    EXPECT_NEAR(left, below, left / 4);
}

// Over an even picture the glow is even too, so every pixel, the corner
// where the glow is made included, shows glow + picture x base x (1 - glow).
TEST_F(FxModules, BlurMixesGlowAndPictureEverywhere) {
    const struct {
        float glow, base;
    } cases[] = {{0.0f, 1.0f}, {0.0f, 0.5f}, {0.5f, 1.0f}, {0.5f, 0.4f}, {3.0f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "glow " << c.glow << " base " << c.base);
        ModuleInstance& m = make("fx", "BLUR");
        m.f("radius") = 0.0f;
        m.i("taps") = 6;
        m.f("glow") = c.glow;
        m.f("base") = c.base;
        m.f("red") = m.f("green") = m.f("blue") = 1.0f;
        engine.inputs = {solidTexture(0, 100, 200)};
        engine.made.push_back(engine.inputs[0]);
        const Pixels p = frames();
        const float picture[3] = {0.0f, 100.0f / 255.0f, 200.0f / 255.0f};
        for (int k = 0; k < 3; ++k) {
            // Each of the six taps adds its share in screen mode.
            const float g = 1.0f - std::pow(1.0f - c.glow / 6.0f * picture[k], 6.0f);
            const float want = (g + picture[k] * c.base * (1.0f - g)) * 255.0f;
            int off = 0;
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x)
                    if (std::abs(p.at(x, y)[k] - want) > 4.0f) ++off;
            EXPECT_EQ(off, 0) << "channel " << k << " wants " << want << ", corner has "
                              << static_cast<int>(p.at(2, 2)[k]) << ", middle "
                              << static_cast<int>(p.at(32, 32)[k]);
        }
    }
}

TEST_F(FxModules, BlurWithoutInputDrawsBlack) {
    ModuleInstance& m = make("fx", "BLUR");
    m.f("glow") = 2.0f;
    m.f("base") = 1.0f;
    clearTarget(1, 1, 1);
    m.render();
    EXPECT_EQ(readPixels().litCount(), 0);
}

// A bright picture added to its own trail frame after frame: the trail
// comes close to white where the picture is bright but keeps its colour where
// it is not, instead of clipping to a white sheet.
TEST_F(FxModules, FeedbackAddsLightWithoutWashingOut) {
    ModuleInstance& m = make("fx", "FEEDBACK");
    m.f("zoom") = 1.0f;
    m.f("decay") = 0.9f;
    m.f("red") = m.f("green") = m.f("blue") = 1.0f;
    m.f("inputalpha") = 1.0f;
    m.i("additive") = 1;
    engine.inputs = {solidTexture(200, 50, 0)};
    engine.made.push_back(engine.inputs[0]);
    Pixels p;
    for (int frame = 0; frame < 60; ++frame)
        p = frames();
    EXPECT_GT(p.at(32, 32)[0], 230);
    EXPECT_LT(p.at(32, 32)[1], 200); // plain addition would reach 255
    EXPECT_LT(p.at(32, 32)[1], 200);
    EXPECT_GT(p.at(32, 32)[1], 120);
    EXPECT_EQ(p.at(32, 32)[2], 0);
}

// The new picture's mix with the trail, for both kinds and two strengths:
// frame one leaves the trail (200, 100, 0); frame two shows it darkened by the
// decay and the fade step, with (0, 100, 200) over it.
TEST_F(FxModules, FeedbackMixesTheNewPictureWithTheTrail) {
    const struct {
        int additive;
        float strength;
    } cases[] = {{0, 1.0f}, {0, 0.5f}, {1, 1.0f}, {1, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "additive " << c.additive << " strength " << c.strength);
        ModuleInstance& m = make("fx", "FEEDBACK");
        m.f("zoom") = 1.0f;
        m.f("decay") = 0.8f;
        m.f("red") = m.f("green") = m.f("blue") = 1.0f;
        m.f("inputalpha") = 1.0f;
        m.i("additive") = c.additive;
        engine.inputs = {solidTexture(200, 100, 0)};
        engine.made.push_back(engine.inputs[0]);
        frames();
        m.f("inputalpha") = c.strength;
        engine.inputs = {solidTexture(0, 100, 200)};
        engine.made.push_back(engine.inputs[0]);
        const Pixels p = frames();
        const float trail[3] = {200, 100, 0}, in[3] = {0, 100, 200};
        for (int k = 0; k < 3; ++k) {
            const float h = std::max(0.0f, trail[k] * 0.8f - 1.5f) / 255.0f, s = in[k] / 255.0f * c.strength;
            const float want = c.additive ? s + h * (1.0f - s) : s + h * (1.0f - c.strength);
            EXPECT_NEAR(p.at(32, 32)[k], want * 255.0f, 3.0f) << "channel " << k;
        }
    }
}

// Every trail fades, even when the scene asks for none to.
TEST_F(FxModules, FeedbackTrailsAlwaysFade) {
    ModuleInstance& m = make("fx", "FEEDBACK");
    m.f("zoom") = 1.0f;
    m.f("decay") = 1.0f;
    m.f("red") = m.f("green") = m.f("blue") = 1.0f;
    m.f("inputalpha") = 1.0f;
    m.i("additive") = 1;
    engine.inputs = {solidTexture(200, 200, 200)};
    engine.made.push_back(engine.inputs[0]);
    frames();
    engine.inputs = {0};
    EXPECT_LT(frames(200).at(32, 32)[0], 30);
}

// The input: a bright square in the upper right quarter only.
unsigned cornerTexture() {
    std::vector<unsigned char> rgb(64 * 64 * 3, 0);
    for (int y = 40; y < 56; ++y)
        for (int x = 40; x < 56; ++x)
            rgb[(y * 64 + x) * 3 + 1] = 255;
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 64, 64, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return t;
}

// Lit pixels in each quarter: lower left, lower right, upper left, upper right.
std::vector<int> quarters(const Pixels& p) {
    std::vector<int> q(4, 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.at(x, y)[1] > 100) ++q[(y >= p.height / 2 ? 2 : 0) + (x >= p.width / 2 ? 1 : 0)];
    return q;
}

TEST_F(FxModules, MirrorFoldsThePictureIntoEveryPart) {
    const struct {
        int mode;
        bool lowerLit; // the lower quarters show the square too
    } cases[] = {{1, false}, {2, true}, {0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ModuleInstance& m = make("fx", "MIRROR");
        EXPECT_EQ(m.inputMode(0), ZELT_INPUT_TEXTURE);
        m.i("mode") = c.mode;
        m.i("segments") = 4;
        m.f("alpha") = 1.0f;
        m.f("red") = m.f("green") = m.f("blue") = 1.0f;
        engine.inputs = {cornerTexture()};
        engine.made.push_back(engine.inputs[0]);
        const Pixels p = frames();
        const std::vector<int> q = quarters(p);
        EXPECT_GT(q[3], 100);
        EXPECT_NEAR(q[2], q[3], q[3] / 10); // mirrored left and right
        EXPECT_EQ(q[0] > 100, c.lowerLit);
        if (c.lowerLit) {
            EXPECT_NEAR(q[0], q[3], q[3] / 10);
        }
        // Mirror images: the same pixels either side of the middle line.
        for (int y = 0; y < 64; y += 3)
            for (int x = 0; x < 32; x += 3)
                EXPECT_NEAR(p.at(x, y)[1], p.at(63 - x, y)[1], 60) << x << "," << y;
    }
}

TEST_F(FxModules, MirrorWithoutInputOrOpacityLeavesTheTarget) {
    const struct {
        bool input;
        float alpha;
    } cases[] = {{false, 1.0f}, {true, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alpha);
        ModuleInstance& m = make("fx", "MIRROR");
        m.f("alpha") = c.alpha;
        engine.inputs = {c.input ? squareTexture(64, 32) : 0u};
        if (c.input) engine.made.push_back(engine.inputs[0]);
        clearTarget(0.2f, 0.2f, 0.2f);
        m.render();
        EXPECT_NEAR(readPixels().at(32, 32)[0], 51, 2);
    }
}

} // namespace

namespace {

// The colour of brightness l (0..1) on a gradient of evenly spaced stops.
std::vector<float> alongStops(const std::vector<std::vector<float>>& stops, float l) {
    const float t = std::min(std::max(l, 0.0f), 1.0f) * (stops.size() - 1);
    const size_t k = std::min(static_cast<size_t>(t), stops.size() - 2);
    const float f = t - k;
    std::vector<float> c(3);
    for (int i = 0; i < 3; ++i)
        c[i] = stops[k][i] + (stops[k + 1][i] - stops[k][i]) * f;
    return c;
}

const char* const kStopNames[5][3] = {{"red1", "green1", "blue1"},
                                      {"red2", "green2", "blue2"},
                                      {"red3", "green3", "blue3"},
                                      {"red4", "green4", "blue4"},
                                      {"red5", "green5", "blue5"}};

// Known greys (and a colour, by its luma) through gradients of two to five
// stops, with a gain and at part strength.
TEST_F(FxModules, ColormapMapsBrightnessAlongTheStops) {
    const std::vector<std::vector<float>> mono = {{0, 0, 0}, {1, 1, 1}};
    const std::vector<std::vector<float>> duo = {{0.1f, 0.0f, 0.3f}, {1.0f, 0.8f, 0.2f}};
    const std::vector<std::vector<float>> fire = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    const std::vector<std::vector<float>> neon = {{0, 0, 0.2f}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
    const std::vector<std::vector<float>> thermal = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}};
    const struct {
        const char* what;
        std::vector<std::vector<float>> stops;
        unsigned char in[3];
        float gain, alpha;
    } cases[] = {
        {"black to white", mono, {0, 0, 0}, 1, 1},
        {"black to white, mid grey", mono, {128, 128, 128}, 1, 1},
        {"duotone, dark", duo, {40, 40, 40}, 1, 1},
        {"duotone, light", duo, {220, 220, 220}, 1, 1},
        {"fire, low", fire, {64, 64, 64}, 1, 1},
        {"fire, high", fire, {191, 191, 191}, 1, 1},
        {"neon", neon, {150, 150, 150}, 1, 1},
        {"thermal, black", thermal, {0, 0, 0}, 1, 1},
        {"thermal, dim", thermal, {40, 40, 40}, 1, 1},
        {"thermal, mid", thermal, {100, 100, 100}, 1, 1},
        {"thermal, bright", thermal, {170, 170, 170}, 1, 1},
        {"thermal, white", thermal, {255, 255, 255}, 1, 1},
        {"gain 2", mono, {64, 64, 64}, 2, 1},
        {"gain 2, past the end", fire, {200, 200, 200}, 2, 1},
        {"a red by its luma", mono, {255, 0, 0}, 1, 1},
        {"a colour through fire", fire, {40, 200, 90}, 1, 1},
        {"at half strength", fire, {64, 128, 200}, 1, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleInstance& m = make("fx", "COLORMAP");
        EXPECT_EQ(m.inputMode(0), ZELT_INPUT_TEXTURE);
        m.i("stops") = static_cast<int32_t>(c.stops.size());
        for (size_t k = 0; k < c.stops.size(); ++k)
            for (int i = 0; i < 3; ++i)
                m.f(kStopNames[k][i]) = c.stops[k][i];
        m.f("gain") = c.gain;
        m.f("alpha") = c.alpha;
        engine.inputs = {solidTexture(c.in[0], c.in[1], c.in[2])};
        engine.made.push_back(engine.inputs[0]);
        const Pixels p = frames();
        const float luma = (0.299f * c.in[0] + 0.587f * c.in[1] + 0.114f * c.in[2]) / 255.0f;
        const std::vector<float> mapped = alongStops(c.stops, luma * c.gain);
        for (int i = 0; i < 3; ++i) {
            const float want = (mapped[i] * c.alpha + c.in[i] / 255.0f * (1.0f - c.alpha)) * 255.0f;
            EXPECT_NEAR(p.at(32, 32)[i], want, 3.0f) << "channel " << i;
        }
    }
}

// A gradient texture replaces the stops: read along its middle row at as many
// even places as stops (five when not given).
TEST_F(FxModules, ColormapReadsAGradientTexture) {
    const unsigned char row[5][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    std::vector<unsigned char> rgb;
    for (int y = 0; y < 3; ++y)
        for (const auto& px : row)
            for (int i = 0; i < 3; ++i)
                rgb.push_back(y == 1 ? px[i] : 77); // only the middle row counts
    GLuint gradient = 0;
    glGenTextures(1, &gradient);
    glBindTexture(GL_TEXTURE_2D, gradient);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 5, 3, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    engine.made.push_back(gradient);
    engine.textureToLoad = gradient;
    const std::vector<std::vector<float>> five = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    const std::vector<std::vector<float>> ends = {{0, 0, 0}, {1, 1, 1}};
    const struct {
        int stops;
        unsigned char grey;
        const std::vector<std::vector<float>>& want;
    } cases[] = {{0, 96, five}, {0, 160, five}, {5, 230, five}, {2, 100, ends}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stops << " stops, grey " << static_cast<int>(c.grey));
        ModuleInstance& m = make("fx", "COLORMAP");
        m.i("stops") = c.stops;
        m.text("texture", "gradient.png");
        m.f("alpha") = 1.0f;
        engine.inputs = {solidTexture(c.grey, c.grey, c.grey)};
        engine.made.push_back(engine.inputs[0]);
        const Pixels p = frames();
        const std::vector<float> mapped = alongStops(c.want, c.grey / 255.0f);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(p.at(20, 40)[i], mapped[i] * 255.0f, 3.0f) << "channel " << i;
        m.kill();
        EXPECT_EQ(engine.loads, engine.unloads);
    }
}

TEST_F(FxModules, ColormapWithoutInputOrStrengthLeavesTheTarget) {
    const struct {
        bool input;
        float alpha;
    } cases[] = {{false, 1.0f}, {true, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alpha);
        ModuleInstance& m = make("fx", "COLORMAP");
        m.f("alpha") = c.alpha;
        m.f("red1") = 1.0f;
        engine.inputs = {c.input ? solidTexture(200, 200, 200) : 0u};
        if (c.input) engine.made.push_back(engine.inputs[0]);
        clearTarget(0.2f, 0.2f, 0.2f);
        m.render();
        EXPECT_NEAR(readPixels().at(32, 32)[0], 51, 2);
    }
}

} // namespace
