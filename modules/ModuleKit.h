#pragma once
// Helpers shared by our module libraries: parameter records declared once,
// sanitising of whatever a scene stored, per-instance state, matrices and
// textured quads in OpenGL 1.x. Each library includes this and defines its
// module types.
#include "ZeltModule.h"

#ifdef _WIN32
#include <windows.h>
#else
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include "Guard.h"
#include "PictureCopy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// A parameter record is declared once as an X-list of (type, name): it makes
// the struct laid over the module's data block and the text that its header
// file must declare, which the tests compare with the header.
#define ZK_FIELD_float(n) float n;
#define ZK_FIELD_int(n) int32_t n;
#define ZK_FIELD_text(n) int32_t n[32];
#define ZK_FIELD(t, n) ZK_FIELD_##t(n)
#define ZK_LAYOUT_float(n) "float " #n ";"
#define ZK_LAYOUT_int(n) "int " #n ";"
#define ZK_LAYOUT_text(n) "int " #n "[32];"
#define ZK_LAYOUT(t, n) ZK_LAYOUT_##t(n)

namespace zk {

const float PI = 3.14159265f;

// v when it lies in lo..hi, the nearer bound when outside, def for NaN.
inline float clampf(float v, float lo, float hi, float def) {
    if (std::isnan(v)) return def;
    return v < lo ? lo : (v > hi ? hi : v);
}
inline int clampi(int32_t v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float unit(float v) { return clampf(v, 0.0f, 1.0f, 0.0f); }
// An angle reduced to -2pi..2pi so huge values keep their precision-free meaning.
inline float angle(float v) {
    if (!std::isfinite(v)) return 0.0f;
    return std::fmod(v, 2.0f * PI);
}

// The module's parameters copied out of the scene's data memory.
template <class P> P params(const ModuleDescriptor* m) {
    P p;
    std::memset(&p, 0, sizeof p);
    if (m && m->data) std::memcpy(&p, m->data, sizeof p);
    return p;
}

// A text parameter (one character per word, ended by a 0 word) as a C string.
inline void text(const int32_t* words, char* out, int capacity) {
    int n = 0;
    for (; n < 31 && n < capacity - 1 && words[n] != 0; ++n) {
        const unsigned char c = static_cast<unsigned char>(words[n] & 0xff);
        out[n] = (c < 32 || c == 127) ? '_' : static_cast<char>(c);
    }
    out[n] = 0;
}

// The sound block, or a block of silence when the engine has none.
inline const float* sound(const ModuleDescriptor* m) {
    static const float silence[ZELT_SOUND_FLOATS] = {};
    return (m && m->api && m->api->sound) ? m->api->sound : silence;
}
// A sound value made safe to draw with: finite and within -limit..limit.
inline float soundValue(const ModuleDescriptor* m, int index, float limit) {
    return clampf(sound(m)[index], -limit, limit, 0.0f);
}
inline float frameTime(const ModuleDescriptor* m) {
    return (m && m->api) ? clampf(m->api->frameTime, 0.0f, 0.1f, 0.0f) : 0.0f;
}
inline float timeNow(const ModuleDescriptor* m) {
    return (m && m->api) ? clampf(m->api->time, 0.0f, 1.0e6f, 0.0f) : 0.0f;
}
inline float aspect(const ModuleDescriptor* m) {
    return (m && m->api) ? clampf(m->api->aspect, 0.1f, 10.0f, 1.0f) : 1.0f;
}

// Per-instance state lives behind the descriptor copy's reserved word, which
// the engine never reads.
template <class S> S* state(ModuleDescriptor* m) { return m ? static_cast<S*>(m->reserved56) : nullptr; }
template <class S> bool createState(ModuleDescriptor* m) {
    if (!m) return false;
    S* s = new (std::nothrow) S();
    m->reserved56 = s;
    return s != nullptr;
}
template <class S> void destroyState(ModuleDescriptor* m) {
    if (!m) return;
    delete static_cast<S*>(m->reserved56);
    m->reserved56 = nullptr;
}

inline void shaderSetup(ModuleDescriptor* m, const char* text) {
    if (m && m->api && m->api->shaderSetup) m->api->shaderSetup(m, text);
}
inline void shaderFinish(ModuleDescriptor* m, const char* text) {
    if (m && m->api && m->api->shaderFinish) m->api->shaderFinish(m, text);
}
inline unsigned inputTexture(ModuleDescriptor* m, int index) {
    return (m && m->api && m->api->inputTexture) ? m->api->inputTexture(m, index) : 0u;
}

// The module's drawing state is saved on entry and restored on exit, so what
// draws after it finds the state it left.
struct SavedState {
    SavedState() {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glMatrixMode(GL_TEXTURE);
        glPushMatrix();
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
    }
    ~SavedState() {
        glMatrixMode(GL_TEXTURE);
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glPopAttrib();
    }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;
};

// Projection and model-view for 2-D drawing in -1..1 on both axes.
inline void flat() {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// A perspective projection (as gluPerspective) with an identity model-view.
inline void perspective(float fovyDegrees, float aspectRatio, float zNear, float zFar) {
    const float top = zNear * std::tan(fovyDegrees * PI / 360.0f);
    const float right = top * aspectRatio;
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-right, right, -top, top, zNear, zFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// One quad from (x0, y0) to (x1, y1) with texture coordinates s0..s1, t0..t1.
inline void quad(float x0, float y0, float x1, float y1, float s0 = 0, float t0 = 0, float s1 = 1,
                 float t1 = 1) {
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex2f(x0, y0);
    glTexCoord2f(s1, t0);
    glVertex2f(x1, y0);
    glTexCoord2f(s1, t1);
    glVertex2f(x1, y1);
    glTexCoord2f(s0, t1);
    glVertex2f(x0, y1);
    glEnd();
}

// A colour from a hue 0..1 (wrapping) at full saturation and value.
inline void hue(float h, float* rgb) {
    h = std::isfinite(h) ? h - std::floor(h) : 0.0f;
    const float x = h * 6.0f;
    rgb[0] = unit(std::fabs(x - 3.0f) - 1.0f);
    rgb[1] = unit(2.0f - std::fabs(x - 2.0f));
    rgb[2] = unit(2.0f - std::fabs(x - 4.0f));
}

// A texture named by a text parameter, loaded through the engine and
// reloaded when the scene changes the name. Released in kill.
struct NamedTexture {
    char name[32] = {};
    unsigned texture = 0;

    unsigned use(ModuleDescriptor* m, const int32_t* words) {
        char wanted[32];
        text(words, wanted, sizeof wanted);
        if (std::strcmp(wanted, name) == 0) return texture;
        release(m);
        std::memcpy(name, wanted, sizeof name);
        if (name[0] && m && m->api && m->api->loadTexture) texture = m->api->loadTexture(m, name);
        return texture;
    }
    void release(ModuleDescriptor* m) {
        if (name[0] && m && m->api && m->api->unloadTexture) m->api->unloadTexture(m, name);
        name[0] = 0;
        texture = 0;
    }
};

// A shared texture's minifying filter changed for one module's drawing and
// put back when it goes (the texture library's textures serve every module);
// with onlyFrom, only a texture that has that filter is changed.
class TextureMinFilter {
  public:
    TextureMinFilter(unsigned texture, GLint filter, GLint onlyFrom = 0) : texture_(texture) {
        if (!texture_) return;
        glBindTexture(GL_TEXTURE_2D, texture_);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &old_);
        if (onlyFrom && old_ != onlyFrom) {
            old_ = 0;
            return;
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    }
    ~TextureMinFilter() {
        if (!texture_ || !old_) return;
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, old_);
    }
    TextureMinFilter(const TextureMinFilter&) = delete;
    TextureMinFilter& operator=(const TextureMinFilter&) = delete;

  private:
    unsigned texture_;
    GLint old_ = 0;
};

// glActiveTextureARB, from the driver at run time on Windows.
typedef void(APIENTRYP ActiveTextureFn)(GLenum);
inline ActiveTextureFn activeTexture() {
#ifdef _WIN32
    return reinterpret_cast<ActiveTextureFn>(
        reinterpret_cast<void*>(wglGetProcAddress("glActiveTextureARB")));
#else
    return &glActiveTextureARB;
#endif
}

// glClientActiveTextureARB (which unit's texture coordinate array the array
// calls set), from the driver at run time on Windows.
inline ActiveTextureFn clientActiveTexture() {
#ifdef _WIN32
    return reinterpret_cast<ActiveTextureFn>(
        reinterpret_cast<void*>(wglGetProcAddress("glClientActiveTextureARB")));
#else
    return &glClientActiveTextureARB;
#endif
}

// How many texture units the multitexture extension offers: 1 without it
// (active, from activeTexture(), is null).
inline int textureUnits(ActiveTextureFn active) {
    if (!active) return 1;
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    return units > 0 ? units : 1;
}

// The active unit's texture combiner: the colour is mode(source0, source1,
// source2) of the sources with their operands, the alpha its own mode of
// sources' alphas.
inline void combineRgb(GLenum mode, GLenum source0, GLenum operand0 = GL_SRC_COLOR,
                       GLenum source1 = GL_PREVIOUS, GLenum operand1 = GL_SRC_COLOR,
                       GLenum source2 = GL_CONSTANT, GLenum operand2 = GL_SRC_ALPHA) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, static_cast<GLint>(mode));
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, static_cast<GLint>(source0));
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, static_cast<GLint>(operand0));
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, static_cast<GLint>(source1));
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, static_cast<GLint>(operand1));
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, static_cast<GLint>(source2));
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, static_cast<GLint>(operand2));
}
// The active unit's constant colour (GL_CONSTANT in its combiner).
inline void constantColour(float r, float g, float b, float a) {
    const GLfloat c[4] = {r, g, b, a};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
}
inline void combineAlpha(GLenum mode, GLenum source0, GLenum source1 = GL_CONSTANT) {
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, static_cast<GLint>(mode));
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, static_cast<GLint>(source0));
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, static_cast<GLint>(source1));
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
}
// Input pictures are drawn with their colour times the current colour and the
// current colour's alpha alone: render textures may carry any alpha.
inline void textureColourOnly() {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PRIMARY_COLOR);
}

// The texture bound to the active unit becomes black, width x height,
// filtered linearly and clamped at its edges: RGB, or for pictures read back
// in readFormat (pictureReadFormat) laid out as they come.
inline void blackTexture(int width, int height, GLenum readFormat = 0) {
    const int channels = readFormat ? 4 : 3;
    std::vector<unsigned char> black(static_cast<size_t>(width) * height * channels, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (readFormat)
        pictureTexture(width, height, readFormat, black.data());
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, black.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Texture coordinates of the active unit generated from the object position:
// s = sScale x + sOffset, t = tScale y + tOffset.
inline void planeCoords(float sScale, float sOffset, float tScale, float tOffset) {
    const GLfloat planeS[4] = {sScale, 0.0f, 0.0f, sOffset};
    const GLfloat planeT[4] = {0.0f, tScale, 0.0f, tOffset};
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGenfv(GL_S, GL_OBJECT_PLANE, planeS);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, planeT);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
}

// The current context names the extension (a whole word of GL_EXTENSIONS).
inline bool glHasExtension(const char* extension) {
    const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const size_t length = std::strlen(extension);
    for (const char* at = all; at && (at = std::strstr(at, extension)) != nullptr; at += length)
        if ((at == all || at[-1] == ' ') && (at[length] == ' ' || at[length] == 0)) return true;
    return false;
}

// The current context's version is at least major.minor, or it names the
// extension that brought the feature.
inline bool glHas(int major, int minor, const char* extension) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version) {
        const int have = std::atoi(version);
        const char* dot = std::strchr(version, '.');
        const int haveMinor = dot ? std::atoi(dot + 1) : 0;
        if (have > major || (have == major && haveMinor >= minor)) return true;
    }
    return glHasExtension(extension);
}

// The size of the target being drawn into.
inline void viewportSize(int* width, int* height) {
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, v);
    *width = v[2] > 0 ? v[2] : 1;
    *height = v[3] > 0 ? v[3] : 1;
}

// A clear that writes alpha too. The engine leaves alpha masked for modules,
// and on a frame buffer that has alpha bits a clear with a channel masked is
// drawn as a quad over the whole buffer, a full-screen pass on a software
// renderer, where a plain clear is a fill. The player's window has no alpha
// bits, and a cleared picture is opaque either way.
inline void clearWritingAlpha(GLbitfield buffers) {
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glColorMask(mask[0], mask[1], mask[2], GL_TRUE);
    glClear(buffers);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
}

// Clears the given buffers (glClear bits) of the target's rectangle only: the
// viewport, within the scissor box when one is set. A render target is a
// corner of the window's buffers, so a plain glClear would wipe the rest of
// the window too. The scissor state is given back.
inline void clearViewport(GLbitfield buffers) {
    GLint view[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, view);
    GLint box[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLint x0 = view[0], y0 = view[1], x1 = view[0] + view[2], y1 = view[1] + view[3];
    if (scissor) { // a quad would be cut by both
        x0 = std::max(x0, box[0]);
        y0 = std::max(y0, box[1]);
        x1 = std::min(x1, box[0] + box[2]);
        y1 = std::min(y1, box[1] + box[3]);
    }
    glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
    glEnable(GL_SCISSOR_TEST);
    clearWritingAlpha(buffers);
    glScissor(box[0], box[1], box[2], box[3]);
    if (!scissor) glDisable(GL_SCISSOR_TEST);
}

inline int powerOfTwoAtLeast(int v) {
    int p = 16;
    while (p < v && p < 4096)
        p *= 2;
    return p;
}

// A module's own texture for a picture copied from its target: the picture
// lies in the lower left (OpenGL 1.x drivers want power-of-two sizes), black
// around it. Release it in kill.
struct CornerTexture {
    GLuint name = 0;
    int width = 0; // the picture's size
    int height = 0;
    int texWidth = 0; // the texture's
    int texHeight = 0;
    bool exactSize = false;          // made the picture's own size
    GLenum readFormat = 0;           // pictureReadFormat() when it was made
    std::vector<unsigned char> rows; // a picture read back, on its way to the texture

    // Binds it for a width x height picture; a new size makes it anew, all
    // black, so nothing of an earlier size lies around the part in use.
    // exact makes the texture the picture's own size (for renderers with
    // textures of any size), so the picture fills it and can wrap at its
    // edges. True when it was made anew.
    bool fit(int w, int h, bool exact = false) {
        if (!name) glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        if (width == w && height == h && texWidth && exactSize == exact) return false;
        width = w;
        height = h;
        exactSize = exact;
        texWidth = exact ? w : powerOfTwoAtLeast(w);
        texHeight = exact ? h : powerOfTwoAtLeast(h);
        readFormat = pictureReadFormat();
        blacken();
        return true;
    }
    // The bound texture all black again, in its layout.
    void blacken() { blackTexture(texWidth, texHeight, readFormat); }
    // Copies the width x height picture whose lower left corner lies at (x, y)
    // of the window into the corner of the texture, bound by fit, the
    // cheaper way for the renderer (pictureReadFormat).
    void capture(int x, int y) { copyPictureInto(x, y, width, height, readFormat, rows); }
    // The picture's share of the texture, across and up.
    float s() const { return texWidth ? static_cast<float>(width) / texWidth : 0.0f; }
    float t() const { return texHeight ? static_cast<float>(height) / texHeight : 0.0f; }
    void release() {
        if (name) glDeleteTextures(1, &name);
        *this = CornerTexture();
    }
};

} // namespace zk

// The descriptors of a library's table: a name and a render function; the
// rest does nothing (start succeeds) until set.
//
//     zk::ModuleType("SCOPE", scopeRender),
//     zk::ModuleType("SPECTRUM", spectrumRender).keeps<SpectrumState>().reset(spectrumReset),
namespace zk {
inline void doNothing(ModuleDescriptor*) {}
inline int32_t succeed(ModuleDescriptor*) { return 1; }
template <class S> int32_t startState(ModuleDescriptor* m) {
    try {
        return createState<S>(m) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
template <class S> void killState(ModuleDescriptor* m) { destroyState<S>(m); }
// A reset that starts the state afresh.
template <class S> void freshState(ModuleDescriptor* m) {
    if (S* s = state<S>(m)) *s = S();
}

class ModuleType {
  public:
    ModuleType(const char* name, void (*render)(ModuleDescriptor*)) {
        std::memset(&d_, 0, sizeof d_);
        std::strncpy(d_.name, name, ZELT_MODULE_NAME_MAX);
        d_.bind = doNothing;
        d_.start = succeed;
        d_.kill = doNothing;
        d_.render = render;
        d_.reset = doNothing;
    }
    // Per-instance state S, made by start and deleted by kill.
    template <class S> ModuleType& keeps() {
        d_.start = startState<S>;
        d_.kill = killState<S>;
        return *this;
    }
    ModuleType& start(int32_t (*f)(ModuleDescriptor*)) {
        d_.start = f;
        return *this;
    }
    ModuleType& kill(void (*f)(ModuleDescriptor*)) {
        d_.kill = f;
        return *this;
    }
    ModuleType& reset(void (*f)(ModuleDescriptor*)) {
        d_.reset = f;
        return *this;
    }
    ModuleType& inputMode(int32_t (*f)(ModuleDescriptor*, int32_t)) {
        d_.inputMode = f;
        return *this;
    }
    operator ModuleDescriptor() const { return d_; }

  private:
    ModuleDescriptor d_;
};

// Input modes: input 0 only, or inputs 0 and 1, taken as textures.
inline int32_t firstInputAsTexture(ModuleDescriptor*, int32_t input) {
    return input == 0 ? ZELT_INPUT_TEXTURE : ZELT_INPUT_NONE;
}
inline int32_t twoInputsAsTextures(ModuleDescriptor*, int32_t input) {
    return (input == 0 || input == 1) ? ZELT_INPUT_TEXTURE : ZELT_INPUT_NONE;
}
} // namespace zk

// The two exports of a library, from its table of descriptors and the
// layouts of their parameters, one for one.
#define ZK_EXPORTS(descriptors, layouts)                                                                     \
    static_assert(sizeof(descriptors) / sizeof(descriptors[0]) == sizeof(layouts) / sizeof(layouts[0]),      \
                  "one layout per module type");                                                             \
    extern "C" ZELT_MODULE_EXPORT intptr_t getModule(int32_t index) {                                        \
        if (index == -1) return ZELT_MODULE_INTERFACE;                                                       \
        const int count = static_cast<int>(sizeof(descriptors) / sizeof(descriptors[0]));                    \
        if (index < 0 || index >= count) return 0;                                                           \
        return reinterpret_cast<intptr_t>(&descriptors[index]);                                              \
    }                                                                                                        \
    extern "C" ZELT_MODULE_EXPORT const char* zeltModuleLayout(int32_t index) {                              \
        const int count = static_cast<int>(sizeof(layouts) / sizeof(layouts[0]));                            \
        return (index >= 0 && index < count) ? layouts[index] : nullptr;                                     \
    }
