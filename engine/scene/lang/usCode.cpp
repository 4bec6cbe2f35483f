/*
 * Builds and lists the word stream of compiled scene code. CCode appends opcodes and operands,
 * folding some opcodes into the push just before them so that constant negation, int-to-float
 * conversion and address loads add no instruction; last_ marks that previous instruction. opInfo
 * maps an opcode to its table row, which listing uses to name each instruction and step over its
 * operands.
 */
#include "scene/lang/usCode.h"

#include "core/Log.h"
#include "core/ZeltException.h"
#include "scene/lang/usOpcodes.h"
#include "scene/lang/usWord.h"

#include <cstring>

static const char kUnit[] = "usCode";

const OpInfo* opInfo(int code) {
    // The first row that carries the code, as the listing looks it up.
    struct Index {
        const OpInfo* row[kOpCodeLimit] = {};
        Index() {
            // The index is built once; filling from the last row back lets earlier rows overwrite
            // later ones.
            for (int i = kOpCount - 1; i >= 0; --i)
                row[kOpTable[i].code] = &kOpTable[i];
        }
    };
    static const Index index;
    return code >= 0 && code < kOpCodeLimit ? index.row[code] : nullptr;
}

int CCode::append(int word) {
    // Grows by doubling: the buffer's own step of 32 words would copy a large
    // program over and over while it is compiled.
    if (words_.getCount() == words_.getCapacity()) words_.resize(words_.getCapacity() * 2);
    return words_.add(word);
}

bool CCode::pushLast() const { return last_ >= 0 && words_.get(last_) == OP_PUSH; }

int CCode::emit(int op) {
    if (op == OP_ITOF_1 && pushLast()) {
        // push 3 followed by ITOF_1 becomes a push of 3.0f's bits. last_ stays on the push, so
        // further folds can follow.
        words_.set(last_ + 1, asWord(static_cast<float>(words_.get(last_ + 1))));
        return last_;
    }
    if (op == OP_GET && pushLast()) {
        // push 5 followed by GET becomes GETADDR 5, and push -2 becomes GETPARAM -2.
        words_.set(last_, words_.get(last_ + 1) >= 0 ? OP_GETADDR : OP_GETPARAM);
        return last_;
    }
    if (op == OP_POP && last_ >= 0 && words_.get(last_) == OP_SET) {
        words_.set(last_, OP_SETPOP);
        return last_;
    }
    if (last_ > 0 && pushLast()) {
        if (op == OP_NEGI) {
            // Negating as unsigned wraps instead of overflowing, so INT_MIN stays INT_MIN.
            words_.set(last_ + 1, static_cast<int>(0u - static_cast<unsigned>(words_.get(last_ + 1))));
            return last_;
        }
        if (op == OP_NEGF) {
            words_.set(last_ + 1, asWord(-asFloat(words_.get(last_ + 1))));
            return last_;
        }
    }
    last_ = append(op);
    return last_;
}

int CCode::emit2(int op, int operand) {
    if (op == OP_MULADDI && operand == 1) return emit(OP_ADDI);
    // An elided instruction returns count(), the next free index, and leaves last_ unchanged.
    if (op == OP_MULIK && operand == 1) return count();
    if (op == OP_POPN && operand == 0) return count();
    if (op == OP_POPN && operand == 1) return emit(OP_POP);
    last_ = append(op);
    append(operand);
    return last_;
}

int CCode::emit3(int op, int operand1, int operand2) {
    last_ = append(op);
    append(operand1);
    append(operand2);
    return last_;
}

void CCode::patch(int index, int value) {
    ZELT_ASSERT(index >= 0 && index < count());
    words_.set(index, value);
}

void CCode::clear() {
    words_.clear();
    last_ = -1;
}

std::vector<std::string> CCode::listing() const {
    std::vector<std::string> lines;
    int n = count();
    for (int i = 0; i < n;) {
        int op = words_.get(i);
        const OpInfo* info = opInfo(op);
        // Unknown codes take one line each with no operands; a known instruction cut off by the
        // end lists only the operands present.
        if (!info) {
            lines.push_back(std::to_string(op));
            ++i;
            continue;
        }
        std::string line = info->name[0] ? info->name : std::to_string(op);
        ++i;
        for (int k = 0; k < info->operands && i < n; ++k, ++i)
            line += " " + std::to_string(words_.get(i));
        lines.push_back(line);
    }
    return lines;
}

void CCode::dump() const {
    for (const std::string& line : listing())
        logInfo(SRCPOS, "code", line.c_str());
}
