// The compact leaf codec: the bytes of entries with shared prefixes and
// trailing pads, the widths of the entry fields and their widening, the
// scan of a leaf and the checks a leaf read from a file must pass.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "indexes/compact_leaf.h"
#include "tables/numeric_key.h"

namespace tarnic::test {
namespace {

using namespace indexes;

// Checks single index leaves in memory, down to their bytes. Key lists are packed by leaf_pack or
// grown by leaf_append into 512-byte nodes, then read back through decode_entry, key_at, last_key
// and leaf_search. The entry array grows upwards from byte 24 while the key bytes grow downwards
// from byte 511, and the number at byte 12 is the gap between them. Most expected offsets and
// counts below follow from that picture.
struct Leaf {
    uint8_t b[kNodeSize];
};

// A leaf holding `keys` (padded to `length`) with records 1, 2, ...
Leaf leaf_of(const std::vector<std::string>& keys, int length, uint8_t pad = ' ', uint32_t first_record = 1) {
    // Nothing here sorts: each key goes in at the end, so the caller must pass them in ascending
    // order. A key longer than `length` is cut by the resize, and no keys at all gives an empty
    // leaf.
    LeafList list;
    list.reset(length, pad);
    for (size_t i = 0; i < keys.size(); ++i) {
        std::string k = keys[i];
        k.resize(size_t(length), char(pad));
        list.insert(list.count, reinterpret_cast<const uint8_t*>(k.data()), first_record + uint32_t(i));
    }
    Leaf leaf;
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that returns
    // void.
    EXPECT_TRUE(leaf_pack(leaf.b, list, 0, list.count, new_leaf_shape(length), kNodeRoot | kNodeLeaf, kNoNode, kNoNode));
    return leaf;
}

// An entry holds only the bytes it neither shares nor pads, so key_at has to rebuild the rest. The
// result keeps its pads, and expected texts must be written with them.
std::string key_text(const Leaf& leaf, int i, int length, uint8_t pad = ' ') {
    std::string k(size_t(length), '\0');
    key_at(leaf.b, i, length, pad, reinterpret_cast<uint8_t*>(k.data()));
    return k;
}

TEST(CompactLeaf, SharedPrefixesAndTrailingPadsAreStoredOnce) {
    const Leaf leaf = leaf_of({"ABC", "ABD", "ABD"}, 5);
    ASSERT_TRUE(leaf_valid(leaf.b, 5));
    // Key length 5: 3 bits for each count, 18 for the record, 3 bytes.
    const uint8_t header[] = {3, 0, 3, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                              // free: 488 - 3 entries of 3 - "ABC" - "D"
                              uint8_t(475), uint8_t(475 >> 8), 0xFF, 0xFF, 0x03, 0, 7, 7, 18, 3, 3, 3};
    EXPECT_EQ(std::memcmp(leaf.b, header, sizeof header), 0);
    struct Expect {
        uint32_t record;
        int dup, trail;
    } expect[] = {{1, 0, 2}, {2, 2, 2}, {3, 3, 2}};
    for (int i = 0; i < 3; ++i) {
        const LeafEntry e = decode_entry(leaf.b, i);
        EXPECT_EQ(e.record, expect[i].record) << i;
        EXPECT_EQ(e.dup, expect[i].dup) << i;
        EXPECT_EQ(e.trail, expect[i].trail) << i;
        // The record fills the low 18 bits, dup starts at bit 18 and trail at bit 21. The second
        // entry is 2 | 2 << 18 | 2 << 21 = 0x480002, stored low byte first.
        const uint32_t field = expect[i].record | expect[i].dup << 18 | expect[i].trail << 21;
        EXPECT_EQ(leaf.b[24 + 3 * i] | leaf.b[25 + 3 * i] << 8 | leaf.b[26 + 3 * i] << 16, int(field)) << i;
    }
    // The key bytes: "ABC" ends the node, "D" below it, the third none.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(leaf.b + 508), 4), "DABC");
    // The gap runs from byte 33 (24 + 9) for 475 bytes, up to the "D" at byte 508. It has to be
    // zero, or the tests that compare whole nodes would fail on leftovers.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(leaf.b + 24 + 9), 475), std::string(475, '\0'));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(key_text(leaf, i, 5), i == 0 ? "ABC  " : "ABD  ");
    uint8_t last[5];
    EXPECT_EQ(last_key(leaf.b, 5, ' ', last), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(last), 5), "ABD  ");
}

TEST(CompactLeaf, NumericKeysShedTheirTrailingZeroBytes) {
    uint8_t one[8], zero[8];
    tables::numeric_key(1, one);
    tables::numeric_key(0, zero);
    LeafList list;
    // The pad is 0 here and not a space, so zero bytes at the end are dropped. The key of 0 is
    // 0x80 and seven zeros, which leaves one stored byte; the key of 1 is 0xBF 0xF0 and six zeros,
    // which leaves two.
    list.reset(8, 0);
    list.insert(0, zero, 7);
    Leaf leaf;
    ASSERT_TRUE(leaf_pack(leaf.b, list, 0, 1, new_leaf_shape(8), kNodeRoot | kNodeLeaf, kNoNode, kNoNode));
    EXPECT_EQ(decode_entry(leaf.b, 0).trail, 7);
    EXPECT_EQ(leaf.b[511], 0x80);
    list.reset(8, 0);
    list.insert(0, one, 7);
    ASSERT_TRUE(leaf_pack(leaf.b, list, 0, 1, new_leaf_shape(8), kNodeRoot | kNodeLeaf, kNoNode, kNoNode));
    EXPECT_EQ(decode_entry(leaf.b, 0).trail, 6);
    EXPECT_EQ(leaf.b[510], 0xBF);
    EXPECT_EQ(leaf.b[511], 0xF0);
    EXPECT_EQ(get16(leaf.b + 12), 488 - 3 - 2);
}

TEST(CompactLeaf, WidthsFollowTheKeyLength) {
    struct Case {
        int key_length, record_bits, count_bits, entry_bytes;
    } cases[] = {{10, 16, 4, 3}, {1, 14, 1, 2}, {5, 18, 3, 3}, {8, 16, 4, 3}, {16, 14, 5, 3}, {100, 18, 7, 4},
                 {238, 16, 8, 4}};
    // Each count must be able to hold the key length itself, so length 16 needs 5 bits, and the
    // record gets what is left: 24 - 2 * 5 = 14. Length 100 would leave only 10 bits of 3 bytes,
    // so its entries take 4 bytes and 32 - 2 * 7 = 18 bits.
    for (const Case& c : cases) {
        const LeafShape s = new_leaf_shape(c.key_length);
        EXPECT_EQ(s.record_bits, c.record_bits) << c.key_length;
        EXPECT_EQ(s.dup_bits, c.count_bits) << c.key_length;
        EXPECT_EQ(s.trail_bits, c.count_bits) << c.key_length;
        EXPECT_EQ(s.entry_bytes, c.entry_bytes) << c.key_length;
    }
}

TEST(CompactLeaf, WideningKeepsEveryEntryOrIsRefusedWhole) {
    // Key length 16: 14-bit record numbers in 3 bytes.
    Leaf leaf = leaf_of({"APPLE", "APRICOT", "BANANA"}, 16);
    // 16383 is the largest number that 14 bits hold, so the call succeeds and the entries keep
    // their 3 bytes.
    ASSERT_TRUE(widen_record_field(leaf.b, 16383));
    EXPECT_EQ(leaf.b[23], 3);
    const uint16_t free_before = get16(leaf.b + 12);
    // 20000 needs 15 bits. Entries grow to 4 bytes and the record field takes the whole gain, 32 -
    // 5 - 5 = 22 bits; three entries, one byte more each, cost 3 free bytes.
    ASSERT_TRUE(widen_record_field(leaf.b, 20000));
    EXPECT_EQ(leaf.b[23], 4);
    EXPECT_EQ(leaf.b[20], 22);
    EXPECT_EQ(get32(leaf.b + 14), (1u << 22) - 1);
    EXPECT_EQ(get16(leaf.b + 12), free_before - 3);
    ASSERT_TRUE(leaf_valid(leaf.b, 16));
    const char* keys[] = {"APPLE", "APRICOT", "BANANA"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entry_record(leaf.b, i), uint32_t(i + 1));
        std::string k = keys[i];
        k.resize(16, ' ');
        EXPECT_EQ(key_text(leaf, i, 16), k);
    }
    // A full leaf: the wider array does not fit, and nothing changes.
    std::vector<std::string> many;
    for (int i = 0; i < 80; ++i) many.push_back(std::string(1, char('A' + i / 26 % 26)) + char('A' + i % 26) + "X");
    // The 80 keys take 240 bytes of entries and 164 of key text, since most share their first
    // letter with the key before. That leaves 84 bytes free.
    Leaf full = leaf_of(many, 16);
    uint8_t previous[16];
    last_key(full.b, 16, ' ', previous);
    std::string next = "ZZZ";
    next.resize(16, ' ');
    // Each append needs the key before it to work out the shared prefix, hence the copy into
    // `previous`. "ZZZ" takes 6 bytes, then "ZZZA", "ZZZB" and so on take 4 each, until 2 bytes
    // are left beside 100 entries.
    while (leaf_append(full.b, 16, ' ', previous, reinterpret_cast<const uint8_t*>(next.data()), 1000)) {
        std::memcpy(previous, next.data(), 16);
        next[3] = char(next[3] == ' ' ? 'A' : next[3] + 1);
    }
    // Widening costs at least one byte an entry, so fewer free bytes than entries means that the
    // refusal below is really put to the test.
    ASSERT_LT(get16(full.b + 12), node_count(full.b));
    Leaf copy = full;
    EXPECT_FALSE(widen_record_field(full.b, 1u << 20));
    EXPECT_EQ(std::memcmp(copy.b, full.b, kNodeSize), 0);
}

TEST(CompactLeaf, AppendingStoresWhatPackingStores) {
    const std::vector<std::string> keys = {"", "A", "AB", "ABC", "ABC", "B", "BA", "BB", "Z"};
    const Leaf packed = leaf_of(keys, 6, ' ', 4090);
    Leaf appended;
    // The flags, neighbours and shape must be those leaf_of uses, because the comparison at the
    // end covers the header as well.
    leaf_init(appended.b, kNodeRoot | kNodeLeaf, kNoNode, kNoNode, new_leaf_shape(6));
    std::string previous;
    for (size_t i = 0; i < keys.size(); ++i) {
        std::string k = keys[i];
        k.resize(6, ' ');
        // On the first round `previous` is still empty: a leaf without entries has no key to share
        // bytes with.
        ASSERT_TRUE(leaf_append(appended.b, 6, ' ', reinterpret_cast<const uint8_t*>(previous.data()),
                                reinterpret_cast<const uint8_t*>(k.data()), 4090 + uint32_t(i)));
        previous = k;
    }
    // Records past 4095 widened the appended leaf on the way.
    EXPECT_EQ(std::memcmp(packed.b, appended.b, kNodeSize), 0);
    ASSERT_TRUE(leaf_valid(appended.b, 6));
}

TEST(CompactLeaf, SearchStopsWhereTheKeyBelongs) {
    // Records 1..7.
    const Leaf leaf = leaf_of({"", "AB", "ABC", "ABC", "ABD", "B", "BCD"}, 4);
    // A length below 4 searches by prefix: "AB" matches positions 1 to 4, and `last` picks the 4.
    // A record other than 0 asks for that exact pair, so "ABC " with record 5 belongs after record
    // 4, at position 4, and is not found.
    struct Case {
        const char* key;
        int length;
        uint32_t record;
        bool last;
        int position;
        bool found;
    } cases[] = {
        {"ABC ", 4, 0, false, 2, true},  {"ABC ", 4, 0, true, 3, true},   {"ABC ", 4, 4, false, 3, true},
        {"ABC ", 4, 5, false, 4, false}, {"AB", 2, 0, false, 1, true},    {"AB", 2, 0, true, 4, true},
        {"AA", 2, 0, false, 1, false},   {"    ", 4, 0, false, 0, true},  {" ", 1, 0, false, 0, true},
        {"C", 1, 0, false, 7, false},    {"BC", 2, 0, false, 6, true},    {"B   ", 4, 0, false, 5, true},
        {"BB", 2, 0, false, 6, false},   {"", 0, 0, false, 0, true},      {"ABE", 3, 0, true, 5, false},
    };
    for (const Case& c : cases) {
        const LeafHit hit = leaf_search(leaf.b, 4, ' ', reinterpret_cast<const uint8_t*>(c.key), c.length, c.record,
                                        c.last);
        EXPECT_EQ(hit.position, c.position) << c.key << " " << c.record;
        EXPECT_EQ(hit.found, c.found) << c.key << " " << c.record;
        // Position 7 is past the last entry, as for "C", and has no record to compare.
        if (hit.position < 7) {
            EXPECT_EQ(hit.record, uint32_t(hit.position + 1)) << c.key;
        }
    }
}

TEST(CompactLeaf, DamagedLeavesAreRefused) {
    const Leaf good = leaf_of({"ABC", "ABD", "ABX"}, 5);
    ASSERT_TRUE(leaf_valid(good.b, 5));
    // Each case breaks one rule of the good leaf. 200 entries of 3 bytes exceed the 488 available;
    // 17 + 3 + 3 bits do not fill 3 bytes; bit 2 of byte 26 is bit 18 of the first entry, a dup of
    // 1 with no key before it; 0xE0 in byte 29 makes the second entry's trail 7, which with its
    // dup of 2 exceeds 5.
    struct Case {
        const char* what;
        void (*damage)(uint8_t*);
    } cases[] = {
        {"count past the space", [](uint8_t* b) { put16(b + 2, 200); }},
        {"free bytes", [](uint8_t* b) { put16(b + 12, 470); }},
        {"widths that do not add up", [](uint8_t* b) { b[20] = 17; }},
        {"mask of the record field", [](uint8_t* b) { put32(b + 14, 0xFFF); }},
        {"entry bytes", [](uint8_t* b) { b[23] = 0; }},
        {"first entry sharing bytes", [](uint8_t* b) { b[26] |= 1 << 2; }},
        {"counts longer than the key", [](uint8_t* b) { b[29] |= 0xE0; }},
    };
    for (const Case& c : cases) {
        Leaf bad = good;
        c.damage(bad.b);
        EXPECT_FALSE(leaf_valid(bad.b, 5)) << c.what;
    }
    // Read with key length 2, the second entry's 2 shared and 2 trailing bytes are already too
    // many.
    EXPECT_FALSE(leaf_valid(good.b, 2)) << "another key length";
    EXPECT_FALSE(leaf_valid(leaf_of({}, 5).b, 8)) << "counts too narrow for the key length";
}

}  // namespace
}  // namespace tarnic::test
