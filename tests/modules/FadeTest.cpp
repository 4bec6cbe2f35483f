/*
 * Checks the CROSSFADE and WIPE fade modules: each takes two texture inputs, and its progress
 * setting moves the picture from a solid red first input to a solid blue second one. A helper
 * sorts the read-back pixels into red-dominant and blue-dominant counts, and the tests compare
 * those counts with the full 64 x 64 target.
 */
#include "tests/modules/ModuleFixture.h"

namespace {

using FadeModules = ModuleTest;

struct Share {
    int from = 0, to = 0; // pixels showing mostly red (from) or mostly blue (to)
};
Share share(const Pixels& p) {
    Share s;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // A pixel counts only when its dominant channel exceeds 60; an even red-blue blend may
            // count toward neither.
            if (p.at(x, y)[0] > 60 && p.at(x, y)[0] > p.at(x, y)[2]) ++s.from;
            if (p.at(x, y)[2] > 60 && p.at(x, y)[2] > p.at(x, y)[0]) ++s.to;
        }
    return s;
}

// Every pixel of the 64 x 64 target, so from == ALL means the whole picture is red-dominant.
const int ALL = 64 * 64;

struct FadeCase {
    const char* type;
    int mode;
};
const FadeCase fades[] = {{"CROSSFADE", 0}, {"CROSSFADE", 1}, {"CROSSFADE", 2}, {"WIPE", 0},
                          {"WIPE", 1},      {"WIPE", 2},      {"WIPE", 3}};

// Start shows the first picture alone, the end the second alone, and
// half-way both are there: mixed (crossfades) or side by side (wipes).
TEST_F(FadeModules, ProgressRunsFromTheFirstPictureToTheSecond) {
    for (const FadeCase& c : fades) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.mode));
        ModuleInstance& m = make("fade", c.type);
        EXPECT_EQ(m.inputMode(0), ZELT_INPUT_TEXTURE);
        EXPECT_EQ(m.inputMode(1), ZELT_INPUT_TEXTURE);
        EXPECT_EQ(m.inputMode(2), ZELT_INPUT_NONE);
        engine.inputs = {solidTexture(255, 0, 0), solidTexture(0, 0, 255)};
        engine.made.insert(engine.made.end(), engine.inputs.begin(), engine.inputs.end());
        m.i("mode") = c.mode;
        m.f("progress") = 0.0f;
        Share s = share(frames());
        EXPECT_EQ(s.from, ALL);
        EXPECT_EQ(s.to, 0);
        m.f("progress") = 1.0f;
        s = share(frames());
        EXPECT_EQ(s.to, ALL);
        m.f("progress") = 0.5f;
        const Pixels half = frames();
        // Blends are judged at the centre pixel, where both channels must exceed 50; split wipes
        // need each side above a tenth of the pixels (409 of 4096).
        if (std::string(c.type) == "CROSSFADE" || c.mode == 2) {
            EXPECT_GT(half.at(32, 32)[0], 50);
            EXPECT_GT(half.at(32, 32)[2], 50);
        } else {
            s = share(half);
            EXPECT_GT(s.from, ALL / 10);
            EXPECT_GT(s.to, ALL / 10);
        }
    }
}

TEST_F(FadeModules, MissingPicturesLeaveBlackNotGarbage) {
    for (const char* type : {"CROSSFADE", "WIPE"}) {
        SCOPED_TRACE(type);
        ModuleInstance& m = make("fade", type);
        engine.inputs.clear();
        m.f("progress") = 0.5f;
        // Cleared to white first, so a zero lit count proves the module drew black over it rather
        // than leaving it.
        clearTarget(1, 1, 1);
        m.render();
        EXPECT_EQ(readPixels().litCount(), 0);
    }
}

} // namespace
