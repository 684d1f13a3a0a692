// The memory variable files: SAVE TO writes the variables to a MEM file,
// RESTORE FROM reads them back.
#include "language/interpreter_verbs.h"

#include "language/clause_codes.h"
#include "language/dispatch.h"
#include "language/variables.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace tarnic::interp {

using expr::Type;
using expr::Value;
using vars::variables;
using namespace detail;

namespace {

// The clauses of SAVE TO and RESTORE FROM; other forms of the verbs that
// reach here are still to be built.
FormReader memory_file_form(const uint8_t* line) {
    ClauseReader r(line);
    FormReader f(r, 0);
    if (!f.built() || f.object() != kObjectMemvar) raise_error(err::FEATURE_NOT_AVAILABLE);
    return f;
}

// The file of TO file or FROM file: a name, or an expression that gives
// it; the MEMO field forms are still to be built.
std::string file_at(const ClauseReader& r, std::size_t position) {
    const uint8_t* b = r.body(position);
    if (*b == clause::byte_of(clause::MEMORY)) raise_error(err::FEATURE_NOT_AVAILABLE);
    std::string file;
    if (*b == kTextLeader) {
        file = std::string(read_text(b));
    } else {
        Value v = evaluate_at(b, expression_code_length(b, r.clause(position) + r.length(position)));
        if (!v.is_string()) raise_error(err::SYNTAX_ERROR);
        file = std::string(v.text());
    }
    if (file.empty()) raise_error(err::SYNTAX_ERROR);
    return platform::add_default_extension(file, "MEM");
}

void save(const uint8_t* line) {
    FormReader f = memory_file_form(line);
    const ClauseReader& r = f.clauses();
    std::string name = file_at(r, form::kMemFile);
    ClauseReader::Variables v = r.variables(form::kMemOption);
    if (r.has(form::kMemOption) && !v.all) raise_error(err::SYNTAX_ERROR);
    std::string bytes = variables().save_bytes(v.has_skeleton ? &v.skeleton : nullptr, v.like);
    if (!platform::write_whole_file(name, bytes)) raise_error(err::CANNOT_CREATE_FILE);
}

void restore(const uint8_t* line) {
    FormReader f = memory_file_form(line);
    const ClauseReader& r = f.clauses();
    std::string name = file_at(r, form::kMemFile);
    std::string bytes;
    bool opened = false;
    if (!platform::read_whole_file(name, bytes, &opened))
        raise_error(opened ? err::FILE_READ_ERROR : err::FILE_DOES_NOT_EXIST);
    variables().restore_bytes(bytes, r.has(form::kMemOption));
}

}  // namespace

std::vector<Module::Verb> memory_file_verbs() {
    // SAVE and RESTORE are shared with the window commands: the memory
    // variables' forms and the forms still to be built are ours.
    return {
        {verb::SAVE, save, memvar_or_unbuilt_form},
        {verb::RESTORE, restore, memvar_or_unbuilt_form},
    };
}

}  // namespace tarnic::interp
