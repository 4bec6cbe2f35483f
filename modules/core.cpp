// The core modules: BACKGROUND (clear, gradient, scrolling texture), SCOPE
// (both waveforms as lines, dots, a ring or an x/y figure) and SPECTRUM (bars,
// mirrored bars, or rays around a ring, mirrored or once round).
#include "ModuleKit.h"

namespace {

using namespace zk;

// The list of BACKGROUND's parameters, written once and expanded twice: by ZK_FIELD into
// BackgroundParams just below and by ZK_LAYOUT into layouts at the end, so the struct's fields and
// the layout entry always follow one order. Adding, removing or reordering an entry here changes
// both together.
#define BACKGROUND_PARAMS(X)                                                                                 \
    X(float, red)                                                                                            \
    X(float, green)                                                                                          \
    X(float, blue)                                                                                           \
    X(float, red2)                                                                                           \
    X(float, green2)                                                                                         \
    X(float, blue2)                                                                                          \
    X(float, texalpha)                                                                                       \
    X(float, texscale)                                                                                       \
    X(float, scrollx)                                                                                        \
    X(float, scrolly)                                                                                        \
    X(float, texangle)                                                                                       \
    X(text, texture)
// Filled by params<BackgroundParams>(m) in backgroundRender, which takes a copy of it each frame.
struct BackgroundParams {
    BACKGROUND_PARAMS(ZK_FIELD)
};

// SCOPE's parameters, expanded into ScopeParams and into the second entry of layouts in the same
// order.
#define SCOPE_PARAMS(X)                                                                                      \
    X(float, red)                                                                                            \
    X(float, green)                                                                                          \
    X(float, blue)                                                                                           \
    X(float, alpha)                                                                                          \
    X(float, red2)                                                                                           \
    X(float, green2)                                                                                         \
    X(float, blue2)                                                                                          \
    X(int, mode)                                                                                             \
    X(float, amplitude)                                                                                      \
    X(float, thickness)                                                                                      \
    X(float, spread)                                                                                         \
    X(float, zoom)                                                                                           \
    X(float, angle)                                                                                          \
    X(float, centrex)                                                                                        \
    X(float, centrey)                                                                                        \
    X(int, additive)                                                                                         \
    X(int, samples)
struct ScopeParams {
    SCOPE_PARAMS(ZK_FIELD)
};

// SPECTRUM's parameters, expanded into SpectrumParams and into the third entry of layouts in the
// same order.
#define SPECTRUM_PARAMS(X)                                                                                   \
    X(float, red)                                                                                            \
    X(float, green)                                                                                          \
    X(float, blue)                                                                                           \
    X(float, red2)                                                                                           \
    X(float, green2)                                                                                         \
    X(float, blue2)                                                                                          \
    X(float, alpha)                                                                                          \
    X(int, mode)                                                                                             \
    X(int, bars)                                                                                             \
    X(float, gain)                                                                                           \
    X(float, gap)                                                                                            \
    X(float, falloff)                                                                                        \
    X(float, radius)                                                                                         \
    X(float, zoom)                                                                                           \
    X(float, angle)                                                                                          \
    X(float, centrex)                                                                                        \
    X(float, centrey)                                                                                        \
    X(int, additive)                                                                                         \
    X(float, balance)
struct SpectrumParams {
    SPECTRUM_PARAMS(ZK_FIELD)
};

// ---- BACKGROUND

struct BackgroundState {
    // The texture named by the text parameter; backgroundRender gets its GL name through use()
    // each frame and backgroundKill gives it back through release().
    NamedTexture texture;
};

// Registered as BACKGROUND's kill handler below: the texture is released while the state still
// holds it, and only then is the state destroyed.
void backgroundKill(ModuleDescriptor* m) {
    guardedVoid([&] {
        if (BackgroundState* s = state<BackgroundState>(m)) s->texture.release(m);
        destroyState<BackgroundState>(m);
    });
}

void backgroundRender(ModuleDescriptor* m) {
    guardedVoid([&] {
        // Without its state the module draws nothing this frame.
        BackgroundState* s = state<BackgroundState>(m);
        if (!s) return;
        const BackgroundParams p = params<BackgroundParams>(m);
        SavedState saved;
        shaderSetup(m, "");
        flat();
        // The gradient covers every pixel: only the depth buffer needs clearing.
        glClear(GL_DEPTH_BUFFER_BIT);
        const float alpha = unit(p.texalpha);
        // A name of 0 counts as no texture at the next line, as does a texalpha of 0, and then the
        // whole texture path is skipped.
        const unsigned tex = s->texture.use(m, p.texture);
        const bool textured = tex && alpha > 0.0f;
        const ActiveTextureFn active = textured ? activeTexture() : nullptr;
        // With a second texture unit the texture is laid over the gradient in
        // the same pass (unit 0: the texture with its opacity times texalpha;
        // unit 1: mixed with the gradient's colour by that opacity), else in a
        // pass of its own.
        const bool onePass = textureUnits(active) >= 2;
        if (textured) {
            // A texscale of 0 means 1; otherwise it is clamped between 0.01 and 100. A larger
            // scale gives smaller copies of the texture, since the coordinates span more of it.
            const float scale = p.texscale == 0.0f ? 1.0f : clampf(p.texscale, 0.01f, 100.0f, 1.0f);
            // The texture matrix applies the calls in reverse: coordinates are scaled first, then
            // rotated about the quad's centre (texture coordinates run from -0.5 to 0.5), then
            // scrolled.
            glMatrixMode(GL_TEXTURE);
            // fmod drops whole units of the scroll after bounding it to ±1e6, so a scroll of 3.25
            // translates the same as 0.25.
            glTranslatef(std::fmod(clampf(p.scrollx, -1e6f, 1e6f, 0), 1.0f),
                         std::fmod(clampf(p.scrolly, -1e6f, 1e6f, 0), 1.0f), 0);
            // angle() yields radians here, turned into the degrees glRotatef takes.
            glRotatef(angle(p.texangle) * 180.0f / PI, 0, 0, 1);
            // Across, the coordinates are stretched by aspect(m), so with 16/9 the quad spans
            // about 1.78 texture widths for every height.
            glScalef(scale * aspect(m), scale, 1);
            glMatrixMode(GL_MODELVIEW);
        }
        // A texture shown no smaller than its own size is only ever
        // magnified: sampling it without its mipmaps gives the same picture
        // for less work.
        bool magnified = false;
        if (textured) {
            // The size queries below read the texture bound to GL_TEXTURE_2D, so it must be bound
            // first.
            glBindTexture(GL_TEXTURE_2D, tex);
            GLint tw = 0, th = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
            int vw, vh;
            viewportSize(&vw, &vh);
            const float scale = p.texscale == 0.0f ? 1.0f : clampf(p.texscale, 0.01f, 100.0f, 1.0f);
            // The texture is drawn vh / scale pixels tall. For example, 256 x 256 at scale 1 in a
            // 480-pixel viewport gives 256 <= 480, so it is magnified. 512 at scale 2 in a
            // 720-pixel viewport gives 1024 > 720, so the mipmaps stay in use.
            magnified = static_cast<float>(std::max(tw, th)) * scale <= static_cast<float>(vh);
        }
        // Given the texture with GL_LINEAR only when it is magnified, and 0 otherwise.
        const TextureMinFilter filter(magnified ? tex : 0u, GL_LINEAR);
        if (onePass) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, tex);
            const GLfloat opacity[4] = {0.0f, 0.0f, 0.0f, alpha};
            glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, opacity);
            combineRgb(GL_REPLACE, GL_TEXTURE);
            // Unit 0's alpha is the texture's alpha times the constant alpha set just above, i.e.
            // texalpha. Its colour is the texture's colour.
            combineAlpha(GL_MODULATE, GL_TEXTURE, GL_CONSTANT);
            active(GL_TEXTURE1_ARB);
            glEnable(GL_TEXTURE_2D);
            // The mixing stage runs only while unit 1 has texturing enabled with a texture bound,
            // so the same texture is bound there.
            glBindTexture(GL_TEXTURE_2D, tex); // not sampled: the unit only mixes
            // Result = previous colour × previous alpha + gradient colour × (1 − previous alpha).
            // With texalpha 0.5 over an opaque texel this is half texture, half gradient.
            combineRgb(GL_INTERPOLATE, GL_PREVIOUS, GL_SRC_COLOR, GL_PRIMARY_COLOR, GL_SRC_COLOR, GL_PREVIOUS,
                       GL_SRC_ALPHA);
            combineAlpha(GL_REPLACE, GL_PRIMARY_COLOR);
            active(GL_TEXTURE0_ARB);
        }
        // One colour without a texture is a clear of the target's rectangle:
        // the same pixels as the quad for a sliver of a full-screen pass.
        const bool plain = !textured && unit(p.red) == unit(p.red2) && unit(p.green) == unit(p.green2) &&
                           unit(p.blue) == unit(p.blue2);
        // The plain case finishes the shader itself before returning, because the return skips the
        // shaderFinish at the end.
        if (plain) {
            glClearColor(unit(p.red), unit(p.green), unit(p.blue), 1.0f);
            clearViewport(GL_COLOR_BUFFER_BIT);
            shaderFinish(m, "");
            return;
        }
        // The gradient runs from the first colour along the bottom edge to the second along the
        // top. The texture coordinates centre the texture on the quad, so the texture matrix
        // rotates it about the middle.
        glBegin(GL_QUADS);
        glColor3f(unit(p.red), unit(p.green), unit(p.blue));
        glTexCoord2f(-0.5f, -0.5f);
        glVertex2f(-1, -1);
        glTexCoord2f(0.5f, -0.5f);
        glVertex2f(1, -1);
        glColor3f(unit(p.red2), unit(p.green2), unit(p.blue2));
        glTexCoord2f(0.5f, 0.5f);
        glVertex2f(1, 1);
        glTexCoord2f(-0.5f, 0.5f);
        glVertex2f(-1, 1);
        glEnd();
        // Unit 1 is turned off first and unit 0 is left active, so later texture calls go to unit
        // 0 as usual.
        if (onePass) {
            active(GL_TEXTURE1_ARB);
            glDisable(GL_TEXTURE_2D);
            active(GL_TEXTURE0_ARB);
            glDisable(GL_TEXTURE_2D);
        } else if (textured) {
            // Two-pass case: the textured quad is blended over the gradient in its own pass, under
            // its own blend string, with the texture modulated by white at texalpha.
            shaderSetup(m, "BAa");
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, tex);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glColor4f(1, 1, 1, alpha);
            quad(-1, -1, 1, 1, -0.5f, -0.5f, 0.5f, 0.5f);
            shaderFinish(m, "BAa");
        }
        shaderFinish(m, "");
    });
}

// ---- SCOPE

const char* blendText(int32_t additive) { return additive ? "B11" : "BAa"; }

// Draws one channel: mode 2 as a closed ring of the given radius, mode 1 as points, any other mode
// as a line strip. Mode 3 is drawn by the caller and never reaches here. Every stride-th of the
// 512 samples is read, so for n = 102 the stride is 5 and the last sample read is 505.
void scopeTrace(const ScopeParams& p, const float* wave, int n, int mode, float y0, float amp,
                float aspectRatio, float radius) {
    const int stride = 512 / n;
    if (mode == 2) {
        glBegin(GL_LINE_LOOP);
        for (int i = 0; i < n; ++i) {
            const float v = clampf(wave[i * stride], -4.0f, 4.0f, 0.0f);
            const float a = 2.0f * PI * i / n;
            const float r = radius + v * amp;
            // x is divided by the aspect ratio to undo the widening at the caller's last glScalef,
            // so the ring stays round.
            glVertex2f(std::cos(a) * r / aspectRatio, std::sin(a) * r);
        }
        glEnd();
        return;
    }
    glBegin(mode == 1 ? GL_POINTS : GL_LINE_STRIP);
    for (int i = 0; i < n; ++i) {
        const float v = clampf(wave[i * stride], -4.0f, 4.0f, 0.0f);
        // The strip spans −1 to 1 across. The divisor n − 1 is at least 15, since callers pass at
        // least 16 points.
        glVertex2f(-1.0f + 2.0f * i / (n - 1), y0 + v * amp);
    }
    glEnd();
    (void)p;
}

void scopeRender(ModuleDescriptor* m) {
    guardedVoid([&] {
        const ScopeParams p = params<ScopeParams>(m);
        const float* snd = sound(m);
        const int mode = clampi(p.mode, 0, 3);
        // Non-positive sample counts mean 512; others are clamped to 16–512.
        const int n = p.samples <= 0 ? 512 : (p.samples >= 512 ? 512 : (p.samples < 16 ? 16 : p.samples));
        // Rounds the count to what a whole stride fits. For 100 samples the stride is 5, giving
        // 102 points; any count above 256 gives a stride of 1 and all 512 points.
        const int count = 512 / (512 / n);
        const float amp = clampf(p.amplitude, -10.0f, 10.0f, 0.0f);
        const float spread = clampf(p.spread, -4.0f, 4.0f, 0.0f);
        const float zoom = p.zoom == 0.0f ? 1.0f : clampf(p.zoom, 0.01f, 10.0f, 1.0f);
        int vw, vh;
        viewportSize(&vw, &vh);
        // Line widths grow with viewport height above 512 pixels. At 1080 this is about 2.11, so
        // the default thickness of 2 becomes about 4.2 pixels.
        const float pixels = vh / 512.0f < 1.0f ? 1.0f : vh / 512.0f;
        const float thick = (p.thickness == 0.0f ? 2.0f : clampf(p.thickness, 1.0f, 16.0f, 2.0f)) * pixels;
        const float aspectRatio = aspect(m);

        SavedState saved;
        const char* blend = blendText(p.additive);
        shaderSetup(m, blend);
        flat();
        glTranslatef(clampf(p.centrex, -4.0f, 4.0f, 0.0f), clampf(p.centrey, -4.0f, 4.0f, 0.0f), 0);
        // The traces are rotated in units of equal length across and down. The last scale widens x
        // by the aspect ratio and this one narrows it back, so an unrotated trace spans the full
        // width and a rotated one is not sheared.
        glScalef(1.0f / aspectRatio, 1, 1);
        glRotatef(angle(p.angle) * 180.0f / PI, 0, 0, 1);
        glScalef(aspectRatio * zoom, zoom, 1);
        glEnable(GL_LINE_SMOOTH);
        glEnable(GL_POINT_SMOOTH);
        const float alpha = unit(p.alpha);
        const float* left = snd + ZELT_SOUND_WAVE_LEFT;
        const float* right = snd + ZELT_SOUND_WAVE_RIGHT;
        // Additive traces get a wide faint pass under the sharp one: a glow.
        // Three times as wide, it follows the wave closely enough from every
        // other sample, and smooth wide lines are dear on a software renderer.
        const int passes = p.additive ? 2 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            // With two passes, the first is the glow, drawn under the sharp trace.
            const bool glow = pass + 1 < passes;
            // The glow halves its points only from 32 upwards, so a trace never gets fewer than 16
            // points.
            const int points = glow && count >= 32 ? count / 2 : count;
            const float width = glow ? thick * 3.0f : thick;
            const float a = glow ? alpha * 0.3f : alpha;
            glLineWidth(width);
            glPointSize(width * 1.5f);
            // X/Y figure: the left channel gives x and the right gives y, both scaled by
            // amplitude. x is divided by the aspect ratio for the same reason as in scopeTrace.
            if (mode == 3) {
                glColor4f(unit(p.red), unit(p.green), unit(p.blue), a);
                glBegin(GL_LINE_STRIP);
                for (int i = 0; i < points; ++i) {
                    const int k = i * (512 / points);
                    glVertex2f(clampf(left[k], -4.0f, 4.0f, 0.0f) * amp / aspectRatio,
                               clampf(right[k], -4.0f, 4.0f, 0.0f) * amp);
                }
                glEnd();
                continue;
            }
            glColor4f(unit(p.red), unit(p.green), unit(p.blue), a);
            // As lines, the left trace sits spread / 2 above centre and the right one spread / 2
            // below. As rings, the right ring's radius is 0.8 of the left's so they stay apart.
            scopeTrace(p, left, points, mode, spread * 0.5f, amp, aspectRatio, spread);
            glColor4f(unit(p.red2), unit(p.green2), unit(p.blue2), a);
            scopeTrace(p, right, points, mode, -spread * 0.5f, amp, aspectRatio,
                       mode == 2 ? spread * 0.8f : spread);
        }
        shaderFinish(m, blend);
    });
}

// ---- SPECTRUM

struct SpectrumState {
    // Each bar's shown height, between 0 and 2, kept from frame to frame for the falloff.
    float level[256] = {};
    float mean[256] = {}; // each bar's slow average, for the balance
    int bars = 0;         // the bar count the averages belong to
};

void spectrumRender(ModuleDescriptor* m) {
    guardedVoid([&] {
        SpectrumState* s = state<SpectrumState>(m);
        if (!s) return;
        const SpectrumParams p = params<SpectrumParams>(m);
        const float* snd = sound(m);
        const int mode = clampi(p.mode, 0, 3);
        // A non-positive bar count means 32; others are clamped to 4–256.
        const int bars = p.bars <= 0 ? 32 : clampi(p.bars, 4, 256);
        const float balance = unit(p.balance);
        const float gain = clampf(p.gain, -100.0f, 100.0f, 0.0f);
        const float gap = clampf(p.gap, 0.0f, 0.95f, 0.0f);
        const float falloff = clampf(p.falloff, 0.0f, 100.0f, 0.0f);
        const float dt = frameTime(m);
        const float zoom = p.zoom == 0.0f ? 1.0f : clampf(p.zoom, 0.01f, 10.0f, 1.0f);
        const float radius = clampf(p.radius, 0.0f, 4.0f, 0.0f);
        const float aspectRatio = aspect(m);

        // Each bar averages its share of the 512 entries of both spectra; its
        // height grows with the square root, so quiet bands still show beside
        // the loud top end. The balance measures each bar against its own
        // average of the last seconds instead, so every band moves about the
        // same height. With a falloff the bars sink slowly.
        const int per = 512 / bars;
        // A new bar count gives each index a different band, so the old averages no longer fit and
        // start again from 0.
        if (s->bars != bars) {
            for (float& v : s->mean)
                v = 0.0f;
            s->bars = bars;
        }
        // The averages follow at a rate of 0.7 per second of frame time. At 60 frames a second
        // each step moves about 1.2% of the way to the new value; a long stalled frame moves it
        // all the way at once.
        const float follow = std::min(1.0f, dt * 0.7f);
        for (int b = 0; b < bars; ++b) {
            float sum = 0.0f;
            for (int k = b * per; k < (b + 1) * per; ++k)
                sum += clampf(snd[ZELT_SOUND_SPEC_LEFT + k], 0.0f, 1000.0f, 0.0f) +
                       clampf(snd[ZELT_SOUND_SPEC_RIGHT + k], 0.0f, 1000.0f, 0.0f);
            // The root of the mean over both channels' entries for this bar.
            float raw = std::sqrt(sum / (2.0f * per));
            float& mean = s->mean[b];
            mean = clampf(mean + (raw - mean) * follow, 0.0f, 100.0f, 0.0f);
            // At balance 1, a bar at its own average shows 0.5 × gain. The 0.003 floor keeps the
            // division finite while the average is still near 0.
            if (balance > 0.0f) raw = raw * (1.0f - balance) + balance * 0.5f * raw / std::max(mean, 0.003f);
            // A negative gain gives height 0.
            const float v = clampf(raw * gain, 0.0f, 2.0f, 0.0f);
            float& level = s->level[b];
            level = clampf(level, 0.0f, 2.0f, 0.0f);
            // Rises show at once. Drops sink by falloff × dt per frame and no further than the new
            // value: falloff 2 at dt 0.02 lowers a bar by 0.04.
            level = (falloff > 0.0f && v < level) ? std::max(v, level - falloff * dt) : v;
        }

        SavedState saved;
        const char* blend = blendText(p.additive);
        shaderSetup(m, blend);
        flat();
        glTranslatef(clampf(p.centrex, -4.0f, 4.0f, 0.0f), clampf(p.centrey, -4.0f, 4.0f, 0.0f), 0);
        glScalef(1.0f / aspectRatio, 1, 1);
        glRotatef(angle(p.angle) * 180.0f / PI, 0, 0, 1);
        // Ray modes keep equal units across so the ring stays round; bar modes widen back to the
        // full width.
        glScalef(mode >= 2 ? zoom : aspectRatio * zoom, zoom, 1);
        const float alpha = unit(p.alpha);
        const float low[3] = {unit(p.red), unit(p.green), unit(p.blue)};
        const float high[3] = {unit(p.red2), unit(p.green2), unit(p.blue2)};
        glBegin(GL_QUADS);
        for (int b = 0; b < bars; ++b) {
            const float h = s->level[b];
            // Heights reach 2, but the colour stops at the second colour from height 1 upwards.
            const float t = h > 1.0f ? 1.0f : h;
            const float top[3] = {low[0] + (high[0] - low[0]) * t, low[1] + (high[1] - low[1]) * t,
                                  low[2] + (high[2] - low[2]) * t};
            if (mode == 3) {
                // Rays once round the ring, the lowest at the top, turning clockwise.
                const float a0 = 0.5f * PI - 2.0f * PI * (b + gap * 0.5f) / bars;
                const float a1 = 0.5f * PI - 2.0f * PI * (b + 1 - gap * 0.5f) / bars;
                // The ray's outer end lies half its height beyond the ring, so the longest ray
                // reaches 1 past it.
                const float r1 = radius + h * 0.5f;
                glColor4f(low[0], low[1], low[2], alpha);
                glVertex2f(std::cos(a0) * radius, std::sin(a0) * radius);
                glVertex2f(std::cos(a1) * radius, std::sin(a1) * radius);
                glColor4f(top[0], top[1], top[2], alpha);
                glVertex2f(std::cos(a1) * r1, std::sin(a1) * r1);
                glVertex2f(std::cos(a0) * r1, std::sin(a0) * r1);
                continue;
            }
            if (mode == 2) {
                // Rays mirrored left and right: the lowest bars at the top.
                const float s0 = PI * (b + gap * 0.5f) / bars;
                const float s1 = PI * (b + 1 - gap * 0.5f) / bars;
                const float r1 = radius + h * 0.5f;
                for (int side = -1; side <= 1; side += 2) {
                    const float a0 = 0.5f * PI + side * s0, a1 = 0.5f * PI + side * s1;
                    glColor4f(low[0], low[1], low[2], alpha);
                    glVertex2f(std::cos(a0) * radius, std::sin(a0) * radius);
                    glVertex2f(std::cos(a1) * radius, std::sin(a1) * radius);
                    glColor4f(top[0], top[1], top[2], alpha);
                    glVertex2f(std::cos(a1) * r1, std::sin(a1) * r1);
                    glVertex2f(std::cos(a0) * r1, std::sin(a0) * r1);
                }
                continue;
            }
            // For 32 bars with gap 0.2, bar 0 spans −0.99375 to −0.94375.
            const float x0 = -1.0f + 2.0f * (b + gap * 0.5f) / bars;
            const float x1 = -1.0f + 2.0f * (b + 1 - gap * 0.5f) / bars;
            // Mode 1 centres each bar on the middle line; mode 0 grows it up from the bottom edge.
            const float y0 = mode == 1 ? -h * 0.5f : -1.0f;
            const float y1 = mode == 1 ? h * 0.5f : -1.0f + h;
            glColor4f(low[0], low[1], low[2], alpha);
            glVertex2f(x0, y0);
            glVertex2f(x1, y0);
            glColor4f(top[0], top[1], top[2], alpha);
            glVertex2f(x1, y1);
            glVertex2f(x0, y1);
        }
        glEnd();
        shaderFinish(m, blend);
    });
}

// BACKGROUND keeps a state and releases it through backgroundKill; SCOPE has no state; SPECTRUM
// keeps one, set back by freshState on reset.
ModuleDescriptor descriptors[] = {
    ModuleType("BACKGROUND", backgroundRender).keeps<BackgroundState>().kill(backgroundKill),
    ModuleType("SCOPE", scopeRender),
    ModuleType("SPECTRUM", spectrumRender).keeps<SpectrumState>().reset(freshState<SpectrumState>),
};
// One layout per module, in the same order as descriptors.
const char* const layouts[] = {BACKGROUND_PARAMS(ZK_LAYOUT), SCOPE_PARAMS(ZK_LAYOUT),
                               SPECTRUM_PARAMS(ZK_LAYOUT)};

} // namespace

ZK_EXPORTS(descriptors, layouts)
