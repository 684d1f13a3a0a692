/*
 * Ties the memo file routines to open tables: a descriptor's file number, block size and form are
 * copied into a MemoFile or MemoTable, and a conversion hands its results back to the descriptor.
 * Reads and stores go through the reference in the work area's record buffer, whereas packing
 * works on the table file, so the buffer is flushed before it and read again after. Other modules
 * reach the conversion and the named fields through hooks set at start.
 */
#include "tables/memo_fields.h"

#include <string>

#include "language/errors.h"
#include "language/memo_fields.h"
#include "language/module.h"
#include "language/variables.h"
#include "platform/bytes.h"
#include "startup/console.h"
#include "startup/resources.h"
#include "tables/file_layer.h"
#include "tables/tables_state.h"

namespace tarnic::tables {

namespace {

constexpr MessageId kMsgConvertQuestion = msg_id(17, 64);

bool blank_reference(const uint8_t* field) { return memo_reference_block(field) == 0; }

// The memo field named by SAVE and RESTORE ... MEMO: "field" of the current
// area, or "alias.field" / "alias->field" of another.
struct NamedField {
    int area = 0;
    int field = 0;
};

NamedField named_memo_field(std::string_view text) {
    std::string name = platform::upper_ascii(platform::trim(text));
    int n = current_area();
    // The arrow is looked for before the dot: CUST->NOTES gives cut 4 and skip 2, so area CUST and
    // field NOTES.
    std::size_t cut = name.find("->");
    std::size_t skip = 2;
    if (cut == std::string::npos) {
        cut = name.find('.');
        skip = 1;
    }
    if (cut != std::string::npos) {
        n = area_of_name(name.substr(0, cut));
        name = name.substr(cut + skip);
    }
    const TableDescriptor& t = table_of(table_area(n));
    // field_number counts from 1 and keeps 0 for not found, while NamedField and memo_field_store
    // count from 0.
    const int f = t.field_number(vars::names().intern(name));
    if (!f) raise_error(err::VARIABLE_NOT_FOUND);
    if (t.fields[std::size_t(f - 1)].type != 'M') raise_error(err::NOT_MEMO_FIELD);
    return {n, f - 1};
}

void store_named(std::string_view field, std::string_view bytes) {
    const NamedField f = named_memo_field(field);
    expr::Value v;
    v.set_string(bytes);
    memo_field_store(f.area, f.field, v, false);
    // The store can change the reference in the record buffer, so the record is written out at
    // once.
    flush_record(f.area);
}

std::string fetch_named(std::string_view field) {
    const NamedField f = named_memo_field(field);
    const WorkArea& a = table_area(f.area);
    expr::Value v;
    memo_field_value(a, table_of(a).fields[std::size_t(f.field)], v);
    return memo_text(v);
}

bool ask_conversion() { return console_ask(message_text(kMsgConvertQuestion), true); }

void install_memo_services() {
    MemoConversion& c = tables_state().memo_conversion;
    c.ask = ask_conversion;
    c.convert = memo_convert_descriptor;
    MemoFieldHooks& h = memo_field_hooks();
    h.store = store_named;
    h.fetch = fetch_named;
}

}  // namespace

MemoFile memo_file_of(const TableDescriptor& t) { return MemoFile{t.memo, t.memo_block_size, t.dbase_memo}; }

MemoTable memo_table_of(const TableDescriptor& t) {
    MemoTable m;
    m.dbf = t.dbf;
    m.header_length = t.header_length;
    m.record_length = t.record_length;
    m.record_count = t.record_count;
    for (int i = 0; i < t.field_count; ++i) {
        const FieldEntry& f = t.fields[std::size_t(i)];
        if (f.type == 'M' || f.type == 'P') m.memo_fields.push_back({i + 1, f.offset, f.type});
    }
    m.memo = memo_file_of(t);
    return m;
}

void memo_field_value(const WorkArea& a, const FieldEntry& f, expr::Value& out) {
    const TableDescriptor& t = table_of(a);
    const uint8_t* p = a.record + f.offset;
    // A blank reference passes even without a memo file, so an empty field reads as no data.
    if (t.memo < 0 && !blank_reference(p)) raise_error(err::MEMO_FILE_MISSING_INVALID);
    out = memo_value(memo_file_of(t), p, f.type);
}

void memo_field_store(int n, int field, const expr::Value& v, bool additive) {
    WorkArea& a = table_area(n);
    TableDescriptor& t = table_of(a);
    if (t.read_only) raise_error(err::READ_ONLY_FILE);
    if (field < 0 || field >= t.field_count) raise_error(err::VARIABLE_NOT_FOUND);
    const FieldEntry& f = t.fields[std::size_t(field)];
    std::string text;
    // The text is taken into a string before the store, since v may refer to the very blocks that
    // memo_store writes over.
    if (v.type() == expr::Type::M || v.type() == expr::Type::P) text = memo_text(v);
    else if (v.is_string()) text = std::string(v.text());
    else raise_error(err::DATA_TYPE_MISMATCH);
    if (t.memo < 0) raise_error(err::MEMO_FILE_MISSING_INVALID);
    if (additive) {
        expr::Value old;
        memo_field_value(a, f, old);
        text = memo_text(old) + text;
    }
    mark_dirty(n);
    memo_store(memo_file_of(t), a.record + f.offset, text, f.type);
}

void memo_convert_descriptor(int descriptor) {
    TableDescriptor& t = table(descriptor);
    MemoTable m = memo_table_of(t);
    try {
        memo_convert_dbase4(m);
    } catch (...) {
        // The conversion closes the old file and sets its number to -1 before opening the
        // converted one, so the descriptor takes whatever number is left instead of keeping a
        // closed one.
        t.memo = m.memo.file;
        throw;
    }
    t.memo = m.memo.file;
    t.memo_block_size = m.memo.block_size;
    t.dbase_memo = false;
}

bool memo_pack_area(int n) {
    // The pack finds references in the table file, so a pending change to the record must be there
    // before it starts.
    flush_record(n);
    WorkArea& a = table_area(n);
    TableDescriptor& t = table_of(a);
    if (t.read_only) raise_error(err::READ_ONLY_FILE);
    if (t.memo < 0 || t.record_count == 0) return true;
    MemoTable m = memo_table_of(t);
    // On false the record is read again too: memos moved before ESC already have new block numbers
    // in the file.
    const bool whole = memo_pack(m);
    // The record buffer holds the references as they were.
    if (a.recno >= 1 && a.recno <= t.record_count)
        file_read_at(t.dbf, uint32_t(t.record_position(a.recno)), a.record, t.record_length);
    return whole;
}

void add_memo(Module& m) {
    // The earlier start function is copied because m.start is replaced; it still runs first.
    std::function<void()> before = m.start;
    m.start = [before] {
        if (before) before();
        install_memo_services();
    };
}

}  // namespace tarnic::tables
