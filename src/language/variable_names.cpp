// The evaluator's and the macro expander's view of the memory variables.
#include "expr/compiler.h"
#include "language/errors.h"
#include "language/language_state.h"
#include "language/macros.h"
#include "language/scanner.h"
#include "language/variables.h"

namespace tarnic::vars {

using expr::Value;

namespace {

// Evaluates a text as an expression after macro substitution (structure
// conditions written with a macro).
void evaluate_macro_text(Value* args, int count, Value& result) {
    if (count != 1 || !args[0].is_string()) raise_error(err::SYNTAX_ERROR);
    std::string text(args[0].text());
    // Macros are expanded in `text` itself before anything is compiled, so the compiler sees the
    // substituted condition. A nonzero result is an error code and is raised as it stands.
    if (int error = expand_macros(text)) raise_error(error);
    std::vector<uint8_t> code;
    int n = expr::compile_text(text, code);
    // A negative count carries the error code with its sign reversed, so it is negated before
    // raising. A count of zero is a syntax error, which keeps empty code from reaching the
    // evaluator.
    if (n < 0) raise_error(-n);
    if (n == 0) raise_error(err::SYNTAX_ERROR);
    result = expr::evaluator().evaluate(code);
}

}  // namespace

ProgramNames& program_names() { return language_state().program_names; }

uint16_t ProgramNames::name_index(std::string_view name) {
    // The `local_names` hook, when set, decides the index alone, and the shared name table is then
    // not consulted.
    if (local_names) return local_names(name);
    return names().intern(name);
}

std::string ProgramNames::name_text(uint16_t index) { return names().text(index); }

ProgramNames::ProgramNames() {
    quick_fetch_ = [](uint16_t name, Value& out) { return variables().read_quick(name, out); };
}

void ProgramNames::fetch(uint16_t name, Value& out, unsigned flags) { variables().read(name, out, flags); }

// Does the same read as `fetch`, because at this level a plain name and a memvar-qualified one
// both mean a memory variable.
void ProgramNames::fetch_memvar(uint16_t name, Value& out, unsigned flags) { variables().read(name, out, flags); }

expr::NameResolver::Callable ProgramNames::callable(uint16_t name) {
    return variables().is_array(name) ? Callable::Array : Callable::Unknown;
}

void ProgramNames::array_element(uint16_t name, const Value* subscripts, int count, Value& out) {
    variables().read_element(name, subscripts, count, out);
}

bool ProgramNames::read_array_element(uint16_t name, const Value* subscripts, int count, Value& out) {
    return variables().read_element_if_array(name, subscripts, count, out);
}

void ProgramNames::call_function(uint16_t name, Value* args, int count, Value& result) {
    const std::string& text = names().text(name);
    // The first-character test spares ordinary function names the full comparison. Another name
    // starting with '&' still goes on to the `udf` hook.
    if (!text.empty() && text[0] == '&') {
        if (text == kMacroFunction) return evaluate_macro_text(args, count, result);
    }
    if (!udf) raise_error(err::FILE_DOES_NOT_EXIST);
    udf(name, args, count, result);
}

void ProgramNames::read_reference(const expr::Reference& ref, Value& out) {
    switch (ref.kind) {
        case expr::Reference::Name:
        case expr::Reference::Memvar: variables().read(ref.name, out, 0); return;
        case expr::Reference::Element: {
            Value subs[2];
            // Capping the count at two keeps the loop inside `subs`; a third subscript would be
            // ignored.
            int n = std::min<int>(ref.subscripts, 2);
            for (int i = 0; i < n; ++i) subs[i] = Value::integer(ref.sub[i]);
            variables().read_element(ref.name, subs, n, out);
            return;
        }
        // This resolver has no work areas, so alias and field references end in an error. There is
        // no break because `raise_error` does not return.
        case expr::Reference::Alias: raise_error(err::ALIAS_NOT_FOUND);
        case expr::Reference::Field: raise_error(err::VARIABLE_NOT_FOUND);
    }
}

void install_variables() {
    MacroResolver r;
    r.variable = [](const std::string& name) -> std::optional<std::string> {
        // Uses `find`, not `intern`, so that looking up an unknown macro name does not add it to
        // the table.
        int idx = names().find(name);
        if (idx < 0) return std::nullopt;
        int n = variables().find(uint16_t(idx));
        if (n < 0 || variables().slot(n)->type != 'C') return std::nullopt;
        return variables().slot_text(n);
    };
    r.is_array = [](const std::string& name) {
        int idx = names().find(name);
        return idx >= 0 && variables().is_array(uint16_t(idx));
    };
    r.element = [](const std::string& name, std::string_view subscripts) -> std::optional<std::string> {
        // Strips the brackets if present: "(2,3)" becomes "2,3", and text without an opening
        // bracket is taken from its start.
        std::size_t open = subscripts.find_first_of("([");
        std::string inner(subscripts.substr(open == std::string_view::npos ? 0 : open + 1));
        if (!inner.empty() && (inner.back() == ')' || inner.back() == ']')) inner.pop_back();
        std::vector<uint8_t> code;
        Scanner sc(inner);
        // Anything left after the expression list makes the whole lookup fail.
        if (expr::compile_expression_list(sc, code) <= 0 || sc.look().kind != kTokEnd) return std::nullopt;
        int idx = names().find(name);
        if (idx < 0) return std::nullopt;
        Value subs[3];
        int n = 0;
        std::size_t pos = 0;
        // The frame turns an error raised by a subscript into a code, so the result is "no value"
        // and not an aborted expansion.
        int error = with_error_frame([&] {
            // Evaluation starts at a 0xFC byte and must move `pos` past that expression; other
            // bytes are skipped. "2,3" fills `subs[0]` and `subs[1]`, leaving `n` at 2. The bound
            // of 3 protects `subs`.
            while (pos < code.size() && n < 3) {
                if (code[pos] != 0xFC) {
                    ++pos;
                    continue;
                }
                subs[n++] = expr::evaluator().evaluate(code.data(), code.size(), pos);
            }
        });
        if (error) return std::nullopt;
        Value out;
        error = with_error_frame([&] { variables().read_element(uint16_t(idx), subs, n, out); });
        if (error || !out.is_string()) return std::nullopt;
        return std::string(out.text());
    };
    set_macro_resolver(std::move(r));
}

}  // namespace tarnic::vars
