/*
 * Exercises CUserScene end to end against a real GL context and test module libraries installed
 * into a temporary directory. The tests cover the order of render steps and the pixels they leave,
 * fades and overlays fed through input slots, render target pooling, screenshots, load and render
 * errors, preferences, tweak functions, lifecycle calls, the engine input block, module lookup,
 * refusal of reentry, clear and reload, and the sharing of header reads and libraries. The fixture
 * hands the engine its own texture list and render target pool, keeps each loaded scene alive
 * until TearDown, and checks results by reading window pixels.
 */
#include "scene/UserScene.h"
#include "scene/lang/usLex.h"

#include "tests/scene/ModuleFixture.h"
#include "core/ZeltException.h"
#include "scene/lang/usProcs.h"
#include "tests/render/GlTestContext.h"
#include "render/Image.h"
#include "render/ZeltGl.h"
#include "render/ZeltGlExt.h"
#include "tests/support/FatalTrap.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Pixel colour as ints, so gtest can compare two colours and print them.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}
const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

// Writes each step as (target,kind,flag) so a whole list compares as one string; for example, one
// step with target 0, kind 1 and a false flag gives (0,1,0).
std::string steps(const std::vector<RenderStep>& list) {
    std::string s;
    for (const RenderStep& st : list)
        s += "(" + std::to_string(st.target) + "," + std::to_string(st.kind) + "," + (st.flag ? "1" : "0") +
             ")";
    return s;
}

// A scene whose only module clears to one colour.
std::string clearScene(const char* kind, const char* r, const char* g, const char* b) {
    // The only module is a tclear named c whose r, g and b fields are set in render. The kind
    // argument picks scene, fade or overlay.
    return std::string(kind) + " ( \"name\" = \"Plain\"; tclear c(); )\nvoid render() { c.r = " + r +
           "; c.g = " + g + "; c.b = " + b + "; }\n";
}

class UserSceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Pbuffers are switched off and the window is cleared to opaque black, so pixel reads see
        // only what a scene draws.
        ASSERT_TRUE(gl.ok());
        setUsePbuffers(false);
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The engine is given pointers to the fixture's texture list and render target pool for
        // the scenes to use.
        engine().listTex = &textures;
        engine().listRenderTex = &pool;
    }
    void TearDown() override {
        scenes.clear();
        // Drains every pending GL error so that one test's errors cannot show up in the next
        // test's checks.
        while (glGetError() != GL_NO_ERROR)
            continue;
    }
    CUserScene& load(const std::string& name, const std::string& source) {
        // The fixture owns each scene, so the reference returned here stays valid for the whole
        // test. A parse error is reported with its text and then rethrown to stop the test.
        scenes.push_back(std::make_unique<CUserScene>());
        try {
            scenes.back()->load(install.scene(name, source).c_str());
        } catch (const ParseException& e) {
            ADD_FAILURE() << e.text();
            throw;
        }
        return *scenes.back();
    }
    // The text of the exception that loading raises, "" when it loads.
    std::string loadError(const std::string& source, std::string* path = nullptr) {
        // Writes the source as bad.zelt and loads it into a local scene that is destroyed on
        // return, whether or not the load failed.
        std::string p = install.scene("bad.zelt", source);
        if (path) *path = p;
        CUserScene s;
        try {
            s.load(p.c_str());
        } catch (const ZeltException& e) {
            return e.text();
        }
        return "";
    }
    static Rgb pixel(int x, int y) {
        unsigned char p[4];
        // Reads one RGBA pixel; GL window coordinates start at the bottom-left corner.
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return Rgb{p[0], p[1], p[2]};
    }
    static int32_t word(CUserScene& s, const char* module, int index) {
        // Reads an int32 word from the module's descriptor data. The tests read word 3 as the
        // module's render count, word 4 as its resets and word 5 as its ends.
        return static_cast<int32_t*>(s.findModule(module)->descriptor()->data)[index];
    }
    static float global(CUserScene& s, const char* name) {
        const CSym* sym = s.program.symbols.lookup(name);
        float f;
        // Program data holds int32 words, so the global's bits are copied into a float with memcpy
        // rather than converted.
        int32_t w = s.program.data.get(sym->value);
        std::memcpy(&f, &w, sizeof f);
        return f;
    }

    enum { kSize = 128 };
    // Three library paths are installed: the current test modules and the builds used by the
    // too-old and too-new version checks.
    ModuleInstall install{{ZELT_TEST_MODULES, ZELT_TEST_MODULES_OLD, ZELT_TEST_MODULES_NEW}};
    GlTestContext gl{kSize, kSize};
    ListTex textures{dataPaths().texDir};
    ListRenderTex pool;
    std::vector<std::unique_ptr<CUserScene>> scenes;
};

TEST_F(UserSceneTest, ModulesDrawInTheirStepOrder) {
    struct Case {
        const char* name;
        std::string source;
        bool prerender;
        const char* steps;
        Rgb left, right;
    } cases[] = {
        {"one module, directly", clearScene("scene", "1.0", "0.0", "0.0"), false, "(0,0,0)", kRed, kRed},
        {"one module, through a texture", clearScene("scene", "0.0", "1.0", "0.0"), true, "(0,1,0)(0,0,1)",
         kGreen, kGreen},
        {"a direct input draws underneath",
         "scene ( tclear c(); thalf h(c); )\n"
         "void render() { c.g = 1.0; h.b = 1.0; }\n",
         false, "(0,0,0)(1,0,0)", kGreen, kBlue},
        {"a direct input under a target of its own",
         "scene ( tclear c(); thalf h(c); )\n"
         "void render() { c.g = 1.0; h.b = 1.0; }\n",
         true, "(1,2,0)(0,0,0)(1,0,1)(1,0,1)", kGreen, kBlue},
        {"a module taking another's picture as a texture",
         "scene ( tclear c(); ttex t(c); )\nvoid render() { c.r = 1.0; }\n", false, "(0,1,0)(1,0,0)", kRed,
         kRed},
        {"a picture taken twice is made once",
         "scene ( tclear c(); ttex t(c, c); )\nvoid render() { c.b = 1.0; t.input = 1; }\n", false,
         "(0,1,0)(1,0,0)", kBlue, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glClear(GL_COLOR_BUFFER_BIT);
        // prerenderTex changes the plan. The same clear scene gives one step drawn directly, or
        // two steps through a texture.
        engine().prerenderTex = c.prerender;
        CUserScene& s = load("steps.zelt", c.source);
        EXPECT_EQ(s.render(false), 0u);
        EXPECT_EQ(steps(s.lastSteps()), c.steps);
        // The left and right samples sit at mid height; in the two-module cases the left shows c
        // and the right shows h.
        EXPECT_EQ(pixel(10, kSize / 2), c.left);
        EXPECT_EQ(pixel(kSize - 10, kSize / 2), c.right);
        // Render targets go back to the pool after each case so the next load starts from free
        // targets.
        pool.release();
    }
}

TEST_F(UserSceneTest, TextureInputsReachTheModule) {
    // t takes a and k as its two inputs, and input = 1 selects k, so the window must show k's
    // green.
    CUserScene& s = load("tex.zelt", "scene ( tclear a(); tclear k(); ttex t(a, k); )\n"
                                     "void render() { a.r = 1.0; k.g = 1.0; t.input = 1; }\n");
    s.render(false);
    CModule* t = s.findModule("t");
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t->inputTextures[0], 0u);
    EXPECT_NE(t->inputTextures[1], 0u);
    EXPECT_NE(t->inputTextures[0], t->inputTextures[1]);
    // The second input texture is the very texture recorded in k's use record.
    EXPECT_EQ(t->inputTextures[1], s.findModule("k")->use.texture);
    EXPECT_EQ(pixel(10, 10), kGreen);
    EXPECT_EQ(word(s, "a", 3), 1); // each picture rendered once
    EXPECT_EQ(word(s, "k", 3), 1);
}

TEST_F(UserSceneTest, RenderToTextureGivesTheOutputPicture) {
    CUserScene& s = load("red.zelt", clearScene("scene", "1.0", "0.0", "0.0"));
    // render(true) returns the GL name of the texture that holds the scene's picture, which is
    // nonzero on success; render(false) returned 0 above.
    unsigned tex = s.render(true);
    ASSERT_NE(tex, 0u);
    EXPECT_EQ(steps(s.lastSteps()), "(0,1,0)");
    int w = 0, h = 0;
    std::vector<unsigned char> px = readTexture(tex, 0, &w, &h);
    ASSERT_GT(w, 0);
    EXPECT_EQ((Rgb{px[0], px[1], px[2]}), kRed);
}

TEST_F(UserSceneTest, FadesAndOverlaysDrawTheirSlots) {
    CUserScene& red = load("red.zelt", clearScene("scene", "1.0", "0.0", "0.0"));
    CUserScene& green = load("green.zelt", clearScene("scene", "0.0", "1.0", "0.0"));
    CUserScene& fade = load("fade.zelt", "fade ( ttex t(scenefrom, sceneto); )\nint which;\n"
                                         "void render() { t.input = which; }\n");
    CUserScene& overlay =
        load("over.zelt", "overlay ( thalf h(scenefrom); )\nvoid render() { h.b = 1.0; }\n");
    // Slot A feeds scenefrom and slot B feeds sceneto, so which = 0 shows red and which = 1 shows
    // green.
    fade.setInput(CSceneObject::SLOT_A, &red);
    fade.setInput(CSceneObject::SLOT_B, &green);
    struct Case {
        int which;
        Rgb picture;
    } cases[] = {{0, kRed}, {1, kGreen}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.which);
        // which is a global of the fade's program, so writing its data word changes what the next
        // render selects.
        fade.program.data.set(fade.program.symbols.lookup("which")->value, c.which);
        glClear(GL_COLOR_BUFFER_BIT);
        fade.render(false);
        EXPECT_EQ(pixel(kSize / 2, kSize / 2), c.picture);
        pool.release();
    }
    // The overlay's slot draws directly underneath its module.
    overlay.setInput(CSceneObject::SLOT_A, &green);
    glClear(GL_COLOR_BUFFER_BIT);
    overlay.render(false);
    // The overlay records two steps: the slot's picture, then its own module drawn directly over
    // it.
    EXPECT_EQ(steps(overlay.lastSteps()), "(-1,0,0)(0,0,0)");
    EXPECT_EQ(pixel(10, 10), kGreen);
    EXPECT_EQ(pixel(kSize - 10, 10), kBlue);
    // A fade over an overlay over a scene.
    fade.setInput(CSceneObject::SLOT_A, &overlay);
    fade.program.data.set(fade.program.symbols.lookup("which")->value, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    fade.render(false);
    EXPECT_EQ(pixel(10, 10), kGreen);
    EXPECT_EQ(pixel(kSize - 10, 10), kBlue);
}

TEST_F(UserSceneTest, AFadeHalfWayShowsBothPictures) {
    CUserScene& red = load("red.zelt", clearScene("scene", "1.0", "0.0", "0.0"));
    CUserScene& green = load("green.zelt", clearScene("scene", "0.0", "1.0", "0.0"));
    CUserScene& fade = load("mix.zelt", "fade ( tmix m(scenefrom, sceneto); )\nfloat amount;\n"
                                        "void render() { m.mix = amount; }\n");
    fade.setInput(CSceneObject::SLOT_A, &red);
    fade.setInput(CSceneObject::SLOT_B, &green);
    struct Case {
        float amount;
        int r, g; // expected, give or take 3
    } cases[] = {{0.0f, 255, 0}, {0.5f, 128, 128}, {1.0f, 0, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        int32_t w;
        // amount is a float global stored as an int32 word, so its bits are copied in. At 0.5 each
        // channel is about half of 255, roughly 128.
        std::memcpy(&w, &c.amount, sizeof w);
        fade.program.data.set(fade.program.symbols.lookup("amount")->value, w);
        glClear(GL_COLOR_BUFFER_BIT);
        fade.render(false);
        const Rgb p = pixel(kSize / 2, kSize / 2);
        EXPECT_NEAR(p.r, c.r, 3);
        EXPECT_NEAR(p.g, c.g, 3);
        EXPECT_EQ(p.b, 0);
        pool.release();
    }
}

TEST_F(UserSceneTest, ARenderTargetPoolDoesNotGrow) {
    // With prerenderTex on, every module takes render targets. A thousand frames that end with the
    // same pool count show that release lets targets be reused instead of new ones being made each
    // frame.
    engine().prerenderTex = true;
    CUserScene& s = load("pool.zelt", "scene ( tclear c(); thalf h(c); ttex t(h); )\n"
                                      "void render() { c.r = 1.0; h.g = 1.0; }\n");
    s.render(false);
    pool.release();
    const int count = pool.getCount();
    EXPECT_GT(count, 0);
    for (int frame = 0; frame < 1000; ++frame) {
        s.render(false);
        pool.release();
    }
    EXPECT_EQ(pool.getCount(), count);
    EXPECT_EQ(pixel(10, 10), kRed);
    EXPECT_EQ(pixel(kSize - 10, 10), kGreen);
}

TEST_F(UserSceneTest, LargeScreenshotIsSavedByTheTopLevelRender) {
    CUserScene& green = load("green.zelt", clearScene("scene", "0.0", "1.0", "0.0"));
    CUserScene& overlay =
        load("over.zelt", "overlay ( thalf h(scenefrom); )\nvoid render() { h.b = 1.0; }\n");
    overlay.setInput(CSceneObject::SLOT_A, &green);
    const std::string file = install.dir.file("large.png");
    // A pending screenshot is taken by the outermost render, which then clears the request.
    // Compared with the plain overlay, the step list grows from two steps to four, and the saved
    // file holds the slot's green as well as the overlay's blue.
    engine().pendingScreenshot = file;
    overlay.render(false);
    EXPECT_EQ(engine().pendingScreenshot, "");
    EXPECT_EQ(steps(overlay.lastSteps()), "(0,2,0)(-1,0,0)(0,0,1)(0,0,1)");
    Image img;
    ASSERT_TRUE(img.load(file.c_str()));
    ASSERT_GT(img.width(), 16);
    const unsigned char* left = img.pixel(2, img.height() / 2);
    const unsigned char* right = img.pixel(img.width() - 3, img.height() / 2);
    EXPECT_EQ((Rgb{left[0], left[1], left[2]}), kGreen); // the slot's picture is in it
    EXPECT_EQ((Rgb{right[0], right[1], right[2]}), kBlue);
    // The window still shows the picture.
    EXPECT_EQ(pixel(10, 10), kGreen);
    EXPECT_EQ(pixel(kSize - 10, 10), kBlue);
}

TEST_F(UserSceneTest, LoadErrors) {
    struct Case {
        const char* source;
        const char* error; // the text's start
        bool inFile;       // a compile error: "... *in* <path>"
    } cases[] = {
        {"scene ( nothere n(); )\n", "Module name not found! NOTHERE", false},
        {"scene ( tfail f(); )\n", "Could not initialize Module TFAIL", false},
        {"scene ( tstarterr s(); )\n",
         "Exception while Initializing Module TSTARTERR shaderSetup Error: Invalid ENUM character, Must be "
         "one of "
         "<STRQ> [s] <Gso>TSTARTERR",
         false},
        {"scene ( tcrash c(); )\n",
         "Exception while Initializing Module TCRASH Module Fault Access Violation CModule::init", false},
        {"scene ( tclear c(x); )\n", "Module name not found x", true},
        {"overlay ( tclear c(sceneto); )\n", "Module name not found sceneto", true},
        {"scene ( tclear c() 24,32; )\n", "X Texture resolution must be >=16 and 2^n", true},
        {"scene ( tclear c() 32,24; )\n", "Y Texture resolution must be >=16 and 2^n", true},
        {"scene ( \"name\" = \"x\"; )\n", "At least one module must be defined", true},
        {"scene ( tclear c(); )\nint x = ;\n", "", true},
        {"scene ( tclear c(); tclear c(); )\n", "Symbol already exists!", true},
    };
    // Each case checks how the message starts, and whether it ends in *in* and the scene's path.
    // The compile errors end that way; the errors from module lookup, initialisation and start-up
    // do not.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        std::string path;
        std::string text = loadError(c.source, &path);
        // An empty expected start, as in the int x = ; case, matches any text, so that case checks
        // only the path suffix.
        EXPECT_EQ(text.compare(0, std::strlen(c.error), c.error), 0) << text;
        const std::string tail = " *in* " + path;
        // The text must be longer than the tail, so a message that is nothing but the tail does
        // not count as in the file.
        const bool inFile =
            text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
        EXPECT_EQ(inFile, c.inFile) << text;
    }
}

TEST_F(UserSceneTest, ACompileErrorIsDumped) {
    LogCapture log;
    loadError("scene ( tclear c(); )\nint x = ;\n");
    // Line numbers are stripped so that lines compare exactly. A failed compile must log both a
    // dump header and the token list.
    std::vector<std::string> lines = withoutLineNumbers(log.lines());
    bool dump = false, tokens = false;
    for (const std::string& l : lines) {
        dump = dump || l == "]usProgram>---DUMP---";
        tokens = tokens || l.compare(0, 18, "]usProgram>tokens ") == 0;
    }
    EXPECT_TRUE(dump);
    EXPECT_TRUE(tokens);
}

TEST_F(UserSceneTest, RenderErrorsOfModulesReachTheCaller) {
    CUserScene& s = load("shader.zelt", "scene ( tshader s(); )\n");
    try {
        s.render(false);
        FAIL() << "no error";
    } catch (const ZeltException& e) {
        EXPECT_STREQ(e.text(), "shaderSetup Error: Unknown Symbol [X] <BAa;X;D>TSHADER");
    }
    // A render that throws must still leave no GL error pending.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(UserSceneTest, VersionChecksAreFatal) {
    struct Case {
        const char* type;
        const char* message;
        const char* library;
    } cases[] = {
        {"told", "DLL is too old for this version of Zelt", ZELT_TEST_MODULES_OLD},
        {"tnew", "Please update Zelt. This DLL requires a newer version", ZELT_TEST_MODULES_NEW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // While trap lives, a fatal report ends in a FatalEnd exception and its text is kept in
        // trap. The text must name the version problem and the library's file name.
        FatalTrap trap;
        std::string error = "?";
        try {
            loadError(std::string("scene ( ") + c.type + " m(); )\n");
        } catch (const FatalEnd&) { // windows.h has a FatalEnd too
            error = trap.text;
        }
        EXPECT_EQ(error.compare(0, std::strlen(c.message), c.message), 0) << error;
        EXPECT_NE(error.find(std::filesystem::path(c.library).filename().string()), std::string::npos)
            << error;
    }
}

TEST_F(UserSceneTest, InformationTexts) {
    // With sys/make_txt set to 1, loading writes the scene's information values to the scene
    // file's path with .txt added.
    install.settings.SET("sys/make_txt", "1");
    CUserScene& s =
        load("a.zelt", "scene ( \"Name\" = \"Tunnel\"; \"type\" = \"x\"; \"filename\" = \"other\";\n"
                       "  \"file\" = \"other\"; tclear c(); )\n");
    const std::string path = install.dir.path() + "scenes" + ModuleInstall::separator() + "a.zelt";
    struct Case {
        const char* key;
        std::string value;
    } cases[] = {
        {"name", "Tunnel"},
        {"type", "scene"},
        {"filename", path},
        {"file", "a"},
        {"count_module", "1"},
        {"Count_Code", std::to_string(s.program.code.count())},
        {"count_memory", std::to_string(s.program.data.getCount())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_NE(s.info(c.key), nullptr);
        EXPECT_EQ(s.info(c.key), c.value);
    }
    EXPECT_EQ(s.fileName(), path);
    // The written file lists the keys in lowercase and in sorted order, one key=value per line.
    EXPECT_EQ(install.dir.read("scenes/a.zelt.txt"),
              "count_code=" + cases[5].value + "\ncount_memory=" + cases[6].value +
                  "\ncount_module=1\nfile=a\nfilename=" + path + "\nname=Tunnel\ntype=scene\n");
    CUserScene empty;
    // A scene that has never loaded anything reports null as its file name and counts as finished.
    EXPECT_STREQ(empty.fileName(), "null");
    EXPECT_TRUE(empty.isFinished());
}

TEST_F(UserSceneTest, DumpsFollowTheirPreferences) {
    struct Case {
        const char* key;
        const char* line; // the start of a line only that dump writes
    } cases[] = {
        {"sys/dump_type", "]usTypes>TYPE DUMP"},
        {"sys/dump_sym", "]usSymTab>SYMBOL DUMP"},
        {"sys/dump_code", "]usCode>code [RETURN]"},
    };
    const char* source = "scene ( tclear c(); )\nvoid render() { }\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Sets the preference, loads the scene, and counts the log lines that only this dump
        // writes. The preference goes back to 0 afterwards so the next load starts clean.
        auto count = [&](const char* value) {
            install.settings.SET(c.key, value);
            LogCapture log;
            load("dump.zelt", source);
            int n = 0;
            for (const std::string& l : withoutLineNumbers(log.lines()))
                if (l.rfind(c.line, 0) == 0) ++n;
            install.settings.SET(c.key, "0");
            return n;
        };
        EXPECT_EQ(count("0"), 0);
        EXPECT_GT(count("1"), 0);
        EXPECT_EQ(count("2"), 0); // only 1 switches a dump on
    }
}

// A scene keeps its values in the player's preferences, under its own name,
// and reads them back when it is loaded again.
TEST_F(UserSceneTest, StoredValuesLiveInThePlayersPreferences) {
    const char* source =
        "scene ( tclear c(); )\nfloat before;\n"
        "void init() { before = getsetting(\"speed\"); setsetting(before + 1.5, \"speed\"); }\n";
    // The preferences are kept under the file name without its ending. The first load reads 0 for
    // the unset speed and stores 1.5; the second load reads 1.5 back and stores 3.0.
    CUserScene& first = load("keeper.zelt", source);
    EXPECT_EQ(global(first, "before"), 0.0f);
    EXPECT_EQ(install.settings.getFloat("var/keeper/speed", -1.0f), 1.5f);
    CUserScene& second = load("keeper.zelt", source);
    EXPECT_EQ(global(second, "before"), 1.5f);
    EXPECT_EQ(install.settings.getFloat("var/keeper/speed", -1.0f), 3.0f);
}

TEST_F(UserSceneTest, TheFactoryLoadsOrLeavesNothing) {
    std::unique_ptr<CUserScene> s(
        loadUserScene(install.scene("f.zelt", "overlay ( tclear c(scenefrom); )\n").c_str()));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type(), CSceneObject::KIND_OVERLAY);
    try {
        delete loadUserScene(install.scene("g.zelt", "scene ( tfail f(); )\n").c_str());
        ADD_FAILURE() << "no error";
    } catch (const ZeltException& e) {
        EXPECT_STREQ(e.text(), "Could not initialize Module TFAIL");
    }
}

TEST_F(UserSceneTest, KindsAndTypes) {
    struct Case {
        const char* source;
        int kind;
        const char* type;
    } cases[] = {
        {"scene ( tclear c(); )\n", CSceneObject::KIND_SCENE, "scene"},
        {"fade ( tclear c(scenefrom, sceneto); )\n", CSceneObject::KIND_FADE, "fade"},
        {"overlay ( tclear c(scenefrom); )\n", CSceneObject::KIND_OVERLAY, "overlay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // type() gives the kind constant, while the information text type gives the keyword the
        // source began with.
        CUserScene& s = load("kind.zelt", c.source);
        EXPECT_EQ(s.type(), c.kind);
        EXPECT_STREQ(s.info("type"), c.type);
    }
}

TEST_F(UserSceneTest, WeightsAndVariablesAreScenePreferences) {
    CUserScene& tunnel = load("tunnel.zelt", "scene ( tclear c(); )\n");
    // plain is loaded without a .zelt ending; it has no file entry, and its preferences are kept
    // under null.
    CUserScene& plain = load("plain", "scene ( tclear c(); )\n");
    // A scene with no stored weight reads 10.
    EXPECT_FLOAT_EQ(tunnel.getWeight(), 10.0f);
    tunnel.setWeight(2.5f);
    plain.setWeight(4.0f);
    plain.setVar("speed", 1.5f);
    tunnel.setVar("speed", 3.0f);
    struct Case {
        const char* key;
        float value;
    } cases[] = {
        {"prefs/tunnel", 2.5f}, {"prefs/null", 4.0f}, {"var/null/speed", 1.5f}, {"var/tunnel/speed", 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_FLOAT_EQ(install.settings.getFloat(c.key, -1.0f), c.value);
    }
    EXPECT_FLOAT_EQ(tunnel.getWeight(), 2.5f);
    EXPECT_FLOAT_EQ(tunnel.getVar("speed"), 3.0f);
    EXPECT_FLOAT_EQ(tunnel.getVar("other"), 0.0f);
    EXPECT_EQ(plain.info("file"), nullptr);
}

TEST_F(UserSceneTest, Tweaks) {
    CUserScene& good = load("good.zelt", "scene ( tclear c(); )\nfloat t[4];\n"
                                         "float gettweak(int n) { result = t[n] * 2.0; }\n"
                                         "void settweak(int n, float v) { t[n] = v; }\n");
    // setTweak calls the program's settweak and getTweak calls its gettweak, which doubles the
    // stored value, so 1.25 reads back as 2.5. An index that was never set reads 0.
    good.setTweak(2, 1.25f);
    EXPECT_FLOAT_EQ(good.getTweak(2), 2.5f);
    EXPECT_FLOAT_EQ(good.getTweak(1), 0.0f);
    // Each case breaks a signature: a missing function, a float index, an int result, an extra
    // parameter, swapped parameters, or a result on settweak. getTweak then returns 0 and setTweak
    // does nothing, each logging one line.
    struct Case {
        const char* functions;
        const char* getLine;
        const char* setLine;
    } cases[] = {
        {"", "Wrong 'getTweak' function Definition", "Wrong 'setTweak' function Definition"},
        {"float gettweak(float n) { result = n; }\nvoid settweak(int n) { }\n",
         "Wrong 'getTweak' function Definition", "Wrong 'setTweak' function Definition"},
        {"int gettweak(int n) { result = n; }\nvoid settweak(float v, int n) { }\n",
         "Wrong 'getTweak' function Definition", "Wrong 'setTweak' function Definition"},
        {"float gettweak(int n, int m) { result = 1.0; }\nfloat settweak(int n, float v) { result = v; }\n",
         "Wrong 'getTweak' function Definition", "Wrong 'setTweak' function Definition"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.functions);
        CUserScene& s = load("tweak.zelt", std::string("scene ( tclear c(); )\n") + c.functions);
        LogCapture log;
        EXPECT_FLOAT_EQ(s.getTweak(1), 0.0f);
        s.setTweak(1, 2.0f);
        std::vector<std::string> lines = withoutLineNumbers(log.lines());
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], std::string("]UserScene>") + c.getLine);
        EXPECT_EQ(lines[1], std::string("]UserScene>") + c.setLine);
    }
}

TEST_F(UserSceneTest, LifecycleReachesProgramAndModules) {
    CUserScene& s = load("life.zelt", "scene ( tclear c(); )\nint resets;\nfloat twice;\n"
                                      "void init() { twice = c.twice(2.5); }\n"
                                      "void reset() { resets = resets + 1; }\n"
                                      "void render() { if (c.frames >= 2) { finished = 1; } }\n");
    // The module registered the native twice, and init called it through c, so 2.5 comes back as
    // 5.
    EXPECT_FLOAT_EQ(global(s, "twice"), 5.0f); // a native the module registered
    EXPECT_FALSE(s.isFinished());
    // Two resets and one end must reach both the program's reset function and the module c.
    s.reset();
    s.reset();
    s.end();
    EXPECT_EQ(s.program.data.get(s.program.symbols.lookup("resets")->value), 2);
    EXPECT_EQ(word(s, "c", 4), 2); // module resets
    EXPECT_EQ(word(s, "c", 5), 1); // module ends
    struct Case {
        int frames;
        bool finished;
    } cases[] = {{1, false}, {2, false}, {3, true}, {4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        s.render(false);
        EXPECT_EQ(word(s, "c", 3), c.frames);
        EXPECT_EQ(s.isFinished(), c.finished);
    }
}

TEST_F(UserSceneTest, TheInputBlockIsFilledBeforeEveryRender) {
    CUserScene& s = load("input.zelt", "scene ( tclear c(); )\n");
    // Before each render, the engine api's time, frame time and sound data, together with the
    // mouse position, are copied to the start of the program's data.
    EngineApi api{};
    std::vector<float> sound(ZELT_SOUND_FLOATS, 0.0f);
    for (int i = 0; i < ZELT_SOUND_FLOATS; ++i)
        sound[static_cast<size_t>(i)] = static_cast<float>(i) + 0.5f;
    api.time = 12.5f;
    api.frameTime = 0.02f;
    api.sound = sound.data();
    engine().api = &api;
    engine().mouseX = 0.5f;
    engine().mouseY = -0.25f;
    // Word 6 is set to 1 beforehand and must read 0 afterwards, which shows that render rewrites
    // it.
    s.program.data.set(6, 1);
    s.render(false);
    struct Case {
        int word;
        float value;
    } cases[] = {{0, 12.5f}, {1, 0.02f},    {2, 0.5f},     {5, 3.5f},       {7, 0.5f},       {8, -0.25f},
                 {9, 4.5f},  {520, 515.5f}, {521, 516.5f}, {1033, 1028.5f}, {1545, 1540.5f}, {2056, 2051.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        int32_t w = s.program.data.get(c.word);
        float f;
        std::memcpy(&f, &w, sizeof f);
        EXPECT_FLOAT_EQ(f, c.value);
    }
    EXPECT_EQ(s.program.data.get(6), 0);
    // The same words can be read through the globals time and mousey.
    EXPECT_FLOAT_EQ(global(s, "time"), 12.5f);
    EXPECT_FLOAT_EQ(global(s, "mousey"), -0.25f);
}

TEST_F(UserSceneTest, ModulesAndUseRecordsByIndexAndName) {
    CUserScene& s = load("index.zelt", "scene ( tclear a(); tclear k(); thalf h(k) 16,32; )\n");
    EXPECT_EQ(s.moduleCount(), 3);
    EXPECT_EQ(s.findModule("h"), s.module(2));
    EXPECT_EQ(s.findModule("a"), s.module(0));
    EXPECT_EQ(s.moduleIndex(s.findModule("k")), 1);
    EXPECT_EQ(s.findModule("zz"), nullptr);
    EXPECT_EQ(s.module(2)->renderWidth, 16);
    EXPECT_EQ(s.module(2)->renderHeight, 32);
    EXPECT_EQ(s.module(0)->renderWidth, 256); // no size: the preferences' default
    EXPECT_EQ(&s.useRecord(1), &s.module(1)->use);
    // Negative indices give use records that belong to no module. -1 and -2 are distinct, while
    // -3, like any index from the module count 3 upward, is out of range.
    EXPECT_NE(&s.useRecord(-1), &s.useRecord(-2));
    for (int bad : {3, -3, 100}) {
        SCOPED_TRACE(bad);
        try {
            s.useRecord(bad);
            ADD_FAILURE() << "no error";
        } catch (const ZeltException& e) {
            EXPECT_STREQ(e.text(), "getUseStruct Value out of range");
        }
    }
    // gl/pbuffer/width changes only the default width of a module with no size given, and its
    // height stays at 256.
    install.settings.SET("gl/pbuffer/width", "64");
    CUserScene& sized = load("sized.zelt", "scene ( tclear c(); )\n");
    EXPECT_EQ(sized.module(0)->renderWidth, 64);
    EXPECT_EQ(sized.module(0)->renderHeight, 256);
}

// Globals are used because the line runner is a plain function and can reach the scene and record
// the error only through them.
CUserScene* g_reentered = nullptr;
std::string g_reentry;
// A command line that reaches back into the scene that is running it.
std::string reenter(const char*) {
    g_reentered->getTweak(1);
    g_reentered->setTweak(1, 2.0f);
    try {
        g_reentered->render(false);
    } catch (const ZeltException& e) {
        g_reentry = e.text();
    }
    return "ok";
}

TEST_F(UserSceneTest, ARunningSceneRefusesReentry) {
    CUserScene& s = load("busy.zelt", "scene ( tclear c(); )\nint out[16];\nfloat t;\n"
                                      "float gettweak(int n) { result = t; }\n"
                                      "void settweak(int n, float v) { t = v; }\n"
                                      "void render() { script(out, \"x\"); }\n");
    g_reentered = &s;
    // The script() call in render hands a line to this runner, which calls back into s while s is
    // rendering. getTweak and setTweak each log Scene busy and do nothing, and the nested render
    // throws.
    setScriptLineRunner(reenter);
    EXPECT_FALSE(s.busy());
    LogCapture log;
    s.render(false);
    setScriptLineRunner(nullptr);
    EXPECT_EQ(g_reentry, "Scene rendered inside its own render " + std::string(s.fileName()));
    std::vector<std::string> busy;
    for (const std::string& l : withoutLineNumbers(log.lines()))
        if (l.rfind("?UserScene>Scene busy", 0) == 0) busy.push_back(l);
    EXPECT_EQ(busy.size(), 2u);
    // busy is clear again once the outer render has returned.
    EXPECT_FALSE(s.busy());
    EXPECT_FLOAT_EQ(s.getTweak(0), 0.0f); // setTweak did nothing while busy
    // The window stays black after the render.
    EXPECT_EQ(pixel(10, 10), (Rgb{0, 0, 0}));
}

TEST_F(UserSceneTest, ClearKillsModulesAndEmptiesTheScene) {
    CUserScene& s = load("clear.zelt", "scene ( \"name\" = \"N\"; tclear c(); )\n");
    LogCapture log;
    s.clear();
    EXPECT_EQ(s.moduleCount(), 0);
    EXPECT_EQ(s.type(), 0);
    EXPECT_EQ(s.info("name"), nullptr);
    EXPECT_EQ(s.program.data.getCount(), 0);
    // clear must kill each module exactly once.
    for (const std::string& l : log.lines())
        EXPECT_EQ(l.find("Module killed twice"), std::string::npos) << l;
    s.load(install.scene("clear.zelt", "scene ( tclear c(); )\n").c_str()); // loads again
    EXPECT_EQ(s.moduleCount(), 1);
}

// reload reads the file again from the path it was loaded from, which clear
// frees: the edited file's program runs afterwards, under the same path.
// Start-up's scenes share one read of the native declarations and of each
// header; scenes loaded afterwards read the files again and see an edit.
TEST_F(UserSceneTest, ScenesOfStartUpReadEachHeaderOnce) {
    {
        // While sources lives, scene loads share one cache of file reads, so two scenes that both
        // use tclear read only two files in all.
        SceneSourceCache sources;
        load("a.zelt", "scene ( tclear c(); )\n");
        load("b.zelt", "scene ( tclear c(); tclear d(c); )\n");
        EXPECT_EQ(sources.cache().filesRead(), 2); // native.zelt and TCLEAR's header
        EXPECT_EQ(scenes[1]->moduleCount(), 2);
    }
    std::string text = install.dir.read("dll/TCLEAR.zelt");
    ASSERT_FALSE(text.empty());
    // Once the cache is gone, the header is edited to declare extra. The new scene compiles
    // c.extra only if that header is read again.
    install.dir.write("dll/TCLEAR.zelt", text + "\nfloat extra;\n");
    CUserScene& edited = load("c.zelt", "scene ( tclear c(); )\nvoid init() { c.extra = 2.0; }\n");
    EXPECT_EQ(edited.moduleCount(), 1);
}

// Every instance of one library's modules, in any scene, shares one load of
// the library; the last instance freed frees it.
TEST_F(UserSceneTest, InstancesShareOneLoadOfTheirLibrary) {
    // Counts the libraries loaded so far, so that the test depends only on its own loads.
    const int before = loadedModuleLibraries();
    load("a.zelt", "scene ( tclear c(); tclear d(c); )\n");
    EXPECT_EQ(loadedModuleLibraries(), before + 1);
    load("b.zelt", "scene ( tclear c(); tmix m(c); )\n");
    EXPECT_EQ(loadedModuleLibraries(), before + 1); // both types live in the test library
    // Clearing one scene keeps the library loaded while the other scene still has instances of its
    // modules.
    scenes[0]->clear();
    EXPECT_EQ(loadedModuleLibraries(), before + 1);
    scenes[1]->clear();
    EXPECT_EQ(loadedModuleLibraries(), before);
}

TEST_F(UserSceneTest, ReloadLoadsTheEditedFileFromItsOwnPath) {
    CUserScene& s = load("edit.zelt", "scene ( \"name\" = \"Before\"; tclear c(); )\n"
                                      "float gettweak(int n) { result = 1.0; }\n");
    const std::string path = s.info("filename");
    EXPECT_FLOAT_EQ(s.getTweak(0), 1.0f);
    install.scene("edit.zelt", "scene ( \"name\" = \"After\"; tclear c(); )\n"
                               "float gettweak(int n) { result = 2.0; }\n");
    // reload reads the path recorded at load, so the rewritten file's name and gettweak take
    // effect while the filename stays the same.
    ASSERT_TRUE(s.reload());
    EXPECT_STREQ(s.info("name"), "After");
    EXPECT_EQ(path, s.info("filename"));
    EXPECT_FLOAT_EQ(s.getTweak(0), 2.0f);
    EXPECT_EQ(s.moduleCount(), 1);

    CUserScene empty;
    EXPECT_FALSE(empty.reload()); // nothing loaded: no file to load from
}

} // namespace
