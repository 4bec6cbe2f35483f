#pragma once
// CVM: the scene's stack machine over 32-bit words. An int and a float each
// take one word, a float as its single-precision bit pattern.
//
// Native functions receive a pointer to the native interface record, the
// fields from `self` to `scene`. Their order and 32-bit width bind every
// native, module libraries included; the 32-bit build checks the layout.
#include <cstddef>
#include <cstdint>
#include <vector>

class CProgram;

// The record itself and NativeFn are part of the module contract.
#include "ZeltModule.h"

// One entry of the pre-decoded form: the instruction that starts at a code
// index, or a fused run of instructions starting there, with its operands
// resolved. Jumps keep their code indexes, so any entry can be a target.
struct VMInst {
    const void* go = nullptr;         // the operation's handler, set at the first run
    const VMInst* to = nullptr;       // the entry at next
    const VMInst* jumpTo = nullptr;   // the entry at a, for branches
    int32_t op = 0;                   // the machine's own operation (usVM.cpp)
    int32_t next = 0;                 // where execution continues (a chain of JUMPs followed)
    int32_t a = 0, b = 0;             // operands; a branch target in a
    int32_t steps = 0;                // backward jumps passed on the way to next
    int32_t stepsA = 0;               // ... and to the branch target
    const int32_t* p = nullptr;       // left operand word (a data word or a code word holding a constant)
    const int32_t* q = nullptr;       // right operand word
    int32_t* d = nullptr;             // data word stored to
    const int32_t* r = nullptr;       // a loop test's right operand word (LOOP_MM)
    int32_t (*fn)(int32_t) = nullptr; // an engine native called directly, word to word (X_FLOATFN)
};

class CVM {
  public:
    enum {
        STACK_WORDS = 16384,
        // CALL nests the interpreter on the host's own stack; deeper recursion
        // ends in "VM" "Stack Overflow" instead of exhausting that stack.
        CALL_DEPTH_MAX = 256,
    };

    CVM();
    ~CVM();
    CVM(const CVM&) = delete;
    CVM& operator=(const CVM&) = delete;

    void init();
    // Binds the machine to a compiled program; neither array grows afterwards.
    void setup(CProgram& program);
    void reset();
    void run(int address);
    // Runs a scene function without parameters and result; nothing when the
    // name is no such function.
    void runNamed(const char* name);
    void checkEmpty();

    void push(int32_t w);
    int32_t pop();
    void pushFloat(float f);
    float popFloat();
    int32_t peek();
    void poke(int32_t w);

    // Resolves a data (>= 0) or frame (< 0) address for a native or the
    // machine; throws "VM" "Illegal Memory Access" outside the data memory or
    // the live stack. Frame addresses are relative to the innermost run.
    int32_t* dataAddress(int32_t a);

    // Native interface record and stack, in the order natives rely on.
    int32_t* stackBase;
    int32_t* stackLimit;
    int32_t stackSize;
    int32_t* top;
    VMInterface rec;

    // Not part of the record.
    const NativeFn* natives = nullptr;
    int nativeCount = 0;
    void* const* moduleContexts = nullptr; // by module number (1-based); 0 means none
    int moduleCount = 0;
    int codeSize = 0;
    int callDepth = 0;
    int32_t* frameBase = nullptr; // frame base of the innermost run
    // Backward jumps and calls a run may still make; below 0: no limit (the
    // engine). Tools that run untrusted code set it ("VM" "Too many steps").
    int64_t stepBudget = -1;
    // The budget every outermost run starts with (a scene's init, render,
    // reset, tweaks); below 0: the budget is left as it stands. The engine
    // sets it from "sys/vmsteps", so a scene that loops for ever ends with the
    // machine's error instead of freezing the player.
    int64_t callBudget = -1;
    std::vector<char> entry_; // 1 where an instruction starts (checked at setup)
    // Runs the code word by word, without the pre-decoded form; the results
    // are the same (the tests run programs both ways and compare).
    bool plain = false;
    // While a module library's native runs: the record's stack functions note
    // a fault here instead of throwing through the module's code.
    bool inModuleNative = false;
    const char* moduleFault = nullptr;
    // Public like every data member, so the record's place can be checked.
    std::vector<VMInst> dec_; // by code index: what runs from an instruction start (usVMDecode.cpp)
    bool linked_ = false;     // the handlers of dec_ are set

  private:
    [[noreturn]] void illegal();
    void validateCode();
    void predecode(); // the fusions, in usVMDecode.cpp
    int step(int ip, int32_t*& sp, int32_t* frame);
    void spend(int32_t steps);
    void callNative(int idx, int mod);
};

#if INTPTR_MAX == INT32_MAX
static_assert(sizeof(VMInterface) == 48, "native interface record is twelve 32-bit fields");
static_assert(offsetof(VMInterface, moduleContext) == 4 && offsetof(VMInterface, data) == 8 &&
                  offsetof(VMInterface, popInt) == 12 && offsetof(VMInterface, pushInt) == 16 &&
                  offsetof(VMInterface, popFloat) == 20 && offsetof(VMInterface, pushFloat) == 24 &&
                  offsetof(VMInterface, dataWords) == 28 && offsetof(VMInterface, dataFloats) == 32 &&
                  offsetof(VMInterface, dataSize) == 36 && offsetof(VMInterface, code) == 40 &&
                  offsetof(VMInterface, scene) == 44,
              "native interface record layout");
#endif

#if INTPTR_MAX == INT32_MAX
static_assert(offsetof(CVM, rec) == 16, "the record follows the four stack fields");
#endif
