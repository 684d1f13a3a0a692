/*
 * Moves values between table records and the elements of an existing array, in both directions,
 * for the COPY and APPEND lines that name one. Each direction first resolves the array's shape and
 * the fields that take part, then pairs the k-th field with column k + 1 until either runs out.
 * Copying out lets a record loop choose the records and stops when the array is full. Adding
 * appends a blank record for each row, fills it, and either writes it or takes it back through
 * discard_appended, which restores the count and change marks saved before the append.
 */
#include "tables/array_copy.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "expr/evaluator.h"
#include "expr/opcodes.h"
#include "language/clauses.h"
#include "language/errors.h"
#include "language/interpreter.h"
#include "language/module.h"
#include "language/variables.h"
#include "language/verbs.h"
#include "platform/bytes.h"
#include "startup/resources.h"
#include "tables/fields.h"
#include "tables/record_counter.h"
#include "tables/record_loop.h"
#include "tables/records_texts.h"
#include "tables/table_file.h"
#include "tables/tables_state.h"
#include "tables/work_area.h"

namespace tarnic::tables {

namespace {

using expr::Value;

constexpr MessageId kMsgRecordsAdded = msg_id(27, 63);  // "records added"

// Positions of APPEND's template and of COPY's.
enum AppendPosition : std::size_t {
    kAppendBlank, kAppendIn, kAppendArray, kAppendFor, kAppendFields, kAppendMemo, kAppendFrom, kAppendOverwrite,
    kAppendWhile, kAppendFormat
};
enum CopyPosition : std::size_t {
    kCopyStructure, kCopyExtended, kCopyArray, kCopyTo, kCopyFields, kCopyScope, kCopyFor, kCopyWhile, kCopyMemo,
    kCopyFormat
};

// The array a line names, with its shape: rows and columns of a
// two-dimensional array, or the elements of a one-dimensional one (a
// single row of `columns` elements). A name that is no array is "Variable
// not found.".
struct Shape {
    uint16_t name = 0;
    int rows = 1, columns = 0;
    bool two = false;
};

// The name starts after the clause's first byte. A column count of zero marks a one-dimensional
// array: 5 elements give rows 1 and columns 5, while a 3 by 2 array gives rows 3 and columns 2.
Shape array_shape(const uint8_t* clause) {
    Shape s;
    s.name = vars::names().intern(read_text(clause + 1));
    auto& V = vars::variables();
    const int slot = V.array_slot(s.name);
    if (slot < 0) raise_error(err::VARIABLE_NOT_FOUND);
    const auto a = V.slot(slot);
    s.two = a->cols() != 0;
    s.rows = s.two ? a->rows() : 1;
    s.columns = s.two ? a->cols() : a->count();
    return s;
}

// The subscripts of element (row, column) of the array, 1-based.
void subscripts(int row, int column, const Shape& s, Value out[2]) {
    // For a one-dimensional array only out[0] counts, as the caller then passes one subscript;
    // out[1] is filled regardless.
    out[0] = Value::integer(s.two ? row : column);
    out[1] = Value::integer(column);
}

// The fields of a FIELDS list (names of the current table's fields), or
// every field; memo and picture fields take no column.
std::vector<int> field_list(const ClauseReader& r, std::size_t position, int area_number) {
    const TableDescriptor& t = table_of(area(area_number));
    std::vector<int> fields;
    auto take = [&](int f) {
        const char type = t.fields[std::size_t(f)].type;
        // A memo or picture field named in the list is dropped without an error, and the next
        // field moves up into its column.
        if (type != 'M' && type != 'P') fields.push_back(f);
    };
    if (!r.has(position)) {
        for (int i = 0; i < t.field_count; ++i) take(i);
        return fields;
    }
    const uint8_t* end = r.clause(position) + r.length(position);
    for (const uint8_t* e : r.expressions(position)) {
        const std::size_t n = expression_code_length(e, end);
        // Field numbers are 1-based here, so 0 means unresolved. An item that is not a lone name
        // or field number of this area leaves f at 0 and raises the error below.
        int f = 0;
        if (n == 5 && e[1] == expr::kXName) f = t.field_number(platform::get16(e + 2));
        else if (n == 5 && e[1] == expr::kXFieldNumber && (e[2] == 0 || e[2] == area_number)) f = e[3];
        if (f < 1 || f > t.field_count) raise_error(err::VARIABLE_NOT_FOUND);
        take(f - 1);
    }
    return fields;
}

// COPY TO ARRAY name [FIELDS list] [scope] [FOR] [WHILE].
void copy_to_array(const uint8_t* line) {
    ClauseReader r(line);
    if (r.has(kCopyStructure) || r.has(kCopyExtended) || r.has(kCopyTo) || r.has(kCopyMemo) || r.has(kCopyFormat))
        raise_error(err::SYNTAX_ERROR);
    const int n = current_area();
    current_table_area();
    const Shape shape = array_shape(r.clause(kCopyArray));
    const std::vector<int> fields = field_list(r, kCopyFields, n);
    RecordCounter& counter = record_counter();
    counter.show(message_text(kMsgRecordsCopied));
    RecordLoop loop(n, ScopeClauses::read(r, int(kCopyScope), int(kCopyFor), int(kCopyWhile)));
    auto& V = vars::variables();
    int row = 0;
    Value v;
    for (bool more = loop.scope_begin(ScopeDefault::All); more; more = loop.scope_next()) {
        ++row;
        for (std::size_t k = 0; k < fields.size() && int(k) < shape.columns; ++k) {
            read_field(n, fields[k], v);
            // The slot is looked up again for each element instead of being kept from array_shape,
            // so a name that has stopped being an array raises an error.
            const int slot = V.array_slot(shape.name);
            if (slot < 0) raise_error(err::VARIABLE_NOT_FOUND);
            // The second field of the third record goes to {3, 2} in a two-dimensional array; in a
            // one-dimensional one it goes to element 2, and the second subscript is not counted.
            const int idx[2] = {shape.two ? row : int(k) + 1, int(k) + 1};
            V.store_element(slot, idx, shape.two ? 2 : 1, v);
        }
        counter.tick();
        // Leaving before scope_next keeps the loop from moving on once the array is full; a
        // one-dimensional array stops after one record. Rows beyond the last record copied keep
        // their old values.
        if (row == shape.rows) break;
    }
    counter.finish();
}

// APPEND FROM ARRAY name [FOR condition] [FIELDS list].
void append_from_array(const uint8_t* line) {
    ClauseReader r(line);
    if (r.has(kAppendBlank) || r.has(kAppendFrom) || r.has(kAppendOverwrite) || r.has(kAppendWhile) ||
        r.has(kAppendFormat))
        raise_error(err::SYNTAX_ERROR);  // a scope among them
    // Made before current_area() is asked, so that n is the area with the IN clause applied.
    InClause in(r, kAppendIn);
    const int n = current_area();
    TableDescriptor& t = table_of(current_table_area());
    if (t.read_only) raise_error(err::READ_ONLY_FILE);
    const Shape shape = array_shape(r.clause(kAppendArray));
    const uint8_t* condition = r.has(kAppendFor) ? r.expression(kAppendFor) : nullptr;
    const std::size_t condition_length =
        condition ? expression_code_length(condition, r.clause(kAppendFor) + r.length(kAppendFor)) : 0;
    auto holds = [&] {
        const Value& v = expr::evaluator().evaluate_kept(condition, condition_length);
        if (v.type() != expr::Type::L) raise_error(err::FOR_WHILE_NOT_LOGICAL);
        return v.truth();
    };
    // A trial run whose answer is dropped: a condition that fails or is not logical raises its
    // error before any record is appended.
    if (condition) holds();
    std::vector<int> fields;
    for (int f : field_list(r, kAppendFields, n)) {
        const char type = t.fields[std::size_t(f)].type;
        if (type == 'C' || type == 'D' || type == 'F' || type == 'L' || type == 'N') fields.push_back(f);
    }
    tables_state().numeric_overflow = false;
    RecordCounter& counter = record_counter();
    counter.show(message_text(kMsgRecordsAdded));
    auto& V = vars::variables();
    Value v, at[2];
    for (int row = 1; row <= shape.rows; ++row) {
        // Saved before append_blank, for discard_appended to put back.
        const bool modified = t.modified, count_changed = t.count_changed;
        append_blank(n);
        bool keep = true;
        try {
            for (std::size_t k = 0; k < fields.size() && int(k) < shape.columns; ++k) {
                subscripts(row, int(k) + 1, shape, at);
                V.read_element(shape.name, at, shape.two ? 2 : 1, v);
                field_store_copy(n, fields[k], v);
            }
            // Tested after the fields are stored, because the condition is about the new record's
            // values.
            keep = !condition || holds();
        } catch (...) {
            // A row that fails is not half added.
            discard_appended(n, modified, count_changed);
            throw;
        }
        if (keep) {
            flush_record(n);
            counter.tick();
        } else {
            discard_appended(n, modified, count_changed);
        }
        // Polled between rows, when the record has been either written or taken back.
        poll_escape();
    }
    counter.finish();
    // Raised only after the last row, so an overflow does not stop the copy and the rows already
    // added stay.
    if (tables_state().numeric_overflow) raise_error(err::NUMERIC_OVERFLOW);
}

// The forms are told apart by the reader the interpreter keeps for a
// program line, so that APPEND BLANK in a loop decodes its line once.
bool names_an_array_to(const uint8_t* line) { return interp::interpreter().reader(line).has(kCopyArray); }
bool names_an_array_from(const uint8_t* line) { return interp::interpreter().reader(line).has(kAppendArray); }

}  // namespace

void discard_appended(int n, bool modified, bool count_changed) {
    WorkArea& a = area(n);
    TableDescriptor& t = table_of(a);
    // Acts only while the record is the last one, newly appended and still unwritten; otherwise
    // nothing changes.
    if (!(a.appended && a.dirty && a.recno == t.record_count)) return;
    --t.record_count;
    // Put back instead of cleared, since earlier changes to the table may already have set them.
    t.modified = modified;
    t.count_changed = count_changed;
    a.appended = a.dirty = false;
    // With 10 records before the append, the count returns from 11 to 10 and the area stands at
    // 11, at end of file.
    a.recno = t.record_count + 1;
    a.eof = true;
    std::fill(a.record, a.record + t.record_length, uint8_t(' '));
}

void add_array_copy(Module& m) {
    // The third member is the test that limits each entry to lines with an array clause.
    m.verbs.push_back({verb::COPY, copy_to_array, names_an_array_to});
    m.verbs.push_back({verb::APPEND, append_from_array, names_an_array_from});
}

}  // namespace tarnic::tables
