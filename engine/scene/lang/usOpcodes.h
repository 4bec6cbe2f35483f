#pragma once
// Opcodes and the instruction table, both expanded from usOpcodes.def.

enum Opcode : int {
#define ZELT_OP(name, code, operands, text) OP_##name = code,
#include "scene/lang/usOpcodes.def"
#undef ZELT_OP
};

struct OpInfo {
    int code;
    int operands;     // operand words after the opcode
    const char* name; // listing name; empty: the listing prints the code
};

// One row per instruction, in listing order.
constexpr OpInfo kOpTable[] = {
#define ZELT_OP(name, code, operands, text) {code, operands, text},
#include "scene/lang/usOpcodes.def"
#undef ZELT_OP
};
constexpr int kOpCount = sizeof kOpTable / sizeof kOpTable[0];
constexpr int kOpCodeLimit = 256; // every opcode is below this

// The instruction table by opcode: null for a word that is no opcode.
const OpInfo* opInfo(int code);

namespace opcheck {
constexpr int rowsDeclared() {
    int n = 0;
#define ZELT_OP(name, code, operands, text) ++n;
#include "scene/lang/usOpcodes.def"
#undef ZELT_OP
    return n;
}
constexpr bool codesUniqueAndInRange() {
    for (int i = 0; i < kOpCount; ++i) {
        if (kOpTable[i].code < 0 || kOpTable[i].code >= kOpCodeLimit) return false;
        if (kOpTable[i].operands < 0 || kOpTable[i].operands > 2) return false;
        for (int j = i + 1; j < kOpCount; ++j)
            if (kOpTable[i].code == kOpTable[j].code) return false;
    }
    return true;
}
} // namespace opcheck
static_assert(opcheck::rowsDeclared() == kOpCount && kOpCount == 56,
              "every instruction of the set has exactly one table row");
static_assert(opcheck::codesUniqueAndInRange(), "opcodes are unique and operand counts 0..2");
