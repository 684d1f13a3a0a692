// The expression lister: turns expression code back into source text that
// compiles to equivalent code. Blanks are not kept, names are written in
// their stored form and constants in a canonical form.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnic::expr {

constexpr std::size_t kListTextMax = 255;  // characters of a listing in a buffer

struct ListResult {
    std::string text;
    int marked = -1;  // text position of the marked item, -1 when none
};

// Lists the expression at code[pos] (its 0xFC) and leaves `pos` after its
// 0xFD, as evaluating it would. `mark` names a code position whose item's
// text position is reported (for a binary operator, that of its operator
// text); -1 for none.
ListResult list_expression(const uint8_t* code, std::size_t size, std::size_t& pos, long mark = -1);
std::string list_expression(const std::vector<uint8_t>& code);
// The buffer form: at most 255 characters and a zero byte are written to
// `buffer` (at least 256 bytes); returns the length written.
std::size_t list_expression(const uint8_t* code, std::size_t size, std::size_t& pos, char* buffer);

// A real constant in the lister's canonical form: its stored decimals, or
// more where needed for the text to read back to the same value.
std::string real_constant_text(double v, int decimals);

}  // namespace tarnic::expr
