/*
 * Executes a program's word code on a stack of 32-bit words, reading and writing the program's
 * data memory and calling natives through the rec record. setup binds a program, checks its jump
 * targets and builds the pre-decoded form. run executes an invocation either one plain instruction
 * at a time through step, which checks everything and throws, or by threaded dispatch over dec_,
 * whose handlers test their preconditions first and hand the same instruction to step when one
 * fails. top, frameBase, callDepth and the step budget are shared by nested runs, natives and the
 * record's stack functions.
 */
#include "scene/lang/usVM.h"

#include "core/Log.h"
#include "core/Os.h"
#include "core/ZeltException.h"
#include "scene/lang/usOpcodes.h"
#include "scene/lang/usProgram.h"
#include "scene/lang/usVMOps.h"
#include "scene/lang/usWord.h"

#include <climits>
#include <cmath>
#include <cstring>

#pragma GCC diagnostic error "-Wswitch"

static const char kUnit[] = "usVM";

using namespace vmops;

namespace {
// Truncation toward zero; NaN and values outside the int range give INT_MIN,
// as the x86 conversion does.
inline int32_t ftoi(float f) {
    // Written so that NaN fails the test; the upper bound is exclusive because 2147483648.0f
    // itself is out of range. -2.7f gives -2, and 3e9f gives INT32_MIN.
    if (!(f >= -2147483648.0f && f < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(f);
}
inline int32_t wrapAdd(int32_t a, int32_t b) {
    // The arithmetic is done in uint32_t, where overflow wraps by definition, so INT32_MAX + 1
    // gives INT32_MIN.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// Division by zero gives 0, INT_MIN / -1 gives INT_MIN (remainder 0): a scene
// never brings the host down with a division.
inline int32_t safeDiv(int32_t a, int32_t b) {
    if (b == 0) return 0;
    // A divisor of -1 becomes a wrapping negation, so INT_MIN / -1 never reaches a real divide.
    if (b == -1) return wrapSub(0, a);
    return a / b;
}
inline int32_t safeMod(int32_t a, int32_t b) {
    // a % -1 is 0 for every a, and skipping the divide also avoids INT_MIN % -1.
    if (b == 0 || b == -1) return 0;
    return a % b;
}
inline float modf32(float a, float b) {
    // The quotient's fraction, taken in double, is scaled back, so the result has the dividend's
    // sign: 7 mod 3 gives 1 and -7 mod 3 gives -1. A zero divisor leads to inf - inf or 0 / 0,
    // hence NaN.
    double q = static_cast<double>(a) / static_cast<double>(b);
    return static_cast<float>((q - std::trunc(q)) * static_cast<double>(b));
}

[[noreturn]] void overflow() { throw ZeltException("VM", "Stack Overflow"); }
[[noreturn]] void underflow() { throw ZeltException("VM", "Stack Underflow"); }

// The record's stack functions. A module library's native must never see an
// exception unwind through its code: for it a fault is noted, a pop gives 0,
// a push is dropped, and the machine raises the fault once the native returns.
int32_t recPopInt(VMInterface* r) {
    CVM* vm = static_cast<CVM*>(r->self);
    // The same bounds as pop and push, tested first only inside a module native, so the machine's
    // pop and push never throw there.
    if (vm->inModuleNative && vm->top < vm->stackBase) {
        vm->moduleFault = "Stack Underflow";
        return 0;
    }
    return vm->pop();
}
void recPushInt(VMInterface* r, int32_t v) {
    CVM* vm = static_cast<CVM*>(r->self);
    if (vm->inModuleNative && vm->top >= vm->stackLimit - 1) {
        vm->moduleFault = "Stack Overflow";
        return;
    }
    vm->push(v);
}
float recPopFloat(VMInterface* r) { return asFloat(recPopInt(r)); }
void recPushFloat(VMInterface* r, float v) { recPushInt(r, asWord(v)); }
} // namespace

CVM::CVM() : stackBase(nullptr), stackLimit(nullptr), stackSize(0), top(nullptr), rec() { init(); }

CVM::~CVM() { delete[] stackBase; }

void CVM::init() {
    // The stack is allocated once and zero-filled; a later init reuses it. top one word below
    // stackBase is the empty stack.
    if (!stackBase) stackBase = new int32_t[STACK_WORDS]();
    stackSize = STACK_WORDS;
    stackLimit = stackBase + STACK_WORDS;
    top = stackBase - 1;
    rec = VMInterface();
    rec.self = this;
    rec.popInt = recPopInt;
    rec.pushInt = recPushInt;
    rec.popFloat = recPopFloat;
    rec.pushFloat = recPushFloat;
    natives = nullptr;
    nativeCount = 0;
    moduleContexts = nullptr;
    moduleCount = 0;
    codeSize = 0;
    callDepth = 0;
    frameBase = stackBase;
    inModuleNative = false;
    moduleFault = nullptr;
    // With entry_ empty and codeSize 0, run throws Bad Code until setup binds a program.
    entry_.clear();
    dec_.clear();
}

void CVM::setup(CProgram& p) {
    // rec and the native tables point into p's vectors, so p must outlive their use and those
    // vectors must not be resized meanwhile.
    rec.data = p.data.data();
    rec.dataWords = p.data.data();
    rec.dataFloats = reinterpret_cast<float*>(p.data.data());
    rec.dataSize = p.data.getCount();
    rec.code = const_cast<int32_t*>(p.code.words());
    rec.scene = &p;
    codeSize = p.code.count();
    natives = p.natives.data();
    nativeCount = static_cast<int>(p.natives.size());
    moduleContexts = p.moduleContexts.data();
    moduleCount = static_cast<int>(p.moduleContexts.size());
    // Validation comes first, so code with a bad jump target throws before predecode runs.
    validateCode();
    predecode();
}

// The machine trusts its code while it runs; what it trusts is checked here
// once: every jump and call lands on an instruction and no function runs off
// the end of the array.
void CVM::validateCode() {
    // The first pass walks the code by operand counts and marks each instruction start; an unknown
    // opcode is taken as one word. With a one-operand PUSH, the code PUSH 5, RETURN marks 0 and 2
    // and ends at i = 3 = codeSize.
    std::vector<char> start(static_cast<size_t>(codeSize) + 1, 0);
    // lastOp starts as RETURN, so empty code passes.
    int i = 0, lastOp = OP_RETURN;
    while (i < codeSize) {
        const OpInfo* info = opInfo(rec.code[i]);
        start[static_cast<size_t>(i)] = 1;
        lastOp = rec.code[i];
        if (!info) {
            ++i; // executing it is the fatal "Unknown OpCode"
            continue;
        }
        i += 1 + info->operands;
    }
    // i past codeSize means the last operands run off the end; any other final instruction could
    // fall through past the array.
    if (i > codeSize || (codeSize > 0 && lastOp != OP_RETURN && lastOp != OP_STOP && lastOp != OP_JUMP))
        throw ZeltException("VM", "Bad Code");
    for (i = 0; i < codeSize;) {
        int op = rec.code[i];
        const OpInfo* info = opInfo(op);
        if (!info) {
            ++i;
            continue;
        }
        // NATIVECALL is not among these: its index is checked each time it runs.
        if (op == OP_JUMP || op == OP_JUMPTRUEI || op == OP_JUMPFALSEI || op == OP_CALL) {
            int t = rec.code[i + 1];
            if (t < 0 || t >= codeSize || !start[static_cast<size_t>(t)])
                throw ZeltException("VM", "Bad Code");
        }
        i += 1 + info->operands;
    }
    // start becomes entry_, which run consults for every address it enters.
    entry_.swap(start);
}

// top at stackBase counts the word there as occupied, so the first frame starts one word above it;
// checkEmpty and runNamed expect exactly this top.
void CVM::reset() { top = stackBase; }

void CVM::checkEmpty() { ZELT_ASSERT(top == stackBase); }

void CVM::push(int32_t w) {
    // stackLimit - 1 is the last usable word; a push with top already there overflows.
    if (top >= stackLimit - 1) overflow();
    *++top = w;
}

int32_t CVM::pop() {
    if (top < stackBase) underflow();
    return *top--;
}

void CVM::pushFloat(float f) { push(asWord(f)); }
float CVM::popFloat() { return asFloat(pop()); }

int32_t CVM::peek() {
    if (top < stackBase) underflow();
    return *top;
}

void CVM::poke(int32_t w) {
    if (top < stackBase) underflow();
    *top = w;
}

void CVM::illegal() { throw ZeltException("VM", "Illegal Memory Access"); }

// Negative addresses are frame-relative: -1 is the word just below frameBase, the last one pushed
// before the call. Such a word must lie between stackBase and top.
int32_t* CVM::dataAddress(int32_t a) {
    if (a >= 0) {
        if (a >= rec.dataSize) illegal();
        return rec.dataWords + a;
    }
    if (a < stackBase - frameBase || frameBase + a > top) illegal();
    return frameBase + a;
}

// A name that is missing, not a function, flagged 1 or of a non-void type is ignored without
// error. The symbol's value is its code address.
void CVM::runNamed(const char* name) {
    CProgram* p = static_cast<CProgram*>(rec.scene);
    if (!p) return;
    CSym* s = p->symbols.lookup(name);
    if (!s || s->kind != SYM_FUNC || s->flag == 1 || s->type != 0) return;
    ZELT_ASSERT(p->symbols.paramCount(s) == 0);
    reset();
    run(s->value);
    // A parameterless void function must leave the stack exactly as reset left it.
    ZELT_ASSERT(top == stackBase);
}

namespace {
// An int's float, as a word. Where floats are evaluated with excess precision
// (the 32-bit x87 build) it passes through memory, so it is rounded where the
// plain machine's ITOF_1 rounds it even when an operation reads the word back
// as a float in the same expression.
inline int32_t itofWord(int32_t i) {
#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0
    volatile float f = static_cast<float>(i);
    return asWord(f);
#else
    return asWord(static_cast<float>(i));
#endif
}

// A float result as a word. Which NaN an operation on two NaNs gives depends
// on the operand order the C++ compiler picks at each place, so every NaN
// result is the one quiet NaN: the pre-decoded form and the plain machine
// store the same bits.
inline int32_t floatResult(float f) { return f == f ? asWord(f) : 0x7FC00000; }

// Comparisons give 0 or 1; an opcode that is not a two-operand operation gives 0.
__attribute__((always_inline)) inline int32_t binop(int op, int32_t l, int32_t r) {
    const float fl = asFloat(l), fr = asFloat(r);
    switch (op) {
    case OP_BAND:
        return l & r;
    case OP_BOR:
        return l | r;
    case OP_ADDI:
        return wrapAdd(l, r);
    case OP_SUBI:
        return wrapSub(l, r);
    case OP_MULI:
        return wrapMul(l, r);
    case OP_DIVI:
        return safeDiv(l, r);
    case OP_MODI:
        return safeMod(l, r);
    case OP_ADDF:
        return floatResult(fl + fr);
    case OP_SUBF:
        return floatResult(fl - fr);
    case OP_MULF:
        return floatResult(fl * fr);
    case OP_DIVF:
        return floatResult(fl / fr);
    case OP_MODF:
        return floatResult(modf32(fl, fr));
    case OP_GTI:
        return l > r;
    case OP_GTEI:
        return l >= r;
    case OP_LTI:
        return l < r;
    case OP_LTEI:
        return l <= r;
    case OP_EQI:
        return l == r;
    case OP_NEQI:
        return l != r;
    // A NaN operand: GTF and GTEF give 0, LTF, LTEF and EQF give 1, NEQF 0.
    case OP_GTF:
        return fl > fr;
    case OP_GTEF:
        return fl >= fr;
    case OP_LTF:
        return !(fl >= fr);
    case OP_LTEF:
        return !(fl > fr);
    case OP_EQF:
        return !(fl < fr || fl > fr);
    case OP_NEQF:
        return fl < fr || fl > fr;
    default:
        return 0;
    }
}

// Out of line, so the compiler keeps a branch to it and does not merge the
// two stores of put into a select that waits on the test.
__attribute__((noinline, cold)) void storeQuietNaN(int32_t* to) { *to = 0x7FC00000; }

// binop's result stored to a word. A float result is stored as it is and
// replaced by the quiet NaN only when it is one: the next read of the word
// waits on the operation alone, not on the test as well.
__attribute__((always_inline)) inline void put(int op, int32_t* to, int32_t l, int32_t r) {
    // Only the four plain float operations take the split store; every other opcode stores binop's
    // result, so put always stores what binop would return.
    const float fl = asFloat(l), fr = asFloat(r);
    float f;
    switch (op) {
    case OP_ADDF:
        f = fl + fr;
        break;
    case OP_SUBF:
        f = fl - fr;
        break;
    case OP_MULF:
        f = fl * fr;
        break;
    case OP_DIVF:
        f = fl / fr;
        break;
    default:
        *to = binop(op, l, r);
        return;
    }
    std::memcpy(to, &f, sizeof f);
    if (f != f) storeQuietNaN(to);
}

} // namespace

// Native number idx of the table, with the context of module number mod (0:
// an engine native). The top is in `top` before and after.
void CVM::callNative(int idx, int mod) {
    // mod outside 1..moduleCount, including 0, calls an engine native directly with a null
    // context; an exception it throws passes through unchanged.
    const bool module = mod >= 1 && mod <= moduleCount;
    rec.moduleContext = module ? moduleContexts[mod - 1] : nullptr;
    if (!module) {
        natives[idx](&rec);
        return;
    }
    // The flag turns the record's stack functions from throwing to noting, and the cleared
    // moduleFault means only a fault of this call is raised.
    inModuleNative = true;
    moduleFault = nullptr;
    struct Call {
        NativeFn fn;
        VMInterface* rec;
    } call{natives[idx], &rec};
    std::string fault;
    // The lambda unpacks call to run the native on the record; a false return carries its message
    // in fault.
    const bool ok =
        os::guardedCall([](void* c) { static_cast<Call*>(c)->fn(static_cast<Call*>(c)->rec); }, &call, fault);
    // The flag is dropped before either throw, so later pops and pushes throw again; a guarded
    // fault is reported ahead of a noted stack fault.
    inModuleNative = false;
    if (!ok) throw ZeltException("Module Fault", fault.c_str(), "native");
    if (moduleFault) throw ZeltException("VM", moduleFault);
}

void CVM::spend(int32_t steps) {
    // A negative budget means no limit. Otherwise it may reach exactly zero: with 3 left, spend(3)
    // leaves 0 and the next spend(1) throws.
    if (stepBudget < 0) return;
    if (stepBudget < steps) throw ZeltException("VM", "Too many steps");
    stepBudget -= steps;
}

// One instruction of the code, word by word, with every check: the plain
// machine, and where the pre-decoded form hands over when a check fails.
// Returns the next code index, or -1 when the invocation ends.
int CVM::step(int ip, int32_t*& sp, int32_t* const frame) {
    // sp is the caller's stack top, updated in place; frame anchors negative addresses for this
    // invocation.
    int32_t* const base = stackBase;
    int32_t* const last = stackLimit - 1;
    int32_t* const mem = rec.dataWords;
    const int32_t memSize = rec.dataSize;
    const int32_t* const code = rec.code;
    const int op = code[ip++];

// At least n words must lie from base to sp: NEED(2) with sp == base underflows, since sp - base
// is 0 < 1.
#define NEED(n)                                                                                              \
    if (sp - base < (n)-1) underflow()
// The same limit as push: the word at stackLimit - 1 is the last one filled.
#define PUSHW(v)                                                                                             \
    do {                                                                                                     \
        if (sp >= last) overflow();                                                                          \
        *++sp = (v);                                                                                         \
    } while (0)
    // Data address a >= 0, or frame word a < 0 inside the live stack.
    auto at = [&](int32_t a) -> int32_t* {
        if (a >= 0) {
            if (a >= memSize) illegal();
            return mem + a;
        }
        if (a < base - frame || frame + a > sp) illegal();
        return frame + a;
    };
    // Counts a backward jump (or a call) against the step budget.
    auto jump = [this](int from, int to) -> int {
        // from is already past the opcode, so a jump back to the jumping instruction itself is
        // counted. Forward jumps are free; loops can only repeat through a backward jump or a
        // call, and each of those spends budget.
        if (to < from) spend(1);
        return to;
    };

    switch (static_cast<Opcode>(op)) {
    case OP_STOP:
    case OP_RETURN:
        return -1;
    case OP_PUSH:
        PUSHW(code[ip]);
        return ip + 1;
    case OP_RESERVE: {
        // A zero or negative count pushes nothing.
        int n = code[ip++];
        for (int i = 0; i < n; ++i)
            PUSHW(0);
        return ip;
    }
    case OP_POP:
        NEED(1);
        --sp;
        return ip;
    case OP_POPN: {
        int n = code[ip++];
        // The stack holds sp - base + 1 words, so POPN 3 with two words underflows.
        if (n > 0) {
            if (n > sp - base + 1) underflow();
            sp -= n;
        }
        return ip;
    }
    case OP_MULADDI: {
        // Pops i and adds i times the operand to the word below: 100 with i = 3 and operand 4
        // becomes 112.
        NEED(2);
        int32_t i = *sp--;
        *sp = wrapAdd(*sp, wrapMul(i, code[ip]));
        return ip + 1;
    }
    case OP_JUMPTRUEI: {
        NEED(1);
        // The condition is popped whether or not the jump is taken.
        int32_t v = *sp--;
        return v != 0 ? jump(ip, code[ip]) : ip + 1;
    }
    case OP_JUMPFALSEI: {
        NEED(1);
        int32_t v = *sp--;
        return v == 0 ? jump(ip, code[ip]) : ip + 1;
    }
    case OP_JUMP:
        return jump(ip, code[ip]);
    case OP_CALL: {
        // Every call costs one step. sp reaches the nested run through top and is read back, and
        // frameBase, which dataAddress reads, is set back to this frame.
        spend(1);
        top = sp;
        run(code[ip]);
        sp = top;
        frameBase = frame;
        return ip + 1;
    }
    case OP_NATIVECALL: {
        // The index and the native's presence are checked every time the instruction runs.
        int idx = code[ip], mod = code[ip + 1];
        if (idx < 0 || idx >= nativeCount || !natives[idx])
            throw ZeltException("VM", "Native function not found", idx);
        // The native's record pops and pushes move top, so sp is handed over and read back through
        // it.
        top = sp;
        callNative(idx, mod);
        sp = top;
        return ip + 2;
    }
    case OP_ITOF_1:
        NEED(1);
        *sp = asWord(static_cast<float>(*sp));
        return ip;
    case OP_FTOI_1:
        NEED(1);
        *sp = ftoi(asFloat(*sp));
        return ip;
    case OP_ITOF_2:
        NEED(2);
        // The _2 forms convert the word under the top and leave the top word as it is.
        sp[-1] = asWord(static_cast<float>(sp[-1]));
        return ip;
    case OP_FTOI_2:
        NEED(2);
        sp[-1] = ftoi(asFloat(sp[-1]));
        return ip;
    case OP_IPLUSPLUS: {
        NEED(1);
        // The address stays on the stack; only the word it names changes.
        int32_t* p = at(*sp);
        *p = wrapAdd(*p, 1);
        return ip;
    }
    case OP_FPLUSPLUS: {
        NEED(1);
        int32_t* p = at(*sp);
        *p = floatResult(asFloat(*p) + 1.0f);
        return ip;
    }
    case OP_IMINUSMINUS: {
        NEED(1);
        int32_t* p = at(*sp);
        *p = wrapSub(*p, 1);
        return ip;
    }
    case OP_FMINUSMINUS: {
        NEED(1);
        int32_t* p = at(*sp);
        *p = floatResult(asFloat(*p) - 1.0f);
        return ip;
    }
    case OP_DUP: {
        NEED(1);
        int32_t v = *sp;
        PUSHW(v);
        return ip;
    }
    case OP_SWAP: {
        NEED(2);
        int32_t v = *sp;
        *sp = sp[-1];
        sp[-1] = v;
        return ip;
    }
    case OP_MULIK:
        NEED(1);
        *sp = wrapMul(*sp, code[ip]);
        return ip + 1;
    case OP_INCI:
        NEED(1);
        *sp = wrapAdd(*sp, 1);
        return ip;
    case OP_GET:
        NEED(1);
        *sp = *at(*sp);
        return ip;
    case OP_GET2:
        NEED(2);
        sp[-1] = *at(sp[-1]);
        return ip;
    case OP_SET: {
        NEED(2);
        int32_t v = *sp--;
        *at(*sp) = v;
        *sp = v;
        return ip;
    }
    case OP_SETPOP: {
        NEED(2);
        int32_t v = *sp--;
        // Both words are popped before the store, so the address is checked against the lowered
        // top.
        int32_t a = *sp--;
        *at(a) = v;
        return ip;
    }
    case OP_GETADDR: {
        int32_t a = code[ip];
        // Only data addresses are accepted here, not frame addresses.
        if (a < 0 || a >= memSize) illegal();
        PUSHW(mem[a]);
        return ip + 1;
    }
    case OP_GETPARAM: {
        // The same rule as at, so negative operands reach words the caller pushed below the frame.
        int32_t* p = at(code[ip]);
        PUSHW(*p);
        return ip + 1;
    }
    case OP_NEGI:
        NEED(1);
        *sp = wrapSub(0, *sp);
        return ip;
    case OP_NEGF:
        NEED(1);
        *sp = asWord(-asFloat(*sp));
        return ip;
// Every two-operand opcode of ZELT_BINOPS shares this case: the right operand is popped and the
// left is replaced by the result.
#define ZELT_BINCASE(F, O) case OP_##O:
        ZELT_BINOPS(ZELT_BINCASE, _) {
            NEED(2);
            int32_t r = *sp--;
            *sp = binop(op, *sp, r);
            return ip;
        }
#undef ZELT_BINCASE
    }
    // Reached only for a word that is no opcode, which validateCode lets through as a one-word
    // instruction.
    char num[16];
    std::snprintf(num, sizeof num, "%d", op);
    logFatal(SRCPOS, "Unknown OpCode", num);
#undef NEED
#undef PUSHW
}

// Runs the pre-decoded form (or the plain step alone when `plain` is set).
// Dispatch is threaded: every operation ends in its own jump to the next one.
void CVM::run(int address) {
    // Only addresses marked as instruction starts by validateCode can be entered.
    if (address < 0 || address >= codeSize || !entry_[static_cast<size_t>(address)])
        throw ZeltException("VM", "Bad Code");
    // Nesting beyond CALL_DEPTH_MAX runs throws Stack Overflow.
    if (callDepth >= CALL_DEPTH_MAX) overflow();
    // Only the outermost run refills the budget, so nested calls draw on one budget; a negative
    // callBudget leaves stepBudget as it is.
    if (callDepth == 0 && callBudget >= 0) stepBudget = callBudget;
    // Restores callDepth and the saved frameBase when the run returns or an exception leaves it,
    // so the caller's depth and frame are back in place either way.
    struct Nest {
        CVM* vm;
        int32_t* savedFrame;
        ~Nest() {
            --vm->callDepth;
            vm->frameBase = savedFrame;
        }
    } nest{this, frameBase};
    ++callDepth;

    int32_t* sp = top;
    // The frame starts just above the caller's top: arguments sit at negative offsets, and words
    // this run pushes sit at frame and above.
    int32_t* const frame = sp + 1;
    frameBase = frame;
    int ip = address;
    // Without a pre-decoded form of the full code size, or with plain set, the whole invocation
    // runs through step.
    if (plain || dec_.size() != static_cast<size_t>(codeSize)) {
        int32_t* s = sp; // a word of its own: sp is never passed by reference, so it stays in a register
        while ((ip = step(ip, s, frame)) >= 0) {
        }
        top = s;
        return;
    }

    // The stack's and the data memory's bounds are read from the machine as
    // the checks need them: fewer values held across the handlers leaves a
    // register for sp.
    const VMInst* in = dec_.data() + ip;
    // Room for n more words / at least n words on the stack.
    auto room = [&](int n) { return stackLimit - 1 - sp >= n; };
    // holds(n) matches NEED(n), and room(n) asks that n more words fit below stackLimit, the same
    // limit as PUSHW.
    auto holds = [&](int n) { return sp - stackBase >= n - 1; };
    // A data word, or null when the address is outside the data memory.
    auto data = [&](int32_t a) -> int32_t* {
        // A negative address becomes a large unsigned value, so one compare rejects both negatives
        // and addresses past the data.
        return static_cast<uint32_t>(a) < static_cast<uint32_t>(rec.dataSize) ? rec.dataWords + a : nullptr;
    };
    // A data or live frame word as the plain step would reach it with the
    // stack top at s; null where the plain step raises.
    auto word = [&](int32_t a, int32_t* s) -> int32_t* {
        // The same rule as at and dataAddress, but a null result lets the handler fall back to
        // step, which then raises its usual exception.
        if (a >= 0) return data(a);
        return a >= stackBase - frame && frame + a <= s ? frame + a : nullptr;
    };

    // Label addresses, a GNU extension, exist only inside this function, so the table is built
    // here. Its order must follow the VMInst op numbering; the static_assert checks only the
    // count.
    static const void* const kLabels[] = {
#define ZELT_XLABEL(name) &&L_##name,
#define ZELT_FLABEL1(F, O) &&L_F_##F##_##O,
#define ZELT_FLABEL(F) ZELT_BINOPS(ZELT_FLABEL1, F)
        ZELT_SINGLE_OPS(ZELT_XLABEL) ZELT_FAMILIES(ZELT_FLABEL)
#undef ZELT_XLABEL
#undef ZELT_FLABEL1
#undef ZELT_FLABEL
    };
    static_assert(sizeof kLabels / sizeof kLabels[0] == X_COUNT, "one handler per operation");

    // Each decoded instruction's go pointer is filled once, while linked_ is false.
    if (!linked_) {
        for (VMInst& x : dec_)
            x.go = kLabels[x.op];
        linked_ = true;
    }

#define DISPATCH() goto * in->go
// Every handler tests before changing any state, so step finds the stack and data exactly as the
// instruction found them.
#define SLOW_IF(cond)                                                                                        \
    if (cond) goto L_X_STEP
// Spends the steps recorded for this decoded instruction and follows to, which need not be the
// next array entry.
#define NEXT()                                                                                               \
    do {                                                                                                     \
        if (in->steps && stepBudget >= 0) spend(in->steps);                                                  \
        in = in->to;                                                                                         \
        DISPATCH();                                                                                          \
    } while (0)
// A taken branch spends stepsA and follows jumpTo; otherwise it continues as NEXT.
#define BRANCH(taken)                                                                                        \
    do {                                                                                                     \
        if (taken) {                                                                                         \
            if (in->stepsA && stepBudget >= 0) spend(in->stepsA);                                            \
            in = in->jumpTo;                                                                                 \
            DISPATCH();                                                                                      \
        }                                                                                                    \
        NEXT();                                                                                              \
    } while (0)

    DISPATCH();

// A decoded instruction's array index is its code index. step runs the plain instruction there,
// raising whatever exception the handler avoided, and dispatch resumes at the index it returns; -1
// means RETURN or STOP.
L_X_STEP : {
    int32_t* s = sp; // sp itself stays out of memory
    int ip = step(static_cast<int>(in - dec_.data()), s, frame);
    sp = s;
    if (ip < 0) {
        top = sp;
        return;
    }
    in = dec_.data() + ip;
}
    DISPATCH();
L_X_RETURN:
    // Nest then restores the depth and frameBase.
    top = sp;
    return;
L_X_PUSH:
    SLOW_IF(!room(1));
    *++sp = in->a;
    NEXT();
L_X_LOAD:
    // in->p points at a word fixed when dec_ was built and is read with no bounds test here.
    SLOW_IF(!room(1));
    *++sp = *in->p;
    NEXT();
L_X_GETPARAM : {
    int32_t* w = word(in->a, sp);
    SLOW_IF(!w || !room(1));
    *++sp = *w;
    NEXT();
}
L_X_POP:
    SLOW_IF(!holds(1));
    --sp;
    NEXT();
L_X_GET : {
    SLOW_IF(!holds(1));
    int32_t* w = word(*sp, sp);
    SLOW_IF(!w);
    *sp = *w;
    NEXT();
}
L_X_GET2 : {
    SLOW_IF(!holds(2));
    int32_t* w = word(sp[-1], sp);
    SLOW_IF(!w);
    sp[-1] = *w;
    NEXT();
}
L_X_SET : {
    SLOW_IF(!holds(2));
    // The address is checked with the top one lower, as plain SET checks it after popping the
    // value.
    int32_t* w = word(sp[-1], sp - 1);
    SLOW_IF(!w);
    *w = *sp;
    sp[-1] = *sp;
    --sp;
    NEXT();
}
L_X_SETPOP : {
    SLOW_IF(!holds(2));
    // Checked two lower, as plain SETPOP pops both words before storing.
    int32_t* w = word(sp[-1], sp - 2);
    SLOW_IF(!w);
    *w = *sp;
    sp -= 2;
    NEXT();
}
L_X_JUMP:
    // The jump's target and cost are carried in to and steps, so the handler only moves on.
    NEXT();
L_X_JUMPFALSE:
    SLOW_IF(!holds(1));
    --sp;
    // sp[1] is the popped condition word, read after the decrement.
    BRANCH(sp[1] == 0);
L_X_JUMPTRUE:
    SLOW_IF(!holds(1));
    --sp;
    BRANCH(sp[1] != 0);
L_X_CALL:
    // The same sequence as step's CALL: one step, sp through top, frameBase set back afterwards.
    spend(1);
    top = sp;
    run(in->a);
    sp = top;
    frameBase = frame;
    NEXT();
L_X_NATIVECALL:
    // As in step, the native reads and moves the stack through top.
    top = sp;
    callNative(in->a, in->b);
    sp = top;
    NEXT();
L_X_ITOF1:
    SLOW_IF(!holds(1));
    *sp = asWord(static_cast<float>(*sp));
    NEXT();
L_X_FTOI1:
    SLOW_IF(!holds(1));
    *sp = ftoi(asFloat(*sp));
    NEXT();
L_F_PUSH2:
    SLOW_IF(!room(2));
    sp[1] = in->a;
    sp[2] = in->b;
    sp += 2;
    NEXT();
L_F_INDEX:
    SLOW_IF(!room(2));
    *++sp = wrapAdd(in->a, wrapMul(*in->q, in->b));
    NEXT();
L_F_LOADINDEX : {
    SLOW_IF(!room(2));
    // The computed address must be a data word; any other address goes to step.
    int32_t* w = data(wrapAdd(in->a, wrapMul(*in->q, in->b)));
    SLOW_IF(!w);
    *++sp = *w;
    NEXT();
}
L_F_LOADF:
    SLOW_IF(!room(1));
    *++sp = itofWord(*in->q);
    NEXT();
L_X_FLOATFN:
    SLOW_IF(!holds(1));
    // The context is cleared, as callNative clears it for an engine native, before fn runs on the
    // top word.
    rec.moduleContext = nullptr;
    *sp = in->fn(*sp);
    NEXT();

    // The families, once per two-operand instruction.
#define H_BIN(O)                                                                                             \
    SLOW_IF(!holds(2));                                                                                      \
    --sp;                                                                                                    \
    put(O, sp, *sp, sp[1]);                                                                                  \
    NEXT();
// Pushes *p op *q. Here, as in SET_MM and PBIN_MM, the room asked for exceeds the net push,
// covering the words the plain sequence holds before combining them.
#define H_BIN_MM(O)                                                                                          \
    SLOW_IF(!room(2));                                                                                       \
    put(O, ++sp, *in->p, *in->q);                                                                            \
    NEXT();
// Stores *p op *q into the word d and pushes nothing.
#define H_SET_MM(O)                                                                                          \
    SLOW_IF(!room(3));                                                                                       \
    put(O, in->d, *in->p, *in->q);                                                                           \
    NEXT();
// Branches when *p op *q is zero, as a comparison followed by JUMPFALSE would; BRANCHT_MM branches
// when it is non-zero.
#define H_BRANCH_MM(O)                                                                                       \
    SLOW_IF(!room(2));                                                                                       \
    BRANCH(binop(O, *in->p, *in->q) == 0);
#define H_BRANCHT_MM(O)                                                                                      \
    SLOW_IF(!room(2));                                                                                       \
    BRANCH(binop(O, *in->p, *in->q) != 0);
// Combines the top word with the word q in place; BIN_TMF first converts q's int to float.
#define H_BIN_TM(O)                                                                                          \
    SLOW_IF(!holds(1) || !room(1));                                                                          \
    put(O, sp, *sp, *in->q);                                                                                 \
    NEXT();
#define H_BIN_TMF(O)                                                                                         \
    SLOW_IF(!holds(1) || !room(1));                                                                          \
    put(O, sp, *sp, itofWord(*in->q));                                                                       \
    NEXT();
// The word under the top is an address: its word op the top replaces the address, and the top is
// dropped.
#define H_GET2_BIN(O)                                                                                        \
    {                                                                                                        \
        SLOW_IF(!holds(2));                                                                                  \
        int32_t* w = word(sp[-1], sp);                                                                       \
        SLOW_IF(!w);                                                                                         \
        put(O, sp - 1, *w, *sp);                                                                             \
        --sp;                                                                                                \
        NEXT();                                                                                              \
    }
// The stack holds destination, source address and value. The source is checked at the current top
// and the destination at sp - 3, the top the plain sequence has when it stores; all three words
// are popped.
#define H_GET2_BIN_SET(O)                                                                                    \
    {                                                                                                        \
        SLOW_IF(!holds(3));                                                                                  \
        int32_t* w = word(sp[-1], sp);                                                                       \
        int32_t* d = word(sp[-2], sp - 3);                                                                   \
        SLOW_IF(!w || !d);                                                                                   \
        put(O, d, *w, *sp);                                                                                  \
        sp -= 3;                                                                                             \
        NEXT();                                                                                              \
    }
// Stores sp[-1] op top at the address beneath them and pops all three.
#define H_BIN_SET(O)                                                                                         \
    {                                                                                                        \
        SLOW_IF(!holds(3));                                                                                  \
        int32_t* d = word(sp[-2], sp - 3);                                                                   \
        SLOW_IF(!d);                                                                                         \
        put(O, d, sp[-1], *sp);                                                                              \
        sp -= 3;                                                                                             \
        NEXT();                                                                                              \
    }
// The right operand is the indexed data word a + *q * b, bounds-checked as in LOADINDEX.
#define H_SET_MI(O)                                                                                          \
    {                                                                                                        \
        SLOW_IF(!room(4));                                                                                   \
        int32_t* w = data(wrapAdd(in->a, wrapMul(*in->q, in->b)));                                           \
        SLOW_IF(!w);                                                                                         \
        put(O, in->d, *in->p, *w);                                                                           \
        NEXT();                                                                                              \
    }
// Pushes the immediate a, then *p op *q above it.
#define H_PBIN_MM(O)                                                                                         \
    SLOW_IF(!room(3));                                                                                       \
    sp[1] = in->a;                                                                                           \
    put(O, sp + 2, *in->p, *in->q);                                                                          \
    sp += 2;                                                                                                 \
    NEXT();
    // The increment's steps are spent before the test, the test's after it.
    // The test's own room check is covered by the increment's.
#define H_LOOP(O, taken)                                                                                     \
    {                                                                                                        \
        SLOW_IF(!room(3));                                                                                   \
        *in->d = wrapAdd(*in->p, *in->q);                                                                    \
        if (in->steps && stepBudget >= 0) spend(in->steps);                                                  \
        if (binop(O, *in->d, *in->r) taken) {                                                                \
            if (in->stepsA && stepBudget >= 0) spend(in->stepsA);                                            \
            in = in->jumpTo;                                                                                 \
            DISPATCH();                                                                                      \
        }                                                                                                    \
        if (in->b && stepBudget >= 0) spend(in->b);                                                          \
        in = in->to;                                                                                         \
        DISPATCH();                                                                                          \
    }
// Stores the wrapping *p + *q into d, then compares d with *r and branches when the result is
// zero; LOOPT_MM branches when it is non-zero. On fall-through, b holds the steps to spend.
#define H_LOOP_MM(O) H_LOOP(O, == 0)
#define H_LOOPT_MM(O) H_LOOP(O, != 0)
// Applies fn to the top combined with q's int converted to float.
#define H_TMF_FN(O)                                                                                          \
    SLOW_IF(!holds(1) || !room(1));                                                                          \
    rec.moduleContext = nullptr;                                                                             \
    *sp = in->fn(binop(O, *sp, itofWord(*in->q)));                                                           \
    NEXT();
// Applies fn to the top, combines the word below with that result, and drops the top.
#define H_FN_BIN(O)                                                                                          \
    SLOW_IF(!holds(2));                                                                                      \
    rec.moduleContext = nullptr;                                                                             \
    put(O, sp - 1, sp[-1], in->fn(*sp));                                                                     \
    --sp;                                                                                                    \
    NEXT();
// Each family expands to one labelled handler per two-operand opcode, matching the labels the
// table was built from.
#define ZELT_HANDLER1(F, O) L_F_##F##_##O : H_##F(OP_##O)
#define ZELT_HANDLER(F) ZELT_BINOPS(ZELT_HANDLER1, F)
    ZELT_FAMILIES(ZELT_HANDLER)
#undef ZELT_HANDLER1
#undef ZELT_HANDLER
#undef H_BIN
#undef H_BIN_MM
#undef H_SET_MM
#undef H_BRANCH_MM
#undef H_BRANCHT_MM
#undef H_BIN_TM
#undef H_BIN_TMF
#undef H_GET2_BIN
#undef H_GET2_BIN_SET
#undef H_BIN_SET
#undef H_SET_MI
#undef H_PBIN_MM
#undef H_LOOP
#undef H_LOOP_MM
#undef H_LOOPT_MM
#undef H_TMF_FN
#undef H_FN_BIN
#undef DISPATCH
#undef SLOW_IF
#undef NEXT
#undef BRANCH
}
