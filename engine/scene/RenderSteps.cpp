/*
 * Plans a scene's draw order from its input connections in two passes. markInputs walks back from
 * the output module and fixes each input's mode. It counts the consumers of each picture and flags
 * the pictures that must exist as textures. buildSteps then emits draw, to-texture and
 * begin-target steps depth-first, and uses visited to build a shared picture only once. planRender
 * resets the use records, renders the input slots that need textures, and runs both passes.
 */
#include "scene/RenderSteps.h"

#include "core/ZeltException.h"

namespace {
// Every module that marking reaches gets at least one step, so a chain deeper
// than the step room cannot be drawn: it ends here, before the recursion
// could exhaust the host's stack on a very long module list.
void mark(RenderGraph& g, int m, int depth) {
    // Depth counts modules along one chain, so a chain of 256 throws before the recursion can go
    // deeper.
    if (depth >= RENDER_STEPS_MAX) throw ZeltException("TOO MANY RENDER STEPS");
    const int count = g.inputCount(m);
    for (int i = 0; i < count; ++i)
        g.setInputMode(m, i, g.askInputMode(m, i, i == 0 ? INPUT_MODE_DIRECT : INPUT_MODE_TEXTURE));
    for (int i = 0; i < count; ++i) {
        const int mode = g.inputMode(m, i);
        if (mode == INPUT_MODE_NONE) continue;
        const int src = g.inputSource(m, i);
        UseRecord& r = g.useRecord(src);
        r.consumers++;
        if (mode == INPUT_MODE_TEXTURE) r.needsTexture = true;
        // Recursion happens only on a source's first consumer, so a module shared by several
        // inputs is marked once; slots (negative) are never recursed into.
        if (src >= 0 && r.consumers == 1) mark(g, src, depth + 1);
    }
}
} // namespace

void markInputs(RenderGraph& g, int m) { mark(g, m, 0); }

namespace {
// Appends a step at position n. The builder's steps stop short of the room
// (a count reaching it is an error); the final draw may take the last place.
int append(std::vector<RenderStep>& steps, int n, int target, int kind, bool flag,
           int limit = RENDER_STEPS_MAX - 1) {
    // The list is cut to n before the push, so it always holds exactly the returned count.
    if (n >= limit) throw ZeltException("TOO MANY RENDER STEPS");
    steps.resize(static_cast<size_t>(n));
    steps.push_back(RenderStep{target, kind, flag});
    return n + 1;
}
} // namespace

int buildSteps(RenderGraph& g, int m, int n, bool direct, std::vector<RenderStep>& steps) {
    if (n >= RENDER_STEPS_MAX) throw ZeltException("TOO MANY RENDER STEPS");
    int d = 0;
    if (m >= 0) {
        const int count = g.inputCount(m);
        for (int i = 0; i < count; ++i) {
            const int src = g.inputSource(m, i);
            if (src < 0) continue;
            UseRecord& r = g.useRecord(src);
            // Sources that must be textures are built first, as non-direct, so their pictures
            // exist before m draws.
            if (r.needsTexture && !r.visited) {
                r.visited = true;
                n = buildSteps(g, src, n, false, steps);
            }
        }
        for (int i = 0; i < count; ++i)
            if (g.inputMode(m, i) == INPUT_MODE_DIRECT) ++d;
        // A non-direct module with direct inputs draws them into its own target, which it opens
        // first and ends with its flagged draw.
        if (!direct && d > 0) n = append(steps, n, m, STEP_BEGIN_TARGET, false);
        if (d > 0) {
            for (int i = 0; i < count; ++i) {
                if (g.inputMode(m, i) != INPUT_MODE_DIRECT) continue;
                const int src = g.inputSource(m, i);
                // An input already built is drawn as a plain step instead of being built again.
                if (g.useRecord(src).visited)
                    n = append(steps, n, src, STEP_DRAW, false);
                else
                    n = buildSteps(g, src, n, true, steps);
            }
        }
    }
    // Example: output 1 takes module 0 directly, and nothing needs a texture. buildSteps(1,
    // direct) emits draw 0, then draw 1 with flag false. Undirected with no direct inputs, m
    // becomes a to-texture step, and a slot adds nothing.
    if (direct || d > 0)
        n = append(steps, n, m, STEP_DRAW, !direct);
    else if (m >= 0)
        n = append(steps, n, m, STEP_TO_TEXTURE, false);
    return n;
}

std::vector<RenderStep> planRender(RenderGraph& g, bool toTexture, bool prerender) {
    const int count = g.moduleCount();
    std::vector<RenderStep> steps;
    if (count == 0) return steps;
    auto each = [&](auto&& f) {
        f(g.useRecord(SLOT_A_INDEX));
        f(g.useRecord(SLOT_B_INDEX));
        for (int i = 0; i < count; ++i)
            f(g.useRecord(i));
    };
    // Marking only increments these fields, so they must start at zero.
    each([](UseRecord& r) {
        r.consumers = 0;
        r.needsTexture = false;
    });
    const int output = count - 1;
    markInputs(g, output);
    each([](UseRecord& r) {
        // A picture taken by more than one input is made once as a texture and shared.
        if (r.consumers > 1) r.needsTexture = true;
        r.target = nullptr;
        r.texture = 0;
        r.visited = false;
    });
    for (int slot : {SLOT_A_INDEX, SLOT_B_INDEX}) {
        UseRecord& r = g.useRecord(slot);
        if (!r.needsTexture) continue;
        r.visited = true;
        // Needed slot pictures are made before building and marked visited, so the builder draws
        // them rather than rebuilding them.
        g.renderSlotToTexture(slot);
    }
    steps.reserve(RENDER_STEPS_MAX);
    const bool direct = !(toTexture || prerender);
    int n = buildSteps(g, output, 0, direct, steps);
    // Only this final draw may take the 256th place.
    if (prerender && !toTexture) n = append(steps, n, output, STEP_DRAW, true, RENDER_STEPS_MAX);
    steps.resize(static_cast<size_t>(n));
    each([](UseRecord& r) { r.visited = false; });
    return steps;
}
