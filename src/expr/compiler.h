// The expression compiler: turns tokens of the command scanner into
// expression code (0xFC, postfix code, 0xFD).
//
// Precedence, lowest first: .OR.; .AND.; .NOT. (prefix); the comparisons
// and $; + and -; * and /; ** and ^; unary sign; primaries. Numeric
// constant sub-expressions are folded. Compile errors are returned as
// negative error numbers, never raised.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "language/scanner.h"

namespace tarnic::expr {

// Compile flags.
enum CompileFlags : unsigned {
    kCompileSql = 0x01,     // SQL grammar (SELECT)
    kCompileRow = 0x02,     // an @ row coordinate: "$" alone is the current row
    kCompileColumn = 0x04,  // an @ column coordinate: "$" alone is the current column
};

// Largest expression code (skips are 16-bit).
constexpr std::size_t kMaxExpressionCode = 65535;
// Deepest nesting of operands the compiler follows.
constexpr int kMaxCompileDepth = 200;

// Compiles the expression at the scanner's current token and appends its
// code to `out`. Returns the number of bytes appended, 0 when no
// expression is present (nothing is appended and the token is left), or
// the negative of an error number. The scanner is left on the first token
// after the expression.
int compile_expression(Scanner& sc, std::vector<uint8_t>& out, unsigned flags = 0);
// The same into a caller's buffer of `capacity` bytes; code that does not
// fit gives -252.
int compile_expression(Scanner& sc, uint8_t* buffer, std::size_t capacity, unsigned flags = 0);
// A list of expressions separated by commas or semicolons; the separator's
// token byte (7 or 23) is kept between the compiled expressions.
int compile_expression_list(Scanner& sc, std::vector<uint8_t>& out, unsigned flags = 0);

// Compiles a whole text as one expression (TYPE(), EVALUATE(), tests):
// tokens left over after the expression give -200 "Syntax error.".
int compile_text(std::string_view text, std::vector<uint8_t>& out, unsigned flags = 0);

}  // namespace tarnic::expr
