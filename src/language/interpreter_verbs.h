// What the files of the interpreter's verbs share: the structure entry
// kinds, the expression code helpers and the lists of verbs each file
// brings. Only the interpreter's own files include it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "expr/evaluator.h"
#include "language/clause_codes.h"
#include "language/clauses.h"
#include "language/dispatch.h"
#include "language/errors.h"
#include "language/interpreter.h"
#include "language/module.h"
#include "language/verbs.h"
#include "platform/bytes.h"

namespace tarnic::interp {

// Kinds of the entries of the loop stack: markers compared only with each other.
enum : uint8_t { kWhileEntry = clause::WHILE, kScanEntry = 0xD2, kForEntry = verb::FOR, kCaseEntry = verb::CASE,
              kPrintjobEntry = verb::PRINTJOB };

using platform::get16;

inline expr::Value evaluate_at(const uint8_t* code, std::size_t length) {
    std::size_t pos = 0;
    return expr::evaluator().evaluate(code, length, pos);
}

inline expr::Value evaluate_clause(const ClauseReader& r, std::size_t position) {
    const uint8_t* e = r.expression(position);
    if (!e) raise_error(err::SYNTAX_ERROR);
    std::size_t n = expression_code_length(e, r.clause(position) + r.length(position));
    if (!n) raise_error(err::SYNTAX_ERROR);
    return evaluate_at(e, n);
}

// Helpers of the verbs' files (variable_verbs.cpp).
namespace detail {

// A name or text given by an expression, without its blanks (trailing line
// ends go too).
std::string trim(std::string_view s);
// A line of RELEASE, SAVE or RESTORE in the memory variables' form, or in
// a form still to be built (kept text).
bool memvar_or_unbuilt_form(const uint8_t* line);

}  // namespace detail

// The verbs of each file, for the program module (interpreter.cpp).
std::vector<Module::Verb> structure_verbs();     // structure_verbs.cpp
std::vector<Module::Verb> variable_verbs();      // variable_verbs.cpp
std::vector<Module::Verb> memory_file_verbs();   // memory_files.cpp
std::vector<Module::Verb> program_file_verbs();  // program_verbs.cpp
// SET PROCEDURE TO [file] (program_verbs.cpp).
void set_procedure(uint8_t code, const uint8_t* args);

}  // namespace tarnic::interp
