// Glimmet drawn by the stand-in host into a real window under Wine, pixels read back.
#include "tests/aimp/AimpTestSupport.h"

#include <gtest/gtest.h>

namespace {

const uint32_t kBackground = 0x001C1809;
const uint32_t kGreenLit = 0x007BDA26;
const uint32_t kGreenHalf = 0x00084F29;
const uint32_t kGreenOff = 0x00202F27;
const uint32_t kRedLit = 0x000057FF;
const uint32_t kRedHalf = 0x0003215D;
const uint32_t kRedOff = 0x001F2531;

struct Span {
    int left, right; // right exclusive
};

// The fourteen blocks at W = 300 (c = 10, d = 3, h = 5, x0 = 95), worked out by hand.
struct Block {
    Span body;
    Span stripes[2];
};
const Block kBlocks300[14] = {
    {{95, 105}, {{98, 100}, {0, 0}}},       {{108, 118}, {{111, 113}, {0, 0}}},
    {{121, 131}, {{124, 126}, {0, 0}}},     {{134, 144}, {{137, 139}, {0, 0}}},
    {{147, 157}, {{150, 152}, {0, 0}}},     {{160, 170}, {{163, 165}, {0, 0}}},
    {{173, 183}, {{176, 178}, {0, 0}}},     {{186, 196}, {{189, 191}, {0, 0}}},
    {{199, 209}, {{202, 204}, {0, 0}}},     {{212, 222}, {{215, 217}, {0, 0}}},
    {{226, 242}, {{229, 231}, {236, 238}}}, {{246, 256}, {{249, 251}, {0, 0}}},
    {{259, 269}, {{262, 264}, {0, 0}}},     {{272, 289}, {{275, 277}, {280, 282}}},
};
const int kUpperTop = 20, kLowerTop = 80, kBlockHeight = 20;

class GlimmetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host.setVisualSize(300, 120);
        std::string error;
        ASSERT_TRUE(host.loadVisual(aimpPluginPath("Glimmet.dll"), error)) << error;
    }

    // Silent frames until both levels have fallen to 0 from anywhere (255 takes 85 frames).
    void settle() {
        for (int i = 0; i < 85; ++i)
            host.renderFrame(0, 0);
    }

    void frame(int lower, int upper) {
        host.renderFrame(lower, upper);
        pixels = host.capture(width, height);
        ASSERT_EQ(300 * 120, static_cast<int>(pixels.size()));
    }

    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }

    static uint32_t colourFor(int k, int level) {
        const bool red = k > 10;
        if (level >= 2 * k) return red ? kRedLit : kGreenLit;
        if (level == 2 * k - 1) return red ? kRedHalf : kGreenHalf;
        return red ? kRedOff : kGreenOff;
    }

    // Every column of every block of one bar, in the bar's middle row: block colour
    // for the given level, background in the stripes and in the gap after the block.
    void expectBar(int top, int level) {
        const int y = top + kBlockHeight / 2;
        for (int k = 1; k <= 14; ++k) {
            const Block& b = kBlocks300[k - 1];
            SCOPED_TRACE("block " + std::to_string(k) + " level " + std::to_string(level));
            for (int x = b.body.left; x < b.body.right; ++x) {
                bool stripe = false;
                for (const Span& s : b.stripes)
                    stripe = stripe || (x >= s.left && x < s.right);
                ASSERT_EQ(stripe ? kBackground : colourFor(k, level), at(x, y)) << "x " << x;
            }
            ASSERT_EQ(kBackground, at(b.body.right, y)) << "right edge is exclusive";
            ASSERT_EQ(kBackground, at(b.body.left - 1, y));
        }
    }

    AimpHost host{nullptr};
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
};

TEST_F(GlimmetTest, AnnouncesItselfToTheHost) {
    EXPECT_EQ(
        1, host.count("Visual \"AIMP Glimmet Plugin\" by \"The Zelt developers\" info \"No info\" flags 3"));
    EXPECT_EQ(1, host.count("Initialize -> -1"));
}

TEST_F(GlimmetTest, FullScaleUpperAndHalfScaleLowerBar) {
    settle();
    frame(50, 100);
    expectBar(kUpperTop, 28);
    expectBar(kLowerTop, 14);
    // Upper bar's vertical extent: rows 20 to 39.
    for (int x : {95, 226, 288}) {
        EXPECT_EQ(kBackground, at(x, kUpperTop - 1));
        EXPECT_NE(kBackground, at(x, kUpperTop));
        EXPECT_NE(kBackground, at(x, kUpperTop + kBlockHeight - 1));
        EXPECT_EQ(kBackground, at(x, kUpperTop + kBlockHeight));
    }
    // Indicator blocks [82, 92) with a stripe at [85, 87), beside both bars.
    for (int top : {kUpperTop, kLowerTop}) {
        const int y = top + kBlockHeight / 2;
        for (int x = 82; x < 92; ++x)
            EXPECT_EQ(x >= 85 && x < 87 ? kBackground : kGreenLit, at(x, y)) << x;
        EXPECT_EQ(kBackground, at(92, y));
    }
}

TEST_F(GlimmetTest, LevelsAfterTheFrameHaveFallenByThree) {
    settle();
    frame(50, 100);
    frame(0, 0); // shows what the first frame left: 25 and 11
    expectBar(kUpperTop, 25);
    expectBar(kLowerTop, 11);
}

TEST_F(GlimmetTest, InputsRoundWrapAndLightTheBar) {
    const struct {
        int input;
        int level;
    } cases[] = {
        {25, 7},                                         // blocks 1-3 lit, block 4 half-lit
        {50, 14},  {100, 28}, {3, 1}, {1, 0}, {-10, 28}, // -2.8 rounds to -3: low 8 bits 253, the whole bar
        {912, 28},                                       // 255.36 -> 255
        {913, 0},                                        // 255.64 -> 256: wraps to 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("input " + std::to_string(c.input));
        settle();
        frame(c.input, c.input);
        expectBar(kUpperTop, c.level);
        expectBar(kLowerTop, c.level);
    }
}

TEST_F(GlimmetTest, SilenceFallsFromFullScaleToZeroInTenFrames) {
    frame(0, 0);
    expectBar(kUpperTop, 28); // every start shows a full bar
    for (int i = 2; i <= 9; ++i)
        host.renderFrame(0, 0);
    frame(0, 0); // the tenth frame shows level 1
    expectBar(kUpperTop, 1);
    expectBar(kLowerTop, 1);
    frame(0, 0);
    expectBar(kUpperTop, 0);
}

TEST_F(GlimmetTest, ResizeRestartsFromFullScale) {
    settle();
    host.setVisualSize(300, 120);
    frame(0, 0);
    expectBar(kUpperTop, 28);
}

TEST_F(GlimmetTest, UpperChannelLabelEndsAtItsRightEdge) {
    frame(0, 0);
    // "ЛЕВЫЙ" in rows 19 to 48, right edge at x0 - 2c = 75; nothing else is drawn there.
    int rightmost = -1;
    for (int y = 19; y < 49; ++y)
        for (int x = 0; x < 82; ++x)
            if (at(x, y) != kBackground) rightmost = std::max(rightmost, x);
    EXPECT_LT(rightmost, 75);
    EXPECT_GE(rightmost, 68);
}

TEST_F(GlimmetTest, NarrowWindowKeepsOnlyTheLabels) {
    host.setVisualSize(29, 120);
    host.renderFrame(100, 100);
    pixels = host.capture(width, height);
    ASSERT_EQ(29 * 120, static_cast<int>(pixels.size()));
    int text = 0;
    for (uint32_t p : pixels) {
        EXPECT_TRUE(p != kRedLit && p != kRedOff && p != kGreenOff) << std::hex << p;
        if (p != kBackground) ++text;
    }
    EXPECT_GT(text, 0);
}

// The "12" label between the bars: 4-point text up to H = 100, 32-point above.
TEST_F(GlimmetTest, ScaleLabelSizeSwitchesAbove100) {
    const struct {
        int height;
        bool large;
    } cases[] = {{100, false}, {101, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("H " + std::to_string(c.height));
        host.setVisualSize(300, c.height);
        host.renderFrame(0, 0);
        pixels = host.capture(width, height);
        ASSERT_EQ(300 * c.height, static_cast<int>(pixels.size()));
        // For both heights: y1 = 17, s = 16, ty = 41, y2 = 67; "12" starts at x = 123.
        int lowest = -1;
        for (int y = 33; y < 67; ++y)
            for (int x = 123; x < 142; ++x)
                if (at(x, y) != kBackground) lowest = std::max(lowest, y);
        ASSERT_GE(lowest, 41) << "no text drawn";
        if (c.large) {
            EXPECT_GE(lowest, 41 + 20);
        } else {
            EXPECT_LT(lowest, 41 + 9);
        }
    }
}

// The export itself: a second query through the same variable releases the first object.
TEST(GlimmetExport, QueryReleasesWhatTheVariableHeld) {
    HMODULE dll = LoadLibraryA(aimpPluginPath("Glimmet.dll").c_str());
    ASSERT_NE(nullptr, dll);
    auto query = reinterpret_cast<AIMP2QueryVisualProc>(
        reinterpret_cast<void*>(GetProcAddress(dll, "AIMP_QueryVisual")));
    ASSERT_NE(nullptr, query);

    IVisualPlugin* first = nullptr;
    ASSERT_TRUE(query(&first));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(2u, first->vtbl->AddRef(first));
    IVisualPlugin* held = first; // the variable holds one of our two references
    ASSERT_TRUE(query(&held));
    EXPECT_NE(first, held);
    EXPECT_EQ(0u, first->vtbl->Release(first)) << "the query released the variable's reference";

    EXPECT_STREQ(L"AIMP Glimmet Plugin", held->vtbl->GetName(held));
    EXPECT_STREQ(L"No info", held->vtbl->GetInfo(held));
    EXPECT_EQ(3, held->vtbl->GetFlags(held));
    const IID unknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    void* same = nullptr;
    EXPECT_EQ(S_OK, held->vtbl->QueryInterface(held, &unknown, &same));
    EXPECT_EQ(static_cast<void*>(held), same);
    EXPECT_EQ(1u, held->vtbl->Release(held));
    // Render without Initialize has no bitmap and draws nothing (and must not crash).
    AIMP2VisualData data = {100, 100};
    held->vtbl->Render(held, nullptr, &data);
    EXPECT_EQ(0u, held->vtbl->Release(held));
    FreeLibrary(dll);
}

} // namespace
