// Textured geometry: TUNNEL, a textured tube that the camera flies through
// (shape 0) or a textured, shaded ball (shape 1), in perspective.
#include "ModuleKit.h"

namespace {

using namespace zk;

#define TUNNEL_PARAMS(X)                                                                                     \
    X(int, shape)                                                                                            \
    X(float, travel)                                                                                         \
    X(float, twist) X(float, radius) X(float, bend) X(float, bendphase) X(float, fov) X(float, red)          \
        X(float, green) X(float, blue) X(float, alpha) X(float, repeatu) X(float, repeatv) X(float, fog)     \
            X(int, sides) X(int, rings) X(int, additive) X(text, texture)
struct TunnelParams {
    TUNNEL_PARAMS(ZK_FIELD)
};

struct TunnelState {
    NamedTexture texture;
};

void bindNothing(ModuleDescriptor*) {}
void resetNothing(ModuleDescriptor*) {}

int32_t tunnelStart(ModuleDescriptor* m) {
    ZK_GUARD(return createState<TunnelState>(m) ? 1 : 0);
    return 0;
}

void tunnelKill(ModuleDescriptor* m) {
    ZK_GUARD({
        if (TunnelState* s = state<TunnelState>(m)) s->texture.release(m);
        destroyState<TunnelState>(m);
    });
}

// A wrapped texture offset: the fraction of v, so huge values stay exact enough.
float wrap(float v) {
    if (!std::isfinite(v)) return 0.0f;
    return v - std::floor(v);
}

const float LENGTH = 12.0f; // depth of the tube

// Centre of the tube at depth z: a slow curve, zero at the camera.
void bendAt(float z, float bend, float phase, float* x, float* y) {
    *x = bend * (std::sin(z * 0.35f + phase) - std::sin(phase));
    *y = bend * 0.6f * (std::cos(z * 0.27f + phase * 0.7f) - std::cos(phase * 0.7f));
}

void drawTube(const TunnelParams& p, int sides, int rings, float radius, const float* colour, float alpha) {
    const float bend = clampf(p.bend, -4.0f, 4.0f, 0.0f);
    const float phase = angle(p.bendphase);
    const float twist = angle(p.twist);
    const float travel = wrap(p.travel);
    const float ru = std::round(clampf(p.repeatu, 1.0f, 16.0f, 1.0f));
    const float rv = clampf(p.repeatv, 0.1f, 32.0f, 1.0f);
    const float fog = unit(p.fog);
    for (int j = 0; j < rings; ++j) {
        glBegin(GL_QUAD_STRIP);
        for (int i = 0; i <= sides; ++i) {
            for (int k = 0; k <= 1; ++k) {
                const float depth = static_cast<float>(j + k) / rings;
                const float z = -0.2f - depth * LENGTH;
                float cx, cy;
                bendAt(-z, bend, phase, &cx, &cy);
                const float a = 2.0f * PI * i / sides + twist;
                const float shade = 1.0f - fog * depth;
                glColor4f(colour[0] * shade, colour[1] * shade, colour[2] * shade, alpha);
                glTexCoord2f(ru * i / sides, rv * depth * 4.0f + travel * rv);
                glVertex3f(cx + std::cos(a) * radius, cy + std::sin(a) * radius, z);
            }
        }
        glEnd();
    }
}

// The ball: only the quads facing the camera, lit from the viewer.
void drawBall(const TunnelParams& p, int sides, int rings, float radius, const float* colour, float alpha) {
    const float spinY = angle(p.twist);
    const float spinX = angle(p.travel);
    const float ru = std::round(clampf(p.repeatu, 1.0f, 16.0f, 1.0f));
    const float rv = std::round(clampf(p.repeatv, 1.0f, 16.0f, 1.0f));
    const float cy = std::cos(spinY), sy = std::sin(spinY), cx = std::cos(spinX), sx = std::sin(spinX);
    auto normal = [&](int i, int j, float* n) {
        const float lat = PI * j / rings - PI * 0.5f;
        const float lon = 2.0f * PI * i / sides;
        const float x = std::cos(lat) * std::cos(lon), y = std::sin(lat), z = std::cos(lat) * std::sin(lon);
        const float x1 = x * cy + z * sy, z1 = -x * sy + z * cy;
        n[0] = x1;
        n[1] = y * cx - z1 * sx;
        n[2] = y * sx + z1 * cx;
    };
    const float fog = unit(p.fog);
    glBegin(GL_QUADS);
    for (int j = 0; j < rings; ++j) {
        for (int i = 0; i < sides; ++i) {
            float n[4][3];
            normal(i, j, n[0]);
            normal(i + 1, j, n[1]);
            normal(i + 1, j + 1, n[2]);
            normal(i, j + 1, n[3]);
            if (n[0][2] + n[1][2] + n[2][2] + n[3][2] <= 0.0f) continue;
            const int ci[4] = {i, i + 1, i + 1, i};
            const int cj[4] = {j, j, j + 1, j + 1};
            for (int v = 0; v < 4; ++v) {
                const float light = (1.0f - fog) + fog * (n[v][2] > 0 ? n[v][2] : 0.0f);
                glColor4f(colour[0] * light, colour[1] * light, colour[2] * light, alpha);
                glTexCoord2f(ru * ci[v] / sides, rv * cj[v] / rings);
                glVertex3f(n[v][0] * radius, n[v][1] * radius, n[v][2] * radius - 3.0f);
            }
        }
    }
    glEnd();
}

void tunnelRender(ModuleDescriptor* m) {
    ZK_GUARD({
        TunnelState* s = state<TunnelState>(m);
        if (!s) return;
        const TunnelParams p = params<TunnelParams>(m);
        const int shape = clampi(p.shape, 0, 1);
        const int sides = p.sides <= 0 ? 32 : clampi(p.sides, 3, 128);
        const int rings = p.rings <= 0 ? (shape ? 24 : 48) : clampi(p.rings, 2, 256);
        const float radius = p.radius == 0.0f ? 1.0f : clampf(p.radius, 0.01f, shape ? 2.5f : 8.0f, 1.0f);
        const float fov = p.fov == 0.0f ? 70.0f : clampf(p.fov, 10.0f, 160.0f, 70.0f);
        const float colour[3] = {unit(p.red), unit(p.green), unit(p.blue)};
        const float alpha = unit(p.alpha);
        const unsigned tex = s->texture.use(m, p.texture);
        SavedState saved;
        const char* blend = p.additive ? "B11" : "BAa";
        shaderSetup(m, blend);
        perspective(fov, aspect(m), 0.1f, 50.0f);
        if (tex) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, tex);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        }
        if (shape == 1)
            drawBall(p, sides, rings, radius, colour, alpha);
        else
            drawTube(p, sides, rings, radius, colour, alpha);
        shaderFinish(m, blend);
    });
}

ModuleDescriptor descriptors[] = {
    {"TUNNEL", bindNothing, tunnelStart, tunnelKill, nullptr, tunnelRender, nullptr, resetNothing, nullptr,
     nullptr, nullptr, nullptr, nullptr},
};
const char* const layouts[] = {TUNNEL_PARAMS(ZK_LAYOUT)};

} // namespace

ZK_EXPORTS(descriptors, layouts)
