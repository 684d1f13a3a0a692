#pragma once

namespace mkres {

// The code page 437 byte of Unicode character `c`, or -1 when it has none.
// ASCII maps to itself; the screen glyphs of the control codes (smileys,
// arrows...) map to bytes 1 to 31 and the house to 127.
int to_cp437(char32_t c);

}  // namespace mkres
