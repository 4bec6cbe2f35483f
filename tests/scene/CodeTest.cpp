/*
 * Tests CCode, the instruction buffer that can fold a new instruction into the one just before it
 * as each emit arrives. The run helper emits a list of Emit records with zero, one or two operands
 * and returns the joined listing, so each case compares the result as text such as "PUSH 1 |
 * SETPOP". The other tests cover clear, patch, unknown words, dump and growth of the buffer.
 */
#include "scene/lang/usCode.h"
#include "scene/lang/usOpcodes.h"
#include "tests/scene/SceneTestUtil.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// nops selects emit, emit2 or emit3, and a and b are the operands passed on.
struct Emit {
    int op;
    int nops = 0; // 0, 1 or 2 operands
    int a = 0, b = 0;
};

std::string run(std::initializer_list<Emit> emits) {
    CCode c;
    for (const Emit& e : emits) {
        if (e.nops == 0) c.emit(e.op);
        if (e.nops == 1) c.emit2(e.op, e.a);
        if (e.nops == 2) c.emit3(e.op, e.a, e.b);
    }
    return scenetest::joined(c.listing());
}

// Folding only ever looks at the last instruction. PUSH n followed by GET becomes GETADDR n for 5
// and GETPARAM n for -2. A PUSH followed by ITOF_1 becomes a PUSH of the float's word. POP 1 after
// SET becomes SETPOP, and POP 0 vanishes. MULADDI 1 becomes ADDI, and MULIK 1 emits nothing. NEGI
// folds into a PUSH only when that PUSH is not at index 0.
TEST(Code, FoldsAsInstructionsArrive) {
    const std::string f3 = std::to_string(asWord(3.0f));
    const std::string fm15 = std::to_string(asWord(-1.5f));
    struct Case {
        const char* what;
        std::string got;
        std::string want;
    } cases[] = {
        {"get after push", run({{OP_STOP, 0}, {OP_PUSH, 1, 5}, {OP_GET, 0}}), "STOP | GETADDR 5"},
        {"get after negative push", run({{OP_PUSH, 1, -2}, {OP_GET, 0}}), "GETPARAM -2"},
        {"itof after push", run({{OP_PUSH, 1, 3}, {OP_ITOF_1, 0}}), "PUSH " + f3},
        {"set then pop 1", run({{OP_PUSH, 1, 1}, {OP_SET, 0}, {OP_POPN, 1, 1}}), "PUSH 1 | SETPOP"},
        {"pop 0", run({{OP_PUSH, 1, 1}, {OP_POPN, 1, 0}}), "PUSH 1"},
        {"pop 2", run({{OP_PUSH, 1, 1}, {OP_POPN, 1, 2}}), "PUSH 1 | POP 2"},
        {"muladdi 1", run({{OP_MULADDI, 1, 1}}), "ADDI"},
        {"muladdi 3", run({{OP_MULADDI, 1, 3}}), "MULADDI 3"},
        {"muli 1", run({{OP_MULIK, 1, 1}}), ""},
        {"muli 4", run({{OP_MULIK, 1, 4}}), "MULI 4"},
        {"negi at index 0", run({{OP_PUSH, 1, 7}, {OP_NEGI, 0}}), "PUSH 7 | NEGI"},
        {"negi later", run({{OP_STOP, 0}, {OP_PUSH, 1, 7}, {OP_NEGI, 0}}), "STOP | PUSH -7"},
        {"negf later", run({{OP_STOP, 0}, {OP_PUSH, 1, asWord(1.5f)}, {OP_NEGF, 0}}), "STOP | PUSH " + fm15},
        {"no fold past another instruction", run({{OP_PUSH, 1, 5}, {OP_ADDI, 0}, {OP_GET, 0}}),
         "PUSH 5 | ADDI | GET"},
        {"nativecall", run({{OP_NATIVECALL, 2, 4, 0}}), "NATIVECALL 4 0"},
        {"reserve on one line", run({{OP_RESERVE, 1, 3}, {OP_CALL, 1, 0}}), "2 3 | CALL 0"},
        {"shared names", run({{OP_POP, 0}, {OP_MULI, 0}, {OP_MULIK, 1, 2}}), "POP | MULI | MULI 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.want);
    }
}

// clear sets lastIndex to -1, so the following GET has no PUSH to fold into.
TEST(Code, ClearForgetsTheLastInstruction) {
    CCode c;
    c.emit2(OP_PUSH, 5);
    c.clear();
    EXPECT_EQ(c.lastIndex(), -1);
    c.emit(OP_GET); // nothing to fold into
    EXPECT_EQ(scenetest::joined(c.listing()), "GET");
}

TEST(Code, PatchAndUnknownWords) {
    CCode c;
    // emit2 returns the index of the opcode word, so j + 1 is its operand. Here JUMP is at 0, its
    // operand at 1 and the unknown word 999 at 2, and 999 is listed as its number. Patching index
    // 7 lies past the three words and throws.
    int j = c.emit2(OP_JUMP, 0);
    c.emit(999);
    c.patch(j + 1, 3);
    EXPECT_EQ(scenetest::joined(c.listing()), "JUMP 3 | 999");
    EXPECT_EQ(c.lastIndex(), 2);
    EXPECT_THROW(c.patch(7, 1), ZeltException);
}

TEST(Code, DumpWritesCodeLines) {
    CCode c;
    c.emit2(OP_GETADDR, 5);
    c.emit(OP_SETPOP);
    LogCapture log;
    c.dump();
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(">code [GETADDR 5]"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(">code [SETPOP]"), std::string::npos) << lines[1];
}

// Consecutive PUSHes never fold, so 5000 of them give 10000 words. Word 2k + 1 holds operand k,
// for example word 2469 holds 1234, which shows that early words survive the growth of the buffer.
TEST(Code, GrowsWithoutLosingWords) {
    CCode c;
    for (int i = 0; i < 5000; ++i)
        c.emit2(OP_PUSH, i);
    ASSERT_EQ(c.count(), 10000);
    EXPECT_EQ(c.word(9999), 4999);
    EXPECT_EQ(c.word(1234 * 2 + 1), 1234);
}

} // namespace
