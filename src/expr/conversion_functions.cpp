// The conversion functions between numbers and text: STR, VAL and
// TRANSFORM.
#include "expr/builtins.h"

#include <climits>

#include "expr/evaluator.h"
#include "expr/functions.h"
#include "expr/numbers.h"
#include "expr/picture.h"
#include "language/errors.h"

namespace tarnic::expr {

void add_conversion_functions(FunctionList& fns) {
    fns.add("STR", [](CallArgs& a) {
        if (!a[0].is_numeric()) raise_error(err::INVALID_FUNCTION_ARGUMENT);
        // STR works with width 10 and no decimals by default. The bounds are the whole int32
        // range, so a bad width such as 300 arrives unchanged and meets the range check below
        // instead of being clamped into a valid one.
        int32_t w = a.count() > 1 ? a.int_arg(1, INT32_MIN, INT32_MAX, 0) : 10;
        int32_t d = a.count() > 2 ? a.int_arg(2, INT32_MIN, INT32_MAX, 0) : 0;
        if (w < 0 || w > 237 || d < 0 || d > 18) raise_error(err::BAD_WIDTH_OR_DECIMAL);
        a.set_string(str_text(a[0].as_double(), w, d, a[0].type() == Type::I));
    });
    fns.add("VAL", [](CallArgs& a) { a.result() = val_of(a.string_arg(0)); });
    fns.add("TRANSFORM", [](CallArgs& a) {
        // The picture is copied because string_arg returns a view into the argument's record.
        std::string pic(a.string_arg(1));
        Value v = a[0];
        if (v.type() == Type::M) name_resolver().read_memo(v);
        a.set_string(transform(v, std::string_view(pic).substr(0, kMaxPicture)));
    });
}

}  // namespace tarnic::expr
