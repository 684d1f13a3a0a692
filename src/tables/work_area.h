// Work areas: the 28 slots through which the command language reaches the
// open tables, the current record of each, and how it moves.
//
// Areas 1 to 25 are the user work areas (SELECT, letters A to J, aliases);
// 0, 26 and 27 are internal. One area is current. An area in use holds a
// table descriptor (tables/table_file.h), an alias, the current record
// number and the current record's bytes.
//
// The current record lives in a buffer of the area's own: a block of the
// handle memory, locked while the area is open, that the record is copied
// into when the area moves and written back from when it was changed. It is
// never a pointer into the file layer's cache, so no purge can lose an edit
// that has not been written. Field reads and stores work in place in that
// buffer; moving reads through the file layer's cache and allocates
// nothing.
//
// Record count + 1 is the phantom record: positioning there sets EOF and
// fills the buffer with blanks; marking it dirty appends it. BOF is set by
// a move backward past the first record and on an empty table by GO TOP.
//
// The one place where SET DELETED and the filter decide what a move may
// stop on is visible(); skip() and go_top()/go_bottom() ask it, stepping
// one record at a time only while stepping() says something can hide a
// record. The controlling index, relations and the filter plug in there.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "expr/value.h"
#include "language/work_areas.h"
#include "memory/handles.h"
#include "tables/table_file.h"

namespace tarnic::tables {

constexpr int kWorkAreaCount = 28;
constexpr int kUserAreas = 25;
constexpr uint32_t kNoAlias = 0xFFFFFFFF;
constexpr uint16_t kOwnerRecordBuffer = 9;  // owner type of the record buffers

struct WorkArea {
    int table = -1;  // descriptor number, -1 none
    bool in_use = false;
    bool eof = false;
    bool bof = false;
    bool found = false;     // result of the last SEEK or relation lookup
    bool dirty = false;     // the record's bytes changed and are not written
    bool appended = false;  // the record was added; its keys are not in the indexes yet
    uint32_t recno = 0;     // 1-based; count + 1 is the phantom record
    mem::Handle buffer = nullptr;  // the record buffer, locked while in use
    uint8_t* record = nullptr;     // its bytes (record length)
    uint32_t alias = kNoAlias;     // name index of the alias
    int relation = -1;             // the relation that feeds this area as a child
    int number = 0;
};

// What the index files lend the work areas (empty until they land).
struct IndexHooks {
    // Opens the structural CDX of the table in `area` (USE asks for it).
    void (*open_structural)(int area) = nullptr;
    // The INDEX and ORDER clauses of USE, as compiled (their keyword byte
    // first).
    void (*use_index)(int area, const uint8_t* clause) = nullptr;
    void (*use_order)(int area, const uint8_t* clause) = nullptr;
    // The last area of a table closes: its index files close.
    void (*close_indexes)(int descriptor) = nullptr;
    // Every change of a record runs through one path, so that the indexes
    // stay current: mark_dirty() before the first byte of the current
    // record changes (save_old_keys: the keys the indexes hold for it, not
    // called for a record being appended, which has none), flush_record()
    // when it is written (index_update: the saved keys are replaced by the
    // record's keys). A record appended and discarded before it was written
    // (a cancelled INSERT) never reaches index_update.
    void (*save_old_keys)(int area) = nullptr;
    void (*index_update)(int area) = nullptr;
    // The controlling index orders the moves of an area (ordered(): the
    // area has one). ordered_end: the
    // first (or with `last` the last) record in its order, 0 when it holds
    // none, -1 when the area has no controlling index. ordered_skip: the
    // record `by` entries from the current one in that order, 0 when the
    // move runs off the end; off the start it gives the first record and
    // sets *off_start.
    bool (*ordered)(int area) = nullptr;
    int64_t (*ordered_end)(int area, bool last) = nullptr;
    int64_t (*ordered_skip)(int area, int32_t by, bool* off_start) = nullptr;
};

// The work areas: a part of the tables' state.
struct WorkAreaTable {
    WorkArea areas[kWorkAreaCount];
    int current = 1;
    IndexHooks index_hooks;
    WorkAreaTable() {
        for (int i = 0; i < kWorkAreaCount; ++i) areas[i].number = i;
    }
};

WorkAreaTable& work_area_table();
inline IndexHooks& index_hooks() { return work_area_table().index_hooks; }
WorkArea& area(int n);
int current_area();
// The table of an area in use.
inline TableDescriptor& table_of(const WorkArea& a) { return table(a.table); }
// The current area, which must have a table ("No database is in USE.").
WorkArea& current_table_area();
// Area `n`, which must have a table.
WorkArea& table_area(int n);

// Makes area n (0 to 27) current: the current area's record is written
// first. SELECT 0 is the caller's: lowest_free_area().
void select_area(int n);
// The lowest user area not in use, or -1.
int lowest_free_area();
// An area designation: a number 0 to 25 ("Invalid database number."
// otherwise), a letter A to J, or an alias of a user area in use ("ALIAS
// not found."). Text is upper-cased and cut at the first "." or ":".
int area_of(const expr::Value& designation);
int area_of_name(std::string_view designation);
// The area of an alias (a name index) among the user areas in use, -1 none.
int area_of_alias(uint32_t alias);
// A designation as compiled in an IN clause or SELECT: a bare name is an
// alias (or a letter), anything else is evaluated.
int area_of_code(const uint8_t* code);

// Opens a table into area `area` (not in use): the name gets the default
// extension DBF; `alias` may be empty. Mode bits of table_file.h. Returns
// 0, or with kTableNoRaise the error number.
int use_table(int area, std::string_view name, std::string_view alias, unsigned mode);
// Closes the table in an area (nothing when it has none).
void close_area(int area);
// Closes every area.
void close_all_areas();

// Positioning (the area must have a table).
void go_record(int area, uint32_t n);
void go_top(int area);
void go_bottom(int area);
void skip(int area, int32_t n);
bool visible(int area);
// True while something can hide a record from a move (SET DELETED, a
// filter), so that moves go one record at a time.
bool stepping(int area);

// Marks the current record changed; on the phantom record this appends.
// Called before the record's bytes change (the indexes save its keys).
void mark_dirty(int area);
// Writes a changed record back.
void flush_record(int area);
// APPEND BLANK: to the phantom record, marked dirty.
void append_blank(int area);
// Sets or clears the deletion flag of the current record (DELETE, RECALL).
void set_deletion(int area, bool deleted);

// The alias of an area as text ("" when none).
std::string alias_text(const WorkArea& a);

// The work areas as SCAN and the command language see them.
class TableWorkAreas final : public WorkAreas {
public:
    int selected() override;
    bool in_use(int area) override;
    void select(int area) override;
    // The record loop of SCAN (its scope and conditions) is the records
    // part's; until it is in place SCAN raises "Feature not available.".
    bool first(ScanState& scan) override;
    bool next(ScanState& scan) override;
};

}  // namespace tarnic::tables
