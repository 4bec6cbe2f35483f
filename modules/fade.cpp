// Fade modules: CROSSFADE (the two pictures mixed by the fade's progress,
// plainly, through a flash or through a dip) and WIPE (an edge sweeping
// across, an iris, a zoom or a dissolve through noise). Input 0 is the
// picture faded from, input 1 the picture faded to, both as textures.
#include "ModuleKit.h"

namespace {

using namespace zk;

#define CROSSFADE_PARAMS(X) X(float, progress) X(int, mode)
struct CrossfadeParams {
    CROSSFADE_PARAMS(ZK_FIELD)
};

#define WIPE_PARAMS(X) X(float, progress) X(int, mode) X(float, softness) X(float, angle)
struct WipeParams {
    WIPE_PARAMS(ZK_FIELD)
};

// Draws a picture over the whole target (nothing for texture 0).
void picture(unsigned texture, float brightness, float alpha) {
    if (!texture) return;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    textureColourOnly();
    glColor4f(brightness, brightness, brightness, alpha);
    quad(-1, -1, 1, 1);
}

// A vertex at screen position (x, y) showing the same place of the picture.
void screenVertex(float x, float y, float alpha) {
    glColor4f(1, 1, 1, alpha);
    glTexCoord2f((x + 1.0f) * 0.5f, (y + 1.0f) * 0.5f);
    glVertex2f(x, y);
}

// ---- CROSSFADE

void crossfadeRender(ModuleDescriptor* m) {
    guardedVoid([&] {
        const CrossfadeParams p = params<CrossfadeParams>(m);
        const float t = unit(p.progress);
        const int mode = clampi(p.mode, 0, 2);
        SavedState saved;
        shaderSetup(m, "");
        flat();
        glClearColor(0, 0, 0, 1);
        clearWritingAlpha(GL_COLOR_BUFFER_BIT);
        // A dip darkens both pictures towards the middle, never to black.
        const float dip = mode == 2 ? 1.0f - 0.6f * std::sin(PI * t) : 1.0f;
        picture(inputTexture(m, 0), dip, 1.0f);
        shaderSetup(m, "BAa");
        picture(inputTexture(m, 1), dip, t);
        if (mode == 1) {
            glDisable(GL_TEXTURE_2D);
            shaderSetup(m, "B11");
            const float flash = 0.3f * std::sin(PI * t);
            glColor4f(flash, flash, flash, 1.0f);
            quad(-1, -1, 1, 1);
        }
        shaderFinish(m, "BAa");
        shaderFinish(m, "");
    });
}

// ---- WIPE

struct WipeState {
    GLuint noise = 0; // alpha noise for the dissolve
};

void wipeKill(ModuleDescriptor* m) {
    guardedVoid([&] {
        if (WipeState* s = state<WipeState>(m))
            if (s->noise) glDeleteTextures(1, &s->noise);
        destroyState<WipeState>(m);
    });
}

// Smooth value noise, 64 x 64, tiling: blobs rather than single pixels.
GLuint makeNoise() {
    enum { N = 64, G = 8 };
    unsigned seed = 12345u;
    float lattice[G][G];
    for (int y = 0; y < G; ++y)
        for (int x = 0; x < G; ++x) {
            seed = seed * 1664525u + 1013904223u;
            lattice[y][x] = (seed >> 8) / 16777216.0f;
        }
    static unsigned char pixels[N * N];
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const float fx = x * G / static_cast<float>(N), fy = y * G / static_cast<float>(N);
            const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
            float tx = fx - x0, ty = fy - y0;
            tx = tx * tx * (3 - 2 * tx);
            ty = ty * ty * (3 - 2 * ty);
            const float a = lattice[y0][x0], b = lattice[y0][(x0 + 1) % G];
            const float c = lattice[(y0 + 1) % G][x0], d = lattice[(y0 + 1) % G][(x0 + 1) % G];
            const float v = (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
            pixels[y * N + x] = static_cast<unsigned char>(v * 254.0f);
        }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, N, N, 0, GL_ALPHA, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return texture;
}

// The picture faded to, where the noise lies below the progress: unit 0 gives
// its colour, unit 1 the noise as alpha, and the alpha test keeps the pixels.
bool dissolve(WipeState* s, unsigned to, float t) {
    const ActiveTextureFn active = activeTexture();
    if (!active || !to) return false;
    if (!s->noise) s->noise = makeNoise();
    active(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, s->noise);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
    // Noise coordinates from the screen position: 3 tiles across.
    planeCoords(1.5f, 0.0f, 1.5f, 0.0f);
    active(GL_TEXTURE0_ARB);
    glDisable(GL_BLEND);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_LESS, t);
    picture(to, 1.0f, 1.0f);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    active(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_2D);
    active(GL_TEXTURE0_ARB);
    return true;
}

void wipeRender(ModuleDescriptor* m) {
    guardedVoid([&] {
        WipeState* s = state<WipeState>(m);
        if (!s) return;
        const WipeParams p = params<WipeParams>(m);
        const float t = unit(p.progress);
        const int mode = clampi(p.mode, 0, 3);
        const float soft = p.softness == 0.0f ? 0.1f : clampf(p.softness, 0.001f, 1.0f, 0.1f);
        const unsigned from = inputTexture(m, 0), to = inputTexture(m, 1);
        SavedState saved;
        shaderSetup(m, "");
        flat();
        glClearColor(0, 0, 0, 1);
        clearWritingAlpha(GL_COLOR_BUFFER_BIT);
        if (mode == 2) {
            // Zoom: the old picture rushes towards the viewer and fades out.
            picture(to, 1.0f, 1.0f);
            shaderSetup(m, "BAa");
            glMatrixMode(GL_MODELVIEW);
            glScalef(1.0f + 2.0f * t, 1.0f + 2.0f * t, 1);
            picture(from, 1.0f, 1.0f - t);
            shaderFinish(m, "BAa");
            shaderFinish(m, "");
            return;
        }
        picture(from, 1.0f, 1.0f);
        shaderSetup(m, "BAa");
        if (mode == 3) {
            if (!dissolve(s, to, t)) picture(to, 1.0f, t);
        } else if (to) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, to);
            textureColourOnly();
            if (mode == 0) {
                // An edge across the screen at the angle, soft over the softness.
                const float reach = 1.5f;
                const float edge = -reach - soft + t * (2.0f * reach + 2.0f * soft);
                const float a = angle(p.angle), c = std::cos(a), sn = std::sin(a);
                const float us[3] = {-reach, std::max(-reach, edge - soft), edge + soft};
                const float alphas[3] = {1.0f, 1.0f, 0.0f};
                glBegin(GL_QUAD_STRIP);
                for (int i = 0; i < 3; ++i) {
                    for (int side = -1; side <= 1; side += 2) {
                        const float u = std::min(us[i], reach), v = side * reach;
                        screenVertex(u * c - v * sn, u * sn + v * c, alphas[i]);
                    }
                }
                glEnd();
            } else {
                // Iris: a circle opening from the middle.
                const float aspectRatio = aspect(m);
                const float r = t * (std::sqrt(aspectRatio * aspectRatio + 1.0f) + 2.0f * soft);
                const float rin = std::max(0.0f, r - 2.0f * soft);
                const int n = 64;
                glBegin(GL_TRIANGLE_FAN);
                screenVertex(0, 0, 1);
                for (int i = 0; i <= n; ++i) {
                    const float a = 2.0f * PI * i / n;
                    screenVertex(std::cos(a) * rin / aspectRatio, std::sin(a) * rin, 1);
                }
                glEnd();
                glBegin(GL_QUAD_STRIP);
                for (int i = 0; i <= n; ++i) {
                    const float a = 2.0f * PI * i / n;
                    screenVertex(std::cos(a) * rin / aspectRatio, std::sin(a) * rin, 1);
                    screenVertex(std::cos(a) * r / aspectRatio, std::sin(a) * r, 0);
                }
                glEnd();
            }
        }
        shaderFinish(m, "BAa");
        shaderFinish(m, "");
    });
}

ModuleDescriptor descriptors[] = {
    ModuleType("CROSSFADE", crossfadeRender).inputMode(twoInputsAsTextures),
    ModuleType("WIPE", wipeRender).keeps<WipeState>().kill(wipeKill).inputMode(twoInputsAsTextures),
};
const char* const layouts[] = {CROSSFADE_PARAMS(ZK_LAYOUT), WIPE_PARAMS(ZK_LAYOUT)};

} // namespace

ZK_EXPORTS(descriptors, layouts)
