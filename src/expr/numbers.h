// Numbers as text: the fixed-point and exponent forms of STR, VAL, and the
// plain display of every value type.
#pragma once
#include <string>
#include <string_view>

#include "expr/value.h"

namespace tarnic::expr {

// 5 * 10^-(d+4): the nudge of a real toward its sign before it is cut or
// rounded to d decimals (d clamped to 0..18).
double nudge_of(int decimals);

// The magnitude |x| in fixed-point form with `decimals` decimals, rounded
// half up after the nudge, with `point` as the decimal point; a value
// below 1 gets a leading "0".
std::string fixed_text(double magnitude, int decimals, char point);

// The exponent form in `width` characters: sign position, one digit, the
// point, further digits as fit, "E", the exponent's sign and digits.
// Asterisks when not even one digit fits or the value is infinite.
std::string exponent_text(double x, int width, char point);

// STR(x, width, decimals) of a number (the width and decimals already
// checked): right-aligned, fewer decimals or the exponent form when it
// does not fit. `integer` prints an I value as an integer.
std::string str_text(double x, int width, int decimals, bool integer = false);
// The same through the floating-point formatting for every value: what
// str_text gives an integral value by its digits alone.
std::string str_text_general(double x, int width, int decimals, bool integer = false);

// VAL: the number that `s` begins with, and the decimals of SET DECIMALS.
Value val_of(std::string_view s);

// The plain display of a value (no picture).
std::string plain_display(const Value& v);

}  // namespace tarnic::expr
