// PACK, ZAP and FLUSH.
//
// PACK copies the records that are not deleted into a temporary file in
// the table's directory, then keeps the table as it was under the BAK name
// (with its memo file under TBK, so that the copy's memo references stay
// good after the memo file is packed), and writes the kept records back
// over the table, whose count, end marker and length follow. Until the
// records are written back nothing of the table has changed: Escape during
// the copy, or any error before, leaves it as it was. The table keeps its
// work area, alias and indexes.
#include "tables/pack.h"

#include <cstring>

#include "language/clauses.h"
#include "language/errors.h"
#include "language/module.h"
#include "language/verbs.h"
#include "memory/handles.h"
#include "platform/files.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "startup/resources.h"
#include "startup/settings.h"
#include "tables/file_layer.h"
#include "tables/file_types.h"
#include "tables/memo.h"
#include "tables/memo_fields.h"
#include "tables/record_counter.h"
#include "tables/record_loop.h"
#include "tables/records_state.h"
#include "tables/records_texts.h"
#include "tables/table_file.h"
#include "tables/work_area.h"

namespace tarnic::tables {

namespace {

constexpr uint32_t kCopyChunk = 32768;

// A scratch buffer of the handle memory, locked while it is used.
class Scratch {
public:
    explicit Scratch(uint32_t size)
        : block_(mem::Block::allocate(size, mem::kOwnerTemp)), lock_(block_.get()) {}
    uint8_t* data() { return lock_.as<uint8_t>(); }

private:
    mem::Block block_;
    mem::Lock lock_;
};

// Copies the first `length` bytes of open file `from` into a new file
// `name` (an existing one is replaced).
void copy_to_new_file(int from, uint32_t length, const std::string& name, Scratch& buffer) {
    int to = file_create(name, kFileExclusive);
    try {
        for (uint32_t pos = 0; pos < length;) {
            const uint32_t n = std::min(kCopyChunk, length - pos);
            const uint32_t got = file_read_at(from, pos, buffer.data(), n);
            if (got == 0) break;
            file_write_at(to, pos, buffer.data(), got);
            pos += got;
        }
    } catch (...) {
        try {
            file_close(to);
        } catch (...) {
        }
        throw;
    }
    file_close(to);
}

// The table of the current area, ready to be rewritten: not shared with
// another area, not read-only, its record written.
TableDescriptor& table_to_rewrite(int n) {
    WorkArea& a = table_area(n);
    TableDescriptor& t = table_of(a);
    if (t.read_only) raise_error(err::READ_ONLY_FILE);
    if (t.use_count > 1) raise_error(err::FILE_IN_USE_BY_ANOTHER);
    flush_record(n);
    return t;
}

// Back on the first record, read again from the file.
void reposition_after_rewrite(int n) {
    WorkArea& a = area(n);
    a.recno = 0;
    a.dirty = a.appended = false;
    go_record(n, 1);
    a.bof = table_of(a).record_count == 0;
}

void pack_records(int n) {
    TableDescriptor& t = table(area(n).table);
    const uint32_t count = t.record_count, length = t.record_length, head = t.header_length;
    const std::string name = file_name(t.dbf);
    const platform::NameParts parts = platform::split_name(name);
    Scratch buffer(std::max(kCopyChunk, length));
    int kept_file = file_temp(parts.drive + parts.dir);
    auto discard = [&] {
        try {
            file_close(kept_file);
        } catch (...) {
        }
    };
    uint32_t kept = 0;
    RecordCounter& counter = record_counter();
    try {
        counter.show(message_text(kMsgRecordsCopied));
        for (uint32_t r = 1; r <= count; ++r) {
            if ((r & 255) == 0) poll_escape();
            const uint32_t got = file_read_at(t.dbf, uint32_t(t.record_position(r)), buffer.data(), length);
            if (got < length) std::memset(buffer.data() + got, ' ', length - got);
            if (buffer.data()[0] == '*') continue;
            file_write_at(kept_file, kept * length, buffer.data(), length);
            ++kept;
            counter.tick();
        }
        counter.finish();
        // The table as it was becomes the backup, with its own memo file.
        const std::string backup = platform::force_extension(name, file_type_extension(kTypeBAK));
        flush_count(area(n).table);
        copy_to_new_file(t.dbf, std::min<uint64_t>(file_length(t.dbf), t.record_position(count + 1) + 1), backup,
                         buffer);
        if (t.memo >= 0)
            copy_to_new_file(t.memo, file_length(t.memo), memo_file_name(backup, t.dbase_memo), buffer);
        // The kept records over the table.
        const uint32_t bytes = kept * length;
        for (uint32_t pos = 0; pos < bytes;) {
            const uint32_t chunk = std::min(kCopyChunk / length * length, bytes - pos);
            file_read_at(kept_file, pos, buffer.data(), chunk);
            file_write_at(t.dbf, head + pos, buffer.data(), chunk);
            pos += chunk;
        }
    } catch (...) {
        discard();
        throw;
    }
    discard();
    t.record_count = kept;
    t.count_changed = true;
    t.modified = true;
    flush_count(area(n).table);
    file_truncate(t.dbf, uint32_t(t.record_position(kept + 1)) + 1);
}

// PACK [MEMO] [DBF] [IN area].
void pack(const uint8_t* line) {
    ClauseReader r(line);
    InClause in(r, 2);
    const bool memo = r.has(0), dbf = r.has(1);
    const int n = current_area();
    TableDescriptor& t = table_to_rewrite(n);
    if (dbf || !memo) pack_records(n);
    if ((memo || !dbf) && t.memo >= 0 && t.record_count > 0) memo_pack_area(n);
    if (records_index_hooks().reindex) records_index_hooks().reindex(n);
    reposition_after_rewrite(n);
}

// ZAP [IN area].
void zap(const uint8_t* line) {
    ClauseReader r(line);
    InClause in(r, 0);
    const int n = current_area();
    TableDescriptor& t = table_to_rewrite(n);
    file_truncate(t.dbf, t.header_length);
    t.record_count = 0;
    t.count_changed = true;
    t.modified = true;
    flush_count(area(n).table);
    if (t.memo >= 0) {
        memo_header_write(memo_file_of(t), 0);
        file_truncate(t.memo, kMemoHeaderSize);
    }
    if (records_index_hooks().reindex) records_index_hooks().reindex(n);
    reposition_after_rewrite(n);
}

}  // namespace

void flush_all_areas() {
    int first = 0;
    for (int n = 1; n < kWorkAreaCount; ++n) {
        if (!area(n).in_use) continue;
        const int d = area(n).table;
        int e = with_error_frame([&] {
            stamp_date(d);
            flush_record(n);
            flush_count(d);
            TableDescriptor& t = table(d);
            file_commit(t.dbf);
            if (t.memo >= 0) file_commit(t.memo);
            if (records_index_hooks().commit) records_index_hooks().commit(n);
        });
        if (!first) first = e;
    }
    if (first) raise_error(first);
}

void automatic_flush() {
    constexpr uint32_t kFlushTicks = 5461;
    const uint32_t now = platform::ticks_of_ns(platform::elapsed_ns());
    uint32_t& last = records_state().flushed_tick;
    if (!settings().autosave && now - last < kFlushTicks) return;
    last = now;
    flush_all_areas();
}

void add_pack(Module& m) {
    VerbTemplate pack_syntax;
    pack_syntax.clauses = make_template({kClauseFlagMemo, kClauseFlagDbf, kClauseInArea});
    m.verbs.push_back({verb::PACK, pack, nullptr, pack_syntax});
    VerbTemplate zap_syntax;
    zap_syntax.clauses = make_template({kClauseInArea});
    m.verbs.push_back({verb::ZAP, zap, nullptr, zap_syntax});
    m.verbs.push_back({verb::FLUSH, [](const uint8_t*) { flush_all_areas(); }});
    m.after_command = automatic_flush;
}

}  // namespace tarnic::tables
