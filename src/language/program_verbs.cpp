// The commands of program files: COMPILE, and SET PROCEDURE TO, which
// names the procedure file searched after the running program.
#include "language/interpreter_verbs.h"

#include "language/dispatch.h"
#include "listings/output.h"
#include "startup/format.h"
#include "startup/resources.h"

namespace tarnic::interp {

using expr::Value;
using namespace detail;

namespace {

// Clause 0 holds the file skeleton, either as literal text or as an expression that must give a
// string. Clauses 2 and 3 count by their presence and switch on encryption and nodebug. The
// summary line is written only after compile_files returns, so an error raised there leaves no
// summary.
void compile(const uint8_t* line) {
    ClauseReader r(line);
    if (!r.has(0)) raise_error(err::REQUIRED_CLAUSE_MISSING);
    const uint8_t* b = r.clause(0);
    std::string skeleton;
    if (*b == kTextLeader) {
        skeleton = std::string(read_text(b));
    } else {
        Value v = evaluate_clause(r, 0);
        if (!v.is_string()) raise_error(err::SYNTAX_ERROR);
        skeleton = trim(v.text());
    }
    int files = 0;
    prog::CompileCounters c =
        prog::compile_files(skeleton, r.has(2), r.has(3), &files);
    listings::output_new_line();
    listings::output_write(format_message(message_text(msg_id(19, 22)), {files, c.errors}));
}

}  // namespace

std::vector<Module::Verb> program_file_verbs() { return {{verb::COMPILE, compile}}; }

// Skips the TO byte when there is one, then takes the name from literal text or from a string
// expression. With neither, or with an expression that trims to nothing, the empty name closes the
// procedure file.
void set_procedure(uint8_t, const uint8_t* args) {
    const uint8_t* p = args;
    if (*p == clause::byte_of(clause::TO)) ++p;
    if (*p == kTextLeader) return prog::set_procedure_file(read_text(p));
    if (*p == kExprStart) {
        std::size_t n = expression_code_length(p, p + 1 + kMaxClauseBytes);
        Value v = evaluate_at(p, n);
        if (!v.is_string()) raise_error(err::SYNTAX_ERROR);
        return prog::set_procedure_file(trim(v.text()));
    }
    prog::set_procedure_file("");
}

}  // namespace tarnic::interp
