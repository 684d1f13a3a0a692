// Macro substitution: &name and &name. in a command line are replaced by
// the character value of the memory variable (or array element) of that
// name before the line is compiled.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "language/clauses.h"
#include "language/compiler.h"

namespace tarnic {

constexpr std::size_t kMacroNameChars = 11;  // significant characters of a name
constexpr int kMaxMacroReferences = 256;

// The macro character, a setting ("&" at start).
char macro_character();
void set_macro_character(char c);

// Where the values of macro references come from. `variable` gives the
// value of the memory variable `name` (upper case, at most 11 characters)
// when it exists and holds a character string; `element` the same for
// the array element written `name(subscripts)` or `name[subscripts]`
// (the text from the name to the closing bracket), when `name` is an
// array. nullopt leaves the reference in place.
struct MacroResolver {
    std::function<std::optional<std::string>(const std::string& name)> variable;
    std::function<bool(const std::string& name)> is_array;
    std::function<std::optional<std::string>(const std::string& name, std::string_view subscripts)> element;
};
void set_macro_resolver(MacroResolver r);
MacroResolver& macro_resolver();

// True when the line holds a macro reference. A doubled macro character
// starts a comment: the line is cut there. In TEXT mode, or when the
// first non-blank character is "\", nothing is done.
bool needs_macro_substitution(std::string& line, bool text_mode = false);

// Replaces every macro reference; returns 0, or the error number (206
// after more than 256 substitutions, 209 when the line would reach 1024
// bytes).
int expand_macros(std::string& text);

// Compiles a source line as the command window and program files do: a
// line with a macro reference becomes a macro line (verb 1 and its text,
// from the first non-blank character); any other line is compiled.
// Returns the length or the negative of an error number.
int compile_source_line(std::string_view source, ByteSink& out, CompileState& state);

// Runs a macro line: expands its text, compiles it (TEXT mode cleared;
// a compile error is raised) and dispatches the result.
void run_macro_line(const uint8_t* line);

}  // namespace tarnic
