// The memory variable files: SAVE TO writes the variables to a MEM file,
// RESTORE FROM reads them back.
#include "language/interpreter_verbs.h"

#include <optional>

#include "language/clause_codes.h"
#include "language/dispatch.h"
#include "language/memo_fields.h"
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

// A name, or an expression that gives it.
std::string name_at(const ClauseReader& r, std::size_t position, const uint8_t* b) {
    std::string name;
    if (*b == kTextLeader) {
        name = std::string(read_text(b));
    } else {
        Value v = evaluate_at(b, expression_code_length(b, r.clause(position) + r.length(position)));
        if (!v.is_string()) raise_error(err::SYNTAX_ERROR);
        name = std::string(v.text());
    }
    if (name.empty()) raise_error(err::SYNTAX_ERROR);
    return name;
}

// TO MEMO field or FROM MEMO field: the field's name, else nothing.
std::optional<std::string> memo_field_at(const ClauseReader& r, std::size_t position) {
    const uint8_t* b = r.body(position);
    if (*b != clause::byte_of(clause::MEMORY)) return std::nullopt;
    return name_at(r, position, b + 1);
}

// The file of TO file or FROM file.
std::string file_at(const ClauseReader& r, std::size_t position) {
    return platform::add_default_extension(name_at(r, position, r.body(position)), "MEM");
}

void save(const uint8_t* line) {
    FormReader f = memory_file_form(line);
    const ClauseReader& r = f.clauses();
    std::optional<std::string> field = memo_field_at(r, form::kMemFile);
    if (field && !memo_field_hooks().store) raise_error(err::FEATURE_NOT_AVAILABLE);
    std::string name = field ? std::string() : file_at(r, form::kMemFile);
    ClauseReader::Variables v = r.variables(form::kMemOption);
    if (r.has(form::kMemOption) && !v.all) raise_error(err::SYNTAX_ERROR);
    std::string bytes = variables().save_bytes(v.has_skeleton ? &v.skeleton : nullptr, v.like);
    if (field) memo_field_hooks().store(*field, bytes);
    else if (!platform::write_whole_file(name, bytes)) raise_error(err::CANNOT_CREATE_FILE);
}

void restore(const uint8_t* line) {
    FormReader f = memory_file_form(line);
    const ClauseReader& r = f.clauses();
    std::string bytes;
    if (std::optional<std::string> field = memo_field_at(r, form::kMemFile)) {
        if (!memo_field_hooks().fetch) raise_error(err::FEATURE_NOT_AVAILABLE);
        bytes = memo_field_hooks().fetch(*field);
    } else {
        std::string name = file_at(r, form::kMemFile);
        bool opened = false;
        if (!platform::read_whole_file(name, bytes, &opened))
            raise_error(opened ? err::FILE_READ_ERROR : err::FILE_DOES_NOT_EXIST);
    }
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
