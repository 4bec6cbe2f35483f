/*
 * Applies and undoes fixed-function GL state described by a short text. Commands are separated by
 * ';', each a letter followed by its parameter characters. shaderSetup first restores a default
 * state and then runs each command's setup. shaderFinish runs each command's undo. A ShaderRun
 * carries the first error and four floats shared by the commands. Each command begins with check,
 * so a recorded error is thrown before the next command, or at the end.
 */
#include "scene/ShaderSetup.h"

#include "core/GlError.h"
#include "core/ZeltException.h"
#include "render/ZeltGl.h"

#include <cstdio>
#include <cstring>
#include <string>

#ifndef GL_TEXTURE_FILTER_CONTROL
// Defines these enums when the GL header does not provide them.
#define GL_TEXTURE_FILTER_CONTROL 0x8500
#endif
#ifndef GL_TEXTURE_LOD_BIAS
#define GL_TEXTURE_LOD_BIAS 0x8501
#endif

namespace {

// One accepted parameter character and the GL enum it selects.
struct EnumEntry {
    char c;
    GLenum value;
};

struct EnumTable {
    const EnumEntry* entries;
    int count;
};

// Source and destination tables differ: C and c mean the destination color for sources and the
// source color for destinations, and S exists only for sources.
const EnumEntry kBlendSrc[] = {{'0', GL_ZERO},
                               {'1', GL_ONE},
                               {'C', GL_DST_COLOR},
                               {'c', GL_ONE_MINUS_DST_COLOR},
                               {'A', GL_SRC_ALPHA},
                               {'a', GL_ONE_MINUS_SRC_ALPHA},
                               {'D', GL_DST_ALPHA},
                               {'d', GL_ONE_MINUS_DST_ALPHA},
                               {'S', GL_SRC_ALPHA_SATURATE}};
const EnumEntry kBlendDst[] = {{'0', GL_ZERO},      {'1', GL_ONE},
                               {'C', GL_SRC_COLOR}, {'c', GL_ONE_MINUS_SRC_COLOR},
                               {'A', GL_SRC_ALPHA}, {'a', GL_ONE_MINUS_SRC_ALPHA},
                               {'D', GL_DST_ALPHA}, {'d', GL_ONE_MINUS_DST_ALPHA}};
const EnumEntry kCoord[] = {{'S', GL_S}, {'T', GL_T}, {'R', GL_R}, {'Q', GL_Q}};
const EnumEntry kGenMode[] = {{'O', GL_OBJECT_LINEAR}, {'E', GL_EYE_LINEAR}, {'S', GL_SPHERE_MAP}};
const EnumEntry kGenPlane[] = {{'O', GL_OBJECT_PLANE}, {'E', GL_EYE_PLANE}};
const EnumEntry kCull[] = {{'F', GL_FRONT}, {'B', GL_BACK}};

// Deduces the array length, so a table's count always matches its entries.
template <int N> EnumTable table(const EnumEntry (&e)[N]) { return EnumTable{e, N}; }

// One setup or finish call: the text being processed, the first error and
// the floats that commands read (kept from one command to the next).
class ShaderRun {
  public:
    ShaderRun(const char* name, const char* text, bool setup)
        : name_(name ? name : ""), text_(text), setup_(setup) {}

    // Keeps only the first error. The text holds the message, the offending character when
    // nonzero, the whole command text and the name, and is cut to 511 characters.
    void record(const char* message, char c) {
        if (failed_) return;
        std::string e = std::string(message) + " [";
        if (c) e += std::string(1, c) + "]";
        if (text_) e += std::string(" <") + text_ + ">" + name_;
        if (e.size() > 511) e.resize(511);
        error_ = e;
        failed_ = true;
    }
    void check() const {
        if (failed_)
            throw ZeltException(setup_ ? "shaderSetup Error:" : "shaderFinish Error:", error_.c_str());
    }
    // An unknown character yields 0 and records the allowed characters, e.g. "<FB>" for cull.
    GLenum lookup(const EnumTable& t, char c) {
        for (int i = 0; i < t.count; ++i)
            if (t.entries[i].c == c) return t.entries[i].value;
        std::string msg = "Invalid ENUM character, Must be one of <";
        for (int i = 0; i < t.count; ++i)
            msg += t.entries[i].c;
        msg += ">";
        record(msg.c_str(), c);
        return 0;
    }
    // Reads one base-36 digit, upper and lower case alike: '7' gives 7 and 'b' gives 11; anything
    // else records an error and gives 0.
    int number(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
        if (c >= 'a' && c <= 'z') return c - 'a' + 10;
        record("This character doesn't translate to a proper number", c);
        return 0;
    }
    const char* name() const { return name_; }
    // Kept across commands: after "C1,2,3,4", the command "PSO5" reads only 5 and sets the plane
    // to {5, 2, 3, 0}.
    float f[4] = {0, 0, 0, 0};

  private:
    const char* name_;
    const char* text_;
    bool setup_;
    bool failed_ = false;
    std::string error_;
};

// Maps a coordinate to its enable capability; a coordinate that failed to look up gives 0.
GLenum genCap(GLenum coord) {
    switch (coord) {
    case GL_S:
        return GL_TEXTURE_GEN_S;
    case GL_T:
        return GL_TEXTURE_GEN_T;
    case GL_R:
        return GL_TEXTURE_GEN_R;
    case GL_Q:
        return GL_TEXTURE_GEN_Q;
    default:
        return 0;
    }
}

void setupCommand(ShaderRun& r, char letter, const char* p, int n, int count, const unsigned* textures) {
    switch (letter) {
    case 'A':
        glColorMask(1, 1, 1, 1);
        break;
    case 'B': {
        if (n != 2) r.record("Expecting 2 characters", letter);
        // "BAa" selects GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA.
        GLenum src = r.lookup(table(kBlendSrc), n > 0 ? p[0] : 0);
        GLenum dst = r.lookup(table(kBlendDst), n > 1 ? p[1] : 0);
        glEnable(GL_BLEND);
        glBlendFunc(src, dst);
        break;
    }
    case 'G': {
        if (n != 2) r.record("Expecting 2 characters", letter);
        GLenum coord = r.lookup(table(kCoord), n > 0 ? p[0] : 0);
        GLenum mode = r.lookup(table(kGenMode), n > 1 ? p[1] : 0);
        glEnable(genCap(coord));
        glTexGeni(coord, GL_TEXTURE_GEN_MODE, static_cast<GLint>(mode));
        break;
    }
    case 'C':
        if (n <= 2)
            r.record("Expecting more than 2 characters", letter);
        else
            std::sscanf(p, "%f,%f,%f,%f", &r.f[0], &r.f[1], &r.f[2], &r.f[3]);
        // The color is set even when parsing was skipped, using the floats kept from earlier
        // commands.
        glColor4f(r.f[0], r.f[1], r.f[2], r.f[3]);
        break;
    case 'P': {
        if (n <= 2) r.record("Expecting more than 2 characters", letter);
        GLenum coord = r.lookup(table(kCoord), n > 0 ? p[0] : 0);
        GLenum plane = r.lookup(table(kGenPlane), n > 1 ? p[1] : 0);
        // Parameters after the coordinate and plane characters are comma-separated floats; floats
        // not read keep their earlier values.
        if (n > 2) std::sscanf(p + 2, "%f,%f,%f", &r.f[0], &r.f[1], &r.f[2]);
        const GLfloat v[4] = {r.f[0], r.f[1], r.f[2], 0.0f};
        glTexGenfv(coord, plane, v);
        break;
    }
    case 'D':
        if (n != 0) r.record("Expecting no Parameters", letter);
        glEnable(GL_DEPTH_TEST);
        // D also clears the depth buffer; d only enables the test.
        glClear(GL_DEPTH_BUFFER_BIT);
        break;
    case 'd':
        if (n != 0) r.record("Expecting no Parameters", letter);
        glEnable(GL_DEPTH_TEST);
        break;
    case 'F': {
        if (n != 1) r.record("Expecting 1 character (F or B)", letter);
        GLenum face = r.lookup(table(kCull), n > 0 ? p[0] : 0);
        glEnable(GL_CULL_FACE);
        glCullFace(face);
        break;
    }
    case 'L':
        if (n < 1)
            r.record("Expecting a floating point parameter", letter);
        else
            std::sscanf(p, "%f", &r.f[0]);
        glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, r.f[0]);
        break;
    case 'T': {
        if (n != 1) r.record("Expecting 1 character", letter);
        // "T0" binds textures[0], and "Ta" binds textures[10] when count exceeds 10.
        int t = r.number(n > 0 ? p[0] : '0');
        glEnable(GL_TEXTURE_2D);
        // A number outside the list binds no texture of it (never reads past the list).
        if (t < 0 || t >= count || !textures) {
            r.record("Texture number not in a valid range", 0);
            glBindTexture(GL_TEXTURE_2D, 0);
        } else {
            glBindTexture(GL_TEXTURE_2D, textures[t]);
        }
        break;
    }
    case 'W':
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        // Without a parameter, only the wireframe mode is set, not the line width.
        if (n > 0) {
            std::sscanf(p, "%f", &r.f[0]);
            glLineWidth(r.f[0]);
        }
        break;
    default:
        r.record("Unknown Symbol", letter);
    }
}

// Each case undoes the matching setup command. C and P leave nothing to undo. G must repeat its
// coordinate character to know which generation to disable.
void finishCommand(ShaderRun& r, char letter, const char* p, int n) {
    switch (letter) {
    case 'A':
        glColorMask(1, 1, 1, 0);
        break;
    case 'B':
        glDisable(GL_BLEND);
        break;
    case 'G':
        glDisable(genCap(r.lookup(table(kCoord), n > 0 ? p[0] : 0)));
        break;
    case 'C':
    case 'P':
        break;
    case 'D':
    case 'd':
        glDisable(GL_DEPTH_TEST);
        break;
    case 'F':
        glDisable(GL_CULL_FACE);
        break;
    case 'L':
        glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, 0.0f);
        break;
    case 'T':
        glDisable(GL_TEXTURE_2D);
        break;
    case 'W':
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glLineWidth(1.0f);
        break;
    default:
        r.record("Unknown Symbol", letter);
    }
}

// Walks the commands of text. An empty command (";;" or a trailing ';') has
// no letter and is passed over.
template <typename F> void eachCommand(ShaderRun& r, const char* text, F&& run) {
    const char* s = text;
    while (*s) {
        r.check();
        const char* end = std::strchr(s, ';');
        if (!end) end = s + std::strlen(s);
        // An empty command is skipped; e.g. "BAa;;D" runs B with "Aa", then D with no parameters.
        if (end > s) {
            std::string params(s + 1, end);
            run(*s, params.c_str(), static_cast<int>(params.size()));
        }
        // Stops at the terminator when no ';' follows.
        s = *end ? end + 1 : end;
    }
    r.check();
}

} // namespace

void shaderSetup(const char* name, const char* text, int count, const unsigned* textures) {
    ShaderRun r(name, text, true);
    glErrorText("before shaderStart", r.name());
    // Starts every setup from the same state: depth test off with LEQUAL, culling, texturing and
    // blending off, alpha blending chosen, alpha writes masked, color white.
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColorMask(1, 1, 1, 0);
    glColor4f(1, 1, 1, 1);
    glErrorText("in shaderSetup Start", r.name());
    if (!text) return;
    eachCommand(r, text, [&](char letter, const char* p, int n) {
        setupCommand(r, letter, p, n, count, textures);
        const char l[2] = {letter, 0};
        // Uses the command letter as the context, so a GL error is blamed on the command that
        // caused it.
        glErrorText("during shaderSetup", l);
    });
    glErrorText("in shaderSetup", r.name());
}

// The count is unused; undoing needs no texture list.
void shaderFinish(const char* name, const char* text, int) {
    ShaderRun r(name, text, false);
    glErrorText("before shaderFinish", r.name());
    if (text)
        eachCommand(r, text, [&](char letter, const char* p, int n) { finishCommand(r, letter, p, n); });
    glErrorText("in shaderFinish", r.name());
}
