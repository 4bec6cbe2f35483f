// The machine's pre-decoded form (CVM::dec_), built once at setup from the
// checked code: every instruction start gets an entry with its operands
// resolved, or the longest fused run that starts there. Each fusion is one
// matcher below, tried in order; the plain machine is in usVM.cpp, the
// operations and their numbering in usVMOps.h.
#include "scene/lang/usOpcodes.h"
#include "scene/lang/usProcs.h"
#include "scene/lang/usVM.h"
#include "scene/lang/usVMOps.h"

#include <vector>

using namespace vmops;

namespace {

// The instructions from one instruction start on (at most nine), as the
// matchers see them: the code indexes pos[k] and the opcodes ops[k] of the
// first n of them (pos[n] is where the last one ends).
struct Window {
    const int32_t* code;
    int32_t* mem;
    int32_t memSize;
    const NativeFn* natives;
    int nativeCount;
    int moduleCount;
    int pos[10];
    int ops[9];
    int n;

    bool is(int k, int op) const { return k < n && ops[k] == op; }
    // The place of instruction k in ZELT_BINOPS, -1 when it is no two-operand one.
    int bin(int k) const { return k < n ? binIndex(ops[k]) : -1; }
    int32_t operand(int k) const { return code[pos[k] + 1]; }
    // A data word named by instruction k, a PUSH, resolved now; else null.
    int32_t* dataWord(int k) const {
        if (code[pos[k]] != OP_PUSH) return nullptr;
        int32_t a = code[pos[k] + 1];
        return a >= 0 && a < memSize ? mem + a : nullptr;
    }
    // The word that instruction k alone pushes, when it is known: a constant
    // (PUSH) or a data word (GETADDR inside the data memory); else null.
    const int32_t* source(int k) const {
        const int i = pos[k];
        if (code[i] == OP_PUSH) return code + i + 1;
        if (code[i] == OP_GETADDR && code[i + 1] >= 0 && code[i + 1] < memSize) return mem + code[i + 1];
        return nullptr;
    }
    // The function that instruction k, a NATIVECALL of an engine native of one
    // float to one float without a module context, computes; else null.
    FloatWordFn floatFn(int k) const {
        if (!is(k, OP_NATIVECALL)) return nullptr;
        const int32_t idx = code[pos[k] + 1], mod = code[pos[k] + 2];
        if (idx < 0 || idx >= nativeCount || !natives[idx] || (mod >= 1 && mod <= moduleCount))
            return nullptr;
        return engineFloatFunction(natives[idx]);
    }
};

// A fusion: true when the run at the window's start is this fusion; it then
// fills the entry and the run's length in instructions. `decoded` gives the
// entries already made (for the instructions after this one).
typedef bool (*Matcher)(const Window& w, const VMInst* decoded, VMInst& in, int& len);

// PUSH d; PUSH p; q; GET2; b; SETPOP: *d = *p b *q.
bool matchSetMM(const Window& w, const VMInst*, VMInst& in, int& len) {
    if (!(w.is(0, OP_PUSH) && w.is(1, OP_PUSH) && w.n >= 3 && w.dataWord(0) && w.dataWord(1) && w.source(2) &&
          w.is(3, OP_GET2) && w.bin(4) >= 0 && w.is(5, OP_SETPOP)))
        return false;
    in.op = F_SET_MM_BAND + w.bin(4);
    in.d = w.dataWord(0);
    in.p = w.dataWord(1);
    in.q = w.source(2);
    len = 6;
    return true;
}

// PUSH d; PUSH p; PUSH a; q; ADDI (or MULADDI k); GET; GET2; b; SETPOP:
// *d = *p b data[a + *q * k], the index checked as it runs.
bool matchSetMI(const Window& w, const VMInst*, VMInst& in, int& len) {
    if (!(w.is(0, OP_PUSH) && w.is(1, OP_PUSH) && w.is(2, OP_PUSH) && w.n >= 9 && w.dataWord(0) &&
          w.dataWord(1) && w.source(3) && (w.is(4, OP_ADDI) || w.is(4, OP_MULADDI)) && w.is(5, OP_GET) &&
          w.is(6, OP_GET2) && w.bin(7) >= 0 && w.is(8, OP_SETPOP)))
        return false;
    in.op = F_SET_MI_BAND + w.bin(7);
    in.d = w.dataWord(0);
    in.p = w.dataWord(1);
    in.a = w.operand(2);
    in.q = w.source(3);
    in.b = w.is(4, OP_ADDI) ? 1 : w.operand(4);
    len = 9;
    return true;
}

// PUSH p; q; GET2; b: pushes *p b *q; and with JUMPFALSEI (JUMPTRUEI) a after
// it, the branch on that value instead.
bool matchBinMM(const Window& w, const VMInst*, VMInst& in, int& len) {
    if (!(w.is(0, OP_PUSH) && w.n >= 2 && w.dataWord(0) && w.source(1) && w.is(2, OP_GET2) && w.bin(3) >= 0))
        return false;
    in.op = F_BIN_MM_BAND + w.bin(3);
    in.p = w.dataWord(0);
    in.q = w.source(1);
    len = 4;
    if (w.is(4, OP_JUMPFALSEI) || w.is(4, OP_JUMPTRUEI)) {
        in.op = (w.is(4, OP_JUMPFALSEI) ? F_BRANCH_MM_BAND : F_BRANCHT_MM_BAND) + w.bin(3);
        in.a = w.operand(4);
        if (in.a <= w.pos[4]) in.stepsA = 1;
        len = 5;
    }
    return true;
}

// PUSH a; q; ADDI (or MULADDI b): pushes a + *q * b; with GET after it, the
// data word there.
bool matchIndex(const Window& w, const VMInst*, VMInst& in, int& len) {
    if (!(w.is(0, OP_PUSH) && w.n >= 2 && w.source(1) && (w.is(2, OP_ADDI) || w.is(2, OP_MULADDI))))
        return false;
    in.op = w.is(3, OP_GET) ? F_LOADINDEX : F_INDEX;
    in.a = w.operand(0);
    in.b = w.is(2, OP_ADDI) ? 1 : w.operand(2);
    in.q = w.source(1);
    len = w.is(3, OP_GET) ? 4 : 3;
    return true;
}

// q; ITOF_1: pushes *q as a float; with b after it, top = top b float(*q).
bool matchLoadFloat(const Window& w, const VMInst*, VMInst& in, int& len) {
    if (!(w.source(0) && w.is(1, OP_ITOF_1))) return false;
    in.op = w.bin(2) >= 0 ? F_BIN_TMF_BAND + w.bin(2) : F_LOADF;
    in.q = w.source(0);
    len = w.bin(2) >= 0 ? 3 : 2;
    return true;
}

// q; ITOF_1; b; NATIVECALL f: top = f(top b float(*q)), f an engine float
// function.
bool matchTMFFn(const Window& w, const VMInst*, VMInst& in, int& len) {
    if (!(w.source(0) && w.is(1, OP_ITOF_1) && w.bin(2) >= 0 && w.floatFn(3))) return false;
    in.op = F_TMF_FN_BAND + w.bin(2);
    in.q = w.source(0);
    in.fn = w.floatFn(3);
    len = 4;
    return true;
}

// NATIVECALL f; b: top = top b f(the word above it), f an engine float function.
bool matchFnBin(const Window& w, const VMInst*, VMInst& in, int& len) {
    if (!(w.floatFn(0) && w.bin(1) >= 0)) return false;
    in.op = F_FN_BIN_BAND + w.bin(1);
    in.fn = w.floatFn(0);
    len = 2;
    return true;
}

// q; b: top = top b *q.
bool matchBinTM(const Window& w, const VMInst*, VMInst& in, int& len) {
    if (!(w.source(0) && w.bin(1) >= 0)) return false;
    in.op = F_BIN_TM_BAND + w.bin(1);
    in.q = w.source(0);
    len = 2;
    return true;
}

// GET2; b, and GET2; b; SETPOP.
bool matchGet2Bin(const Window& w, const VMInst*, VMInst& in, int& len) {
    if (!(w.is(0, OP_GET2) && w.bin(1) >= 0)) return false;
    in.op = (w.is(2, OP_SETPOP) ? F_GET2_BIN_SET_BAND : F_GET2_BIN_BAND) + w.bin(1);
    len = w.is(2, OP_SETPOP) ? 3 : 2;
    return true;
}

// b; SETPOP.
bool matchBinSet(const Window& w, const VMInst*, VMInst& in, int& len) {
    if (!(w.bin(0) >= 0 && w.is(1, OP_SETPOP))) return false;
    in.op = F_BIN_SET_BAND + w.bin(0);
    len = 2;
    return true;
}

// PUSH a; PUSH p; q; GET2; b: pushes a, then *p b *q (the address an
// assignment stores to, then the start of its expression).
bool matchPushBinMM(const Window& w, const VMInst*, VMInst& in, int& len) {
    if (!(w.is(0, OP_PUSH) && w.is(1, OP_PUSH) && w.n >= 3 && w.dataWord(1) && w.source(2) &&
          w.is(3, OP_GET2) && w.bin(4) >= 0 && !w.is(5, OP_JUMPFALSEI) && !w.is(5, OP_JUMPTRUEI)))
        return false;
    in.op = F_PBIN_MM_BAND + w.bin(4);
    in.a = w.operand(0);
    in.p = w.dataWord(1);
    in.q = w.source(2);
    len = 5;
    return true;
}

// PUSH a; PUSH b, only when the second PUSH starts nothing better.
bool matchPush2(const Window& w, const VMInst* decoded, VMInst& in, int& len) {
    if (!(w.is(0, OP_PUSH) && w.is(1, OP_PUSH) && decoded[w.pos[1]].op == X_PUSH)) return false;
    in.op = F_PUSH2;
    in.a = w.operand(0);
    in.b = w.operand(1);
    len = 2;
    return true;
}

// The fusions, the first that matches taking the run.
const Matcher kFusions[] = {matchSetMI, matchSetMM,   matchBinMM,  matchIndex,     matchTMFFn, matchLoadFloat,
                            matchBinTM, matchGet2Bin, matchBinSet, matchPushBinMM, matchFnBin, matchPush2};

// The instruction at the window's start alone, its operands resolved. What is
// left as X_STEP runs through the plain step: an instruction without an
// operation of its own, a load outside the data memory, a call of a native
// that is not there. An engine native of one float to one float, called
// without a module context, becomes a direct call of its function.
void decodeSingle(const Window& w, VMInst& in) {
    const int op = w.ops[0];
    if (w.bin(0) >= 0) {
        in.op = F_BIN_BAND + w.bin(0);
        return;
    }
    switch (op) {
    case OP_STOP:
    case OP_RETURN:
        in.op = X_RETURN;
        break;
    case OP_PUSH:
        in.op = X_PUSH;
        in.a = w.operand(0);
        break;
    case OP_GETADDR:
        if (w.source(0)) {
            in.op = X_LOAD;
            in.p = w.source(0);
        }
        break;
    case OP_GETPARAM:
        in.op = X_GETPARAM;
        in.a = w.operand(0);
        break;
    case OP_POP:
        in.op = X_POP;
        break;
    case OP_GET:
        in.op = X_GET;
        break;
    case OP_GET2:
        in.op = X_GET2;
        break;
    case OP_SET:
        in.op = X_SET;
        break;
    case OP_SETPOP:
        in.op = X_SETPOP;
        break;
    case OP_JUMP:
    case OP_JUMPFALSEI:
    case OP_JUMPTRUEI:
        in.op = op == OP_JUMP ? X_JUMP : op == OP_JUMPFALSEI ? X_JUMPFALSE : X_JUMPTRUE;
        in.a = w.operand(0);
        if (in.a <= w.pos[0]) in.stepsA = 1;
        break;
    case OP_CALL:
        in.op = X_CALL;
        in.a = w.operand(0);
        break;
    case OP_NATIVECALL:
        if (w.operand(0) >= 0 && w.operand(0) < w.nativeCount && w.natives[w.operand(0)]) {
            in.op = X_NATIVECALL;
            in.a = w.operand(0);
            in.b = w.code[w.pos[0] + 2];
            if ((in.fn = w.floatFn(0)) != nullptr) in.op = X_FLOATFN;
        }
        break;
    case OP_ITOF_1:
        in.op = X_ITOF1;
        break;
    case OP_FTOI_1:
        in.op = X_FTOI1;
        break;
    default:
        break;
    }
}

} // namespace

// Builds the pre-decoded form from the checked code. Each instruction start
// gets the longest fused run that begins there; jumping into the middle of a
// run lands on that instruction's own entry, so runs need no care about
// jump targets. The entries are made from the last start backwards, so a
// matcher may look at the entries of the instructions after its own.
void CVM::predecode() {
    dec_.assign(static_cast<size_t>(codeSize), VMInst());
    linked_ = false;
    const int32_t* const code = rec.code;

    auto length = [&](int i) -> int {
        const OpInfo* info = opInfo(code[i]);
        return info ? 1 + info->operands : 1;
    };
    // Follows a chain of JUMPs from a target, counting the backward ones.
    auto follow = [&](int target, int32_t& steps) -> int {
        for (int hops = 0; hops < 16 && target < codeSize && code[target] == OP_JUMP; ++hops) {
            int t = code[target + 1];
            if (t <= target) ++steps;
            target = t;
        }
        return target;
    };

    Window w;
    w.code = code;
    w.mem = rec.dataWords;
    w.memSize = rec.dataSize;
    w.natives = natives;
    w.nativeCount = nativeCount;
    w.moduleCount = moduleCount;
    for (int i = codeSize - 1; i >= 0; --i) {
        if (!entry_[static_cast<size_t>(i)]) continue;
        w.pos[0] = i;
        w.n = 0;
        while (w.n < 9 && w.pos[w.n] < codeSize) {
            w.ops[w.n] = code[w.pos[w.n]];
            w.pos[w.n + 1] = w.pos[w.n] + length(w.pos[w.n]);
            ++w.n;
        }

        VMInst in;
        in.op = X_STEP;
        int len = 1;
        bool fused = false;
        for (Matcher match : kFusions)
            if ((fused = match(w, dec_.data(), in, len))) break;
        if (!fused) decodeSingle(w, in);

        const int after = w.pos[len];
        in.next = after < codeSize ? follow(after, in.steps) : after;
        const bool branches = in.op == X_JUMP || in.op == X_JUMPFALSE || in.op == X_JUMPTRUE ||
                              (in.op >= F_BRANCH_MM_BAND && in.op <= F_BRANCHT_MM_NEQF);
        if (branches) in.a = follow(in.a, in.stepsA);
        if (in.op == X_JUMP) {
            in.next = in.a;
            in.steps = in.stepsA;
        }
        dec_[static_cast<size_t>(i)] = in;
    }
    // The increment of a loop counter that goes on to the loop's test of that
    // counter becomes one operation with it, the test's operand, targets and
    // steps copied (its entry stays for jumps to it).
    for (VMInst& in : dec_) {
        if (in.op != F_SET_MM_ADDI || in.next < 0 || in.next >= codeSize) continue;
        const VMInst& test = dec_[static_cast<size_t>(in.next)];
        const bool onFalse = test.op >= F_BRANCH_MM_BAND && test.op <= F_BRANCH_MM_NEQF;
        const bool onTrue = test.op >= F_BRANCHT_MM_BAND && test.op <= F_BRANCHT_MM_NEQF;
        if (!(onFalse || onTrue) || test.p != in.d) continue;
        in.op = onFalse ? F_LOOP_MM_BAND + (test.op - F_BRANCH_MM_BAND)
                        : F_LOOPT_MM_BAND + (test.op - F_BRANCHT_MM_BAND);
        in.r = test.q;
        in.a = test.a;
        in.stepsA = test.stepsA;
        in.b = test.steps;
        in.next = test.next;
    }
    for (VMInst& in : dec_) {
        if (in.next >= 0 && in.next < codeSize) in.to = &dec_[static_cast<size_t>(in.next)];
        if (in.a >= 0 && in.a < codeSize) in.jumpTo = &dec_[static_cast<size_t>(in.a)];
    }
    linked_ = false;
}
