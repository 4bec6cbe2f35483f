/*
 * Runs every module type in the table through its whole life with one extreme value written into
 * every parameter word and every sound value, then checks that nothing crashed and that GL is left
 * as it was found. `bits` turns a float into its raw 32-bit pattern so that float extremes can be
 * stored in the integer parameter words. `snapshot` records the matrix mode, the four stack
 * depths, three enable flags and the line width, so comparing a snapshot taken before with one
 * taken after catches unbalanced pushes and leaked enables. A second test renders each type once
 * while the sound pointer is null.
 */
#include "tests/modules/ModuleFixture.h"

#include "render/ZeltGl.h"

#include <climits>
#include <cstring>
#include <limits>

namespace {

// memcpy copies the float's bytes unchanged, with no conversion. For example, 1.0f becomes
// 0x3f800000.
int32_t bits(float f) {
    int32_t i;
    std::memcpy(&i, &f, sizeof i);
    return i;
}

// One case: its label for the trace, the value written into each parameter word, and the value
// written into each sound word and into frameTime, time and aspect.
struct Hostile {
    const char* what;
    int32_t word; // stored in every parameter word
    float sound;  // stored in every word of the sound block
};
// Integer extremes have no float meaning, so those rows pair the word with a small finite sound of
// the same sign.
const Hostile hostile[] = {
    {"NaN", bits(std::numeric_limits<float>::quiet_NaN()), std::numeric_limits<float>::quiet_NaN()},
    {"+inf", bits(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity()},
    {"-inf", bits(-std::numeric_limits<float>::infinity()), -std::numeric_limits<float>::infinity()},
    {"huge", bits(1e30f), 1e30f},
    {"-huge", bits(-1e30f), -1e30f},
    {"INT_MAX", INT_MAX, 3.0f},
    {"INT_MIN", INT_MIN, -3.0f},
    {"-1", -1, -1.0f},
    {"zero", 0, 0.0f},
    {"tiny", bits(1e-38f), 1e-38f},
};

const struct {
    const char* library;
    const char* type;
} types[] = {{"core", "BACKGROUND"}, {"core", "SCOPE"},     {"core", "SPECTRUM"},
             {"fx", "FEEDBACK"},     {"fx", "BLUR"},        {"fx", "MIRROR"},
             {"fx", "COLORMAP"},     {"fade", "CROSSFADE"}, {"fade", "WIPE"},
             {"geometry", "TUNNEL"}, {"geometry", "FIELD"}, {"particles", "PARTICLES"},
             {"overlay", "METER"},   {"warp", "WARP"}};

// Comparison is field by field, so only the state listed here is checked for being restored.
struct GlSnapshot {
    GLint matrixMode, modelDepth, projectionDepth, textureDepth, attribDepth;
    GLboolean blend, depth, texture;
    GLfloat lineWidth;
    bool operator==(const GlSnapshot& o) const {
        return matrixMode == o.matrixMode && modelDepth == o.modelDepth &&
               projectionDepth == o.projectionDepth && textureDepth == o.textureDepth &&
               attribDepth == o.attribDepth && blend == o.blend && depth == o.depth && texture == o.texture &&
               lineWidth == o.lineWidth;
    }
};
GlSnapshot snapshot() {
    GlSnapshot s;
    glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelDepth);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.projectionDepth);
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &s.textureDepth);
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &s.attribDepth);
    s.blend = glIsEnabled(GL_BLEND);
    s.depth = glIsEnabled(GL_DEPTH_TEST);
    s.texture = glIsEnabled(GL_TEXTURE_2D);
    glGetFloatv(GL_LINE_WIDTH, &s.lineWidth);
    return s;
}

using HostileParams = ModuleTest;

// Every parameter word and every sound value set to a hostile value: the
// module runs its whole life without crashing, leaves no GL error, makes no
// shader setup error and gives back the GL state it found; textures it loaded
// are all given back.
TEST_F(HostileParams, NoModuleFallsOverOrLeavesStateBehind) {
    for (const auto& t : types) {
        for (const Hostile& h : hostile) {
            SCOPED_TRACE(std::string(t.type) + " with " + h.what);
            // Cleared for each case so that the comparison after kill covers only this instance's
            // loads.
            engine.loads.clear();
            engine.unloads.clear();
            ModuleInstance& m = make(t.library, t.type);
            const unsigned input = squareTexture(16, 8);
            // Pushed onto `made` so that the engine's destructor deletes it. Both inputs name the
            // same 16-pixel texture with its 8-pixel white square.
            engine.made.push_back(input);
            engine.inputs = {input, input};
            // Text parameters are words too, so they are filled with the same value and hold no
            // terminator.
            for (int32_t& w : m.words)
                w = h.word;
            for (float& s : engine.sound)
                s = h.sound;
            engine.api.frameTime = h.sound;
            engine.api.time = h.sound;
            engine.api.aspect = h.sound;
            // Drains errors left by setup or by earlier cases, so the check below sees only this
            // module's errors.
            while (glGetError() != GL_NO_ERROR)
                continue;
            const GlSnapshot before = snapshot();
            // Three frames, then a reset and one more frame, so rendering after reset is covered
            // as well.
            for (int frame = 0; frame < 3; ++frame)
                m.render();
            m.reset();
            m.render();
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            // Taken before kill, so this checks what render and reset leave behind.
            EXPECT_TRUE(snapshot() == before);
            EXPECT_EQ(engine.errors, std::vector<std::string>{});
            m.kill();
            EXPECT_EQ(engine.loads, engine.unloads);
            // Restores the defaults before the next case, because the same engine serves every
            // iteration.
            engine.api.frameTime = 1.0f / 60.0f;
            engine.api.time = 1.0f;
            engine.api.aspect = 1.0f;
        }
    }
}

// A module started without a data block or API (the engine never does this)
// still does not crash.
TEST_F(HostileParams, SilentEngineWithoutSoundIsSilence) {
    for (const auto& t : types) {
        SCOPED_TRACE(t.type);
        ModuleInstance& m = make(t.library, t.type);
        // Set to null only after make has started the module, so only render sees the missing
        // block. It is restored at once, before the next make kills this instance.
        engine.api.sound = nullptr;
        m.render();
        engine.api.sound = engine.sound;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

} // namespace
