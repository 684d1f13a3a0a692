// The B+ tree of a compact index: its 1024-byte header, interior nodes of
// key + big-endian record number + big-endian child offset, and compact
// leaves (compact_leaf.h); search, moves in key order, insertion with
// splits and deletion. Every node goes through the file layer.
//
// Order: entries are in ascending order of key and, among equal keys, of
// record number, across leaves as well as inside them. An interior entry
// holds the highest (key, record number) pair below it, and both the
// insertion and the deletion descent compare the pair, so every entry is
// found again by the key and record number it went in with.
//
// A compact file only grows: new nodes go at the file's current end, and
// nodes emptied by deletion are unlinked and left as dead space.
//
// Everything read from the file is checked before it is trusted: a node
// offset outside the file or not on a 512-byte boundary, a leaf whose
// fields do not decode, an interior node with more entries than fit, a
// tree deeper than any real one, or sibling links that do not point back
// raise "Index does not match database file. Recreate index.".
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "indexes/compact_leaf.h"

namespace tarnic::indexes {

constexpr uint32_t kCompactHeaderSize = 1024;
constexpr uint32_t kExpressionPool = 512;

// The build statistics of a compact header (bytes 16 to 35).
struct BuildStatistics {
    uint32_t keys = 0;
    uint32_t differing = 0;
    uint32_t record_differences = 0;
    int32_t signs = 0;
    uint32_t decreasing = 0;
};

// One compact index (a single-index file or a tag of a compound file).
struct CompactTree {
    int file = -1;
    uint32_t header = 0;  // offset of the header in the file
    uint32_t root = 0;
    uint32_t end = 0;
    int key_length = 0;
    uint8_t options = kOptionCompact;
    uint8_t pad = ' ';
    bool descending = false;  // the header's order flag
    BuildStatistics statistics;

    // The navigation hint: the leaf of the current key and its position.
    uint32_t hint_leaf = kNoNode;
    int hint_position = 0;
    bool at_end = false;
    bool exact_hit = false;

    // Scratch lists for the changes that rebuild a leaf.
    LeafList work;
};

struct CompactHeader {
    std::string key_text;
    std::string for_text;
    int key_length = 0;
    uint8_t options = 0;  // compact is added
    bool descending = false;
    uint8_t pad = ' ';
};

// Writes a new header at `at` (all 1024 bytes) and an empty root leaf right
// after it, and fills `tree`. The texts must fit the expression pool, and
// the key length must be 1 to kMaxCompactKeyLength ("Invalid key length.").
void compact_create(int file, uint32_t at, const CompactHeader& header, CompactTree& tree);
// Reads and checks the header at `at`; fills `tree` and the texts.
void compact_open(int file, uint32_t at, CompactTree& tree, CompactHeader& header);
// Rewrites the header's bytes 0 to 35 from `tree`.
void compact_write_header(CompactTree& tree);

// The record number of the first (last) entry, 0 with the at-end flag set
// when the index is empty. The file's order; a descending reading is the
// caller's.
uint32_t compact_first(CompactTree& tree);
uint32_t compact_last(CompactTree& tree);

// Search modes: kSearchLast and kSearchNearest (index_file.h).
// Searches the first `length` bytes of the keys for `key` (a prefix search
// when shorter than the key length). Sets the hint and the exact-hit flag;
// 0 when nothing is found.
uint32_t compact_search(CompactTree& tree, const uint8_t* key, int length, unsigned mode);

// Whether the hint stands on an entry of `record` (the fast path of a move).
bool compact_hint_holds(CompactTree& tree, uint32_t record);
// Puts the hint on the entry (key, record); false when there is none, the
// hint then on the first entry with a greater key (or nowhere).
bool compact_locate(CompactTree& tree, const uint8_t* key, uint32_t record);
// The record `n` entries further from the hint (backwards for negative n);
// 0 with the at-end flag when it runs off the end; off the start, the
// at-end flag and the first entry. A sibling whose link does not point
// back gives kNoNode when `checked` (the caller locates again), else the
// index error.
uint32_t compact_skip(CompactTree& tree, int64_t n, bool checked = false);

// Inserts (key, record): 0 done, 4 refused by a UNIQUE index because the
// key is there already.
int compact_insert(CompactTree& tree, const uint8_t* key, uint32_t record);
// Deletes the entry (key, record); false when there is none.
bool compact_delete(CompactTree& tree, const uint8_t* key, uint32_t record);

// Reads a node, checked as every use of it needs ("Index does not match
// database file. Recreate index." otherwise), and writes one back.
void compact_read_node(const CompactTree& tree, uint32_t at, uint8_t* node);
void compact_write_node(const CompactTree& tree, uint32_t at, const uint8_t* node);

// The bulk load of a new, empty index from entries in ascending order of
// key and record number: appends into the rightmost leaf, held in a
// buffer, and goes through the tree only when that leaf is full. A UNIQUE
// index drops a key equal to the one before. finish() settles the levels
// above the last leaf and writes the build statistics into the header.
class CompactLoader {
public:
    explicit CompactLoader(CompactTree& tree);
    void add(const uint8_t* key, uint32_t record);
    void finish();

private:
    void take_rightmost();

    CompactTree& tree_;
    uint8_t buffer_[kNodeSize];
    uint32_t leaf_ = kNoNode;
    uint8_t previous_[256] = {};
    uint32_t previous_record_ = 0;
    int64_t previous_delta_ = 0;
    uint32_t loaded_ = 0;
};

// Walks every node of the tree and checks the order of the entries, the
// counts, the sibling links on every level and that each interior entry
// carries the highest pair of its child. Empty when all holds, else what
// failed. `entries` (when given) gets every (key, record) in order, the
// key followed by the record as 4 big-endian bytes.
std::string compact_verify(CompactTree& tree, std::string* entries = nullptr);

}  // namespace tarnic::indexes
