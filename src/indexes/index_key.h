// Index keys: the bytes that stand for a value in an index.
//
// Character values give their bytes; numbers (and integers) the numeric
// key of tables/numeric_key.h, 8 bytes whose unsigned order is the
// numbers' order (minus zero is zero); dates the numeric key of their day
// number; logical values one byte "T" or "F". Any other value (memo,
// picture) is refused with "Illegal operation for MEMO field.". A key
// shorter than an index's key length is padded with blanks, a longer one
// cut; bytes beyond the key length are never compared or stored.
#pragma once
#include <cstdint>
#include <string>

#include "expr/value.h"

namespace tarnic::indexes {

// The key bytes of `v` into `out` (room for 255 bytes, or the string's
// length); returns their number.
int make_key(const expr::Value& v, uint8_t* out, int room = 255);
// The key type letter of a value: C, N, D or L (0 for any other).
char key_type_of(const expr::Value& v);
// Pads with blanks or cuts `key` (of `length` bytes) to `key_length`.
void fit_key(uint8_t* key, int length, int key_length);

}  // namespace tarnic::indexes
