// The compact B+ tree in a file: the layout of a new compound file, splits
// measured in bytes, deletion among equal keys, the last-match search that
// descending order reads by, and moves across leaves. Every change is
// followed by a walk over every node (compact_verify).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "indexes/compact_tree.h"
#include "indexes/compound_file.h"
#include "language/program_fixture.h"
#include "tables/file_layer.h"

namespace tarnic::test {
namespace {

using namespace indexes;
using tables::file_create;
using tables::file_read_at;

using Entries = std::set<std::pair<std::string, uint32_t>>;

// Runs the tree against a model: insert and remove change both the file's tree and the sorted set
// expected_, and check walks the tree and compares the two. A test first makes its tree, with
// single or compound_add_tag, since the helpers read the key length and the file from it. Other
// tests look at raw nodes through at and leaves, or follow the position that searches and skips
// keep in the tree.
class CompactTreeTest : public ProgramTest {
protected:
    void TearDown() override {
        if (file_ >= 0) tables::file_close(file_);
        ProgramTest::TearDown();
    }
    // Puts the header at offset 0 and leaves the tree in tree_. It overwrites file_ without
    // closing it, so a test that calls it twice closes the first file itself.
    CompactTree& single(int key_length, uint8_t options = 0) {
        file_ = file_create("T.IDX");
        CompactHeader h;
        h.key_text = "NAME";
        h.key_length = key_length;
        h.options = options;
        compact_create(file_, 0, h, tree_);
        return tree_;
    }
    static const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
    // Takes the length from tree_, so it works only once the tree is made. Longer text is cut,
    // which could make two different keys equal.
    std::string padded(std::string s) const {
        s.resize(size_t(tree_.key_length), ' ');
        return s;
    }
    void insert(const std::string& key, uint32_t record) {
        const std::string k = padded(key);
        // A failed ASSERT leaves only this helper, before the model is changed; the calling test
        // runs on unless it wraps the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(compact_insert(tree_, bytes(k), record), 0) << key << " " << record;
        expected_.insert({k, record});
    }
    void remove(const std::string& key, uint32_t record) {
        const std::string k = padded(key);
        ASSERT_TRUE(compact_delete(tree_, bytes(k), record)) << key << " " << record;
        expected_.erase({k, record});
    }
    // The tree holds exactly the expected entries, in order, and every
    // node checks.
    void check() {
        std::string entries;
        const std::string fault = compact_verify(tree_, &entries);
        ASSERT_EQ(fault, "");
        std::string want;
        for (const auto& [k, r] : expected_) {
            want += k;
            // compact_verify lists each key followed by its record, high byte first: 70000 becomes
            // 00 01 11 70. The set sorts by key and then by record, the order the tree must keep
            // among equal keys.
            want += {char(r >> 24), char(r >> 16), char(r >> 8), char(r)};
        }
        ASSERT_EQ(entries, want);
    }
    std::string at(uint32_t offset, uint32_t count) {
        std::string s(count, '\0');
        // A read that comes back short shortens the string, so comparisons fail instead of
        // matching filler zeros.
        s.resize(file_read_at(file_, offset, s.data(), count));
        return s;
    }
    // Every leaf reached from the first one, left to right.
    std::vector<std::string> leaves() {
        std::vector<std::string> out;
        // compact_first is called for its side effect, the hint on the leftmost leaf; from there
        // the loop follows the right-hand link at byte 8 of each node. The tree's earlier position
        // is lost.
        compact_first(tree_);
        uint32_t leaf = tree_.hint_leaf;
        while (leaf != kNoNode) {
            out.push_back(at(leaf, kNodeSize));
            leaf = get32(reinterpret_cast<const uint8_t*>(out.back().data()) + 8);
        }
        return out;
    }

    int file_ = -1;
    CompactTree tree_;
    Entries expected_;
};

TEST_F(CompactTreeTest, NewCompoundFileHasItsDirectoryThenItsFirstTag) {
    file_ = file_create("T.CDX");
    compound_create(file_);
    CompactHeader h;
    h.key_text = "UPPER(NAME)";
    h.for_text = "AGE > 3";
    h.key_length = 20;
    h.options = kOptionUnique;
    h.descending = true;
    compound_add_tag(file_, "byname", h, tree_);
    // The directory has its header at 0 and its root leaf at 1024, 1024 and 512 bytes long. The
    // tag's header therefore starts at 1536, its root at 2560, and the file ends at 3072.
    EXPECT_EQ(tree_.header, 1536u);
    EXPECT_EQ(tree_.root, 2560u);
    EXPECT_EQ(tables::file_length(file_), 3072u);

    const std::string dir = at(0, 1024);
    const uint8_t* d = reinterpret_cast<const uint8_t*>(dir.data());
    EXPECT_EQ(get32(d), 1024u);
    EXPECT_EQ(get32(d + 4), kNoNode);
    EXPECT_EQ(get16(d + 12), 10);
    EXPECT_EQ(d[14], 0xE0);
    EXPECT_EQ(get16(d + 510), 1) << "an empty key text";
    // The directory's root leaf: one entry, the padded name and 1536.
    const std::string root = at(1024, 512);
    const uint8_t* r = reinterpret_cast<const uint8_t*>(root.data());
    EXPECT_EQ(get16(r), 3);
    EXPECT_EQ(get16(r + 2), 1);
    EXPECT_EQ(get32(r + 4), kNoNode);
    EXPECT_EQ(get32(r + 8), kNoNode);
    // In the directory the record field of an entry carries the offset of the tag's header instead
    // of a record number.
    EXPECT_EQ(entry_record(r, 0), 1536u);
    EXPECT_EQ(root.substr(506), "BYNAME");
    // Names are padded to the directory's key length of 10, so the six letters of BYNAME leave 4
    // trailing pads. The name was given in lower case and is stored in upper case.
    EXPECT_EQ(decode_entry(r, 0).trail, 4);

    const std::string tag = at(1536, 1024);
    const uint8_t* t = reinterpret_cast<const uint8_t*>(tag.data());
    EXPECT_EQ(get32(t), 2560u);
    EXPECT_EQ(get32(t + 8), 3072u);
    EXPECT_EQ(get16(t + 12), 20);
    EXPECT_EQ(t[14], 0x20 | 0x40 | 0x01 | 0x08);
    EXPECT_EQ(t[15], 1);
    EXPECT_EQ(get16(t + 502), 1);
    // Both texts follow the header's first 512 bytes back to back, each with its closing NUL. The
    // key text starts at 0 and takes 12 bytes, the filter starts at 12 and takes 8.
    EXPECT_EQ(get16(t + 504), 12);
    EXPECT_EQ(get16(t + 506), 8);
    EXPECT_EQ(get16(t + 508), 0);
    EXPECT_EQ(get16(t + 510), 12);
    // The length 20 is spelled out because the literal holds a NUL in its middle, where a plain
    // conversion would stop.
    EXPECT_EQ(tag.substr(512, 20), std::string("UPPER(NAME)\0AGE > 3\0", 20));
    const std::string tag_root = at(2560, 512);
    EXPECT_EQ(get16(reinterpret_cast<const uint8_t*>(tag_root.data())), 3);
    EXPECT_EQ(get16(reinterpret_cast<const uint8_t*>(tag_root.data()) + 12), 488);

    CompactTree second;
    h.for_text.clear();
    compound_add_tag(file_, "ACCOUNT", h, second);
    const std::vector<TagEntry> tags = compound_tags(file_);
    ASSERT_EQ(tags.size(), 2u);
    // Tags come back in the order of their names, not of their creation: ACCOUNT is first although
    // its header was added behind BYNAME, at 3072.
    EXPECT_EQ(tags[0].name, "ACCOUNT");
    EXPECT_EQ(tags[0].header, 3072u);
    EXPECT_EQ(tags[1].name, "BYNAME");
    CompactTree reopened;
    CompactHeader read;
    compact_open(file_, 1536, reopened, read);
    EXPECT_EQ(read.key_text, "UPPER(NAME)");
    EXPECT_EQ(read.for_text, "AGE > 3");
    EXPECT_TRUE(read.descending);

    // The result is false while ACCOUNT is still there and true once the last tag goes. A name
    // that is no longer in the directory throws.
    EXPECT_FALSE(compound_remove_tag(file_, "byname"));
    EXPECT_TRUE(compound_remove_tag(file_, "account"));
    EXPECT_THROW(compound_remove_tag(file_, "account"), TarnicError);
}

TEST_F(CompactTreeTest, LeavesSplitByTheirBytes) {
    // At 40 no key made below is cut: the long ones reach 36 characters, the short ones 32. Keys
    // may repeat, but every record number is new, so every pair is too.
    single(40);
    std::mt19937 random(7);
    // Long keys with long shared prefixes beside short unrelated ones: the
    // bytes an entry takes vary tenfold, so halving a leaf by count would
    // leave one half too big.
    for (uint32_t record = 1; record <= 1500; ++record) {
        std::string key;
        if (random() % 2)
            key = "COMMON PREFIX OF THE LONG KEYS " + std::to_string(random() % 100000);
        else
            key = std::string(1, char('A' + random() % 26)) + char('A' + random() % 26) +
                  std::string(size_t(random() % 30), char('a' + random() % 26)) + char('0' + random() % 10);
        insert(key, record);
        if (record % 100 == 0) {
            // The check walks the whole tree, so it runs only every 100 inserts. Without the
            // wrapper a fault found inside it would not stop the loop.
            ASSERT_NO_FATAL_FAILURE(check());
        }
    }
    ASSERT_NO_FATAL_FAILURE(check());
    // Records past 4095 widen the leaves they reach.
    for (uint32_t record = 70000; record < 70100; ++record) insert("COMMON PREFIX", record);
    ASSERT_NO_FATAL_FAILURE(check());
}

TEST_F(CompactTreeTest, AscendingKeysLeaveFullLeaves) {
    single(10);
    for (uint32_t record = 1; record <= 3000; ++record) insert("K" + std::to_string(100000 + record), record);
    ASSERT_NO_FATAL_FAILURE(check());
    const std::vector<std::string> all = leaves();
    // Makes sure that the loop below has many leaves to look at; the last one is left out, as it
    // may be partly filled.
    ASSERT_GT(all.size(), 10u);
    for (size_t i = 0; i + 1 < all.size(); ++i) {
        // Not even the next key, with no shared bytes, would fit.
        const uint8_t* b = reinterpret_cast<const uint8_t*>(all[i].data());
        // A new entry takes at most its entry bytes (b[23]) plus all 10 key bytes. Splitting in
        // halves would leave far more room than that behind each split.
        EXPECT_LT(get16(b + 12), b[23] + 10) << i;
    }
}

TEST_F(CompactTreeTest, EqualKeysAreDeletedByRecordNumber) {
    single(12);
    std::mt19937 random(11);
    std::vector<uint32_t> records;
    for (uint32_t r = 1; r <= 900; ++r) records.push_back(r);
    std::shuffle(records.begin(), records.end(), random);
    // The key follows from the record number, so the removal below can work it out again. Two
    // thirds of the records, 600, share "SAME"; a leaf has room for at most 162 entries of 3
    // bytes, so they spread over several leaves and only the record number tells which one to
    // enter.
    for (uint32_t r : records) insert(r % 3 ? "SAME" : "OTHER" + std::to_string(r % 7), r);
    ASSERT_NO_FATAL_FAILURE(check());
    // A pair that is not there changes nothing, whatever its key.
    EXPECT_FALSE(compact_delete(tree_, bytes(padded("SAME")), 3));
    // Record 3 is stored under "OTHER3", so the pair before this one has a known key and a known
    // record that do not belong together; here the record itself is unknown.
    EXPECT_FALSE(compact_delete(tree_, bytes(padded("SAME")), 5000));
    EXPECT_FALSE(compact_delete(tree_, bytes(padded("NONE")), 1));
    std::shuffle(records.begin(), records.end(), random);
    for (size_t i = 0; i < records.size(); ++i) {
        const uint32_t r = records[i];
        remove(r % 3 ? "SAME" : "OTHER" + std::to_string(r % 7), r);
        if (i % 50 == 0) {
            ASSERT_NO_FATAL_FAILURE(check());
        }
    }
    ASSERT_NO_FATAL_FAILURE(check());
    // The emptied root is a new root leaf, whole.
    const std::string root = at(tree_.root, kNodeSize);
    CompactTree fresh;
    const int other = file_create("F.IDX");
    CompactHeader h;
    h.key_length = 12;
    // Only the root leaf at 1024 is compared, so this header needs no key text. The comparison
    // covers the free bytes too, and key bytes left behind by deletions would show.
    compact_create(other, 0, h, fresh);
    EXPECT_EQ(root, [&] {
        std::string s(kNodeSize, '\0');
        file_read_at(other, 1024, s.data(), kNodeSize);
        return s;
    }());
    tables::file_close(other);
    // On an empty tree the result is 0, which is no record, and at_end is set. The insert that
    // follows proves that the tree can still be used.
    EXPECT_EQ(compact_first(tree_), 0u);
    EXPECT_TRUE(tree_.at_end);
    insert("AGAIN", 1);
    ASSERT_NO_FATAL_FAILURE(check());
}

TEST_F(CompactTreeTest, SearchFindsFirstAndLastOfEqualKeysAcrossLeaves) {
    single(8);
    uint32_t record = 1;
    for (const char* key : {"APPLE", "BERRY", "CHERRY"})
        for (int i = 0; i < 400; ++i) insert(key, record++);
    ASSERT_NO_FATAL_FAILURE(check());
    // APPLE has records 1 to 400, BERRY 401 to 800 and CHERRY 801 to 1200. A key shorter than 8
    // matches as a prefix, so "B" finds the BERRY entries and "" the first entry of all. With
    // kSearchNearest a miss gives the next greater key's record, 401 for "BANANA", or 0 when
    // nothing is greater.
    struct Case {
        const char* key;
        unsigned mode;
        uint32_t record;
        bool exact;
    } cases[] = {
        {"BERRY", 0, 401, true},           {"BERRY", kSearchLast, 800, true},
        {"B", 0, 401, true},               {"B", kSearchLast, 800, true},
        {"CHERRY", kSearchLast, 1200, true}, {"APPLE", 0, 1, true},
        {"BANANA", 0, 0, false},           {"BANANA", kSearchNearest, 401, false},
        {"DATE", kSearchNearest, 0, false}, {"\xFF\xFF", kSearchLast, 0, false},
        {"", 0, 1, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compact_search(tree_, reinterpret_cast<const uint8_t*>(c.key), int(strlen(c.key)), c.mode), c.record)
            << c.key << " " << c.mode;
        EXPECT_EQ(tree_.exact_hit, c.exact) << c.key;
    }
    // From the last BERRY: forwards into the CHERRY leaves, backwards.
    ASSERT_EQ(compact_search(tree_, bytes(std::string("BERRY")), 5, kSearchLast), 800u);
    EXPECT_EQ(compact_skip(tree_, 1), 801u);
    // Skips count entries from the present position: 401 back from record 801 is record 400, the
    // last APPLE.
    EXPECT_EQ(compact_skip(tree_, -401), 400u);
    EXPECT_EQ(compact_skip(tree_, 10000), 0u);
    EXPECT_TRUE(tree_.at_end);
    ASSERT_TRUE(compact_locate(tree_, bytes(padded("BERRY")), 555));
    EXPECT_TRUE(compact_hint_holds(tree_, 555));
    // A pair that is not there leaves the hint on the next greater key.
    EXPECT_FALSE(compact_locate(tree_, bytes(padded("BERRY")), 5000));
    EXPECT_TRUE(compact_hint_holds(tree_, 801));
    EXPECT_FALSE(compact_locate(tree_, bytes(padded("DATE")), 1));
    EXPECT_EQ(tree_.hint_leaf, kNoNode);
    // The miss on "DATE" left no position to skip from, so the tree is placed anew.
    ASSERT_TRUE(compact_locate(tree_, bytes(padded("BERRY")), 555));
    // Running off the front gives the first record, 1, and not 0 as running off the end does;
    // at_end is set both times.
    EXPECT_EQ(compact_skip(tree_, -10000), 1u);
    EXPECT_TRUE(tree_.at_end);
    // Every record once, forwards and backwards.
    std::vector<uint32_t> forwards{compact_first(tree_)};
    while (uint32_t r = compact_skip(tree_, 1)) forwards.push_back(r);
    std::vector<uint32_t> backwards{compact_last(tree_)};
    for (;;) {
        const uint32_t r = compact_skip(tree_, -1);
        // A walk backwards must stop on at_end: the result of a skip past the front is not 0, and
        // record 1 would be collected again.
        if (tree_.at_end) break;
        backwards.push_back(r);
    }
    ASSERT_EQ(forwards.size(), 1200u);
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(forwards, backwards);
    // Keys were inserted in ascending order with rising record numbers, so the tree's order is
    // simply 1 to 1200.
    for (uint32_t i = 0; i < 1200; ++i) EXPECT_EQ(forwards[i], i + 1);
}

TEST_F(CompactTreeTest, BulkLoadHoldsWhatInsertionHolds) {
    struct Case {
        int count;
        bool unique;
    } cases[] = {{0, false}, {1, false}, {5000, false}, {5000, true}};
    for (const Case& c : cases) {
        // single makes T.IDX again in each round, so the file of the round before is closed first.
        if (file_ >= 0) tables::file_close(file_);
        expected_.clear();
        single(9, c.unique ? kOptionUnique : 0);
        std::vector<std::pair<std::string, uint32_t>> sorted;
        // 37 and 1800 have no common factor, so 5000 entries give 1800 different keys, each two or
        // three times. The loader takes its input sorted, by key and then by record.
        for (int i = 0; i < c.count; ++i) sorted.push_back({padded("V" + std::to_string(i * 37 % 1800)), uint32_t(i + 1)});
        std::sort(sorted.begin(), sorted.end());
        CompactLoader loader(tree_);
        std::string previous;
        for (const auto& [k, r] : sorted) {
            loader.add(bytes(k), r);
            // The loader is given the repeats as well. A unique tree must keep the first of each
            // key, which after sorting is the lowest record, so 1800 entries are expected there.
            if (!c.unique || k != previous) expected_.insert({k, r});
            previous = k;
        }
        // Also called when nothing was added: the count of 0 must still give a valid empty tree.
        loader.finish();
        ASSERT_NO_FATAL_FAILURE(check()) << c.count << " " << c.unique;
        EXPECT_EQ(tree_.statistics.keys, expected_.size());
        // Loaded leaves are full: all but the last would not take another key.
        const std::vector<std::string> all = leaves();
        for (size_t i = 0; i + 1 < all.size(); ++i) {
            const uint8_t* b = reinterpret_cast<const uint8_t*>(all[i].data());
            EXPECT_LT(get16(b + 12), b[23] + 9) << i;
        }
        // The header carries the statistics.
        CompactTree reread;
        CompactHeader h;
        compact_open(file_, 0, reread, h);
        EXPECT_EQ(reread.statistics.keys, tree_.statistics.keys);
    }
}

TEST_F(CompactTreeTest, BuildStatisticsCountKeysAndRecordSteps) {
    single(4);
    CompactLoader loader(tree_);
    // Records 2, 5, 9, 1 under keys A, A, B, C: steps of 3, 4 and 8 (down).
    const std::pair<const char*, uint32_t> entries[] = {{"A", 2}, {"A", 5}, {"B", 9}, {"C", 1}};
    // The padded string is a temporary, but it lives until the end of the full expression, so its
    // bytes stay valid during the call.
    for (const auto& [k, r] : entries) loader.add(bytes(padded(k)), r);
    loader.finish();
    const BuildStatistics& s = tree_.statistics;
    EXPECT_EQ(s.keys, 4u);
    EXPECT_EQ(s.differing, 3u);
    // The steps are summed without their sign: 2 to 5, 5 to 9 and 9 to 1 give 15. Only the last
    // one goes down.
    EXPECT_EQ(s.record_differences, 3u + 4u + 8u);
    EXPECT_EQ(s.decreasing, 1u);
    EXPECT_EQ(s.signs, 1 + 1);
    const std::string header = at(16, 20);
    // Byte 8 of a piece read from 16 is byte 24 of the file, where finish has stored the same sum.
    EXPECT_EQ(get32(reinterpret_cast<const uint8_t*>(header.data()) + 8), 15u);
}

TEST_F(CompactTreeTest, UniqueIndexRefusesAKeyItHolds) {
    single(6, kOptionUnique);
    insert("ONE", 5);
    // compact_insert is called directly because the helper insists on 0. The held record is 5, and
    // the refusal, 4, must not depend on whether the new record is lower or higher.
    EXPECT_EQ(compact_insert(tree_, bytes(padded("ONE")), 2), 4);
    EXPECT_EQ(compact_insert(tree_, bytes(padded("ONE")), 9), 4);
    // Padded to 6, "ONE" and "ONES" differ in their fourth byte, so a key that merely begins like
    // a held one is accepted.
    insert("ONES", 2);
    ASSERT_NO_FATAL_FAILURE(check());
}

}  // namespace
}  // namespace tarnic::test
