// Structure tables: a table whose records describe the fields of another.
// COPY STRUCTURE EXTENDED TO file writes one for the table in use; CREATE
// file FROM source makes a table from one. Their four fields are
// FIELD_NAME (C 10), FIELD_TYPE (C 1), FIELD_LEN (N 3) and FIELD_DEC (N 3).
#include "tables/structure_tables.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "expr/evaluator.h"
#include "language/clauses.h"
#include "language/errors.h"
#include "language/module.h"
#include "language/variables.h"
#include "language/verbs.h"
#include "listings/output.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "startup/format.h"
#include "startup/settings.h"
#include "language/set_command.h"
#include "tables/file_layer.h"
#include "tables/file_types.h"
#include "tables/records_texts.h"
#include "tables/table_file.h"
#include "tables/work_area.h"

namespace tarnic::tables {

namespace {

// One expected field of a structure table. read_structure checks a source against this list and
// copy builds its target from it, so both directions agree on the layout.
struct StructureField {
    const char* name;
    char type;
    uint8_t length;
};
constexpr StructureField kStructure[4] = {
    {"FIELD_NAME", 'C', 10}, {"FIELD_TYPE", 'C', 1}, {"FIELD_LEN", 'N', 3}, {"FIELD_DEC", 'N', 3}};
// The deletion mark's byte and the four field widths, 18 bytes in all. It must follow a change to
// kStructure, because copy formats and writes its rows to this size.
constexpr uint32_t kStructureRecord = 1 + 10 + 1 + 3 + 3;

// A file name clause: its text, or the value of its expression.
std::string clause_name(const uint8_t* body) {
    if (*body == kTextLeader) return std::string(read_text(body));
    // The clause's own end is not passed in, so the scan is bounded by the largest clause size. A
    // length of zero means that no expression stands there.
    std::size_t n = expression_code_length(body, body + kMaxClauseBytes + 2);
    if (!n) raise_error(err::SYNTAX_ERROR);
    std::size_t pos = 0;
    expr::Value v = expr::evaluator().evaluate(body, n, pos);
    if (!v.is_string()) raise_error(err::SYNTAX_ERROR);
    return platform::trim(v.text());
}

// Source and target names both pass through here, so a name typed without an extension is treated
// alike in either role.
std::string table_name(const std::string& name) {
    return platform::add_default_extension(platform::upper_ascii(name), file_type_extension(kTypeDBF));
}

// A free internal work area, for a table the command reads on its own.
int free_internal_area() {
    // The two highest areas are tried before area 0; the areas between them are not considered
    // even when free.
    for (int n : {kWorkAreaCount - 1, kWorkAreaCount - 2, 0})
        if (!area(n).in_use) return n;
    raise_error(err::TOO_MANY_FILES);
}

// Reads a whole number from a fixed-width field that has no terminator. Leading blanks are
// skipped, a minus counts only before the first digit, and the scan stops at anything else: " 12"
// gives 12, "-5 " gives -5, "1.5" gives 1 and a blank field gives 0.
int number_of(const uint8_t* p, int width) {
    int v = 0;
    bool digits = false, negative = false;
    for (int i = 0; i < width; ++i) {
        const uint8_t c = p[i];
        if (c >= '0' && c <= '9') {
            v = v * 10 + (c - '0');
            digits = true;
        } else if (c == '-' && !digits) {
            negative = true;
        } else if (c != ' ' || digits) {
            break;
        }
    }
    return negative ? -v : v;
}

// The fields a structure table describes, checked; on a fault, its message
// and the 1-based number of the field.
struct Described {
    std::vector<FieldEntry> fields;
    // Zero means that no fault was found; create tests this before it looks at the fields.
    MessageId fault = 0;
    int fault_field = 0;
};

// Opens the source read-only in an internal area, checks its layout, then turns its records into
// field entries. A fault in a described field is returned for create to report, while a wrong
// layout is raised as an error; in both cases the area is closed first.
Described read_structure(const std::string& source) {
    Described out;
    const int n = free_internal_area();
    use_table(n, source, "", kTableReadOnly | kTableAgain);
    int failure = with_error_frame([&] {
        WorkArea& a = area(n);
        const TableDescriptor& t = table_of(a);
        // Fields after the fourth are allowed, but the first four must match kStructure in order,
        // name, type and length. The reads by offset and width below rely on it.
        if (t.fields.size() < 4) raise_error(err::STRUCTURE_INVALID);
        for (int i = 0; i < 4; ++i) {
            const FieldEntry& f = t.fields[std::size_t(i)];
            if (vars::names().text(uint16_t(f.name)) != kStructure[i].name || f.type != kStructure[i].type ||
                f.length != kStructure[i].length)
                raise_error(err::STRUCTURE_INVALID);
        }
        const FieldEntry &fname = t.fields[0], &ftype = t.fields[1], &flen = t.fields[2], &fdec = t.fields[3];
        std::vector<std::string> seen;
        // Records past kMaxFields are not looked at, which bounds the number of fields returned.
        for (uint32_t r = 1; r <= t.record_count && r <= uint32_t(kMaxFields); ++r) {
            go_record(n, r);
            const uint8_t* rec = a.record;
            if (rec[0] == kEndMarker) break;
            const int number = int(r);
            // Used as a return statement, so it also leaves the reading lambda. The fields
            // gathered so far stay in out, but create ignores them once a fault is set.
            auto fault = [&](MessageId m) {
                out.fault = m;
                out.fault_field = number;
            };
            std::string name = platform::upper_ascii(
                platform::trim(std::string_view(reinterpret_cast<const char*>(rec + fname.offset), fname.length)));
            const char type = char(platform::upper_ascii(char(rec[ftype.offset])));
            int length = number_of(rec + flen.offset, flen.length);
            int decimals = number_of(rec + fdec.offset, fdec.length);
            // For types without decimals, whatever FIELD_DEC holds is dropped instead of being
            // reported.
            if (type != 'N' && type != 'F') decimals = 0;
            switch (type) {
                case 'C':
                    if (length < 1 || length > 254) return fault(kMsgIllegalFieldLength);
                    break;
                case 'N': case 'F':
                    if (length < 1 || length > 20) return fault(kMsgIllegalFieldLength);
                    // Decimals need room for the point and one digit before it: a length of 5
                    // takes at most 3 decimals, and a length of 1 passes only with 0.
                    if (decimals < 0 || decimals > 18 || (decimals != 0 && decimals > length - 2))
                        return fault(kMsgIllegalDecimalLength);
                    break;
                // This type and the next two have one possible width, so FIELD_LEN is overridden
                // rather than checked.
                case 'D': length = 8; break;
                case 'L': length = 1; break;
                case 'M': length = 10; break;
                default: return fault(kMsgIllegalFieldType);
            }
            // A name must begin as a field name does, or the table would
            // end its descriptors there when it is read.
            const char c0 = name.empty() ? 0 : name[0];
            if (!((c0 >= 'A' && c0 <= 'Z') || c0 == '_')) raise_error(err::STRUCTURE_INVALID);
            // The names were upper-cased above, so spellings that differ only in case count as
            // duplicates.
            for (const std::string& s : seen)
                if (s == name) return fault(kMsgFieldNameInUse);
            seen.push_back(name);
            FieldEntry f;
            f.name = vars::names().intern(name);
            f.type = type;
            // The checks above keep both values within a byte; the largest length let through is
            // 254.
            f.length = uint8_t(length);
            f.decimals = uint8_t(decimals);
            out.fields.push_back(f);
        }
    });
    // Runs whether or not the reading failed. An error of the reading is raised in preference to
    // one of the closing.
    int closing = with_error_frame([&] { close_area(n); });
    if (failure) raise_error(failure);
    if (closing) raise_error(closing);
    return out;
}

// CREATE file FROM source (CREATE alone, the designer, is not built).
void create(const uint8_t* line) {
    ClauseReader r(line);
    if (!r.has(0) || !r.has(1)) raise_error(err::FEATURE_NOT_AVAILABLE);
    // The target clause starts directly with its name, while the source has the FROM keyword in
    // front of it, which body steps over.
    const std::string target = table_name(clause_name(r.clause(1)));
    const std::string source = table_name(clause_name(r.body(0)));
    // The source is read and checked before the current area is closed, so a bad description
    // leaves the user's table open.
    Described d = read_structure(source);
    if (d.fault) {
        listings::output_write(format_message(message_text(kMsgDetectedOnField),
                                              {message_text(d.fault), d.fault_field}));
        return;
    }
    if (d.fields.empty()) raise_error(err::STRUCTURE_INVALID);
    const int n = current_area();
    close_area(n);
    const int descriptor = free_descriptor();
    if (descriptor < 0) raise_error(err::TOO_MANY_FILES);
    table(descriptor).fields = std::move(d.fields);
    create_table(descriptor, target, uint32_t(blocksize_bytes(settings().blocksize)), true);
    use_table(n, target, "", kTableExclusive | kTableStructuralCdx);
}

// Decides whether this module's handler takes a COPY line; one without EXTENDED is left to another
// entry of the verb.
bool extended_form(const uint8_t* line) {
    ClauseReader r(line);
    return r.has(1);
}

// COPY STRUCTURE EXTENDED TO file. The other forms of COPY belong to the
// copying commands.
void copy(const uint8_t* line) {
    ClauseReader r(line);
    if (!r.has(0) || !r.has(1) || !r.has(3)) raise_error(err::FEATURE_NOT_AVAILABLE);
    for (std::size_t p = 4; p < r.positions(); ++p)
        if (r.has(p)) raise_error(err::FEATURE_NOT_AVAILABLE);
    const std::string target = table_name(clause_name(r.body(3)));
    const TableDescriptor& source = table_of(current_table_area());
    // A copy of the list, so the rows written below do not depend on the source's descriptor.
    const std::vector<FieldEntry> described = source.fields;
    const int d = free_descriptor();
    if (d < 0) raise_error(err::TOO_MANY_FILES);
    TableDescriptor& t = table(d);
    t.fields.clear();
    for (const StructureField& s : kStructure) {
        FieldEntry f;
        f.name = vars::names().intern(s.name);
        f.type = s.type;
        f.length = s.length;
        t.fields.push_back(f);
    }
    create_table(d, target, uint32_t(blocksize_bytes(settings().blocksize)), true);
    int failure = with_error_frame([&] {
        char record[kStructureRecord + 1];
        for (const FieldEntry& f : described) {
            // The leading blank is the deletion mark of a live record. A field NAME of type C and
            // length 20 becomes a blank, NAME padded to 10 characters, then C020000, which makes
            // 18 bytes; the buffer's extra byte takes the terminator.
            std::snprintf(record, sizeof record, " %-10s%c%03d%03d", vars::names().text(uint16_t(f.name)).c_str(),
                          f.type, int(f.length), int(f.decimals));
            // Records are numbered from 1, so the count is raised first and then serves as the new
            // record's number.
            ++t.record_count;
            file_write_at(t.dbf, uint32_t(t.record_position(t.record_count)), record, kStructureRecord);
        }
        t.count_changed = true;
        stamp_date(d);
    });
    // The new table is closed even when writing a row failed, and the first failure is the one
    // raised.
    int closing = with_error_frame([&] { close_table(d); });
    if (failure) raise_error(failure);
    if (closing) raise_error(closing);
}

}  // namespace

void add_structure_tables(Module& m) {
    VerbTemplate create_syntax;
    // The FROM keyword is tried before the file name.
    create_syntax.clauses = make_template({kClauseFromName, kClauseFileName});
    m.verbs.push_back({verb::CREATE, create, nullptr, create_syntax});
    VerbTemplate copy_syntax;
    copy_syntax.clauses =
        make_template({kClauseFlagStructure, kClauseFlagExtended, kClauseToArray, kClauseToFile, kClauseFieldsList,
                       kClauseScope, kClauseFor, kClauseWhile, kClauseMemoCopy, kClauseDataFormat});
    m.verbs.push_back({verb::COPY, copy, extended_form, copy_syntax});
}

}  // namespace tarnic::tables
