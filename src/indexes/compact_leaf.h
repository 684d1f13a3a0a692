// The leaf of a compact index file: a 512-byte node that packs each entry's
// record number, duplicate count and trailing count into a few bytes and
// keeps only the key bytes that differ from the key before.
//
//   0  attributes (bit 0 root, bit 1 leaf)     14  record-number mask
//   2  number of entries                       18  duplicate-count mask
//   4  left sibling, -1 when none              19  trailing-count mask
//   8  right sibling, -1 when none             20  r, d, t: bits of each field
//  12  free bytes (488 in an empty leaf)       23  e: bytes per entry
//  24  the entry array, count x e bytes, then the free bytes, then the key
//      bytes up to 512: entry 0's bytes end at 512, entry 1's where entry
//      0's begin, and so on downwards.
//
// An entry is an e-byte little-endian bit field: the record number (r bits
// from the least significant), the duplicate count (d bits: the leading
// bytes shared with the key before, measured over the two keys' parts
// before their trailing pads) and the trailing count (t bits: pad bytes at
// the end). Only the bytes between the two counts are stored.
//
// Every function here works on a leaf image that leaf_valid() accepted for
// the key length; the checks a leaf from a file must pass are all there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "indexes/index_file.h"

namespace tarnic::indexes {

constexpr uint32_t kLeafHeaderSize = 24;
constexpr uint32_t kLeafSpace = kNodeSize - kLeafHeaderSize;  // 488
constexpr uint32_t kNoNode = kNone;
// A new leaf is set up for record numbers of this many bits.
constexpr int kNewLeafRecordBits = 12;
// The longest key a compact leaf takes: two entries of the widest form
// (6 bytes of counts and a 32-bit record number) must fit one leaf.
constexpr int kMaxCompactKeyLength = int(kLeafSpace / 2) - 6;

enum : uint16_t { kNodeRoot = 1, kNodeLeaf = 2 };

inline uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
inline uint32_t get_be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
inline void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> 8 * i);
}
inline void put_be32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

// The node fields every node kind shares.
inline uint16_t node_attributes(const uint8_t* n) { return get16(n); }
inline uint16_t node_count(const uint8_t* n) { return get16(n + 2); }
inline uint32_t node_left(const uint8_t* n) { return get32(n + 4); }
inline uint32_t node_right(const uint8_t* n) { return get32(n + 8); }
inline bool node_is_leaf(const uint8_t* n) { return node_attributes(n) & kNodeLeaf; }

// The smallest number of bits whose all-ones value is at least n.
int bits_for(uint32_t n);

// The bit widths of a leaf's entries.
struct LeafShape {
    int record_bits = 0;
    int dup_bits = 0;
    int trail_bits = 0;
    int entry_bytes = 0;
};

// The widths of a new leaf for keys of `key_length` bytes.
LeafShape new_leaf_shape(int key_length);
// `shape` with its record-number field wide enough for `record` (unchanged
// when it already is); the field takes every bit the counts leave.
LeafShape widened_shape(LeafShape shape, uint32_t record);
LeafShape leaf_shape(const uint8_t* leaf);

struct LeafEntry {
    uint32_t record = 0;
    int dup = 0;
    int trail = 0;
};

// An empty leaf with the given attributes, links and widths.
void leaf_init(uint8_t* leaf, uint16_t attributes, uint32_t left, uint32_t right, LeafShape shape);
// Whether a leaf image read from a file can be decoded for keys of
// `key_length`: widths that add up, counts wide enough for the key length,
// masks that match the widths, the entries and
// their key bytes inside the node, counts inside the key, and the free
// bytes what the entries leave.
bool leaf_valid(const uint8_t* leaf, int key_length);

LeafEntry decode_entry(const uint8_t* leaf, int i);
uint32_t entry_record(const uint8_t* leaf, int i);
void encode_entry(uint8_t* leaf, int i, const LeafEntry& entry);

// Widens the record-number field so that it holds `record`, re-encoding
// every entry; the key bytes stay where they are. False, with the leaf
// unchanged, when the wider entry array does not fit the free bytes.
bool widen_record_field(uint8_t* leaf, uint32_t record);

// The duplicate and trailing counts of `key` after `previous` (none for
// the first entry of a leaf).
void compute_counts(const uint8_t* previous, const uint8_t* key, int key_length, uint8_t pad, int& dup, int& trail);

// The full key of entry i, rebuilt from entry 0.
void key_at(const uint8_t* leaf, int i, int key_length, uint8_t pad, uint8_t* key);
// The full key of the last entry, rebuilt backwards; its record number
// (0 for an empty leaf).
uint32_t last_key(const uint8_t* leaf, int key_length, uint8_t pad, uint8_t* key);

struct LeafHit {
    int position = 0;   // where the scan stopped; the count when it ran to the end
    bool found = false; // the entry there begins with the search key
    uint32_t record = 0;
};

// Scans the leaf for the first `length` bytes of `key`. With a record
// number the scan stops at the matching entry with that number or at the
// first matching one whose number is greater; without, at the first
// matching entry, or in last-match mode at the last one. Only the bytes
// that can still decide are compared: the count of leading bytes already
// matched is kept from entry to entry.
LeafHit leaf_search(const uint8_t* leaf, int key_length, uint8_t pad, const uint8_t* key, int length,
                    uint32_t record, bool last_match);

// Appends an entry after the last one (the bulk load): `previous` is the
// full key of the last entry (ignored in an empty leaf). False, with the
// leaf unchanged, when it does not fit.
bool leaf_append(uint8_t* leaf, int key_length, uint8_t pad, const uint8_t* previous, const uint8_t* key,
                 uint32_t record);

// A leaf's entries with their keys whole, for the changes that recompress
// entries at a seam (insertion, deletion, splits).
struct LeafList {
    int key_length = 0;
    uint8_t pad = ' ';
    int count = 0;
    std::vector<uint8_t> keys;  // count x key_length
    std::vector<uint32_t> records;

    void reset(int length, uint8_t pad_byte);
    const uint8_t* key(int i) const { return keys.data() + size_t(i) * key_length; }
    void insert(int position, const uint8_t* key, uint32_t record);
    void erase(int position);
};

// Appends the entries of a leaf to `list`.
void leaf_unpack(const uint8_t* leaf, LeafList& list);
// The shape that entries [first, first + n) need, starting from `base`.
LeafShape shape_for(const LeafList& list, int first, int n, LeafShape base);
// The bytes (entry array and key bytes) that entries [first, first + n)
// take in one leaf of `shape`, the first entry with no duplicate count.
uint32_t packed_bytes(const LeafList& list, int first, int n, const LeafShape& shape);
// Writes entries [first, first + n) as the whole content of `leaf`; false,
// with the leaf unchanged, when they do not fit.
bool leaf_pack(uint8_t* leaf, const LeafList& list, int first, int n, LeafShape shape, uint16_t attributes,
               uint32_t left, uint32_t right);

}  // namespace tarnic::indexes
