#pragma once
// The machine's words and floats: a float is stored as its single-precision
// bit pattern in one 32-bit word. These read a word as the float it holds and
// give a float's word, the same 32 bits, nothing converted.
#include <cstdint>
#include <cstring>

inline float asFloat(int32_t word) {
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

inline int32_t asWord(float value) {
    int32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}
