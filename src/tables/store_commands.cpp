// SCATTER, GATHER and INSERT: records to memory variables and arrays and
// back, and a record put in between others.
#include "tables/store_commands.h"

#include <cstring>
#include <utility>
#include <vector>

#include "expr/evaluator.h"
#include "expr/value.h"
#include "language/clause_codes.h"
#include "language/clauses.h"
#include "language/error_numbers.h"
#include "language/errors.h"
#include "language/interpreter.h"
#include "language/module.h"
#include "language/variables.h"
#include "language/verbs.h"
#include "listings/output.h"
#include "memory/handles.h"
#include "startup/resources.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "startup/console.h"
#include "startup/settings.h"
#include "tables/file_layer.h"
#include "tables/record_loop.h"
#include "tables/fields.h"
#include "tables/memo.h"
#include "tables/tables_state.h"
#include "tables/work_area.h"

namespace tarnic::tables {

using expr::Value;

StoreState& store_state() { return tables_state().store; }

namespace {

constexpr MessageId kRecordNotInserted = msg_id(27, 91);
constexpr MessageId kAlreadyExists = msg_id(3, 24);  // " already exists, overwrite it?"

const ClauseReader& reader_of(const uint8_t* line) { return interp::interpreter().reader(line); }

// The fields a SCATTER or GATHER works on: those of the FIELDS list, or
// every field of the selected area; memo fields only with MEMO, picture
// fields never.
std::vector<FieldRef> fields_of(const ClauseReader& r, std::size_t fields_position, bool memos) {
    std::vector<FieldRef> out;
    auto take = [&](const FieldRef& f) {
        char type = table_of(area(f.area)).fields[std::size_t(f.field)].type;
        if (type == 'P' || (type == 'M' && !memos)) return;
        out.push_back(f);
    };
    if (r.has(fields_position)) {
        for (const uint8_t* code : r.expressions(fields_position)) take(field_of_target(code));
        return out;
    }
    const int n = current_area();
    const int count = table_of(area(n)).field_count;
    for (int i = 0; i < count; ++i) take({n, i});
    return out;
}

const FieldEntry& entry_of(const FieldRef& f) { return table_of(area(f.area)).fields[std::size_t(f.field)]; }

uint16_t name_of(const FieldRef& f) { return uint16_t(entry_of(f).name); }

// The name a TO array or FROM array clause gives.
uint16_t array_name(const ClauseReader& r, std::size_t position) {
    return uint16_t(vars::names().intern(vars::normal_name(read_text(r.clause(position) + 1))));
}

// The value SCATTER takes from a field: its own, or with BLANK the empty
// value of its type. A memo gives its text.
void scatter_value(const FieldRef& f, bool blank, Value& v) {
    const FieldEntry& e = entry_of(f);
    if (!blank) {
        read_field(area(f.area), e, v);
        if (v.type() == expr::Type::M) v.set_string(memo_text(v));
        return;
    }
    switch (e.type) {
        case 'N':
        case 'F':
            if (e.decimals == 0 && e.length <= 9)
                v.set_integer(0, e.length);
            else
                v.set_number(0, e.length, e.decimals);
            return;
        case 'D': v.set_date(0); return;
        case 'L': v.set_logical(false); return;
        case 'M': v.set_string(std::string_view()); return;
        default: v.set_string(std::string(e.length, ' ')); return;
    }
}

// SCATTER [FIELDS list] [MEMO] [BLANK] TO array | MEMVAR
enum ScatterPosition { kScatterFields, kScatterMemo, kScatterBlank, kScatterTarget };

void scatter_verb(const uint8_t* line) {
    const ClauseReader& r = reader_of(line);
    current_table_area();
    if (!r.has(kScatterTarget)) raise_error(err::SYNTAX_ERROR);
    const bool blank = r.has(kScatterBlank);
    const std::vector<FieldRef> fields = fields_of(r, kScatterFields, r.has(kScatterMemo));
    vars::Variables& vs = vars::variables();
    Value v;
    if (r.clause(kScatterTarget)[0] == uint8_t(clause::MEMVAR & 0xFF)) {
        for (const FieldRef& f : fields) {
            scatter_value(f, blank, v);
            vs.assign(name_of(f), v);
        }
        return;
    }
    const uint16_t name = array_name(r, kScatterTarget);
    int slot = vs.array_slot(name);
    if (slot < 0 || int(vs.slot(slot)->count()) < int(fields.size())) {
        if (fields.empty()) return;
        vs.dimension(name, int(fields.size()), 0);
        slot = vs.array_slot(name);
    }
    for (std::size_t k = 0; k < fields.size(); ++k) {
        scatter_value(fields[k], blank, v);
        const int idx[2] = {int(k + 1), 0};
        vs.store_element(slot, idx, 1, v);
    }
}

// GATHER FROM array | MEMVAR [FIELDS list] [MEMO]
enum GatherPosition { kGatherSource, kGatherFields, kGatherMemo };

void gather_store(const FieldRef& f, const Value& v) {
    // A memo field takes a string as the field store does; every other
    // pair goes through the conversion of copies.
    if (entry_of(f).type == 'M' && v.is_string()) return field_store(f.area, f.field, v);
    field_store_copy(f.area, f.field, v);
}

void gather_verb(const uint8_t* line) {
    const ClauseReader& r = reader_of(line);
    WorkArea& a = current_table_area();
    if (table_of(a).read_only) raise_error(err::READ_ONLY_FILE);
    if (!r.has(kGatherSource)) raise_error(err::SYNTAX_ERROR);
    tables_state().numeric_overflow = false;
    const std::vector<FieldRef> fields = fields_of(r, kGatherFields, r.has(kGatherMemo));
    for (const FieldRef& f : fields)
        if (area(f.area).eof) raise_error(err::END_OF_FILE);
    vars::Variables& vs = vars::variables();
    Value v;
    if (r.clause(kGatherSource)[0] == uint8_t(clause::MEMVAR & 0xFF)) {
        for (const FieldRef& f : fields) {
            const uint16_t name = name_of(f);
            if (!vs.exists(name) || vs.is_array(name)) continue;
            vs.read(name, v);
            gather_store(f, v);
        }
    } else {
        const uint16_t name = array_name(r, kGatherSource);
        if (!vs.exists(name)) raise_error(err::VARIABLE_NOT_FOUND);
        if (!vs.is_array(name)) raise_error(err::NOT_ARRAY);
        const std::size_t count = vs.slot(vs.array_slot(name))->count();
        for (std::size_t k = 0; k < fields.size() && k < count; ++k) {
            const Value subscript = Value::integer(int32_t(k + 1));
            vs.read_element(name, &subscript, 1, v);
            gather_store(fields[k], v);
        }
    }
    int areas[kWorkAreaCount] = {};
    for (const FieldRef& f : fields) areas[f.area] = 1;
    for (int i = 0; i < kWorkAreaCount; ++i)
        if (areas[i]) flush_record(i);
    if (tables_state().numeric_overflow) raise_error(err::NUMERIC_OVERFLOW);
}

// INSERT [BLANK] [BEFORE]
enum InsertPosition { kInsertBlank, kInsertBefore };

// The record just appended to the area is taken back before it was ever
// written: the count, the table's change marks and the indexes stay as
// they were, and the area returns to record `back_to`.
void discard_appended(int n, uint32_t back_to, bool modified, bool count_changed) {
    WorkArea& a = area(n);
    TableDescriptor& t = table_of(a);
    if (a.appended && a.dirty && a.recno == t.record_count) {
        --t.record_count;
        t.modified = modified;
        t.count_changed = count_changed;
        a.appended = a.dirty = false;
        a.recno = t.record_count + 1;
        a.eof = true;
    }
    go_record(n, back_to > t.record_count ? t.record_count + 1 : back_to);
}

void insert_verb(const uint8_t* line) {
    const ClauseReader& r = reader_of(line);
    const int n = current_area();
    WorkArea& a = current_table_area();
    TableDescriptor& t = table_of(a);
    if (t.read_only) raise_error(err::READ_ONLY_FILE);
    const bool blank = r.has(kInsertBlank);
    if (!blank && !store_state().record_entry) raise_error(err::FEATURE_NOT_AVAILABLE);
    flush_record(n);
    // Where the new record goes: before or after the current one, or at
    // the end of the table when an index is open or the area is at its end.
    const uint32_t stood_on = a.recno;
    uint32_t position = t.record_count + 1;
    if (!t.indexes && !a.eof && t.record_count > 0)
        position = r.has(kInsertBefore) ? std::max<uint32_t>(a.recno, 1) : a.recno + 1;
    // The buffer of the ripple is taken before anything changes.
    mem::Block buffer;
    if (position <= t.record_count) buffer = mem::Block::allocate(t.record_length);
    const bool modified = t.modified, count_changed = t.count_changed;
    append_blank(n);
    if (!blank) {
        bool entered = false;
        int failure = with_error_frame([&] { entered = store_state().record_entry(n); });
        if (failure || !entered) {
            discard_appended(n, stood_on, modified, count_changed);
            if (failure) raise_error(failure);
            if (settings().talk) listings::output_write(message_text(kRecordNotInserted));
            return;
        }
    }
    flush_record(n);
    const uint32_t last = t.record_count;
    if (position >= last) return;
    // The ripple: each record from the insertion position on is exchanged
    // with the buffer's content and written; the last goes to the record
    // just appended.
    mem::Lock held(buffer.get());
    uint8_t* carried = held.as<uint8_t>();
    std::memcpy(carried, a.record, t.record_length);
    for (uint32_t p = position; p <= last; ++p) {
        go_record(n, p);
        mark_dirty(n);
        for (uint32_t i = 0; i < t.record_length; ++i) std::swap(carried[i], a.record[i]);
        flush_record(n);
    }
    go_record(n, position);
}

// A name clause after its keyword: the name as written, or the string its
// expression gives.
std::string name_after(const ClauseReader& r, std::size_t position) {
    const uint8_t* b = r.body(position);
    if (b[0] == kTextLeader) return std::string(read_text(b));
    const std::size_t n = expression_code_length(b, r.clause(position) + r.length(position));
    std::size_t pos = 0;
    const Value v = expr::evaluator().evaluate(b, n, pos);
    if (!v.is_string()) raise_error(err::SYNTAX_ERROR);
    return std::string(platform::trim(v.text()));
}

// The memo field that a MEMO field clause names.
FieldRef memo_field_of(const ClauseReader& r, std::size_t position) {
    const FieldRef f = field_of_target(r.expression(position));
    if (entry_of(f).type != 'M') raise_error(err::NOT_MEMO_FIELD);
    return f;
}

// A file of the file layer, closed when the command ends.
class OpenFile {
public:
    explicit OpenFile(int n) : n_(n) {}
    ~OpenFile() {
        if (n_ >= 0) with_error_frame([&] { file_close(n_); });
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int get() const { return n_; }
    // Closes now, raising what the close met.
    void close() { file_close(std::exchange(n_, -1)); }

private:
    int n_;
};

// COPY MEMO field TO file [ADDITIVE]; the other forms of COPY are the
// copying commands'. The clause holds the field's code, then TO and the
// file (a name, or an expression that gives it), then ADDITIVE.
constexpr std::size_t kCopyMemo = 8;

bool copy_memo_form(const uint8_t* line) { return reader_of(line).has(kCopyMemo); }

void copy_memo_verb(const uint8_t* line) {
    const ClauseReader& r = reader_of(line);
    const uint8_t* p = r.body(kCopyMemo);
    const uint8_t* end = r.clause(kCopyMemo) + r.length(kCopyMemo);
    const FieldRef f = field_of_target(p);
    if (entry_of(f).type != 'M') raise_error(err::NOT_MEMO_FIELD);
    p += expression_code_length(p, end);
    if (p >= end || *p != uint8_t(clause::TO & 0xFF)) raise_error(err::SYNTAX_ERROR);
    ++p;
    std::string name;
    if (*p == kTextLeader) {
        name = std::string(read_text(p));
        p += 3 + name.size();
    } else {
        const std::size_t n = expression_code_length(p, end);
        std::size_t pos = 0;
        const Value v = expr::evaluator().evaluate(p, n, pos);
        if (!v.is_string()) raise_error(err::SYNTAX_ERROR);
        name = std::string(platform::trim(v.text()));
        p += n;
    }
    const bool additive = p < end && *p == uint8_t(clause::ADDITIVE & 0xFF);
    Value v;
    read_field(area(f.area), entry_of(f), v);
    const std::string text = memo_text(v);
    int n = -1;
    if (additive) n = file_open(name, kFileNoRaise);
    if (n < 0) {
        if (settings().safety && !additive && platform::file_exists(name) &&
            !console_ask(name + message_text(kAlreadyExists), false))
            return;
        n = file_create(name);
    }
    OpenFile file(n);
    file_write_at(n, file_length(n), text.data(), uint32_t(text.size()));
    file.close();
}

// APPEND MEMO field FROM file [OVERWRITE]; the other forms of APPEND are
// the core's and the copying commands'.
enum AppendPosition { kAppendIn = 1, kAppendMemo = 5, kAppendFrom = 6, kAppendOverwrite = 7 };

bool append_memo_form(const uint8_t* line) { return reader_of(line).has(kAppendMemo); }

void append_memo_verb(const uint8_t* line) {
    const ClauseReader& r = reader_of(line);
    InClause in(r, kAppendIn);
    WorkArea& a = current_table_area();
    if (table_of(a).read_only) raise_error(err::READ_ONLY_FILE);
    if (!r.has(kAppendFrom)) raise_error(err::SYNTAX_ERROR);
    const FieldRef f = memo_field_of(r, kAppendMemo);
    if (area(f.area).eof) raise_error(err::END_OF_FILE);
    const std::string name = name_after(r, kAppendFrom);
    Value v;
    {
        OpenFile file(file_open(name, kFileReadOnly | kFileNoRaise));
        if (file.get() < 0) raise_error(err::FILE_DOES_NOT_EXIST);
        const uint32_t length = file_length(file.get());
        if (length > expr::kMaxString) raise_error(err::INSUFFICIENT_MEMORY);
        std::string& bytes = v.bytes();
        bytes.resize(length);
        bytes.resize(file_read_at(file.get(), 0, bytes.data(), length));
        v.adopt_bytes();
        file.close();
    }
    field_store(f.area, f.field, v, !r.has(kAppendOverwrite));
    flush_record(f.area);
}

}  // namespace

void forget_locate(int n) {
    if (n >= 0 && n < kWorkAreaCount) store_state().locates[n] = SavedLocate{};
}

void add_store(Module& m) {
    VerbTemplate scatter;
    scatter.clauses = make_template(
        {kClauseFieldsList, kClauseFlagMemo, kClauseFlagBlank, kClauseArrayOrMemvarTo});
    m.verbs.push_back({verb::SCATTER, scatter_verb, nullptr, scatter});
    VerbTemplate gather;
    gather.clauses = make_template({kClauseArrayOrMemvarFrom, kClauseFieldsList, kClauseFlagMemo});
    m.verbs.push_back({verb::GATHER, gather_verb, nullptr, gather});
    VerbTemplate insert;
    insert.clauses = make_template({kClauseFlagBlank, kClauseFlagBefore});
    m.verbs.push_back({verb::INSERT, insert_verb, nullptr, insert});
    m.verbs.push_back({verb::COPY, copy_memo_verb, copy_memo_form});
    m.verbs.push_back({verb::APPEND, append_memo_verb, append_memo_form});
    add_locate(m);
}

}  // namespace tarnic::tables
