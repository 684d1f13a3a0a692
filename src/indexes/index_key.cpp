/*
 * Encodes an expression's value, by its type, as the byte string an index compares; make_key
 * returns text unpadded and fit_key fills it out.
 */
#include "indexes/index_key.h"

#include <algorithm>
#include <cstring>

#include "language/errors.h"
#include "tables/numeric_key.h"

namespace tarnic::indexes {

using expr::Type;

char key_type_of(const expr::Value& v) {
    if (v.is_string()) return 'C';
    if (v.is_numeric()) return 'N';
    if (v.type() == Type::D) return 'D';
    if (v.type() == Type::L) return 'L';
    return 0;
}

// Only text is cut to room; a number or date needs kNumericKeyLength bytes in out regardless.
int make_key(const expr::Value& v, uint8_t* out, int room) {
    switch (key_type_of(v)) {
        case 'C': {
            const std::string_view t = v.text();
            const int n = int(std::min<std::size_t>(t.size(), std::size_t(room)));
            std::memcpy(out, t.data(), std::size_t(n));
            return n;
        }
        case 'N': tables::numeric_key(v.as_double(), out); return tables::kNumericKeyLength;
        case 'D': tables::numeric_key(v.day(), out); return tables::kNumericKeyLength;
        // 'F' is the lower byte, so false sorts before true.
        case 'L': out[0] = v.truth() ? 'T' : 'F'; return 1;
        default: raise_error(err::MEMO_FIELD_OPERATION);
    }
}

void fit_key(uint8_t* key, int length, int key_length) {
    // Length 3 with key_length 5 adds two spaces; a longer key is not cut.
    if (length < key_length) std::memset(key + length, ' ', std::size_t(key_length - length));
}

}  // namespace tarnic::indexes
