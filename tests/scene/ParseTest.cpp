#include "scene/lang/usHeaderModules.h"
#include "tests/scene/SceneTestUtil.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using scenetest::compile;
using scenetest::joined;

// Float constants appear in a listing as a word number, and asWord gives that word for an expected
// value.
std::string F(float f) { return std::to_string(asWord(f)); }

// A failed compile returns its message marked ERROR, so a wrong case shows the error text instead
// of an empty listing.
std::string listingOf(const std::string& src, bool withPrelude = false) {
    CProgram p;
    std::vector<std::string> sources;
    if (withPrelude) sources.push_back(scenetest::prelude());
    sources.push_back(src);
    std::string err = compile(p, sources);
    if (!err.empty()) return "ERROR " + err;
    return joined(p.code.listing());
}

// Each opcode and each operand takes one word, and jump and call targets are word offsets into the
// code. In the if/else case, GETADDR 0 and JUMPFALSEI 11 fill words 0 to 3 and the then-branch
// ends with JUMP 16 at words 9 and 10, so the else-branch starts at word 11 and RETURN sits at
// word 16. An assignment pushes the target address, then the value, and then SETPOP.
TEST(Parse, GoldenListings) {
    // Parameters and the result live at negative offsets: in half, x is -1 and result is -2, and a
    // callee pops its own arguments. A caller of a value function first pushes a zero word for the
    // result. In the for loop, the test starts at word 5 with JUMPFALSEI 37 to RETURN and JUMP 26
    // to the body. The increment at word 15 ends in JUMP 5, and the body ends in JUMP 15.
    struct Case {
        const char* src;
        std::string listing;
    } cases[] = {
        {"native float half(float x) { result = x / 2.0; }",
         "PUSH -2 | PUSH -1 | PUSH " + F(2.0f) + " | GET2 | DIVF | SETPOP | POP | RETURN"},
        {"native int pad[5]; int x; void f() { x = 3; }", "PUSH 5 | PUSH 3 | SETPOP | RETURN"},
        {"native int pad[5]; float x; void f() { x = 3; }",
         "PUSH 5 | PUSH " + F(3.0f) + " | SETPOP | RETURN"},
        {"native int a; float y; void f() { y = a + 1.5; }",
         "PUSH 1 | PUSH 0 | PUSH " + F(1.5f) + " | GET2 | ITOF_2 | ADDF | SETPOP | RETURN"},
        {"native int x; int a; void f() { x = -1; x = -a; }",
         "PUSH 0 | PUSH -1 | SETPOP | PUSH 0 | GETADDR 1 | NEGI | SETPOP | RETURN"},
        {"native int a; int x; void f() { if (a) x = 1; else x = 2; }",
         "GETADDR 0 | JUMPFALSEI 11 | PUSH 1 | PUSH 1 | SETPOP | JUMP 16 | PUSH 1 | PUSH 2 | SETPOP | "
         "RETURN"},
        {"native int a; int x; void f() { if (a) x = 1; }",
         "GETADDR 0 | JUMPFALSEI 9 | PUSH 1 | PUSH 1 | SETPOP | RETURN"},
        {"native void f(float a, int b) { } void g() { f(1, 2.5); }",
         "POP 2 | RETURN | PUSH " + F(1.0f) + " | PUSH " + F(2.5f) + " | FTOI_1 | CALL 0 | RETURN"},
        {"native int a[2][3]; void f() { a[1][2] = 7; }",
         "PUSH 0 | PUSH 1 | MULADDI 3 | PUSH 2 | ADDI | PUSH 7 | SETPOP | RETURN"},
        {"native void print(int* s) nativecall; void f() { print(\"hi\"); }",
         "PUSH 0 | NATIVECALL 0 0 | RETURN"},
        {"native void print(int* s) nativecall; int buf[4]; void f() { print(buf); }",
         "PUSH 0 | NATIVECALL 0 0 | RETURN"},
        {"native float c; void f() { while (c) c = c - 1.0; }",
         "GETADDR 0 | FTOI_1 | JUMPFALSEI 16 | PUSH 0 | PUSH 0 | PUSH " + F(1.0f) +
             " | GET2 | SUBF | SETPOP | JUMP 0 | RETURN"},
        {"native int i; int s; void f() { for (i = 0; i < 3; i = i + 1) s = s + i; }",
         "PUSH 0 | PUSH 0 | SETPOP | PUSH 0 | PUSH 3 | GET2 | LTI | JUMPFALSEI 37 | JUMP 26 | PUSH 0 | "
         "PUSH 0 | PUSH 1 | GET2 | ADDI | SETPOP | JUMP 5 | PUSH 1 | PUSH 1 | GETADDR 0 | GET2 | ADDI | "
         "SETPOP | JUMP 15 | RETURN"},
        {"native int i; void f() { do i = i + 1; while (i < 3) }",
         "PUSH 0 | PUSH 0 | PUSH 1 | GET2 | ADDI | SETPOP | PUSH 0 | PUSH 3 | GET2 | LTI | JUMPTRUEI 0 | "
         "RETURN"},
        {"native int a; float b; int r; void f() { r = a & b | 1; }",
         "PUSH 2 | GETADDR 0 | GETADDR 1 | FTOI_1 | BAND | PUSH 1 | BOR | SETPOP | RETURN"},
        {"native int one() { result = 1; } int x; void f() { x = one() + one(); }",
         "PUSH -1 | PUSH 1 | SETPOP | RETURN | PUSH 0 | PUSH 0 | CALL 0 | PUSH 0 | CALL 0 | ADDI | SETPOP | "
         "RETURN"},
        {"native int[3] three() { } void f() { three(); }", "RETURN | 2 3 | CALL 0 | POP 3 | RETURN"},
        {"native int arr[3]; void f() { arr; }", "PUSH 0 | POP | RETURN"},
        {"native const int k = -4; const float h = 0.5; int x; float y; void f() { x = k; y = -h; }",
         "PUSH 0 | PUSH -4 | SETPOP | PUSH 1 | PUSH " + F(-0.5f) + " | SETPOP | RETURN"},
        {"native float x; void f() { x = sin(x) * 2; }",
         "PUSH 0 | GETADDR 0 | NATIVECALL 0 0 | PUSH " + F(2.0f) + " | MULF | SETPOP | RETURN"},
        {"native int x; void f() { x = 1 < 2 == 3 >= 4; }",
         "PUSH 0 | PUSH 1 | PUSH 2 | LTI | PUSH 3 | EQI | PUSH 4 | GTEI | SETPOP | RETURN"},
        {"native float a; int b; void f() { a = b % 3 * 2 / 1.5; }",
         "PUSH 0 | PUSH 1 | PUSH 3 | GET2 | MODI | PUSH 2 | MULI | PUSH " + F(1.5f) +
             " | ITOF_2 | DIVF | SETPOP | RETURN"},
        {"native void f(int a) { f(a - 1); }", "PUSH -1 | PUSH 1 | GET2 | SUBI | CALL 0 | POP | RETURN"},
    };
    // ITOF_2 converts the entry under the top and FTOI_1 converts the top, as in y = a + 1.5 and
    // f(1, 2.5). a[1][2] of int[2][3] is 0 + 1 * 3 + 2 through MULADDI 3, and constants are folded
    // into PUSH -4 and -0.5. Comparisons share one level and run left to right.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        // Only sources that call sin get the prelude, which declares it.
        EXPECT_EQ(listingOf(c.src, std::string(c.src).find("sin(") != std::string::npos), c.listing);
    }
}

// Each element takes one word: int[2][3] takes 6, and x, y[4], z take 1 + 4 + 1. Functions,
// nativecall prototypes, constants and zero-length arrays take none, and a name repeated within
// one list still takes a word each time.
TEST(Parse, DeclarationsReserveDataMemory) {
    struct Case {
        const char* src;
        int words;
    } cases[] = {
        {"native int a[2][3];", 6},
        {"native int x, y[4], z;", 6},
        {"native int x, x;", 2},
        {"native float f(float x) nativecall; int a;", 1},
        {"native const int k = 3; int a;", 1},
        {"native int a[0];", 0},
        {"native void f() { } ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        CProgram p;
        ASSERT_EQ(compile(p, {c.src}), "");
        EXPECT_EQ(p.data.getCount(), c.words);
    }
    CProgram p;
    // A string literal is stored one word per byte, followed by a terminating 0.
    ASSERT_EQ(compile(p, {"native void print(int* s) nativecall; void f() { print(\"h\xE9\"); }"}), "");
    ASSERT_EQ(p.data.getCount(), 3);
    EXPECT_EQ(p.data.get(0), 'h');
    EXPECT_EQ(p.data.get(1), -23); // the byte's signed value
    EXPECT_EQ(p.data.get(2), 0);
}

TEST(Parse, ErrorMessages) {
    // 300 nested parentheses, which is past the parser's nesting limit.
    std::string deep =
        "native int x; void f() { x = " + std::string(300, '(') + "1" + std::string(300, ')') + "; }";
    // The first line of the error is cut where the place text begins, so trailing spaces and the
    // double space after wanted belong to the expected text.
    struct Case {
        std::string src;
        std::string message; // the text before " (file col:line)"
    } cases[] = {
        {"native const float k = 1;", "Syntax Error - wanted  <Floating Point>"},
        {"native int x; int x;", "Symbol already exists! "},
        {"native void f(int result) { }", "Symbol already exists! "},
        {"native int f();", "Syntax Error - wanted  ['{' Character]"},
        {"native int x; void f() { 5 = 3; }", "Syntax Error "},
        {"native int x; void f() { (x) = 3; }", "Syntax Error "},
        {"native int x; void f() { x = ; }", "Syntax Error "},
        {"native void f() { y = 1; }", "ID not found "},
        {"native foo x;", "Identifier not found "},
        {"native int x; x y;", "Expecting Identifier to be a Type "},
        {"native void f() { int = 1; }", "Not expecting this type of Symbol "},
        {"native const x k = 1;", "'int' or 'float' expected "},
        {"native const void k = 1;", "Only types of int and float are allowed in const definitions "},
        {"native int a[2]; void f() { a = 1; }",
         "Was expecting a writable value and didn't find one - [2] int  "},
        {"native int a[2]; int x; void f() { x = -a; }",
         "Was expecting a writable value and didn't find one - [2] int  "},
        {"native const int k = 1; void f() { k = 2; }",
         "Was expecting a writable value and didn't find one - int  "},
        {"native void g(int a) { } int buf[2]; void f() { g(buf); }",
         "Cannot convert types (to/from) \"int \" \"[2] int \""},
        {"native int buf[2]; int x; void f() { x = buf + 1; }", "Cannot convert two types to match "},
        {"native int* p; int* q; void f() { p + q; }", "Cannot add type "},
        {"native int* p; int* q; void f() { p - q; }", "Cannot subtract type "},
        {"native int* p; int* q; void f() { p * q; }", "Cannot multiply type "},
        {"native int* p; int* q; void f() { p / q; }", "Cannot divide type "},
        {"native int* p; int* q; void f() { p % q; }", "Cannot modulo type "},
        {"native int* p; int* q; void f() { p < q; }", "Cannot compare type "},
        {"native int x; void f(int* s) { x = -s; }", "You may only negate Int or Float "},
        {"native void f(int[2] a, int[2] b) { a = b; }",
         "Cannot assign to values that take more than 1 word of memory. use memcpy "},
        {"thing int x;", "Unknown Module Type "},
        {"", "Unknown Module Type "},
        {"native int 5;", "Syntax Error - wanted  <Identifier>"},
        {"native void g(int a, int b) { } void f() { g(1); }", "Syntax Error - wanted  [',' Character]"},
        {"native int x; void f() { x = 1 }", "Syntax Error - wanted  [';' Character]"},
        {"native void f() { ", "Syntax Error - wanted  ['}' Character]"},
        {"native int a[3]; void f() { a[1; }", "Syntax Error - wanted  [']' Character]"},
        {"native int f(int a b) { }", "Syntax Error - wanted  [')' Character]"},
        {"native int x; void f() { x = 1; } void g() { x = a--b; }", "ID not found "},
        {"native int x; void f() { x = x--x; }", "Syntax Error - wanted  [';' Character]"},
        {deep, "Nesting too deep "},
        {"native int a[5000000];", "Out of data memory "},
        {"native int a[65536][65536];", "Out of data memory "},
        {"native int a[-1];", "Syntax Error - wanted  <Integer>"},
        {"native int x; #", "UnExpected Character "},
        {"native int x; \"abc", "Unexpected end of String "},
        {"scene ( \"name\" = \"x\"; ) int a;", "At least one module must be defined "},
    };
    // An empty source and an unknown first word both fail, because the first word names the
    // program kind. A parameter called result clashes with the function's own result, and a
    // negative array size is not read as an integer at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        CProgram p;
        std::string err = scenetest::firstLine(compile(p, {c.src}));
        EXPECT_EQ(err.substr(0, err.find(" (test.zelt")), c.message);
    }
}

// The text is the message, the place in parentheses, a newline, and then the surrounding tokens
// re-spaced, with the failing one marked by >>> and <<<.
TEST(Parse, ErrorTextCarriesPlaceAndContext) {
    CProgram p;
    EXPECT_EQ(compile(p, {"native\nint x;\nint x;\n"}),
              "Symbol already exists!  (test.zelt 0:4)\nint x ; int >>>x<<< ;   ");
    CProgram q;
    EXPECT_EQ(compile(q, {"native\nint x; void f() { x = 3 + ; x = 1; }"}),
              "Syntax Error  (test.zelt 35:2)\nx = 3 + >>>;<<< x = 1 ;");
}

// Traces: fact(10) is 3628800, 0 + 1 + ... + 9 is 45, and the do loop adds 2 until s reaches 8.
// The float loop runs at f = 2.5, 2.0, 1.5 and 1.0 and stops at 0.5, because the condition is
// truncated to an int.
TEST(Parse, CompiledProgramsRun) {
    struct Case {
        const char* src;
        const char* name;
        int value;
    } cases[] = {
        {"native int n; int fact(int k) { result = 1; if (k > 1) result = k * fact(k - 1); } "
         "void init() { n = fact(10); }",
         "n", 3628800},
        {"native int s; int i; void init() { for (i = 0; i < 10; i = i + 1) s = s + i; }", "s", 45},
        {"native int s; void init() { do s = s + 2; while (s < 7) }", "s", 8},
        {"native int s; float f; void init() { f = 2.5; while (f) { f = f - 0.5; s = s + 1; } }", "s", 4},
        {"native int a[3][4]; int r; void init() { a[2][3] = 5; a[0][1] = 2; r = a[2][3] * 10 + a[0][1]; }",
         "r", 52},
        {"native int a[3][4]; int r; void init() { a[2][3] = 5; r = a[0][11]; }", "r", 5},
        {"native int x; int y; void init() { x = y = 4; }", "x", 4},
        {"native int x; void init() { x = 7 / 0 + 7 % 0; }", "x", 0},
        {"native int x; void init() { if (1 & 0 | 1) x = 1; else x = 2; }", "x", 1},
        {"native int x; void init() { x = 2.9; }", "x", 2},
        {"native int x; void init() { x = -2.9 < -2; }", "x", 1},
        {"native float h(float a) { result = a / 2; } int x; void init() { x = h(9) * 10; }", "x", 45},
    };
    // a[0][11] reads flat word 11, the same word as a[2][3] = 2 * 4 + 3. Division and modulo by
    // zero give 0, and 2.9 stored in an int gives 2. -2.9 < -2 is compared as floats and gives 1,
    // and h(9) is 4.5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        CProgram p;
        scenetest::build(p, c.src, false);
        p.vm.runNamed("init");
        EXPECT_EQ(scenetest::global(p, c.name), c.value);
    }
}

// Each down call goes one level deeper until the VM throws; the increments made before that stay
// in n.
TEST(Parse, RunawayRecursionStopsWithAVMError) {
    CProgram p;
    scenetest::build(p, "native int n; void down() { n = n + 1; down(); } void init() { down(); }", false);
    try {
        p.vm.runNamed("init");
        FAIL();
    } catch (const ZeltException& e) {
        EXPECT_STREQ(e.text(), "VM Stack Overflow");
    }
    EXPECT_EQ(scenetest::global(p, "n"), CVM::CALL_DEPTH_MAX - 1);
}

// Module lists read header files from "<root>dll\<TYPE>.zelt".
class ModuleList : public ::testing::Test {
  protected:
    void SetUp() override {
        // BLUR gives each instance two data words, amount and taps, and one nativecall native;
        // SELF's header is itself a scene header that declares a self module.
        std::filesystem::create_directories(dir.file("dll"));
        std::filesystem::create_directories(dir.file("data"));
        dir.write("dll/BLUR.zelt", "native\nfloat amount; int taps;\nfloat strength(float x) nativecall;\n");
        dir.write("dll/SELF.zelt", "scene ( self again(); )\n");
        source = std::make_unique<CHeaderModuleSource>(dir.path());
    }
    // The prelude comes first, so engine natives such as sin are declared; an instance named sin
    // then clashes.
    std::string compileScene(CProgram& p, const std::string& scene) {
        p.moduleSource = source.get();
        return compile(p, {scenetest::prelude(), scene});
    }
    TempDir dir;
    std::unique_ptr<CHeaderModuleSource> source;
};

TEST_F(ModuleList, ModuleDataNativesAndInformation) {
    CProgram p;
    // Instance b takes data words 0 and 1, and c takes words 2 and 3, so c.taps is word 3. The
    // prelude's natives are 0 and 1, b.strength is native 2 and c.strength is native 3, which
    // gives nativeCounter 4. c(b) takes b, module 0, as its input, and 16, 32 set c's size while
    // b's stays 0.
    ASSERT_EQ(compileScene(p, "scene ( blur b(); \"Name\" = \"Tunnel\"; ; blur c(b) 16, 32; )\n"
                              "void render() { b.amount = 0.5; c.taps = 2; b.amount = b.strength(1.0); }"),
              "");
    EXPECT_EQ(p.kind, PROGRAM_SCENE);
    EXPECT_STREQ(p.info.get("name"), "Tunnel");
    ASSERT_EQ(p.modules.size(), 2u);
    EXPECT_EQ(p.modules[0]->type, "BLUR");
    EXPECT_EQ(p.modules[0]->instance, "b");
    EXPECT_EQ(p.modules[0]->symbol->value, 0);
    EXPECT_EQ(p.modules[1]->symbol->value, 2);
    EXPECT_EQ(p.modules[1]->inputs.size(), 1u);
    EXPECT_EQ(p.modules[1]->inputs[0].source, 0);
    EXPECT_EQ(p.modules[1]->width, 16);
    EXPECT_EQ(p.modules[1]->height, 32);
    EXPECT_EQ(p.modules[0]->width, 0);
    EXPECT_EQ(p.data.getCount(), 4);
    EXPECT_EQ(p.nativeCounter, 4);
    EXPECT_EQ(joined(p.code.listing()), "PUSH 0 | PUSH " + F(0.5f) +
                                            " | SETPOP | PUSH 3 | PUSH 2 | SETPOP | PUSH 0 | PUSH " +
                                            F(1.0f) + " | NATIVECALL 2 1 | SETPOP | RETURN");
    // Binding registers one stand-in per module native, so the count check passes.
    registerEngineNatives(p.natives);
    // Only the prelude's two engine natives are kept, so after bind adds the module natives the
    // table matches nativeCounter.
    p.natives.resize(2);
    p.bind();
    EXPECT_NO_THROW(p.checkNativeCount());
}

TEST_F(ModuleList, Errors) {
    std::string inputs;
    for (int i = 0; i < 33; ++i)
        inputs += std::string(i ? "," : "") + "a";
    // 33 inputs are too many for one module. Sizes must be powers of two from 16 up: 24 fails as
    // not a power of two and 8 as too small. An overlay knows only scenefrom, and type names are
    // upper-cased, hence NOPE.
    struct Case {
        std::string scene;
        std::string message;
    } cases[] = {
        {"scene ( blur b(); ) void f() { amount = 0.5; }", "ID not found "},
        {"overlay ( blur b(sceneto); )", "Module name not found sceneto"},
        {"scene ( blur b(scenefrom); )", "Module name not found scenefrom"},
        {"scene ( blur b(x); )", "Module name not found x"},
        {"scene ( blur b() 24, 32; )", "X Texture resolution must be >=16 and 2^n "},
        {"scene ( blur b() 32, 24; )", "Y Texture resolution must be >=16 and 2^n "},
        {"scene ( blur b() 8, 16; )", "X Texture resolution must be >=16 and 2^n "},
        {"scene ( blur a(); blur b(" + inputs + "); )", "Too many module inputs defined "},
        {"scene ( blur sin(); )", "Symbol already exists! "},
        {"scene ( blur b(); blur b(); )", "Symbol already exists! "},
        {"scene ( nope b(); )", "Module name not found! NOPE"},
        {"scene ( blur b() )", "Syntax Error - wanted  [';' Character]"},
        {"scene ( self s(); )", "Symbol already exists! "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        CProgram p;
        std::string err = scenetest::firstLine(compileScene(p, c.scene));
        EXPECT_EQ(err.substr(0, err.rfind(" (")), c.message); // the fault may lie in a header
    }
}

// A fade feeds scenefrom and sceneto into slots A and B, and an overlay's scenefrom goes to slot
// A.
TEST_F(ModuleList, InputSlotsOfFadesAndOverlays) {
    CProgram fade;
    ASSERT_EQ(compileScene(fade, "fade ( blur b(scenefrom, sceneto); )"), "");
    EXPECT_EQ(fade.kind, PROGRAM_FADE);
    EXPECT_EQ(fade.modules[0]->inputs[0].source, SceneModuleInput::SOURCE_SLOT_A);
    EXPECT_EQ(fade.modules[0]->inputs[1].source, SceneModuleInput::SOURCE_SLOT_B);
    CProgram overlay;
    ASSERT_EQ(compileScene(overlay, "overlay ( blur b(scenefrom); )"), "");
    EXPECT_EQ(overlay.kind, PROGRAM_OVERLAY);
    EXPECT_EQ(overlay.modules[0]->inputs[0].source, SceneModuleInput::SOURCE_SLOT_A);
}

// No header file exists for ONLYLIB, so compiling fails with exactly this text and no place.
TEST_F(ModuleList, MissingHeaderFileIsALoadError) {
    CProgram p;
    EXPECT_EQ(compileScene(p, "scene ( onlylib b(); )"), "Module name not found! ONLYLIB");
}

// Loading as the engine does: native file, scene file, binding, count check, init.
TEST_F(ModuleList, LoadRunsInitAndWrapsCompileErrors) {
    dir.write("data/native.zelt", scenetest::prelude());
    dir.write("a.zelt", "scene ( blur b(); ) int x; void init() { x = 5; b.amount = 1.5; }");
    dir.write("bad.zelt", "scene ( blur b(); ) int x; int x;");
    {
        CProgram p;
        p.moduleSource = source.get();
        try {
            // file and filename are set before the native count check throws, so they remain after
            // the failure.
            p.load(dir.file("data/native.zelt").c_str(), dir.file("a.zelt").c_str());
            FAIL();
        } catch (const ZeltException& e) {
            // the native file declares 2 of the engine's 37 natives
            EXPECT_STREQ(e.text(), "Too Few native functions defined: - 35");
        }
        EXPECT_STREQ(p.info.get("file"), "a");
        EXPECT_STREQ(p.info.get("filename"), dir.file("a.zelt").c_str());
    }
    // Exactly ENGINE_NATIVE_COUNT prototypes pass the count check, after which init runs and sets
    // x.
    std::string natives = "native\n";
    for (int i = 0; i < ENGINE_NATIVE_COUNT; ++i)
        natives += std::string("void n") + std::to_string(i) + "() nativecall;\n";
    dir.write("data/native.zelt", natives);
    {
        CProgram p;
        p.moduleSource = source.get();
        p.load(dir.file("data/native.zelt").c_str(), dir.file("a.zelt").c_str());
        EXPECT_EQ(scenetest::global(p, "x"), 5);
        EXPECT_STREQ(p.info.get("type"), "scene");
        EXPECT_STREQ(p.info.get("count_module"), "1");
    }
    {
        CProgram p;
        p.moduleSource = source.get();
        try {
            // Compile errors are rethrown with " *in* " and the scene file's path appended.
            p.load(dir.file("data/native.zelt").c_str(), dir.file("bad.zelt").c_str());
            FAIL();
        } catch (const ZeltException& e) {
            std::string t = e.text();
            EXPECT_EQ(t.rfind("Symbol already exists! ", 0), 0u) << t;
            EXPECT_NE(t.find(" *in* " + dir.file("bad.zelt")), std::string::npos) << t;
        }
    }
    // One prototype beyond the engine's count fails the other way, with the surplus given as + 1.
    dir.write("data/native.zelt", natives + "void extra() nativecall;\n");
    {
        CProgram p;
        p.moduleSource = source.get();
        try {
            p.load(dir.file("data/native.zelt").c_str(), dir.file("a.zelt").c_str());
            FAIL();
        } catch (const ZeltException& e) {
            EXPECT_STREQ(e.text(), "Too Many native functions defined : + 1");
        }
    }
}

// The name is the file part after the last / or \, with its last extension removed. A file with no
// dot gives an empty name even when its directory has a dot, and a trailing dot leaves just x.
TEST(SceneName, ShortNames) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"data\\tunnel.zelt", "tunnel"},
        {"a/b.c/d.e.zelt", "d.e"},
        {"noext", ""},
        {"dir.x\\noext", ""},
        {".zelt", ""},
        {"x.", "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sceneShortName(c.path), c.name) << c.path;
}

} // namespace
