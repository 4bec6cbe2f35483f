#pragma once
// CCode: the scene's code buffer, one flat array of 32-bit words shared by
// all its functions. Emission folds a few instruction pairs as they arrive;
// jump targets are patched afterwards. The listing writes one line per
// instruction ("GETADDR 5", "NATIVECALL 4 0").
#include "core/IntArray.h"

#include <string>
#include <vector>

class CCode {
  public:
    CCode() = default;

    int count() const { return words_.getCount(); }
    int emit(int op);
    int emit2(int op, int operand);
    int emit3(int op, int operand1, int operand2);
    void patch(int index, int value);
    void clear();
    int lastIndex() const { return last_; }

    const int* words() const { return words_.data(); }
    int word(int i) const { return words_.get(i); }

    // The listing's lines, as the log receives them under the message "code".
    std::vector<std::string> listing() const;
    void dump() const;

  private:
    int append(int word);
    bool pushLast() const;

    int last_ = -1; // index of the last emitted instruction
    IntArray words_;
};
