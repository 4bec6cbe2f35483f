/*
 * Keeps pointers in one buffer that starts at kGrowth slots and grows by kGrowth whenever add
 * finds it full; removal shifts later slots down, so indexes stay dense.
 */
#include "core/PtrArray.h"

#include "core/ArrayBuffer.h"
#include "core/ZeltException.h"

using arraybuf::kGrowth;
using arraybuf::reallocate;

PtrArray::PtrArray() : items_(new void*[kGrowth]), count_(0), capacity_(kGrowth) {}
PtrArray::~PtrArray() { delete[] items_; }

int PtrArray::add(void* item) {
    if (count_ == capacity_) {
        items_ = reallocate(items_, count_, capacity_ + kGrowth);
        capacity_ += kGrowth;
    }
    items_[count_] = item;
    return count_++;
}

int PtrArray::find(const void* item) const {
    for (int i = 0; i < count_; ++i)
        if (items_[i] == item) return i;
    return -1;
}

void PtrArray::resize(int n) {
    if (n < 0) n = 0;
    items_ = reallocate(items_, count_, n);
    capacity_ = n;
    if (count_ > n) count_ = n;
}

void PtrArray::removeAt(int i) {
    if (i < 0 || i >= count_) throw ZeltException("Out of bounds removal", i);
    // Removing index 1 of 5 moves the three pointers at 2..4 down to 1..3.
    std::memmove(items_ + i, items_ + i + 1, sizeof(void*) * (count_ - i - 1));
    --count_;
}
