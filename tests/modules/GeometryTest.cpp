#include "tests/modules/ModuleFixture.h"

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

} // namespace
