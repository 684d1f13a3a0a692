/*
 * Moves records between the current table and another table or a text file, in both directions.
 * The verb handlers decode the format clause and pick a table or a text routine. Copying walks the
 * source with a RecordLoop and writes to a NewTable or a file; appending brackets the filling of
 * each record with Appender's begin and end, or abandon on failure, so the conditions see the
 * filled record before it is kept. Delimited lines are written by delimited_line and taken apart
 * by LineCutter and delimited_items, which must agree on how delimiters are doubled. Files opened
 * here are closed on failure too.
 */
#include "tables/table_copy.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "expr/dates.h"
#include "expr/evaluator.h"
#include "expr/opcodes.h"
#include "language/clauses.h"
#include "language/errors.h"
#include "language/interpreter.h"
#include "language/module.h"
#include "language/set_command.h"
#include "language/verbs.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "startup/console.h"
#include "startup/resources.h"
#include "startup/settings.h"
#include "tables/array_copy.h"
#include "tables/fields.h"
#include "tables/file_layer.h"
#include "tables/file_types.h"
#include "tables/memo_copy.h"
#include "tables/record_counter.h"
#include "tables/record_loop.h"
#include "tables/records_texts.h"
#include "tables/table_file.h"
#include "tables/tables_state.h"
#include "tables/work_area.h"

namespace tarnic::tables {

namespace {

using expr::Value;

constexpr MessageId kMsgRecordsAdded = msg_id(27, 63);   // "records added"
constexpr MessageId kMsgAlreadyExists = msg_id(3, 24);  // " already exists, overwrite it?"

// Positions of COPY's template and of APPEND's.
enum CopyPosition : std::size_t {
    // The order must match the clause list that add_structure_tables gives for COPY, since a
    // clause is asked for by its index: kCopyTo is 3 and kCopyFormat is 9.
    kCopyStructure, kCopyExtended, kCopyArray, kCopyTo, kCopyFields, kCopyScope, kCopyFor, kCopyWhile, kCopyMemo,
    kCopyFormat
};
enum AppendPosition : std::size_t {
    // These are indexes in the same way, counted from 0, so kAppendFrom is 6 and kAppendFormat is
    // 9. Inserting a name in the middle shifts the later ones.
    kAppendBlank, kAppendIn, kAppendArray, kAppendFor, kAppendFields, kAppendMemo, kAppendFrom, kAppendOverwrite,
    kAppendWhile, kAppendFormat
};

// The file's form as compiled.
struct Format {
    uint8_t code = 0;  // the format keyword's low byte, 0 for a table
    uint8_t with = 0;  // 0, BLANK's, TAB's or CDX's low byte; kExprStart / kTextLeader for a delimiter
    Delimiting delimiting;
};

constexpr uint8_t kSdf = clause::byte_of(clause::SDF);
constexpr uint8_t kDelimited = clause::byte_of(clause::DELIMITED);
constexpr uint8_t kWenplus = clause::byte_of(clause::WENPLUS);
constexpr uint8_t kWithBlank = clause::byte_of(clause::BLANK);
constexpr uint8_t kWithTab = clause::byte_of(clause::TAB);
constexpr uint8_t kWithCdx = clause::byte_of(clause::CDX);

// Without a format clause the result keeps code 0, which both verb handlers take as a table.
// Otherwise the byte after the clause's first is the format and the one after that tells what WITH
// named, if anything.
Format format_of(const ClauseReader& r, std::size_t position) {
    Format f;
    if (!r.has(position)) return f;
    const uint8_t* p = r.clause(position);
    if (p[0] == kTextLeader) raise_error(err::FEATURE_NOT_AVAILABLE);  // a form not built
    f.code = p[1];
    f.with = p[2];
    if (f.with == kWithBlank) {
        // Fields are then parted by single blanks and character values stand bare, so a blank
        // inside a value cannot be told from a separator when the line is read back.
        f.delimiting.separator = ' ';
        f.delimiting.enclose = false;
    } else if (f.with == kWithTab) {
        // Only the separator changes here; the enclosing of character values stays at Delimiting's
        // default.
        f.delimiting.separator = '\t';
    } else if (f.with == kTextLeader) {
        const std::string_view t = read_text(p + 2);
        // Only the first character of the text counts, and an empty text leaves the default
        // delimiter in place.
        if (!t.empty()) f.delimiting.delimiter = t[0];
    } else if (f.with == kExprStart) {
        // The expression starts at p + 2 with its own marker byte, the same byte that was read
        // into with, and is bounded by the end of the clause.
        const std::size_t n = expression_code_length(p + 2, p + r.length(position));
        const Value& v = expr::evaluator().evaluate_kept(p + 2, n);
        if (!v.is_string()) raise_error(err::DATA_TYPE_MISMATCH);
        if (!v.text().empty()) f.delimiting.delimiter = v.text()[0];
    }
    return f;
}

// A file name clause (its keyword byte first): its text, or the value of
// its expression.
std::string named_file(const ClauseReader& r, std::size_t position) {
    const uint8_t* b = r.body(position);
    if (b[0] == kTextLeader) return std::string(read_text(b));
    const std::size_t n = expression_code_length(b, r.clause(position) + r.length(position));
    // A length of zero means that neither a literal name nor an expression follows the keyword.
    if (!n) raise_error(err::SYNTAX_ERROR);
    const Value& v = expr::evaluator().evaluate_kept(b, n);
    if (!v.is_string()) raise_error(err::SYNTAX_ERROR);
    return std::string(platform::trim(v.text()));
}

// Upper-cases the name before the extension is added, so the tests for an open or existing file
// and the creation that follows use one spelling.
std::string with_extension(const std::string& name, std::string_view extension) {
    return platform::add_default_extension(platform::upper_ascii(name), extension);
}

// Whether a new file may be written under `name`: never over a file that
// is open; with SET SAFETY ON an existing file only when the question is
// answered yes (the plain answer keeps it).
bool may_write(const std::string& name) {
    // Tested before the question, so the user is not asked about overwriting a file that would be
    // refused anyway.
    if (file_is_open(name)) raise_error(err::FILE_IN_USE);
    if (settings().safety && platform::file_exists(name))
        return console_ask(name + message_text(kMsgAlreadyExists), false);
    return true;
}

// A source field: its area and number there.
struct Source {
    int area;
    // Counted from 0, as an index into the fields of that area's table.
    int field;
};

// The fields of a FIELDS list (fields of the current table or of another
// area, as B->NAME), or every field of the current table.
std::vector<Source> listed_fields(const ClauseReader& r, std::size_t position, int n) {
    std::vector<Source> out;
    // Without a list, the sources are the current table's fields in their stored order.
    if (!r.has(position)) {
        for (int i = 0; i < table_of(area(n)).field_count; ++i) out.push_back({n, i});
        return out;
    }
    const uint8_t* end = r.clause(position) + r.length(position);
    for (const uint8_t* e : r.expressions(position)) {
        // The end of the whole clause bounds the scan; the length found is that of this one
        // expression.
        const FieldRef f = field_of_target(e, expression_code_length(e, end));
        out.push_back({f.area, f.field});
    }
    return out;
}

bool memo_type(char type) { return type == 'M' || type == 'P'; }

// Looks the entry up anew on each call. The reference points into the descriptor's field list, so
// it must not be held across a change to that list.
const FieldEntry& entry_of(const Source& s) { return table_of(area(s.area)).fields[std::size_t(s.field)]; }

// The new table while a command writes it: closed on every way out.
class NewTable {
public:
    // Takes a free descriptor, gives it the fields and creates the file from it. The field list is
    // moved in, so the caller's vector must not be used afterwards.
    NewTable(std::vector<FieldEntry> fields, const std::string& name, bool dbase_memo) {
        const int d = free_descriptor();
        if (d < 0) raise_error(err::TOO_MANY_FILES);
        table(d).fields = std::move(fields);
        create_table(d, name, uint32_t(blocksize_bytes(settings().blocksize)), true, dbase_memo);
        descriptor_ = d;
        TableDescriptor& t = table(d);
        file_set_bulk(t.dbf, true);
        // The memo number is negative when the new table has no memo file.
        if (t.memo >= 0) file_set_bulk(t.memo, true);
    }
    ~NewTable() {
        // An error while closing is dropped here: this may run while another error is on its way
        // out, and a destructor must not throw. Code that needs to hear of a failed close calls
        // close itself.
        if (descriptor_ >= 0) with_error_frame([&] { close_table(descriptor_); });
    }
    TableDescriptor& descriptor() { return table(descriptor_); }
    void append(const uint8_t* record) {
        TableDescriptor& t = descriptor();
        // Records are numbered from 1, so the raised count is the new record's number and gives
        // its position. In an empty table the first record goes to position 1.
        ++t.record_count;
        file_write_at(t.dbf, uint32_t(t.record_position(t.record_count)), record, t.record_length);
        t.count_changed = true;
    }
    void close() {
        const int d = descriptor_;
        // Cleared before the table is closed, so the destructor does not close it a second time if
        // something below raises.
        descriptor_ = -1;
        if (table(d).count_changed) stamp_date(d);
        close_table(d);
    }

private:
    int descriptor_ = -1;
};

// COPY TO file [FIELDS] [scope] [FOR] [WHILE] [TYPE WENPLUS], and COPY
// STRUCTURE TO file [FIELDS].
void copy_to_table(const ClauseReader& r, bool structure, bool dbase_memo) {
    // Builds the new table's fields from the listed sources, creates it, then assembles each
    // chosen record in a buffer and appends it. The sources stay in step with the new fields,
    // since both follow the same list.
    const int n = current_area();
    current_table_area();
    const std::vector<Source> sources = listed_fields(r, kCopyFields, n);
    if (sources.empty()) raise_error(err::NO_FIELDS_TO_PROCESS);
    std::vector<FieldEntry> entries;
    for (const Source& s : sources) {
        FieldEntry e = entry_of(s);
        // Only the type letter changes; length and decimals stay, so the field's bytes can still
        // be copied as they are.
        if (dbase_memo && e.type == 'F') e.type = 'N';
        // Both bits are set afresh instead of being inherited from the source: 1 is the one the
        // structure listing tests for SET FIELDS, and 2 the one for SET CARRY.
        e.flags = 3;
        entries.push_back(e);
    }
    const std::string name = with_extension(named_file(r, kCopyTo), file_type_extension(kTypeDBF));
    // A refused overwrite ends the command quietly, before anything has been created.
    if (!may_write(name)) return;
    NewTable target(std::move(entries), name, dbase_memo);
    if (structure) {
        // Closed by hand, so that a failure is raised and not swallowed by the destructor. The new
        // table has no records.
        target.close();
        return;
    }
    TableDescriptor& t = target.descriptor();
    const MemoPlace to{t.memo, t.memo_block_size, t.dbase_memo};
    std::vector<uint8_t> record(t.record_length, uint8_t(' '));
    RecordCounter& counter = record_counter();
    counter.show(message_text(kMsgRecordsCopied));
    RecordLoop loop(n, ScopeClauses::read(r, int(kCopyScope), int(kCopyFor), int(kCopyWhile)));
    for (bool more = loop.scope_begin(ScopeDefault::All); more; more = loop.scope_next()) {
        // The deletion mark is carried over, so a record marked in the source is marked in the
        // copy.
        record[0] = area(n).record[0];
        // Field data starts after the mark. Fields of 10 and 5 bytes go to offsets 1 and 11, and
        // the next one would start at 16. The source offsets cannot be used, because a FIELDS list
        // may skip or reorder fields.
        uint32_t at = 1;
        for (const Source& s : sources) {
            const FieldEntry& e = entry_of(s);
            // The loop is set up for area n; a field of another area is taken from the record
            // which that area holds at this moment.
            const WorkArea& a = area(s.area);
            std::memcpy(record.data() + at, a.record + e.offset, e.length);
            if (memo_type(e.type)) {
                const TableDescriptor& st = table_of(a);
                // The bytes just copied refer to the source's memo file, so copy_memo gets them in
                // place, together with both memo files.
                copy_memo({st.memo, st.memo_block_size, st.dbase_memo}, to, record.data() + at, e.type);
            }
            at += e.length;
        }
        target.append(record.data());
        counter.tick();
    }
    counter.finish();
    // As with the structure form, an explicit close lets its error reach the user.
    target.close();
}

// The condition of a FOR or WHILE position, tested on the record just
// filled; a position not present holds.
class Condition {
public:
    Condition(const ClauseReader& r, std::size_t position) {
        if (!r.has(position)) return;
        // Points into the compiled line, which must outlive this object. A position not present
        // leaves the pointer null, and holds then answers true.
        code_ = r.expression(position);
        length_ = expression_code_length(code_, r.clause(position) + r.length(position));
    }
    bool holds() const {
        if (!code_) return true;
        const Value& v = expr::evaluator().evaluate_kept(code_, length_);
        // A value of another type is an error and is not taken as false.
        if (v.type() != expr::Type::L) raise_error(err::FOR_WHILE_NOT_LOGICAL);
        return v.truth();
    }

private:
    const uint8_t* code_ = nullptr;
    std::size_t length_ = 0;
};

// The fields of the current table that APPEND fills: those of the FIELDS
// list, or all, of the types a copy can fill.
std::vector<int> fields_to_fill(const ClauseReader& r, int n, bool memo_too) {
    // Fields of other types are left out silently, memo fields among them when memo_too is false,
    // as it is for text files. It becomes an error only when nothing is left to fill.
    std::vector<int> out;
    for (const Source& s : listed_fields(r, kAppendFields, n)) {
        // The appended record belongs to the current table, so a field of another area cannot be a
        // target.
        if (s.area != n) raise_error(err::VARIABLE_NOT_FOUND);
        const char type = entry_of(s).type;
        if (type == 'C' || type == 'D' || type == 'F' || type == 'L' || type == 'N' || (memo_too && memo_type(type)))
            out.push_back(s.field);
    }
    if (out.empty()) raise_error(err::NO_FIELDS_TO_PROCESS);
    return out;
}

// Appends one record at a time to the current table and keeps it, or
// takes it back, by the FOR and WHILE conditions.
class Appender {
public:
    // The read-only test comes before the counter is shown: the destructor, which finishes the
    // counter, does not run when a constructor throws.
    Appender(const ClauseReader& r, int n) : n_(n), for_(r, kAppendFor), while_(r, kAppendWhile) {
        TableDescriptor& t = table_of(area(n));
        if (t.read_only) raise_error(err::READ_ONLY_FILE);
        record_counter().show(message_text(kMsgRecordsAdded));
    }
    ~Appender() { record_counter().finish(); }
    // Starts a blank record for the caller to fill. The two flags are saved before the append can
    // change them, so that taking the record back can restore them. Each begin must be followed by
    // one end or one abandon.
    void begin() {
        const TableDescriptor& t = table_of(area(n_));
        modified_ = t.modified;
        count_changed_ = t.count_changed;
        append_blank(n_);
    }
    // False when the command ends (WHILE turned false).
    bool end() {
        bool keep = false, go_on = false;
        try {
            // WHILE is tested first, and FOR is not evaluated once WHILE has turned false.
            go_on = while_.holds();
            keep = go_on && for_.holds();
        } catch (...) {
            // A condition that fails to evaluate takes the record back here, so callers keep end
            // outside their own try block and do not abandon the record twice.
            discard_appended(n_, modified_, count_changed_);
            throw;
        }
        // When FOR is false the record is dropped but go_on is true, so the command goes on with
        // the next one. When WHILE is false the record is dropped and the command ends.
        if (!keep) {
            discard_appended(n_, modified_, count_changed_);
            return go_on;
        }
        // The record is written before it is counted, and Escape is polled last, so an
        // interruption comes after a record that is already kept.
        flush_record(n_);
        record_counter().tick();
        poll_escape();
        return true;
    }
    // A record being filled that fails is taken back.
    void abandon() { discard_appended(n_, modified_, count_changed_); }

private:
    int n_;
    Condition for_, while_;
    bool modified_ = false, count_changed_ = false;
};

// A free internal work area, for the table APPEND reads.
int reading_area() {
    // Only the two highest areas serve here; when both are in use the command is refused.
    for (int n : {kWorkAreaCount - 1, kWorkAreaCount - 2})
        if (!area(n).in_use) return n;
    raise_error(err::TOO_MANY_FILES);
}

// APPEND FROM table [FIELDS] [FOR] [WHILE]: fields matched by name.
void append_from_table(const ClauseReader& r, const std::string& file) {
    const int n = current_area();
    current_table_area();
    // The target's fields are settled before the source is opened, so a bad FIELDS list fails
    // without touching the other file.
    const std::vector<int> fields = fields_to_fill(r, n, true);
    const std::string name = with_extension(file, file_type_extension(kTypeDBF));
    if (!platform::file_exists(name)) raise_error(err::FILE_DOES_NOT_EXIST);
    const int k = reading_area();
    use_table(k, name, "", kTableReadOnly);
    // Closes the source on every way out and drops an error of the closing. It is declared before
    // the appender, so the appender is destroyed first and finishes its counter while the source
    // is still open.
    struct Closing {
        int k;
        ~Closing() {
            with_error_frame([&] { close_area(k); });
        }
    } closing{k};
    const TableDescriptor& source = table_of(area(k));
    const TableDescriptor& target = table_of(area(n));
    struct Pair {
        int from, to;
        bool bytes, memo;
    };
    std::vector<Pair> pairs;
    for (int f : fields) {
        const FieldEntry& te = target.fields[std::size_t(f)];
        // field_number counts from 1, so a name the source lacks comes out below zero. Such a
        // field gets no pair and keeps what the blank record holds.
        const int s = source.field_number(te.name) - 1;
        if (s < 0) continue;
        const FieldEntry& se = source.fields[std::size_t(s)];
        const bool memo = memo_type(se.type) && memo_type(te.type);
        // A memo field pairs only with another memo field; a mixed pair is skipped without a
        // message.
        if (memo_type(se.type) != memo_type(te.type)) continue;
        // Raw bytes may be copied only when type, length and decimals all agree: C 10 into C 10 is
        // copied directly, while C 10 into C 20 goes through a value.
        pairs.push_back({s, f, se.type == te.type && se.length == te.length && se.decimals == te.decimals, memo});
    }
    file_set_bulk(source.dbf, true);
    Appender appender(r, n);
    const bool deleted_on = settings().deleted;
    Value v;
    for (uint32_t i = 1; i <= table_of(area(k)).record_count; ++i) {
        go_record(k, i);
        const WorkArea& from = area(k);
        // With SET DELETED OFF a marked record is appended too, but its mark is not copied, since
        // the pairs cover fields only.
        if (deleted_on && from.record[0] == '*') continue;
        appender.begin();
        try {
            WorkArea& to = area(n);
            const TableDescriptor& st = table_of(from);
            const TableDescriptor& tt = table_of(to);
            for (const Pair& p : pairs) {
                const FieldEntry& se = st.fields[std::size_t(p.from)];
                const FieldEntry& te = tt.fields[std::size_t(p.to)];
                if (p.memo) {
                    std::memcpy(to.record + te.offset, from.record + se.offset, te.length);
                    // As in copy_to_table, the reference is copied first and then handed to
                    // copy_memo in place.
                    copy_memo({st.memo, st.memo_block_size, st.dbase_memo}, {tt.memo, tt.memo_block_size, tt.dbase_memo},
                              to.record + te.offset, te.type);
                } else if (p.bytes) {
                    std::memcpy(to.record + te.offset, from.record + se.offset, te.length);
                } else {
                    read_field(k, p.from, v);
                    // Fields that differ in type or size are read as a value and stored again in
                    // the target's form.
                    field_store_copy(n, p.to, v);
                }
            }
        } catch (...) {
            // Without this, a failed conversion would leave a half-filled record at the end of the
            // table.
            appender.abandon();
            throw;
        }
        if (!appender.end()) break;
    }
}

// ---------------------------------------------------------------------------
// Text files.

std::vector<TextField> text_fields(const std::vector<Source>& sources) {
    // Takes only what the text routines need. Memo fields are passed over silently, so a list made
    // up of memo fields alone yields an empty result, which copy_to_text turns into an error.
    std::vector<TextField> out;
    for (const Source& s : sources) {
        const FieldEntry& e = entry_of(s);
        if (memo_type(e.type)) continue;
        out.push_back({e.offset, e.length, e.decimals, e.type});
    }
    return out;
}

// COPY TO file SDF | DELIMITED [WITH ...] [FIELDS] [scope] [FOR] [WHILE].
void copy_to_text(const ClauseReader& r, const Format& format) {
    const int n = current_area();
    current_table_area();
    const std::vector<Source> sources = listed_fields(r, kCopyFields, n);
    for (const Source& s : sources)
        if (s.area != n) raise_error(err::VARIABLE_NOT_FOUND);
    const std::vector<TextField> fields = text_fields(sources);
    if (fields.empty()) raise_error(err::NO_FIELDS_TO_PROCESS);
    const std::string name = with_extension(named_file(r, kCopyTo), "TXT");
    if (!may_write(name)) return;
    const int file = file_open(name, kFileCreate | kFileExclusive);
    // Errors are held back here so that the file is closed before they are raised.
    int failure = with_error_frame([&] {
        file_set_bulk(file, true);
        const bool sdf = format.code == kSdf;
        std::string line;
        RecordCounter& counter = record_counter();
        counter.show(message_text(kMsgRecordsCopied));
        RecordLoop loop(n, ScopeClauses::read(r, int(kCopyScope), int(kCopyFor), int(kCopyWhile)));
        for (bool more = loop.scope_begin(ScopeDefault::All); more; more = loop.scope_next()) {
            line.clear();
            const uint8_t* record = area(n).record;
            // SDF writes each field at its full width, padding included, with nothing between:
            // fields of 10 and 5 bytes give lines of 15 characters plus CR LF. The deletion mark
            // is not written.
            if (sdf) {
                for (const TextField& f : fields)
                    line.append(reinterpret_cast<const char*>(record + f.offset), f.length);
            } else {
                delimited_line(record, fields, format.delimiting, line);
            }
            line += "\r\n";
            file_write(file, line.data(), uint32_t(line.size()));
            counter.tick();
        }
        counter.finish();
        // The end mark at which LineCutter stops when such a file is read back.
        const char end = 0x1A;
        file_write(file, &end, 1);
    });
    int closing = with_error_frame([&] { file_close(file); });
    if (failure) raise_error(failure);
    if (closing) raise_error(closing);
}

// Tells whether the item already has the exact form of the field's number, so that its bytes can
// be stored without conversion. For a field of length 8 with 2 decimals, "12.50" and "0.50" pass;
// "12.5", "012.50", ".50" and "12.50 " do not and take the slower way.
bool plain_decimal(std::string_view s, const TextField& f) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i < s.size() && s[i] == '-') ++i;
    const std::size_t first = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    const std::size_t digits = i - first;
    // At least one digit must stand before the point, and a leading zero is accepted only when it
    // is the sole digit.
    if (digits == 0 || (digits > 1 && s[first] == '0')) return false;
    std::size_t decimals = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        const std::size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        decimals = i - from;
        // A point with no digits after it is refused, even for a field without decimals.
        if (decimals == 0) return false;
    }
    return i == s.size() && decimals == f.decimals && s.size() <= f.length;
}

// Stores one DELIMITED item into field `field` of the record being
// appended in area n.
void store_item(int n, int field, const TextField& f, const std::string& item) {
    uint8_t* at = area(n).record + f.offset;
    switch (f.type) {
        case 'C': case 'L': {
            // A longer item is cut to the field's width; a shorter one leaves the rest of the
            // field as the blank record had it.
            const std::size_t k = std::min<std::size_t>(item.size(), f.length);
            std::memcpy(at, item.data(), k);
            return;
        }
        case 'D': {
            // An item of digits and blanks is taken as the stored form of a date and copied
            // without a check of month or day. An empty item passes too and gives a blank date.
            const bool digits = std::all_of(item.begin(), item.end(), [](char c) { return c == ' ' || (c >= '0' && c <= '9'); });
            if (digits) {
                char bytes[8];
                std::memset(bytes, ' ', 8);
                std::memcpy(bytes, item.data(), std::min<std::size_t>(item.size(), 8));
                std::memcpy(at, bytes, 8);
                return;
            }
            const int32_t j = expr::parse_date(item);
            // Text that does not parse to a date leaves the field as it was in the blank record.
            if (j > 0) field_store(n, field, Value::date(j));
            return;
        }
        default: {
            if (plain_decimal(item, f)) {
                std::string_view s = item;
                while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
                // Set against the right edge: "12.50" in a field of length 8 starts 3 bytes in,
                // and the bytes before it keep their blanks.
                std::memcpy(at + f.length - s.size(), s.data(), s.size());
                return;
            }
            // Other spellings are handed over as a string and converted on storing.
            field_store_copy(n, field, Value::string(item));
            return;
        }
    }
}

// Fits file_read to the callback LineCutter expects. The context is the address of the file
// number, so that variable must outlive the cutter.
uint32_t read_file(void* context, uint8_t* buffer, uint32_t count) {
    return file_read(*static_cast<int*>(context), buffer, count);
}

// APPEND FROM file SDF | DELIMITED [WITH ...] [FIELDS] [FOR] [WHILE].
void append_from_text(const ClauseReader& r, const std::string& file_name, const Format& format) {
    const int n = current_area();
    current_table_area();
    const std::vector<int> numbers = fields_to_fill(r, n, false);
    std::vector<TextField> fields;
    for (int f : numbers) {
        const FieldEntry& e = table_of(area(n)).fields[std::size_t(f)];
        // Kept in step with numbers: entry i of both describes the same field, which store_item
        // relies on.
        fields.push_back({e.offset, e.length, e.decimals, e.type});
    }
    const std::string name = with_extension(file_name, "TXT");
    if (file_is_open(name)) raise_error(err::FILE_IN_USE);
    // The open is asked not to raise, so that a failure, seen as a negative number, gets this
    // command's own error.
    int file = file_open(name, kFileReadOnly | kFileNoRaise);
    if (file < 0) raise_error(err::CANNOT_OPEN_FILE);
    int failure = with_error_frame([&] {
        file_set_bulk(file, true);
        Appender appender(r, n);
        // Held on the heap because the cutter carries its read buffer inside itself.
        auto cutter = std::make_unique<LineCutter>(read_file, &file);
        const bool sdf = format.code == kSdf;
        std::string line;
        for (;;) {
            const LineCutter::Result got = cutter->next(line);
            // Raised before begin, so there is no half-made record to take back; records appended
            // from earlier lines stay.
            if (got == LineCutter::TooLong) raise_error(err::LINE_TOO_LONG);
            if (got == LineCutter::End) break;
            appender.begin();
            try {
                if (sdf) {
                    // Cuts the line by the fields' widths. With widths 10 and 5, a line of 12
                    // characters fills the first field and 2 characters of the second; later
                    // fields stay blank, and text beyond the last field is ignored.
                    std::size_t at = 0;
                    for (const TextField& f : fields) {
                        if (at >= line.size()) break;
                        const std::size_t k = std::min<std::size_t>(f.length, line.size() - at);
                        std::memcpy(area(n).record + f.offset, line.data() + at, k);
                        at += k;
                    }
                } else {
                    const std::vector<std::string> items = delimited_items(line, format.delimiting, fields.size());
                    // delimited_items returns at most as many items as there are fields, so the
                    // index stays in range. With fewer items, the remaining fields stay blank.
                    for (std::size_t i = 0; i < items.size(); ++i) store_item(n, numbers[i], fields[i], items[i]);
                }
            } catch (...) {
                appender.abandon();
                throw;
            }
            if (!appender.end()) break;
        }
    });
    int closing = with_error_frame([&] { file_close(file); });
    if (failure) raise_error(failure);
    if (closing) raise_error(closing);
}

// COPY: the forms that name a table or a text file.
void copy_verb(const uint8_t* line) {
    ClauseReader r(line);
    // Decoded before the other checks, since the format decides which clauses may go together.
    const Format format = format_of(r, kCopyFormat);
    if (!r.has(kCopyTo)) raise_error(err::SYNTAX_ERROR);
    const bool structure = r.has(kCopyStructure);
    if (format.code == 0 || format.code == kWenplus) {
        // Copying a structure reads no records, so clauses that choose records are rejected here.
        if (structure && (r.has(kCopyScope) || r.has(kCopyFor) || r.has(kCopyWhile))) raise_error(err::SYNTAX_ERROR);
        if (format.with == kWithCdx) raise_error(err::FEATURE_NOT_AVAILABLE);
        return copy_to_table(r, structure, format.code == kWenplus);
    }
    if (structure) raise_error(err::SYNTAX_ERROR);
    if (format.code == kSdf || format.code == kDelimited) return copy_to_text(r, format);
    raise_error(err::FEATURE_NOT_AVAILABLE);
}

// Picks the APPEND lines that append_verb handles: those with FROM but without MEMO.
bool names_a_file(const uint8_t* line) {
    // Asked of every APPEND line: the interpreter's kept reader decodes the
    // line once, not on every run.
    const ClauseReader& r = interp::interpreter().reader(line);
    return r.has(kAppendFrom) && !r.has(kAppendMemo);
}

// APPEND FROM file [TYPE ...].
void append_verb(const uint8_t* line) {
    ClauseReader r(line);
    if (r.has(kAppendBlank) || r.has(kAppendArray) || r.has(kAppendOverwrite)) raise_error(err::SYNTAX_ERROR);
    const Format format = format_of(r, kAppendFormat);
    const std::string file = named_file(r, kAppendFrom);
    // Unlike in COPY, only the absence of a format keyword means a table here; WENPLUS falls
    // through to the error below.
    if (format.code == 0) return append_from_table(r, file);
    if (format.code == kSdf || format.code == kDelimited) return append_from_text(r, file, format);
    raise_error(err::FEATURE_NOT_AVAILABLE);
}

}  // namespace

// Adds one record's fields to the end of out. It neither clears out nor ends the line, so the
// caller does both.
void delimited_line(const uint8_t* record, const std::vector<TextField>& fields, const Delimiting& d,
                    std::string& out) {
    bool first = true;
    for (const TextField& f : fields) {
        if (!first) out += d.separator;
        first = false;
        std::string_view s(reinterpret_cast<const char*>(record + f.offset), f.length);
        switch (f.type) {
            case 'C': {
                while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
                if (!d.enclose) {
                    out += s;
                    break;
                }
                // A delimiter inside the value is doubled, so that delimited_items can tell it
                // from the closing one: with the delimiter ", the value 5" pipe becomes "5""
                // pipe".
                out += d.delimiter;
                for (char c : s) {
                    if (c == d.delimiter) out += c;  // written twice
                    out += c;
                }
                out += d.delimiter;
                break;
            }
            case 'L':
                // A blank or unknown logical value is written as F.
                out += (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y') ? 'T' : 'F';
                break;
            // Numbers and dates lose their padding and are not enclosed, so a blank date becomes
            // an empty item between two separators.
            default:
                while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
                while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
                out += s;
                break;
        }
    }
}

// Reverses delimited_line for one line, giving at most count items. A separator inside an enclosed
// item is plain text. The item "a,,b" split at commas gives a, an empty item and b, while "a,"
// gives a alone.
std::vector<std::string> delimited_items(std::string_view line, const Delimiting& d, std::size_t count) {
    constexpr std::size_t kMaxItem = 256;
    std::vector<std::string> items;
    std::size_t i = 0;
    while (items.size() < count && i < line.size()) {
        std::string item;
        // The delimiter has this meaning only as an item's first character; blanks before it make
        // the item an unenclosed one.
        if (d.enclose && line[i] == d.delimiter) {
            ++i;
            while (i < line.size()) {
                if (line[i] == d.delimiter) {
                    // Two delimiters in a row stand for one in the value; a single one ends the
                    // item.
                    if (i + 1 < line.size() && line[i + 1] == d.delimiter) {
                        if (item.size() < kMaxItem) item += d.delimiter;
                        i += 2;
                        continue;
                    }
                    ++i;  // the closing delimiter
                    break;
                }
                // Past the limit characters are dropped but the scan goes on, so the items after a
                // long one still land in their own fields.
                if (item.size() < kMaxItem) item += line[i];
                ++i;
            }
            // Up to the separator after the closing delimiter.
            while (i < line.size() && line[i] != d.separator) ++i;
        } else {
            while (i < line.size() && line[i] != d.separator) {
                if (item.size() < kMaxItem) item += line[i];
                ++i;
            }
        }
        if (i < line.size()) ++i;  // one separator
        items.push_back(std::move(item));
    }
    return items;
}

// Gives the next line without its line end. The buffer position and the end state are kept between
// calls, so a line may run across several refills.
LineCutter::Result LineCutter::next(std::string& line) {
    line.clear();
    // Tells a last line without a line end, which is still returned, from a true end of the input.
    bool any = false;
    for (;;) {
        if (at_ == filled_) {
            if (ended_) return any ? Line : End;
            at_ = 0;
            filled_ = read_(context_, buffer_, sizeof buffer_);
            // A read of zero bytes is the end, and it is remembered so that later calls do not
            // read again.
            if (filled_ == 0) {
                ended_ = true;
                return any ? Line : End;
            }
        }
        while (at_ < filled_) {
            const uint8_t c = buffer_[at_++];
            any = true;
            if (c == '\n') return Line;
            // The end mark stops the input even when more bytes follow it. Text standing before it
            // on the same line still counts as a line.
            if (c == 0x1A) {
                ended_ = true;
                at_ = filled_ = 0;
                return line.empty() ? End : Line;
            }
            // Dropped wherever it stands, so lines ending in CR LF and in LF alone read the same.
            if (c == '\r' || c == 0x8D) continue;
            // Tested before the character is added, so a line of exactly kMaxLine characters
            // passes and one more makes it too long.
            if (line.size() >= kMaxLine) return TooLong;
            line += char(c);
        }
    }
}

void add_table_copy(Module& m) {
    // Comes without a syntax template of its own; the positions read by copy_verb are those of the
    // template in add_structure_tables.
    m.verbs.push_back({verb::COPY, copy_verb});
    // names_a_file limits this entry to the lines append_verb can take.
    m.verbs.push_back({verb::APPEND, append_verb, names_a_file});
}

}  // namespace tarnic::tables
