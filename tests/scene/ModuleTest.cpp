/*
 * Exercises module libraries inside the temporary installation that ModuleInstall builds and later
 * restores. The index tests check how type names map to library files. The ModuleTest fixture then
 * creates CModule instances from those files, binds them to words of a program's data, starts and
 * kills them, and calls the engine API block the way a module would. The test modules report back
 * by writing counters and results into those data words, and warnings are read from log lines
 * captured with LogCapture and compared without line numbers.
 */
#include "scene/Module.h"

#include "tests/scene/ModuleFixture.h"
#include "core/ZeltException.h"
#include "tests/render/GlTestContext.h"
#include "render/ListRenderTex.h"
#include "render/ListTex.h"
#include "render/RenderTex.h"
#include "render/ZeltGlExt.h"
#include "render/ZeltGl.h"
#include "scene/APIProcs.h"
#include "scene/ModuleIndex.h"
#include "scene/lang/usProcs.h"
#include "scene/lang/usProgram.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// A built library's engine path in the installation's dll\ folder.
std::string libraryIn(const char* built) {
    // Formed by concatenating moduleDir and the file name, the same way the copy path is formed
    // where lookup results are compared as whole strings.
    return dataPaths().moduleDir + std::filesystem::path(built).filename().string();
}

TEST(ModuleIndexTest, IndexesEveryTypeOfEveryLibrary) {
    ModuleInstall install({ZELT_TEST_MODULES, ZELT_TEST_MODULES_OLD});
    const std::string mods = libraryIn(ZELT_TEST_MODULES);
    const std::string old = libraryIn(ZELT_TEST_MODULES_OLD);
    struct Case {
        const char* type;
        const char* path; // nullptr: not offered
    } cases[] = {
        {"TCLEAR", mods.c_str()}, {"TAPI", mods.c_str()},
        {"TOLD", old.c_str()}, // indexed without a version check
        {"tclear", nullptr},      {"TCLEA", nullptr},
        {"NOTHERE", nullptr},
    };
    // Lookup is exact and case-sensitive: the lowercase name and the shortened TCLEA both miss.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const char* found = install.index.lookup(c.type);
        if (!c.path) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            // Only file names are compared, so the check does not depend on how the index spells
            // the directory part of the path it returns.
            EXPECT_EQ(std::filesystem::path(found).filename(), std::filesystem::path(c.path).filename());
        }
    }
}

TEST(ModuleIndexTest, TheLibraryIndexedLastWins) {
    ModuleInstall install;
    const std::string lib = libraryIn(ZELT_TEST_MODULES);
    const std::string ext = std::filesystem::path(ZELT_TEST_MODULES).extension().string();
    // Formed the way the index stores paths, because the lookup below is compared as a whole
    // string.
    const std::string copy = dataPaths().moduleDir + "copy" + ext;
    std::filesystem::copy_file(ZELT_TEST_MODULES,
                               std::filesystem::path(install.dir.path()) / "dll" / ("copy" + ext));
    // A fresh index, filled only by the two calls below; both libraries offer the same types, and
    // lookup answers with the library added last.
    CModuleIndex index;
    EXPECT_TRUE(index.addLibrary(lib.c_str()));
    EXPECT_TRUE(index.addLibrary(copy.c_str()));
    EXPECT_EQ(std::string(index.lookup("TCLEAR")), copy);
    // Files that are no library, or have no getModule, are skipped.
    install.dir.write("dll/broken.bin", "not a library");
    // addLibrary returns false both for a file that is no library and for a path with no file, and
    // neither adds entries.
    EXPECT_FALSE(index.addLibrary((dataPaths().moduleDir + "broken.bin").c_str()));
    EXPECT_FALSE(index.addLibrary((dataPaths().moduleDir + "missing.bin").c_str()));
    // install.index was built before copy and broken.bin were written, so its size is the type
    // count of one library.
    EXPECT_EQ(index.entries().size(), 2 * install.index.entries().size()); // every type of both copies
}

// Members are constructed in declaration order, so the engine singletons are in place before the
// context and program exist, and they are restored only after both are destroyed.
class ModuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok());
        setUsePbuffers(false);
        // Sixteen zero words that bind hands to modules; tests read the modules' counters and
        // results back from them.
        program.data.addZeros(16);
    }
    // Clears the runner that some tests install, so it cannot answer in a later test.
    void TearDown() override { setScriptLineRunner(nullptr); }
    std::unique_ptr<CModule> create(const char* type) {
        // The type must also be offered by the looked-up library, or construction throws, as the
        // TNONE case shows.
        return std::make_unique<CModule>(install.index.lookup(type), type, &program, nullptr);
    }
    ModuleInstall install;
    GlTestContext gl{64, 64};
    CProgram program;
};

TEST_F(ModuleTest, CreateCopiesTheDescriptor) {
    LogCapture log;
    auto m = create("TCLEAR");
    EXPECT_STREQ(m->name(), "TCLEAR");
    // The copy points back at its module and at the engine's API block, and it has no data until
    // bind.
    EXPECT_EQ(m->descriptor()->instance, m.get());
    EXPECT_EQ(m->descriptor()->api, engineApiBlock());
    EXPECT_EQ(m->descriptor()->data, nullptr);
    EXPECT_EQ(m->started, 0);
    EXPECT_EQ(m->renderWidth, 256);
    EXPECT_EQ(m->renderHeight, 256);
    // Loading logs exactly one line, which names the library path that the index gave.
    std::vector<std::string> lines = withoutLineNumbers(log.lines());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "]Module>DLL Loaded [" + std::string(install.index.lookup("TCLEAR")) + "]");
    // Two instances of one type have copies of their own.
    auto other = create("TCLEAR");
    EXPECT_NE(other->descriptor(), m->descriptor());
    try {
        CModule wrong(install.index.lookup("TCLEAR"), "TNONE", &program, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const ZeltException& e) {
        EXPECT_STREQ(e.text(), "Module not found! TNONE");
    }
}

TEST_F(ModuleTest, BindRegistersNativesAndStartReports) {
    auto m = create("TCLEAR");
    // The module gets a pointer four words into the program data, and the descriptor then holds
    // it.
    m->bind(program.data.data() + 4);
    EXPECT_EQ(m->descriptor()->data, program.data.data() + 4);
    EXPECT_EQ(program.natives.size(), 1u); // twice
    EXPECT_EQ(m->start(), 1);
    EXPECT_EQ(m->started, 1);
    auto fail = create("TFAIL");
    fail->bind(program.data.data());
    EXPECT_EQ(fail->start(), 0);
    try {
        // A null data pointer is refused with a ZeltException; rfind at position 0 only checks
        // that the text starts with the assert prefix.
        create("TCLEAR")->bind(nullptr);
        ADD_FAILURE() << "no error";
    } catch (const ZeltException& e) {
        EXPECT_EQ(std::string(e.text()).rfind("Assert failed on  Module ", 0), 0u) << e.text();
    }
}

// Each kill after the first logs a killed-twice warning, so three kills give two warnings; a
// started module destroyed without a kill warns that it was not freed correctly.
TEST_F(ModuleTest, KillAndDestroyWarnings) {
    struct Case {
        int kills;
        bool destroyStarted;
        std::vector<std::string> warnings;
    } cases[] = {
        {1, false, {}},
        {2, false, {"?Module>Module killed twice [TCLEAR]"}},
        {3, false, {"?Module>Module killed twice [TCLEAR]", "?Module>Module killed twice [TCLEAR]"}},
        {0, true, {"?Module>Module not freed correctly [TCLEAR]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kills);
        auto m = create("TCLEAR");
        m->bind(program.data.data());
        m->start();
        // The capture opens after start, so only warnings from kill and destruction are counted.
        LogCapture log;
        for (int i = 0; i < c.kills; ++i)
            m->kill();
        // This is unique_ptr::reset, not CModule::reset: it destroys the module while the capture
        // is still open.
        m.reset();
        std::vector<std::string> warnings;
        for (const std::string& l : withoutLineNumbers(log.lines()))
            if (l[0] == '?') warnings.push_back(l);
        EXPECT_EQ(warnings, c.warnings);
    }
}

// Before start, render, reset and end do not reach the module; after start each reaches it once,
// and TCLEAR counts them in data words 3 to 5.
TEST_F(ModuleTest, CallsBeforeStartDoNothing) {
    auto m = create("TCLEAR");
    m->bind(program.data.data());
    m->render();
    m->reset();
    m->end();
    EXPECT_EQ(program.data.get(3), 0); // frames
    EXPECT_EQ(program.data.get(4), 0); // resets
    EXPECT_EQ(program.data.get(5), 0); // ends
    m->start();
    m->render();
    m->reset();
    m->end();
    EXPECT_EQ(program.data.get(3), 1);
    EXPECT_EQ(program.data.get(4), 1);
    EXPECT_EQ(program.data.get(5), 1);
}

// Script line runner for these tests: it answers only the exact command add(1,2), with 3., and
// answers anything else with ?.
std::string answer(const char* command) { return std::string(command) == "add(1,2)" ? "3." : "?"; }

TEST_F(ModuleTest, TheApiBlockServesModules) {
    setScriptLineRunner(answer);
    // TAPI reads this preference during start, and the check below shows that it was written back
    // under test/set.
    install.settings.SET("test/get", "stored");
    auto m = create("TAPI");
    // Set before bind: with three inputs, TAPI's request for input 5 is out of range and yields 0.
    m->inputCount = 3;
    m->bind(program.data.data());
    LogCapture log;
    ASSERT_EQ(m->start(), 1);
    // Values TAPI wrote during start: word 0 holds the length of the answer 3., which is 2.
    struct Case {
        const char* what;
        int32_t got, expected;
    } cases[] = {
        {"script answer length", program.data.get(0), 2},
        {"input texture 5 of 3", program.data.get(1), 0},
        {"install directory length", program.data.get(2),
         static_cast<int32_t>(dataPaths().installDir.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
    EXPECT_STREQ(install.settings.getString("test/set", ""), "stored");
    std::vector<std::string> api;
    for (const std::string& l : withoutLineNumbers(log.lines()))
        if (l.find("APIProcs") != std::string::npos) api.push_back(l);
    EXPECT_EQ(api, std::vector<std::string>{"]APIProcs>TAPI start [from a module]"});
}

// inputTexture answers inputTextures[index] for indexes 0 to inputCount - 1, and 0 otherwise; with
// two inputs, the indexes 2, -1 and 5 all give 0.
TEST_F(ModuleTest, ApiProceduresWithoutAnEngine) {
    EngineApi* api = engineApiBlock();
    auto m = create("TCLEAR");
    m->inputCount = 2;
    m->inputTextures[0] = 7;
    m->inputTextures[1] = 9;
    ModuleDescriptor* d = m->descriptor();
    struct Case {
        int index;
        unsigned texture;
    } cases[] = {{0, 7}, {1, 9}, {2, 0}, {-1, 0}, {5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(api->inputTexture(d, c.index), c.texture);
    }
    // No interpreter: "?"; no preferences: the default; no texture library: 0.
    engine().settings = nullptr;
    EXPECT_STREQ(api->runScript(d, "add(1,2)"), "?");
    EXPECT_STREQ(api->getPreference(d, "a/b", "def"), "def");
    EXPECT_EQ(api->loadTexture(d, "x.png"), 0u);
    // With no render-target pool installed, the answer is -1.
    EXPECT_EQ(api->keepRenderTexture(d, 3), -1);
    // A descriptor that is not one of the engine's copies.
    ModuleDescriptor stranger{};
    LogCapture log;
    EXPECT_STREQ(api->runScript(&stranger, "x"), "?");
    EXPECT_EQ(api->inputTexture(&stranger, 0), 0u);
    api->shaderSetup(&stranger, "X");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    std::vector<std::string> lines = withoutLineNumbers(log.lines());
    // One warning per call, and the first one names its procedure.
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& l : lines)
        EXPECT_EQ(l.rfind("?APIProcs>Assert failed on  APIProcs ", 0), 0u) << l;
    EXPECT_NE(lines[0].find("[runScript]"), std::string::npos) << lines[0];
}

// Both live only for this test; ModuleInstall puts the earlier singletons back when the fixture is
// destroyed.
TEST_F(ModuleTest, TexturesAndRenderTargetsThroughTheApi) {
    ListTex textures{dataPaths().texDir};
    ListRenderTex pool;
    engine().listTex = &textures;
    engine().listRenderTex = &pool;
    EngineApi* api = engineApiBlock();
    auto m = create("TCLEAR");
    m->bind(program.data.data());
    m->start();
    ModuleDescriptor* d = m->descriptor();
    const unsigned tex = api->loadTexture(d, "missing.png"); // a substitute picture
    EXPECT_NE(tex, 0u);
    EXPECT_EQ(textures.texture("missing.png"), tex);
    RenderTex* target = pool.acquire(1, 1, 64, 64);
    target->begin();
    target->end();
    // 0 for a texture owned by a pool render target, and -1 for an ordinary loaded texture.
    EXPECT_EQ(api->keepRenderTexture(d, target->textureName()), 0);
    EXPECT_EQ(api->keepRenderTexture(d, tex), -1);
    // A kill while a loaded texture is still held warns about it, while unloading first keeps the
    // kill quiet.
    struct Case {
        bool unloadFirst;
        std::vector<std::string> warnings;
    } cases[] = {
        {false, {"?ListTex>TEXTURE STILL LOADED [missing.png]"}},
        {true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unloadFirst);
        if (c.unloadFirst) {
            // The first case's kill ended the run, so the module is started again before it
            // unloads.
            m->start();
            api->unloadTexture(d, "missing.png");
        }
        LogCapture log;
        m->kill();
        std::vector<std::string> warnings;
        for (const std::string& l : withoutLineNumbers(log.lines()))
            if (l[0] == '?') warnings.push_back(l);
        EXPECT_EQ(warnings, c.warnings);
    }
    // After both kills, no texture of that name is left in the library.
    EXPECT_EQ(textures.texture("missing.png"), 0u);
}

TEST_F(ModuleTest, RunScriptAnswersStayTheEnginesUntilTheNextCall) {
    setScriptLineRunner(answer);
    auto m = create("TCLEAR");
    EngineApi* api = engineApiBlock();
    // The answer points into the module's scriptResult, so it stays there until the next call
    // replaces it.
    const char* first = api->runScript(m->descriptor(), "add(1,2)");
    EXPECT_STREQ(first, "3.");
    EXPECT_EQ(first, m->scriptResult.c_str());
}

TEST_F(ModuleTest, NativesOnlyDuringBind) {
    // A registration outside bind would move the native table under a set-up
    // machine: it is refused, and the error raised after the module call.
    auto m = create("TLATE");
    m->bind(program.data.data());
    EXPECT_EQ(program.natives.size(), 1u);
    try {
        m->start();
        ADD_FAILURE() << "no error";
    } catch (const ZeltException& e) {
        EXPECT_STREQ(e.text(), "Assert failed on  APIProcs registerNative outside bind TLATE");
    }
    // The refused registration from start leaves only the one native that bind added.
    EXPECT_EQ(program.natives.size(), 1u);
}

} // namespace
