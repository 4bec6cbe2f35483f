#include "support/FatalTrap.h"
#include "SceneTestUtil.h"
#include "usOpcodes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

// The scene tests log (compiler, natives) but write no log file.
class NoLogFile : public ::testing::Environment {
  public:
    void SetUp() override { logSetFileLogging(false); }
};
::testing::Environment* const kNoLogFile = ::testing::AddGlobalTestEnvironment(new NoLogFile);

using scenetest::floatBits;
using scenetest::wordFloat;

struct Ins {
    int op;
    int a = 0, b = 0;
};

// Replaces the program's code by exactly these words (no emission folds):
// pairs of words are appended with an instruction that never folds and then
// overwritten.
void raw(CProgram& p, std::initializer_list<Ins> code) {
    std::vector<int> words;
    for (const Ins& i : code) {
        const OpInfo* info = opInfo(i.op);
        words.push_back(i.op);
        if (info && info->operands >= 1) words.push_back(i.a);
        if (info && info->operands >= 2) words.push_back(i.b);
    }
    if (words.size() % 2 == 1) words.push_back(OP_RETURN);
    p.code.clear();
    for (size_t k = 0; k < words.size(); k += 2) p.code.emit2(OP_RESERVE, 0);
    for (size_t k = 0; k < words.size(); ++k) p.code.patch(static_cast<int>(k), words[k]);
}

// Runs code ending in RETURN from a reset machine; returns the stack above
// the bottom word, bottom first.
std::vector<int> stackAfter(std::initializer_list<Ins> code, int dataWords = 10) {
    CProgram p;
    p.data.addZeros(dataWords);
    raw(p, code);
    p.vm.setup(p);
    p.vm.reset();
    p.vm.run(0);
    std::vector<int> out;
    for (int32_t* w = p.vm.stackBase + 1; w <= p.vm.top; ++w) out.push_back(*w);
    return out;
}

std::string vmError(std::initializer_list<Ins> code, int dataWords = 10) {
    try {
        stackAfter(code, dataWords);
    } catch (const ZeltException& e) {
        return e.text();
    }
    return "";
}

TEST(VM, InstructionResults) {
    const int f75 = floatBits(7.5f), f2 = floatBits(2.0f), fm75 = floatBits(-7.5f);
    const int nan = floatBits(std::nanf(""));
    const int one = floatBits(1.0f);
    struct Case {
        const char* what;
        std::vector<int> got, want;
    } cases[] = {
        {"divi", stackAfter({{OP_PUSH, 7}, {OP_PUSH, 2}, {OP_DIVI}, {OP_RETURN}}), {3}},
        {"modi sign of left", stackAfter({{OP_PUSH, -7}, {OP_PUSH, 2}, {OP_MODI}, {OP_RETURN}}), {-1}},
        {"divi by zero", stackAfter({{OP_PUSH, 7}, {OP_PUSH, 0}, {OP_DIVI}, {OP_RETURN}}), {0}},
        {"modi by zero", stackAfter({{OP_PUSH, 7}, {OP_PUSH, 0}, {OP_MODI}, {OP_RETURN}}), {0}},
        {"int min / -1", stackAfter({{OP_PUSH, INT_MIN}, {OP_PUSH, -1}, {OP_DIVI}, {OP_RETURN}}), {INT_MIN}},
        {"int min % -1", stackAfter({{OP_PUSH, INT_MIN}, {OP_PUSH, -1}, {OP_MODI}, {OP_RETURN}}), {0}},
        {"addi wraps", stackAfter({{OP_PUSH, INT_MAX}, {OP_PUSH, 1}, {OP_ADDI}, {OP_RETURN}}), {INT_MIN}},
        {"modf", stackAfter({{OP_PUSH, f75}, {OP_PUSH, f2}, {OP_MODF}, {OP_RETURN}}), {floatBits(1.5f)}},
        {"modf negative", stackAfter({{OP_PUSH, fm75}, {OP_PUSH, f2}, {OP_MODF}, {OP_RETURN}}), {floatBits(-1.5f)}},
        {"ftoi", stackAfter({{OP_PUSH, floatBits(2.7f)}, {OP_FTOI_1}, {OP_RETURN}}), {2}},
        {"ftoi negative", stackAfter({{OP_PUSH, floatBits(-2.7f)}, {OP_FTOI_1}, {OP_RETURN}}), {-2}},
        {"ftoi nan", stackAfter({{OP_PUSH, nan}, {OP_FTOI_1}, {OP_RETURN}}), {INT_MIN}},
        {"ftoi_2", stackAfter({{OP_PUSH, floatBits(9.9f)}, {OP_PUSH, 1}, {OP_FTOI_2}, {OP_RETURN}}), {9, 1}},
        {"itof_2", stackAfter({{OP_PUSH, 3}, {OP_PUSH, 1}, {OP_ITOF_2}, {OP_RETURN}}), {floatBits(3.0f), 1}},
        {"gti", stackAfter({{OP_PUSH, 3}, {OP_PUSH, 5}, {OP_GTI}, {OP_RETURN}}), {0}},
        {"lti", stackAfter({{OP_PUSH, 3}, {OP_PUSH, 5}, {OP_LTI}, {OP_RETURN}}), {1}},
        {"compares with nan",
         stackAfter({{OP_PUSH, nan}, {OP_PUSH, one}, {OP_GTF}, {OP_PUSH, nan}, {OP_PUSH, one}, {OP_GTEF},
                     {OP_PUSH, nan}, {OP_PUSH, one}, {OP_LTF}, {OP_PUSH, nan}, {OP_PUSH, one}, {OP_LTEF},
                     {OP_PUSH, nan}, {OP_PUSH, one}, {OP_EQF}, {OP_PUSH, nan}, {OP_PUSH, one}, {OP_NEQF},
                     {OP_RETURN}}),
         {0, 0, 1, 1, 1, 0}},
        {"float compares", stackAfter({{OP_PUSH, one}, {OP_PUSH, f2}, {OP_LTF}, {OP_PUSH, f2}, {OP_PUSH, f2}, {OP_EQF}, {OP_RETURN}}), {1, 1}},
        {"reserve", stackAfter({{OP_RESERVE, 3}, {OP_PUSH, 9}, {OP_RETURN}}), {0, 0, 0, 9}},
        {"reserve negative", stackAfter({{OP_RESERVE, -2}, {OP_PUSH, 9}, {OP_RETURN}}), {9}},
        {"pop n", stackAfter({{OP_PUSH, 1}, {OP_PUSH, 2}, {OP_PUSH, 3}, {OP_POPN, 2}, {OP_RETURN}}), {1}},
        {"muladdi", stackAfter({{OP_PUSH, 10}, {OP_PUSH, 2}, {OP_MULADDI, 3}, {OP_RETURN}}), {16}},
        {"dup swap", stackAfter({{OP_PUSH, 1}, {OP_PUSH, 2}, {OP_SWAP}, {OP_DUP}, {OP_RETURN}}), {2, 1, 1}},
        {"muli k inci", stackAfter({{OP_PUSH, 5}, {OP_MULIK, 3}, {OP_INCI}, {OP_RETURN}}), {16}},
        {"band bor", stackAfter({{OP_PUSH, 12}, {OP_PUSH, 10}, {OP_BAND}, {OP_PUSH, 1}, {OP_BOR}, {OP_RETURN}}), {9}},
        {"negi negf", stackAfter({{OP_PUSH, 4}, {OP_NEGI}, {OP_PUSH, one}, {OP_NEGF}, {OP_RETURN}}), {-4, floatBits(-1.0f)}},
        {"set leaves value", stackAfter({{OP_PUSH, 9}, {OP_PUSH, 42}, {OP_SET}, {OP_GETADDR, 9}, {OP_RETURN}}), {42, 42}},
        {"setpop get get2",
         stackAfter({{OP_PUSH, 3}, {OP_PUSH, 8}, {OP_SETPOP}, {OP_PUSH, 3}, {OP_PUSH, 3}, {OP_GET2}, {OP_RETURN}}), {8, 3}},
        {"increments",
         stackAfter({{OP_PUSH, 2}, {OP_IPLUSPLUS}, {OP_IPLUSPLUS}, {OP_IMINUSMINUS}, {OP_GET},
                     {OP_PUSH, 4}, {OP_FPLUSPLUS}, {OP_FPLUSPLUS}, {OP_FMINUSMINUS}, {OP_GET}, {OP_RETURN}}),
         {1, floatBits(1.0f)}},
        {"jumps",
         stackAfter({{OP_PUSH, 0}, {OP_JUMPFALSEI, 6}, {OP_PUSH, 1}, {OP_PUSH, 1}, {OP_JUMPTRUEI, 12},
                     {OP_PUSH, 2}, {OP_RETURN}}),
         {}},
        {"frame words",
         stackAfter({{OP_PUSH, 5}, {OP_PUSH, 6}, {OP_CALL, 7}, {OP_RETURN},
                     {OP_GETPARAM, -2}, {OP_PUSH, -1}, {OP_GET}, {OP_ADDI}, {OP_PUSH, -2}, {OP_SWAP}, {OP_SETPOP}, {OP_RETURN}}),
         {11, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(VM, FaultsEndInVMExceptions) {
    struct Case {
        const char* what;
        std::string got;
        const char* want;
    } cases[] = {
        {"store at data size", vmError({{OP_PUSH, 10}, {OP_PUSH, 1}, {OP_SETPOP}, {OP_RETURN}}), "VM Illegal Memory Access"},
        {"load past data", vmError({{OP_GETADDR, 10}, {OP_RETURN}}), "VM Illegal Memory Access"},
        {"load far past data", vmError({{OP_PUSH, INT_MAX}, {OP_GET}, {OP_RETURN}}), "VM Illegal Memory Access"},
        {"frame below stack", vmError({{OP_GETPARAM, -5}, {OP_RETURN}}), "VM Illegal Memory Access"},
        {"frame far below", vmError({{OP_PUSH, INT_MIN}, {OP_GET}, {OP_RETURN}}), "VM Illegal Memory Access"},
        {"caller's word is live", vmError({{OP_CALL, 3}, {OP_RETURN}, {OP_PUSH, -1}, {OP_PUSH, 0}, {OP_SETPOP}, {OP_RETURN}}), ""},
        {"frame word above top",
         vmError({{OP_CALL, 3}, {OP_RETURN}, {OP_PUSH, 7}, {OP_POP}, {OP_POP}, {OP_GETPARAM, -1}, {OP_RETURN}}),
         "VM Illegal Memory Access"},
        {"increment outside", vmError({{OP_PUSH, 99}, {OP_IPLUSPLUS}, {OP_RETURN}}), "VM Illegal Memory Access"},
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

TEST(VM, StackHolds16383WordsAfterReset) {
    CProgram p;
    p.vm.reset();
    for (int i = 0; i < CVM::STACK_WORDS - 1; ++i) p.vm.push(i);
    EXPECT_THROW(p.vm.push(0), ZeltException);
    for (int i = 0; i < CVM::STACK_WORDS - 1; ++i) p.vm.pop();
    p.vm.pop(); // the bottom word
    try {
        p.vm.pop();
        FAIL();
    } catch (const ZeltException& e) {
        EXPECT_STREQ(e.text(), "VM Stack Underflow");
    }
}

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
    raw(p, {{OP_NATIVECALL, 5, 0}, {OP_RETURN}});
    p.vm.setup(p);
    p.vm.reset();
    EXPECT_THROW(p.vm.run(0), ZeltException);
}

TEST(VM, UnknownOpcodeIsFatal) {
    FatalTrap trap;
    CProgram p;
    raw(p, {{200}, {OP_RETURN}});
    p.vm.setup(p);
    p.vm.reset();
    EXPECT_THROW(p.vm.run(0), FatalExit);
    EXPECT_EQ(trap.text, "Unknown OpCode\n-----------\n200");
}

TEST(VM, RunNamedRunsOnlyPlainSceneFunctions) {
    CProgram p;
    scenetest::build(p,
                     "native int n; int r;\n"
                     "void init() { n = n + 1; }\n"
                     "int withResult() { n = 100; }\n"
                     "void withParam(int a) { n = 200; }\n"
                     "float gettweak(int k) { result = k * 0.5; }\n");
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
    p.vm.reset();
    p.vm.pushFloat(0.0f);
    p.vm.push(3);
    p.vm.run(g->value);
    EXPECT_EQ(p.vm.popFloat(), 1.5f);
    p.vm.checkEmpty();
}

} // namespace
