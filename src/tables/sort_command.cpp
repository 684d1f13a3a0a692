// SORT TO file ON field [/A] [/C] [/D] {, field ...} [ASCENDING | DESCENDING]
// [scope] [FOR condition] [WHILE condition] [FIELDS list]: the records of
// the current table, in the order of the key fields, into a new table.
//
// Each sort entry is the target record (the deletion flag, then the fields
// of the FIELDS list taken from the current records) followed by the key
// parts: a numeric key for N and F fields, the upper-cased bytes of a C
// field with /C, the raw bytes of any other field, every byte inverted for
// a descending part. A single raw ascending key on a field the target
// keeps needs no key part: the field's place in the target record is the
// key stretch.
#include "tables/sort_command.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "expr/evaluator.h"
#include "language/clauses.h"
#include "language/errors.h"
#include "language/interpreter.h"
#include "language/module.h"
#include "listings/output.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "startup/console.h"
#include "startup/format.h"
#include "startup/resources.h"
#include "startup/settings.h"
#include "tables/external_sort.h"
#include "tables/fields.h"
#include "tables/file_layer.h"
#include "tables/file_types.h"
#include "tables/memo_copy.h"
#include "tables/numeric_key.h"
#include "tables/record_loop.h"
#include "tables/record_counter.h"
#include "tables/table_file.h"
#include "tables/work_area.h"

namespace tarnic::tables {

namespace {

constexpr MessageId kMsgRecordsRead = msg_id(3, 20);     // "records read"
constexpr MessageId kMsgRecordsSorted = msg_id(3, 21);   // "+records sorted"
constexpr MessageId kMsgSortComplete = msg_id(3, 23);    // "-record sort complete."
constexpr MessageId kMsgAlreadyExists = msg_id(3, 24);   // " already exists, overwrite it?"

// Positions of SORT's template.
enum SortPosition { kSortTo, kSortOn, kSortOrder, kSortScope, kSortFor, kSortWhile, kSortFields };

const uint8_t* clause_end(const ClauseReader& r, std::size_t position) {
    return r.clause(position) + r.length(position);
}

// The file name of the TO clause: its text, or the string its expression
// gives.
std::string target_name(const ClauseReader& r) {
    const uint8_t* b = r.body(kSortTo);
    if (b[0] == kTextLeader) return std::string(read_text(b));
    std::size_t n = expression_code_length(b, clause_end(r, kSortTo));
    if (!n) raise_error(err::SYNTAX_ERROR);
    const expr::Value& v = expr::evaluator().evaluate_kept(b, n);
    if (!v.is_string()) raise_error(err::SYNTAX_ERROR);
    return std::string(platform::trim(v.text()));
}

// A field of the target and where its bytes come from.
struct TargetField {
    int area;
    int field;
    uint16_t offset;  // in the source record
    uint8_t length;
    char type;
};

// A key part: where its bytes come from and how they are made.
struct KeyPart {
    int area;
    int field;
    uint16_t offset;
    uint8_t length;  // bytes in the entry
    bool numeric;
    bool no_case;
    bool descending;
};

// The target table while SORT writes it: closed and deleted unless the
// sort came to its end.
class Target {
public:
    ~Target() { discard(); }
    // Closes the table and deletes its files.
    void discard() {
        if (descriptor_ < 0) return;
        try {
            TableDescriptor& t = table(descriptor_);
            file_discard(t.dbf, false);
            if (t.memo >= 0) file_discard(t.memo, false);
            t.count_changed = false;
            with_error_frame([&] { close_table(descriptor_); });
            platform::delete_file(name_);
            if (!memo_name_.empty()) platform::delete_file(memo_name_);
        } catch (...) {
        }
        descriptor_ = -1;
    }
    void create(std::vector<FieldEntry> fields, const std::string& name) {
        const int d = free_descriptor();
        if (d < 0) raise_error(err::TOO_MANY_FILES);
        TableDescriptor& t = table(d);
        t.fields = std::move(fields);
        create_table(d, name, static_cast<uint32_t>(settings().blocksize), true);
        descriptor_ = d;
        name_ = file_name(t.dbf);
        if (t.memo >= 0) memo_name_ = file_name(t.memo);
        file_set_bulk(t.dbf, true);
        if (t.memo >= 0) file_set_bulk(t.memo, true);
        file_seek(t.dbf, t.header_length);
    }
    // Closes the table with its record count and the date written: it
    // stays.
    void keep() {
        const int d = descriptor_;
        descriptor_ = -1;
        stamp_date(d);
        close_table(d);
    }
    TableDescriptor& table_descriptor() { return table(descriptor_); }

private:
    int descriptor_ = -1;
    std::string name_, memo_name_;
};

// Bulk mode on the source table for the command's length.
class BulkSource {
public:
    explicit BulkSource(const TableDescriptor& t) : file_(t.dbf) { file_set_bulk(file_, true); }
    ~BulkSource() {
        try {
            file_set_bulk(file_, false);
        } catch (...) {
        }
    }

private:
    int file_;
};

bool memo_type(char type) { return type == 'M' || type == 'P'; }

void write_console_line(const std::string& text) {
    listings::OutputSink* sink = listings::output_sink(listings::Stream::Console);
    if (!sink || !sink->active()) return;
    sink->new_line();
    sink->write(text);
}

void sort_verb(const uint8_t* line) {
    const ClauseReader& r = interp::interpreter().reader(line);
    WorkArea& source = current_table_area();
    const int source_area = current_area();
    if (!r.has(kSortTo) || !r.has(kSortOn)) raise_error(err::SYNTAX_ERROR);
    const TableDescriptor& st = table_of(source);

    // The target's fields.
    std::vector<TargetField> fields;
    auto add_field = [&](int a, int f) {
        const FieldEntry& e = table_of(area(a)).fields[static_cast<size_t>(f)];
        fields.push_back({a, f, e.offset, e.length, e.type});
    };
    if (r.has(kSortFields)) {
        const uint8_t* p = r.body(kSortFields);
        const uint8_t* end = clause_end(r, kSortFields);
        while (p < end) {
            std::size_t n = expression_code_length(p, end);
            if (!n) raise_error(err::SYNTAX_ERROR);
            FieldRef f = field_of_target(p);
            add_field(f.area, f.field);
            p += n;
            if (p < end && *p == clause::byte_of(kOpComma)) ++p;
        }
    } else {
        for (int f = 0; f < st.field_count; ++f) add_field(source_area, f);
    }
    uint32_t record_length = 1;
    for (const TargetField& f : fields) record_length += f.length;

    // The key parts.
    const bool descending_default = r.has(kSortOrder) && r.clause(kSortOrder)[0] == clause::byte_of(clause::DESCENDING);
    std::vector<KeyPart> keys;
    uint32_t key_length = 0;
    {
        const uint8_t* p = r.body(kSortOn);
        const uint8_t* end = clause_end(r, kSortOn);
        while (p < end) {
            std::size_t n = expression_code_length(p, end);
            if (!n || p + n >= end) raise_error(err::SYNTAX_ERROR);
            FieldRef f = field_of_target(p);
            const uint8_t flags = p[n];
            p += n + 1;
            if (p < end && *p == clause::byte_of(kOpComma)) ++p;
            const FieldEntry& e = table_of(area(f.area)).fields[static_cast<size_t>(f.field)];
            if (memo_type(e.type)) raise_error(err::MEMO_FIELD_OPERATION);
            KeyPart k{f.area, f.field, e.offset, e.length, false, false, descending_default};
            if (flags & kSortKeyAscending) k.descending = false;
            if (flags & kSortKeyDescending) k.descending = true;
            k.numeric = e.type == 'N' || e.type == 'F';
            if (k.numeric) k.length = kNumericKeyLength;
            k.no_case = e.type == 'C' && (flags & kSortKeyNoCase);
            keys.push_back(k);
            key_length += k.length;
        }
    }
    // One raw ascending key on a field the target keeps: the key stretch is
    // that field in the target record.
    uint32_t key_offset = record_length;
    if (keys.size() == 1 && !keys[0].numeric && !keys[0].no_case && !keys[0].descending) {
        uint32_t at = 1;
        for (const TargetField& f : fields) {
            if (f.area == source_area && f.area == keys[0].area && f.field == keys[0].field) {
                key_offset = at;
                key_length = f.length;
                keys.clear();
                break;
            }
            at += f.length;
        }
    }

    // The target file.
    std::string name =
        platform::add_default_extension(platform::upper_ascii(target_name(r)), file_type_extension(kTypeDBF));
    if (settings().safety) {
        if (file_is_open(name)) {
            write_console_line(error_message(err::FILE_IN_USE));
            return;
        }
        if (platform::file_exists(name) && !console_ask(name + message_text(kMsgAlreadyExists), false)) return;
    }

    RecordLoop walk(source_area, ScopeClauses::read(r, kSortScope, kSortFor, kSortWhile));
    RecordCounter& counter = record_counter();
    counter.show(message_text(kMsgRecordsRead));

    std::vector<FieldEntry> entries;
    for (const TargetField& f : fields) {
        FieldEntry e = table_of(area(f.area)).fields[static_cast<size_t>(f.field)];
        e.flags = 3;
        entries.push_back(e);
    }
    Target target;
    target.create(std::move(entries), name);
    BulkSource bulk(st);

    // Memo fields: their data is copied into the target's memo file as
    // each record is written.
    std::vector<MemoPlace> memo_sources;
    bool has_memo = false;
    for (const TargetField& f : fields) {
        const TableDescriptor& t = table_of(area(f.area));
        memo_sources.push_back({t.memo, t.memo_block_size, t.dbase_memo});
        has_memo = has_memo || memo_type(f.type);
    }
    std::vector<uint8_t> record(has_memo ? record_length : 0);

    const uint32_t entry_size = record_length + (keys.empty() ? 0 : key_length);
    bool started = false, first_out = true;
    uint32_t written = 0;
    SortDescriptor d;
    d.entry_size = entry_size;
    d.key_offset = key_offset;
    d.key_length = key_length;
    d.expected = st.record_count;
    d.source_file = st.dbf;
    d.target_file = target.table_descriptor().dbf;
    d.producer = [&](SortDescriptor&, uint8_t* entry) {
        if (started && !walk.scope_next()) return 1;
        started = true;
        entry[0] = area(source_area).record[0];
        uint8_t* out = entry + 1;
        for (const TargetField& f : fields) {
            std::memcpy(out, area(f.area).record + f.offset, f.length);
            out += f.length;
        }
        for (const KeyPart& k : keys) {
            if (k.numeric) {
                expr::Value v;
                read_field(k.area, k.field, v);
                numeric_key(v.is_numeric() ? v.as_double() : 0, out);
            } else {
                std::memcpy(out, area(k.area).record + k.offset, k.length);
                if (k.no_case)
                    for (uint8_t i = 0; i < k.length; ++i)
                        if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<uint8_t>(out[i] - 32);
            }
            if (k.descending)
                for (uint8_t i = 0; i < k.length; ++i) out[i] = static_cast<uint8_t>(~out[i]);
            out += k.length;
        }
        counter.tick();
        return 0;
    };
    d.consumer = [&](SortDescriptor&, const uint8_t* entry) {
        if (first_out) {
            first_out = false;
            counter.show(message_text(kMsgRecordsSorted));
        }
        TableDescriptor& t = target.table_descriptor();
        const uint8_t* bytes = entry;
        if (has_memo) {
            std::memcpy(record.data(), entry, record_length);
            const MemoPlace to{t.memo, t.memo_block_size, t.dbase_memo};
            uint32_t at = 1;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (memo_type(fields[i].type)) copy_memo(memo_sources[i], to, record.data() + at, fields[i].type);
                at += fields[i].length;
            }
            bytes = record.data();
        }
        file_write(t.dbf, bytes, record_length);
        t.record_count = ++written;
        t.count_changed = true;
        counter.tick();
    };
    // An empty scope makes no sort: the target stays empty.
    bool complete = true;
    if (walk.scope_begin(ScopeDefault::All)) complete = sort_entries(d);
    if (!complete) {
        // ESC: the target is deleted, and the command is interrupted as
        // ESC interrupts any other.
        counter.finish();
        target.discard();
        interrupt();
        return;
    }
    counter.show(message_text(kMsgSortComplete));
    counter.finish();
    target.keep();
}

}  // namespace

void add_sort(Module& m) {
    m.verbs.push_back({verb::SORT, sort_verb, nullptr,
                       VerbTemplate{make_template({kClauseToFile, kClauseSortKeys, kClauseSortOrder, kClauseScope,
                                                   kClauseFor, kClauseWhile, kClauseFieldsList}),
                                    0}});
    // The report of an error frees every temporary block: the blocks of the
    // sorts it abandons go first, so that the sorts do not free them again
    // as they unwind.
    auto before = std::move(m.after_error);
    m.after_error = [before] {
        if (before) before();
        release_sort_blocks();
    };
}

}  // namespace tarnic::tables
