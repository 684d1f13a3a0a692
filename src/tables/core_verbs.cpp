// The commands and functions of table files, work areas and fields: USE,
// SELECT, GO, SKIP, APPEND BLANK, DELETE, RECALL, REPLACE and RECNO(),
// EOF(), ALIAS() and the like.
#include "tables/core.h"

#include <cstdint>

#include "expr/dates.h"
#include "expr/evaluator.h"
#include "language/clause_codes.h"
#include "language/clauses.h"
#include "language/error_numbers.h"
#include "language/errors.h"
#include "language/interpreter.h"
#include "language/keywords.h"
#include "language/module.h"
#include "language/variables.h"
#include "language/verbs.h"
#include "listings/output.h"
#include "platform/bytes.h"
#include "startup/format.h"
#include "startup/resources.h"
#include "startup/settings.h"
#include "tables/fields.h"
#include "tables/file_layer.h"
#include "tables/record_loop.h"
#include "tables/records.h"
#include "tables/relations.h"
#include "tables/tables_state.h"
#include "tables/work_area.h"

namespace tarnic::tables {

using expr::CallArgs;
using expr::Value;

namespace {

// "\n%s: Record No. %ld"
constexpr MessageId kRecordNumberTalk = msg_id(27, 0);

const ClauseReader& reader_of(const uint8_t* line) { return interp::interpreter().reader(line); }

// The value of the expression of clause `position`.
const Value& clause_value(const ClauseReader& r, std::size_t position) {
    const uint8_t* e = r.expression(position);
    if (!e) raise_error(err::SYNTAX_ERROR);
    std::size_t n = expression_code_length(e, r.clause(position) + r.length(position));
    if (!n) raise_error(err::SYNTAX_ERROR);
    return expr::evaluator().evaluate_kept(e, n);
}

// A name clause: its text, or the string its expression gives.
std::string clause_name(const ClauseReader& r, std::size_t position) {
    const uint8_t* b = r.clause(position);
    if (r.kind(position) != kClauseFileName) ++b;  // after the keyword byte
    if (b[0] == kTextLeader) return std::string(read_text(b));
    std::size_t n = expression_code_length(b, r.clause(position) + r.length(position));
    std::size_t pos = 0;
    Value v = expr::evaluator().evaluate(b, n, pos);
    if (!v.is_string()) raise_error(err::SYNTAX_ERROR);
    return std::string(platform::trim(v.text()));
}

// The IN clause (record_loop.h).
using InArea = InClause;

void talk_record_number(const WorkArea& a) {
    listings::output_write(format_message(message_text(kRecordNumberTalk), {alias_text(a), long(a.recno)}));
}

// USE [file | ?] [ALIAS name] [AGAIN] [NOUPDATE] [EXCLUSIVE | SHARED]
// [INDEX files] [ORDER ...] [IN area]
enum UsePosition { kUseAlias, kUseAgain, kUseNoUpdate, kUseShare, kUseIndex, kUseOrder, kUseIn, kUseFile };

void use_verb(const uint8_t* line) {
    ClauseReader r(line);
    int n = current_area();
    if (r.has(kUseIn)) {
        n = area_of_code(r.expression(kUseIn));
        if (n == 0) {
            n = lowest_free_area();
            if (n < 0) raise_error(err::CANNOT_ACCESS_SELECTED_DATABASE);
        }
    }
    close_area(n);
    if (!r.has(kUseFile)) return;
    std::string file = clause_name(r, kUseFile);
    // The file picker is the screen's; until it is built "?" opens nothing.
    if (file == "?") raise_error(err::FEATURE_NOT_AVAILABLE);
    std::string alias = r.has(kUseAlias) ? clause_name(r, kUseAlias) : std::string();
    unsigned mode = kTableExclusive | kTableStructuralCdx;
    if (r.has(kUseNoUpdate)) mode |= kTableReadOnly;
    if (r.has(kUseAgain)) mode |= kTableAgain;
    use_table(n, file, alias, mode);
    if (r.has(kUseIndex)) {
        if (!index_hooks().use_index) raise_error(err::FEATURE_NOT_AVAILABLE);
        index_hooks().use_index(n, r.clause(kUseIndex));
    }
    if (r.has(kUseOrder)) {
        if (!index_hooks().use_order) raise_error(err::FEATURE_NOT_AVAILABLE);
        index_hooks().use_order(n, r.clause(kUseOrder));
    }
}

// SELECT n | letter | alias | (expression)
void select_verb(const uint8_t* line) {
    const ClauseReader& r = reader_of(line);
    if (!r.has(0)) raise_error(err::SYNTAX_ERROR);
    int n = area_of_code(r.expression(0));
    if (n == 0) {
        n = lowest_free_area();
        if (n < 0) raise_error(err::CANNOT_ACCESS_SELECTED_DATABASE);
    }
    select_area(n);
}

// GO [RECORD] TOP | BOTTOM | n [IN area]
void go_verb(const uint8_t* line) {
    const ClauseReader& r = reader_of(line);
    InArea in(r, 2);
    int n = current_area();
    WorkArea& a = current_table_area();
    if (!r.has(1)) raise_error(err::SYNTAX_ERROR);
    const uint8_t* target = r.clause(1);
    if (target[0] == clause::byte_of(clause::TOP)) {
        go_top(n);
    } else if (target[0] == clause::byte_of(clause::BOTTOM)) {
        go_bottom(n);
    } else {
        const Value& v = clause_value(r, 1);
        if (!v.is_numeric()) raise_error(err::SYNTAX_ERROR);
        double d = v.as_double();
        if (!(d >= 1 && d <= double(table_of(a).record_count))) raise_error(err::RECORD_OUT_OF_RANGE);
        go_record(n, uint32_t(d));
        a.bof = a.eof = false;
        if (settings().talk && settings().compatible) talk_record_number(a);
    }
}

// SKIP [n] [IN area]
void skip_verb(const uint8_t* line) {
    const ClauseReader& r = reader_of(line);
    InArea in(r, 1);
    int n = current_area();
    WorkArea& a = current_table_area();
    int32_t by = 1;
    if (r.has(0)) {
        const Value& v = clause_value(r, 0);
        if (!v.is_numeric()) raise_error(err::SYNTAX_ERROR);
        double d = v.as_double();
        by = d >= 2147483647.0 ? 2147483647 : d <= -2147483647.0 ? -2147483647 : int32_t(d);
    }
    bool was_eof = a.eof, was_bof = a.bof;
    skip(n, by);
    if (was_eof && a.eof && by > 0) {
        // On an empty table GO TOP leaves BOF and EOF set; the first SKIP
        // after it only leaves the top, as a SKIP that reaches the end does.
        if (!was_bof) raise_error(err::END_OF_FILE);
        a.bof = false;
    }
    if (was_bof && a.bof && by < 0) raise_error(err::BEGINNING_OF_FILE);
    if (settings().talk) talk_record_number(a);
}

// APPEND BLANK [IN area]; the other forms of APPEND are still to come.
void append_verb(const uint8_t* line) {
    const ClauseReader& r = reader_of(line);
    for (std::size_t i = 2; i < r.positions(); ++i)
        if (r.has(i)) raise_error(err::FEATURE_NOT_AVAILABLE);  // APPEND FROM and the like
    if (!r.has(0)) raise_error(err::FEATURE_NOT_AVAILABLE);
    InArea in(r, 1);
    append_blank(current_area());
}

// DELETE and RECALL of the current record. The scoped forms run the
// record loop (its scope, FOR and WHILE), which calls set_deletion() for
// each record.
void deletion_verb(const uint8_t* line, bool deleted) {
    const ClauseReader& r = reader_of(line);
    if (r.positions() > 5 && r.has(5)) raise_error(err::FEATURE_NOT_AVAILABLE);  // DELETE FILE, TAG ...
    InArea in(r, 4);
    if (r.has(0) || r.has(1) || r.has(2) || r.has(3)) return change_deletion_in_scope(r, deleted);
    set_deletion(current_area(), deleted);
}

}  // namespace

void replace_current(const ClauseReader& r, std::size_t position) {
    const uint8_t* p = r.clause(position);
    const uint8_t* end = p + r.length(position);
    int areas[kWorkAreaCount];
    int touched = 0;
    while (p < end) {
        std::size_t tn = expression_code_length(p, end);
        if (tn == 0 || p + tn >= end || p[tn] != clause::byte_of(clause::WITH)) raise_error(err::SYNTAX_ERROR);
        FieldRef f = field_of_target(p, tn);
        // Another area at its end has no record to write into: storing
        // there would append one.
        if (f.area != current_area() && area(f.area).eof) raise_error(err::END_OF_FILE);
        p += tn + 1;  // the WITH byte
        std::size_t vn = expression_code_length(p, end);
        if (vn == 0) raise_error(err::SYNTAX_ERROR);
        const Value& v = expr::evaluator().evaluate_kept(p, vn);
        p += vn;
        bool additive = p < end && *p == clause::byte_of(clause::ADDITIVE);
        if (additive) ++p;
        field_store(f.area, f.field, v, additive);
        bool seen = false;
        for (int i = 0; i < touched; ++i) seen = seen || areas[i] == f.area;
        if (!seen && touched < kWorkAreaCount) areas[touched++] = f.area;
        if (p < end && *p == clause::byte_of(kOpComma)) ++p;
    }
    for (int i = 0; i < touched; ++i) flush_record(areas[i]);
}

namespace {

// REPLACE field WITH value [ADDITIVE] [, ...] [scope] [FOR] [WHILE] [IN]
void replace_verb(const uint8_t* line) {
    const ClauseReader& r = reader_of(line);
    InArea in(r, 5);
    WorkArea& a = current_table_area();
    if (table_of(a).read_only) raise_error(err::READ_ONLY_FILE);
    // The record loop (the current record alone without a scope) calls
    // replace_current() for each record.
    replace_in_scope(r);
}

// ---------------------------------------------------------------------------
// Functions.

// The work area an optional argument names (the selected one without),
// -1 for an alias that no area has.
int area_argument(CallArgs& a, int i) {
    if (a.count() <= i) return current_area();
    Value& v = a[i];
    if (v.is_string()) {
        int n = -1;
        if (with_error_frame([&] { n = area_of_name(v.text()); })) return -1;
        return n == 0 ? current_area() : n;
    }
    int n = area_of(v);
    return n == 0 ? current_area() : n;
}

// The area of the argument when it has a table, else nullptr.
WorkArea* used_area(CallArgs& a, int i) {
    int n = area_argument(a, i);
    if (n < 0) raise_error(err::ALIAS_NOT_FOUND);
    reposition_if_stale(n);
    WorkArea& w = area(n);
    return w.in_use ? &w : nullptr;
}

void set_number(CallArgs& a, int64_t n) {
    if (n >= INT32_MIN && n <= INT32_MAX)
        a.result().set_integer(int32_t(n));
    else
        a.result().set_number(double(n), 10, 0);
}

expr::FunctionList core_functions() {
    expr::FunctionList fns;
    fns.add("RECNO", [](CallArgs& a) {
        WorkArea* w = used_area(a, 0);
        set_number(a, w ? w->recno : 0);
    });
    fns.add("RECCOUNT", [](CallArgs& a) {
        WorkArea* w = used_area(a, 0);
        set_number(a, w ? table_of(*w).record_count : 0);
    });
    fns.add("RECSIZE", [](CallArgs& a) {
        WorkArea* w = used_area(a, 0);
        set_number(a, w ? table_of(*w).record_length : 0);
    });
    fns.add("HEADER", [](CallArgs& a) {
        WorkArea* w = used_area(a, 0);
        set_number(a, w ? table_of(*w).header_length : 0);
    });
    fns.add("FCOUNT", [](CallArgs& a) {
        WorkArea* w = used_area(a, 0);
        set_number(a, w ? table_of(*w).field_count : 0);
    });
    fns.add("LUPDATE", [](CallArgs& a) {
        WorkArea* w = used_area(a, 0);
        int32_t day = 0;
        if (w) {
            const TableDescriptor& t = table_of(*w);
            day = expr::julian_day(update_year(t), t.month, t.day);
        }
        a.result().set_date(day);
    });
    fns.add("DELETED", [](CallArgs& a) {
        WorkArea* w = used_area(a, 0);
        a.result().set_logical(w && w->record[0] == '*');
    });
    fns.add("EOF", [](CallArgs& a) {
        WorkArea* w = used_area(a, 0);
        a.result().set_logical(w && w->eof);
    });
    fns.add("BOF", [](CallArgs& a) {
        WorkArea* w = used_area(a, 0);
        a.result().set_logical(w && w->bof);
    });
    fns.add("FOUND", [](CallArgs& a) {
        WorkArea* w = used_area(a, 0);
        a.result().set_logical(w && w->found);
    });
    fns.add("SELECT", [](CallArgs& a) { set_number(a, current_area()); });
    fns.add("USED", [](CallArgs& a) {
        int n = area_argument(a, 0);
        a.result().set_logical(n >= 0 && area(n).in_use);
    });
    fns.add("ALIAS", [](CallArgs& a) {
        WorkArea* w = used_area(a, 0);
        a.set_string(w ? alias_text(*w) : std::string());
    });
    fns.add("DBF", [](CallArgs& a) {
        WorkArea* w = used_area(a, 0);
        a.set_string(w ? platform::upper_ascii(file_name(table_of(*w).dbf)) : std::string());
    });
    // FIELD(n [, area]): the name of field n, "" beyond the last.
    fns.add("FIELDS", [](CallArgs& a) {
        int n = a.int_arg(0, INT32_MIN, INT32_MAX, err::INVALID_FUNCTION_ARGUMENT);
        WorkArea* w = used_area(a, 1);
        std::string name;
        if (w && n >= 1 && n <= table_of(*w).field_count)
            name = vars::names().text(uint16_t(table_of(*w).fields[std::size_t(n - 1)].name));
        a.set_string(name);
    });
    return fns;
}

void close_everything() { with_error_frame([] { close_all_areas(); }); }

// CLOSE DATABASES: the lines of CLOSE whose kept text is that one word;
// the other forms of CLOSE belong to their own parts.
bool close_databases_form(const uint8_t* line) {
    if (line[1] != kTextLeader) return false;
    std::string word = platform::upper_ascii(platform::trim(read_text(line + 1)));
    return keyword_matches(word, "DATABASES");
}

void close_databases(const uint8_t*) {
    close_all_areas();
    select_area(1);
}

}  // namespace

void add_core(Module& m) {
    m.verbs.push_back({verb::USE, use_verb});
    m.verbs.push_back({verb::SELECT, select_verb});
    m.verbs.push_back({verb::GOTO, go_verb});
    m.verbs.push_back({verb::SKIP, skip_verb});
    m.verbs.push_back({verb::APPEND, append_verb});
    m.verbs.push_back({verb::DELETE, [](const uint8_t* line) { deletion_verb(line, true); }});
    m.verbs.push_back({verb::RECALL, [](const uint8_t* line) { deletion_verb(line, false); }});
    m.verbs.push_back({verb::REPLACE, replace_verb});
    m.verbs.push_back({verb::CLOSE, close_databases, close_databases_form});
    m.functions.add_all(core_functions());
    m.resolvers.push_back({expr::kFieldLayer, []() -> expr::NameResolver& { return field_resolver(); }});
    static TableWorkAreas scan_areas;  // holds nothing: it asks the current state
    m.work_areas = &scan_areas;
    auto previous = m.shutdown;
    m.shutdown = [previous] {
        close_everything();
        if (previous) previous();
    };
}

}  // namespace tarnic::tables
