/*
 * Runs IntArray's heap buffer. Capacity starts at kGrowth and rises in kGrowth steps through
 * arraybuf::reallocate, which copies the live elements into a fresh buffer and frees the old one.
 */
#include "core/IntArray.h"

#include "core/ArrayBuffer.h"

using arraybuf::kGrowth;
using arraybuf::reallocate;

IntArray::IntArray() : items_(new int[kGrowth]), count_(0), capacity_(kGrowth) {}
IntArray::~IntArray() { delete[] items_; }

void IntArray::grow() {
    items_ = reallocate(items_, count_, capacity_ + kGrowth);
    capacity_ += kGrowth;
}

void IntArray::addZeros(int n) {
    if (n <= 0) return;
    // The capacity grows in the same steps as n single adds would take it.
    int capacity = capacity_;
    // With kGrowth 32, a capacity of 32, a count of 30 and n of 40: the free room goes 2, then 34,
    // then 66, so the capacity ends at 96.
    while (capacity - count_ < n)
        capacity += kGrowth;
    if (capacity != capacity_) {
        items_ = reallocate(items_, count_, capacity);
        capacity_ = capacity;
    }
    std::memset(items_ + count_, 0, sizeof(int) * static_cast<size_t>(n));
    count_ += n;
}

int IntArray::find(int value) const {
    for (int i = 0; i < count_; ++i)
        if (items_[i] == value) return i;
    return -1;
}

void IntArray::resize(int n) {
    if (n < 0) n = 0;
    // Shrinking below the count drops the tail. An n of 0 still allocates one slot, yet capacity_
    // records 0.
    items_ = reallocate(items_, count_, n);
    capacity_ = n;
    if (count_ > n) count_ = n;
}

void IntArray::removeAt(int i) {
    if (i < 0 || i >= count_) return;
    std::memmove(items_ + i, items_ + i + 1, sizeof(int) * (count_ - i - 1));
    --count_;
}
