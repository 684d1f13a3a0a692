// The built-in functions' module: the functions of each subject, the
// functions without behaviour, and the value formatter of the ? item
// writer.
#include "expr/builtins.h"

#include "expr/evaluator.h"
#include "expr/functions.h"
#include "expr/numbers.h"
#include "expr/picture.h"
#include "expr/value_display.h"
#include "language/errors.h"
#include "language/module.h"
#include "platform/host.h"

namespace tarnic::expr {

namespace {

// Hands over two callbacks, one for a value alone and one for a value with a picture. The module
// carries this function as its start hook instead of calling it while the list is built.
void set_plain_value_formatter() {
    set_value_formatter({[](const Value& v) { return plain_display(v); },
                                   [](const Value& v, std::string_view pic) {
                                       return format_picture(v, pic, PictureMode::BandOutput);
                                   }});
}

FunctionList builtin_functions() {
    FunctionList fns;
    add_string_functions(fns);
    add_conversion_functions(fns);
    add_number_functions(fns);
    add_comparison_functions(fns);
    add_date_functions(fns);
    add_expression_functions(fns);

    // --- functions without behaviour ---------------------------------------
    for (const char* n : {"CALL", "CHANGE", "COMPLETED", "ISMARKED", "LKSYS", "ROLLBACK", "USER"})
        fns.add(n, [](CallArgs&) { raise_error(err::FUNCTION_NOT_IMPLEMENTED); });
    // Unlike the group above, these accept the call and answer .F. without raising an error.
    for (const char* n : {"NETWORK", "LOOKUP", "PACK", "UNPACK"})
        fns.add(n, [](CallArgs& a) { a.result().set_logical(false); });

    // --- environment ---------------------------------------------------------
    fns.add("GETENV", [](CallArgs& a) {
        std::string n(a.string_arg(0));
        // An unset variable yields an empty string, so a caller can't tell it from one set to
        // nothing.
        a.set_string(platform::environment_variable(n).value_or(""));
    });
    return fns;
}

}  // namespace

const Module& builtins_module() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The m inside the lambda is a separate local that initialises the static one.
    static const Module m = [] {
        Module m;
        m.name = "functions";
        m.functions = builtin_functions();
        m.start = set_plain_value_formatter;
        return m;
    }();
    return m;
}

void install_builtin_functions() { install_module(builtins_module()); }

}  // namespace tarnic::expr
