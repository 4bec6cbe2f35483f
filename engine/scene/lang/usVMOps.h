#pragma once
// The machine's own operations (usVM.cpp runs them, usVMDecode.cpp builds the
// pre-decoded form from them): the two-operand instructions, the single
// operations and the fused families, with their numbering. Private to the
// machine's two units.
#include "scene/lang/usOpcodes.h"

#include <cstdint>

namespace vmops {

// The two-operand instructions, one place for the plain and the fused forms.
// Inlined with a constant opcode, it is the operation alone.
#define ZELT_BINOPS(X, F)                                                                                    \
    X(F, BAND)                                                                                               \
    X(F, BOR)                                                                                                \
    X(F, ADDI)                                                                                               \
    X(F, SUBI)                                                                                               \
    X(F, MULI)                                                                                               \
    X(F, DIVI)                                                                                               \
    X(F, MODI)                                                                                               \
    X(F, ADDF)                                                                                               \
    X(F, SUBF)                                                                                               \
    X(F, MULF)                                                                                               \
    X(F, DIVF)                                                                                               \
    X(F, MODF)                                                                                               \
    X(F, GTI)                                                                                                \
    X(F, GTEI)                                                                                               \
    X(F, LTI)                                                                                                \
    X(F, LTEI)                                                                                               \
    X(F, EQI)                                                                                                \
    X(F, NEQI)                                                                                               \
    X(F, GTF)                                                                                                \
    X(F, GTEF)                                                                                               \
    X(F, LTF)                                                                                                \
    X(F, LTEF)                                                                                               \
    X(F, EQF)                                                                                                \
    X(F, NEQF)

// The place of a two-operand instruction in ZELT_BINOPS, -1 for any other.
inline int binIndex(int op) {
    int k = 0;
#define ZELT_BININDEX(F, O)                                                                                  \
    if (op == OP_##O) return k;                                                                              \
    ++k;
    ZELT_BINOPS(ZELT_BININDEX, _)
#undef ZELT_BININDEX
    return -1;
}

// The operations of the pre-decoded form. X_ ones are single instructions,
// F_ ones fused runs; operands p and q were resolved at setup (a data word
// inside the data memory, or the code word of a constant). Any check that
// fails sends the instruction to the plain step, which raises the error.
// The families below come once per two-operand instruction ("b"):
//   BIN         b                                    plain
//   BIN_MM      PUSH p; q; GET2; b                   pushes *p b *q
//   SET_MM      PUSH d; PUSH p; q; GET2; b; SETPOP   *d = *p b *q
//   BRANCH_MM   PUSH p; q; GET2; b; JUMPFALSEI a     (BRANCHT_MM: JUMPTRUEI)
//   BIN_TM      q; b                                 top = top b *q
//   BIN_TMF     q; ITOF_1; b                         top = top b float(*q)
//   GET2_BIN    GET2; b
//   GET2_BIN_SET GET2; b; SETPOP
//   BIN_SET     b; SETPOP
//   SET_MI      PUSH d; PUSH p; PUSH a; q; ADDI (or MULADDI k); GET; GET2; b; SETPOP
//                                                    *d = *p b data[a + *q * k]
//   PBIN_MM     PUSH a; PUSH p; q; GET2; b           pushes a, then *p b *q
//   LOOP_MM     SET_MM of ADDI, then the BRANCH_MM b on *d its run continues
//               with (LOOPT_MM: BRANCHT_MM): a loop's increment and test,
//               *d = *p + *q, then the branch on *d b *r, its targets and
//               steps copied from the test's entry (steps after the test: b)
//   TMF_FN      q; ITOF_1; b; NATIVECALL f           top = f(top b float(*q))
//   FN_BIN      NATIVECALL f; b                      top = top b f(word above)
// (f: an engine native of one float to one float, called directly)
#define ZELT_SINGLE_OPS(X)                                                                                   \
    X(X_STEP)     /* executed by the plain step */                                                           \
    X(X_RETURN)   /* STOP, RETURN */                                                                         \
    X(X_PUSH)     /* a */                                                                                    \
    X(X_LOAD)     /* GETADDR inside the data memory: *p */                                                   \
    X(X_GETPARAM) /* a */                                                                                    \
    X(X_POP)                                                                                                 \
    X(X_GET)                                                                                                 \
    X(X_GET2)                                                                                                \
    X(X_SET)                                                                                                 \
    X(X_SETPOP)                                                                                              \
    X(X_JUMP)       /* to a */                                                                               \
    X(X_JUMPFALSE)  /* to a */                                                                               \
    X(X_JUMPTRUE)   /* to a */                                                                               \
    X(X_CALL)       /* a */                                                                                  \
    X(X_NATIVECALL) /* native a, module b */                                                                 \
    X(X_ITOF1)                                                                                               \
    X(X_FTOI1)                                                                                               \
    X(F_PUSH2)     /* PUSH a; PUSH b */                                                                      \
    X(F_INDEX)     /* PUSH a; q; ADDI (or MULADDI b): pushes a + *q * b */                                   \
    X(F_LOADINDEX) /* the same; GET: pushes that data word */                                                \
    X(F_LOADF)     /* q; ITOF_1: pushes *q as a float */                                                     \
    X(X_FLOATFN)   /* NATIVECALL of an engine native float f(float): top = fn(top) */
#define ZELT_FAMILIES(X)                                                                                     \
    X(BIN)                                                                                                   \
    X(BIN_MM)                                                                                                \
    X(SET_MM)                                                                                                \
    X(BRANCH_MM)                                                                                             \
    X(BRANCHT_MM)                                                                                            \
    X(BIN_TM)                                                                                                \
    X(BIN_TMF)                                                                                               \
    X(GET2_BIN)                                                                                              \
    X(GET2_BIN_SET)                                                                                          \
    X(BIN_SET)                                                                                               \
    X(SET_MI)                                                                                                \
    X(PBIN_MM)                                                                                               \
    X(LOOP_MM)                                                                                               \
    X(LOOPT_MM)                                                                                              \
    X(TMF_FN)                                                                                                \
    X(FN_BIN)

enum XOp : int32_t {
#define ZELT_XENUM(name) name,
#define ZELT_FENUM1(F, O) F_##F##_##O,
#define ZELT_FENUM(F) ZELT_BINOPS(ZELT_FENUM1, F)
    ZELT_SINGLE_OPS(ZELT_XENUM) ZELT_FAMILIES(ZELT_FENUM) X_COUNT
#undef ZELT_XENUM
#undef ZELT_FENUM1
#undef ZELT_FENUM
};

} // namespace vmops
