// METER: a panel over the picture below (its input 0, drawn first into the
// same target) showing the three band levels and the spectrum.
#include "ModuleKit.h"

namespace {

using namespace zk;

// One list of parameters feeds both the fields of MeterParams (through ZK_FIELD) and the layouts
// array (through ZK_LAYOUT), so the struct and its layout entries always stay in the same order.
#define METER_PARAMS(X)                                                                                      \
    X(float, x)                                                                                              \
    X(float, y)                                                                                              \
    X(float, width)                                                                                          \
    X(float, height)                                                                                         \
    X(float, alpha)                                                                                          \
    X(float, red)                                                                                            \
    X(float, green)                                                                                          \
    X(float, blue)                                                                                           \
    X(int, bars)                                                                                             \
    X(float, gain)                                                                                           \
    X(float, bandgain)                                                                                       \
    X(int, layout)
struct MeterParams {
    METER_PARAMS(ZK_FIELD)
};

// Smoothed bar heights, 0..1, kept from frame to frame: one per band and one per spectrum bar. The
// bar count is clamped to at most 128, so levels[b] is never indexed past its end.
struct MeterState {
    float bands[3] = {};
    float levels[128] = {};
};

// Rises at once, sinks at two panel heights a second.
float follow(float level, float value, float dt) {
    level = clampf(level, 0.0f, 1.0f, 0.0f);
    // Rises to a louder value at once and otherwise falls by 2 dt, but never below the new value.
    // For example, level 0.8, value 0.2 and dt 0.1 give max(0.2, 0.6) = 0.6.
    return value >= level ? value : std::max(value, level - 2.0f * dt);
}

// Emits four vertices and no glBegin of its own, so it only works between the caller's
// glBegin(GL_QUADS) and glEnd. The bottom edge is 35% of the colour and the top is full, which
// gives each bar a vertical gradient.
void bar(float x0, float y0, float x1, float y1, const float* colour, float alpha) {
    glColor4f(colour[0] * 0.35f, colour[1] * 0.35f, colour[2] * 0.35f, alpha);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glColor4f(colour[0], colour[1], colour[2], alpha);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
}

void meterRender(ModuleDescriptor* m) {
    guardedVoid([&] {
        MeterState* s = state<MeterState>(m);
        if (!s) return;
        const MeterParams p = params<MeterParams>(m);
        const float* snd = sound(m);
        const float dt = frameTime(m);
        const float x0 = clampf(p.x, -1.0f, 1.0f, -1.0f);
        const float y0 = clampf(p.y, -1.0f, 1.0f, -1.0f);
        const float w = clampf(p.width, 0.0f, 2.0f, 0.0f);
        const float h = clampf(p.height, 0.0f, 2.0f, 0.0f);
        const float alpha = unit(p.alpha);
        const int layout = clampi(p.layout, 0, 2);
        // Zero or negative picks 32 bars; any other value is kept within 4..128.
        const int bars = p.bars <= 0 ? 32 : clampi(p.bars, 4, 128);
        const float gain = clampf(p.gain, 0.0f, 100.0f, 0.0f);
        const float bandgain = clampf(p.bandgain, 0.0f, 100.0f, 0.0f);
        const float colour[3] = {unit(p.red), unit(p.green), unit(p.blue)};
        // This returns before SavedState and shaderSetup, so an invisible panel leaves every GL
        // state untouched.
        if (w <= 0.0f || h <= 0.0f || alpha <= 0.0f) return;

        SavedState saved;
        shaderSetup(m, "BAa");
        flat();
        // The panel.
        glBegin(GL_QUADS);
        glColor4f(0.0f, 0.0f, 0.05f, alpha * 0.75f);
        glVertex2f(x0, y0);
        glVertex2f(x0 + w, y0);
        glVertex2f(x0 + w, y0 + h);
        glVertex2f(x0, y0 + h);

        // The margin is 6% of the shorter side. With w 1 and h 0.5, pad is 0.03, innerW is 0.94
        // and innerH is 0.44.
        const float pad = std::min(w, h) * 0.06f;
        const float innerW = w - 2 * pad, innerH = h - 2 * pad;
        // Layout 0 gives the bands 30% of the inner width and the spectrum the rest. Layout 1
        // shows the bands alone across the full width, and layout 2 shows the spectrum alone.
        const float bandsW = layout == 2 ? 0.0f : (layout == 1 ? innerW : innerW * 0.3f);
        // Band levels: how far each band stands above its average, from a
        // floor so silence still shows a sliver.
        if (layout != 2) {
            const float hues[3][3] = {{1.0f, 0.3f, 0.2f}, {0.3f, 1.0f, 0.3f}, {0.3f, 0.5f, 1.0f}};
            for (int b = 0; b < 3; ++b) {
                const float v = clampf(snd[ZELT_SOUND_BASS + b], -100.0f, 100.0f, 0.0f);
                // Negative values count as 0, so silence gives the 0.05 floor. For example, v 2
                // with bandgain 1 gives 0.05 + 0.5 = 0.55.
                const float level = unit(0.05f + std::max(v, 0.0f) * bandgain * 0.25f);
                s->bands[b] = follow(s->bands[b], level, dt);
                // Each band gets a third of the band area, and its bar covers the middle 70% of
                // that third.
                const float bw = bandsW / 3.0f;
                const float bx = x0 + pad + b * bw;
                const float tint[3] = {hues[b][0] * 0.5f + colour[0] * 0.5f,
                                       hues[b][1] * 0.5f + colour[1] * 0.5f,
                                       hues[b][2] * 0.5f + colour[2] * 0.5f};
                bar(bx + bw * 0.15f, y0 + pad, bx + bw * 0.85f, y0 + pad + innerH * s->bands[b], tint, alpha);
            }
        }
        // The spectrum, averaged into bars.
        if (layout != 1) {
            // Only layout 0 adds a second pad as a gap between the band bars and the spectrum.
            const float sx = x0 + pad + bandsW + (layout == 0 ? pad : 0.0f);
            const float sw = x0 + w - pad - sx;
            // Uses integer division, so a count that does not divide 512 leaves the top bins out.
            // With 100 bars, per is 5 and only bins 0..499 are read.
            const int per = 512 / bars;
            for (int b = 0; b < bars; ++b) {
                float sum = 0.0f;
                for (int k = b * per; k < (b + 1) * per; ++k)
                    sum += clampf(snd[ZELT_SOUND_SPEC_LEFT + k], 0.0f, 1000.0f, 0.0f) +
                           clampf(snd[ZELT_SOUND_SPEC_RIGHT + k], 0.0f, 1000.0f, 0.0f);
                // Takes the root of the mean over the left and right bins, then applies gain. With
                // per 16 and sum 32, the mean is 1 and gain 0.5 gives 0.5.
                const float level = unit(std::sqrt(sum / (2.0f * per)) * gain);
                s->levels[b] = follow(s->levels[b], level, dt);
                const float bw = sw / bars;
                // Each bar fills 80% of its slot. The 0.01 minimum keeps silent bars visible as
                // slivers.
                bar(sx + b * bw + bw * 0.1f, y0 + pad, sx + (b + 1) * bw - bw * 0.1f,
                    y0 + pad + innerH * std::max(s->levels[b], 0.01f), colour, alpha);
            }
        }
        glEnd();
        // Must be given the same blend string that was passed to shaderSetup.
        shaderFinish(m, "BAa");
    });
}

// Each instance keeps a MeterState, and a reset replaces it with a fresh one, dropping every
// smoothed level to 0.
ModuleDescriptor descriptors[] = {
    ModuleType("METER", meterRender).keeps<MeterState>().reset(freshState<MeterState>),
};
const char* const layouts[] = {METER_PARAMS(ZK_LAYOUT)};

} // namespace

ZK_EXPORTS(descriptors, layouts)
