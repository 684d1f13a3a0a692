/*
 * Keeps the indexes of each open table in step with its records and finds records through them. A
 * key expression is compiled into the code of its IndexBlock; key_of_record evaluates that code
 * for the current record and gives exactly key_length bytes, which the block's tree stores with
 * the record number. A record change takes two calls: save_old_keys before the fields change and
 * index_update after, with each block's stale flag and old_key carrying the state between them.
 * The blocks belong to the list of their table, while work areas hold plain pointers to them,
 * which have to be cleared before a block is freed. The tables reach all this through the
 * functions that install_hooks enters.
 */
#include "indexes/indexes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/function_codes.h"
#include "expr/opcodes.h"
#include "indexes/compact_index.h"
#include "indexes/index_key.h"
#include "indexes/indexes_state.h"
#include "indexes/standard_index.h"
#include "language/errors.h"
#include "listings/output.h"
#include "platform/paths.h"
#include "startup/resources.h"
#include "startup/settings.h"
#include "tables/external_sort.h"
#include "tables/file_layer.h"
#include "tables/record_counter.h"
#include "tables/records_state.h"
#include "tables/work_area.h"

namespace tarnic::indexes {

namespace detail {
// Set through make_current. indexes_state() dereferences it without a test, so a state must be
// current before anything else here is called.
IndexesState* g_indexes = nullptr;
}
void make_current(IndexesState* s) { detail::g_indexes = s; }

using tables::area;
using tables::table;
using tables::WorkArea;

namespace {

constexpr MessageId kMsgKeysGenerated = msg_id(4, 50);  // "keys generated"
constexpr MessageId kMsgRecordsIndexed = msg_id(4, 51);  // "+records indexed"

// High byte first, so that memcmp on an entry orders equal keys by record number: 258 becomes 00
// 00 01 02 and comes before 259, 00 00 01 03.
void put_be32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Shows an error's message on the console without raising it.
void show_error(int number) {
    listings::OutputSink* sink = listings::output_sink(listings::Stream::Console);
    if (!sink || !sink->active()) return;
    sink->new_line();
    sink->write(error_message(number));
}

// Whether code read from a file header calls a user-defined function (or
// an array element, which cannot be told from one here) or a function that
// changes files or runs other code.
bool forbidden_call(const std::vector<uint8_t>& code) {
    // Steps from item to item by item_size, so that an operand byte is not taken for an operation.
    // An item whose size comes back as 0 cannot be stepped over and counts as forbidden.
    const std::size_t size = code.size();
    for (std::size_t pos = 0; pos < size;) {
        const uint8_t op = code[pos];
        const std::size_t n = expr::item_size(code.data(), pos, size);
        if (n == 0) return true;
        unsigned function = 0;
        if (op == expr::kXCall || op == expr::kXUdfVariable) return true;
        // An extended function has its number in the byte after the operation, counted from 256: a
        // second byte of 5 means function 261.
        if (op == expr::kXExtended) function = 256u + code[pos + 1];
        else if (op >= expr::kXFirstFunction && op <= expr::kXLastFunction) function = op;
        switch (function) {
            case fn::FCREATE: case fn::FWRITE: case fn::FPUTS: case fn::FCHSIZE: case fn::FOPEN:
            case fn::FCLOSE: case fn::FFLUSH: case fn::EVALUATE:
                return true;
            default: break;
        }
        pos += n;
    }
    return false;
}

// Leaves the code in `code` or raises. The text must be shorter than `limit` and the code shorter
// than 512 bytes; code from a header is searched for forbidden calls once it is compiled.
void compile_text_of(const std::string& text, std::vector<uint8_t>& code, bool from_header, std::size_t limit) {
    if (text.size() >= limit) raise_error(err::INDEX_EXPRESSION_TOO_BIG);
    code.clear();
    const int made = expr::compile_text(text, code);
    if (made <= 0) raise_error(err::INDEX_MISMATCH_RECREATE);
    if (code.size() >= 512) raise_error(err::KEY_TOO_BIG);
    if (from_header && forbidden_call(code)) raise_error(err::INDEX_MISMATCH_RECREATE);
}

// Evaluates into a value of its own: the hooks run inside commands that
// hold the evaluator's kept value (REPLACE stores it after mark_dirty).
expr::Value evaluate_in(int n, const std::vector<uint8_t>& code) {
    tables::EvaluationArea in(n);
    return expr::evaluator().evaluate(code);
}

int descriptor_of(int n) { return tables::table_area(n).table; }

}  // namespace

std::vector<std::unique_ptr<IndexBlock>>& index_list(int descriptor) {
    return indexes_state().lists[descriptor];
}

IndexBlock* master_of(int n) {
    // The pointer is checked against the area's present table, as the area may have been closed or
    // given another table since the order was set. A mismatch is cleared, which puts the area back
    // in record order.
    IndexesState& s = indexes_state();
    IndexBlock* b = s.master[n];
    if (!b) return nullptr;
    const WorkArea& a = area(n);
    if (!a.in_use || a.table != b->table) {
        s.master[n] = nullptr;
        return nullptr;
    }
    return b;
}

void set_master(int n, IndexBlock* b) { indexes_state().master[n] = b; }

void key_of_record(int n, IndexBlock& b, uint8_t* out) {
    // Made whole, then cut or padded to the key length.
    uint8_t key[kMaxKeyLength + 8];
    int length = 0;
    const int e = with_error_frame([&] {
        const expr::Value v = evaluate_in(n, b.key_code);
        length = make_key(v, key, kMaxKeyLength);
    });
    if (e) {
        show_error(e);
        length = 0;
    }
    // A long value is cut here and a short one filled up by fit_key. With a key length of 10,
    // "ABC" gives its 3 bytes and 7 blanks, and 14 characters give the first 10. After an error
    // the length is 0 and fit_key writes the whole key.
    length = std::min<int>(length, b.key_length);
    std::memcpy(out, key, std::size_t(length));
    fit_key(out, length, b.key_length);
}

void compile_block(int n, IndexBlock& b, bool from_header, bool keep_length) {
    // The limit depends on the options, so for a block read from a file the header must have been
    // read before this.
    const std::size_t limit = b.options & kOptionCompact ? 512 : kStandardTextSize;
    compile_text_of(b.key_text, b.key_code, from_header, limit);
    b.field = 0;
    // Code of five bytes with a name in second place is a bare field. Its field number lets
    // index_build copy the key straight from the table file; any other expression leaves 0.
    if (b.key_code.size() == 5 && b.key_code[1] == expr::kXName)
        b.field = tables::table(descriptor_of(n)).field_number(platform::get16(b.key_code.data() + 2));
    b.for_code.clear();
    if (!b.for_text.empty()) {
        compile_text_of(b.for_text, b.for_code, from_header, limit);
        b.options |= kOptionFor;
    }
    expr::Value v;
    // A key read from a file that does not evaluate for this table is
    // another table's index.
    const int e = with_error_frame([&] { v = evaluate_in(n, b.key_code); });
    if (e) raise_error(from_header ? err::INDEX_MISMATCH_RECREATE : e);
    const char type = key_type_of(v);
    if (!type) raise_error(err::MEMO_FIELD_OPERATION);
    b.key_type = type;
    b.pad = type == 'C' ? ' ' : 0;
    // A header whose key length cannot be this key's belongs elsewhere.
    if (keep_length && type != 'C' && b.key_length != (type == 'L' ? 1 : 8)) raise_error(err::INDEX_MISMATCH_RECREATE);
    // The value of the current record fixes the length for the whole index: 12 characters now mean
    // 12 bytes for each key, and key_of_record cuts or pads later values to that.
    if (!keep_length) {
        uint8_t key[kMaxKeyLength + 1];
        const std::size_t length = type == 'C' ? v.text().size() : std::size_t(make_key(v, key));
        if (length < 1 || length > kMaxKeyLength) raise_error(err::INVALID_KEY_LENGTH);
        // A node must hold the two entries of a root split.
        if (length > std::size_t(kStandardMaxKey)) raise_error(err::INVALID_KEY_LENGTH);
        b.key_length = uint16_t(length);
    }
    // The FOR expression is evaluated once here just to learn that it works and is logical; its
    // result is not used.
    if (!b.for_code.empty()) {
        expr::Value f;
        const int fe = with_error_frame([&] { f = evaluate_in(n, b.for_code); });
        if (fe) raise_error(from_header ? err::INDEX_MISMATCH_RECREATE : fe);
        if (f.type() != expr::Type::L) raise_error(from_header ? err::INDEX_MISMATCH_RECREATE : err::FOR_WHILE_NOT_LOGICAL);
    }
}

namespace {

// Makes the tree for the header at the start of the open file.
std::unique_ptr<IndexTree> tree_for_header(IndexBlock& b) {
    // Zeroed first, so that a file shorter than the buffer reads as zeros past its end. Byte 14
    // holds the options; with none of the three format bits set the file is taken as a standard
    // index.
    uint8_t h[1024] = {};
    tables::file_read_at(b.file, 0, h, sizeof h);
    if (h[14] & (kOptionCompact | kOptionTag | kOptionDirectory)) {
        for (const IndexFormat& f : indexes_state().formats)
            if (f.accepts && f.accepts(h)) return f.make(b);
        raise_error(err::INDEX_MISMATCH_RECREATE);
    }
    return make_standard_tree(b);
}

}  // namespace

IndexBlock& index_attach(int n, const std::string& name) {
    const int d = descriptor_of(n);
    auto& list = index_list(d);
    // file_is_open answers the file number plus one, 0 meaning not open. A file that already
    // belongs to a block of this table gives that block again, the first one in the list if
    // several share the file; a file open for something else is refused.
    if (const int open = tables::file_is_open(name)) {
        for (auto& b : list)
            if (b->file == open - 1) return *b;
        raise_error(err::FILE_IN_USE);
    }
    const bool read_only = table(d).read_only;
    const unsigned mode = tables::kFileNoRaise | (read_only ? unsigned(tables::kFileReadOnly) : 0u);
    const int f = tables::file_open(name, mode);
    if (f < 0) raise_error(err::CANNOT_OPEN_FILE);
    uint8_t start[16] = {};
    tables::file_read_at(f, 0, start, sizeof start);
    if (is_compound_header(start)) {
        // A compound file: every tag joins the list.
        IndexBlock* first = nullptr;
        // The error is caught so that the file can be closed before it is raised again. The close
        // has a frame of its own, so that a failure there does not replace the first error.
        const int e = with_error_frame([&] { first = attach_compound(n, f); });
        if (e || !first) {
            with_error_frame([&] { tables::file_close(f); });
            raise_error(e ? e : int(err::INDEX_MISMATCH_RECREATE));
        }
        return *first;
    }
    auto b = std::make_unique<IndexBlock>();
    b->file = f;
    b->table = d;
    b->file_name = tables::file_name(f);
    b->name = platform::upper_ascii(platform::split_name(b->file_name).name);
    // The order matters: the tree is chosen from the header, read_header fills in the key length,
    // options and texts, and compile_block then works on those texts and keeps the length.
    const int e = with_error_frame([&] {
        b->tree = tree_for_header(*b);
        b->tree->read_header();
        compile_block(n, *b, true, true);
    });
    if (e) {
        with_error_frame([&] { tables::file_close(f); });
        raise_error(e);
    }
    // The block enters the list only after all checks have passed. The list holds pointers, so the
    // reference to the block stays good when order_index_list moves them.
    list.push_back(std::move(b));
    IndexBlock& made = *list.back();
    order_index_list(d);
    return made;
}

IndexBlock& index_create(int n, std::unique_ptr<IndexBlock> b, bool compact) {
    const int d = descriptor_of(n);
    const int f = tables::file_create(b->file_name, tables::kFileNoRaise);
    if (f < 0) raise_error(err::CANNOT_CREATE_FILE);
    b->file = f;
    b->table = d;
    b->file_name = tables::file_name(f);
    // A missing compact maker is found after the file has been created, so its error is raised
    // inside the frame and the new file is removed like after any other failure.
    const int e = with_error_frame([&] {
        if (compact) {
            if (!indexes_state().make_compact) raise_error(err::FEATURE_NOT_AVAILABLE);
            b->options |= kOptionCompact;
            b->tree = indexes_state().make_compact(*b);
        } else {
            b->tree = make_standard_tree(*b);
        }
        b->tree->create();
    });
    if (e) {
        // The file is closed before it is deleted, and neither step hides the error that is raised
        // last.
        with_error_frame([&] { tables::file_close(f); });
        platform::delete_file(b->file_name);
        raise_error(e);
    }
    auto& list = index_list(d);
    list.push_back(std::move(b));
    IndexBlock& made = *list.back();
    order_index_list(d);
    return made;
}

namespace {

void close_block(std::vector<std::unique_ptr<IndexBlock>>& list, std::size_t i) {
    IndexBlock* b = list[i].get();
    IndexesState& s = indexes_state();
    // Each area that uses this block goes back to record order before the block is freed;
    // otherwise master_of would read freed memory.
    for (IndexBlock*& m : s.master)
        if (m == b) m = nullptr;
    const int file = b->file;
    list.erase(list.begin() + std::ptrdiff_t(i));
    // The tags of a compound file share one file number. With three tags on file 7, the first two
    // closings leave the file open and the third closes it.
    bool shared = false;
    for (auto& o : list) shared = shared || o->file == file;
    if (!shared) tables::file_close(file);
}

}  // namespace

void close_indexes_of(int d, bool keep_structural) {
    // Flushing comes first, while the blocks are still in the list: index_update walks that list
    // and could not bring a closed index up to date.
    for (WorkArea& a : tables::work_area_table().areas)
        if (a.in_use && a.table == d) tables::flush_record(a.number);
    auto& list = index_list(d);
    int first = 0;
    // Goes backwards, as close_block erases element i and so moves the ones after it. An error
    // does not stop the loop; the first one is raised when all the others have been tried.
    for (std::size_t i = list.size(); i-- > 0;) {
        if (keep_structural && list[i]->file == table(d).cdx && table(d).cdx >= 0) continue;
        const int e = with_error_frame([&] { close_block(list, i); });
        if (!first) first = e;
    }
    // Set again from what is left, since the block it pointed to may just have been freed.
    table(d).indexes = list.empty() ? nullptr : list.front().get();
    if (first) raise_error(first);
}

void save_old_keys(int n) {
    WorkArea& a = area(n);
    if (a.eof) return;
    for (auto& b : index_list(a.table)) {
        // A key already saved is kept. If a field goes from "A" to "B" to "C" before the update,
        // the tree still holds "A", and that is the key to remove.
        if (b->stale) continue;
        b->old_key.resize(b->key_length);
        key_of_record(n, *b, b->old_key.data());
        b->stale = true;
    }
}

void index_update(int n) {
    WorkArea& a = area(n);
    const bool appended = a.appended;
    uint8_t key[kMaxKeyLength];
    for (auto& bp : index_list(a.table)) {
        IndexBlock& b = *bp;
        // A block without a saved key has nothing to update, except for an appended record, which
        // has to be entered in each index.
        if (!b.stale && !appended) continue;
        key_of_record(n, b, key);
        const bool had_old = b.stale && b.old_key.size() == b.key_length;
        // An unchanged key leaves the tree alone. With a FOR condition this shortcut is not taken,
        // because the record may enter or leave the index while its key stays the same.
        if (!appended && b.for_code.empty() && had_old && std::memcmp(key, b.old_key.data(), b.key_length) == 0) {
            b.stale = false;
            continue;
        }
        bool passes = true;
        if (!b.for_code.empty()) {
            const expr::Value f = evaluate_in(n, b.for_code);
            if (f.type() != expr::Type::L) raise_error(err::FOR_WHILE_NOT_LOGICAL);
            passes = f.truth();
        }
        b.stale = false;
        // The old entry is removed without asking whether it was there, as a record that failed
        // the FOR condition has none; the standard tree ignores such a removal.
        if (!appended && had_old) b.tree->remove(b.old_key.data(), a.recno);
        if (passes) b.tree->insert(key, a.recno);
    }
}

bool index_build(int n, IndexBlock& b) {
    tables::flush_record(n);
    WorkArea& a = area(n);
    tables::TableDescriptor& t = table(a.table);
    const uint32_t count = t.record_count;
    const uint32_t kl = b.key_length;
    tables::SortDescriptor d;
    // An entry is the key and a four-byte record number, 14 bytes for a key of 10. The number is
    // part of the sort key, so equal keys come out in record order.
    d.entry_size = kl + 4;
    d.key_offset = 0;
    d.key_length = kl + 4;
    d.expected = count;
    tables::RecordCounter& counter = tables::record_counter();
    counter.show(message_text(kMsgKeysGenerated));
    uint32_t next = 1;
    // A bare character field no wider than the key, without a FOR condition, needs no evaluation:
    // its bytes are copied from the table file and padded, without moving the work area.
    const bool fast = b.for_code.empty() && b.field > 0 && t.fields[std::size_t(b.field - 1)].type == 'C' &&
                      t.fields[std::size_t(b.field - 1)].length <= kl;
    std::vector<uint8_t> chunk;
    uint32_t chunk_first = 0, chunk_count = 0;
    if (fast) {
        const tables::FieldEntry& field = t.fields[std::size_t(b.field - 1)];
        // As many whole records as fit in 65536 bytes, but at least one: records of 100 bytes give
        // 655 per chunk. With 1000 records the second chunk starts at 656 and holds the remaining
        // 345.
        const uint32_t per = std::max<uint32_t>(1, 65536 / t.record_length);
        chunk.resize(std::size_t(per) * t.record_length);
        d.producer = [&, per, field](tables::SortDescriptor&, uint8_t* slot) -> int {
            if (next > count) return 1;
            if (next >= chunk_first + chunk_count) {
                chunk_first = next;
                chunk_count = std::min(per, count - next + 1);
                const uint32_t want = chunk_count * t.record_length;
                const uint32_t got = tables::file_read_at(t.dbf, uint32_t(t.record_position(next)), chunk.data(), want);
                // Bytes the file could not supply become blanks, so that no data of the previous
                // chunk ends up in a key.
                if (got < want) std::memset(chunk.data() + got, ' ', want - got);
            }
            const uint8_t* rec = chunk.data() + std::size_t(next - chunk_first) * t.record_length;
            std::memcpy(slot, rec + field.offset, field.length);
            if (field.length < kl) std::memset(slot + field.length, ' ', kl - field.length);
            put_be32(slot + kl, next);
            ++next;
            counter.tick();
            return 0;
        };
    } else {
        d.producer = [&](tables::SortDescriptor&, uint8_t* slot) -> int {
            for (;;) {
                if (next > count) return 1;
                tables::go_record(n, next);
                // The number advances before the FOR test, so that a record that fails it is
                // passed over and not read again.
                const uint32_t rec = next++;
                counter.tick();
                if (!b.for_code.empty()) {
                    const expr::Value f = evaluate_in(n, b.for_code);
                    if (f.type() != expr::Type::L) raise_error(err::FOR_WHILE_NOT_LOGICAL);
                    if (!f.truth()) continue;
                }
                key_of_record(n, b, slot);
                put_be32(slot + kl, rec);
                return 0;
            }
        };
    }
    bool first_out = true;
    d.consumer = [&](tables::SortDescriptor&, const uint8_t* entry) {
        // The first entry to come out marks the change from making keys to loading them, and so
        // changes the counter's message.
        if (first_out) {
            counter.show(message_text(kMsgRecordsIndexed));
            first_out = false;
        }
        b.tree->load(entry);
        counter.tick();
    };
    b.tree->load_begin();
    const bool done = tables::sort_entries(d);
    // When the sort is stopped load_end is not called, so the entries still in the tree's buffer
    // are not written; false tells the caller that the index is incomplete.
    if (done) b.tree->load_end();
    counter.finish();
    b.tree->clear_hint();
    return done;
}

bool seek_value(int n, const expr::Value& given, bool last) {
    IndexBlock* b = master_of(n);
    if (!b) raise_error(err::DATABASE_NOT_INDEXED);
    // Numbers are rounded to their own decimals; a string sought among
    // numeric keys is taken as a number first.
    expr::Value number;
    const expr::Value* v = &given;
    if (given.is_string() && b->key_type == 'N') {
        number = expr::Value::number(std::atof(std::string(given.text()).c_str()), 20, 0);
        v = &number;
    }
    const char type = key_type_of(*v);
    if (type != b->key_type) raise_error(err::DATA_TYPE_MISMATCH);
    if (type == 'N') {
        // With 2 decimals 1.236 becomes 123.6, then 124 by adding 0.5 and taking the floor, and is
        // sought as 1.24.
        const int dec = v->decimals();
        const double p = std::pow(10.0, dec);
        number = expr::Value::number(std::floor(v->as_double() * p + 0.5) / p, 20, dec);
        v = &number;
    }
    uint8_t key[kMaxKeyLength + 256];
    int length = make_key(*v, key, kMaxKeyLength + 1);
    // With EXACT on, a short key is padded to full length, so "AB" finds only "AB" followed by
    // blanks. With it off the key is compared over its own length and finds any key that begins
    // with it.
    if (settings().exact) {
        if (length > b->key_length) length = b->key_length + 1;  // finds nothing
        else fit_key(key, length, b->key_length), length = b->key_length;
    }
    WorkArea& a = area(n);
    // The search comes after the flush, as the tree knows only the keys that index_update has
    // entered.
    tables::flush_record(n);
    const bool selected = n == tables::current_area();
    IndexesState& s = indexes_state();
    if (selected) s.near_record[n] = 0;
    // In a descending index the last of several equal keys in the tree is the first in the order
    // seen by the user.
    unsigned mode = (b->descending || last) ? kSearchLast : kSearchFirst;
    if (selected) mode |= kSearchNearest;
    const uint32_t rec = length > b->key_length ? 0 : b->tree->search(key, length, mode);
    // The search may also return the nearest record, so a number alone is no hit; the block's
    // exact flag decides.
    const bool hit = rec && b->exact;
    const uint32_t phantom = tables::table(a.table).record_count + 1;
    if (hit) {
        tables::go_record(n, rec);
        a.bof = false;
        a.found = true;
        // The record found may be hidden. The move to the next visible one can leave the equal
        // keys, so the key is compared again over the bytes sought: for "SM", landing on "SMITH"
        // is still found, on "TAYLOR" not.
        if (tables::stepping(n) && !tables::visible(n)) {
            tables::skip(n, 1);
            if (a.eof) {
                a.found = false;
                return false;
            }
            uint8_t now[kMaxKeyLength];
            key_of_record(n, *b, now);
            a.found = std::memcmp(now, key, std::size_t(std::min<int>(length, b->key_length))) == 0;
        }
        return a.found;
    }
    a.found = false;
    // The nearest record is kept even when the area does not move to it. Without NEAR the area
    // goes to the number after the last record.
    if (selected) s.near_record[n] = rec;
    if (rec && settings().near_) {
        tables::go_record(n, rec);
        a.bof = false;
    } else {
        tables::go_record(n, phantom);
    }
    return false;
}

namespace {

bool ordered(int n) { return master_of(n) != nullptr; }

int64_t ordered_end(int n, bool last) {
    IndexBlock* b = master_of(n);
    if (!b) return -1;
    // A descending order runs through the tree from its end, so its first record is the tree's
    // last.
    return (last != b->descending) ? b->tree->last() : b->tree->first();
}

int64_t ordered_skip(int n, int32_t by, bool* off_start) {
    IndexBlock& b = *master_of(n);
    WorkArea& a = area(n);
    const int32_t file_by = b.descending ? -by : by;
    const uint32_t rec = a.recno;
    uint32_t r = kNone;
    // The quick way: the tree still stands on this record and steps from there. kNone means that
    // the leaf's links no longer agree, and the place is then found again by key.
    if (b.tree->at_hint(rec)) r = b.tree->step(file_by, true);
    if (r == kNone) {
        uint8_t key[kMaxKeyLength];
        key_of_record(n, b, key);
        int32_t move = file_by;
        // Moving by 3 from a missing record, the next greater key is already the first step, so 2
        // remain. With no greater key, a move back starts on the last entry, which also counts as
        // one step: -3 becomes -2.
        if (!b.tree->locate(key, rec)) {
            // The record is not in the index: the move counts from the
            // next greater key.
            if (!b.tree->has_hint()) {
                if (file_by > 0) {
                    b.at_end = true;
                    move = 0;
                } else if (b.tree->last()) {
                    ++move;
                }
            } else if (file_by > 0) {
                --move;
            }
        }
        r = move == 0 && b.at_end ? 0 : b.tree->step(move, false);
        if (r == kNone) r = 0;
    }
    if (!b.at_end) return r;
    // Off an end of the file's order.
    if (file_by > 0) {
        // The tree's end is the start of a descending order. A move back past it sets off_start
        // and stays on the first record of that order; a move forward past an ascending order
        // gives 0, the end of file.
        if (!b.descending) return 0;
        *off_start = true;
        return b.tree->last();
    }
    if (!b.descending) {
        *off_start = true;
        return r;
    }
    return 0;
}

// The relation's keyed lookup.
bool relation_indexed(int n) { return master_of(n) != nullptr; }
// The result is left in the area itself, where seek_value sets the position and the found flag.
void relation_seek(int n, const expr::Value& key, bool last) { seek_value(n, key, last); }
std::string relation_current_key(int n) {
    IndexBlock* b = master_of(n);
    if (!b) return {};
    uint8_t key[kMaxKeyLength];
    key_of_record(n, *b, key);
    return std::string(reinterpret_cast<const char*>(key), b->key_length);
}

}  // namespace

void install_hooks() {
    tables::IndexHooks& h = tables::index_hooks();
    // A table that closes takes its structural indexes with it, hence false.
    h.close_indexes = [](int d) { close_indexes_of(d, false); };
    h.save_old_keys = save_old_keys;
    h.index_update = index_update;
    h.ordered = ordered;
    h.ordered_end = ordered_end;
    h.ordered_skip = ordered_skip;
    tables::RecordsIndexHooks& r = tables::records_index_hooks();
    r.indexed = relation_indexed;
    r.seek = relation_seek;
    r.current_key = relation_current_key;
}

}  // namespace tarnic::indexes
