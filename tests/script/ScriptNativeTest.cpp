// The scene language's `script` native runs its line through the engine's
// interpreter, and gets "?" while there is none.
#include "scene/lang/usProcs.h"
#include "scene/lang/usProgram.h"
#include "tests/script/ScriptFixture.h"

namespace {

class ScriptNativeTest : public ScriptFixture {
  protected:
    // The engine's start-up connects the native; here the test does.
    void SetUp() override {
        ScriptFixture::SetUp();
        setScriptLineRunner(runEngineScript);
    }
    void TearDown() override {
        setScriptLineRunner(nullptr);
        ScriptFixture::TearDown();
    }
    void load(const std::string& body) {
        registerEngineNatives(p.natives);
        p.compileFile(ZELT_NATIVE_FILE);
        p.compileText("test.zelt", "native\n" + body);
        p.checkNativeCount();
        p.vm.setup(p);
    }
    std::string out() { return readVMString(&p.vm.rec, p.symbols.lookup("out")->value); }
    CProgram p;
};

TEST_F(ScriptNativeTest, SceneProgramsRunScriptLines) {
    load("int out[300]; void init() { script(out, \"set([n],strcat(get([n]),[x]));get([n])\"); }");
    p.vm.runNamed("init");
    EXPECT_EQ(out(), "x");
    p.vm.runNamed("init"); // the variables are the engine interpreter's
    EXPECT_EQ(out(), "xx");
    EXPECT_EQ(script.run("get([n])"), "xx");
}

TEST_F(ScriptNativeTest, QuestionMarkWithoutAnInterpreter) {
    load("int out[300]; void init() { script(out, \"strcat([a])\"); }");
    engine().script = nullptr;
    LogCapture log;
    p.vm.runNamed("init");
    EXPECT_EQ(out(), "?");
    EXPECT_TRUE(log.lines().empty());
}

} // namespace
