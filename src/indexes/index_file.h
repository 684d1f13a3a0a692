// Index files: the control block of an open index and the interface that
// every index file format sits behind.
//
// Every index is a B+ tree of 512-byte nodes in a file beside its table,
// read and written through the file layer (tables/file_layer.h). An index
// key is a byte string of the index's key length, compared as unsigned
// bytes (make_key, index_key.h). The leaves hold (key, record number)
// entries in ascending order of the key, equal keys in the order in which
// they were inserted; the nodes of each level are linked both ways.
//
// An open index is one IndexBlock: what every format shares (the file, the
// key and FOR expressions compiled, the key's length and type, the flags
// and the saved old key). Its `tree` is the format: an IndexTree that owns
// the header fields and the node layout and does every search, move and
// change. The standard form (standard_index.h) is built in; another format
// (the compact and compound files) plugs in by implementing IndexTree and
// entering a maker in IndexesState::formats (indexes_state.h), which
// index_attach() asks, by the options byte of the header, before it falls
// back to the standard form.
//
// What a format must do:
// - read_header(): read and check its header, filling the block's key
//   length, options and the key and FOR texts; a header that does not hold
//   together raises "Index does not match database file. Recreate index.".
// - create(): write a new header and an empty root leaf for the block's
//   key length, options and texts.
// - search/first/last/locate/step: the searches and moves below, which keep
//   a navigation hint (a leaf and a position in it) and the block's
//   at_end and exact flags. Record numbers are never 0 in an entry; 0 is
//   the answer "none".
// - insert/remove: the upkeep of single entries; an entry is always found
//   by key and record number together, so that equal keys never leave a
//   stale entry behind.
// - load_begin/load/load_end: the build appends sorted entries, each the
//   key followed by the record number in big-endian order.
// - check(): walks every node and reports the first fault of order, count
//   or link (for tests and the fuzz target).
// Every node offset a format reads from its file is checked against the
// file before it is used, and every walk is bounded, so that a damaged
// file gives error 133 rather than a crash or a hang.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnic::indexes {

constexpr uint32_t kNodeSize = 512;
constexpr int kMaxKeyLength = 255;
constexpr uint32_t kNone = 0xFFFFFFFF;  // an absent link or free-list head

// Options byte of a header.
enum : uint8_t {
    kOptionUnique = 0x01,
    kOptionFor = 0x08,
    kOptionCompact = 0x20,
    kOptionTag = 0x40,
    kOptionDirectory = 0x80,
};

// Search modes.
enum : unsigned {
    kSearchFirst = 0,
    kSearchLast = 1,
    kSearchByOrder = 2,  // last on a descending index, else first
    kSearchNearest = 4,  // give the entry reached even when it is not equal
};

struct IndexBlock;

class IndexTree {
public:
    explicit IndexTree(IndexBlock& block) : b(block) {}
    virtual ~IndexTree() = default;
    IndexTree(const IndexTree&) = delete;
    IndexTree& operator=(const IndexTree&) = delete;

    virtual void read_header() = 0;
    virtual void create() = 0;
    // The first entry whose first `length` bytes are not less than `key`
    // (kSearchFirst) or the last not greater (kSearchLast): its record
    // number when it equals the key, or with kSearchNearest whatever entry
    // was reached; 0 when none. Sets exact and the hint.
    virtual uint32_t search(const uint8_t* key, int length, unsigned mode) = 0;
    // The first or last entry in file order; 0 and at_end when empty.
    virtual uint32_t first() = 0;
    virtual uint32_t last() = 0;
    // Whether the hint stands on an entry of record `record`.
    virtual bool at_hint(uint32_t record) = 0;
    // Puts the hint on the entry (key, record); false when there is none,
    // the hint then on the first entry with a greater key (or none).
    virtual bool locate(const uint8_t* key, uint32_t record) = 0;
    // Moves the hint n entries in file order: the record reached, or 0
    // with at_end when it runs off the end (off the start it stays on the
    // first entry, at_end set). With `checked`, a sibling whose link does
    // not point back gives kNone instead (the caller locates again).
    virtual uint32_t step(int32_t n, bool checked) = 0;
    // 0 done, 4 refused as a duplicate of a UNIQUE index.
    virtual int insert(const uint8_t* key, uint32_t record) = 0;
    virtual void remove(const uint8_t* key, uint32_t record) = 0;
    virtual void load_begin() = 0;
    virtual void load(const uint8_t* entry) = 0;
    virtual void load_end() = 0;
    // Empty when the tree holds together; otherwise what is wrong. The
    // entries in order go to `entries` (key bytes, then the record number
    // in big-endian order) when it is given.
    virtual std::string check(std::vector<std::string>* entries) = 0;
    // Whether the hint stands on an entry.
    virtual bool has_hint() const = 0;
    // Forgets the hint (after a change of the tree).
    virtual void clear_hint() = 0;

protected:
    IndexBlock& b;
};

// The control block of an open index.
struct IndexBlock {
    int file = -1;            // file number
    uint32_t header = 0;      // offset of its header in the file
    int table = -1;           // table descriptor
    uint16_t key_length = 0;
    char key_type = 'C';      // C, N, D or L
    uint8_t pad = ' ';
    uint8_t options = 0;
    bool at_end = false;      // the last move ran off an end
    bool stale = false;       // old_key holds the current record's saved key
    bool descending = false;
    bool exact = false;       // the last search found an equal key
    int field = 0;            // the single field the key is, 0 none
    std::string name;         // base name (upper case) or tag
    std::string file_name;    // full name of the file
    std::string key_text, for_text;
    std::vector<uint8_t> key_code, for_code;
    std::vector<uint8_t> old_key;
    std::unique_ptr<IndexTree> tree;

    bool unique() const { return options & kOptionUnique; }
};

}  // namespace tarnic::indexes
