#pragma once
// Buffer handling shared by PtrArray and IntArray.
#include <cstring>

namespace arraybuf {

const int kGrowth = 32; // initial capacity and growth step

// Replaces buf (count live elements) by a buffer of n elements.
template <typename T> T* reallocate(T* buf, int count, int n) {
    T* fresh = new T[n > 0 ? n : 1];
    int keep = count < n ? count : n;
    if (keep > 0) std::memcpy(fresh, buf, sizeof(T) * keep);
    delete[] buf;
    return fresh;
}

} // namespace arraybuf
