// Picture effects: FEEDBACK (trails: its last picture redrawn zoomed, turned,
// shifted, warped and faded under the new picture of its input), BLUR (a
// soft glow of its input added over it), MIRROR (its input folded into a
// kaleidoscope or mirrored about the middle) and COLORMAP (its input's
// brightness mapped through a gradient).
//
// Light is added in screen mode (source + destination * (1 - source)): a
// bright layer over a bright picture comes close to white but never clips to
// a flat white sheet, so trails and glows keep their colour on loud passages.
#include "ModuleKit.h"

namespace {

using namespace zk;

#define FEEDBACK_PARAMS(X)                                                                                   \
    X(float, zoom)                                                                                           \
    X(float, angle)                                                                                          \
    X(float, dx)                                                                                             \
    X(float, dy)                                                                                             \
    X(float, decay)                                                                                          \
    X(float, red)                                                                                            \
    X(float, green)                                                                                          \
    X(float, blue)                                                                                           \
    X(float, warp)                                                                                           \
    X(float, warpphase)                                                                                      \
    X(float, inputalpha)                                                                                     \
    X(int, additive)
struct FeedbackParams {
    FEEDBACK_PARAMS(ZK_FIELD)
};

#define MIRROR_PARAMS(X)                                                                                     \
    X(int, mode)                                                                                             \
    X(int, segments)                                                                                         \
    X(float, angle)                                                                                          \
    X(float, spin)                                                                                           \
    X(float, zoom)                                                                                           \
    X(float, centrex)                                                                                        \
    X(float, centrey)                                                                                        \
    X(float, alpha)                                                                                          \
    X(float, red)                                                                                            \
    X(float, green)                                                                                          \
    X(float, blue)                                                                                           \
    X(int, additive)
struct MirrorParams {
    MIRROR_PARAMS(ZK_FIELD)
};

#define BLUR_PARAMS(X)                                                                                       \
    X(float, radius)                                                                                         \
    X(int, taps)                                                                                             \
    X(float, glow)                                                                                           \
    X(float, base)                                                                                           \
    X(float, red)                                                                                            \
    X(float, green)                                                                                          \
    X(float, blue)                                                                                           \
    X(float, angle)
struct BlurParams {
    BLUR_PARAMS(ZK_FIELD)
};

#define COLORMAP_PARAMS(X)                                                                                   \
    X(int, stops)                                                                                            \
    X(float, red1)                                                                                           \
    X(float, green1)                                                                                         \
    X(float, blue1)                                                                                          \
    X(float, red2)                                                                                           \
    X(float, green2)                                                                                         \
    X(float, blue2)                                                                                          \
    X(float, red3)                                                                                           \
    X(float, green3)                                                                                         \
    X(float, blue3)                                                                                          \
    X(float, red4)                                                                                           \
    X(float, green4)                                                                                         \
    X(float, blue4)                                                                                          \
    X(float, red5)                                                                                           \
    X(float, green5)                                                                                         \
    X(float, blue5)                                                                                          \
    X(text, texture)                                                                                         \
    X(float, gain)                                                                                           \
    X(float, alpha)
struct ColormapParams {
    COLORMAP_PARAMS(ZK_FIELD)
};

// Light added in screen mode: ONE, ONE_MINUS_SRC_COLOR.
const char* const SCREEN = "B1c";

// ---- FEEDBACK

const float MAX_DECAY = 0.985f;
const float FADE_STEP = 1.5f / 255.0f; // taken off the trail each frame besides the decay

struct FeedbackState {
    CornerTexture history; // the last picture
    bool clear = true;     // the history must start black (a reset)
};

void feedbackKill(ModuleDescriptor* m) {
    guardedVoid([&] {
        if (FeedbackState* s = state<FeedbackState>(m)) s->history.release();
        destroyState<FeedbackState>(m);
    });
}

void feedbackReset(ModuleDescriptor* m) {
    guardedVoid([&] {
        if (FeedbackState* s = state<FeedbackState>(m)) s->clear = true;
    });
}

// Makes the history texture fit the target; a new size starts black.
void feedbackPrepare(FeedbackState* s, int width, int height) {
    const bool fresh = s->history.fit(std::min(width, 2048), std::min(height, 2048));
    if (s->clear && !fresh) s->history.blacken();
    s->clear = false;
}

// How the new picture joins the trail. Laid over by its strength, or added
// in screen mode at full strength, the input is drawn straight into the
// target first and the trail is blended over it: the same mix (screen mode
// is symmetric), without a render target's copy of the input or a texture
// lookup of it, which on a software renderer are most of a frame. A screen
// mix at part strength takes the input as a texture.
enum FeedbackMix { MIX_NONE, MIX_UNDER, MIX_TEXTURE };

FeedbackMix feedbackMix(const FeedbackParams& p) {
    const float inputAlpha = unit(p.inputalpha);
    if (inputAlpha <= 0.0f) return MIX_NONE;
    return !p.additive || inputAlpha >= 1.0f ? MIX_UNDER : MIX_TEXTURE;
}

int32_t feedbackInputMode(ModuleDescriptor* m, int32_t input) {
    if (input != 0) return ZELT_INPUT_NONE;
    const FeedbackMix mix = feedbackMix(params<FeedbackParams>(m));
    return mix == MIX_UNDER ? ZELT_INPUT_DIRECT : mix == MIX_TEXTURE ? ZELT_INPUT_TEXTURE : ZELT_INPUT_NONE;
}

void feedbackRender(ModuleDescriptor* m) {
    guardedVoid([&] {
        FeedbackState* s = state<FeedbackState>(m);
        if (!s) return;
        const FeedbackParams p = params<FeedbackParams>(m);
        GLint view[4] = {0, 0, 1, 1};
        glGetIntegerv(GL_VIEWPORT, view);
        const FeedbackMix mix = feedbackMix(p);
        const float inputAlpha = unit(p.inputalpha);
        // Over an input drawn first: the trail in screen mode, or laid over
        // by what the input leaves of it (1 - strength).
        const char* under = mix != MIX_UNDER ? "" : p.additive ? SCREEN : "BAa";
        SavedState saved;
        shaderSetup(m, under);
        flat();
        glEnable(GL_TEXTURE_2D);
        feedbackPrepare(s, view[2] > 0 ? view[2] : 1, view[3] > 0 ? view[3] : 1);
        textureColourOnly();

        // The trail: every vertex of a grid looks up where its picture came
        // from last frame (the inverse of the zoom, turn and shift) plus a wave.
        const float zoom = p.zoom == 0.0f ? 1.0f : clampf(p.zoom, 0.5f, 2.0f, 1.0f);
        const float turn = clampf(p.angle, -0.5f, 0.5f, 0.0f);
        const float dx = clampf(p.dx, -0.5f, 0.5f, 0.0f);
        const float dy = clampf(p.dy, -0.5f, 0.5f, 0.0f);
        const float warp = clampf(p.warp, -1.0f, 1.0f, 0.0f) * 0.05f;
        const float phase = angle(p.warpphase);
        // Every trail fades, however the scene sets it: a trail kept whole
        // would keep its oldest light for ever.
        const float decay = std::min(unit(p.decay), MAX_DECAY);
        const float aspectRatio = aspect(m);
        const float c = std::cos(-turn), sn = std::sin(-turn);
        const float su = s->history.s();
        const float sv = s->history.t();
        const float trailAlpha = mix == MIX_UNDER && !p.additive ? 1.0f - inputAlpha : 1.0f;
        glColor4f(unit(p.red) * decay, unit(p.green) * decay, unit(p.blue) * decay, trailAlpha);
        const unsigned input = mix == MIX_TEXTURE ? inputTexture(m, 0) : 0u;
        // In 8 bits a faint trail times a decay near 1 rounds back to itself
        // and would stay as a grey haze for ever: the second texture unit
        // takes a little more off every frame.
        const ActiveTextureFn active = activeTexture();
        if (active) {
            active(GL_TEXTURE1_ARB);
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, s->history.name);
            const GLfloat floor[4] = {FADE_STEP, FADE_STEP, FADE_STEP, 0.0f};
            glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, floor);
            combineRgb(GL_SUBTRACT, GL_PREVIOUS, GL_SRC_COLOR, GL_CONSTANT);
            combineAlpha(GL_REPLACE, GL_PREVIOUS);
            active(GL_TEXTURE0_ARB);
        }
        // Zoom, turn and shift are affine: one quad maps them exactly. The
        // wave needs a grid; eight cells keep its curve within a pixel. An
        // input laid over at full strength leaves nothing of the trail.
        const int grid = trailAlpha <= 0.0f ? 0 : warp == 0.0f ? 1 : 8;
        for (int j = 0; j < grid; ++j) {
            glBegin(GL_QUAD_STRIP);
            for (int i = 0; i <= grid; ++i) {
                for (int k = 1; k >= 0; --k) {
                    const float x = -1.0f + 2.0f * i / grid;
                    const float y = -1.0f + 2.0f * (j + k) / grid;
                    float qx = (x * aspectRatio * c - y * sn) / (zoom * aspectRatio);
                    float qy = (x * aspectRatio * sn + y * c) / zoom;
                    qx += std::sin(y * 3.0f + phase) * warp - dx;
                    qy += std::cos(x * 3.0f + phase * 1.3f) * warp - dy;
                    glTexCoord2f((qx + 1.0f) * 0.5f * su, (qy + 1.0f) * 0.5f * sv);
                    glVertex2f(x, y);
                }
            }
            glEnd();
        }

        if (active) {
            active(GL_TEXTURE1_ARB);
            glDisable(GL_TEXTURE_2D);
            active(GL_TEXTURE0_ARB);
        }

        // An input taken as a texture (a screen mix at part strength) is
        // added over it in a pass of its own.
        if (input) {
            shaderSetup(m, SCREEN);
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, input);
            textureColourOnly();
            glColor4f(inputAlpha, inputAlpha, inputAlpha, inputAlpha);
            quad(-1, -1, 1, 1);
            shaderFinish(m, SCREEN);
        }

        glBindTexture(GL_TEXTURE_2D, s->history.name);
        s->history.capture(view[0], view[1]);
        shaderFinish(m, under);
    });
}

// ---- BLUR

// The input is drawn straight into the target first; BLUR copies that
// picture into a texture of its own, draws the glow from it at a quarter of
// the target's size into the target's corner, keeps that in a second texture,
// puts the corner's picture back and adds the glow over the whole picture in
// screen mode. Light spread this wide has no fine detail to lose, the taps
// cost a sixteenth of a full-screen pass each, and the picture itself is
// never drawn again: on a software renderer a full-screen textured pass and
// a render target's clear and copy are most of a frame.
const int GLOW_SHRINK = 4;

struct BlurState {
    CornerTexture picture;   // the input's picture (the outer taps reach past its edge into the black)
    CornerTexture glow;      // the glow, a quarter of the picture's size
    bool inputUnder = false; // the engine asked for the input this frame, so it lies drawn underneath
};

void blurKill(ModuleDescriptor* m) {
    guardedVoid([&] {
        if (BlurState* s = state<BlurState>(m)) {
            s->glow.release();
            s->picture.release();
        }
        destroyState<BlurState>(m);
    });
}

// The engine asks every frame, for each input a scene gave, before it draws
// anything: an answer for input 0 means there is a picture underneath.
int32_t blurInputMode(ModuleDescriptor* m, int32_t input) {
    if (input != 0) return ZELT_INPUT_NONE;
    if (BlurState* s = state<BlurState>(m)) s->inputUnder = true;
    return ZELT_INPUT_DIRECT;
}

// The glow's taps: the picture (its part su x sv of the texture) added at
// taps points on two rings, half of them at the radius and half at half the
// radius, turned half a step (one pass each), in screen mode over what the
// target holds.
void blurTaps(ModuleDescriptor* m, const BlurParams& p, unsigned picture, float su, float sv, int taps,
              float glow) {
    const float radius = clampf(p.radius, 0.0f, 0.2f, 0.0f);
    const float turn = angle(p.angle);
    shaderSetup(m, SCREEN);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, picture);
    textureColourOnly();
    const float share = glow / taps;
    glColor4f(unit(p.red) * share, unit(p.green) * share, unit(p.blue) * share, 1.0f);
    const int outer = (taps + 1) / 2, inner = taps - outer;
    for (int k = 0; k < taps; ++k) {
        const bool out = k < outer;
        const float a = out ? turn + 2.0f * PI * k / outer : turn + 2.0f * PI * (k - outer + 0.5f) / inner;
        const float r = out ? radius : radius * 0.5f;
        const float ox = std::cos(a) * r, oy = std::sin(a) * r;
        quad(-1, -1, 1, 1, ox * su, oy * sv, (1 + ox) * su, (1 + oy) * sv);
    }
    shaderFinish(m, SCREEN);
}

void blurRender(ModuleDescriptor* m) {
    guardedVoid([&] {
        BlurState* s = state<BlurState>(m);
        if (!s) return;
        const bool inputUnder = s->inputUnder;
        s->inputUnder = false;
        const BlurParams p = params<BlurParams>(m);
        SavedState saved;
        shaderSetup(m, "");
        flat();
        if (!inputUnder) { // nothing to glow: black
            glClearColor(0, 0, 0, 1);
            clearViewport(GL_COLOR_BUFFER_BIT);
            shaderFinish(m, "");
            return;
        }
        const float base = clampf(p.base, 0.0f, 1.0f, 0.0f);
        const int taps = p.taps <= 0 ? 6 : clampi(p.taps, 1, 12);
        const float glow = clampf(p.glow, 0.0f, 8.0f, 0.0f);
        GLint view[4] = {0, 0, 1, 1};
        glGetIntegerv(GL_VIEWPORT, view);
        const int width = std::min(std::max(view[2], 1), 4096), height = std::min(std::max(view[3], 1), 4096);
        const int gw = std::max(1, (width + GLOW_SHRINK - 1) / GLOW_SHRINK);
        const int gh = std::max(1, (height + GLOW_SHRINK - 1) / GLOW_SHRINK);
        // The picture's part of the viewport, in -1..1 and in its texture.
        const float x1 = -1.0f + 2.0f * width / std::max(view[2], 1);
        const float y1 = -1.0f + 2.0f * height / std::max(view[3], 1);

        if (glow > 0.0f) {
            s->picture.fit(width, height);
            s->picture.capture(view[0], view[1]);
            const float su = s->picture.s(), sv = s->picture.t();

            // The glow, small, in the target's corner.
            glViewport(view[0], view[1], gw, gh);
            glClearColor(0, 0, 0, 1);
            clearViewport(GL_COLOR_BUFFER_BIT);
            blurTaps(m, p, s->picture.name, su, sv, taps, glow);
            s->glow.fit(gw, gh);
            s->glow.capture(view[0], view[1]);
            glViewport(view[0], view[1], view[2], view[3]);

            // The corner's picture back.
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, s->picture.name);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
            const float cx = static_cast<float>(gw) / width, cy = static_cast<float>(gh) / height;
            quad(-1.0f, -1.0f, -1.0f + (x1 + 1.0f) * cx, -1.0f + (y1 + 1.0f) * cy, 0.0f, 0.0f, su * cx,
                 sv * cy);
            glDisable(GL_TEXTURE_2D);
        }

        // The sharp picture at the base strength: darkened where it lies.
        if (base < 1.0f) {
            shaderSetup(m, "B0C"); // destination x source colour
            glColor4f(base, base, base, 1.0f);
            quad(-1, -1, 1, 1);
            shaderFinish(m, "B0C");
        }

        // The glow over it in screen mode (glow + picture x (1 - glow)).
        if (glow > 0.0f) {
            shaderSetup(m, SCREEN);
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, s->glow.name);
            textureColourOnly();
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
            quad(-1, -1, x1, y1, 0.0f, 0.0f, s->glow.s(), s->glow.t());
            shaderFinish(m, SCREEN);
        }
        shaderFinish(m, "");
    });
}

// ---- MIRROR

// t folded into 0..limit: up to the limit and back down again, and so on.
float fold(float t, float limit) {
    const float period = 2.0f * limit;
    float r = std::fmod(t, period);
    if (r < 0.0f) r += period;
    return r > limit ? period - r : r;
}

void mirrorRender(ModuleDescriptor* m) {
    guardedVoid([&] {
        const MirrorParams p = params<MirrorParams>(m);
        const unsigned input = inputTexture(m, 0);
        const float alpha = unit(p.alpha);
        if (!input || alpha <= 0.0f) return;
        const int mode = clampi(p.mode, 0, 2);
        // Wedges come in mirrored pairs, so their count is even.
        int segments = p.segments <= 0 ? 6 : clampi(p.segments, 2, 32);
        segments += segments % 2;
        const float zoom = p.zoom == 0.0f ? 1.0f : clampf(p.zoom, 0.1f, 10.0f, 1.0f);
        const float turn = angle(p.angle);
        const float spin = angle(p.spin);
        const float aspectRatio = aspect(m);
        // The source centre in picture units (x scaled by the aspect), and
        // the largest circle about it inside the picture: the source radius
        // folds back at its edge, so the picture's border is never sampled.
        const float cx = clampf(p.centrex, -0.9f, 0.9f, 0.0f) * aspectRatio;
        const float cy = clampf(p.centrey, -0.9f, 0.9f, 0.0f);
        const float reach = std::max(0.05f, std::min(aspectRatio - std::fabs(cx), 1.0f - std::fabs(cy)));

        SavedState saved;
        // Laid over at full strength it simply replaces the picture: no blend.
        const char* blend = p.additive ? SCREEN : alpha >= 1.0f ? "" : "BAa";
        shaderSetup(m, blend);
        flat();
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, input);
        textureColourOnly();
        const float tint[3] = {unit(p.red), unit(p.green), unit(p.blue)};
        const float lit = p.additive ? alpha : 1.0f;
        glColor4f(tint[0] * lit, tint[1] * lit, tint[2] * lit, alpha);

        // A screen point (x, y) -1..1 shows the source point found by
        // folding its position: into one wedge (kaleidoscope) or into the
        // right half or upper right quarter (mirrors).
        auto vertex = [&](float x, float y) {
            float px = x * aspectRatio, py = y;
            float sx, sy;
            if (mode == 0) {
                const float wedge = 2.0f * PI / segments;
                const float r = std::sqrt(px * px + py * py) / zoom;
                const float a = fold(std::atan2(py, px) - turn, wedge) + spin;
                const float rr = fold(r, reach);
                sx = cx + std::cos(a) * rr;
                sy = cy + std::sin(a) * rr;
            } else {
                const float c = std::cos(turn), s = std::sin(turn);
                float qx = (px * c + py * s) / zoom, qy = (-px * s + py * c) / zoom;
                qx = fold(qx, reach);
                if (mode == 2) qy = fold(qy, reach);
                sx = cx + qx;
                sy = cy + qy;
            }
            glTexCoord2f((sx / aspectRatio + 1.0f) * 0.5f, (sy + 1.0f) * 0.5f);
            glVertex2f(x, y);
        };
        // A polar grid for the kaleidoscope (its wedges meet at the centre), a
        // square grid for the mirrors; cells small enough that the folds
        // between their corners stay close to exact.
        if (mode == 0) {
            // Spokes on every wedge's edges. Inside the radius's first fold
            // (reach x zoom out) a wedge's picture is only turned and scaled,
            // which one ring maps exactly; past it the fold bends the
            // mapping, and rings at most 0.12 wide, breaking at every fold,
            // keep it within a pixel or two. Rings reach past the corners
            // (the spokes' chords included). Every cell is two triangles of
            // a software renderer's setup: 32 spokes and 0.12 rings draw the
            // same picture as 48 and 0.08 (0.5-0.8 % mean difference in the
            // pack's kaleidoscope) for a tenth of its frame.
            const int around = segments * std::max(2, 32 / segments);
            const float outer = std::sqrt(aspectRatio * aspectRatio + 1.0f) * 1.02f / std::cos(PI / around);
            const float step = reach * zoom;
            const int perFold = static_cast<int>(std::ceil(step / 0.12f));
            float radii[50];
            int out = 0;
            radii[0] = 0.0f;
            if (step < outer) radii[++out] = step;
            for (int j = 1; radii[out] < outer && out < 49; ++j) {
                const float r = step * (1.0f + static_cast<float>(j) / perFold);
                radii[++out] = std::min(r, outer);
            }
            if (radii[out] < outer) { // folds too tight for the ring budget: even rings
                out = 24;
                for (int j = 0; j <= out; ++j)
                    radii[j] = outer * j / out;
            }
            for (int j = 0; j < out; ++j) {
                glBegin(GL_QUAD_STRIP);
                for (int i = 0; i <= around; ++i) {
                    const float a = turn + 2.0f * PI * i / around;
                    for (int k = 0; k <= 1; ++k) {
                        const float r = radii[j + k];
                        vertex(std::cos(a) * r / aspectRatio, std::sin(a) * r);
                    }
                }
                glEnd();
            }
        } else {
            const int grid = 32;
            for (int j = 0; j < grid; ++j) {
                glBegin(GL_QUAD_STRIP);
                for (int i = 0; i <= grid; ++i)
                    for (int k = 1; k >= 0; --k)
                        vertex(-1.0f + 2.0f * i / grid, -1.0f + 2.0f * (j + k) / grid);
                glEnd();
            }
        }
        shaderFinish(m, blend);
    });
}

// ---- COLORMAP

// A gradient of up to five stops, evenly spaced from dark to light, drawn
// without a dependent texture lookup: as a chain of lerps, stop k + 1 laid
// over what the stops below gave by the ramp clamp((stops - 1) L - k), L the
// input's brightness (below segment k the ramp is 0 and leaves the colour,
// above it 1). The texture combiners work out L with DOT3 (luma weights
// against the texel taken to (t + 1) / 2, as DOT3 is 4 (a - 0.5) . (b - 0.5)),
// the ramps in alpha and the lerps in colour.
const int STOPS_MAX = 5;
const float LUMA[3] = {0.299f, 0.587f, 0.114f};

struct ColormapState {
    NamedTexture texture;
    CornerTexture brightness;       // the input's brightness, read as alpha too (one-pass gradients)
    char stopsOf[32] = {};          // the gradient texture the row was read from
    int textureWidth = 0;           // its width, 0 when it could not be read
    std::vector<unsigned char> row; // its middle row, RGBA
};

void colormapKill(ModuleDescriptor* m) {
    guardedVoid([&] {
        if (ColormapState* s = state<ColormapState>(m)) {
            s->texture.release(m);
            s->brightness.release();
        }
        destroyState<ColormapState>(m);
    });
}

// The middle row of a gradient texture (left dark, right light), read once
// per texture from the smallest level at least 64 wide (or level 0).
void readGradientRow(ColormapState* s, unsigned texture) {
    s->row.clear();
    s->textureWidth = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint level = 0, w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    for (GLint next = 1; w >= 128 && next < 16; ++next) {
        GLint nw = 0, nh = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, next, GL_TEXTURE_WIDTH, &nw);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, next, GL_TEXTURE_HEIGHT, &nh);
        if (nw < 64 || nh < 1) break;
        level = next;
        w = nw;
        h = nh;
    }
    if (w < 1 || h < 1 || w > 8192 || h > 8192) return;
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPopClientAttrib();
    const size_t middle = static_cast<size_t>(h / 2) * w * 4;
    s->row.assign(pixels.data() + middle, pixels.data() + middle + static_cast<size_t>(w) * 4);
    s->textureWidth = w;
}

// The stops: n colours, from the texture's middle row at n even places when
// one is named and loads, else from the parameters.
int colormapStops(ModuleDescriptor* m, ColormapState* s, const ColormapParams& p, float colours[][3]) {
    const unsigned gradient = s->texture.use(m, p.texture);
    if (gradient) {
        if (std::strcmp(s->stopsOf, s->texture.name) != 0) {
            readGradientRow(s, gradient);
            std::memcpy(s->stopsOf, s->texture.name, sizeof s->stopsOf);
        }
        if (s->textureWidth > 0) {
            const int n = p.stops <= 0 ? STOPS_MAX : clampi(p.stops, 2, STOPS_MAX);
            for (int k = 0; k < n; ++k) {
                const int x =
                    static_cast<int>(std::lround(static_cast<float>(k) / (n - 1) * (s->textureWidth - 1)));
                for (int c = 0; c < 3; ++c)
                    colours[k][c] = s->row[static_cast<size_t>(x) * 4 + c] / 255.0f;
            }
            return n;
        }
    }
    const float given[STOPS_MAX][3] = {{p.red1, p.green1, p.blue1},
                                       {p.red2, p.green2, p.blue2},
                                       {p.red3, p.green3, p.blue3},
                                       {p.red4, p.green4, p.blue4},
                                       {p.red5, p.green5, p.blue5}};
    const int n = p.stops <= 0 ? 2 : clampi(p.stops, 2, STOPS_MAX);
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < 3; ++c)
            colours[k][c] = unit(given[k][c]);
    return n;
}

// The gradient in one pass over the input's brightness. First the
// brightness, times the gain, is drawn into the target (the texel taken to
// (t + 1) / 2, then DOT3 against the luma weights, scaled by 1, 2 or 4) and
// read into a texture whose alpha is its red. Then unit 0 gives stop 0 and
// the ramp clamp(A L) in alpha (A = stops - 1, the primary alpha A / 4,
// scaled by 4), and each unit k after it lays stop k over what the unit
// before gave by that unit's ramp, and works out its own ramp
// clamp(A L - k) with ATI's a0 x a2 - a1 from unit 0's texel: no blending,
// one texture read.
void colormapOnePass(ColormapState* s, ActiveTextureFn active, unsigned input, int n,
                     const float colours[][3], float gain) {
    GLint view[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, view);
    const int width = std::min(std::max(static_cast<int>(view[2]), 1), 4096);
    const int height = std::min(std::max(static_cast<int>(view[3]), 1), 4096);
    const float scale = gain <= 1.0f ? 1.0f : gain <= 2.0f ? 2.0f : 4.0f;
    const float w = gain / scale * 0.5f;

    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, input);
    constantColour(1.0f, 1.0f, 1.0f, 0.5f);
    combineRgb(GL_INTERPOLATE, GL_TEXTURE, GL_SRC_COLOR, GL_CONSTANT, GL_SRC_COLOR, GL_CONSTANT,
               GL_SRC_ALPHA);
    combineAlpha(GL_REPLACE, GL_PRIMARY_COLOR);
    active(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, input);
    constantColour(0.5f + LUMA[0] * w, 0.5f + LUMA[1] * w, 0.5f + LUMA[2] * w, 1.0f);
    combineRgb(GL_DOT3_RGB, GL_PREVIOUS, GL_SRC_COLOR, GL_CONSTANT, GL_SRC_COLOR);
    combineAlpha(GL_REPLACE, GL_PREVIOUS);
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, scale);
    active(GL_TEXTURE0_ARB);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    quad(-1, -1, 1, 1);
    active(GL_TEXTURE1_ARB);
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
    glDisable(GL_TEXTURE_2D);
    active(GL_TEXTURE0_ARB);

    CornerTexture& light = s->brightness;
    if (light.fit(width, height, glHas(2, 0, "GL_ARB_texture_non_power_of_two"))) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A_EXT, GL_RED);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    light.capture(view[0], view[1]);

    const float su = light.s(), sv = light.t();
    glColor4f(colours[0][0], colours[0][1], colours[0][2], (n - 1) / 4.0f);
    for (int k = 0; k < n; ++k) {
        active(GL_TEXTURE0_ARB + k);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, light.name);
        if (k == 0) planeCoords(0.5f * su, 0.5f * su, 0.5f * sv, 0.5f * sv);
        if (k == 0)
            combineRgb(GL_REPLACE, GL_PRIMARY_COLOR);
        else
            combineRgb(GL_INTERPOLATE, GL_CONSTANT, GL_SRC_COLOR, GL_PREVIOUS, GL_SRC_COLOR, GL_PREVIOUS,
                       GL_SRC_ALPHA);
        const float c[3] = {k ? colours[k][0] : 0.0f, k ? colours[k][1] : 0.0f, k ? colours[k][2] : 0.0f};
        constantColour(c[0], c[1], c[2], k / 4.0f);
        if (k == 0) {
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PRIMARY_COLOR);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
        } else {
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE_SUBTRACT_ATI);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE0_ARB); // unit 0's texel, read once
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_CONSTANT);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_ALPHA, GL_PRIMARY_COLOR);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_ALPHA, GL_SRC_ALPHA);
        }
        glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, 4.0f);
    }
    active(GL_TEXTURE0_ARB);
    quad(-1, -1, 1, 1);
    for (int k = n - 1; k >= 0; --k) {
        active(GL_TEXTURE0_ARB + k);
        glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, 1.0f);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        if (k > 0) glDisable(GL_TEXTURE_2D);
    }
}

// Two stops in one pass: unit 0 takes the texel to (t + 1) / 2, unit 1's
// DOT3_RGBA against the luma weights gives the brightness times the gain
// (scaled by 1, 2 or 4) in alpha too, unit 2 lays the second stop over the
// first by it.
void colormapTwoStops(ActiveTextureFn active, unsigned input, const float colours[][3], float gain) {
    const float scale = gain <= 1.0f ? 1.0f : gain <= 2.0f ? 2.0f : 4.0f;
    const float w = gain / scale * 0.5f;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, input);
    constantColour(1.0f, 1.0f, 1.0f, 0.5f);
    combineRgb(GL_INTERPOLATE, GL_TEXTURE, GL_SRC_COLOR, GL_CONSTANT, GL_SRC_COLOR, GL_CONSTANT,
               GL_SRC_ALPHA);
    combineAlpha(GL_REPLACE, GL_PRIMARY_COLOR);
    active(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, input);
    constantColour(0.5f + LUMA[0] * w, 0.5f + LUMA[1] * w, 0.5f + LUMA[2] * w, 1.0f);
    combineRgb(GL_DOT3_RGBA, GL_PREVIOUS, GL_SRC_COLOR, GL_CONSTANT, GL_SRC_COLOR);
    // Which scale a DOT3_RGBA's alpha takes is the driver's reading (Mesa's
    // is the alpha scale): both are set.
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, scale);
    glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, scale);
    active(GL_TEXTURE2_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, input);
    constantColour(colours[1][0], colours[1][1], colours[1][2], 1.0f);
    combineRgb(GL_INTERPOLATE, GL_CONSTANT, GL_SRC_COLOR, GL_PRIMARY_COLOR, GL_SRC_COLOR, GL_PREVIOUS,
               GL_SRC_ALPHA);
    combineAlpha(GL_REPLACE, GL_PREVIOUS);
    active(GL_TEXTURE0_ARB);
    glColor4f(colours[0][0], colours[0][1], colours[0][2], 1.0f);
    quad(-1, -1, 1, 1);
    for (GLenum u : {GL_TEXTURE2_ARB, GL_TEXTURE1_ARB}) {
        active(u);
        glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
        glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, 1.0f);
        glDisable(GL_TEXTURE_2D);
    }
    active(GL_TEXTURE0_ARB);
}

void colormapRender(ModuleDescriptor* m) {
    guardedVoid([&] {
        ColormapState* s = state<ColormapState>(m);
        if (!s) return;
        const ColormapParams p = params<ColormapParams>(m);
        const unsigned input = inputTexture(m, 0);
        const float alpha = unit(p.alpha);
        if (!input || alpha <= 0.0f) return;
        SavedState saved;
        float colours[STOPS_MAX][3] = {};
        const int n = colormapStops(m, s, p, colours);
        const ActiveTextureFn active = activeTexture();
        const int units = textureUnits(active);
        const bool combiners = glHas(1, 3, "GL_ARB_texture_env_dot3") && units >= 3;
        const bool onePass =
            n > 2 && combiners && units >= n && glHasExtension("GL_ATI_texture_env_combine3") &&
            glHas(3, 3, "GL_EXT_texture_swizzle") && glHas(1, 4, "GL_ARB_texture_env_crossbar");
        const float gain = p.gain == 0.0f ? 1.0f : clampf(p.gain, 0.0f, 4.0f, 1.0f);

        shaderSetup(m, "");
        flat();
        // Every channel written: a masked channel costs a software renderer a
        // read of the target (the picture's alpha means nothing here).
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (onePass) {
            colormapOnePass(s, active, input, n, colours, gain);
        } else if (combiners) {
            // Two stops, or on renderers without the one-pass combiners the
            // first and the last.
            const float ends[2][3] = {{colours[0][0], colours[0][1], colours[0][2]},
                                      {colours[n - 1][0], colours[n - 1][1], colours[n - 1][2]}};
            colormapTwoStops(active, input, ends, gain);
        } else {
            // Without the combiners it needs: the input as it is.
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, input);
            textureColourOnly();
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
            quad(-1, -1, 1, 1);
        }
        shaderFinish(m, "");
        // At part strength the input lies over it by what the gradient leaves.
        if (alpha < 1.0f) {
            shaderSetup(m, "BAa");
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, input);
            textureColourOnly();
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f - alpha);
            quad(-1, -1, 1, 1);
            shaderFinish(m, "BAa");
        }
    });
}

ModuleDescriptor descriptors[] = {
    ModuleType("FEEDBACK", feedbackRender)
        .keeps<FeedbackState>()
        .kill(feedbackKill)
        .reset(feedbackReset)
        .inputMode(feedbackInputMode),
    ModuleType("BLUR", blurRender).keeps<BlurState>().kill(blurKill).inputMode(blurInputMode),
    ModuleType("MIRROR", mirrorRender).inputMode(firstInputAsTexture),
    ModuleType("COLORMAP", colormapRender)
        .keeps<ColormapState>()
        .kill(colormapKill)
        .inputMode(firstInputAsTexture),
};
const char* const layouts[] = {FEEDBACK_PARAMS(ZK_LAYOUT), BLUR_PARAMS(ZK_LAYOUT), MIRROR_PARAMS(ZK_LAYOUT),
                               COLORMAP_PARAMS(ZK_LAYOUT)};

} // namespace

ZK_EXPORTS(descriptors, layouts)
