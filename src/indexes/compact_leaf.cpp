// The compact leaf codec: the entry bit fields, the compressed key bytes,
// the scan that searches them and the packing of a list of entries.
#include "indexes/compact_leaf.h"

#include <algorithm>
#include <cstring>

namespace tarnic::indexes {

namespace {

// Reads, searches and builds compact index leaves held in a node buffer. After the header,
// bit-packed entries grow upward while key bytes grow downward from the node's end, and a stored
// count gives the free gap between them. An entry holds the record number, how many leading bytes
// its key shares with the key before, and how many trailing pad bytes were left out. Keys can thus
// only be rebuilt in sequence. Single entries are appended in place; other changes can go through
// a LeafList, which is unpacked, edited and packed again.
constexpr uint32_t kFreeField = 12;

// The largest value that fits in so many bits: 4 bits give 15. The case of 64 is separate because
// shifting a 64-bit value by 64 is undefined.
uint64_t field_mask(int bits) { return bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1; }

// The header has 32 bits for this mask, while the record field of an entry may be wider, so the
// mask is capped.
uint32_t stored_record_mask(int bits) { return bits >= 32 ? 0xFFFFFFFF : uint32_t(field_mask(bits)); }

// Low byte first, whatever the machine: the bytes 34 12 (hex) read as 1234. The loop starts at the
// highest byte so that each shift makes room for the next lower one.
uint64_t read_field(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

void write_field(uint8_t* p, int bytes, uint64_t v) {
    for (int i = 0; i < bytes; ++i, v >>= 8) p[i] = uint8_t(v);
}

// Writes masks and widths together, since leaf_valid demands that they agree. Entries already in
// the leaf are not converted.
void write_shape(uint8_t* leaf, const LeafShape& s) {
    put32(leaf + 14, stored_record_mask(s.record_bits));
    leaf[18] = uint8_t(field_mask(s.dup_bits));
    leaf[19] = uint8_t(field_mask(s.trail_bits));
    leaf[20] = uint8_t(s.record_bits);
    leaf[21] = uint8_t(s.dup_bits);
    leaf[22] = uint8_t(s.trail_bits);
    leaf[23] = uint8_t(s.entry_bytes);
}

// The record number lies in the lowest bits, then the shared count, then the trailing count. With
// widths 16, 4 and 4, record 5 sharing 2 bytes and dropping 3 is the value 320005 (hex), stored as
// 05 00 32.
LeafEntry decode_with(const uint8_t* leaf, int i, const LeafShape& s) {
    const uint64_t v = read_field(leaf + kLeafHeaderSize + size_t(i) * s.entry_bytes, s.entry_bytes);
    LeafEntry e;
    e.record = uint32_t(v & field_mask(std::min(s.record_bits, 32)));
    e.dup = int(v >> s.record_bits & field_mask(s.dup_bits));
    e.trail = int(v >> (s.record_bits + s.dup_bits) & field_mask(s.trail_bits));
    return e;
}

void encode_with(uint8_t* leaf, int i, const LeafShape& s, const LeafEntry& e) {
    // Nothing is masked here, so each value must fit its field: too large a record number would
    // run into the shared count. Callers widen the shape first.
    const uint64_t v = uint64_t(e.record) | uint64_t(e.dup) << s.record_bits |
                       uint64_t(e.trail) << (s.record_bits + s.dup_bits);
    write_field(leaf + kLeafHeaderSize + size_t(i) * s.entry_bytes, s.entry_bytes, v);
}

// The length of `key` before its trailing pad bytes.
int unpadded_length(const uint8_t* key, int key_length, uint8_t pad) {
    int n = key_length;
    while (n > 0 && key[n - 1] == pad) --n;
    return n;
}

}  // namespace

// The smallest width whose mask reaches n: 10 needs 4 bits, 16 needs 5, and 0 needs none.
int bits_for(uint32_t n) {
    int bits = 0;
    while (bits < 32 && field_mask(bits) < n) ++bits;
    return bits;
}

LeafShape new_leaf_shape(int key_length) {
    LeafShape s;
    s.dup_bits = s.trail_bits = bits_for(uint32_t(key_length));
    s.entry_bytes = (s.dup_bits + s.trail_bits + kNewLeafRecordBits + 7) / 8;
    // Entries take whole bytes, and the bits left over by rounding go to the record number. For a
    // key length of 10 the two counts take 4 bits each, so an entry of 3 bytes leaves 16 bits for
    // the record.
    s.record_bits = 8 * s.entry_bytes - s.dup_bits - s.trail_bits;
    return s;
}

// Widens only the record field and never narrows it. From 16 record bits and two counts of 4 bits,
// record 70000 needs 17 bits; 25 bits round up to 4 bytes, which leaves 24 bits for the record.
LeafShape widened_shape(LeafShape s, uint32_t record) {
    if (record <= field_mask(std::min(s.record_bits, 32))) return s;
    const int bits = bits_for(record);
    s.entry_bytes = (s.dup_bits + s.trail_bits + bits + 7) / 8;
    s.record_bits = 8 * s.entry_bytes - s.dup_bits - s.trail_bits;
    return s;
}

LeafShape leaf_shape(const uint8_t* leaf) {
    LeafShape s;
    s.record_bits = leaf[20];
    s.dup_bits = leaf[21];
    s.trail_bits = leaf[22];
    s.entry_bytes = leaf[23];
    return s;
}

void leaf_init(uint8_t* leaf, uint16_t attributes, uint32_t left, uint32_t right, LeafShape shape) {
    std::memset(leaf, 0, kNodeSize);
    put16(leaf, attributes | kNodeLeaf);
    put32(leaf + 4, left);
    put32(leaf + 8, right);
    // An empty leaf has all its space free. Code that adds entries must lower this count along
    // with them.
    put16(leaf + kFreeField, kLeafSpace);
    write_shape(leaf, shape);
}

// Checks the shape first, then walks the entries to see that their key bytes fit above the entry
// array. As a count field has at most 8 bits and must be able to hold the key length, a leaf with
// keys over 255 bytes is refused; the 256-byte buffers used in this code rest on that.
bool leaf_valid(const uint8_t* leaf, int key_length) {
    const LeafShape s = leaf_shape(leaf);
    if (s.entry_bytes < 1 || s.entry_bytes > 8 || s.dup_bits > 8 || s.trail_bits > 8 || s.record_bits < 1 ||
        s.record_bits + s.dup_bits + s.trail_bits != 8 * s.entry_bytes)
        return false;
    // Both counts must be able to say any length up to the key's.
    if (field_mask(s.dup_bits) < uint64_t(key_length) || field_mask(s.trail_bits) < uint64_t(key_length)) return false;
    if (get32(leaf + 14) != stored_record_mask(s.record_bits) || leaf[18] != field_mask(s.dup_bits) ||
        leaf[19] != field_mask(s.trail_bits))
        return false;
    const uint32_t count = node_count(leaf);
    // Checked before the walk, so that the end of the array lies within the node and the
    // subtractions below cannot wrap.
    if (count * uint32_t(s.entry_bytes) > kLeafSpace) return false;
    uint32_t low = kNodeSize;
    const uint32_t array_end = kLeafHeaderSize + count * s.entry_bytes;
    for (uint32_t i = 0; i < count; ++i) {
        const LeafEntry e = decode_with(leaf, int(i), s);
        // The two counts may not exceed the key together, and the first entry has no key before it
        // to share bytes with.
        if (e.dup + e.trail > key_length || (i == 0 && e.dup != 0)) return false;
        const uint32_t stored = uint32_t(key_length - e.dup - e.trail);
        if (low - array_end < stored) return false;
        low -= stored;
    }
    // The stored free count must be exactly the gap, because leaf_append works out from it where
    // the key bytes begin.
    return get16(leaf + kFreeField) == low - array_end;
}

LeafEntry decode_entry(const uint8_t* leaf, int i) { return decode_with(leaf, i, leaf_shape(leaf)); }

uint32_t entry_record(const uint8_t* leaf, int i) { return decode_entry(leaf, i).record; }

void encode_entry(uint8_t* leaf, int i, const LeafEntry& entry) { encode_with(leaf, i, leaf_shape(leaf), entry); }

// Makes room in every entry for a larger record number. The key bytes stay where they are, as the
// array grows into the free gap: 100 entries going from 3 to 4 bytes use up 100 free bytes. When
// the gap is too small the leaf is left unchanged.
bool widen_record_field(uint8_t* leaf, uint32_t record) {
    const LeafShape old = leaf_shape(leaf);
    const LeafShape wide = widened_shape(old, record);
    if (wide.entry_bytes == old.entry_bytes && wide.record_bits == old.record_bits) return true;
    const int count = node_count(leaf);
    const uint32_t growth = uint32_t(wide.entry_bytes - old.entry_bytes) * count;
    const uint32_t free_bytes = get16(leaf + kFreeField);
    if (growth > free_bytes) return false;
    // From the last entry down, so that no entry is overwritten before it
    // has been read.
    for (int i = count - 1; i >= 0; --i) encode_with(leaf, i, wide, decode_with(leaf, i, old));
    put16(leaf + kFreeField, free_bytes - growth);
    write_shape(leaf, wide);
    return true;
}

// Finds what need not be stored. With a blank as pad and length 8, SMYTHE after SMITH has 2
// trailing pads and shares SM, so dup is 2, trail is 2 and the 4 bytes YTHE are stored. Without a
// previous key nothing is shared.
void compute_counts(const uint8_t* previous, const uint8_t* key, int key_length, uint8_t pad, int& dup, int& trail) {
    const int own = unpadded_length(key, key_length, pad);
    trail = key_length - own;
    dup = 0;
    if (!previous) return;
    // Sharing stops at the padding of either key, so dup and trail never overlap and their sum
    // stays within the key length.
    const int limit = std::min(own, unpadded_length(previous, key_length, pad));
    while (dup < limit && previous[dup] == key[dup]) ++dup;
}

// Replays the entries from the first up to i in the caller's buffer. Each one overwrites only what
// follows its shared part, so bytes kept from earlier keys complete it. The index must be below
// the leaf's count.
void key_at(const uint8_t* leaf, int i, int key_length, uint8_t pad, uint8_t* key) {
    const LeafShape s = leaf_shape(leaf);
    uint32_t p = kNodeSize;
    for (int j = 0; j <= i; ++j) {
        const LeafEntry e = decode_with(leaf, j, s);
        const int stored = key_length - e.dup - e.trail;
        p -= stored;
        std::memcpy(key + e.dup, leaf + p, size_t(stored));
        std::memset(key + key_length - e.trail, pad, size_t(e.trail));
    }
}

// Builds the last key backwards, copying only the bytes it needs instead of replaying every key.
// An empty leaf gives 0 and leaves the buffer untouched.
uint32_t last_key(const uint8_t* leaf, int key_length, uint8_t pad, uint8_t* key) {
    const int count = node_count(leaf);
    if (count == 0) return 0;
    const LeafShape s = leaf_shape(leaf);
    // Where each entry's bytes begin: the sum of the stored lengths before.
    uint32_t p = kNodeSize;
    for (int j = 0; j < count; ++j) {
        const LeafEntry e = decode_with(leaf, j, s);
        p -= uint32_t(key_length - e.dup - e.trail);
    }
    const LeafEntry last = decode_with(leaf, count - 1, s);
    std::memset(key + key_length - last.trail, pad, size_t(last.trail));
    std::memcpy(key + last.dup, leaf + p, size_t(key_length - last.dup - last.trail));
    // Bytes [0, missing) are still to come, from the entries before.
    int missing = last.dup;
    for (int j = count - 2; j >= 0 && missing > 0; --j) {
        const LeafEntry next = decode_with(leaf, j + 1, s);
        // Going back one entry means stepping over the stored bytes of the one after it, since
        // later keys lie lower in the node.
        p += uint32_t(key_length - next.dup - next.trail);
        const LeafEntry e = decode_with(leaf, j, s);
        // Only an entry that shares less than is still missing stored any of those bytes. For
        // ABCD, ABXY, ABXZ the last entry gives Z, the second X and the first AB.
        if (e.dup < missing) {
            std::memcpy(key + e.dup, leaf + p, size_t(missing - e.dup));
            missing = e.dup;
        }
    }
    return last.record;
}

// Compares only the first `length` bytes, so a shorter search key matches as a prefix. With a
// record number, the hit is the first matching entry whose record is not lower: for matches with
// records 3 and 7, asking for 5 gives the second, and the caller sees from the returned 7 that it
// is not the same. Without one, the first or last match is returned. A miss gives the place where
// the key belongs.
LeafHit leaf_search(const uint8_t* leaf, int key_length, uint8_t pad, const uint8_t* key, int length,
                    uint32_t record, bool last_match) {
    const LeafShape s = leaf_shape(leaf);
    const int count = node_count(leaf);
    uint8_t current[256];
    uint32_t p = kNodeSize;
    int matched = 0;  // leading bytes of the search key the previous key matched
    LeafHit remembered;
    bool have_remembered = false;
    int stop = count;
    for (int i = 0; i < count; ++i) {
        const LeafEntry e = decode_with(leaf, i, s);
        const int stored = key_length - e.dup - e.trail;
        p -= uint32_t(stored);
        std::memcpy(current + e.dup, leaf + p, size_t(stored));
        std::memset(current + key_length - e.trail, pad, size_t(e.trail));
        // The key shares [0, dup) with the key before, which shares
        // [0, matched) with the search key: comparing starts after both.
        int j = std::min(e.dup, matched);
        while (j < length && current[j] == key[j]) ++j;
        matched = j;
        if (j < length) {
            // Keys ascend, so the first larger one ends the scan; its index is the place for the
            // missing key.
            if (current[j] > key[j]) {
                stop = i;
                break;
            }
            continue;
        }
        if (record != 0) {
            if (e.record >= record) return {i, true, e.record};
            continue;
        }
        if (!last_match) return {i, true, e.record};
        remembered = {i, true, e.record};
        have_remembered = true;
    }
    if (have_remembered) return remembered;
    // When every key is smaller, the place is one past the last entry and the record is 0.
    return {stop, false, stop < count ? decode_with(leaf, stop, s).record : 0};
}

// Adds an entry after the last one. `previous` must be the leaf's current last key, as the shared
// bytes are counted against it, and keeping the keys in order is up to the caller. In an empty
// leaf `previous` is ignored.
bool leaf_append(uint8_t* leaf, int key_length, uint8_t pad, const uint8_t* previous, const uint8_t* key,
                 uint32_t record) {
    const int count = node_count(leaf);
    int dup = 0, trail = 0;
    compute_counts(count ? previous : nullptr, key, key_length, pad, dup, trail);
    const uint32_t stored = uint32_t(key_length - dup - trail);
    const LeafShape old = leaf_shape(leaf);
    const LeafShape wide = widened_shape(old, record);
    const uint32_t growth = uint32_t(wide.entry_bytes - old.entry_bytes) * count;
    // All costs are added up before anything is written: the widening of the old entries, the new
    // entry and its key bytes. A refusal thus leaves the leaf as it was, and the widening below
    // cannot fail.
    if (get16(leaf + kFreeField) < growth + wide.entry_bytes + stored) return false;
    widen_record_field(leaf, record);
    const LeafShape s = leaf_shape(leaf);
    const uint32_t free_bytes = get16(leaf + kFreeField);
    // The key bytes begin where the free gap ends, and the new ones go directly below them. With
    // 3-byte entries, 200 bytes free and 4 to store, 193 remain.
    const uint32_t bytes_start = kLeafHeaderSize + uint32_t(count) * s.entry_bytes + free_bytes;
    std::memcpy(leaf + bytes_start - stored, key + dup, stored);
    encode_with(leaf, count, s, {record, dup, trail});
    put16(leaf + 2, uint32_t(count + 1));
    put16(leaf + kFreeField, free_bytes - s.entry_bytes - stored);
    return true;
}

// Sets the key length and pad that the other operations use for their offsets, so it comes before
// inserting or unpacking.
void LeafList::reset(int length, uint8_t pad_byte) {
    key_length = length;
    pad = pad_byte;
    count = 0;
    keys.clear();
    records.clear();
}

// The position may run from 0 to count, where count appends. Keys and records are parallel, so
// both are shifted together; no ordering is checked.
void LeafList::insert(int position, const uint8_t* key, uint32_t record) {
    keys.insert(keys.begin() + std::ptrdiff_t(position) * key_length, key, key + key_length);
    records.insert(records.begin() + position, record);
    ++count;
}

void LeafList::erase(int position) {
    auto at = keys.begin() + std::ptrdiff_t(position) * key_length;
    keys.erase(at, at + key_length);
    records.erase(records.begin() + position);
    --count;
}

// Appends to what the list already holds, so several leaves can be gathered in one list. The key
// length and pad must be set beforehand, because the leaf does not store them.
void leaf_unpack(const uint8_t* leaf, LeafList& list) {
    const LeafShape s = leaf_shape(leaf);
    const int count = node_count(leaf);
    const int k = list.key_length;
    uint8_t current[256] = {};
    uint32_t p = kNodeSize;
    // Leaves room for one key more than the leaf holds, so a following insert need not move the
    // bytes again.
    list.keys.reserve(list.keys.size() + size_t(count + 1) * k);
    for (int i = 0; i < count; ++i) {
        const LeafEntry e = decode_with(leaf, i, s);
        const int stored = k - e.dup - e.trail;
        p -= uint32_t(stored);
        std::memcpy(current + e.dup, leaf + p, size_t(stored));
        std::memset(current + k - e.trail, list.pad, size_t(e.trail));
        list.insert(list.count, current, e.record);
    }
}

// Fits the record field to the highest record number of the chosen range only; with n of 0 the
// base shape comes back unchanged.
LeafShape shape_for(const LeafList& list, int first, int n, LeafShape base) {
    uint32_t highest = 0;
    for (int i = first; i < first + n; ++i) highest = std::max(highest, list.records[size_t(i)]);
    return widened_shape(base, highest);
}

// The first key of the range counts without a predecessor, as it would stand in a leaf of its own,
// so sizes of parts do not add up to the size of the whole. With 3-byte entries, SMITH and SMYTHE
// of length 8 take 15 bytes together, but 8 and 9 apart.
uint32_t packed_bytes(const LeafList& list, int first, int n, const LeafShape& shape) {
    uint32_t bytes = uint32_t(n) * shape.entry_bytes;
    for (int i = first; i < first + n; ++i) {
        int dup = 0, trail = 0;
        compute_counts(i == first ? nullptr : list.key(i - 1), list.key(i), list.key_length, list.pad, dup, trail);
        bytes += uint32_t(list.key_length - dup - trail);
    }
    return bytes;
}

bool leaf_pack(uint8_t* leaf, const LeafList& list, int first, int n, LeafShape shape, uint16_t attributes,
               uint32_t left, uint32_t right) {
    // The shape passed in is a starting point and is widened if the records need it. The size is
    // tested before leaf_init clears the node, so a refusal leaves its contents intact.
    shape = shape_for(list, first, n, shape);
    if (packed_bytes(list, first, n, shape) > kLeafSpace) return false;
    leaf_init(leaf, attributes, left, right, shape);
    uint32_t p = kNodeSize;
    for (int i = 0; i < n; ++i) {
        int dup = 0, trail = 0;
        const uint8_t* key = list.key(first + i);
        compute_counts(i == 0 ? nullptr : list.key(first + i - 1), key, list.key_length, list.pad, dup, trail);
        const int stored = list.key_length - dup - trail;
        p -= uint32_t(stored);
        std::memcpy(leaf + p, key + dup, size_t(stored));
        encode_with(leaf, i, shape, {list.records[size_t(first + i)], dup, trail});
    }
    put16(leaf + 2, uint32_t(n));
    // Replaces the full free count set by leaf_init with the real gap between the entry array and
    // the lowest key byte.
    put16(leaf + kFreeField, p - kLeafHeaderSize - uint32_t(n) * shape.entry_bytes);
    return true;
}

}  // namespace tarnic::indexes
