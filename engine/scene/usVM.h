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
struct VMInterface;

typedef void (*NativeFn)(VMInterface* vm);

struct VMInterface {
    void* self;          // the CVM
    void* moduleContext; // set by NATIVECALL: the module's descriptor copy, 0 for engine natives
    int32_t* data;
    int32_t (*popInt)(VMInterface* vm);
    void (*pushInt)(VMInterface* vm, int32_t value);
    float (*popFloat)(VMInterface* vm);
    void (*pushFloat)(VMInterface* vm, float value);
    int32_t* dataWords;
    float* dataFloats;
    int32_t dataSize;
    int32_t* code;
    void* scene; // the CProgram that owns the machine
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
    std::vector<char> entry_;     // 1 where an instruction starts (checked at setup)

  private:
    [[noreturn]] void illegal();
    void validateCode();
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
