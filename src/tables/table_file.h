// Table files: the DBF format, the table descriptors and the operations
// that open, create and close a table file.
//
// A table file is a 32-byte header, one 32-byte descriptor per field, the
// terminator 0x0D, then fixed-length records (a deletion flag byte and the
// fields), and the end marker 0x1A after the last record. All numbers are
// little-endian. Versions 0x03 (no memo), 0x83 (DBT memo), 0xF5 (TQT memo)
// are written and read; 0x8B is read after its memo file is converted; the
// Corvane II forms 0x02 and 0xFB (8-byte header, 16-byte descriptors) are
// read only.
//
// An open table is one of 28 table descriptors, shared by every work area
// that has the file open (USE ... AGAIN). What is read from a file is
// checked before it is trusted: lengths, counts and descriptors that do not
// fit the file make the open fail with "Not a database file.".
//
// The record count lives in the descriptor while the table is open; it is
// written back with the end marker by flush_count(), and the update date by
// stamp_date(), both run by the work-area side when the last area closes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnic::tables {

constexpr int kMaxTables = 28;
constexpr int kMaxFields = 255;
constexpr uint32_t kMaxRecordLength = 4000;
constexpr uint32_t kTableHeaderSize = 32;
constexpr uint32_t kFieldDescriptorSize = 32;
constexpr uint8_t kHeaderTerminator = 0x0D;
constexpr uint8_t kEndMarker = 0x1A;
constexpr uint32_t kMemoHeaderSize = 512;
constexpr uint32_t kDbaseMemoBlock = 512;

// Version bytes.
enum : uint8_t {
    kVersionPlain = 0x03,
    kVersionDbaseMemo = 0x83,
    kVersionNativeMemo = 0xF5,
    kVersionDbase4Memo = 0x8B,
    kVersionCorvaneShort = 0x02,
    kVersionCorvaneLong = 0xFB,
};

// A field of an open table, in memory.
struct FieldEntry {
    uint32_t name = 0;      // name index of the field name
    uint16_t offset = 0;    // displacement in the record: 1 for the first field
    char type = 'C';
    uint8_t length = 0;
    uint8_t decimals = 0;
    // Bit 0: not in the SET FIELDS list; bit 1: carried by SET CARRY. A
    // table opens with 3: no field listed, every field carried.
    uint8_t flags = 3;
};

struct TableDescriptor {
    int dbf = -1;   // file number of the table file
    int memo = -1;  // file number of the memo file, -1 none
    int cdx = -1;   // file number of the structural CDX, -1 none
    uint32_t header_length = 0;
    uint32_t record_count = 0;
    uint32_t record_length = 0;
    int field_count = 0;
    uint32_t memo_block_size = kDbaseMemoBlock;
    int use_count = 0;
    uint8_t month = 0, day = 0, year = 0;  // last update, as read (two-digit year)
    uint8_t version = 0;
    int family = 3;  // 3: 32-byte header; 2: Corvane II
    std::vector<FieldEntry> fields;
    // By name index: the 1-based number of the field of that name, 0 none.
    std::vector<uint8_t> name_map;
    void* indexes = nullptr;  // head of the list of index files open on the table

    bool in_use = false;
    bool modified = false;       // stamp the update date on close
    bool count_changed = false;  // write the count and the end marker
    bool dbase_memo = false;     // the memo file is a dBASE III DBT file
    bool read_only = false;
    bool has_cdx = false;        // header byte 28: a structural CDX exists

    // The 1-based number of the field named `name` (a name index), 0 none.
    int field_number(uint32_t name) const { return name < name_map.size() ? name_map[name] : 0; }
    // Where record n (1-based) starts, in 64 bits.
    uint64_t record_position(uint32_t n) const {
        return uint64_t(header_length) + uint64_t(n - 1) * record_length;
    }
};

// The fixed table of descriptors: a part of the tables' state.
struct TableFiles {
    TableDescriptor tables[kMaxTables];
};
TableFiles& table_files();
TableDescriptor& table(int descriptor);

// Open mode bits of open_table() and use_table().
enum : unsigned {
    kTableReadOnly = 1,
    kTableExclusive = 2,
    kTableNoRaise = 4,       // return the failure instead of raising it
    kTableStructuralCdx = 8,  // open the structural CDX
    kTableAgain = 16,        // share an already attached descriptor
};

// Attaches the open table file `file` (a file number; `name` is its full
// DOS name) to a free descriptor, reads and checks the header and the
// field descriptors, opens the memo file and returns the descriptor's
// number. On failure both files are closed and the descriptor stays free;
// with kTableNoRaise the result is then minus the error number.
int open_table(std::string_view name, int file, unsigned mode);

// The first free descriptor, -1 when all 28 are in use.
int free_descriptor();

// Writes a new table file (and its memo file) named `name` from a
// descriptor whose fields (name, type, length, decimals) are filled in,
// and leaves the descriptor attached to the new file. An empty name, or
// one ending in "\", makes a temporary table in that directory. `dbase_memo`
// asks for the dBASE III memo form (version 0x83, a DBT memo). With
// `replace_cdx` an existing structural CDX of the same base name is
// deleted. More than 255 fields or a record over 4000 bytes is refused
// with "Structure invalid.".
void create_table(int descriptor, std::string_view name, uint32_t memo_block_size, bool replace_cdx,
                  bool dbase_memo = false);

// Writes the count back, closes the memo file and the table file and frees
// the descriptor; the first error met on the way is raised at the end.
void close_table(int descriptor);
// When the count changed: the end marker at the end of the records, then,
// when the file took it, the count at offset 4.
void flush_count(int descriptor);
// When the table was changed: today's date into the header (written only
// when it differs).
void stamp_date(int descriptor);
// Rewrites header byte 28 of the table in work area `area` when it
// differs from `on`; clearing it also forgets the structural CDX file.
void set_structural_flag(int area, bool on);

// The year of the last update in full: the header keeps two digits (or,
// as some writers do, the years since 1900); a two-digit year is taken in
// the century that puts it no later than this year.
int update_year(const TableDescriptor& t);

// The step of opening a dBASE IV table that converts its memo file, which
// the memo files bring: `ask` asks whether to convert (false: the open
// fails with "Not a database file."); `convert` converts the memo file of
// the descriptor (open, not read-only) to the native form and rewrites the
// version byte. Either left empty refuses the conversion.
struct MemoConversion {
    bool (*ask)() = nullptr;
    void (*convert)(int descriptor) = nullptr;
};
MemoConversion& memo_conversion();

// Checks the 512-byte header of a native memo file (open as `memo`): its
// block size goes into the descriptor. False when the file is not valid.
bool check_native_memo_header(TableDescriptor& t, int memo);

}  // namespace tarnic::tables
