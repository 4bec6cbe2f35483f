/*
 * Runs the PARTICLES module through the fixture and checks the pixels it leaves on the 64 x 64
 * target: count decides how much lights in each mode, the image holds still until speed is set,
 * and a loaded texture colours the sprites.
 */
#include "tests/modules/ModuleFixture.h"

namespace {

using ParticleModules = ModuleTest;

TEST_F(ParticleModules, CountDecidesHowManyAreDrawn) {
    const struct { int mode; } cases[] = {{0}, {1}, {2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // make replaces the library and instance on each pass, so every mode starts fresh.
        ModuleInstance& m = make("particles", "PARTICLES");
        m.i("mode") = c.mode;
        m.f("speed") = 1.0f;
        m.f("size") = 0.5f;
        m.f("red") = m.f("green") = m.f("blue") = 1.0f;
        m.f("alpha") = 1.0f;
        m.i("count") = 0;
        // With no particles, three frames must leave the black target untouched.
        EXPECT_EQ(frames(3).litCount(), 0);
        m.i("count") = 50;
        const int few = frames(3).litCount();
        m.i("count") = 2000;
        const int many = frames(3).litCount();
        EXPECT_GT(few, 0);
        EXPECT_GT(many, few);
    }
}

TEST_F(ParticleModules, StarfieldMovesWithSpeed) {
    ModuleInstance& m = make("particles", "PARTICLES");
    m.i("count") = 300;
    m.f("size") = 0.3f;
    m.f("red") = m.f("green") = m.f("blue") = m.f("alpha") = 1.0f;
    const Pixels a = frames();
    const Pixels still = frames();
    // Speed is never set before this, so two frames must match exactly.
    EXPECT_EQ(a.rgba, still.rgba);
    m.f("speed") = 5.0f;
    const Pixels moved = frames();
    EXPECT_NE(a.rgba, moved.rgba);
}

TEST_F(ParticleModules, SpritesUseTheTexture) {
    ModuleInstance& m = make("particles", "PARTICLES");
    // Read as RGBA this is pure red, so any green or blue in the result means the texture was not
    // used.
    engine.textureColour = 0xff0000ffu; // red sprites
    m.text("texture", "particle.png");
    m.i("count") = 500;
    m.f("size") = 0.5f;
    m.f("red") = m.f("green") = m.f("blue") = m.f("alpha") = 1.0f;
    const Pixels p = frames();
    int red = 0, other = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            if (p.at(x, y)[0] > 30) ++red;
            if (p.at(x, y)[1] > 0 || p.at(x, y)[2] > 0) ++other;
        }
    EXPECT_GT(red, 0);
    EXPECT_EQ(other, 0);
}

} // namespace
