// The numeric key: the 8 bytes that stand for a number wherever numbers
// are ordered by comparing bytes (index keys, sort keys). The bytes are
// those of the IEEE double in big-endian order, the top bit set when the
// number is not negative and every bit inverted when it is, so that their
// order as unsigned bytes is the order of the numbers. Plus and minus zero
// give the same key.
#pragma once
#include <cstdint>
#include <cstring>

namespace tarnic::tables {

constexpr int kNumericKeyLength = 8;

inline void numeric_key(double value, uint8_t* out) {
    if (value == 0) value = 0;  // minus zero is zero
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
    for (int i = kNumericKeyLength - 1; i >= 0; --i) {
        out[i] = static_cast<uint8_t>(bits);
        bits >>= 8;
    }
}

}  // namespace tarnic::tables
