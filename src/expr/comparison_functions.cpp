// The functions that compare or test values of any type: MAX, MIN,
// BETWEEN, INLIST, IIF and EMPTY.
#include "expr/builtins.h"

#include "expr/evaluator.h"
#include "expr/functions.h"
#include "language/errors.h"

namespace tarnic::expr {

void add_comparison_functions(FunctionList& fns) {
    fns.add("EMPTY", [](CallArgs& a) {
        Value& v = a[0];
        bool e;
        switch (v.type()) {
            case Type::M: e = v.memo_length() == 0; break;
            case Type::C: case Type::H: e = v.text().find_first_not_of(" \t\r\n") == std::string_view::npos; break;
            case Type::N: case Type::I: e = v.as_double() == 0; break;
            case Type::D: e = v.day() == 0; break;
            case Type::L: e = false; break;  // a logical is never empty
            default: raise_error(err::INVALID_FUNCTION_ARGUMENT);
        }
        a.result().set_logical(e);
    });
    // MAX and MIN: the arguments are scanned from the last to the first, and
    // on a tie the earlier argument wins.
    auto extreme = [](CallArgs& a, int sign) {
        int best = a.count() - 1;
        for (int i = a.count() - 2; i >= 0; --i) {
            if (a[i].type() != a[best].type() && !(a[i].is_numeric() && a[best].is_numeric()) &&
                !(a[i].is_string() && a[best].is_string()))
                raise_error(err::OPERAND_TYPE_MISMATCH);
            int c = a[i].is_string() ? Evaluator::compare_strings(a[i].text(), a[best].text(), true)
                                     : a.evaluator().compare(a[i], a[best]);
            if (c * sign >= 0) best = i;
        }
        if (best) a.result() = a[best];
    };
    fns.add("MAX", [extreme](CallArgs& a) { extreme(a, 1); });
    fns.add("MIN", [extreme](CallArgs& a) { extreme(a, -1); });
    fns.add("BETWEEN", [](CallArgs& a) {
        Value x = a[0];
        bool r = a.evaluator().compare(a[1], x) <= 0;
        Value y = a[0];
        r = r && a.evaluator().compare(y, a[2]) <= 0;
        a.result().set_logical(r);
    });
    fns.add("INLIST", [](CallArgs& a) {
        bool r = false;
        for (int i = 1; i < a.count() && !r; ++i) {
            Value x = a[0];
            r = a.evaluator().compare(x, a[i]) == 0;
        }
        a.result().set_logical(r);
    });
    fns.add("IIF", [](CallArgs& a) {
        if (a[0].type() != Type::L) raise_error(err::INVALID_FUNCTION_ARGUMENT);
        a.result() = a[0].truth() ? a[1] : a[2];
    });
}

}  // namespace tarnic::expr
