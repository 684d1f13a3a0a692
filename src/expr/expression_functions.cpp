// The functions that compile and run a text or report a setting: TYPE,
// EVALUATE and SET.
#include "expr/builtins.h"

#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/functions.h"
#include "language/errors.h"
#include "language/set_command.h"

namespace tarnic::expr {

namespace {

// Compiles and runs a text for TYPE() and EVALUATE(); `err` gets the
// deferred error (or the compile error as a negative number).
Value run_text(std::string_view text, unsigned flags, int& err) {
    std::vector<uint8_t> code;
    int n = compile_text(text, code);
    if (n <= 0) {
        err = n < 0 ? n : -200;
        return Value();
    }
    std::size_t pos = 0;
    err = 0;
    return evaluator().evaluate(code.data(), code.size(), pos, flags, &err);
}

}  // namespace

void add_expression_functions(FunctionList& fns) {
    fns.add("TYPE", [](CallArgs& a) {
        std::string t(a.string_arg(0));
        int error = 0;
        Value v;
        // Under a frame of its own, so that errors come back here instead
        // of being reported.
        int raised = with_error_frame([&] { v = run_text(t, kEvalDeferErrors | kEvalTypeProbe, error); });
        if (raised) error = raised;
        char c = 'U';
        if (error == 0) {
            switch (v.type()) {
                case Type::H: case Type::C: c = 'C'; break;
                case Type::I: case Type::N: c = 'N'; break;
                case Type::D: c = 'D'; break;
                case Type::L: c = 'L'; break;
                case Type::M: c = 'M'; break;
                case Type::S: c = 'S'; break;
                default: c = 'U'; break;
            }
        }
        a.set_string(std::string(1, c));
    });
    fns.add("EVALUATE", [](CallArgs& a) {
        std::string t(a.string_arg(0));
        int error = 0;
        Value v = run_text(t, 0, error);
        if (error < 0) raise_error(err::SYNTAX_ERROR);
        a.result() = std::move(v);
    });
    fns.add("SET", [](CallArgs& a) {
        std::string k(a.string_arg(0));
        a.result() = set_function(k, a.count() > 1);
    });
}

}  // namespace tarnic::expr
