/*
 * Tests loadGlExtensions and chooseRenderTexImplementation against FakeSource, a GlExtSource whose
 * function table and two extension strings are plain fields that a case can change. Each test
 * builds a source, captures the log with LogCapture, runs the loader and then compares the exact
 * log lines, pbuffersPossible(), the addresses in glExt() or usePbuffers(). A missing WGL part
 * only logs '?' warnings and rules out pixel buffers. A missing GL multitexture part ends in one
 * fatal message box, which FatalTrap catches and turns into a FatalEnd exception. The loader's
 * results are process-wide, so TearDown resets the pixel-buffer choice after every test.
 */
#include "core/Engine.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "render/ZeltGlExt.h"
#include "tests/render/GlTestContext.h"
#include "tests/support/FatalTrap.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using Lines = std::vector<std::string>;

// Holds all three WGL extension names that pixel buffers need; a case drops one of them to make
// pixel buffers impossible.
const char kAllWgl[] = "WGL_ARB_pbuffer WGL_ARB_pixel_format WGL_ARB_render_texture";
const char kGl[] = "GL_ARB_multitexture GL_EXT_bgra";

// These are the fifteen names the loader asks for: twelve WGL functions and three multitexture
// functions. They match the fields that FillsTheFunctionAddresses checks.
const std::set<std::string> kAllFunctions = {
    "wglGetExtensionsStringARB",    "wglCreatePbufferARB",          "wglGetPbufferDCARB",
    "wglReleasePbufferDCARB",       "wglDestroyPbufferARB",         "wglQueryPbufferARB",
    "wglGetPixelFormatAttribivARB", "wglGetPixelFormatAttribfvARB", "wglChoosePixelFormatARB",
    "wglBindTexImageARB",           "wglReleaseTexImageARB",        "wglSetPbufferAttribARB",
    "glActiveTextureARB",           "glMultiTexCoord2fARB",         "glClientActiveTextureARB"};

// A driver described by tables: which functions exist and the two strings.
class FakeSource : public GlExtSource {
  public:
    // A case edits these fields before it calls loadGlExtensions(source). Setting wgl or gl to
    // nullptr stands for a driver that returns no string.
    std::set<std::string> functions = kAllFunctions;
    const char* wgl = kAllWgl;
    const char* gl = kGl;

    // Returns the fake address for a listed name and nullptr for any other name, which is how a
    // case removes a single function.
    void* procAddress(const char* name) override {
        return functions.count(name) ? reinterpret_cast<void*>(address(name)) : nullptr;
    }
    // Checks that the loader passes in the very address procAddress gave out for
    // wglGetExtensionsStringARB.
    const char* wglExtensionString(void* fn) override {
        EXPECT_EQ(fn, reinterpret_cast<void*>(address("wglGetExtensionsStringARB")));
        return wgl;
    }
    const char* glExtensionString() override { return gl; }

    // A distinct fake address per name.
    static uintptr_t address(const std::string& name) {
        // The smallest result is 0x1000, so a listed name never maps to nullptr. The value is a
        // multiple of 16 and stays below 0x1001000. For example, a hash that leaves 2 modulo
        // 0x100000 gives 0x1000 + 32 = 0x1020.
        return 0x1000 + std::hash<std::string>()(name) % 0x100000 * 16;
    }
};

// The set is taken by value, so erasing a name leaves kAllFunctions whole for the later cases.
std::set<std::string> without(std::set<std::string> s, const char* name) {
    s.erase(name);
    return s;
}

class ZeltGlExtTest : public ::testing::Test {
  protected:
    // The loader and the chooser keep their results in process-wide state, so the pixel-buffer
    // choice is reset after each test.
    void TearDown() override { setUsePbuffers(false); }
};

const char kSucks[] = "Your Video card sucks";

// Each case changes one thing: it either removes one extension name from the WGL string or removes
// one function from the table. Only "everything" leaves pixel buffers possible. With an empty
// string, all three extension warnings appear, in the order pbuffer, pixel format, render texture.
// glActiveTextureARB is loaded in every case, because WGL failures are not fatal.
TEST_F(ZeltGlExtTest, WglChecksDecideWhetherPixelBuffersArePossible) {
    const std::string allLines = "]ZeltGlExt>WGL Extension Strings  [" + std::string(kAllWgl) + "]";
    struct Case {
        const char* what;
        const char* wgl;
        std::set<std::string> functions;
        bool possible;
        Lines warnings; // between the WGL string's lines and the GL string's lines
    } cases[] = {
        {"everything", kAllWgl, kAllFunctions, true, {}},
        {"no pbuffer extension",
         "WGL_ARB_pixel_format WGL_ARB_render_texture",
         kAllFunctions,
         false,
         {"?ZeltGlExt>WGL_ARB_pbuffer extension was not found [Your Video card sucks.]"}},
        {"a pbuffer function missing",
         kAllWgl,
         without(kAllFunctions, "wglQueryPbufferARB"),
         false,
         {"?ZeltGlExt>One or more WGL_ARB_pbuffer functions were not found [" + std::string(kSucks) + "]"}},
        {"no pixel format extension",
         "WGL_ARB_pbuffer WGL_ARB_render_texture",
         kAllFunctions,
         false,
         {"?ZeltGlExt>WGL_ARB_pixel_format extension was not found [Your Video card sucks]"}},
        {"a pixel format function missing",
         kAllWgl,
         without(kAllFunctions, "wglGetPixelFormatAttribfvARB"),
         false,
         {"?ZeltGlExt>One or more WGL_ARB_pixel_format functions were not found [Your Video card sucks]"}},
        {"pbuffers without render texture",
         "WGL_ARB_pbuffer WGL_ARB_pixel_format",
         kAllFunctions,
         false,
         {"?ZeltGlExt>WGL_ARB_render_texture extension was not found [Your Video card sucks]"}},
        {"a render texture function missing",
         kAllWgl,
         without(kAllFunctions, "wglSetPbufferAttribARB"),
         false,
         {"?ZeltGlExt>One or more WGL_ARB_render_texture functions were not found [Your Video card sucks]"}},
        {"empty string",
         "",
         kAllFunctions,
         false,
         {"?ZeltGlExt>WGL_ARB_pbuffer extension was not found [Your Video card sucks.]",
          "?ZeltGlExt>WGL_ARB_pixel_format extension was not found [Your Video card sucks]",
          "?ZeltGlExt>WGL_ARB_render_texture extension was not found [Your Video card sucks]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSource source;
        source.wgl = c.wgl;
        source.functions = c.functions;
        LogCapture log;
        loadGlExtensions(source);
        Lines expected = {"]ZeltGlExt>Loading OpenGL Extensions..."};
        // An empty WGL string logs no "WGL Extension Strings" line at all, which matches the ""
        // case of LogsLongStringsInPieces, where no piece is logged.
        if (*c.wgl) expected.push_back("]ZeltGlExt>WGL Extension Strings  [" + std::string(c.wgl) + "]");
        expected.insert(expected.end(), c.warnings.begin(), c.warnings.end());
        expected.push_back("]ZeltGlExt>GL  Extension Strings  [" + std::string(kGl) + "]");
        EXPECT_EQ(withoutLineNumbers(log.lines()), expected);
        EXPECT_EQ(pbuffersPossible(), c.possible);
        EXPECT_NE(glExt().glActiveTextureARB, nullptr);
    }
}

// With wgl set to nullptr, the string's lines are replaced by warnings. Pixel buffers are ruled
// out, yet loading goes on and still logs the GL string.
TEST_F(ZeltGlExtTest, WithoutAWglExtensionStringOnlyTheCopyIsPossible) {
    struct Case {
        const char* what;
        bool hasFunction;
        Lines lines;
    } cases[] = {
        {"no wglGetExtensionsStringARB",
         false,
         {"?ZeltGlExt>Unable to get address for wglGetExtensionsStringARB! [Your Video card may not have the "
          "features required to run Zelt]",
          "?ZeltGlExt>Invalid Extension string Returned [Your Video card is shit]"}},
        {"a null string", true, {"?ZeltGlExt>Invalid Extension string Returned [Your Video card is shit]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSource source;
        // Without the function, the loader logs the address warning and then still reports the
        // invalid string, which is why the first case expects two lines.
        if (!c.hasFunction) source.functions.erase("wglGetExtensionsStringARB");
        source.wgl = nullptr;
        LogCapture log;
        loadGlExtensions(source);
        Lines expected = {"]ZeltGlExt>Loading OpenGL Extensions..."};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.push_back("]ZeltGlExt>GL  Extension Strings  [" + std::string(kGl) + "]");
        EXPECT_EQ(withoutLineNumbers(log.lines()), expected);
        EXPECT_FALSE(pbuffersPossible());
    }
}

// Each of the fifteen pointers in glExt() must equal the fake address FakeSource handed out for
// the same name. This shows that every field is filled from its own name and that no two are
// swapped.
TEST_F(ZeltGlExtTest, FillsTheFunctionAddresses) {
    FakeSource source;
    loadGlExtensions(source);
    const GlExtensions& ext = glExt();
    struct Case {
        const char* name;
        const void* got;
    } cases[] = {
        {"wglGetExtensionsStringARB", ext.wglGetExtensionsStringARB},
        {"wglCreatePbufferARB", ext.wglCreatePbufferARB},
        {"wglGetPbufferDCARB", ext.wglGetPbufferDCARB},
        {"wglReleasePbufferDCARB", ext.wglReleasePbufferDCARB},
        {"wglDestroyPbufferARB", ext.wglDestroyPbufferARB},
        {"wglQueryPbufferARB", ext.wglQueryPbufferARB},
        {"wglGetPixelFormatAttribivARB", ext.wglGetPixelFormatAttribivARB},
        {"wglGetPixelFormatAttribfvARB", ext.wglGetPixelFormatAttribfvARB},
        {"wglChoosePixelFormatARB", ext.wglChoosePixelFormatARB},
        {"wglBindTexImageARB", ext.wglBindTexImageARB},
        {"wglReleaseTexImageARB", ext.wglReleaseTexImageARB},
        {"wglSetPbufferAttribARB", ext.wglSetPbufferAttribARB},
        {"glActiveTextureARB", reinterpret_cast<const void*>(ext.glActiveTextureARB)},
        {"glMultiTexCoord2fARB", reinterpret_cast<const void*>(ext.glMultiTexCoord2fARB)},
        {"glClientActiveTextureARB", reinterpret_cast<const void*>(ext.glClientActiveTextureARB)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, reinterpret_cast<const void*>(FakeSource::address(c.name)));
    }
}

// The cases show the rule for splitting: a piece ends at the first blank that lies at least 41
// characters after the piece's start, and that blank is dropped. In the long case, a41 is cut at
// offset 41. The next piece passes its blank at offset 40 and is cut at offset 51, which gives b40
// + " " + c10. Then a41 is cut again, and "end" is the last piece.
TEST_F(ZeltGlExtTest, LogsLongStringsInPieces) {
    const std::string a41(41, 'a'), b40(40, 'b'), c10(10, 'c');
    struct Case {
        std::string text;
        Lines pieces;
    } cases[] = {
        {"short one", {"short one"}},
        {b40 + " x", {b40 + " x"}}, // the blank is 40 after the start: no cut
        {a41 + " x", {a41, "x"}},   // 41 after: the piece ends there
        {a41 + " " + b40 + " " + c10 + " " + a41 + " end",
         {a41, b40 + " " + c10, a41, "end"}}, // a piece may hold blanks within its first 40
        {a41 + " ", {a41}},                   // nothing follows the last piece: no empty line
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FakeSource source;
        source.gl = "GL_ARB_multitexture";
        source.wgl = c.text.c_str();
        LogCapture log;
        loadGlExtensions(source);
        Lines got;
        // The prefix "]ZeltGlExt>WGL Extension Strings  [" is 35 characters long, so substr(35,
        // size - 36) keeps just the piece between the brackets.
        for (const std::string& line : withoutLineNumbers(log.lines()))
            if (line.rfind("]ZeltGlExt>WGL Extension Strings  [", 0) == 0)
                got.push_back(line.substr(35, line.size() - 36));
        EXPECT_EQ(got, c.pieces);
    }

    // The GL string is split the same way: a41 followed by a blank becomes two GL lines, which are
    // the last two lines of the log.
    FakeSource source;
    const std::string gl = a41 + " GL_ARB_multitexture";
    source.gl = gl.c_str();
    LogCapture log;
    loadGlExtensions(source);
    const Lines lines = withoutLineNumbers(log.lines());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(Lines(lines.end() - 2, lines.end()),
              (Lines{"]ZeltGlExt>GL  Extension Strings  [" + a41 + "]",
                     "]ZeltGlExt>GL  Extension Strings  [GL_ARB_multitexture]"}));
}

// In each case a GL feature is missing. loadGlExtensions then throws FatalEnd after exactly one
// message box captioned "Zelt", whose text is the message, a dashed line and the detail. The last
// log line repeats the message and the detail with a '!' prefix.
TEST_F(ZeltGlExtTest, MissingGlFeaturesAreFatal) {
    const std::string mayNot = "Your Video card may not have the features required to run Zelt";
    const std::string doesNot = "Your Video card does not have the features required to run Zelt";
    struct Case {
        const char* what;
        const char* gl;
        const char* missingFunction;
        std::string message, detail;
    } cases[] = {
        {"no GL string", nullptr, nullptr, "GL Extension String not recieved", mayNot},
        {"no multitexture", "GL_EXT_bgra GL_ARB_texture_cube_map", nullptr,
         "GL_ARB_multitexture extension was not found", doesNot},
        {"glActiveTextureARB missing", kGl, "glActiveTextureARB",
         "One or more GL_ARB_multitexture functions were not found", doesNot},
        {"glClientActiveTextureARB missing", kGl, "glClientActiveTextureARB",
         "One or more GL_ARB_multitexture functions were not found", doesNot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSource source;
        source.gl = c.gl;
        // Removing either glActiveTextureARB or glClientActiveTextureARB gives the same message,
        // so the multitexture functions are reported as a group.
        if (c.missingFunction) source.functions.erase(c.missingFunction);
        FatalTrap trap;
        LogCapture log;
        EXPECT_THROW(loadGlExtensions(source), FatalEnd); // windows.h has a FatalEnd too
        EXPECT_EQ(trap.boxes, 1);
        EXPECT_EQ(trap.caption, "Zelt");
        EXPECT_EQ(trap.text, c.message + "\n-----------\n" + c.detail);
        const Lines lines = withoutLineNumbers(log.lines());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "!ZeltGlExt>" + c.message + " [" + c.detail + "]");
    }
}

// In these cases, pixel buffers are chosen exactly when pbuffersPossible() holds and "gl/pbuffer"
// is set to any non-zero value. Without a preferences tree the copy path is taken. Either way,
// exactly one log line reports the choice.
TEST_F(ZeltGlExtTest, ChoosesTheImplementationOnce) {
    struct Case {
        const char* what;
        const char* wgl;
        const char* setting; // null: no preferences tree
        bool use;
    } cases[] = {
        {"possible and wanted", kAllWgl, "1", true},
        {"possible, not wanted", kAllWgl, "0", false},
        {"possible, any non-zero", kAllWgl, "2", true},
        {"possible, no preferences", kAllWgl, nullptr, false},
        {"pbuffer without render texture, wanted", "WGL_ARB_pbuffer WGL_ARB_pixel_format", "1", false},
        {"impossible, not wanted", "", "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSource source;
        source.wgl = c.wgl;
        loadGlExtensions(source);
        CSettings settings;
        if (c.setting) {
            settings.SET("gl/pbuffer", c.setting);
            // The pointer is installed only when the case has a setting. Otherwise
            // engine().settings stays null, which is the "no preferences" case.
            engine().settings = &settings;
        }
        LogCapture log;
        chooseRenderTexImplementation();
        // The pointer is cleared before the local settings goes out of scope at the end of the
        // pass.
        engine().settings = nullptr;
        EXPECT_EQ(usePbuffers(), c.use);
        EXPECT_EQ(withoutLineNumbers(log.lines()),
                  (Lines{c.use ? "]Zelt>USING PBUFFERS" : "]Zelt>USING GLCOPYTEXIMAGE"}));
    }
}

} // namespace
