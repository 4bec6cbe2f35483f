#include "tests/modules/ModuleFixture.h"

namespace {

using OverlayModules = ModuleTest;

// Lit pixels in a column range of the target.
int lit(const Pixels& p, int x0, int x1) {
    int n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = x0; x < x1; ++x)
            if (p.brightness(x, y) > 60) ++n;
    return n;
}

TEST_F(OverlayModules, MeterShowsEachBandLevel) {
    // The panel covers the target; the bands take its left 30 %.
    const struct {
        int band;
        int x0, x1; // the band bar's columns
    } cases[] = {{ZELT_SOUND_BASS, 4, 9}, {ZELT_SOUND_MID, 10, 15}, {ZELT_SOUND_TREBLE, 16, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.band);
        ModuleInstance& m = make("overlay", "METER");
        m.f("x") = m.f("y") = -1.0f;
        m.f("width") = m.f("height") = 2.0f;
        m.f("alpha") = 1.0f;
        m.f("red") = m.f("green") = m.f("blue") = 1.0f;
        m.f("bandgain") = 1.0f;
        engine.sound[ZELT_SOUND_BASS] = engine.sound[ZELT_SOUND_MID] = engine.sound[ZELT_SOUND_TREBLE] = 0.0f;
        const int quiet = lit(frames(), c.x0, c.x1);
        engine.sound[c.band] = 3.0f;
        const int loud = lit(frames(), c.x0, c.x1);
        EXPECT_GT(loud, quiet + 4 * 30);
    }
}

TEST_F(OverlayModules, MeterSpectrumFollowsTheSpectrumOverThePictureBelow) {
    ModuleInstance& m = make("overlay", "METER");
    EXPECT_EQ(m.inputMode(0), -1); // no answer: the picture below draws first, directly
    m.f("x") = m.f("y") = -1.0f;
    m.f("width") = m.f("height") = 2.0f;
    m.f("alpha") = 1.0f;
    m.f("green") = 1.0f;
    m.f("gain") = 1.0f;
    const int quiet = lit(frames(), 24, 60);
    for (int k = 0; k < 512; ++k)
        engine.sound[ZELT_SOUND_SPEC_LEFT + k] = engine.sound[ZELT_SOUND_SPEC_RIGHT + k] = 0.8f;
    clearTarget(0.0f, 0.0f, 0.8f);
    m.render();
    const Pixels p = readPixels();
    EXPECT_GT(lit(p, 24, 60), quiet + 36 * 30);
    // The panel darkens the picture below but lets it through.
    const unsigned char* top = p.at(40, 63);
    EXPECT_GT(top[2], 40);
    EXPECT_LT(top[2], 204);
}

TEST_F(OverlayModules, MeterWithoutSizeLeavesThePicture) {
    ModuleInstance& m = make("overlay", "METER");
    m.f("alpha") = 1.0f;
    clearTarget(0.5f, 0.5f, 0.5f);
    const Pixels before = readPixels();
    m.render();
    EXPECT_EQ(readPixels().rgba, before.rgba);
}

} // namespace
