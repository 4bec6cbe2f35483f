/*
 * Tests shaderSetup and shaderFinish, which read a text of letter commands separated by semicolons
 * and set or undo fixed-function OpenGL state, using a small offscreen GL context. SetUp leaves a
 * state that the base state must undo, the setup and finish wrappers turn a thrown exception into
 * its text, and each Probe pairs a lambda that reads one value of GL state with the float it
 * should hold. The cases cover the base state of an empty text, each command's effect, finish
 * undoing the same text, the messages for malformed commands, and how far a failing text gets
 * before it stops.
 */
#include "scene/ShaderSetup.h"

#include "core/ZeltException.h"
#include "tests/render/GlTestContext.h"
#include "render/ZeltGl.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#ifndef GL_TEXTURE_FILTER_CONTROL
// GL_TEXTURE_FILTER_CONTROL and GL_TEXTURE_LOD_BIAS are defined here when the GL headers lack
// them, so that lodBias still compiles.
#define GL_TEXTURE_FILTER_CONTROL 0x8500
#endif
#ifndef GL_TEXTURE_LOD_BIAS
#define GL_TEXTURE_LOD_BIAS 0x8501
#endif

namespace {

// One piece of GL state read back, as a float.
struct Probe {
    const char* name;
    std::function<float()> read;
    float expected;
};

float enabled(GLenum cap) { return glIsEnabled(cap) ? 1.0f : 0.0f; }
// The buffer has four entries because some queries return more than one value; GL_POLYGON_MODE,
// for example, returns two, front and back.
float integer(GLenum pname, int index = 0) {
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(pname, v);
    return static_cast<float>(v[index]);
}
float real(GLenum pname, int index = 0) {
    GLfloat v[4] = {0, 0, 0, 0};
    glGetFloatv(pname, v);
    return v[index];
}
float alphaMask() {
    GLboolean m[4];
    // The fourth flag of the colour write mask is alpha.
    glGetBooleanv(GL_COLOR_WRITEMASK, m);
    return m[3] ? 1.0f : 0.0f;
}
float genMode(GLenum coord) {
    GLint v = 0;
    glGetTexGeniv(coord, GL_TEXTURE_GEN_MODE, &v);
    return static_cast<float>(v);
}
float genPlane(GLenum coord, GLenum plane, int index) {
    GLfloat v[4] = {0, 0, 0, 0};
    glGetTexGenfv(coord, plane, v);
    return v[index];
}
float lodBias() {
    GLfloat v = 0;
    glGetTexEnvfv(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, &v);
    return v;
}
float polygonMode() { return integer(GL_POLYGON_MODE); }

class ShaderSetupTest : public ::testing::Test {
  protected:
    // Without a working context no GL call would mean anything, so the test stops here.
    void SetUp() override {
        ASSERT_TRUE(gl.ok());
        glGenTextures(2, textures);
        // A state the base state must undo.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        glEnable(GL_CULL_FACE);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glColorMask(1, 1, 1, 1);
        glColor4f(0, 0, 0, 0);
    }
    void TearDown() override {
        glDeleteTextures(2, textures);
        // GL errors are drained so that errors left by one test cannot fail the next test's final
        // glGetError check.
        while (glGetError() != GL_NO_ERROR)
            continue;
    }
    // The exception's text, "" when none.
    std::string setup(const char* text, int count = 2) {
        try {
            shaderSetup("TEST", text, count, textures);
        } catch (const ZeltException& e) {
            return e.text();
        }
        return "";
    }
    std::string finish(const char* text) {
        try {
            shaderFinish("TEST", text, 2);
        } catch (const ZeltException& e) {
            return e.text();
        }
        return "";
    }
    void expectState(const std::vector<Probe>& probes) {
        for (const Probe& p : probes) {
            SCOPED_TRACE(p.name);
            EXPECT_FLOAT_EQ(p.read(), p.expected);
        }
        // A command that makes an invalid GL call fails its case here even when every probed value
        // is right.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    GlTestContext gl{64, 64};
    GLuint textures[2] = {0, 0};
};

TEST_F(ShaderSetupTest, EmptyTextGivesTheBaseState) {
    EXPECT_EQ(setup(""), "");
    // The base state turns depth testing and blending off but still sets the depth function to
    // LEQUAL, sets the alpha blend function, disables alpha writes and sets the colour to opaque
    // white.
    expectState({
        {"depth test", [] { return enabled(GL_DEPTH_TEST); }, 0},
        {"depth function", [] { return integer(GL_DEPTH_FUNC); }, GL_LEQUAL},
        {"culling", [] { return enabled(GL_CULL_FACE); }, 0},
        {"texturing", [] { return enabled(GL_TEXTURE_2D); }, 0},
        {"blending", [] { return enabled(GL_BLEND); }, 0},
        {"blend source", [] { return integer(GL_BLEND_SRC); }, GL_SRC_ALPHA},
        {"blend destination", [] { return integer(GL_BLEND_DST); }, GL_ONE_MINUS_SRC_ALPHA},
        {"alpha written", alphaMask, 0},
        {"colour red", [] { return real(GL_CURRENT_COLOR, 0); }, 1},
        {"colour alpha", [] { return real(GL_CURRENT_COLOR, 3); }, 1},
    });
}

TEST_F(ShaderSetupTest, CommandsSetTheirState) {
    struct Case {
        const char* text;
        std::vector<Probe> probes;
    };
    // The texture name is copied into a local so that the T1 case's lambda can capture it by
    // value.
    const GLuint second = textures[1];
    const Case cases[] = {
        {"BAa;T0;D",
         {{"blending", [] { return enabled(GL_BLEND); }, 1},
          {"source", [] { return integer(GL_BLEND_SRC); }, GL_SRC_ALPHA},
          {"destination", [] { return integer(GL_BLEND_DST); }, GL_ONE_MINUS_SRC_ALPHA},
          {"texturing", [] { return enabled(GL_TEXTURE_2D); }, 1},
          {"bound", [] { return integer(GL_TEXTURE_BINDING_2D); }, static_cast<float>(textures[0])},
          {"depth test", [] { return enabled(GL_DEPTH_TEST); }, 1}}},
        {"BCc",
         {{"source", [] { return integer(GL_BLEND_SRC); }, GL_DST_COLOR},
          {"destination", [] { return integer(GL_BLEND_DST); }, GL_ONE_MINUS_SRC_COLOR}}},
        {"BS1",
         {{"source", [] { return integer(GL_BLEND_SRC); }, GL_SRC_ALPHA_SATURATE},
          {"destination", [] { return integer(GL_BLEND_DST); }, GL_ONE}}},
        {"A", {{"alpha written", alphaMask, 1}}},
        {"GSE",
         {{"generation", [] { return enabled(GL_TEXTURE_GEN_S); }, 1},
          {"mode", [] { return genMode(GL_S); }, GL_EYE_LINEAR}}},
        {"GTS", {{"mode", [] { return genMode(GL_T); }, GL_SPHERE_MAP}}},
        {"C0.5,0.25,1,0.75",
         {{"red", [] { return real(GL_CURRENT_COLOR, 0); }, 0.5f},
          {"green", [] { return real(GL_CURRENT_COLOR, 1); }, 0.25f},
          {"alpha", [] { return real(GL_CURRENT_COLOR, 3); }, 0.75f}}},
        {"PTO1,2,3",
         {{"x", [] { return genPlane(GL_T, GL_OBJECT_PLANE, 0); }, 1},
          {"z", [] { return genPlane(GL_T, GL_OBJECT_PLANE, 2); }, 3},
          {"w", [] { return genPlane(GL_T, GL_OBJECT_PLANE, 3); }, 0}}},
        {"d", {{"depth test", [] { return enabled(GL_DEPTH_TEST); }, 1}}},
        {"FB",
         {{"culling", [] { return enabled(GL_CULL_FACE); }, 1},
          {"face", [] { return integer(GL_CULL_FACE_MODE); }, GL_BACK}}},
        {"L1.5", {{"bias", lodBias, 1.5f}}},
        {"W2.5",
         {{"polygon mode", polygonMode, GL_LINE}, {"line width", [] { return real(GL_LINE_WIDTH); }, 2.5f}}},
        {"T1", {{"bound", [second] { return integer(GL_TEXTURE_BINDING_2D); }, static_cast<float>(second)}}},
        // Floats a command cannot read keep the previous command's values.
        {"C0.5,0.5,0.5,0.5;Cx,y,z", {{"red", [] { return real(GL_CURRENT_COLOR, 0); }, 0.5f}}},
        {"A;;d;",
         {{"alpha written", alphaMask, 1}, {"depth test", [] { return enabled(GL_DEPTH_TEST); }, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(setup(c.text), "");
        expectState(c.probes);
        // W, L and G change state that later cases do not reset, so they are undone through
        // finish: for a G case the coordinate comes from the case's second letter, otherwise S is
        // used.
        finish(("W;L;G" + std::string(1, c.text[0] == 'G' ? c.text[1] : 'S')).c_str());
    }
}

// Running finish with the same text as setup turns back off what that text turned on; C and P are
// left as they are, so the colour set by C stays green 0.
TEST_F(ShaderSetupTest, FinishUndoesTheSameText) {
    struct Case {
        const char* text;
        std::vector<Probe> probes;
    } cases[] = {
        {"BAa;T0;D",
         {{"blending", [] { return enabled(GL_BLEND); }, 0},
          {"texturing", [] { return enabled(GL_TEXTURE_2D); }, 0},
          {"depth test", [] { return enabled(GL_DEPTH_TEST); }, 0}}},
        {"A", {{"alpha written", alphaMask, 0}}},
        {"GTO", {{"generation", [] { return enabled(GL_TEXTURE_GEN_T); }, 0}}},
        {"FF", {{"culling", [] { return enabled(GL_CULL_FACE); }, 0}}},
        {"L2", {{"bias", lodBias, 0}}},
        {"W2.5",
         {{"polygon mode", polygonMode, GL_FILL}, {"line width", [] { return real(GL_LINE_WIDTH); }, 1}}},
        {"d", {{"depth test", [] { return enabled(GL_DEPTH_TEST); }, 0}}},
        {"C1,0,0,1;PSE1,1,1", {{"colour kept", [] { return real(GL_CURRENT_COLOR, 1); }, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(setup(c.text), "");
        EXPECT_EQ(finish(c.text), "");
        expectState(c.probes);
    }
}

// Each message reads "shaderSetup Error: ", the reason, the offending character in brackets and
// the whole text in angle brackets, followed by the name passed in. Only the first error is kept.
// BAS shows that B's second factor allows fewer letters than its first, since BS1 is valid.
TEST_F(ShaderSetupTest, MalformedCommandsRaiseTheFirstError) {
    struct Case {
        const char* text;
        int count;
        const char* error;
    } cases[] = {
        {"Gso", 2, "shaderSetup Error: Invalid ENUM character, Must be one of <STRQ> [s] <Gso>TEST"},
        {"GSx", 2, "shaderSetup Error: Invalid ENUM character, Must be one of <OES> [x] <GSx>TEST"},
        {"BxA", 2, "shaderSetup Error: Invalid ENUM character, Must be one of <01CcAaDdS> [x] <BxA>TEST"},
        {"BAS", 2, "shaderSetup Error: Invalid ENUM character, Must be one of <01CcAaDd> [S] <BAS>TEST"},
        {"PSX1,2,3", 2, "shaderSetup Error: Invalid ENUM character, Must be one of <OE> [X] <PSX1,2,3>TEST"},
        {"FX", 2, "shaderSetup Error: Invalid ENUM character, Must be one of <FB> [X] <FX>TEST"},
        {"T5", 2, "shaderSetup Error: Texture number not in a valid range [ <T5>TEST"},
        {"T0", 0, "shaderSetup Error: Texture number not in a valid range [ <T0>TEST"},
        {"T#", 2, "shaderSetup Error: This character doesn't translate to a proper number [#] <T#>TEST"},
        {"X", 2, "shaderSetup Error: Unknown Symbol [X] <X>TEST"},
        {"B1", 2, "shaderSetup Error: Expecting 2 characters [B] <B1>TEST"},
        {"GSEO", 2, "shaderSetup Error: Expecting 2 characters [G] <GSEO>TEST"},
        {"C1,", 2, "shaderSetup Error: Expecting more than 2 characters [C] <C1,>TEST"},
        {"PS", 2, "shaderSetup Error: Expecting more than 2 characters [P] <PS>TEST"},
        {"D1", 2, "shaderSetup Error: Expecting no Parameters [D] <D1>TEST"},
        {"dd", 2, "shaderSetup Error: Expecting no Parameters [d] <dd>TEST"},
        {"F", 2, "shaderSetup Error: Expecting 1 character (F or B) [F] <F>TEST"},
        {"L", 2, "shaderSetup Error: Expecting a floating point parameter [L] <L>TEST"},
        {"T", 2, "shaderSetup Error: Expecting 1 character [T] <T>TEST"},
        {"X;Y", 2, "shaderSetup Error: Unknown Symbol [X] <X;Y>TEST"}, // only the first is kept
        {"A;T12", 2, "shaderSetup Error: Expecting 1 character [T] <A;T12>TEST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(setup(c.text, c.count), c.error);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(ShaderSetupTest, TheFailingCommandCompletesAndNothingAfterItRuns) {
    // Commands before the failing one keep their effect and nothing after it runs, so blending
    // stays on and D never enables depth testing.
    EXPECT_EQ(setup("BAa;X;D"), "shaderSetup Error: Unknown Symbol [X] <BAa;X;D>TEST");
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    // An enum error still makes the command's calls, with the constant 0.
    EXPECT_NE(setup("GSE;BAx;A"), "");
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(alphaMask(), 0.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// finish reports errors in the same form, but it skips some parameters that setup checks: T9 is
// never range-checked, and "C;P;D1;L" passes even though setup would reject each of those
// commands.
TEST_F(ShaderSetupTest, FinishErrors) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"Gs", "shaderFinish Error: Invalid ENUM character, Must be one of <STRQ> [s] <Gs>TEST"},
        {"Z", "shaderFinish Error: Unknown Symbol [Z] <Z>TEST"},
        {"T9;B;Q", "shaderFinish Error: Unknown Symbol [Q] <T9;B;Q>TEST"}, // T's parameter is not read
        {"C;P;D1;L", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(finish(c.text), c.error);
    }
}

} // namespace
