/*
 * Checks that comparing the 8-byte keys of numeric_key with memcmp orders doubles as their values
 * do.
 */
#include "tables/numeric_key.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>

using namespace tarnic::tables;

namespace {

std::array<uint8_t, 8> key_of(double v) {
    std::array<uint8_t, 8> k{};
    numeric_key(v, k.data());
    return k;
}

TEST(NumericKey, ByteOrderIsNumericOrder) {
    const double ascending[] = {-std::numeric_limits<double>::infinity(), -1e300, -25, -10, -2, -1, -0.5, -1e-300,
                                0, 1e-300, 0.5, 1, 3, 25, 1e300};
    // Neighbours are enough, since the order is transitive.
    for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
        SCOPED_TRACE(ascending[i]);
        EXPECT_LT(std::memcmp(key_of(ascending[i]).data(), key_of(ascending[i + 1]).data(), 8), 0);
    }
    // The two zeros differ in their sign bit but are equal numbers, so they must share a key.
    EXPECT_EQ(key_of(-0.0), key_of(0.0));
    EXPECT_EQ(key_of(0.0), (std::array<uint8_t, 8>{0x80, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(key_of(1.0), (std::array<uint8_t, 8>{0xBF, 0xF0, 0, 0, 0, 0, 0, 0}));
    // -1.0 is BF F0 00... with every bit inverted; 1.0 only has its sign bit set.
    EXPECT_EQ(key_of(-1.0), (std::array<uint8_t, 8>{0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
