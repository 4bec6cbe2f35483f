// Geometry in perspective: TUNNEL, a textured tube that the camera flies
// through (shape 0) or a textured, shaded ball (shape 1), and FIELD, a
// landscape of the spectrum's recent history rolling away from the viewer.
#include "FieldGround.h"
#include "ModuleKit.h"

namespace {

using namespace zk;

#define TUNNEL_PARAMS(X)                                                                                     \
    X(int, shape)                                                                                            \
    X(float, travel)                                                                                         \
    X(float, twist)                                                                                          \
    X(float, radius)                                                                                         \
    X(float, bend)                                                                                           \
    X(float, bendphase)                                                                                      \
    X(float, fov)                                                                                            \
    X(float, red)                                                                                            \
    X(float, green)                                                                                          \
    X(float, blue)                                                                                           \
    X(float, alpha)                                                                                          \
    X(float, repeatu)                                                                                        \
    X(float, repeatv)                                                                                        \
    X(float, fog)                                                                                            \
    X(int, sides)                                                                                            \
    X(int, rings)                                                                                            \
    X(int, additive)                                                                                         \
    X(int, nomipmaps)                                                                                        \
    X(text, texture)
struct TunnelParams {
    TUNNEL_PARAMS(ZK_FIELD)
};

#define FIELD_PARAMS(X)                                                                                      \
    X(int, mode)                                                                                             \
    X(int, rows)                                                                                             \
    X(int, columns)                                                                                          \
    X(float, height)                                                                                         \
    X(float, rate)                                                                                           \
    X(float, balance)                                                                                        \
    X(int, mirror)                                                                                           \
    X(float, camera)                                                                                         \
    X(float, pitch)                                                                                          \
    X(float, angle)                                                                                          \
    X(float, fov)                                                                                            \
    X(float, red)                                                                                            \
    X(float, green)                                                                                          \
    X(float, blue)                                                                                           \
    X(float, red2)                                                                                           \
    X(float, green2)                                                                                         \
    X(float, blue2)                                                                                          \
    X(float, alpha)                                                                                          \
    X(float, fog)                                                                                            \
    X(float, thickness)                                                                                      \
    X(int, additive)
struct FieldParams {
    FIELD_PARAMS(ZK_FIELD)
};

struct TunnelState {
    NamedTexture texture;
};

void tunnelKill(ModuleDescriptor* m) {
    guardedVoid([&] {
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
    guardedVoid([&] {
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
        // A texture with mipmaps is sampled from the nearer mipmap alone: a
        // tube over the whole screen is the largest textured surface of the
        // pack, and the blend between two mipmaps, a third of its cost on a
        // software renderer, makes no difference that shows in the moving
        // picture. Without mipmaps (nomipmaps) it costs a fifth less again;
        // soft patterns look the same, fine ones shimmer in the distance.
        const TextureMinFilter filter(tex, p.nomipmaps ? GL_LINEAR : GL_LINEAR_MIPMAP_NEAREST,
                                      GL_LINEAR_MIPMAP_LINEAR);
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

// ---- FIELD

const int FIELD_MAX = 128;
// Rows in front whose ground is looked at for what it hides: more rows cut a
// few per cent more, for more time on the CPU than they save.
const int FIELD_HIDERS = 1;

struct FieldState {
    float rows[FIELD_MAX][FIELD_MAX] = {}; // spectrum lines, newest at index head
    float mean[FIELD_MAX] = {};            // each column's slow average, for the balance
    int head = 0;
    int columns = 0;      // the column count the history belongs to
    float pending = 0.0f; // time since the last line was taken
};

// One line of the landscape from the spectrum: columns averaged from both
// channels (square root scale), optionally each against its own average,
// optionally mirrored so the low end lies in the middle.
void fieldTake(FieldState* s, const float* snd, int columns, float balance, bool mirror, float dt) {
    const int half = mirror ? (columns + 1) / 2 : columns;
    const int per = std::max(1, 384 / half); // the top quarter of the spectrum is mostly hiss
    float line[FIELD_MAX];
    const float follow = std::min(1.0f, dt * 0.7f);
    for (int c = 0; c < half; ++c) {
        float sum = 0.0f;
        for (int k = c * per; k < (c + 1) * per && k < 512; ++k)
            sum += clampf(snd[ZELT_SOUND_SPEC_LEFT + k], 0.0f, 1000.0f, 0.0f) +
                   clampf(snd[ZELT_SOUND_SPEC_RIGHT + k], 0.0f, 1000.0f, 0.0f);
        float v = std::sqrt(sum / (2.0f * per));
        float& mean = s->mean[c];
        mean = clampf(mean + (v - mean) * follow, 0.0f, 100.0f, 0.0f);
        if (balance > 0.0f) v = v * (1.0f - balance) + balance * 0.5f * v / std::max(mean, 0.003f);
        line[c] = clampf(v, 0.0f, 3.0f, 0.0f);
    }
    // Neighbours smoothed a little: hills rather than needles.
    float smooth[FIELD_MAX];
    for (int c = 0; c < half; ++c)
        smooth[c] = 0.25f * line[c > 0 ? c - 1 : c] + 0.5f * line[c] + 0.25f * line[c + 1 < half ? c + 1 : c];
    s->head = (s->head + 1) % FIELD_MAX;
    float* row = s->rows[s->head];
    for (int c = 0; c < columns; ++c) {
        int k = c;
        if (mirror) k = c < columns / 2 ? columns / 2 - 1 - c : c - columns / 2;
        row[c] = smooth[std::min(k, half - 1)];
    }
}

void fieldRender(ModuleDescriptor* m) {
    guardedVoid([&] {
        FieldState* s = state<FieldState>(m);
        if (!s) return;
        const FieldParams p = params<FieldParams>(m);
        const int mode = clampi(p.mode, 0, 2);
        const int rows = p.rows <= 0 ? 48 : clampi(p.rows, 4, FIELD_MAX);
        const int columns = p.columns <= 0 ? 64 : clampi(p.columns, 4, FIELD_MAX);
        const float height = clampf(p.height, 0.0f, 4.0f, 0.0f);
        const float rate = p.rate == 0.0f ? 30.0f : clampf(p.rate, 1.0f, 240.0f, 30.0f);
        const float camera = p.camera == 0.0f ? 1.0f : clampf(p.camera, 0.05f, 8.0f, 1.0f);
        const float pitch = clampf(p.pitch, -1.2f, 1.2f, 0.0f);
        const float fov = p.fov == 0.0f ? 60.0f : clampf(p.fov, 10.0f, 160.0f, 60.0f);
        const float alpha = unit(p.alpha);
        const float fog = unit(p.fog);
        const float dt = frameTime(m);
        if (s->columns != columns) {
            *s = FieldState();
            s->columns = columns;
        }
        // New lines at the rate, at most a few per frame.
        s->pending = clampf(s->pending + dt, 0.0f, 4.0f / rate, 0.0f);
        while (s->pending >= 1.0f / rate) {
            s->pending -= 1.0f / rate;
            fieldTake(s, sound(m), columns, unit(p.balance), p.mirror != 0, 1.0f / rate);
        }
        if (alpha <= 0.0f) return;

        int vw, vh;
        viewportSize(&vw, &vh);
        // Widths scale with the target's height (512 lines the unit), never below a pixel.
        const float thick = std::max(
            1.0f, (p.thickness == 0.0f ? 1.5f : clampf(p.thickness, 1.0f, 8.0f, 1.5f)) * vh / 512.0f);
        const float low[3] = {unit(p.red), unit(p.green), unit(p.blue)};
        const float high[3] = {unit(p.red2), unit(p.green2), unit(p.blue2)};

        SavedState saved;
        const char* blend = p.additive ? "B11" : "BAa";
        shaderSetup(m, blend);
        perspective(fov, aspect(m), 0.1f, 50.0f);
        glRotatef(pitch * 180.0f / PI, 1, 0, 0);
        glTranslatef(0, -camera, -1.2f);
        glRotatef(angle(p.angle) * 180.0f / PI, 0, 1, 0);
        glEnable(GL_LINE_SMOOTH);
        glLineWidth(thick);
        // The field: 4 wide, 8 deep, the newest line in front; drawn from
        // the back so nearer ridges cover farther ones.
        const float width = 4.0f, depth = 8.0f;
        const FieldGrid grid{rows, columns, width, depth};
        auto x = [&](int c) { return grid.x(c); };
        auto z = [&](int r) { return grid.z(r); };
        auto value = [&](int r, int c) { return s->rows[(s->head - r + FIELD_MAX) % FIELD_MAX][c]; };
        auto colour = [&](float v, float r, float dim) {
            const float t = unit(v * 0.7f);
            const float shade = (1.0f - fog * r / (rows - 1)) * dim;
            glColor4f((low[0] + (high[0] - low[0]) * t) * shade, (low[1] + (high[1] - low[1]) * t) * shade,
                      (low[2] + (high[2] - low[2]) * t) * shade, alpha);
        };
        // Ground that the row in front hides is left out (FieldGround.h). Only
        // black, opaque ground (mode 0, laid over at full strength) hides
        // what is behind it.
        GLfloat view[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, view);
        const float eye[3] = {-(view[0] * view[12] + view[1] * view[13] + view[2] * view[14]),
                              -(view[4] * view[12] + view[5] * view[13] + view[6] * view[14]),
                              -(view[8] * view[12] + view[9] * view[13] + view[10] * view[14])};
        const bool hides = mode == 0 && !p.additive && alpha >= 1.0f && eye[1] > 0.0f && eye[2] > 0.01f &&
                           std::isfinite(eye[0]) && std::isfinite(eye[1]);
        float bottom[FIELD_MAX]; // the bottom of the current row's ground at each column
        auto cutGround = [&](int r) {
            if (hides) {
                fieldHiddenGround(grid, r, FIELD_HIDERS, eye, value, height, bottom);
            } else {
                for (int c = 0; c < columns; ++c)
                    bottom[c] = 0.0f;
            }
        };
        for (int r = rows - 1; r >= 0; --r) {
            if (mode != 1) {
                // The ground under the ridge, dark: it hides the ridges behind.
                cutGround(r);
                glBegin(GL_QUAD_STRIP);
                for (int c = 0; c < columns; ++c) {
                    const float v = value(r, c);
                    colour(v, static_cast<float>(r), mode == 2 ? 0.55f : 0.0f);
                    glVertex3f(x(c), v * height, z(r));
                    colour(0.0f, static_cast<float>(r), mode == 2 ? 0.35f : 0.0f);
                    glVertex3f(x(c), mode == 2 && r > 0 ? value(r - 1, c) * height : bottom[c],
                               mode == 2 && r > 0 ? z(r - 1) : z(r));
                }
                glEnd();
            }
            glBegin(GL_LINE_STRIP);
            for (int c = 0; c < columns; ++c) {
                const float v = value(r, c);
                colour(v, static_cast<float>(r), 1.0f);
                glVertex3f(x(c), v * height + 0.002f, z(r));
            }
            glEnd();
            if (mode == 1 && r > 0) {
                glBegin(GL_LINES);
                for (int c = 0; c < columns; c += 2) {
                    colour(value(r, c), static_cast<float>(r), 0.6f);
                    glVertex3f(x(c), value(r, c) * height, z(r));
                    glVertex3f(x(c), value(r - 1, c) * height, z(r - 1));
                }
                glEnd();
            }
        }
        shaderFinish(m, blend);
    });
}

ModuleDescriptor descriptors[] = {
    ModuleType("TUNNEL", tunnelRender).keeps<TunnelState>().kill(tunnelKill),
    ModuleType("FIELD", fieldRender).keeps<FieldState>().reset(freshState<FieldState>),
};
const char* const layouts[] = {TUNNEL_PARAMS(ZK_LAYOUT), FIELD_PARAMS(ZK_LAYOUT)};

} // namespace

ZK_EXPORTS(descriptors, layouts)
