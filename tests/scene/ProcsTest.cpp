/*
 * Tests the scene language's native functions by compiling a small program after the
 * installation's native-declaration file, running its init function on the machine and reading
 * back its globals and string arrays. The fixture's load registers the engine natives, compiles
 * the declaration file and then the body, checks the native count and sets the machine up, so load
 * must come before g, gf or text. The cases cover the native table and the fixed addresses of the
 * input globals, the maths and colour helpers, the string functions and their bounds checks,
 * printing, settings keyed by the scene's file, and the script hook.
 */
#include "core/Settings.h"
#include "tests/scene/SceneTestUtil.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A program over the installation's native-declaration file, with the body's
// declarations after it.
class Natives : public ::testing::Test {
  protected:
    // The script line runner is global state that ScriptRunsThroughTheHook replaces, so it is
    // reset after every test; otherwise later tests would call that test's runner.
    void TearDown() override { setScriptLineRunner(nullptr); }
    void load(const std::string& body) {
        registerEngineNatives(p.natives);
        p.compileFile(ZELT_NATIVE_FILE);
        p.compileText("test.zelt", "native\n" + body);
        p.checkNativeCount();
        p.vm.setup(p);
    }
    int g(const char* name) { return scenetest::global(p, name); }
    // A data word holds a float bit for bit, so asFloat reinterprets the word rather than
    // converting it.
    float gf(const char* name) { return asFloat(g(name)); }
    std::string text(const char* array) {
        CSym* s = p.symbols.lookup(array);
        // Strings live in int arrays, one character per word up to a zero word, starting at the
        // array's data address.
        return readVMString(&p.vm.rec, s->value);
    }
    CProgram p;
};

// Each native function symbol, a SYM_FUNC flagged 1, must index the engine table inside its range
// and carry that entry's name; the final count also proves that no table entry lacks a
// declaration.
TEST_F(Natives, DeclarationFileMatchesTheTable) {
    load("");
    int found = 0;
    for (CSym* s = p.symbols.globals(); s; s = s->next) {
        if (s->kind != SYM_FUNC || s->flag != 1) continue;
        ASSERT_LT(s->value, ENGINE_NATIVE_COUNT);
        EXPECT_STREQ(s->name, engineNativeName(s->value));
        ++found;
    }
    EXPECT_EQ(found, ENGINE_NATIVE_COUNT);
    // The nine scalar inputs take words 0 to 8 and the four 512-float arrays follow: 9, 9+512=521,
    // 1033 and 1545. The last array ends at 1545+512=2057, which is the whole data count because
    // load("") adds no globals.
    struct Input {
        const char* name;
        int address;
        uint32_t type;
    } inputs[] = {
        {"time", 0, TID_FLOAT_REF},   {"frametime", 1, TID_FLOAT_REF}, {"bass", 2, TID_FLOAT_REF},
        {"mid", 3, TID_FLOAT_REF},    {"treble", 4, TID_FLOAT_REF},    {"centre", 5, TID_FLOAT_REF},
        {"finished", 6, TID_INT_REF}, {"mousex", 7, TID_FLOAT_REF},    {"mousey", 8, TID_FLOAT_REF},
        {"waveleft", 9, 0},           {"waveright", 521, 0},           {"specleft", 1033, 0},
        {"specright", 1545, 0},
    };
    for (const Input& in : inputs) {
        CSym* s = p.symbols.lookup(in.name);
        ASSERT_TRUE(s) << in.name;
        EXPECT_EQ(s->value, in.address) << in.name;
        if (in.type)
            EXPECT_EQ(s->type, in.type) << in.name;
        else
            EXPECT_EQ(p.types.get(s->type).text(), "[512] float ") << in.name;
    }
    EXPECT_EQ(p.data.getCount(), 2057);
}

TEST_F(Natives, MathAndColours) {
    load("int c1; int c2; float s1; float s2; float s3; float s4; float fr; int ig; float mn; float mx;\n"
         "float pi1; float r; float sg1; float sg2; float sg3; float m; float at; float pw; float sq; int "
         "si; float sf;\n"
         "int i1[4]; int i2[4];\n"
         "void init() {\n"
         " c1 = rgb(1.0, 0.5, 0.0); c2 = rgba(2.0, -1.0, 0.0, 0.5);\n"
         " s1 = saw(0.25); s2 = saw(0.75); s3 = saw(-0.25); s4 = saw(0.5);\n"
         " fr = frac(-1.25); ig = intg(-1.75); mn = min(0.0, -0.0); mx = max(0.0, -0.0);\n"
         " pi1 = pi(); r = rand(); sg1 = sign(-3.0); sg2 = sign(0.0); sg3 = sign(0.1);\n"
         " m = mag(3.0, 4.0); at = atan2(1.0, -1.0); pw = pow(2.0, 10.0); sq = sqr(3.0);\n"
         " strcpy(i1, \"42x\"); si = stoi(i1); strcpy(i2, \"2.5\"); sf = stof(i2);\n"
         "}\n");
    p.vm.runNamed("init");
    // Channels are scaled to bytes, truncated and clamped, with red in the lowest byte: rgb(1.0,
    // 0.5, 0.0) gives red 0xFF, green 0x7F, blue 0x00 and alpha 0xFF. rgba(2.0, -1.0, 0.0, 0.5)
    // clamps red to 0xFF and green to 0 and gives alpha 0x7F.
    EXPECT_EQ(static_cast<uint32_t>(g("c1")), 0xFF007FFFu);
    EXPECT_EQ(static_cast<uint32_t>(g("c2")), 0x7F0000FFu);
    // saw gives 0.5 at 0.25, 0.75 and -0.25 and peaks at 1.0 at 0.5, so a negative input lands on
    // the same curve.
    EXPECT_EQ(gf("s1"), 0.5f);
    EXPECT_EQ(gf("s2"), 0.5f);
    EXPECT_EQ(gf("s3"), 0.5f);
    EXPECT_EQ(gf("s4"), 1.0f);
    // frac keeps the sign of its input and intg truncates toward zero: -1.25 gives -0.25 and -1.75
    // gives -1.
    EXPECT_EQ(gf("fr"), -0.25f);
    EXPECT_EQ(g("ig"), -1);
    EXPECT_EQ(g("mn"), asWord(-0.0f)); // the second argument when equal
    EXPECT_EQ(g("mx"), asWord(0.0f));  // the first argument when equal
    // The result is compared as raw bits, which pins the exact float the native returns.
    EXPECT_EQ(static_cast<uint32_t>(g("pi1")), 0x40490FD8u);
    EXPECT_GE(gf("r"), 0.0f);
    EXPECT_LE(gf("r"), 1.0f);
    EXPECT_EQ(gf("sg1"), -1.0f);
    EXPECT_EQ(gf("sg2"), 0.0f);
    EXPECT_EQ(gf("sg3"), 1.0f);
    EXPECT_EQ(gf("m"), 5.0f);
    EXPECT_FLOAT_EQ(gf("at"), static_cast<float>(std::atan2(1.0, -1.0)));
    EXPECT_EQ(gf("pw"), 1024.0f);
    EXPECT_EQ(gf("sq"), 9.0f);
    // stoi stops at the first character that is not a digit, so "42x" reads as 42.
    EXPECT_EQ(g("si"), 42);
    EXPECT_EQ(gf("sf"), 2.5f);
}

TEST_F(Natives, StringFunctions) {
    load("int c1; int c2; int c3; int c4; int a[20]; int b[20]; int d[20]; int e[20]; int f[20];\n"
         "void init() {\n"
         " c1 = strcmp(\"abc\", \"abd\"); c2 = strcmp(\"ab\", \"abc\"); c3 = strcmp(\"\", \"a\"); c4 = "
         "strcmp(\"b\", \"a\");\n"
         " strcpy(a, \"xyz\"); strncpy(a, \"hello\", 1);\n"
         " strcpy(b, \"abcde\"); strncat(b, \"12345\", 8);\n"
         " strcpy(d, \"ab\"); strcat(d, \"cd\");\n"
         " ftos(e, 0.5);\n"
         " strcpy(f, \"hello\"); strncpy(f, \"HELLO\", 3);\n"
         "}\n");
    p.vm.runNamed("init");
    // strcmp gives -1, 0 or 1; the cases pin that "ab" against "abc" gives 0 while "" against "a"
    // gives -1.
    EXPECT_EQ(g("c1"), -1);
    EXPECT_EQ(g("c2"), 0);
    EXPECT_EQ(g("c3"), -1);
    EXPECT_EQ(g("c4"), 1);
    // The count given to strncpy includes the terminator: a count of 1 copies nothing, and a count
    // of 3 copies "HE" and then ends the string.
    EXPECT_EQ(text("a"), "");
    // strncat's count bounds the whole destination, terminator included: "abcde" plus 2 characters
    // plus the terminator fills 8 words, giving "abcde12".
    EXPECT_EQ(text("b"), "abcde12");
    EXPECT_EQ(text("d"), "abcd");
    EXPECT_EQ(text("e"), "0.5");
    EXPECT_EQ(text("f"), "HE");
}

// Each case makes a native read or write past the end of the data memory, and each must raise the
// machine's memory error instead of touching outside memory.
TEST_F(Natives, StringsStayInsideTheDataMemory) {
    struct Case {
        const char* body;
    } cases[] = {
        // the source has no terminator before the end of the data memory
        {"int d[10]; int s[3]; void init() { s[0] = 65; s[1] = 66; s[2] = 67; strcpy(d, s); }"},
        // the destination is the last thing in the data memory
        {"int s[8]; int d[2]; void init() { s[0] = 65; s[1] = 66; s[2] = 67; strcpy(d, s); }"},
        {"int s[8]; int d[2]; void init() { s[0] = 65; s[1] = 66; s[2] = 67; strcat(d, s); }"},
        {"int s[8]; int d[2]; void init() { ftos(d, 123.25); }"},
        {"int d[2]; void init() { print(d); d[0] = 1; d[1] = 1; print(d); }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        CProgram fresh;
        // The fixture's program is cleared before each case so every body is compiled and laid out
        // from an empty data memory.
        p.clear();
        load(c.body);
        try {
            p.vm.runNamed("init");
            FAIL();
        } catch (const ZeltException& e) {
            EXPECT_STREQ(e.text(), "VM Illegal Memory Access");
        }
    }
}

// The log line starts with "]usProcs:", nine characters, and has a variable part running up to
// '>'. That part is cut from the line itself, so only the prefix and the message are pinned.
TEST_F(Natives, PrintWritesTheLog) {
    load("void init() { print(\"hello\"); }");
    LogCapture log;
    p.vm.runNamed("init");
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "]usProcs:" + lines[0].substr(9, lines[0].find('>') - 9) + ">USERSCENE OUTPUT [hello]");
}

TEST_F(Natives, SettingsUseTheScenesOwnKeys) {
    CSettings settings;
    load("float a; float b; void init() { setsetting(2.5, \"speed\"); a = getsetting(\"speed\"); b = "
         "getsetting(\"none\"); }");
    // Without a settings object, getsetting reads 0.0 and setsetting is ignored.
    p.vm.runNamed("init"); // no settings: reads 0.0, writes nothing
    EXPECT_EQ(gf("a"), 0.0f);

    p.settings = &settings;
    p.vm.runNamed("init");
    // With no "file" entry in the program's info the key uses "null" as the scene name; once
    // "file" is set, the key moves to that name and the earlier 4.0 is overwritten.
    EXPECT_EQ(settings.getFloat("var/null/speed", -1.0f), 2.5f);
    EXPECT_EQ(gf("a"), 2.5f);
    EXPECT_EQ(gf("b"), 0.0f);

    p.info.set("file", "tunnel");
    settings.setFloat("var/tunnel/speed", 4.0f);
    p.vm.runNamed("init");
    EXPECT_EQ(settings.getFloat("var/tunnel/speed", -1.0f), 2.5f);
}

TEST_F(Natives, ScriptRunsThroughTheHook) {
    load("int out[300]; void init() { out[0] = 88; script(out, \"fps()\"); }");
    p.vm.runNamed("init");
    // out[0] was 88 before the call, so the empty text shows that the native still wrote a
    // terminator.
    EXPECT_EQ(text("out"), ""); // no interpreter wired: an empty text

    // seen is static so that the lambda, which captures nothing, can record the command it
    // receives.
    static std::string seen;
    setScriptLineRunner([](const char* command) -> std::string {
        seen = command;
        return std::string(400, 'r');
    });
    p.vm.runNamed("init");
    EXPECT_EQ(seen, "fps()");
    // The runner returns 400 characters but only 255 are copied, and word 255 holds the
    // terminator.
    EXPECT_EQ(text("out"), std::string(255, 'r'));
    CSym* out = p.symbols.lookup("out");
    EXPECT_EQ(p.data.get(out->value + 255), 0);
}

} // namespace
