/*
 * Runs compiled scene code on a stack machine of 32-bit words. setup binds the machine to a
 * CProgram's code, data and native tables, and checks the code once so that run can trust its jump
 * targets. run interprets from an instruction address and keeps the stack pointer in a local. It
 * writes that pointer back to top only around a return, a nested call or a native call, because
 * natives reach the stack through the record's function pointers. Each run opens a frame at the
 * first free stack word: negative addresses reach the words below it, non-negative ones the data
 * memory.
 */
#include "usVM.h"

#include "Log.h"
#include "ZeltException.h"
#include "usOpcodes.h"
#include "usProgram.h"

#include <climits>
#include <cmath>
#include <cstring>

#pragma GCC diagnostic error "-Wswitch"

static const char kUnit[] = "usVM";

namespace {
// Reinterprets the word's bits as a float, with no numeric conversion; asWord is the reverse.
inline float asFloat(int32_t w) {
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}
inline int32_t asWord(float f) {
    int32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}
// Truncation toward zero; NaN and values outside the int range give INT_MIN,
// as the x86 conversion does.
inline int32_t ftoi(float f) {
    // The test is written negated so that NaN, which fails every comparison, also takes the early
    // return. 2147483648.0f is exactly 2^31, the first value out of range. Examples: -3.9 gives
    // -3, and 3e9 gives INT32_MIN.
    if (!(f >= -2147483648.0f && f < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(f);
}
// Computed in unsigned arithmetic so that overflow wraps modulo 2^32 instead of being undefined:
// INT32_MAX + 1 gives INT32_MIN.
inline int32_t wrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t wrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t wrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
// Division by zero gives 0, INT_MIN / -1 gives INT_MIN (remainder 0): a scene
// never brings the host down with a division.
inline int32_t safeDiv(int32_t a, int32_t b) {
    if (b == 0) return 0;
    // Dividing by -1 is done as a wrapping negation, because INT_MIN / -1 is undefined in C++.
    if (b == -1) return wrapSub(0, a);
    return a / b;
}
inline int32_t safeMod(int32_t a, int32_t b) {
    // Any value mod -1 is 0 anyway, and this return also keeps INT_MIN % -1 from ever being
    // evaluated.
    if (b == 0 || b == -1) return 0;
    return a % b;
}
inline float modf32(float a, float b) {
    // Takes the fractional part of the quotient in double, so the sign follows a: 7 mod 3 gives 1,
    // and -7 mod 3 gives -1. A zero b makes the quotient infinite or NaN, so the result is NaN.
    double q = static_cast<double>(a) / static_cast<double>(b);
    return static_cast<float>((q - std::trunc(q)) * static_cast<double>(b));
}

[[noreturn]] void overflow() { throw ZeltException("VM", "Stack Overflow"); }
[[noreturn]] void underflow() { throw ZeltException("VM", "Stack Underflow"); }

// Natives call these through the record; each recovers the CVM from rec.self and goes through the
// checked push and pop, which work on top.
int32_t recPopInt(VMInterface* r) { return static_cast<CVM*>(r->self)->pop(); }
void recPushInt(VMInterface* r, int32_t v) { static_cast<CVM*>(r->self)->push(v); }
float recPopFloat(VMInterface* r) { return static_cast<CVM*>(r->self)->popFloat(); }
void recPushFloat(VMInterface* r, float v) { static_cast<CVM*>(r->self)->pushFloat(v); }
} // namespace

CVM::CVM() : stackBase(nullptr), stackLimit(nullptr), stackSize(0), top(nullptr), rec() { init(); }

CVM::~CVM() { delete[] stackBase; }

void CVM::init() {
    // The stack is allocated and zeroed only on the first init; a later init keeps the same
    // buffer.
    if (!stackBase) stackBase = new int32_t[STACK_WORDS]();
    stackSize = STACK_WORDS;
    stackLimit = stackBase + STACK_WORDS;
    // An empty stack has top one below stackBase, because push pre-increments.
    top = stackBase - 1;
    // Clears the data and code pointers, which stay null until setup.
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
}

void CVM::setup(CProgram& p) {
    // data and dataWords are the same array, and dataFloats is a float view of it; all three point
    // into the program's storage, which must not reallocate afterwards.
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
    // Runs last, because it reads rec.code and codeSize, which are set just above.
    validateCode();
}

// The machine trusts its code while it runs; what it trusts is checked here
// once: every jump and call lands on an instruction and no function runs off
// the end of the array.
void CVM::validateCode() {
    // First pass: marks each instruction start, stepping over its operands. Unknown opcodes count
    // as one word. Example: PUSH 5; RETURN marks 0 and 2 and ends at 3.
    std::vector<char> start(static_cast<size_t>(codeSize) + 1, 0);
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
    // Rejects code whose final instruction's operands run past the end, and code whose last
    // instruction could fall through. lastOp starts as RETURN, so empty code passes.
    if (i > codeSize || (codeSize > 0 && lastOp != OP_RETURN && lastOp != OP_STOP && lastOp != OP_JUMP))
        throw ZeltException("VM", "Bad Code");
    for (i = 0; i < codeSize;) {
        int op = rec.code[i];
        const OpInfo* info = opInfo(op);
        if (!info) {
            ++i;
            continue;
        }
        // Second pass: every jump and call operand must be a marked start inside the code.
        if (op == OP_JUMP || op == OP_JUMPTRUEI || op == OP_JUMPFALSEI || op == OP_CALL) {
            int t = rec.code[i + 1];
            if (t < 0 || t >= codeSize || !start[static_cast<size_t>(t)]) throw ZeltException("VM", "Bad Code");
        }
        i += 1 + info->operands;
    }
    // Kept for run, which refuses entry addresses that are not instruction starts.
    entry_.swap(start);
}

void CVM::reset() { top = stackBase; }

void CVM::checkEmpty() { ZELT_ASSERT(top == stackBase); }

void CVM::push(int32_t w) {
    // The word after top must still lie below stackLimit.
    if (top >= stackLimit - 1) overflow();
    *++top = w;
}

int32_t CVM::pop() {
    // top below stackBase means the stack holds no words.
    if (top < stackBase) underflow();
    return *top--;
}

void CVM::pushFloat(float f) { push(asWord(f)); }
float CVM::popFloat() { return asFloat(pop()); }

// peek and poke read or replace the top word without moving top; both underflow on an empty stack.
int32_t CVM::peek() {
    if (top < stackBase) underflow();
    return *top;
}

void CVM::poke(int32_t w) {
    if (top < stackBase) underflow();
    *top = w;
}

void CVM::illegal() { throw ZeltException("VM", "Illegal Memory Access"); }

int32_t* CVM::dataAddress(int32_t a) {
    if (a >= 0) {
        if (a >= rec.dataSize) illegal();
        return rec.dataWords + a;
    }
    // A negative address is an offset below the innermost frame. It must not reach below stackBase
    // or above top.
    if (a < stackBase - frameBase || frameBase + a > top) illegal();
    return frameBase + a;
}

void CVM::runNamed(const char* name) {
    CProgram* p = static_cast<CProgram*>(rec.scene);
    if (!p) return;
    CSym* s = p->symbols.lookup(name);
    // Skips any symbol that is not SYM_FUNC, whose flag is 1, or whose type is nonzero.
    if (!s || s->kind != SYM_FUNC || s->flag == 1 || s->type != 0) return;
    ZELT_ASSERT(p->symbols.paramCount(s) == 0);
    // The stack is reset before the run; the assert afterwards requires the function to leave the
    // stack where it found it.
    reset();
    run(s->value);
    ZELT_ASSERT(top == stackBase);
}

void CVM::run(int address) {
    // Entries are checked against the start marks built at setup, so a nested CALL can never start
    // mid-instruction.
    if (address < 0 || address >= codeSize || !entry_[static_cast<size_t>(address)])
        throw ZeltException("VM", "Bad Code");
    if (callDepth >= CALL_DEPTH_MAX) overflow();
    // Restores callDepth and frameBase when this run ends, whether by returning or by an exception
    // from a nested call or native.
    struct Nest {
        CVM* vm;
        int32_t* savedFrame;
        ~Nest() {
            --vm->callDepth;
            vm->frameBase = savedFrame;
        }
    } nest{this, frameBase};
    ++callDepth;

    int32_t* const base = stackBase;
    int32_t* const last = stackLimit - 1;
    // The working stack pointer lives in sp; top is stale until it is written back.
    int32_t* sp = top;
    // The frame begins at the first word this run pushes, so the caller's arguments sit at
    // negative offsets: -1 is the word pushed last before the call.
    int32_t* const frame = sp + 1;
    frameBase = frame;
    int32_t* const mem = rec.dataWords;
    const int32_t memSize = rec.dataSize;
    const int32_t* const code = rec.code;
    int ip = address;

#define NEED(n)                                                                                    \
    if (sp - base < (n)-1) underflow()
#define PUSHW(v)                                                                                   \
    do {                                                                                           \
        if (sp >= last) overflow();                                                                \
        *++sp = (v);                                                                               \
    } while (0)
    // Data address a >= 0, or frame word a < 0 inside the live stack.
    // Counts a backward jump (or a call) against the step budget.
    auto backward = [this](int from, int to) -> int {
        // Only backward jumps spend budget, so straight-line and forward code is never limited; a
        // negative budget disables the count.
        if (to < from && stepBudget >= 0) {
            if (stepBudget == 0) throw ZeltException("VM", "Too many steps");
            --stepBudget;
        }
        return to;
    };
    auto at = [&](int32_t a) -> int32_t* {
        if (a >= 0) {
            if (a >= memSize) illegal();
            return mem + a;
        }
        // Same frame rule as dataAddress, but against this run's own frame and its local sp.
        if (a < base - frame || frame + a > sp) illegal();
        return frame + a;
    };
#define BINI(expr)                                                                                 \
    {                                                                                              \
        NEED(2);                                                                                   \
        int32_t r = *sp--;                                                                         \
        int32_t l = *sp;                                                                           \
        *sp = (expr);                                                                              \
        break;                                                                                     \
    }
#define BINF(expr)                                                                                 \
    {                                                                                              \
        NEED(2);                                                                                   \
        float r = asFloat(*sp--);                                                                  \
        float l = asFloat(*sp);                                                                    \
        *sp = (expr);                                                                              \
        break;                                                                                     \
    }

    for (;;) {
        // ip advances past the opcode, so each case reads its operands from code[ip] onward.
        const Opcode op = static_cast<Opcode>(code[ip++]);
        switch (op) {
        case OP_STOP:
        case OP_RETURN: top = sp; return;
        case OP_PUSH: PUSHW(code[ip]); ++ip; break;
        case OP_RESERVE: {
            int n = code[ip++];
            // Pushes n zero words; zero or negative n pushes nothing.
            for (int i = 0; i < n; ++i) PUSHW(0);
            break;
        }
        case OP_POP: NEED(1); --sp; break;
        case OP_POPN: {
            int n = code[ip++];
            if (n > 0) {
                if (n > sp - base + 1) underflow();
                sp -= n;
            }
            break;
        }
        case OP_MULADDI: {
            NEED(2);
            // Pops the index i and adds i times the constant operand to the word beneath: base 10,
            // index 3, operand 4 gives 22.
            int32_t i = *sp--;
            *sp = wrapAdd(*sp, wrapMul(i, code[ip++]));
            break;
        }
        case OP_JUMPTRUEI: {
            NEED(1);
            int32_t v = *sp--;
            // The target is in code[ip]; when the jump is not taken, ip + 1 skips that operand.
            ip = v != 0 ? backward(ip, code[ip]) : ip + 1;
            break;
        }
        case OP_JUMPFALSEI: {
            NEED(1);
            int32_t v = *sp--;
            ip = v == 0 ? backward(ip, code[ip]) : ip + 1;
            break;
        }
        case OP_JUMP: ip = backward(ip, code[ip]); break;
        case OP_CALL: {
            // Passing codeSize as the origin makes every call count against the step budget, since
            // validated targets are below codeSize.
            int target = backward(codeSize, code[ip++]);
            // The callee's frame starts above everything pushed so far; afterwards sp takes
            // whatever the callee left on the stack.
            top = sp;
            run(target);
            sp = top;
            frameBase = frame;
            break;
        }
        case OP_NATIVECALL: {
            int idx = code[ip], mod = code[ip + 1];
            ip += 2;
            if (idx < 0 || idx >= nativeCount || !natives[idx]) throw ZeltException("VM", "Native function not found", idx);
            // Module numbers are 1-based. Any number outside 1..moduleCount, including 0 for
            // engine natives, gives a null context.
            rec.moduleContext = mod >= 1 && mod <= moduleCount ? moduleContexts[mod - 1] : nullptr;
            // Published so that the native's pops and pushes act on the live stack, and read back
            // because the native may change its depth.
            top = sp;
            natives[idx](&rec);
            sp = top;
            break;
        }
        case OP_ITOF_1: NEED(1); *sp = asWord(static_cast<float>(*sp)); break;
        case OP_FTOI_1: NEED(1); *sp = ftoi(asFloat(*sp)); break;
        // The _2 forms convert the word under the top, leaving the top word as it is.
        case OP_ITOF_2: NEED(2); sp[-1] = asWord(static_cast<float>(sp[-1])); break;
        case OP_FTOI_2: NEED(2); sp[-1] = ftoi(asFloat(sp[-1])); break;
        // The top word is an address and stays on the stack; only the word it names changes.
        case OP_IPLUSPLUS: { NEED(1); int32_t* p = at(*sp); *p = wrapAdd(*p, 1); break; }
        case OP_FPLUSPLUS: { NEED(1); int32_t* p = at(*sp); *p = asWord(asFloat(*p) + 1.0f); break; }
        case OP_IMINUSMINUS: { NEED(1); int32_t* p = at(*sp); *p = wrapSub(*p, 1); break; }
        case OP_FMINUSMINUS: { NEED(1); int32_t* p = at(*sp); *p = asWord(asFloat(*p) - 1.0f); break; }
        case OP_DUP: { NEED(1); int32_t v = *sp; PUSHW(v); break; }
        case OP_SWAP: { NEED(2); int32_t v = *sp; *sp = sp[-1]; sp[-1] = v; break; }
        case OP_MULIK: NEED(1); *sp = wrapMul(*sp, code[ip++]); break;
        case OP_INCI: NEED(1); *sp = wrapAdd(*sp, 1); break;
        case OP_BAND: BINI(l & r)
        case OP_BOR: BINI(l | r)
        case OP_GET: NEED(1); *sp = *at(*sp); break;
        // Replaces the address under the top word with the word it names, leaving the top word in
        // place.
        case OP_GET2: NEED(2); sp[-1] = *at(sp[-1]); break;
        case OP_SET: {
            NEED(2);
            // Stores v at the address and leaves v in the address's slot as the assignment's
            // value; SETPOP leaves nothing.
            int32_t v = *sp--;
            *at(*sp) = v;
            *sp = v;
            break;
        }
        case OP_SETPOP: {
            NEED(2);
            int32_t v = *sp--;
            int32_t a = *sp--;
            *at(a) = v;
            break;
        }
        case OP_GETADDR: {
            int32_t a = code[ip++];
            // Reaches only the data memory; frame words go through GETPARAM.
            if (a < 0 || a >= memSize) illegal();
            PUSHW(mem[a]);
            break;
        }
        case OP_GETPARAM: {
            int32_t* p = at(code[ip++]);
            PUSHW(*p);
            break;
        }
        case OP_ADDI: BINI(wrapAdd(l, r))
        case OP_SUBI: BINI(wrapSub(l, r))
        case OP_MULI: BINI(wrapMul(l, r))
        case OP_DIVI: BINI(safeDiv(l, r))
        case OP_MODI: BINI(safeMod(l, r))
        case OP_ADDF: BINF(asWord(l + r))
        case OP_SUBF: BINF(asWord(l - r))
        case OP_MULF: BINF(asWord(l * r))
        case OP_DIVF: BINF(asWord(l / r))
        case OP_MODF: BINF(asWord(modf32(l, r)))
        case OP_NEGI: NEED(1); *sp = wrapSub(0, *sp); break;
        case OP_NEGF: NEED(1); *sp = asWord(-asFloat(*sp)); break;
        case OP_GTI: BINI(l > r)
        case OP_GTEI: BINI(l >= r)
        case OP_LTI: BINI(l < r)
        case OP_LTEI: BINI(l <= r)
        case OP_EQI: BINI(l == r)
        case OP_NEQI: BINI(l != r)
        // A NaN operand: GTF and GTEF give 0, LTF, LTEF and EQF give 1, NEQF 0.
        case OP_GTF: BINF(l > r)
        case OP_GTEF: BINF(l >= r)
        case OP_LTF: BINF(!(l >= r))
        case OP_LTEF: BINF(!(l > r))
        case OP_EQF: BINF(!(l < r || l > r))
        case OP_NEQF: BINF(l < r || l > r)
        default: {
            // Reached by unknown opcodes, which validateCode let through as one-word instructions;
            // the opcode's number goes into the fatal log.
            char num[16];
            std::snprintf(num, sizeof num, "%d", static_cast<int>(op));
            logFatal(SRCPOS, "Unknown OpCode", num);
        }
        }
    }
#undef NEED
#undef PUSHW
#undef BINI
#undef BINF
}
