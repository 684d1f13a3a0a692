/*
 * Opens tables in work areas, moves their current record and writes changed records back. An area
 * has its own record buffer, position and flags, while the table descriptor behind it can be
 * shared and is counted by use_count. use_table() attaches a descriptor and detach() releases it.
 * The moves go through go_record(), which writes a changed record before it reads another. A
 * change to the buffer goes with mark_dirty(), which turns the phantom record after the last one
 * into a real record; the file itself is written later, by flush_record().
 */
#include "tables/work_area.h"

#include <cstring>

#include "expr/evaluator.h"
#include "expr/opcodes.h"
#include "language/error_numbers.h"
#include "language/errors.h"
#include "language/variables.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "startup/settings.h"
#include "tables/file_layer.h"
#include "tables/file_types.h"
#include "tables/filters.h"
#include "tables/records.h"
#include "tables/relations.h"
#include "tables/store_commands.h"
#include "tables/tables_state.h"

namespace tarnic::tables {

WorkAreaTable& work_area_table() { return tables_state().work_areas; }
WorkArea& area(int n) { return work_area_table().areas[n]; }
int current_area() { return work_area_table().current; }

// area() hands out an area unchecked; this one is for callers that need an open table and a
// position brought up to date first.
WorkArea& table_area(int n) {
    if (n < 0 || n >= kWorkAreaCount) raise_error(err::INVALID_DATABASE_NUMBER);
    WorkArea& a = area(n);
    if (!a.in_use) raise_error(err::NO_DATABASE_IN_USE);
    reposition_if_stale(n);
    return a;
}

WorkArea& current_table_area() { return table_area(current_area()); }

std::string alias_text(const WorkArea& a) {
    if (a.alias == kNoAlias) return {};
    return vars::names().text(uint16_t(a.alias));
}

// ---------------------------------------------------------------------------
// Selecting and designating areas.

void select_area(int n) {
    if (n < 0 || n >= kWorkAreaCount) raise_error(err::INVALID_DATABASE_NUMBER);
    int now = current_area();
    if (n != now && area(now).in_use) flush_record(now);
    reposition_stale_areas();
    work_area_table().current = n;
    recompute_relation_tree();
}

int lowest_free_area() {
    for (int i = 1; i <= kUserAreas; ++i)
        if (!area(i).in_use) return i;
    return -1;
}

int area_of_alias(uint32_t alias) {
    for (int i = 1; i <= kUserAreas; ++i)
        if (area(i).in_use && area(i).alias == alias) return i;
    return -1;
}

int area_of_name(std::string_view designation) {
    std::string name = platform::upper_ascii(platform::trim(designation));
    std::size_t cut = name.find_first_of(".:");
    if (cut != std::string::npos) name.resize(cut);
    // A single letter A to J names areas 1 to 10 whatever the aliases are: "c.total" is cut to "C"
    // and gives 3.
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'J') return name[0] - 'A' + 1;
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
        long n = name.size() > 3 ? 999 : std::stol(name);
        if (n > kUserAreas) raise_error(err::INVALID_DATABASE_NUMBER);
        return int(n);
    }
    int index = vars::names().find(name);
    int found = index < 0 ? -1 : area_of_alias(uint32_t(index));
    if (found < 0) raise_error(err::ALIAS_NOT_FOUND);
    return found;
}

int area_of(const expr::Value& v) {
    if (v.is_string()) return area_of_name(v.text());
    if (v.is_numeric()) {
        double d = v.as_double();
        // Written as a negated range so that NaN is refused too; a fraction is cut off, 2.7 giving
        // area 2.
        if (!(d >= 0 && d <= kUserAreas)) raise_error(err::INVALID_DATABASE_NUMBER);
        return int(d);
    }
    raise_error(err::INVALID_DATABASE_NUMBER);
}

int area_of_code(const uint8_t* code) {
    std::size_t n = 0;
    while (code[n] != expr::kXEnd) {
        if (n > 4) break;
        ++n;
    }
    // Four bytes before the end mark, with kXName second, are a lone name: its text is taken as
    // the designation and the name is not evaluated. Anything else is an expression, so the count
    // above need not go past five.
    if (n == 4 && code[1] == expr::kXName) return area_of_name(vars::names().text(platform::get16(code + 2)));
    std::size_t pos = 0;
    std::size_t size = 1 + 1024;
    expr::Value v = expr::evaluator().evaluate(code, size, pos);
    return area_of(v);
}

// ---------------------------------------------------------------------------
// Opening and closing.

namespace {

bool name_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || uint8_t(c) >= 128; }

// A file's base name that can be its alias.
bool valid_alias(const std::string& name, int area_number) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name)
        if (!name_char(c)) return false;
    if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'J') || name[0] == 'M')) return false;
    int index = vars::names().find(name);
    int other = index < 0 ? -1 : area_of_alias(uint32_t(index));
    return other < 0 || other == area_number;
}

// Area 3 gets "C" and area 12 gets "W12".
std::string default_alias(int area_number) {
    if (area_number <= 10) return std::string(1, char('A' + area_number - 1));
    return "W" + std::to_string(area_number);
}

void free_buffer(WorkArea& a) {
    // While the memory manager is not ready the handle is only forgotten, not freed. record points
    // into the locked block, so both are cleared together.
    if (a.buffer && mem::memory_ready()) {
        mem::handle_unlock(a.buffer);
        mem::handle_free(a.buffer);
    }
    a.buffer = nullptr;
    a.record = nullptr;
}

// Takes the area back to closed; the table's use count drops and, at 0,
// the table closes.
void detach(int n) {
    forget_area(n);
    forget_locate(n);
    WorkArea& a = area(n);
    int d = a.table;
    free_buffer(a);
    int number = a.number;
    a = WorkArea{};
    a.number = number;
    field_resolver().note_open_areas();
    if (d < 0) return;
    TableDescriptor& t = table(d);
    if (--t.use_count > 0) return;
    // Each step has its own error frame, so a failure in one does not keep the others from
    // running. The date is stamped before close_table() because it goes into the table file, and
    // the first error is raised at the end.
    int first = 0;
    if (index_hooks().close_indexes) first = with_error_frame([&] { index_hooks().close_indexes(d); });
    int e = with_error_frame([&] { stamp_date(d); });
    if (!first) first = e;
    e = with_error_frame([&] { close_table(d); });
    if (!first) first = e;
    if (first) raise_error(first);
}

// The descriptor that has file number `file` + 1 open, -1 none.
int descriptor_of_file(int open_plus_one) {
    for (int i = 0; i < kMaxTables; ++i)
        if (table(i).in_use && table(i).dbf == open_plus_one - 1) return i;
    return -1;
}

}  // namespace

// Opens a table in a closed area and stands it on record 1. The result is 0 or, with
// kTableNoRaise, the error number as a positive value. The work runs inside an error frame: when
// it fails after the area was attached, detach() gives back the buffer and the use count, and the
// first failure is the one reported.
int use_table(int n, std::string_view file, std::string_view alias, unsigned mode) {
    if (n < 0 || n >= kWorkAreaCount) {
        if (mode & kTableNoRaise) return err::INVALID_DATABASE_NUMBER;
        raise_error(err::INVALID_DATABASE_NUMBER);
    }
    WorkArea& a = area(n);
    if (a.in_use) {
        if (mode & kTableNoRaise) return err::FILE_IN_USE;
        raise_error(err::FILE_IN_USE);
    }
    std::string name = platform::add_default_extension(file, file_type_extension(kTypeDBF));
    bool attached = false;
    int failure = with_error_frame([&] {
        int d = -1;
        // file_is_open() gives the file number plus one, so that 0 can mean not open: 6 stands for
        // file 5. A file that is open but not as a table is refused, and a table in use is shared
        // only with kTableAgain.
        if (int open = file_is_open(name)) {
            d = descriptor_of_file(open);
            if (d < 0 || (!(mode & kTableAgain) && table(d).use_count > 0)) raise_error(err::FILE_IN_USE);
        } else {
            unsigned fmode = kFileNoRaise;
            if (mode & kTableReadOnly) fmode |= kFileReadOnly;
            if (mode & kTableExclusive) fmode |= kFileExclusive;
            int f = file_open(name, fmode);
            unsigned tmode = mode & (kTableReadOnly | kTableExclusive);
            // A file that may not be written is tried once more read-only, and tmode carries this
            // on to open_table().
            if (f < 0 && platform::last_error() == err::FILE_ACCESS_DENIED && !(mode & kTableReadOnly)) {
                f = file_open(name, fmode | kFileReadOnly);
                tmode |= kTableReadOnly;
            }
            if (f < 0) {
                int why = platform::last_error();
                raise_error(why == err::FILE_IN_USE_BY_ANOTHER || why == err::TOO_MANY_FILES ? why
                                                                                            : err::CANNOT_OPEN_FILE);
            }
            d = open_table(file_name(f), f, tmode);
        }
        TableDescriptor& t = table(d);
        ++t.use_count;
        a.table = d;
        a.in_use = true;
        field_resolver().note_open_areas();
        attached = true;
        a.eof = a.bof = a.found = a.dirty = a.appended = false;
        // No record has number 0, so go_record(n, 1) below cannot return early and does fill the
        // buffer.
        a.recno = 0;
        if (n >= 1 && n <= kUserAreas) {
            // A name taken from the file gives way to the default alias when it is unfit, but an
            // alias that was asked for raises an error instead. "C" is accepted in area 3 only.
            std::string chosen;
            if (!alias.empty()) {
                chosen = vars::normal_name(alias);
            } else {
                chosen = vars::normal_name(platform::split_name(name).name);
                if (!valid_alias(chosen, n)) chosen = default_alias(n);
            }
            bool letter = chosen.size() == 1 && chosen[0] >= 'A' && chosen[0] <= 'J';
            if ((chosen.size() == 1 && chosen[0] == 'M') || (letter && chosen != default_alias(n)))
                raise_error(err::ALIAS_IN_USE);
            uint32_t index = vars::names().intern(chosen);
            int other = area_of_alias(index);
            if (other >= 0 && other != n) raise_error(err::ALIAS_IN_USE);
            a.alias = index;
        }
        a.buffer = mem::handle_alloc(t.record_length, kOwnerRecordBuffer);
        if (!a.buffer) raise_error(err::NO_MEMORY_TO_USE);
        // The block stays locked until free_buffer(), which keeps the record pointer valid.
        a.record = static_cast<uint8_t*>(mem::handle_lock(a.buffer));
        go_record(n, 1);
        a.bof = false;
        // Index files hang on the descriptor, so only the first area to use the table opens the
        // structural CDX.
        if ((mode & kTableStructuralCdx) && t.has_cdx && t.use_count == 1 && index_hooks().open_structural)
            index_hooks().open_structural(n);
    });
    if (failure) {
        if (attached) with_error_frame([&] { detach(n); });
        if (mode & kTableNoRaise) return failure;
        raise_error(failure);
    }
    return 0;
}

void close_area(int n) {
    WorkArea& a = area(n);
    if (!a.in_use) return;
    int first = with_error_frame([&] { flush_record(n); });
    int e = with_error_frame([&] { detach(n); });
    if (!first) first = e;
    if (first) raise_error(first);
}

void close_all_areas() {
    int first = 0;
    for (int i = 0; i < kWorkAreaCount; ++i) {
        int e = with_error_frame([&] { close_area(i); });
        if (!first) first = e;
    }
    if (first) raise_error(first);
}

// ---------------------------------------------------------------------------
// The current record.

namespace {

// A number past the count gives the phantom record: nothing is read, the buffer is blank and eof
// is set. With 4 records, n = 5 is that record.
void read_record(WorkArea& a, uint32_t n) {
    TableDescriptor& t = table_of(a);
    note_moved(a.number);
    a.recno = n;
    if (n > t.record_count) {
        std::memset(a.record, ' ', t.record_length);
        a.eof = true;
        return;
    }
    a.eof = false;
    uint64_t pos = t.record_position(n);
    uint32_t got = file_read_at(t.dbf, uint32_t(pos), a.record, t.record_length);
    // A short read would leave bytes of the former record behind, so the rest is blanked.
    if (got < t.record_length) std::memset(a.record + got, ' ', t.record_length - got);
}

}  // namespace

void flush_record(int n) {
    WorkArea& a = area(n);
    if (!a.in_use || !a.dirty) return;
    TableDescriptor& t = table_of(a);
    file_write_at(t.dbf, uint32_t(t.record_position(a.recno)), a.record, t.record_length);
    a.dirty = false;  // only once written: a write that failed is tried again
    // Areas that share the table (AGAIN) and stand on the same record see
    // what was written.
    if (t.use_count > 1)
        for (WorkArea& o : work_area_table().areas)
            if (&o != &a && o.in_use && o.table == a.table && o.recno == a.recno && !o.dirty) {
                std::memcpy(o.record, a.record, t.record_length);
                o.eof = false;
            }
    if (index_hooks().index_update) index_hooks().index_update(n);
    a.appended = false;
}

void mark_dirty(int n) {
    WorkArea& a = table_area(n);
    TableDescriptor& t = table_of(a);
    if (t.read_only) raise_error(err::READ_ONLY_FILE);
    // A position past the count is the phantom record, which becomes the next real one. The size
    // test covers the new record and the end marker: with a 100-byte header and 3 records of 10
    // bytes, record_position(5) is 140, and one byte more makes 141.
    if (a.recno > t.record_count) {
        // The file layer reaches 4 GB: a record that would end past it is
        // never appended.
        if (t.record_position(t.record_count + 2) + 1 > 0xFFFFFFFFull) raise_error(err::OUT_OF_DISK);
        a.recno = ++t.record_count;
        t.count_changed = true;
        a.appended = true;
    } else if (!a.dirty && !a.appended && index_hooks().save_old_keys) {
        // Only the first change after a flush gets here. The buffer must still hold the old
        // values, so mark_dirty() has to run before an existing record is altered.
        index_hooks().save_old_keys(n);
    }
    t.modified = true;
    a.dirty = true;
    a.bof = a.eof = false;
}

void go_record(int n, uint32_t r) {
    WorkArea& a = table_area(n);
    TableDescriptor& t = table_of(a);
    // The same record is not read again, unless it was the phantom record
    // and an area sharing the table has appended it since.
    if (r == a.recno && !(a.eof && r <= t.record_count)) return;
    flush_record(n);
    // r = 0 wraps to the largest number and fails this test too, while the count plus 1 passes as
    // the phantom record. The flush comes first, so changes are written even when the move is
    // refused.
    if (r - 1 > t.record_count) raise_error(err::RECORD_OUT_OF_RANGE);
    read_record(a, r);
}

bool stepping(int n) { return settings().deleted || has_filter(n) || one_to_many(n); }

bool visible(int n) {
    WorkArea& a = area(n);
    if (settings().deleted && a.record[0] == '*') return false;
    return filter_passes(n);
}

namespace {

// The controlling index's first or last record, -1 when the area is in
// record order.
int64_t ordered_end(int n, bool last) {
    // A 0 from the hook means that the order holds no record, and the callers then go to the
    // phantom record.
    return index_hooks().ordered && index_hooks().ordered(n) ? index_hooks().ordered_end(n, last) : -1;
}

void ordered_skip(int n, int32_t by);

}  // namespace

void go_top(int n) {
    WorkArea& a = table_area(n);
    if (const int64_t r = ordered_end(n, false); r >= 0) {
        go_record(n, r ? uint32_t(r) : table_of(a).record_count + 1);
        a.bof = r == 0;
        if (stepping(n))
            while (!a.eof && !visible(n)) ordered_skip(n, 1);
        return;
    }
    go_record(n, 1);
    a.bof = table_of(a).record_count == 0;
    if (stepping(n))
        while (!a.eof && !visible(n)) go_record(n, a.recno + 1);
}

void go_bottom(int n) {
    WorkArea& a = table_area(n);
    TableDescriptor& t = table_of(a);
    // An empty table is handled apart, since go_record() refuses record 0.
    if (t.record_count == 0) {
        go_record(n, 1);
        a.bof = true;
        return;
    }
    if (const int64_t r = ordered_end(n, true); r >= 0) {
        go_record(n, r ? uint32_t(r) : t.record_count + 1);
        a.bof = r == 0;
        if (r && stepping(n)) {
            while (!a.eof && !visible(n)) {
                ordered_skip(n, -1);
                if (a.bof) {
                    go_record(n, t.record_count + 1);
                    return;
                }
            }
        }
        return;
    }
    go_record(n, t.record_count);
    a.bof = false;
    if (stepping(n)) {
        while (!visible(n)) {
            if (a.recno == 1) {
                go_record(n, t.record_count + 1);
                return;
            }
            go_record(n, a.recno - 1);
        }
    }
}

namespace {

// One move of n records in the order of the controlling index, hiding
// nothing.
void ordered_skip(int n, int32_t by) {
    WorkArea& a = area(n);
    TableDescriptor& t = table_of(a);
    if ((a.eof && by > 0) || (a.bof && by < 0)) return;
    if (a.eof) {  // back from the phantom record: from the last key
        const int64_t last = index_hooks().ordered_end(n, true);
        if (last <= 0) {
            a.bof = true;
            return;
        }
        go_record(n, uint32_t(last));
        a.bof = false;
        // Reaching the last key used up one step: a move of -3 has -2 left here.
        if (++by == 0) return;
    }
    // A positive r without off_start is the target. When a backward move runs off the start, r is
    // the record to stop on, with bof set. With no record to stop on, the area goes to the phantom
    // record.
    bool off_start = false;
    const int64_t r = index_hooks().ordered_skip(n, by, &off_start);
    if (r > 0 && !off_start) {
        go_record(n, uint32_t(r));
        a.bof = false;
    } else if (by > 0 || r <= 0) {
        go_record(n, t.record_count + 1);
        a.bof = by < 0;
    } else {
        go_record(n, uint32_t(r));
        a.bof = true;
    }
}

// One move of n records in record order (or the controlling index's),
// hiding nothing.
void raw_skip(int n, int32_t by) {
    WorkArea& a = area(n);
    TableDescriptor& t = table_of(a);
    if ((a.eof && by > 0) || (a.bof && by < 0)) return;
    if (index_hooks().ordered && index_hooks().ordered(n)) {
        ordered_skip(n, by);
        return;
    }
    // In 64 bits the sum cannot wrap. With 10 records, 8 + 5 = 13 ends on record 11 with eof set,
    // and 3 - 5 = -2 ends on record 1 with bof set.
    int64_t target = int64_t(a.recno) + by;
    if (target >= 1 && target <= int64_t(t.record_count)) {
        go_record(n, uint32_t(target));
        a.bof = false;
        return;
    }
    if (by >= 0 && t.record_count > 0) {
        go_record(n, t.record_count + 1);
        a.bof = false;
        return;
    }
    go_record(n, 1);
    a.bof = true;
}

}  // namespace

void skip(int n, int32_t by) {
    WorkArea& a = table_area(n);
    if (!stepping(n)) {
        raw_skip(n, by);
        return;
    }
    int32_t step = by < 0 ? -1 : 1;
    const bool children = one_to_many(n);
    // Counted in 64 bits because the lowest int32_t has no positive counterpart. A skip of 0 does
    // not enter the loop, and hidden records do not use up the count.
    for (int64_t left = by < 0 ? -int64_t(by) : by; left > 0;) {
        if (children && one_to_many_step(n, step)) {
            --left;
            continue;
        }
        raw_skip(n, step);
        if (a.eof) return;
        if (a.bof) {
            // go_top() finds the first visible record but resets bof, so it is set again. With
            // record 1 hidden, a skip of -1 from record 2 ends on 2 with bof set.
            go_top(n);
            a.bof = true;
            return;
        }
        if (visible(n)) --left;
    }
}

void append_blank(int n) {
    WorkArea& a = table_area(n);
    if (table_of(a).read_only) raise_error(err::READ_ONLY_FILE);
    go_record(n, table_of(a).record_count + 1);
    // go_record() returns at once when the area already stands on the phantom record, so the
    // buffer is blanked here in any case. mark_dirty() then adds the record to the count.
    std::memset(a.record, ' ', table_of(a).record_length);
    mark_dirty(n);
}

void set_deletion(int n, bool deleted) {
    WorkArea& a = table_area(n);
    if (table_of(a).read_only) raise_error(err::READ_ONLY_FILE);
    uint8_t flag = deleted ? '*' : ' ';
    if (a.eof || a.record[0] == flag) return;
    // Comes before the flag is altered, so that save_old_keys() still meets the old record.
    mark_dirty(n);
    a.record[0] = flag;
}

// ---------------------------------------------------------------------------
// SCAN's view.

int TableWorkAreas::selected() {
    int n = current_area();
    return area(n).in_use ? n : 0;
}

bool TableWorkAreas::in_use(int n) { return n >= 0 && n < kWorkAreaCount && area(n).in_use; }

void TableWorkAreas::select(int n) { select_area(n); }

bool TableWorkAreas::first(ScanState& scan) { return scan_first(scan); }

bool TableWorkAreas::next(ScanState& scan) { return scan_next(scan); }

}  // namespace tarnic::tables
