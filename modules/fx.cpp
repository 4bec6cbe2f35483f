// Picture effects: FEEDBACK (trails: its last picture redrawn zoomed, turned,
// shifted, warped and faded under the new picture of its input) and BLUR (a
// soft glow of its input added over it).
#include "ModuleKit.h"

#include <vector>

namespace {

using namespace zk;

#define FEEDBACK_PARAMS(X)                                                                                   \
    X(float, zoom)                                                                                           \
    X(float, angle)                                                                                          \
    X(float, dx)                                                                                             \
    X(float, dy) X(float, decay) X(float, red) X(float, green) X(float, blue) X(float, warp)                 \
        X(float, warpphase) X(float, inputalpha) X(int, additive)
struct FeedbackParams {
    FEEDBACK_PARAMS(ZK_FIELD)
};

#define BLUR_PARAMS(X)                                                                                       \
    X(float, radius)                                                                                         \
    X(int, taps) X(float, glow) X(float, base) X(float, red) X(float, green) X(float, blue) X(float, angle)
struct BlurParams {
    BLUR_PARAMS(ZK_FIELD)
};

void bindNothing(ModuleDescriptor*) {}

// Input pictures are drawn with their colour times the current colour and the
// current colour's alpha alone: render textures may carry any alpha.
void textureColourOnly() {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PRIMARY_COLOR);
}

// Texture input 0 only: the module reads its source's picture.
int32_t firstInputAsTexture(ModuleDescriptor*, int32_t input) {
    return input == 0 ? ZELT_INPUT_TEXTURE : ZELT_INPUT_NONE;
}

// ---- FEEDBACK

struct FeedbackState {
    GLuint history = 0; // the last picture, in the lower left of a power-of-two texture
    int width = 0;      // size of the picture it holds
    int height = 0;
    int texWidth = 0;
    int texHeight = 0;
    bool clear = true; // the history must start black
};

int32_t feedbackStart(ModuleDescriptor* m) {
    ZK_GUARD(return createState<FeedbackState>(m) ? 1 : 0);
    return 0;
}

void feedbackKill(ModuleDescriptor* m) {
    ZK_GUARD({
        if (FeedbackState* s = state<FeedbackState>(m))
            if (s->history) glDeleteTextures(1, &s->history);
        destroyState<FeedbackState>(m);
    });
}

void feedbackReset(ModuleDescriptor* m) {
    ZK_GUARD({
        if (FeedbackState* s = state<FeedbackState>(m)) s->clear = true;
    });
}

// Makes the history texture fit the target; a new size starts black.
void feedbackPrepare(FeedbackState* s, int width, int height) {
    if (width > 2048) width = 2048;
    if (height > 2048) height = 2048;
    if (!s->history || s->width != width || s->height != height) {
        if (!s->history) glGenTextures(1, &s->history);
        s->width = width;
        s->height = height;
        s->texWidth = powerOfTwoAtLeast(width);
        s->texHeight = powerOfTwoAtLeast(height);
        s->clear = true;
    }
    glBindTexture(GL_TEXTURE_2D, s->history);
    if (s->clear) {
        std::vector<unsigned char> black(static_cast<size_t>(s->texWidth) * s->texHeight * 3, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, s->texWidth, s->texHeight, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     black.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        s->clear = false;
    }
}

void feedbackRender(ModuleDescriptor* m) {
    ZK_GUARD({
        FeedbackState* s = state<FeedbackState>(m);
        if (!s) return;
        const FeedbackParams p = params<FeedbackParams>(m);
        GLint view[4] = {0, 0, 1, 1};
        glGetIntegerv(GL_VIEWPORT, view);
        SavedState saved;
        shaderSetup(m, "");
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
        const float decay = unit(p.decay);
        const float aspectRatio = aspect(m);
        const float c = std::cos(-turn), sn = std::sin(-turn);
        const float su = static_cast<float>(s->width) / s->texWidth;
        const float sv = static_cast<float>(s->height) / s->texHeight;
        glColor4f(unit(p.red) * decay, unit(p.green) * decay, unit(p.blue) * decay, 1.0f);
        const int grid = 16;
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

        // The new picture over it.
        const unsigned input = inputTexture(m, 0);
        const float inputAlpha = unit(p.inputalpha);
        if (input && inputAlpha > 0.0f) {
            const char* blend = p.additive ? "B11" : "BAa";
            shaderSetup(m, blend);
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, input);
            textureColourOnly();
            glColor4f(p.additive ? inputAlpha : 1.0f, p.additive ? inputAlpha : 1.0f,
                      p.additive ? inputAlpha : 1.0f, inputAlpha);
            quad(-1, -1, 1, 1);
            shaderFinish(m, blend);
        }

        glBindTexture(GL_TEXTURE_2D, s->history);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, view[0], view[1], s->width, s->height);
        shaderFinish(m, "");
    });
}

// ---- BLUR

void blurRender(ModuleDescriptor* m) {
    ZK_GUARD({
        const BlurParams p = params<BlurParams>(m);
        const unsigned input = inputTexture(m, 0);
        SavedState saved;
        shaderSetup(m, "");
        flat();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        if (!input) {
            shaderFinish(m, "");
            return;
        }
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, input);
        textureColourOnly();
        const float base = clampf(p.base, 0.0f, 4.0f, 0.0f);
        glColor4f(base, base, base, 1.0f);
        if (base > 0.0f) quad(-1, -1, 1, 1);

        // The glow: the picture added again at taps points on two rings, half
        // of them at the radius and half at half the radius, turned half a
        // step (one pass each).
        const int taps = p.taps <= 0 ? 6 : clampi(p.taps, 1, 12);
        const float radius = clampf(p.radius, 0.0f, 0.2f, 0.0f);
        const float glow = clampf(p.glow, 0.0f, 8.0f, 0.0f);
        const float turn = angle(p.angle);
        if (glow > 0.0f) {
            shaderSetup(m, "B11");
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, input);
            textureColourOnly();
            const float share = glow / taps;
            glColor4f(unit(p.red) * share, unit(p.green) * share, unit(p.blue) * share, 1.0f);
            const int outer = (taps + 1) / 2, inner = taps - outer;
            for (int k = 0; k < taps; ++k) {
                const bool out = k < outer;
                const float a =
                    out ? turn + 2.0f * PI * k / outer : turn + 2.0f * PI * (k - outer + 0.5f) / inner;
                const float r = out ? radius : radius * 0.5f;
                const float ox = std::cos(a) * r, oy = std::sin(a) * r;
                quad(-1, -1, 1, 1, ox, oy, 1 + ox, 1 + oy);
            }
            shaderFinish(m, "B11");
        }
        shaderFinish(m, "");
    });
}

int32_t startStateless(ModuleDescriptor*) { return 1; }
void killStateless(ModuleDescriptor*) {}
void resetNothing(ModuleDescriptor*) {}

ModuleDescriptor descriptors[] = {
    {"FEEDBACK", bindNothing, feedbackStart, feedbackKill, firstInputAsTexture, feedbackRender, nullptr,
     feedbackReset, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"BLUR", bindNothing, startStateless, killStateless, firstInputAsTexture, blurRender, nullptr,
     resetNothing, nullptr, nullptr, nullptr, nullptr, nullptr},
};
const char* const layouts[] = {FEEDBACK_PARAMS(ZK_LAYOUT), BLUR_PARAMS(ZK_LAYOUT)};

} // namespace

ZK_EXPORTS(descriptors, layouts)
