// The line compiler: turns one source line into a compiled line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "language/clauses.h"
#include "language/scanner.h"

namespace tarnic {

// State carried from line to line: TEXT mode (the lines after TEXT up to
// ENDTEXT are text for output).
struct CompileState {
    bool text_mode = false;
};

// Compiles `source` into `out` (appending): the verb byte, the clauses and
// the end byte. Returns the length of the compiled line, or the negative
// of an error number. Lines of 1024 bytes or more are error 209.
int compile_line(std::string_view source, ByteSink& out, CompileState& state);
// The same, raising the error.
void compile_line_or_raise(std::string_view source, ByteSink& out, CompileState& state);

// Parses clauses by a template from the scanner's current token; the bytes
// of the filled positions are appended in template order. Returns the
// bytes appended or the negative of an error number. With
// `stop_at_unknown` a token that fills no position ends the parse instead
// of being error 219 (for callers that parse a sub-clause).
int parse_clauses(Scanner& scanner, ByteSink& out, const VerbTemplate& tmpl, CompileState& state,
                  bool stop_at_unknown = false);
// The same over a list of clause kinds of any length (the clause list of a
// command form, see clauses.h); bit i of `required` is position i.
int parse_clause_list(Scanner& scanner, ByteSink& out, const std::vector<uint16_t>& kinds,
                      uint32_t required, CompileState& state, bool stop_at_unknown = false);

// What a clause parser sees.
struct ClauseParseContext {
    Scanner& scanner;
    ByteSink& out;
    const ClauseInfo& info;
    CompileState& state;
    std::size_t verb_end;  // scan position just after the verb
};

// A keyword clause's parser returns this when the words after its keyword
// do not form the clause (the next template position is tried).
constexpr int kClauseDeclined = -100000;

}  // namespace tarnic
