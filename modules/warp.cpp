// WARP: motion of the whole picture. WARP keeps its last picture (the flow)
// and each frame draws it again through a mesh whose every vertex looks up
// where its point of the flow lay a frame ago: zoomed (more or less with the
// distance from the centre), stretched, turned (more with the distance:
// swirl), pushed along the radius by a ripple, drifted by a smooth noise
// field and shifted. The flow is darkened (decay), shifted in colour (gains
// and a hue turn) and the new picture of its input is mixed in; that is the
// next flow. What it shows is the flow with an optional echo (a zoomed,
// flipped copy laid over it), a brightness and a gamma.
//
// Everything per pixel is done by the fixed pipeline: the motion by the mesh
// (49 x 37 vertices worked out on the CPU, drawn as few triangles as keep
// them), decay and gains by the vertex colour and the texture combiners, the
// hue turn by the combiners too (one pass over three channel-shifted copies
// of the flow, or a DOT3 pass per channel), brightness by blending, gamma by
// two combiner units in the pass that shows the flow. On a software renderer
// every whole picture drawn is most of the cost.
#include "ModuleKit.h"

namespace {

using namespace zk;

#define WARP_PARAMS(X)                                                                                       \
    X(float, zoom)                                                                                           \
    X(float, zoomexp)                                                                                        \
    X(float, angle)                                                                                          \
    X(float, centrex)                                                                                        \
    X(float, centrey)                                                                                        \
    X(float, stretchx)                                                                                       \
    X(float, stretchy)                                                                                       \
    X(float, dx)                                                                                             \
    X(float, dy)                                                                                             \
    X(float, swirl)                                                                                          \
    X(float, ripple)                                                                                         \
    X(float, ripplefreq)                                                                                     \
    X(float, ripplephase)                                                                                    \
    X(float, noise)                                                                                          \
    X(float, noisescale)                                                                                     \
    X(float, noisespeed)                                                                                     \
    X(float, decay)                                                                                          \
    X(float, red)                                                                                            \
    X(float, green)                                                                                          \
    X(float, blue)                                                                                           \
    X(float, hue)                                                                                            \
    X(float, echo)                                                                                           \
    X(float, echozoom)                                                                                       \
    X(int, echoflip)                                                                                         \
    X(int, edge)                                                                                             \
    X(float, brightness)                                                                                     \
    X(float, gamma)                                                                                          \
    X(float, resolution)                                                                                     \
    X(int, additive)
struct WarpParams {
    WARP_PARAMS(ZK_FIELD)
};

const int GRID_X = 48; // cells of the mesh across and up
const int GRID_Y = 36;
const float MESH_ERROR = 0.5f;         // pixels a drawn block may miss the mesh's motion by
const int FLOW_MAX = 2048;             // the flow's largest side
const float FADE_STEP = 1.0f / 255.0f; // taken off the flow each frame besides the decay
const char* const SCREEN = "B1c";      // light added in screen mode: ONE, ONE_MINUS_SRC_COLOR
const char* const ADD = "B11";
const char* const OVER = "BAa";

enum Edge { EDGE_CLAMP, EDGE_WRAP, EDGE_MIRROR };

// The motion of one frame, made safe: lengths in half heights (the picture
// is aspect wide and 2 high), angles in radians.
struct Motion {
    float aspect = 1.0f;
    float cx = 0.0f, cy = 0.0f; // centre, x scaled by the aspect
    float tx = 0.0f, ty = 0.0f; // translation, the same units
    float zoom = 1.0f, zoomexp = 0.0f;
    float sx = 1.0f, sy = 1.0f;
    float angle = 0.0f, swirl = 0.0f;
    float ripple = 0.0f, ripplefreq = 0.0f, ripplephase = 0.0f;
    float noise = 0.0f, noisescale = 2.0f, noiseTime = 0.0f;
};

float oneFor0(float v, float lo, float hi) { return v == 0.0f ? 1.0f : clampf(v, lo, hi, 1.0f); }

Motion motionOf(const WarpParams& p, float aspectRatio, float noiseTime) {
    Motion w;
    w.aspect = aspectRatio;
    w.cx = clampf(p.centrex, -1.0f, 1.0f, 0.0f) * aspectRatio;
    w.cy = clampf(p.centrey, -1.0f, 1.0f, 0.0f);
    w.tx = clampf(p.dx, -0.5f, 0.5f, 0.0f) * aspectRatio;
    w.ty = clampf(p.dy, -0.5f, 0.5f, 0.0f);
    w.zoom = oneFor0(p.zoom, 0.5f, 2.0f);
    w.zoomexp = clampf(p.zoomexp, 0.0f, 4.0f, 0.0f);
    w.sx = oneFor0(p.stretchx, 0.5f, 2.0f);
    w.sy = oneFor0(p.stretchy, 0.5f, 2.0f);
    w.angle = clampf(p.angle, -0.5f, 0.5f, 0.0f);
    w.swirl = clampf(p.swirl, -0.5f, 0.5f, 0.0f);
    w.ripple = clampf(p.ripple, -0.1f, 0.1f, 0.0f);
    w.ripplefreq = clampf(p.ripplefreq, 0.0f, 20.0f, 0.0f);
    w.ripplephase = angle(p.ripplephase);
    w.noise = clampf(p.noise, 0.0f, 0.1f, 0.0f);
    w.noisescale = p.noisescale == 0.0f ? 2.0f : clampf(p.noisescale, 0.25f, 16.0f, 2.0f);
    w.noiseTime = noiseTime;
    return w;
}

// A lattice value in -1..1 for integer corners (z wraps every 256, so the
// field's clock can wrap there without a jump).
float lattice(int x, int y, int z) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(z & 255) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xffffu) / 32767.5f - 1.0f;
}

float smooth(float t) { return t * t * (3.0f - 2.0f * t); }

// Smooth value noise in -1..1: the lattice values blended with smoothstep
// weights, continuous with continuous slopes.
float valueNoise(float x, float y, float z) {
    const float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy), iz = static_cast<int>(fz);
    const float u = smooth(x - fx), v = smooth(y - fy), t = smooth(z - fz);
    float layer[2];
    for (int k = 0; k < 2; ++k) {
        const float a = lattice(ix, iy, iz + k), b = lattice(ix + 1, iy, iz + k);
        const float c = lattice(ix, iy + 1, iz + k), d = lattice(ix + 1, iy + 1, iz + k);
        const float bottom = a + (b - a) * u, top = c + (d - c) * u;
        layer[k] = bottom + (top - bottom) * v;
    }
    return layer[0] + (layer[1] - layer[0]) * t;
}

// Where the flow's point (x, y) (-1..1 across and up) lay a frame ago, in
// the same units. Each term is undone about the centre, from the last one
// applied to the first: the shift, the ripple (the ring at radius r came
// from r - ripple sin(2 pi freq r + phase)), the zoom (zoom ^ (r ^ exponent)),
// the stretch, the turn (angle + swirl r) and the noise's drift; r is the
// point's distance from the centre after the shift.
void sourceOf(const Motion& w, float x, float y, float* sx, float* sy) {
    float qx = x * w.aspect - w.tx - w.cx, qy = y - w.ty - w.cy;
    const float r = std::sqrt(qx * qx + qy * qy);
    if (w.ripple != 0.0f && r > 1e-6f) {
        const float k = (r - w.ripple * std::sin(2.0f * PI * w.ripplefreq * r + w.ripplephase)) / r;
        qx *= k;
        qy *= k;
    }
    const float zoom = w.zoomexp == 0.0f ? w.zoom : std::pow(w.zoom, std::min(std::pow(r, w.zoomexp), 16.0f));
    qx /= zoom * w.sx;
    qy /= zoom * w.sy;
    const float turn = -(w.angle + w.swirl * r);
    const float c = std::cos(turn), s = std::sin(turn);
    const float rx = qx * c - qy * s, ry = qx * s + qy * c;
    qx = rx;
    qy = ry;
    if (w.noise > 0.0f) {
        const float nx = x * w.aspect * w.noisescale, ny = y * w.noisescale;
        qx -= w.noise * valueNoise(nx, ny, w.noiseTime);
        qy -= w.noise * valueNoise(nx + 31.7f, ny - 17.3f, w.noiseTime + 101.0f);
    }
    *sx = clampf((qx + w.cx) / w.aspect, -64.0f, 64.0f, 0.0f);
    *sy = clampf(qy + w.cy, -64.0f, 64.0f, 0.0f);
}

// What the renderer offers, asked once.
struct Caps {
    bool known = false;
    bool anySize = false;  // textures of any size
    bool dot3 = false;     // the DOT3 texture combiner
    bool mirror = false;   // mirrored repeat
    bool combine3 = false; // ATI's combiners a0 x a2 - a1 and a0 x a2 + a1
    bool swizzle = false;  // textures whose channels are read in another order
    int units = 1;
    ActiveTextureFn active = nullptr;
    ActiveTextureFn clientActive = nullptr;

    void ask() {
        if (known) return;
        known = true;
        anySize = glHas(2, 0, "GL_ARB_texture_non_power_of_two");
        dot3 = glHas(1, 3, "GL_ARB_texture_env_dot3");
        mirror = glHas(1, 4, "GL_ARB_texture_mirrored_repeat");
        combine3 = glHasExtension("GL_ATI_texture_env_combine3");
        swizzle = glHas(3, 3, "GL_EXT_texture_swizzle");
        active = activeTexture();
        clientActive = active ? clientActiveTexture() : nullptr;
        units = textureUnits(active);
    }
};

struct WarpState {
    CornerTexture history;    // the flow, the flow's own size
    CornerTexture turned[2];  // copies of it read as (g, b, r) and (b, r, g), for the hue turn
    bool turnedFresh = false; // they hold the flow as it was captured last
    bool clear = true;        // the flow must start black (a reset)
    bool inputUnder = false;  // the engine asked for the input this frame
    float noiseClock = 0.0f;  // the noise field's time, in its cells
    Caps caps;
    std::vector<GLfloat> positions; // the mesh's vertices, -1..1
    std::vector<GLfloat> coords;    // where each one's picture comes from, in the flow's texture
    std::vector<GLushort> indices;  // the triangles drawn this frame
    int meshWidth = 0;              // the flow size the vertices were placed for
    int meshHeight = 0;
};

void warpKill(ModuleDescriptor* m) {
    guardedVoid([&] {
        if (WarpState* s = state<WarpState>(m)) {
            s->history.release();
            for (CornerTexture& t : s->turned)
                t.release();
        }
        destroyState<WarpState>(m);
    });
}

void warpReset(ModuleDescriptor* m) {
    guardedVoid([&] {
        if (WarpState* s = state<WarpState>(m)) {
            s->clear = true;
            s->noiseClock = 0.0f;
        }
    });
}

float resolutionOf(const WarpParams& p) { return oneFor0(p.resolution, 0.25f, 1.0f); }

// The flow runs at the target's size unless the scene asks for less, or the
// renderer needs power-of-two textures (then at the largest such size that
// fits); a smaller flow is shown scaled up.
void flowSize(const WarpParams& p, const Caps& caps, int width, int height, int* fw, int* fh) {
    const float share = resolutionOf(p);
    *fw = std::max(16, std::min(FLOW_MAX, static_cast<int>(width * share + 0.5f)));
    *fh = std::max(16, std::min(FLOW_MAX, static_cast<int>(height * share + 0.5f)));
    if (!caps.anySize) {
        *fw = powerOfTwoAtLeast(*fw + 1) / 2;
        *fh = powerOfTwoAtLeast(*fh + 1) / 2;
    }
    *fw = std::min(*fw, width);
    *fh = std::min(*fh, height);
}

// The input is drawn straight into the target underneath when the flow is
// the target's size, and taken as a texture to draw into a smaller flow.
int32_t warpInputMode(ModuleDescriptor* m, int32_t input) {
    return guarded(static_cast<int32_t>(ZELT_INPUT_NONE), [&]() -> int32_t {
        if (input != 0) return ZELT_INPUT_NONE;
        WarpState* s = state<WarpState>(m);
        if (!s) return ZELT_INPUT_NONE;
        s->caps.ask();
        s->inputUnder = true;
        const bool smaller = resolutionOf(params<WarpParams>(m)) < 1.0f || !s->caps.anySize;
        return smaller ? ZELT_INPUT_TEXTURE : ZELT_INPUT_DIRECT;
    });
}

// The mesh's vertices for a flow of width x height: on whole pixels, so the
// corners of cells of any size lie exactly on the edges of their neighbours
// and the drawn mesh has no cracks where big cells meet small ones.
void placeMesh(WarpState* s, int width, int height) {
    if (s->meshWidth == width && s->meshHeight == height) return;
    s->meshWidth = width;
    s->meshHeight = height;
    s->positions.clear();
    for (int j = 0; j <= GRID_Y; ++j)
        for (int i = 0; i <= GRID_X; ++i) {
            int px = (i * width + GRID_X / 2) / GRID_X, py = (j * height + GRID_Y / 2) / GRID_Y;
            // Where cells are 8 pixels or more, their corners lie on multiples
            // of 4: a software renderer shades blocks of 4 x 4 pixels, and a
            // block cut by a cell's edge is shaded for both cells.
            if (width >= GRID_X * 8 && i < GRID_X) px = (i * (width / 4) + GRID_X / 2) / GRID_X * 4;
            if (height >= GRID_Y * 8 && j < GRID_Y) py = (j * (height / 4) + GRID_Y / 2) / GRID_Y * 4;
            s->positions.push_back(2.0f * px / width - 1.0f);
            s->positions.push_back(2.0f * py / height - 1.0f);
        }
    s->coords.resize(s->positions.size());
}

// Cells i0..i1 x j0..j1 of the mesh drawn as two triangles (split from
// corner (i0, j0) to (i1, j1)) still put every vertex inside within
// MESH_ERROR pixels of the flow of where the mesh says.
bool blockFits(const WarpState* s, int i0, int i1, int j0, int j1, float width, float height) {
    const int row = GRID_X + 1;
    auto coord = [&](int i, int j, int k) { return s->coords[(j * row + i) * 2 + k]; };
    auto position = [&](int i, int j, int k) { return s->positions[(j * row + i) * 2 + k]; };
    const float x0 = position(i0, j0, 0), x1 = position(i1, j0, 0);
    const float y0 = position(i0, j0, 1), y1 = position(i0, j1, 1);
    if (x1 <= x0 || y1 <= y0) return true; // a block without area draws nothing
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            const float a = (position(i, j, 0) - x0) / (x1 - x0), b = (position(i, j, 1) - y0) / (y1 - y0);
            for (int k = 0; k < 2; ++k) {
                const float p00 = coord(i0, j0, k), p10 = coord(i1, j0, k);
                const float p01 = coord(i0, j1, k), p11 = coord(i1, j1, k);
                const float drawn = a >= b ? p00 + a * (p10 - p00) + b * (p11 - p10)
                                           : p00 + b * (p01 - p00) + a * (p11 - p01);
                if (std::fabs(drawn - coord(i, j, k)) * (k == 0 ? width : height) > MESH_ERROR) return false;
            }
        }
    return true;
}

// The cells i0..i1 x j0..j1 as few triangles as keep the mesh's motion: the
// block whole where its two triangles carry it, else halved (across, up or
// both) until they do or a block is one cell. A software renderer pays for
// every triangle and shades the pixels along its edges twice, so motion that
// is close to affine (zoom, turn, stretch, shift) is drawn with a handful of
// large triangles and only curved motion with the small ones.
void addBlock(WarpState* s, int i0, int i1, int j0, int j1, float width, float height) {
    const bool single = i1 - i0 <= 1 && j1 - j0 <= 1;
    if (single || blockFits(s, i0, i1, j0, j1, width, height)) {
        const int row = GRID_X + 1;
        const GLushort a = static_cast<GLushort>(j0 * row + i0), b = static_cast<GLushort>(j0 * row + i1);
        const GLushort c = static_cast<GLushort>(j1 * row + i0), d = static_cast<GLushort>(j1 * row + i1);
        for (GLushort k : {a, b, d, a, d, c})
            s->indices.push_back(k);
        return;
    }
    const int im = i1 - i0 > 1 ? (i0 + i1) / 2 : i1, jm = j1 - j0 > 1 ? (j0 + j1) / 2 : j1;
    addBlock(s, i0, im, j0, jm, width, height);
    if (im < i1) addBlock(s, im, i1, j0, jm, width, height);
    if (jm < j1) addBlock(s, i0, im, jm, j1, width, height);
    if (im < i1 && jm < j1) addBlock(s, im, i1, jm, j1, width, height);
}

// The mesh's triangles, with its texture coordinates on units 0 .. coordUnits-1.
void drawMesh(const WarpState* s, int coordUnits = 1) {
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, s->positions.data());
    for (int unit = coordUnits - 1; unit >= 0; --unit) {
        if (s->caps.clientActive) s->caps.clientActive(GL_TEXTURE0_ARB + unit);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, s->coords.data());
    }
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(s->indices.size()), GL_UNSIGNED_SHORT,
                   s->indices.data());
    glPopClientAttrib();
}

// Texture unit `unit` made active, enabled and bound to the texture; its
// combiner is then set by the caller. unitsDone turns units 1.. off again and
// makes unit 0 active.
void useUnit(const Caps& caps, int unit, GLuint texture) {
    caps.active(GL_TEXTURE0_ARB + unit);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
}
void unitsDone(const Caps& caps, int used) {
    for (int unit = used - 1; unit >= 1; --unit) {
        caps.active(GL_TEXTURE0_ARB + unit);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_2D);
    }
    if (caps.active) caps.active(GL_TEXTURE0_ARB);
}

// The last unit's combiner takes the fade step off the flow.
void fadeStep(const Caps& caps, int unit, GLuint texture) {
    useUnit(caps, unit, texture);
    constantColour(FADE_STEP, FADE_STEP, FADE_STEP, 0.0f);
    combineRgb(GL_SUBTRACT, GL_PREVIOUS, GL_SRC_COLOR, GL_CONSTANT);
    combineAlpha(GL_REPLACE, GL_PREVIOUS);
}

// The hue turn: a rotation of the colour cube about its grey axis, so greys
// stay grey and a turn of a third takes red to green, green to blue and blue
// to red. Row i gives output channel i from (r, g, b).
void hueMatrix(float turn, float m[3][3]) {
    const float c = std::cos(turn), s = std::sin(turn) / std::sqrt(3.0f), a = (1.0f - c) / 3.0f;
    const float rows[3][3] = {{c + a, a - s, a + s}, {a + s, c + a, a - s}, {a - s, a + s, c + a}};
    std::memcpy(m, rows, sizeof rows);
}

// The input mixed into the flow by the unit after the flow's own: in screen
// mode f (1 - i) + i (ATI's a0 x a2 + a1) or added, its texture coordinates
// from the position (the input covers the flow).
void mixInput(const Caps& caps, int unit, GLuint input, bool additive) {
    useUnit(caps, unit, input);
    planeCoords(0.5f, 0.5f, 0.5f, 0.5f);
    if (additive)
        combineRgb(GL_ADD, GL_PREVIOUS, GL_SRC_COLOR, GL_TEXTURE);
    else
        combineRgb(GL_MODULATE_ADD_ATI, GL_PREVIOUS, GL_SRC_COLOR, GL_TEXTURE, GL_SRC_COLOR, GL_TEXTURE,
                   GL_ONE_MINUS_SRC_COLOR);
    combineAlpha(GL_REPLACE, GL_PREVIOUS);
}

// The flow of the last frame, moved, darkened and shifted in colour, into the
// current viewport, with the input (when given) mixed in. Without a hue turn
// one pass: the vertex colour carries decay x gain, and one unit (ATI's
// a0 x a2 - a1) or two take the fade step off. With one, a pass per channel
// (the colour mask writing only it): unit 0 takes the texel to (t + 1) / 2,
// unit 1's DOT3 against 0.5 + row / 2 gives row . t (the DOT3 is
// 4 (a - 0.5) . (b - 0.5)), unit 2 takes the fade step off.
void drawFlow(WarpState* s, const float gain[3], float turn, GLuint input, bool additive) {
    const Caps& caps = s->caps;
    const GLuint flow = s->history.name;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, flow);
    const bool turning = turn != 0.0f && caps.dot3 && caps.units >= 3;
    if (!turning) {
        glColor4f(gain[0], gain[1], gain[2], 1.0f);
        combineAlpha(GL_REPLACE, GL_PRIMARY_COLOR);
        int used = 1;
        if (caps.combine3) {
            constantColour(FADE_STEP, FADE_STEP, FADE_STEP, 0.0f);
            combineRgb(GL_MODULATE_SUBTRACT_ATI, GL_TEXTURE, GL_SRC_COLOR, GL_CONSTANT, GL_SRC_COLOR,
                       GL_PRIMARY_COLOR, GL_SRC_COLOR);
        } else {
            combineRgb(GL_MODULATE, GL_TEXTURE, GL_SRC_COLOR, GL_PRIMARY_COLOR);
            if (caps.units >= 2) fadeStep(caps, used++, flow);
        }
        if (input) mixInput(caps, used++, input, additive);
        drawMesh(s);
        unitsDone(caps, used);
        return;
    }
    float hue[3][3];
    hueMatrix(turn, hue);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    constantColour(1.0f, 1.0f, 1.0f, 0.5f);
    combineRgb(GL_INTERPOLATE, GL_TEXTURE, GL_SRC_COLOR, GL_CONSTANT, GL_SRC_COLOR, GL_CONSTANT,
               GL_SRC_ALPHA);
    combineAlpha(GL_REPLACE, GL_PRIMARY_COLOR);
    useUnit(caps, 1, flow);
    combineRgb(GL_DOT3_RGB, GL_PREVIOUS, GL_SRC_COLOR, GL_CONSTANT, GL_SRC_COLOR);
    combineAlpha(GL_REPLACE, GL_PREVIOUS);
    fadeStep(caps, 2, flow);
    if (input) mixInput(caps, 3, input, additive);
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (int channel = 0; channel < 3; ++channel) {
        caps.active(GL_TEXTURE1_ARB);
        const float* row = hue[channel];
        const float g = gain[channel] * 0.5f;
        constantColour(0.5f + row[0] * g, 0.5f + row[1] * g, 0.5f + row[2] * g, 1.0f);
        caps.active(GL_TEXTURE0_ARB);
        glColorMask(channel == 0, channel == 1, channel == 2, mask[3]);
        drawMesh(s);
    }
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    unitsDone(caps, input ? 4 : 3);
}

void edgeMode(const Caps& caps, int edge) {
    const GLint mode = edge == EDGE_WRAP                    ? GL_REPEAT
                       : edge == EDGE_MIRROR && caps.mirror ? GL_MIRRORED_REPEAT
                                                            : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mode);
}

// The hue turn in one pass needs the flow three ways round: these copies
// read its channels shifted by one and by two.
bool turnInOnePass(const Caps& caps) {
    return caps.swizzle && caps.combine3 && caps.clientActive && caps.units >= 5;
}

// Fits the turned copies to the flow (their channel order set when made)
// and fills them with the flow just captured: from the rows read back for
// it when it was read back, else copied from the target again.
void captureTurned(WarpState* s, int x, int y) {
    const GLint order[2][3] = {{GL_GREEN, GL_BLUE, GL_RED}, {GL_BLUE, GL_RED, GL_GREEN}};
    const CornerTexture& flow = s->history;
    for (int k = 0; k < 2; ++k) {
        CornerTexture& t = s->turned[k];
        if (t.fit(flow.width, flow.height, flow.exactSize)) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R_EXT, order[k][0]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G_EXT, order[k][1]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B_EXT, order[k][2]);
        }
        if (flow.readFormat && t.readFormat == flow.readFormat && !flow.rows.empty()) {
            glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
            glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, flow.width, flow.height, flow.readFormat,
                            GL_UNSIGNED_BYTE, flow.rows.data());
            glPopClientAttrib();
        } else {
            t.capture(x, y);
        }
    }
}

// The hue turn in one pass. The turn's matrix is circulant: it is
// w0 t + w1 (g, b, r) + w2 (b, r, g) for the texel t = (r, g, b), with the
// three textures read by units 0-2, each adding w/2 times its texel (or
// |w|/2 times 1 - texel for a negative weight, the |w| taken off again by
// unit 3, which doubles the sum back); unit 4 applies gain and fade step.
void drawTurnedFlow(WarpState* s, const float gain[3], float turn, int edge, GLuint input, bool additive) {
    const Caps& caps = s->caps;
    const float c = std::cos(turn), sn = std::sin(turn) / std::sqrt(3.0f), a = (1.0f - c) / 3.0f;
    const float weight[3] = {c + a, a - sn, a + sn};
    const GLuint textures[3] = {s->history.name, s->turned[0].name, s->turned[1].name};
    float lifted = 0.0f;
    for (int k = 0; k < 3; ++k) {
        useUnit(caps, k, textures[k]);
        edgeMode(caps, edge);
        const float w = std::fabs(weight[k]) * 0.5f;
        const GLenum operand = weight[k] < 0.0f ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
        if (weight[k] < 0.0f) lifted += std::fabs(weight[k]);
        constantColour(w, w, w, 1.0f);
        if (k == 0)
            combineRgb(GL_MODULATE, GL_TEXTURE, operand, GL_CONSTANT);
        else
            combineRgb(GL_MODULATE_ADD_ATI, GL_TEXTURE, operand, GL_PREVIOUS, GL_SRC_COLOR, GL_CONSTANT,
                       GL_SRC_COLOR);
        combineAlpha(GL_REPLACE, k == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS);
    }
    useUnit(caps, 3, textures[0]);
    constantColour(lifted * 0.5f, lifted * 0.5f, lifted * 0.5f, 0.0f);
    combineRgb(GL_SUBTRACT, GL_PREVIOUS, GL_SRC_COLOR, GL_CONSTANT);
    combineAlpha(GL_REPLACE, GL_PREVIOUS);
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 2.0f);
    useUnit(caps, 4, textures[0]);
    constantColour(FADE_STEP, FADE_STEP, FADE_STEP, 0.0f);
    combineRgb(GL_MODULATE_SUBTRACT_ATI, GL_PREVIOUS, GL_SRC_COLOR, GL_CONSTANT, GL_SRC_COLOR,
               GL_PRIMARY_COLOR, GL_SRC_COLOR);
    combineAlpha(GL_REPLACE, GL_PREVIOUS);
    glColor4f(gain[0], gain[1], gain[2], 1.0f);
    const bool mixing = input && caps.units >= 6;
    if (mixing) mixInput(caps, 5, input, additive);
    caps.active(GL_TEXTURE0_ARB);
    drawMesh(s, 3);
    caps.active(GL_TEXTURE3_ARB);
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
    unitsDone(caps, mixing ? 6 : 5);
}

// The curve of brightness b and gamma g on a channel x: b (x + k x (1 - x)),
// the parabola through 0 and 1 that agrees with x ^ g at one half
// (k = 4 (0.5 ^ g - 0.5), -1 for g = 2, 0.83 for g = 0.5). As x times the
// line L(x) = p (1 - x) + q x it is two combiner units: unit 0 interpolates
// between the primary colour p and the constant q by the texel, unit 1
// multiplies by the texel again and scales by 1, 2 or 4 (p and q stay 0..1).
struct Curve {
    bool bent = false; // gamma is not 1: the two-unit curve; else brightness alone
    float p = 1.0f, q = 1.0f;
    float scale = 1.0f;
};

Curve curveOf(const WarpParams& p, const Caps& caps) {
    Curve c;
    const float b = oneFor0(p.brightness, 0.0f, 2.0f);
    const float g = oneFor0(p.gamma, 0.5f, 2.0f);
    const float k = g == 1.0f ? 0.0f : clampf(4.0f * (std::pow(0.5f, g) - 0.5f), -1.0f, 1.0f, 0.0f);
    c.bent = k != 0.0f && caps.units >= 2;
    const float top = c.bent ? b * std::max(1.0f + k, 1.0f) : b;
    c.scale = top <= 1.0f ? 1.0f : top <= 2.0f ? 2.0f : 4.0f;
    c.p = (c.bent ? b * (1.0f + k) : b) / c.scale;
    c.q = b / c.scale;
    return c;
}

// Draws the flow over the whole viewport through the curve, with texture
// coordinates s = sx x + 0.5, t = ty y + 0.5 for -1..1 (generated from the
// position on both units) and the given alpha.
void drawCurved(const WarpState* s, const Curve& c, float sx, float ty, float alpha) {
    const Caps& caps = s->caps;
    const GLuint flow = s->history.name;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, flow);
    planeCoords(sx, 0.5f, ty, 0.5f);
    if (c.bent) {
        glColor4f(c.p, c.p, c.p, alpha);
        constantColour(c.q, c.q, c.q, 1.0f);
        combineRgb(GL_INTERPOLATE, GL_CONSTANT, GL_SRC_COLOR, GL_PRIMARY_COLOR, GL_SRC_COLOR, GL_TEXTURE,
                   GL_SRC_COLOR);
        combineAlpha(GL_REPLACE, GL_PRIMARY_COLOR);
        glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
        useUnit(caps, 1, flow);
        planeCoords(sx, 0.5f, ty, 0.5f);
        combineRgb(GL_MODULATE, GL_PREVIOUS, GL_SRC_COLOR, GL_TEXTURE);
        combineAlpha(GL_REPLACE, GL_PREVIOUS);
        glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, c.scale);
        caps.active(GL_TEXTURE0_ARB);
    } else {
        glColor4f(c.q, c.q, c.q, alpha);
        combineRgb(GL_MODULATE, GL_TEXTURE, GL_SRC_COLOR, GL_PRIMARY_COLOR);
        combineAlpha(GL_REPLACE, GL_PRIMARY_COLOR);
        glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, c.scale);
    }
    glBegin(GL_QUADS);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(1.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
    unitsDone(caps, c.bent ? 2 : 1);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
}

void warpRender(ModuleDescriptor* m) {
    guardedVoid([&] {
        WarpState* s = state<WarpState>(m);
        if (!s) return;
        const bool inputUnder = s->inputUnder;
        s->inputUnder = false;
        s->caps.ask();
        const Caps& caps = s->caps;
        const WarpParams p = params<WarpParams>(m);
        GLint view[4] = {0, 0, 1, 1};
        glGetIntegerv(GL_VIEWPORT, view);
        const int width = std::min(std::max(static_cast<int>(view[2]), 1), 4096);
        const int height = std::min(std::max(static_cast<int>(view[3]), 1), 4096);
        int fw = width, fh = height;
        flowSize(p, caps, width, height, &fw, &fh);
        const bool smaller = fw != width || fh != height;

        const float speed = clampf(p.noisespeed, -10.0f, 10.0f, 0.0f);
        s->noiseClock = std::fmod(s->noiseClock + frameTime(m) * speed, 256.0f);
        const Motion motion = motionOf(p, aspect(m), s->noiseClock);
        const float decay = unit(p.decay);
        // Gains never set (all three 0, as a scene starts) keep the colours:
        // an unset WARP flows rather than going black every frame.
        const bool unset = p.red == 0.0f && p.green == 0.0f && p.blue == 0.0f;
        const float gain[3] = {unset ? decay : unit(p.red) * decay, unset ? decay : unit(p.green) * decay,
                               unset ? decay : unit(p.blue) * decay};
        float turn = angle(p.hue);
        turn = turn > PI ? turn - 2.0f * PI : turn < -PI ? turn + 2.0f * PI : turn;
        const char* mix = p.additive ? ADD : SCREEN;
        // The input lies drawn underneath, and the flow is mixed over it by
        // blending (screen mode and addition are symmetric), or it comes as a
        // texture (a smaller flow), mixed in by the flow's own pass. (Reading
        // the picture underneath back to mix it in the same way costs more on
        // a software renderer than the blend.) Without the combiners for it,
        // the texture is laid over the flow in a pass of its own.
        const bool takesTexture = resolutionOf(p) < 1.0f || !caps.anySize;
        const char* under = !takesTexture && inputUnder ? mix : "";
        const unsigned input = takesTexture ? inputTexture(m, 0) : 0u;

        SavedState saved;
        shaderSetup(m, under);
        flat();
        // Every channel written: a masked channel costs a software renderer
        // a read of the target (the flow's alpha means nothing).
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        placeMesh(s, fw, fh);
        const bool fresh = s->history.fit(fw, fh, caps.anySize);
        if (s->clear && !fresh) s->history.blacken();
        if (s->clear || fresh) s->turnedFresh = false; // the copies hold an older flow
        s->clear = false;
        const bool onePass = turn != 0.0f && turnInOnePass(caps) && s->turnedFresh;
        const bool turning = !onePass && turn != 0.0f && caps.dot3 && caps.units >= 3;
        const bool mixInPass = takesTexture && caps.combine3 && caps.units >= (onePass ? 6 : turning ? 4 : 2);
        edgeMode(caps, clampi(p.edge, 0, 2));
        if (smaller) glViewport(view[0], view[1], fw, fh);

        // Every vertex looks up where its point of the flow lay a frame ago.
        // Zoom, turn, stretch and shift alone are affine: the mesh's corners
        // carry them exactly, and the mesh is those two triangles.
        const bool affine =
            motion.zoomexp == 0.0f && motion.swirl == 0.0f && motion.ripple == 0.0f && motion.noise == 0.0f;
        const int row = GRID_X + 1;
        for (int j = 0; j <= GRID_Y; ++j)
            for (int i = 0; i <= GRID_X; ++i) {
                if (affine && (i % GRID_X || j % GRID_Y)) continue;
                const size_t k = static_cast<size_t>(j * row + i) * 2;
                float sx = 0.0f, sy = 0.0f;
                sourceOf(motion, s->positions[k], s->positions[k + 1], &sx, &sy);
                s->coords[k] = (sx + 1.0f) * 0.5f;
                s->coords[k + 1] = (sy + 1.0f) * 0.5f;
            }
        s->indices.clear();
        if (affine)
            for (int k : {0, GRID_X, row * GRID_Y + GRID_X, 0, row * GRID_Y + GRID_X, row * GRID_Y})
                s->indices.push_back(static_cast<GLushort>(k));
        else
            addBlock(s, 0, GRID_X, 0, GRID_Y, static_cast<float>(fw), static_cast<float>(fh));
        if (onePass)
            drawTurnedFlow(s, gain, turn, clampi(p.edge, 0, 2), mixInPass ? input : 0u, p.additive != 0);
        else
            drawFlow(s, gain, turning ? turn : 0.0f, mixInPass ? input : 0u, p.additive != 0);
        if (input && !mixInPass) {
            shaderSetup(m, mix);
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, input);
            textureColourOnly();
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
            quad(-1, -1, 1, 1);
            shaderFinish(m, mix);
        }
        glBindTexture(GL_TEXTURE_2D, s->history.name);
        s->history.capture(view[0], view[1]);
        // A turning flow keeps its turned copies with it for the next frame.
        s->turnedFresh = turn != 0.0f && turnInOnePass(caps);
        if (s->turnedFresh) captureTurned(s, view[0], view[1]);
        shaderFinish(m, under);
        if (smaller) glViewport(view[0], view[1], view[2], view[3]);

        // What it shows: the flow scaled up to the target and through the
        // curve, when either is needed, and the echo over it.
        const Curve curve = curveOf(p, caps);
        const float brightness = curve.q * curve.scale;
        if (!smaller && !curve.bent && brightness != 1.0f) {
            // Brightness alone scales what the target holds: a blend, no texture.
            const char* scale = brightness <= 1.0f ? "BC0" : "BC1";
            shaderSetup(m, scale);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            const float c = brightness <= 1.0f ? brightness : brightness - 1.0f;
            glColor4f(c, c, c, 1.0f);
            quad(-1, -1, 1, 1);
            shaderFinish(m, scale);
        } else if (smaller || curve.bent) {
            shaderSetup(m, "");
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glBindTexture(GL_TEXTURE_2D, s->history.name);
            edgeMode(caps, EDGE_CLAMP);
            drawCurved(s, curve, 0.5f, 0.5f, 1.0f);
            shaderFinish(m, "");
        }
        const float echo = unit(p.echo);
        if (echo > 0.0f) {
            const float zoom = oneFor0(p.echozoom, 0.5f, 2.0f);
            const int flip = clampi(p.echoflip, 0, 3);
            shaderSetup(m, OVER);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glBindTexture(GL_TEXTURE_2D, s->history.name);
            edgeMode(caps, clampi(p.edge, 0, 2));
            drawCurved(s, curve, (flip & 1 ? -0.5f : 0.5f) / zoom, (flip & 2 ? -0.5f : 0.5f) / zoom, echo);
            shaderFinish(m, OVER);
        }
    });
}

ModuleDescriptor descriptors[] = {
    ModuleType("WARP", warpRender)
        .keeps<WarpState>()
        .kill(warpKill)
        .reset(warpReset)
        .inputMode(warpInputMode),
};
const char* const layouts[] = {WARP_PARAMS(ZK_LAYOUT)};

} // namespace

ZK_EXPORTS(descriptors, layouts)
