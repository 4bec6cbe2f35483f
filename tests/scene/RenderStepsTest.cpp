/*
 * Tests planRender, which walks a scene's module graph and returns the list of render steps,
 * against a fake graph with no real modules. FakeGraph answers the RenderGraph queries from a
 * per-module list of inputs: a source of -1 or -2 names one of two slots, an answer of -1 makes
 * askInputMode return the default it is given, and modes and use records are kept per module and
 * per slot. renderSlotToTexture only logs the slot, so a test can check which slots were made into
 * textures and in what order. Each step list is turned into one string of (target,kind,flag)
 * triples so that a whole plan is compared at once.
 */
#include "scene/RenderSteps.h"

#include "core/ZeltException.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A scene's module graph without modules: each module lists its inputs as
// (source, mode its library answers; -1: no input-mode function).
struct FakeInput {
    int source;
    int answer;
};

class FakeGraph : public RenderGraph {
  public:
    explicit FakeGraph(std::vector<std::vector<FakeInput>> modules) : inputs_(std::move(modules)) {
        for (const auto& m : inputs_) {
            records_.emplace_back();
            modes_.emplace_back(m.size(), 0);
        }
    }
    int moduleCount() const override { return static_cast<int>(inputs_.size()); }
    int inputCount(int m) const override { return static_cast<int>(inputs_[m].size()); }
    int inputSource(int m, int i) const override { return inputs_[m][i].source; }
    int askInputMode(int m, int i, int def) override {
        return inputs_[m][i].answer < 0 ? def : inputs_[m][i].answer;
    }
    void setInputMode(int m, int i, int mode) override { modes_[m][i] = mode; }
    int inputMode(int m, int i) const override { return modes_[m][i]; }
    UseRecord& useRecord(int index) override {
        // Slots -1 and -2 get their own two records; any other index goes to the module records
        // through at(), which throws on an index out of range.
        if (index == -1) return slots_[0];
        if (index == -2) return slots_[1];
        return records_.at(static_cast<size_t>(index));
    }
    void renderSlotToTexture(int slot) override {
        slotRenders.push_back(slot);
        // The slot gets texture 100 plus its negated index, so slot -1 gets 101 and slot -2 gets
        // 102.
        useRecord(slot).texture = 100 + static_cast<unsigned>(-slot);
    }
    std::vector<int> slotRenders;

  private:
    std::vector<std::vector<FakeInput>> inputs_;
    std::vector<UseRecord> records_;
    std::vector<std::vector<int>> modes_;
    UseRecord slots_[2];
};

// A step targeting module 1 with kind 2 and flag false prints as "(1,2,0)".
std::string text(const std::vector<RenderStep>& steps) {
    std::string s;
    for (const RenderStep& st : steps)
        s += "(" + std::to_string(st.target) + "," + std::to_string(st.kind) + "," + (st.flag ? "1" : "0") +
             ")";
    return s;
}

// askInputMode treats any negative answer as no input-mode function, so an input given D gets
// whatever default planRender passes.
const int D = -1; // the engine's default mode for the input

// For example, in "an input the library does not take" the answer 0 leaves module 0 unreached, so
// only module 1's step (1,0,0) remains; the answer 2 instead adds (0,1,0) for module 0 before
// module 1's step.
TEST(RenderStepsTest, StepListsOfModuleGraphs) {
    struct Case {
        const char* name;
        std::vector<std::vector<FakeInput>> modules;
        bool toTexture, prerender;
        const char* steps;
    } cases[] = {
        {"one module, drawn directly", {{}}, false, false, "(0,0,0)"},
        {"one module, prerendered", {{}}, false, true, "(0,1,0)(0,0,1)"},
        {"one module, to a texture", {{}}, true, false, "(0,1,0)"},
        {"B over A, directly", {{}, {{0, D}}}, false, false, "(0,0,0)(1,0,0)"},
        {"B over A, to a texture", {{}, {{0, D}}}, true, false, "(1,2,0)(0,0,0)(1,0,1)"},
        {"B over A, prerendered", {{}, {{0, D}}}, false, true, "(1,2,0)(0,0,0)(1,0,1)(1,0,1)"},
        {"B takes A directly and C as texture",
         {{}, {}, {{0, D}, {1, D}}},
         false,
         false,
         "(1,1,0)(0,0,0)(2,0,0)"},
        {"A taken twice: made once as a texture",
         {{}, {{0, D}, {0, D}}},
         false,
         false,
         "(0,1,0)(0,0,0)(1,0,0)"},
        {"an input the library does not take", {{}, {{0, 0}}}, false, false, "(1,0,0)"},
        {"a library asking a texture for input 0", {{}, {{0, 2}}}, false, false, "(0,1,0)(1,0,0)"},
        {"unreached modules are not drawn", {{}, {}, {{1, D}}}, false, false, "(1,0,0)(2,0,0)"},
        {"slot A drawn directly under the output", {{{-1, D}}}, false, false, "(-1,0,0)(0,0,0)"},
        {"slot A as a texture on input 1", {{}, {{0, D}, {-1, D}}}, false, false, "(0,0,0)(1,0,0)"},
        {"fade: both slots as textures, no direct input", {{{-1, 2}, {-2, 2}}}, false, false, "(0,0,0)"},
        // Its picture is made into a target, then that texture is drawn twice.
        {"a module taking its own picture", {{{0, D}}}, false, false, "(0,2,0)(0,0,0)(0,0,1)(0,0,0)(0,0,0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGraph g(c.modules);
        EXPECT_EQ(text(planRender(g, c.toTexture, c.prerender)), c.steps);
    }
}

// After planning, each use record holds how many modules consume it and whether it is needed as a
// texture, and visited is back to false. Here module 2 takes module 0 on input 0 and module 1 on
// input 1, and only input 1 gets the texture flag. Slot -1 is never referenced, so its record
// stays zero.
TEST(RenderStepsTest, MarkingCountsConsumersAndTextures) {
    // A feeds B (direct) and C (texture); C feeds B as a texture.
    FakeGraph g({{}, {}, {{0, D}, {1, D}}});
    planRender(g, false, false);
    struct Case {
        int index, consumers;
        bool needsTexture;
    } cases[] = {{0, 1, false}, {1, 1, true}, {2, 0, false}, {-1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(g.useRecord(c.index).consumers, c.consumers);
        EXPECT_EQ(g.useRecord(c.index).needsTexture, c.needsTexture);
        EXPECT_FALSE(g.useRecord(c.index).visited);
    }
    // A picture consumed twice needs a texture, even though it arrives on input 0, because it is
    // drawn more than once.
    FakeGraph twice({{}, {{0, D}, {0, D}}});
    planRender(twice, false, false);
    EXPECT_EQ(twice.useRecord(0).consumers, 2);
    EXPECT_TRUE(twice.useRecord(0).needsTexture);
}

// Only slots needed as textures appear in slotRenders, each once, in the order they are first met.
TEST(RenderStepsTest, SlotsNeededAsTexturesAreRenderedFirst) {
    struct Case {
        std::vector<std::vector<FakeInput>> modules;
        std::vector<int> renders;
    } cases[] = {
        {{{{-1, D}}}, {}},                // taken directly: drawn by its own step
        {{{}, {{0, D}, {-1, D}}}, {-1}},  // input 1: a texture
        {{{{-1, 2}, {-2, 2}}}, {-1, -2}}, // a fade taking both
        {{{{-2, D}, {-2, D}}}, {-2}},     // one picture used twice is made once
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(i);
        FakeGraph g(cases[i].modules);
        planRender(g, false, false);
        EXPECT_EQ(g.slotRenders, cases[i].renders);
    }
}

// A chain of n modules, each drawing directly over the one before.
std::vector<std::vector<FakeInput>> chain(int n) {
    std::vector<std::vector<FakeInput>> m(static_cast<size_t>(n));
    for (int i = 1; i < n; ++i)
        m[static_cast<size_t>(i)].push_back({i - 1, D});
    return m;
}

// The limit is 255 steps. With prerendering, 254 modules plus the opened target make 255 builder
// steps, and the final draw is added after that. The 100000 case must throw before the marking
// pass could recurse deeply enough to exhaust the stack.
TEST(RenderStepsTest, TooManySteps) {
    struct Case {
        int modules;
        bool prerender;
        bool fails;
    } cases[] = {
        {255, false, false}, // 255 steps from the builder
        {256, false, true},    {300, false, true},
        {254, true, false},    // 255 from the builder (a target opened) and the final draw
        {100000, false, true}, // ends before marking could exhaust the stack
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.modules) + (c.prerender ? " prerendered" : ""));
        FakeGraph g(chain(c.modules));
        // A plan that should have failed is caught by EXPECT_FALSE; a throw where none was
        // expected is caught by EXPECT_TRUE.
        try {
            std::vector<RenderStep> steps = planRender(g, false, c.prerender);
            EXPECT_FALSE(c.fails) << steps.size() << " steps";
        } catch (const ZeltException& e) {
            EXPECT_TRUE(c.fails);
            EXPECT_STREQ(e.text(), "TOO MANY RENDER STEPS");
        }
    }
}

} // namespace
