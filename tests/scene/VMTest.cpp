/*
 * Tests the scene virtual machine by running hand-laid instruction words in two forms from a reset
 * machine: word by word (plain) and pre-decoded, where common runs of instructions are fused. The
 * two runs must agree on stack, data and error text. raw lays a list of Ins down as code words at
 * fixed indices, so jump operands are word offsets. runRaw builds a CProgram with the engine
 * natives and zeroed data and captures an Outcome, which runBoth, stackAfter and vmError wrap.
 * Later tests drive the machine directly: the per-call step budget, the native interface record,
 * module versus engine natives, unknown opcodes, runNamed, and compiled scenes that must leave
 * equal data in both forms.
 */
#include "core/Settings.h"
#include "scene/lang/usOpcodes.h"
#include "tests/scene/SceneTestUtil.h"
#include "tests/support/FatalTrap.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

// One instruction as a test writes it: the opcode and up to two operands. raw emits only as many
// operands as opInfo lists for the opcode, so extra operands are ignored and an opcode without
// info gets none.
struct Ins {
    int op;
    int a = 0, b = 0;
};

// Replaces the program's code by exactly these words (no emission folds):
// pairs of words are appended with an instruction that never folds and then
// overwritten.
void raw(CProgram& p, std::initializer_list<Ins> code) {
    // Flattens each instruction into its words, so a jump operand in a test is the word index of
    // its target; after {OP_PUSH, 0}, a following JUMP sits at index 2.
    std::vector<int> words;
    for (const Ins& i : code) {
        const OpInfo* info = opInfo(i.op);
        words.push_back(i.op);
        if (info && info->operands >= 1) words.push_back(i.a);
        if (info && info->operands >= 2) words.push_back(i.b);
    }
    // emit2 lays words down two at a time, so an odd count gets one trailing RETURN as padding;
    // programs that end in RETURN never reach it.
    if (words.size() % 2 == 1) words.push_back(OP_RETURN);
    p.code.clear();
    // Grows the code to the right length with RESERVE 0 pairs, then overwrites every word by
    // index, which keeps the words exactly as given.
    for (size_t k = 0; k < words.size(); k += 2)
        p.code.emit2(OP_RESERVE, 0);
    for (size_t k = 0; k < words.size(); ++k)
        p.code.patch(static_cast<int>(k), words[k]);
}

// What one run leaves behind. It is filled even when the run threw, so a fault's partial writes to
// data are compared too.
struct Outcome {
    std::vector<int> stack; // above the bottom word, bottom first
    std::vector<int> data;
    std::string error; // "" when the run ended normally
    bool operator==(const Outcome& o) const { return stack == o.stack && data == o.data && error == o.error; }
};

// Builds a fresh program with the engine natives registered and dataWords zeroed words, then runs
// it from word 0 in the chosen form with the given step budget. It records the stack above the
// bottom word, the text of any ZeltException, and every data word; runBoth passes -1 as the budget
// unless a test sets one.
Outcome runRaw(std::initializer_list<Ins> code, int dataWords, bool plain, int64_t budget) {
    CProgram p;
    registerEngineNatives(p.natives);
    p.data.addZeros(dataWords);
    raw(p, code);
    p.vm.setup(p);
    p.vm.plain = plain;
    p.vm.stepBudget = budget;
    // plain and stepBudget are set before reset, and reset leaves only the bottom word on the
    // stack for run.
    p.vm.reset();
    Outcome o;
    try {
        p.vm.run(0);
        // stackBase holds the bottom word, so stackBase + 1 through top is what the program left.
        // This is skipped when run threw, which leaves the outcome's stack empty.
        for (int32_t* w = p.vm.stackBase + 1; w <= p.vm.top; ++w)
            o.stack.push_back(*w);
    } catch (const ZeltException& e) {
        o.error = e.text();
    }
    // Data is read whether or not the run faulted.
    for (int i = 0; i < dataWords; ++i)
        o.data.push_back(p.data.get(i));
    return o;
}

// Runs code ending in RETURN from a reset machine, word by word and in the
// pre-decoded form, which must agree on stack, data and error.
Outcome runBoth(std::initializer_list<Ins> code, int dataWords = 10, int64_t budget = -1) {
    // Each form gets its own fresh program, so neither run sees the other's memory. The returned
    // outcome is the pre-decoded one, already checked against the plain one field by field.
    Outcome plain = runRaw(code, dataWords, true, budget);
    Outcome fast = runRaw(code, dataWords, false, budget);
    EXPECT_EQ(plain.stack, fast.stack);
    EXPECT_EQ(plain.data, fast.data);
    EXPECT_EQ(plain.error, fast.error);
    return fast;
}

// The stack above the bottom word, bottom first.
std::vector<int> stackAfter(std::initializer_list<Ins> code, int dataWords = 10) {
    return runBoth(code, dataWords).stack;
}

// With the default of 10 data words, address 10 is the first one past the data.
std::string vmError(std::initializer_list<Ins> code, int dataWords = 10) {
    return runBoth(code, dataWords).error;
}

// Operands are pushed left then right, so PUSH 7, PUSH 2, DIVI computes 7 / 2 = 3. Every case runs
// through runBoth while the array is built, so a disagreement between the forms is reported there,
// before the loop below.
TEST(VM, InstructionResults) {
    // asWord gives a float's bit pattern as an int word; that is how float operands are pushed and
    // how float results are compared.
    const int f75 = asWord(7.5f), f2 = asWord(2.0f), fm75 = asWord(-7.5f);
    const int nan = asWord(std::nanf(""));
    const int one = asWord(1.0f);
    // Readings of the arithmetic cases: division or remainder by zero gives 0, INT_MIN / -1 gives
    // INT_MIN, and INT_MIN % -1 gives 0. MODF keeps the left operand's sign (-7.5 mod 2 = -1.5).
    // FTOI truncates toward zero and maps NaN to INT_MIN. The _2 conversions act on the word under
    // the top and leave the top (1) unchanged.
    struct Case {
        // With NaN on the left and 1.0 on the right, the expected words are 0 for GTF and GTEF, 1
        // for LTF, LTEF and EQF, and 0 for NEQF. Each NaN result, whatever its inputs, must come
        // out as the single word 0x7FC00000.
        const char* what;
        // GET2 loads through the word under the top, so with data[3] = 8 the stack 3, 3 becomes 8,
        // 3. The increment ops change the word at an address and leave the address on the stack,
        // so two increments and one decrement of data[2] leave GET reading 1. RESERVE -2 leaves
        // the stack as it was.
        std::vector<int> got, want;
    } cases[] = {
        {"divi", stackAfter({{OP_PUSH, 7}, {OP_PUSH, 2}, {OP_DIVI}, {OP_RETURN}}), {3}},
        {"modi sign of left", stackAfter({{OP_PUSH, -7}, {OP_PUSH, 2}, {OP_MODI}, {OP_RETURN}}), {-1}},
        {"divi by zero", stackAfter({{OP_PUSH, 7}, {OP_PUSH, 0}, {OP_DIVI}, {OP_RETURN}}), {0}},
        {"modi by zero", stackAfter({{OP_PUSH, 7}, {OP_PUSH, 0}, {OP_MODI}, {OP_RETURN}}), {0}},
        {"int min / -1", stackAfter({{OP_PUSH, INT_MIN}, {OP_PUSH, -1}, {OP_DIVI}, {OP_RETURN}}), {INT_MIN}},
        {"int min % -1", stackAfter({{OP_PUSH, INT_MIN}, {OP_PUSH, -1}, {OP_MODI}, {OP_RETURN}}), {0}},
        {"addi wraps", stackAfter({{OP_PUSH, INT_MAX}, {OP_PUSH, 1}, {OP_ADDI}, {OP_RETURN}}), {INT_MIN}},
        {"modf", stackAfter({{OP_PUSH, f75}, {OP_PUSH, f2}, {OP_MODF}, {OP_RETURN}}), {asWord(1.5f)}},
        {"modf negative",
         stackAfter({{OP_PUSH, fm75}, {OP_PUSH, f2}, {OP_MODF}, {OP_RETURN}}),
         {asWord(-1.5f)}},
        {"ftoi", stackAfter({{OP_PUSH, asWord(2.7f)}, {OP_FTOI_1}, {OP_RETURN}}), {2}},
        {"ftoi negative", stackAfter({{OP_PUSH, asWord(-2.7f)}, {OP_FTOI_1}, {OP_RETURN}}), {-2}},
        {"ftoi nan", stackAfter({{OP_PUSH, nan}, {OP_FTOI_1}, {OP_RETURN}}), {INT_MIN}},
        {"ftoi_2", stackAfter({{OP_PUSH, asWord(9.9f)}, {OP_PUSH, 1}, {OP_FTOI_2}, {OP_RETURN}}), {9, 1}},
        {"itof_2", stackAfter({{OP_PUSH, 3}, {OP_PUSH, 1}, {OP_ITOF_2}, {OP_RETURN}}), {asWord(3.0f), 1}},
        {"gti", stackAfter({{OP_PUSH, 3}, {OP_PUSH, 5}, {OP_GTI}, {OP_RETURN}}), {0}},
        {"lti", stackAfter({{OP_PUSH, 3}, {OP_PUSH, 5}, {OP_LTI}, {OP_RETURN}}), {1}},
        {"compares with nan",
         stackAfter({{OP_PUSH, nan},
                     {OP_PUSH, one},
                     {OP_GTF},
                     {OP_PUSH, nan},
                     {OP_PUSH, one},
                     {OP_GTEF},
                     {OP_PUSH, nan},
                     {OP_PUSH, one},
                     {OP_LTF},
                     {OP_PUSH, nan},
                     {OP_PUSH, one},
                     {OP_LTEF},
                     {OP_PUSH, nan},
                     {OP_PUSH, one},
                     {OP_EQF},
                     {OP_PUSH, nan},
                     {OP_PUSH, one},
                     {OP_NEQF},
                     {OP_RETURN}}),
         {0, 0, 1, 1, 1, 0}},
        {"a nan result is the one quiet nan",
         stackAfter({{OP_PUSH, 0x7F800001},
                     {OP_PUSH, -6},
                     {OP_ADDF},
                     {OP_PUSH, -3},
                     {OP_PUSH, one},
                     {OP_MULF},
                     {OP_PUSH, 0},
                     {OP_PUSH, 0},
                     {OP_DIVF},
                     {OP_RETURN}}),
         {0x7FC00000, 0x7FC00000, 0x7FC00000}},
        {"float compares",
         stackAfter(
             {{OP_PUSH, one}, {OP_PUSH, f2}, {OP_LTF}, {OP_PUSH, f2}, {OP_PUSH, f2}, {OP_EQF}, {OP_RETURN}}),
         {1, 1}},
        {"reserve", stackAfter({{OP_RESERVE, 3}, {OP_PUSH, 9}, {OP_RETURN}}), {0, 0, 0, 9}},
        {"reserve negative", stackAfter({{OP_RESERVE, -2}, {OP_PUSH, 9}, {OP_RETURN}}), {9}},
        {"pop n", stackAfter({{OP_PUSH, 1}, {OP_PUSH, 2}, {OP_PUSH, 3}, {OP_POPN, 2}, {OP_RETURN}}), {1}},
        {"muladdi", stackAfter({{OP_PUSH, 10}, {OP_PUSH, 2}, {OP_MULADDI, 3}, {OP_RETURN}}), {16}},
        {"dup swap", stackAfter({{OP_PUSH, 1}, {OP_PUSH, 2}, {OP_SWAP}, {OP_DUP}, {OP_RETURN}}), {2, 1, 1}},
        {"muli k inci", stackAfter({{OP_PUSH, 5}, {OP_MULIK, 3}, {OP_INCI}, {OP_RETURN}}), {16}},
        {"band bor",
         stackAfter({{OP_PUSH, 12}, {OP_PUSH, 10}, {OP_BAND}, {OP_PUSH, 1}, {OP_BOR}, {OP_RETURN}}),
         {9}},
        {"negi negf",
         stackAfter({{OP_PUSH, 4}, {OP_NEGI}, {OP_PUSH, one}, {OP_NEGF}, {OP_RETURN}}),
         {-4, asWord(-1.0f)}},
        {"set leaves value",
         stackAfter({{OP_PUSH, 9}, {OP_PUSH, 42}, {OP_SET}, {OP_GETADDR, 9}, {OP_RETURN}}),
         {42, 42}},
        {"setpop get get2",
         stackAfter(
             {{OP_PUSH, 3}, {OP_PUSH, 8}, {OP_SETPOP}, {OP_PUSH, 3}, {OP_PUSH, 3}, {OP_GET2}, {OP_RETURN}}),
         {8, 3}},
        {"increments",
         stackAfter({{OP_PUSH, 2},
                     {OP_IPLUSPLUS},
                     {OP_IPLUSPLUS},
                     {OP_IMINUSMINUS},
                     {OP_GET},
                     {OP_PUSH, 4},
                     {OP_FPLUSPLUS},
                     {OP_FPLUSPLUS},
                     {OP_FMINUSMINUS},
                     {OP_GET},
                     {OP_RETURN}}),
         {1, asWord(1.0f)}},
        {"jumps",
         stackAfter({{OP_PUSH, 0},
                     {OP_JUMPFALSEI, 6},
                     {OP_PUSH, 1},
                     {OP_PUSH, 1},
                     {OP_JUMPTRUEI, 12},
                     {OP_PUSH, 2},
                     {OP_RETURN}}),
         {}},
        {"frame words",
         stackAfter({{OP_PUSH, 5},
                     {OP_PUSH, 6},
                     {OP_CALL, 7},
                     {OP_RETURN},
                     {OP_GETPARAM, -2},
                     {OP_PUSH, -1},
                     {OP_GET},
                     {OP_ADDI},
                     {OP_PUSH, -2},
                     {OP_SWAP},
                     {OP_SETPOP},
                     {OP_RETURN}}),
         {11, 6}},
    };
    // In the jumps case, JUMPFALSEI pops 0 and goes to word 6, then JUMPTRUEI pops 1 and goes to
    // word 12, the RETURN, leaving nothing. In the frame case, CALL 7 enters with the caller's 5
    // and 6 as frame words -2 and -1; the callee stores 5 + 6 = 11 into word -2, and the caller
    // finds 11, 6 on its stack.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.want);
    }
}

// Negative addresses are frame words below the current frame, down to the bottom word at most. So
// at top level GETPARAM -5 and address INT_MIN fault, and so does any address from 10 up with ten
// data words.
TEST(VM, FaultsEndInVMExceptions) {
    struct Case {
        const char* what;
        // In "caller's word is live", the callee stores into word -1, the bottom word under its
        // frame, and that is allowed. In "frame word above top", the callee's second POP removes
        // that word, so reading -1 afterwards faults.
        std::string got;
        // The bottom word can be popped once but no further, and binary ops and POPN need words
        // above it. RESERVE 20000 exceeds the stack, and CALL 0 calls itself until the frames
        // overflow it.
        const char* want;
    } cases[] = {
        {"store at data size", vmError({{OP_PUSH, 10}, {OP_PUSH, 1}, {OP_SETPOP}, {OP_RETURN}}),
         "VM Illegal Memory Access"},
        {"load past data", vmError({{OP_GETADDR, 10}, {OP_RETURN}}), "VM Illegal Memory Access"},
        {"load far past data", vmError({{OP_PUSH, INT_MAX}, {OP_GET}, {OP_RETURN}}),
         "VM Illegal Memory Access"},
        {"frame below stack", vmError({{OP_GETPARAM, -5}, {OP_RETURN}}), "VM Illegal Memory Access"},
        {"frame far below", vmError({{OP_PUSH, INT_MIN}, {OP_GET}, {OP_RETURN}}), "VM Illegal Memory Access"},
        {"caller's word is live",
         vmError({{OP_CALL, 3}, {OP_RETURN}, {OP_PUSH, -1}, {OP_PUSH, 0}, {OP_SETPOP}, {OP_RETURN}}), ""},
        {"frame word above top",
         vmError(
             {{OP_CALL, 3}, {OP_RETURN}, {OP_PUSH, 7}, {OP_POP}, {OP_POP}, {OP_GETPARAM, -1}, {OP_RETURN}}),
         "VM Illegal Memory Access"},
        {"increment outside", vmError({{OP_PUSH, 99}, {OP_IPLUSPLUS}, {OP_RETURN}}),
         "VM Illegal Memory Access"},
        {"underflow", vmError({{OP_POP}, {OP_POP}, {OP_RETURN}}), "VM Stack Underflow"},
        {"binary on one word", vmError({{OP_ADDI}, {OP_RETURN}}), "VM Stack Underflow"},
        {"pop n too many", vmError({{OP_POPN, 3}, {OP_RETURN}}), "VM Stack Underflow"},
        {"reserve past the stack", vmError({{OP_RESERVE, 20000}, {OP_RETURN}}), "VM Stack Overflow"},
        {"runaway recursion", vmError({{OP_CALL, 0}, {OP_RETURN}}), "VM Stack Overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.want);
    }
}

// The pre-decoded form fuses common runs of instructions; where one of its
// checks fails it hands the run back to the plain machine. These runs sit
// right at those limits; runBoth checks both forms agree.
TEST(VM, FusedRunsAgreeWithPlainAtTheirLimits) {
    // Per the test below, this is 16383 words.
    const int room = CVM::STACK_WORDS - 1; // pushes after a reset
    // In the first case, RESERVE room - 3 and three pushes fill the stack exactly. GET2 loads
    // data[2] = 0 under the 5, ADDI gives 5, and SETPOP stores it in data[1]. With RESERVE room -
    // 2 the third push is one too many; in the compare case, the second push is.
    struct Case {
        // The indexed-load cases store an index in data[0] and then load address 5 + data[0]. 105
        // is past the data; -1 is the bottom word under the top-level frame and loads 0; -4 lies
        // below the stack.
        const char* what;
        // The frame case calls with 10 and 3 as words -2 and -1 and stores 3 + 4 = 7 into word -2,
        // leaving 7, 3. The popped-frame case stores to word -1 after the callee's POP has removed
        // it.
        Outcome got;
        // Both budget cases spend one step per round, at the backward jump. With a budget of 100,
        // data[0] reaches 101 before the 101st jump fails. In the chain of jumps, two of each
        // round's three jumps go forward, so a budget of 50 stops at 51.
        const char* error;
    } cases[] = {
        {"assignment with exactly the room it needs",
         runBoth({{OP_RESERVE, room - 3},
                  {OP_PUSH, 1},
                  {OP_PUSH, 2},
                  {OP_PUSH, 5},
                  {OP_GET2},
                  {OP_ADDI},
                  {OP_SETPOP},
                  {OP_POPN, room - 3},
                  {OP_RETURN}}),
         ""},
        {"assignment one word short",
         runBoth({{OP_RESERVE, room - 2},
                  {OP_PUSH, 1},
                  {OP_PUSH, 2},
                  {OP_PUSH, 5},
                  {OP_GET2},
                  {OP_ADDI},
                  {OP_SETPOP},
                  {OP_RETURN}}),
         "VM Stack Overflow"},
        {"compare and branch one word short",
         runBoth({{OP_RESERVE, room - 1},
                  {OP_PUSH, 2},
                  {OP_PUSH, 5},
                  {OP_GET2},
                  {OP_LTI},
                  {OP_JUMPFALSEI, 0},
                  {OP_RETURN}}),
         "VM Stack Overflow"},
        {"indexed load past the data",
         runBoth({{OP_PUSH, 0},
                  {OP_PUSH, 100},
                  {OP_SETPOP},
                  {OP_PUSH, 5},
                  {OP_GETADDR, 0},
                  {OP_ADDI},
                  {OP_GET},
                  {OP_RETURN}}),
         "VM Illegal Memory Access"},
        {"indexed load into the frame",
         runBoth({{OP_PUSH, 0},
                  {OP_PUSH, -6},
                  {OP_SETPOP},
                  {OP_PUSH, 5},
                  {OP_GETADDR, 0},
                  {OP_ADDI},
                  {OP_GET},
                  {OP_RETURN}}),
         ""},
        {"indexed load below the stack",
         runBoth({{OP_PUSH, 0},
                  {OP_PUSH, -9},
                  {OP_SETPOP},
                  {OP_PUSH, 5},
                  {OP_GETADDR, 0},
                  {OP_ADDI},
                  {OP_GET},
                  {OP_RETURN}}),
         "VM Illegal Memory Access"},
        {"load, operation and store on frame words",
         runBoth({{OP_PUSH, 10},
                  {OP_PUSH, 3},
                  {OP_CALL, 7},
                  {OP_RETURN},
                  {OP_PUSH, -2},
                  {OP_PUSH, -1},
                  {OP_PUSH, 4},
                  {OP_GET2},
                  {OP_ADDI},
                  {OP_SETPOP},
                  {OP_RETURN}}),
         ""},
        {"load, operation and store past the data",
         runBoth({{OP_PUSH, 12}, {OP_PUSH, 3}, {OP_PUSH, 4}, {OP_GET2}, {OP_ADDI}, {OP_SETPOP}, {OP_RETURN}}),
         "VM Illegal Memory Access"},
        {"operation and store past the data",
         runBoth({{OP_PUSH, 12}, {OP_PUSH, 3}, {OP_PUSH, 4}, {OP_ADDI}, {OP_SETPOP}, {OP_RETURN}}),
         "VM Illegal Memory Access"},
        {"operation on the bottom word alone", runBoth({{OP_MULF}, {OP_RETURN}}), "VM Stack Underflow"},
        {"load and operation on the bottom word alone", runBoth({{OP_GET2}, {OP_ADDI}, {OP_RETURN}}),
         "VM Stack Underflow"},
        {"store with two words", runBoth({{OP_PUSH, 4}, {OP_GET2}, {OP_ADDI}, {OP_SETPOP}, {OP_RETURN}}),
         "VM Stack Underflow"},
        {"load, operation and store to a popped frame word",
         runBoth({{OP_PUSH, 1},
                  {OP_CALL, 5},
                  {OP_RETURN},
                  {OP_POP},
                  {OP_PUSH, -1},
                  {OP_PUSH, -2},
                  {OP_PUSH, 4},
                  {OP_GET2},
                  {OP_ADDI},
                  {OP_SETPOP},
                  {OP_RETURN}}),
         "VM Illegal Memory Access"},
        {"counted loop, budget spent",
         runBoth({{OP_PUSH, 0},
                  {OP_PUSH, 0},
                  {OP_PUSH, 1},
                  {OP_GET2},
                  {OP_ADDI},
                  {OP_SETPOP},
                  {OP_PUSH, 0},
                  {OP_PUSH, 1000000},
                  {OP_GET2},
                  {OP_LTI},
                  {OP_JUMPTRUEI, 0},
                  {OP_RETURN}},
                 10, 100),
         "VM Too many steps"},
        {"loop through a chain of jumps, budget spent",
         runBoth({{OP_PUSH, 0},
                  {OP_PUSH, 0},
                  {OP_PUSH, 1},
                  {OP_GET2},
                  {OP_ADDI},
                  {OP_SETPOP},
                  {OP_JUMP, 12},
                  {OP_RETURN},
                  {OP_JUMP, 14},
                  {OP_JUMP, 0}},
                 10, 50),
         "VM Too many steps"},
        {"operation with the float of an int that a float does not hold exactly",
         runBoth({{OP_PUSH, 0},
                  {OP_PUSH, 16777217},
                  {OP_SETPOP},
                  {OP_PUSH, asWord(0.5f)},
                  {OP_GETADDR, 0},
                  {OP_ITOF_1},
                  {OP_ADDF},
                  {OP_RETURN}}),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got.error, c.error);
    }
    // 0 + 5 stored by the first case.
    EXPECT_EQ(cases[0].got.data[1], 5);
    EXPECT_EQ(cases[4].got.stack, std::vector<int>{0}); // the bottom word
    EXPECT_EQ(cases[6].got.stack, (std::vector<int>{7, 3}));
    EXPECT_EQ(cases[13].got.data[0], 101);
    EXPECT_EQ(cases[14].got.data[0], 51);
}

// The longer fused runs (an indexed read-modify-store, an address pushed with
// an operation, a loop's increment with its test, the engine's float
// functions and what surrounds them), right at the limits of their checks.
// Data words 0, 1, 5 and 7 start as 2, 4, 7 and 3 (word 0 an index into
// the array at 3), unless a case sets word 0 first.
TEST(VM, LongerFusedRunsAgreeWithPlainAtTheirLimits) {
    // Pushes that fit after a reset, as in the previous test.
    const int room = CVM::STACK_WORDS - 1;
    // Infinity plus minus infinity gives the NaN the NaN case expects as 0x7FC00000; half is the
    // argument given to engine native 1.
    const int inf = asWord(INFINITY), minusInf = asWord(-INFINITY), half = asWord(0.5f);
// Twelve instructions that store data[0] = 2, data[1] = 4, data[5] = 7 and data[7] = 3.
#define ZELT_DATA                                                                                            \
    {OP_PUSH, 0}, {OP_PUSH, 2}, {OP_SETPOP}, {OP_PUSH, 1}, {OP_PUSH, 4}, {OP_SETPOP}, {OP_PUSH, 5},          \
        {OP_PUSH, 7}, {OP_SETPOP}, {OP_PUSH, 7}, {OP_PUSH, 3}, {                                             \
        OP_SETPOP                                                                                            \
    }
    // data[1] = data[1] op data[3 + data[0] * k]
#define ZELT_SET_MI(step, k, op)                                                                             \
    {OP_PUSH, 1}, {OP_PUSH, 1}, {OP_PUSH, 3}, {OP_GETADDR, 0}, {step, k}, {OP_GET}, {OP_GET2}, {op}, {       \
        OP_SETPOP                                                                                            \
    }
    // for (data[0] = 0; data[0] < 5; data[0] = data[0] + 1) body, laid out as
    // the compiler lays out a for loop, from code index at to end
#define ZELT_LOOP(at, end, ...)                                                                              \
    {OP_PUSH, 0}, {OP_PUSH, 0}, {OP_SETPOP}, {OP_PUSH, 0}, {OP_PUSH, 5}, {OP_GET2}, {OP_LTI},                \
        {OP_JUMPFALSEI, end}, {OP_JUMP, (at) + 26}, {OP_PUSH, 0}, {OP_PUSH, 0}, {OP_PUSH, 1}, {OP_GET2},     \
        {OP_ADDI}, {OP_SETPOP}, {OP_JUMP, (at) + 5}, __VA_ARGS__
    // ZELT_SET_MI keeps 1, 1, 3 + data[0] * k on the stack, loads that element, loads data[1]
    // under it with GET2, applies op and stores into data[1]; at its deepest it holds four words,
    // hence RESERVE room - 4. With data[0] = 2, index 5 gives 4 + 7 = 11, and MULADDI 2 gives
    // index 7 and 4 - 3 = 1. data[0] = 100 faults at 103. data[0] = -4 gives -1, the bottom word,
    // so data[1] stays 4 + 0.
    struct Case {
        // ZELT_LOOP places the test at at + 5, the increment at at + 15 (ending in a jump back to
        // the test) and the body at at + 26. Each body therefore ends by jumping to at + 15, and
        // end must be the word just past the body.
        const char* what;
        // Each round spends two backward jumps: the body's jump to the increment and the
        // increment's jump to the test. Five rounds of data[1] += 2 therefore fit a budget of 10.
        // With 9, the tenth jump runs out after the increment has already stored 5.
        Outcome got;
        // In the address case, 3, data[1] = 4 and 2 fill RESERVE room - 3 exactly; MULI gives 8,
        // and 8 + 1 = 9 is stored in data[3]. In the loops placed at 2, the increment's three
        // pushes are the deepest point, so with room - 2 the first increment overflows before
        // data[0] changes from 0.
        const char* error;
        int word; // the data word to check, -1 for none
        // NATIVECALL native, 0 calls an engine native. The last three cases POP the bottom word
        // first, so the ADDF, the native or the MULF finds too few words and underflows.
        int want;
    } cases[] = {
        {"indexed read-modify-store with exactly the room it needs",
         runBoth({ZELT_DATA,
                  {OP_RESERVE, room - 4},
                  ZELT_SET_MI(OP_ADDI, 0, OP_ADDI),
                  {OP_POPN, room - 4},
                  {OP_RETURN}}),
         "", 1, 11},
        {"indexed read-modify-store one word short",
         runBoth({ZELT_DATA, {OP_RESERVE, room - 3}, ZELT_SET_MI(OP_ADDI, 0, OP_ADDI), {OP_RETURN}}),
         "VM Stack Overflow", 1, 4},
        {"indexed read-modify-store with a scaled index",
         runBoth({ZELT_DATA, ZELT_SET_MI(OP_MULADDI, 2, OP_SUBI), {OP_RETURN}}), "", 1, 1},
        {"indexed read-modify-store past the data",
         runBoth({ZELT_DATA,
                  {OP_PUSH, 0},
                  {OP_PUSH, 100},
                  {OP_SETPOP},
                  ZELT_SET_MI(OP_ADDI, 0, OP_ADDI),
                  {OP_RETURN}}),
         "VM Illegal Memory Access", 1, 4},
        {"indexed read-modify-store from the frame",
         runBoth({ZELT_DATA,
                  {OP_PUSH, 0},
                  {OP_PUSH, -4},
                  {OP_SETPOP},
                  ZELT_SET_MI(OP_ADDI, 0, OP_ADDI),
                  {OP_RETURN}}),
         "", 1, 4},
        {"indexed read-modify-store of a NaN",
         runBoth({ZELT_DATA,
                  {OP_PUSH, 1},
                  {OP_PUSH, inf},
                  {OP_SETPOP},
                  {OP_PUSH, 5},
                  {OP_PUSH, minusInf},
                  {OP_SETPOP},
                  ZELT_SET_MI(OP_ADDI, 0, OP_ADDF),
                  {OP_RETURN}}),
         "", 1, 0x7FC00000},
        {"address and operation with exactly the room they need",
         runBoth({ZELT_DATA,
                  {OP_RESERVE, room - 3},
                  {OP_PUSH, 3},
                  {OP_PUSH, 1},
                  {OP_PUSH, 2},
                  {OP_GET2},
                  {OP_MULI},
                  {OP_PUSH, 1},
                  {OP_ADDI},
                  {OP_SETPOP},
                  {OP_POPN, room - 3},
                  {OP_RETURN}}),
         "", 3, 9},
        {"address and operation one word short",
         runBoth({ZELT_DATA,
                  {OP_RESERVE, room - 2},
                  {OP_PUSH, 3},
                  {OP_PUSH, 1},
                  {OP_PUSH, 2},
                  {OP_GET2},
                  {OP_MULI},
                  {OP_PUSH, 1},
                  {OP_ADDI},
                  {OP_SETPOP},
                  {OP_RETURN}}),
         "VM Stack Overflow", 3, 0},
        {"for loop within its budget",
         runBoth({ZELT_LOOP(0, 37, {OP_PUSH, 1}, {OP_PUSH, 1}, {OP_PUSH, 2}, {OP_GET2}, {OP_ADDI},
                            {OP_SETPOP}, {OP_JUMP, 15}, {OP_RETURN})},
                 10, 10),
         "", 1, 10},
        {"for loop one step over its budget, the counter stored before the step is spent",
         runBoth({ZELT_LOOP(0, 37, {OP_PUSH, 1}, {OP_PUSH, 1}, {OP_PUSH, 2}, {OP_GET2}, {OP_ADDI},
                            {OP_SETPOP}, {OP_JUMP, 15}, {OP_RETURN})},
                 10, 9),
         "VM Too many steps", 0, 5},
        {"for loop whose increment has exactly the room it needs",
         runBoth({{OP_RESERVE, room - 3}, ZELT_LOOP(2, 30, {OP_JUMP, 17}, {OP_POPN, room - 3}, {OP_RETURN})}),
         "", 0, 5},
        {"for loop whose increment is one word short",
         runBoth({{OP_RESERVE, room - 2}, ZELT_LOOP(2, 30, {OP_JUMP, 17}, {OP_POPN, room - 2}, {OP_RETURN})}),
         "VM Stack Overflow", 0, 0},
        {"float function of an operation on the bottom word",
         runBoth({ZELT_DATA,
                  {OP_GETADDR, 1},
                  {OP_ITOF_1},
                  {OP_ADDF},
                  {OP_NATIVECALL, 0, 0},
                  {OP_GETPARAM, -1},
                  {OP_RETURN}}),
         "", -1, 0},
        {"float function of an operation with no word below",
         runBoth({{OP_POP}, {OP_GETADDR, 1}, {OP_ITOF_1}, {OP_ADDF}, {OP_NATIVECALL, 0, 0}, {OP_RETURN}}),
         "VM Stack Underflow", -1, 0},
        {"float function with no word to pop", runBoth({{OP_POP}, {OP_NATIVECALL, 0, 0}, {OP_RETURN}}),
         "VM Stack Underflow", -1, 0},
        {"float function and operation with one word",
         runBoth({{OP_POP}, {OP_PUSH, half}, {OP_NATIVECALL, 1, 0}, {OP_MULF}, {OP_RETURN}}),
         "VM Stack Underflow", -1, 0},
    };
#undef ZELT_DATA
#undef ZELT_SET_MI
#undef ZELT_LOOP
    // A word of -1 skips the data check for cases that only test the error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got.error, c.error);
        if (c.word >= 0) {
            EXPECT_EQ(c.got.data[static_cast<size_t>(c.word)], c.want);
        }
    }
}

// The engine's natives of one float to one float are called directly by the
// pre-decoded form, alone and fused with the operation before or after them:
// the words they give are the natives' own, NaN and infinities included.
TEST(VM, EngineFloatFunctionsGiveTheirNativesWords) {
    // Includes a large finite value, infinity and NaN, whose native results must reach the data
    // unchanged through the fused runs.
    const float xs[] = {0.5f, -3.0f, 1000.25f, 1e30f, INFINITY, std::nanf("")};
    for (int native = 0; native < 6; ++native)
        for (float x : xs) {
            SCOPED_TRACE(std::string(engineNativeName(native)) + " " + std::to_string(x));
            // The argument is pushed as its bit pattern.
            const int w = asWord(x);
            // data[0] = f(x); data[1] = f(x + float(data[3])); data[2] = x * f(x),
            // data[3] an int that a float does not hold exactly
            Outcome o = runBoth({{OP_PUSH, 3},
                                 {OP_PUSH, 16777217},
                                 {OP_SETPOP},
                                 {OP_PUSH, 0},
                                 {OP_PUSH, w},
                                 {OP_NATIVECALL, native, 0},
                                 {OP_SETPOP},
                                 {OP_PUSH, 1},
                                 {OP_PUSH, w},
                                 {OP_GETADDR, 3},
                                 {OP_ITOF_1},
                                 {OP_ADDF},
                                 {OP_NATIVECALL, native, 0},
                                 {OP_SETPOP},
                                 {OP_PUSH, 2},
                                 {OP_PUSH, w},
                                 {OP_PUSH, w},
                                 {OP_NATIVECALL, native, 0},
                                 {OP_MULF},
                                 {OP_SETPOP},
                                 {OP_RETURN}});
            // runBoth has already compared the data words of both forms; this only requires that
            // no fault arose.
            EXPECT_EQ(o.error, "");
        }
}

// The engine's budget is per call: every outermost run starts with the whole
// of it, so an honest scene never runs out over many frames, while a loop
// without end ends each call with the machine's error.
TEST(VM, TheCallBudgetIsGivenAfreshToEveryOutermostRun) {
    // One program is kept across calls with no engine natives registered, so only reset and the
    // budget separate the runs.
    CProgram p;
    p.data.addZeros(1);
    // data[0] += 1 for 30 rounds (one backward jump each), then return
    raw(p, {{OP_PUSH, 0},
            {OP_PUSH, 0},
            {OP_PUSH, 1},
            {OP_GET2},
            {OP_ADDI},
            {OP_SETPOP},
            {OP_PUSH, 0},
            {OP_PUSH, 30},
            {OP_GET2},
            {OP_LTI},
            {OP_JUMPTRUEI, 0},
            {OP_RETURN}});
    p.vm.setup(p);
    // Thirty rounds take 29 backward jumps, since the last test falls through to RETURN.
    p.vm.callBudget = 40;
    for (int call = 0; call < 5; ++call) {
        SCOPED_TRACE(call);
        // data[0] is cleared by hand because each run leaves it at 30.
        p.data.set(0, 0);
        p.vm.reset();
        EXPECT_NO_THROW(p.vm.run(0)) << "30 rounds fit a budget of 40 every time";
        EXPECT_EQ(p.data.get(0), 30);
    }
    // A budget of 20 runs out partway through the thirty rounds on each call, so the fault repeats
    // on every run.
    p.vm.callBudget = 20;
    for (int call = 0; call < 2; ++call) {
        p.data.set(0, 0);
        p.vm.reset();
        try {
            p.vm.run(0);
            ADD_FAILURE() << "the budget should have run out";
        } catch (const ZeltException& e) {
            EXPECT_STREQ(e.text(), "VM Too many steps");
        }
    }
    // sceneStepBudget falls back to SCENE_STEPS_DEFAULT without settings and for sys/vmsteps
    // values that are zero, negative or not a number; a positive number is used as given.
    EXPECT_EQ(sceneStepBudget(nullptr), SCENE_STEPS_DEFAULT);
    CSettings s;
    for (const char* v : {"0", "-5", "x"}) {
        s.SET("sys/vmsteps", v);
        EXPECT_EQ(sceneStepBudget(&s), SCENE_STEPS_DEFAULT) << v;
    }
    s.SET("sys/vmsteps", "1000");
    EXPECT_EQ(sceneStepBudget(&s), 1000);
}

// Every operator in the forms the compiler gives it (globals, constants,
// array elements, parameters, conditions, conversions), run word by word and
// pre-decoded on the same inputs: the data memories must be equal.
TEST(VM, PreDecodedFormAgreesWithPlainOnCompiledScenes) {
    // Float operators leave out & and |.
    const char* intOps[] = {"+", "-", "*", "/", "%", "<", ">", "<=", ">=", "==", "!=", "&", "|"};
    const char* floatOps[] = {"+", "-", "*", "/", "%", "<", ">", "<=", ">=", "==", "!="};
    // Globals for the generated code: r and fr collect results, q and fr are read at index i, and
    // k and n count output slots and also serve as loop counters.
    std::string src = "native\n"
                      "float sin(float x) nativecall;\n"
                      "int a; int b; int v; int k; int i; int r[40]; int q[8]; int n;\n"
                      "float fa; float fb; float fv; float fr[40];\n";
    std::string body;
    int fn = 0;
    // Appends a statement that stores an expression into the next r slot.
    auto out = [&](const std::string& what) { body += "  r[k] = " + what + "; k = k + 1;\n"; };
    for (const char* op : intOps) {
        // Each int operator also gets a function ifnN(x, y) that applies it to its parameters and
        // assigns to a parameter, so parameter loads and stores are covered.
        std::string o = op, f = "ifn" + std::to_string(fn++);
        src += "int " + f + "(int x, int y) { result = x " + o + " y; x = x " + o +
               " 3; result = result + x; }\n";
        body += "  v = a " + o + " b; r[k] = v; k = k + 1;\n";
        body += "  v = a " + o + " 3; r[k] = v; k = k + 1;\n";
        body += "  v = 5 " + o + " a; r[k] = v; k = k + 1;\n";
        body += "  v = v " + o + " b; r[k] = v; k = k + 1;\n";
        out("q[i] " + o + " a");
        out("a " + o + " q[i]");
        out("(a + 1) " + o + " (b - 1)");
        out(f + "(a, b)");
        out("fa " + o + " a");
        body += "  v = v " + o + " q[i]; r[k] = v; k = k + 1;\n";
        body += "  v = (a " + o + " b) + a; r[k] = v; k = k + 1;\n";
        // The loop, if, while and do forms put the operator in conditions and loop bodies, the
        // shapes the fused loop runs handle.
        body += "  for (n = 0; n < 3; n = n + 1) v = v " + o + " a; r[k] = v; k = k + 1;\n";
        body += "  if (a " + o + " b) v = 1; else v = 2; r[k] = v; k = k + 1;\n";
        body += "  n = 0; while ((a " + o + " b) & (n < 3)) n = n + 1; r[k] = n; k = k + 1;\n";
        body += "  n = 0; do n = n + 1; while ((b " + o + " a) & (n < 4)) r[k] = n; k = k + 1;\n";
        body += "  if (k > 30) k = 0;\n";
    }
    int fk = 0;
    for (const char* op : floatOps) {
        std::string o = op, f = "ffn" + std::to_string(fk++);
        // Float functions ffnN apply the operator to their parameters; their results are combined
        // with fr[i] below.
        src += "float " + f + "(float x, float y) { result = x " + o + " y; }\n";
        body += "  fv = fa " + o + " fb; fr[n] = fv; n = n + 1;\n";
        body += "  fv = fa " + o + " 2.5; fr[n] = fv; n = n + 1;\n";
        body += "  fv = fa " + o + " a; fr[n] = fv; n = n + 1;\n";
        body += "  fv = (fa + fb) " + o + " a; fr[n] = fv; n = n + 1;\n";
        body += "  fv = fv " + o + " sin(fb); fr[n] = fv; n = n + 1;\n";
        body += "  fv = fv " + o + " fr[i]; fr[n] = fv; n = n + 1;\n";
        body += "  fv = sin(fa * 0.5 " + o + " a); fr[n] = fv; n = n + 1;\n";
        body += "  fv = sin(fa) " + o + " sin(fb); fr[n] = fv; n = n + 1;\n";
        body += "  for (k = 0; k < 2; k = k + 1) fv = fv " + o + " fb; fr[n] = fv; n = n + 1;\n";
        body += "  fr[n] = " + f + "(fa, fb) " + o + " fr[i]; n = n + 1;\n";
        body += "  if (fa " + o + " fb) fv = 1.0; else fv = 2.0; fr[n] = fv; n = n + 1;\n";
        body += "  if (n > 30) n = 0;\n";
    }
    // render first clears both counters, then runs every generated statement.
    src += "void render() {\n  k = 0; n = 0;\n" + body + "}\n";

    // The inputs include division by zero, INT_MIN with -1, NaN, -0.0, 1e30 with 1e-30, and values
    // of i outside q's eight words. Some runs therefore end in a fault, which both forms must
    // report alike.
    const float nan = std::nanf("");
    struct Inputs {
        int a, b, i;
        float fa, fb;
    } inputs[] = {
        {7, 2, 0, 7.5f, 2.0f},           {-7, 2, 3, -7.5f, 2.0f},    {5, 0, 7, 1.0f, 0.0f},
        {INT_MIN, -1, 1, nan, 1.0f},     {0, 0, 2, 0.0f, 0.0f},      {3, 5, -1, -0.0f, 3.0f},
        {INT_MAX, 1, 40, 1e30f, 1e-30f}, {2, 2, 100000, 2.0f, 2.0f},
    };
    // Two programs are built from the same source, one switched to plain. Data is not cleared
    // between inputs, so each run starts from what the previous one left, which is equal in both
    // while they have agreed.
    CProgram plain, fast;
    scenetest::build(plain, src);
    scenetest::build(fast, src);
    plain.vm.plain = true;
    ASSERT_EQ(plain.data.getCount(), fast.data.getCount());
    // Writes a global at its symbol's data index.
    auto set = [](CProgram& p, const char* name, int value) {
        p.data.set(p.symbols.lookup(name)->value, value);
    };
    for (const Inputs& in : inputs) {
        SCOPED_TRACE(std::to_string(in.a) + " " + std::to_string(in.b) + " " + std::to_string(in.i));
        std::string errors[2];
        CProgram* programs[2] = {&plain, &fast};
        for (int m = 0; m < 2; ++m) {
            CProgram& p = *programs[m];
            set(p, "a", in.a);
            set(p, "b", in.b);
            set(p, "i", in.i);
            set(p, "fa", asWord(in.fa));
            set(p, "fb", asWord(in.fb));
            try {
                p.vm.runNamed("render");
            } catch (const ZeltException& e) {
                errors[m] = e.text();
            }
        }
        // A fault ends render partway, and both forms must stop with the same text.
        EXPECT_EQ(errors[0], errors[1]);
        // Only the first differing word is reported.
        for (int w = 0; w < plain.data.getCount(); ++w)
            if (plain.data.get(w) != fast.data.get(w)) {
                ADD_FAILURE() << "data word " << w << ": plain " << plain.data.get(w) << ", fused "
                              << fast.data.get(w);
                break;
            }
    }
    EXPECT_EQ(scenetest::global(fast, "k"), 0 + scenetest::global(plain, "k"));
}

// After reset, only the bottom word is on the stack, which leaves room for STACK_WORDS - 1 pushes.
// The bottom word itself can then be popped once before underflow.
TEST(VM, StackHolds16383WordsAfterReset) {
    CProgram p;
    p.vm.reset();
    for (int i = 0; i < CVM::STACK_WORDS - 1; ++i)
        p.vm.push(i);
    EXPECT_THROW(p.vm.push(0), ZeltException);
    for (int i = 0; i < CVM::STACK_WORDS - 1; ++i)
        p.vm.pop();
    p.vm.pop(); // the bottom word
    try {
        p.vm.pop();
        FAIL();
    } catch (const ZeltException& e) {
        EXPECT_STREQ(e.text(), "VM Stack Underflow");
    }
}

// rec is the record handed to natives. Its functions take the record as their first argument and
// act on the machine in self. checkEmpty passes with only the bottom word left and throws with one
// word more.
TEST(VM, InterfaceRecordReachesTheMachine) {
    CProgram p;
    p.data.addZeros(4);
    p.vm.setup(p);
    p.vm.reset();
    VMInterface* r = &p.vm.rec;
    EXPECT_EQ(r->self, &p.vm);
    EXPECT_EQ(r->dataSize, 4);
    EXPECT_EQ(r->scene, &p);
    r->pushFloat(r, 2.5f);
    r->pushInt(r, 7);
    EXPECT_EQ(p.vm.peek(), 7);
    EXPECT_EQ(r->popInt(r), 7);
    EXPECT_EQ(r->popFloat(r), 2.5f);
    p.vm.checkEmpty();
    r->pushInt(r, 1);
    EXPECT_THROW(p.vm.checkEmpty(), ZeltException);
}

// The lambda captures nothing, so it keeps what it sees in function-local statics. 21 doubled by
// two calls gives 84. Module operand 1 makes the first call a module call; 0 makes the second an
// engine call, for which moduleContext is null.
TEST(VM, NativeCallSetsModuleContextAndCallsByIndex) {
    static void* seen;
    static int called;
    CProgram p;
    int context = 0;
    p.natives.push_back([](VMInterface* vm) {
        seen = vm->moduleContext;
        ++called;
        vm->pushInt(vm, vm->popInt(vm) * 2);
    });
    p.moduleContexts.push_back(&context);
    raw(p, {{OP_PUSH, 21}, {OP_NATIVECALL, 0, 1}, {OP_NATIVECALL, 0, 0}, {OP_RETURN}});
    p.vm.setup(p);
    p.vm.reset();
    p.vm.run(0);
    EXPECT_EQ(p.vm.pop(), 84);
    EXPECT_EQ(called, 2);
    EXPECT_EQ(seen, nullptr); // the last call was an engine native
    // Native index 5, with one native registered, ends the run in a ZeltException.
    raw(p, {{OP_NATIVECALL, 5, 0}, {OP_RETURN}});
    p.vm.setup(p);
    p.vm.reset();
    EXPECT_THROW(p.vm.run(0), ZeltException);
}

// A module library's native gets no exception through its code: a pop past
// the bottom gives 0 and a push onto a full stack is dropped; the machine
// raises the fault when the native has returned. Engine natives throw at once.
TEST(VM, ModuleNativesSeeNoExceptions) {
    static bool finished;
    static int popped;
    NativeFn greedy = [](VMInterface* vm) {
        popped = 0;
        for (int i = 0; i < 3; ++i)
            popped += vm->popInt(vm);
        finished = true;
    };
    NativeFn pushy = [](VMInterface* vm) {
        vm->pushInt(vm, 1);
        vm->pushFloat(vm, 2.0f);
        finished = true;
    };
    const int room = CVM::STACK_WORDS - 1;
    // With reserve 1, greedy's third pop goes past the bottom word. With room - 1, pushy's float
    // push finds the stack full; with room - 2, both pushes fit. Module 1 calls the native as a
    // module native, 0 as an engine native.
    struct Case {
        const char* what;
        NativeFn native;
        int module;
        int reserve; // words pushed before the call
        const char* error;
        bool finished;
    } cases[] = {
        {"module native pops past the bottom", greedy, 1, 1, "VM Stack Underflow", true},
        {"module native pushes onto a full stack", pushy, 1, room - 1, "VM Stack Overflow", true},
        {"module native within bounds", pushy, 1, room - 2, "", true},
        {"engine native pops past the bottom", greedy, 0, 1, "VM Stack Underflow", false},
    };
    for (const Case& c : cases) {
        for (bool plain : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (plain ? " (plain)" : " (pre-decoded)"));
            CProgram p;
            int context = 0;
            p.natives.push_back(c.native);
            p.moduleContexts.push_back(&context);
            raw(p, {{OP_RESERVE, c.reserve}, {OP_NATIVECALL, 0, c.module}, {OP_RETURN}});
            p.vm.setup(p);
            p.vm.plain = plain;
            p.vm.reset();
            // Cleared per run so that an engine native's throw shows as finished staying false.
            finished = false;
            std::string error;
            try {
                p.vm.run(0);
            } catch (const ZeltException& e) {
                error = e.text();
            }
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(finished, c.finished);
            // inModuleNative is clear after the run whether or not a fault was raised.
            EXPECT_FALSE(p.vm.inModuleNative);
        }
    }
}

TEST(VM, UnknownOpcodeIsFatal) {
    // FatalTrap makes the fatal end throw FatalEnd and keeps its text. Opcode 200 is given no
    // operands, so the code is just 200 followed by RETURN.
    FatalTrap trap;
    CProgram p;
    raw(p, {{200}, {OP_RETURN}});
    p.vm.setup(p);
    p.vm.reset();
    EXPECT_THROW(p.vm.run(0), FatalEnd);
    EXPECT_EQ(trap.text, "Unknown OpCode\n-----------\n200");
}

TEST(VM, RunNamedRunsOnlyPlainSceneFunctions) {
    CProgram p;
    scenetest::build(p, "native int n; int r;\n"
                        "void init() { n = n + 1; }\n"
                        "int withResult() { n = 100; }\n"
                        "void withParam(int a) { n = 200; }\n"
                        "float gettweak(int k) { result = k * 0.5; }\n");
    // init runs twice, giving n = 2. The calls on withresult, n, missing and sin return without
    // throwing and leave n at 2, while withparam throws.
    p.vm.runNamed("init");
    p.vm.runNamed("init");
    p.vm.runNamed("withresult");
    p.vm.runNamed("n");
    p.vm.runNamed("missing");
    p.vm.runNamed("sin");
    EXPECT_EQ(scenetest::global(p, "n"), 2);
    EXPECT_THROW(p.vm.runNamed("withparam"), ZeltException);

    // Calling a function with arguments from outside, as the tweak calls do.
    CSym* g = p.symbols.lookup("gettweak");
    // The 0.0f pushed before the argument 3 is where the result comes back: 3 * 0.5 = 1.5.
    // checkEmpty then shows the argument is gone.
    p.vm.reset();
    p.vm.pushFloat(0.0f);
    p.vm.push(3);
    p.vm.run(g->value);
    EXPECT_EQ(p.vm.popFloat(), 1.5f);
    p.vm.checkEmpty();
}

} // namespace
