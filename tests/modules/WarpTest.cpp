#include "tests/modules/ModuleFixture.h"

#include "render/ZeltGl.h"

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace {

const int kSize = 128;
const float kPi = 3.14159265f;

// A place in WARP's units: -1..1 across and up the target.
struct Point {
    float x, y;
};
Point pixelCentre(int px, int py) {
    return {(px + 0.5f) / (kSize / 2) - 1.0f, (py + 0.5f) / (kSize / 2) - 1.0f};
}

// A picture the target's size: black, with a white square of 5 x 5 pixels
// around pixel (px, py), or a flat colour.
unsigned dotTexture(int px, int py, int half = 2) {
    std::vector<unsigned char> rgb(kSize * kSize * 3, 0);
    for (int y = py - half; y <= py + half; ++y)
        for (int x = px - half; x <= px + half; ++x)
            if (x >= 0 && x < kSize && y >= 0 && y < kSize)
                for (int c = 0; c < 3; ++c)
                    rgb[(y * kSize + x) * 3 + c] = 255;
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kSize, kSize, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return t;
}

// The brightness-weighted middle of the lit pixels, in WARP's units.
Point centroid(const Pixels& p) {
    double sx = 0, sy = 0, sw = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const int w = p.brightness(x, y);
            if (w <= 30) continue;
            const Point at = pixelCentre(x, y);
            sx += w * at.x;
            sy += w * at.y;
            sw += w;
        }
    if (sw == 0) return {-9.0f, -9.0f};
    return {static_cast<float>(sx / sw), static_cast<float>(sy / sw)};
}

// The radius r1 where a ring at r0 lands, given how r1 maps back (r1 -> r0,
// increasing near the answer): bisection.
float landing(float r0, const std::function<float(float)>& back) {
    float lo = 0.0f, hi = 3.0f;
    for (int k = 0; k < 60; ++k) {
        const float mid = (lo + hi) / 2;
        (back(mid) < r0 ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

// A point moved along the ray from c to r1 away from c.
Point alongRay(Point p, Point c, float r1) {
    const float dx = p.x - c.x, dy = p.y - c.y, r0 = std::hypot(dx, dy);
    return {c.x + dx / r0 * r1, c.y + dy / r0 * r1};
}
Point turned(Point p, Point c, float a) {
    const float dx = p.x - c.x, dy = p.y - c.y;
    return {c.x + dx * std::cos(a) - dy * std::sin(a), c.y + dx * std::sin(a) + dy * std::cos(a)};
}

// A colour turned by `hue` about the grey axis (Rodrigues' formula about
// (1, 1, 1) / sqrt 3), as 0..1 values.
void turnColour(float rgb[3], float hue) {
    const float ct = std::cos(hue), st = std::sin(hue), k = 1.0f / std::sqrt(3.0f);
    const float dot = (rgb[0] + rgb[1] + rgb[2]) * k;
    const float cross[3] = {k * (rgb[2] - rgb[1]), k * (rgb[0] - rgb[2]), k * (rgb[1] - rgb[0])};
    float turnedColour[3];
    for (int i = 0; i < 3; ++i)
        turnedColour[i] = std::min(1.0f, std::max(0.0f, rgb[i] * ct + cross[i] * st + k * dot * (1.0f - ct)));
    std::copy(turnedColour, turnedColour + 3, rgb);
}

class WarpModule : public ModuleTest {
  protected:
    WarpModule() : ModuleTest(kSize, kSize) {}

    // A WARP that keeps its flow whole (decay and gains 1) and mixes its
    // input in screen mode, with the given settings.
    ModuleInstance& makeWarp(const std::vector<std::pair<const char*, float>>& settings = {}) {
        ModuleInstance& m = make("warp", "WARP");
        m.f("decay") = 1.0f;
        m.f("red") = m.f("green") = m.f("blue") = 1.0f;
        for (const auto& s : settings)
            m.f(s.first) = s.second;
        return m;
    }
    // One frame with the picture as the input, the rest without one.
    void feed(unsigned picture) {
        engine.inputs = {picture};
        engine.made.push_back(picture);
        frames();
        engine.inputs = {0};
    }
};

// One frame moves a dot as each term of the motion says (the header's
// formulas, taken forwards): its middle lands within a pixel of the place.
TEST_F(WarpModule, EachMotionTermMovesADotByItsFormula) {
    const Point middle{0.0f, 0.0f};
    const struct {
        const char* what;
        std::vector<std::pair<const char*, float>> settings;
        float aspect;
        int px, py;
        std::function<Point(Point)> moved;
    } cases[] = {
        {"zoom",
         {{"zoom", 1.25f}},
         1.0f,
         96,
         64,
         [&](Point p) {
             return Point{p.x * 1.25f, p.y * 1.25f};
         }},
        {"zoom about an off-centre point",
         {{"zoom", 1.25f}, {"centrex", 0.25f}, {"centrey", -0.25f}},
         1.0f,
         40,
         80,
         [&](Point p) {
             return Point{0.25f + (p.x - 0.25f) * 1.25f, -0.25f + (p.y + 0.25f) * 1.25f};
         }},
        {"zoom with an exponent over the radius",
         {{"zoom", 1.3f}, {"zoomexp", 2.0f}},
         1.0f,
         100,
         70,
         [&](Point p) {
             const float r0 = std::hypot(p.x, p.y);
             return alongRay(p, middle, landing(r0, [](float r) { return r / std::pow(1.3f, r * r); }));
         }},
        {"rotation", {{"angle", 0.3f}}, 1.0f, 100, 64, [&](Point p) { return turned(p, middle, 0.3f); }},
        {"rotation, round on a wide picture",
         {{"angle", 0.5f}},
         2.0f,
         83,
         64,
         [&](Point p) {
             const Point wide = turned(Point{p.x * 2.0f, p.y}, middle, 0.5f);
             return Point{wide.x / 2.0f, wide.y};
         }},
        {"swirl",
         {{"swirl", 0.5f}},
         1.0f,
         104,
         64,
         [&](Point p) { return turned(p, middle, 0.5f * std::hypot(p.x, p.y)); }},
        {"stretch",
         {{"stretchx", 1.3f}, {"stretchy", 0.7f}},
         1.0f,
         90,
         90,
         [&](Point p) {
             return Point{p.x * 1.3f, p.y * 0.7f};
         }},
        {"shift",
         {{"dx", 0.2f}, {"dy", -0.1f}},
         1.0f,
         64,
         64,
         [&](Point p) {
             return Point{p.x + 0.2f, p.y - 0.1f};
         }},
        {"ripple",
         {{"ripple", 0.08f}, {"ripplefreq", 1.0f}},
         1.0f,
         80,
         64,
         [&](Point p) {
             const float r0 = std::hypot(p.x, p.y);
             return alongRay(p, middle,
                             landing(r0, [](float r) { return r - 0.08f * std::sin(2.0f * kPi * r); }));
         }},
        {"ripple at another phase, inwards",
         {{"ripple", 0.08f}, {"ripplefreq", 1.0f}, {"ripplephase", kPi / 2}},
         1.0f,
         96,
         64,
         [&](Point p) {
             const float r0 = std::hypot(p.x, p.y);
             return alongRay(p, middle, landing(r0, [](float r) {
                                 return r - 0.08f * std::sin(2.0f * kPi * r + kPi / 2);
                             }));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine.api.aspect = c.aspect;
        makeWarp(c.settings);
        feed(dotTexture(c.px, c.py));
        const Point before = centroid(readPixels());
        const Point start = pixelCentre(c.px, c.py);
        EXPECT_NEAR(before.x, start.x, 0.01f);
        EXPECT_NEAR(before.y, start.y, 0.01f);
        const Point after = centroid(frames());
        const Point want = c.moved(start);
        const float pixel = 2.0f / kSize;
        EXPECT_NEAR(after.x, want.x, pixel) << "from " << start.x << ", " << start.y;
        EXPECT_NEAR(after.y, want.y, pixel) << "from " << start.x << ", " << start.y;
        // The move itself was more than a pixel or two.
        EXPECT_GT(std::hypot(want.x - start.x, want.y - start.y), 2.5f * pixel);
    }
    engine.api.aspect = 1.0f;
}

// The noise drift moves a dot by at most its amount, neighbours alike (a
// smooth field), the same way each frame while it stands, and otherwise once
// it has changed.
TEST_F(WarpModule, NoiseDriftsDotsSmoothlyWithinItsAmount) {
    const float amount = 0.05f, pixel = 2.0f / kSize;
    auto drift = [&](float speed, int px, int py, int framesAfter) {
        makeWarp({{"noise", amount}, {"noisescale", 0.5f}, {"noisespeed", speed}});
        feed(dotTexture(px, py));
        Pixels p = readPixels();
        for (int k = 0; k < framesAfter; ++k)
            p = frames();
        const Point a = centroid(p), b = centroid(frames());
        return Point{b.x - a.x, b.y - a.y};
    };
    const Point here = drift(0.0f, 64, 64, 0);
    const float moved = std::hypot(here.x, here.y);
    EXPECT_LE(moved, amount * std::sqrt(2.0f) + pixel);
    EXPECT_GT(moved, 0.1f * amount);
    const Point beside = drift(0.0f, 67, 64, 0);
    EXPECT_NEAR(beside.x, here.x, pixel / 2);
    EXPECT_NEAR(beside.y, here.y, pixel / 2);
    const Point later = drift(0.0f, 64, 64, 5); // the dot moved on, the field stood
    EXPECT_NEAR(std::hypot(later.x, later.y), moved, moved * 0.5f);
    const Point changed = drift(10.0f, 64, 64, 30); // half a second at ten cells a second
    EXPECT_GT(std::hypot(changed.x - later.x, changed.y - later.y), pixel);
}

// A grey fades by the decay and the fade step each frame: halved after the
// frames the decay says, less the steps.
TEST_F(WarpModule, DecayHalvesAGreyAfterTheExpectedFrames) {
    for (int halfLife : {4, 10}) {
        SCOPED_TRACE(halfLife);
        const float decay = std::pow(0.5f, 1.0f / halfLife);
        ModuleInstance& m = makeWarp();
        m.f("decay") = decay;
        feed(solidTexture(200, 200, 200));
        Pixels p;
        for (int n = 1; n <= halfLife; ++n)
            p = frames();
        const float steps = (1.0f - std::pow(decay, halfLife)) / (1.0f - decay);
        EXPECT_NEAR(p.at(64, 64)[0], 100.0f - steps, 2.5f);
        EXPECT_NEAR(p.at(10, 100)[1], 100.0f - steps, 2.5f);
    }
}

// The fade step takes every flow to black, whatever the decay.
TEST_F(WarpModule, EveryFlowFadesAway) {
    makeWarp({{"zoom", 1.0f}});
    feed(solidTexture(255, 255, 255));
    EXPECT_EQ(frames(260).litCount(0), 0);
}

// Per-channel gains multiply their channels each frame; the hue turn rotates
// colours about the grey axis (Rodrigues' formula about (1, 1, 1) / sqrt 3).
// The first turning frame and the later ones are drawn differently (the later
// ones from copies of the flow made while it turned), so three are checked.
TEST_F(WarpModule, ColourShiftFollowsGainsAndTheHueTurn) {
    const struct {
        const char* what;
        unsigned char in[3];
        float gains[3];
        float hue;
    } cases[] = {
        {"gains", {200, 200, 200}, {0.5f, 1.0f, 0.8f}, 0.0f},
        {"a third of a turn: red to green to blue", {200, 0, 0}, {1, 1, 1}, 2.0944f},
        {"a small turn", {200, 80, 20}, {1, 1, 1}, 0.4f},
        {"backwards", {200, 80, 20}, {1, 1, 1}, -0.7f},
        {"nearly half a turn", {30, 90, 220}, {1, 1, 1}, 3.0f},
        {"grey stays grey", {120, 120, 120}, {1, 1, 1}, 1.3f},
        {"turn and gains", {200, 80, 20}, {0.9f, 0.6f, 1.0f}, 0.5f},
        {"one channel off", {200, 200, 200}, {1.0f, 0.0f, 1.0f}, 0.0f},
        // never set, as a scene starts: the colours are kept, not wiped
        {"gains unset", {200, 80, 20}, {0.0f, 0.0f, 0.0f}, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleInstance& m = makeWarp({{"red", c.gains[0]}, {"green", c.gains[1]}, {"blue", c.gains[2]}});
        feed(solidTexture(c.in[0], c.in[1], c.in[2]));
        m.f("hue") = c.hue;
        float want[3] = {c.in[0] / 255.0f, c.in[1] / 255.0f, c.in[2] / 255.0f};
        for (int frame = 1; frame <= 3; ++frame) {
            const Pixels p = frames();
            turnColour(want, c.hue);
            for (int i = 0; i < 3; ++i) {
                const bool unset = c.gains[0] == 0.0f && c.gains[1] == 0.0f && c.gains[2] == 0.0f;
                want[i] = std::max(0.0f, want[i] * (unset ? 1.0f : c.gains[i]) - 1.0f / 255.0f);
                EXPECT_NEAR(p.at(64, 64)[i], want[i] * 255.0f, 2.5f)
                    << "frame " << frame << ", channel " << i;
            }
        }
    }
}

// The echo: the flow again, zoomed about the middle and flipped, laid over it
// at its strength; it stays out of the flow.
TEST_F(WarpModule, EchoLaysAZoomedFlippedCopyOverTheFlow) {
    const struct {
        const char* what;
        float zoom;
        int flip;
        int ex, ey; // the copy's dot
    } cases[] = {
        {"flipped left and right", 1.0f, 1, 127 - 80, 72},
        {"upside down", 1.0f, 2, 80, 127 - 72},
        {"both", 1.0f, 3, 127 - 80, 127 - 72},
        {"twice as large, upright", 2.0f, 0, 96, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleInstance& m = makeWarp({{"echo", 0.5f}, {"echozoom", c.zoom}});
        m.i("echoflip") = c.flip;
        feed(dotTexture(80, 72));
        for (int frame = 0; frame < 3; ++frame) {
            const Pixels p = frames(); // the flow loses a step each frame; the echo does not pile up
            EXPECT_NEAR(p.at(80, 72)[0], 127, 4) << "frame " << frame;
            EXPECT_NEAR(p.at(c.ex, c.ey)[0], 127, 4) << "frame " << frame;
            EXPECT_EQ(p.brightness(64, 20), 0);
        }
    }
}

// What lies past the flow's edge, shifted in from the left: a dot on the left
// edge, moved 16 pixels right. Clamped, the edge column is stretched over the
// gap; mirrored, the dot comes in reflected; wrapped, the right edge's black.
TEST_F(WarpModule, EdgeModesFillTheGapAsTheySay) {
    const struct {
        int edge;
        bool outer, inner; // lit: columns 0..7 and 10..14 of the dot's row
    } cases[] = {{0, true, true}, {1, false, false}, {2, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edge);
        ModuleInstance& m = makeWarp({{"dx", 0.25f}});
        m.i("edge") = c.edge;
        feed(dotTexture(3, 64, 3));
        const Pixels p = frames();
        EXPECT_GT(p.brightness(19, 64), 600); // the dot itself
        for (int x = 0; x <= 7; ++x)
            EXPECT_EQ(p.brightness(x, 64) > 300, c.outer) << x;
        for (int x = 10; x <= 14; ++x)
            EXPECT_EQ(p.brightness(x, 64) > 300, c.inner) << x;
    }
    // Wrapped, a dot that leaves on the right comes back on the left.
    ModuleInstance& m = makeWarp({{"dx", 0.25f}});
    m.i("edge") = 1;
    feed(dotTexture(124, 64));
    const Point back = centroid(frames());
    EXPECT_NEAR(back.x, pixelCentre(124 + 16 - kSize, 64).x, 2.0f / kSize);
}

// Brightness and gamma shape what WARP shows: b (x + k x (1 - x)) with
// k = 4 (0.5 ^ gamma - 0.5); the flow itself keeps the plain picture.
TEST_F(WarpModule, BrightnessAndGammaShapeTheOutputOnly) {
    const struct {
        float brightness, gamma;
    } cases[] = {{1.0f, 1.0f}, {0.5f, 1.0f}, {1.6f, 1.0f}, {1.0f, 0.5f},
                 {1.0f, 2.0f}, {1.5f, 0.6f}, {0.7f, 1.7f}};
    const unsigned char greys[] = {40, 128, 220};
    for (const auto& c : cases)
        for (unsigned char grey : greys) {
            SCOPED_TRACE(testing::Message() << "brightness " << c.brightness << " gamma " << c.gamma
                                            << " grey " << static_cast<int>(grey));
            makeWarp({{"brightness", c.brightness}, {"gamma", c.gamma}});
            feed(solidTexture(grey, grey, grey));
            const float x = grey / 255.0f;
            const float k = 4.0f * (std::pow(0.5f, c.gamma) - 0.5f);
            const float shown = std::min(1.0f, c.brightness * (x + k * x * (1.0f - x)));
            EXPECT_NEAR(readPixels().at(50, 50)[1], shown * 255.0f, 2.5f);
            // Next frame, plain again: the flow kept x (less the fade step).
            module->f("brightness") = 1.0f;
            module->f("gamma") = 1.0f;
            EXPECT_NEAR(frames().at(50, 50)[1], grey - 1.0f, 1.5f);
        }
}

// The new picture joins the flow in screen mode or added: drawn underneath
// and blended, or (a smaller flow) taken as a texture and mixed in by the
// flow's own pass, turning or not.
TEST_F(WarpModule, InputJoinsTheFlowInScreenModeOrAdded) {
    const struct {
        int additive;
        float resolution, hue;
        int32_t mode;
    } cases[] = {{0, 1.0f, 0.0f, ZELT_INPUT_DIRECT},    {1, 1.0f, 0.0f, ZELT_INPUT_DIRECT},
                 {0, 0.5f, 0.0f, ZELT_INPUT_TEXTURE},   {1, 0.5f, 0.0f, ZELT_INPUT_TEXTURE},
                 {0, 1.0f, 2.0944f, ZELT_INPUT_DIRECT}, {0, 0.5f, 2.0944f, ZELT_INPUT_TEXTURE},
                 {1, 0.5f, 1.0f, ZELT_INPUT_TEXTURE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "additive " << c.additive << " resolution " << c.resolution << " hue " << c.hue);
        ModuleInstance& m = makeWarp({{"resolution", c.resolution}, {"hue", c.hue}});
        m.i("additive") = c.additive;
        EXPECT_EQ(m.inputMode(0), c.mode);
        EXPECT_EQ(m.inputMode(1), ZELT_INPUT_NONE);
        const unsigned picture = solidTexture(100, 30, 0);
        engine.made.push_back(picture);
        engine.inputs = {picture};
        const float in[3] = {100.0f / 255.0f, 30.0f / 255.0f, 0.0f};
        float want[3] = {0.0f, 0.0f, 0.0f};
        for (int frame = 1; frame <= 3; ++frame) {
            const Pixels p = frames();
            turnColour(want, c.hue);
            for (int i = 0; i < 3; ++i) {
                const float flow = std::max(0.0f, want[i] - 1.0f / 255.0f);
                want[i] = std::min(1.0f, c.additive ? flow + in[i] : in[i] + flow * (1.0f - in[i]));
                EXPECT_NEAR(p.at(64, 64)[i], want[i] * 255.0f, 2.5f)
                    << "frame " << frame << ", channel " << i;
            }
        }
        m.reset(); // a reset starts the flow black
        engine.inputs = {0};
        EXPECT_EQ(frames().litCount(0), 0);
    }
}

// A smaller flow takes its input as a texture, moves it by the same formula
// and is shown scaled up smoothly: a hard edge comes out soft.
TEST_F(WarpModule, SmallerFlowIsShownScaledUpSmoothly) {
    const struct {
        float resolution;
        int32_t mode;
        bool soft;
    } cases[] = {{1.0f, ZELT_INPUT_DIRECT, false},
                 {0.5f, ZELT_INPUT_TEXTURE, true},
                 {0.25f, ZELT_INPUT_TEXTURE, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resolution);
        ModuleInstance& m = makeWarp({{"resolution", c.resolution}});
        EXPECT_EQ(m.inputMode(0), c.mode);
        feed(dotTexture(64, 64, 16)); // pixels 48..80 lit
        Pixels p = readPixels();
        int between = 0; // neither black nor white along the middle row
        for (int x = 0; x < kSize; ++x)
            if (p.at(x, 64)[0] > 20 && p.at(x, 64)[0] < 235) ++between;
        EXPECT_EQ(between > 2, c.soft) << between;
        m.f("zoom") = 1.5f;
        const Pixels grown = frames();
        int lit = 0;
        for (int x = 0; x < kSize; ++x)
            if (grown.at(x, 64)[0] > 127) ++lit;
        EXPECT_NEAR(lit, 33 * 1.5f, 5.0f);
    }
}

// In a render target (a corner of the window's buffer) the flow stays inside
// the target's rectangle and moves as in the window.
TEST_F(WarpModule, FlowStaysInsideItsTarget) {
    makeWarp({{"zoom", 1.5f}});
    const unsigned dot = dotTexture(64, 64, 8);
    engine.made.push_back(dot);
    for (int frame = 0; frame < 2; ++frame) {
        clearTarget(0.2f, 0.2f, 0.2f);
        glViewport(32, 32, 64, 64);
        engine.inputs = {frame == 0 ? dot : 0u};
        module->render();
        glViewport(0, 0, kSize, kSize);
    }
    const Pixels p = readPixels();
    EXPECT_NEAR(p.at(10, 10)[0], 51, 2); // outside: as cleared
    EXPECT_NEAR(p.at(120, 64)[0], 51, 2);
    EXPECT_GT(p.at(64, 64)[0], 200); // the dot, grown
    int lit = 0;
    for (int x = 32; x < 96; ++x)
        if (p.at(x, 64)[0] > 127) ++lit;
    EXPECT_NEAR(lit, 9 * 1.5f, 3.0f); // the dot drawn in 64 pixels covers 8 + 1
}

} // namespace
