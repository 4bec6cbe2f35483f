#include "tests/modules/ModuleFixture.h"

#include "render/ZeltGl.h"

namespace {

using FxModules = ModuleTest;

TEST_F(FxModules, BothTakeTheirFirstInputAsATexture) {
    for (const char* type : {"FEEDBACK", "BLUR"}) {
        SCOPED_TRACE(type);
        ModuleInstance& m = make("fx", type);
        EXPECT_EQ(m.inputMode(0), ZELT_INPUT_TEXTURE);
        EXPECT_EQ(m.inputMode(1), ZELT_INPUT_NONE);
    }
}

// Frame 1 draws the input; later frames without input show the trail fading
// by the decay each frame.
TEST_F(FxModules, FeedbackKeepsAFadingTrailOfItsInput) {
    const float decays[] = {0.5f, 0.9f};
    for (float decay : decays) {
        SCOPED_TRACE(decay);
        ModuleInstance& m = make("fx", "FEEDBACK");
        m.f("zoom") = 1.0f;
        m.f("decay") = decay;
        m.f("red") = m.f("green") = m.f("blue") = 1.0f;
        m.f("inputalpha") = 1.0f;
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

TEST_F(FxModules, BlurWithoutInputDrawsBlack) {
    ModuleInstance& m = make("fx", "BLUR");
    m.f("glow") = 2.0f;
    m.f("base") = 1.0f;
    clearTarget(1, 1, 1);
    m.render();
    EXPECT_EQ(readPixels().litCount(), 0);
}

} // namespace
