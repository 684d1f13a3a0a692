// PACK, ZAP and FLUSH, seen in the bytes of the files they leave.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "language/error_numbers.h"
#include "tables/records_fixture.h"

namespace tarnic::test {
namespace {

uint32_t count_of(const std::string& table) {
    return uint32_t(uint8_t(table[4])) | uint32_t(uint8_t(table[5])) << 8 | uint32_t(uint8_t(table[6])) << 16 |
           uint32_t(uint8_t(table[7])) << 24;
}

class Pack : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        people();  // Ann 31, Bob 42, *Cid 17, Dee 25, Eve 58
        original_ = read("people.dbf");
    }
    std::string prg(const std::string& body) { return run("SET TALK OFF\nUSE people\n" + body); }
    int prg_error(const std::string& body) { return error_of("SET TALK OFF\nUSE people\n" + body); }
    std::string original_;
};

TEST_F(Pack, PackKeepsTheLiveRecordsAndABackup) {
    EXPECT_EQ(prg("GO 4\nDELETE\nPACK\n? RECCOUNT(), RECNO(), ALIAS()\n?\nSCAN\n  ?? TRIM(name) + ' '\nENDSCAN\n"),
              "3 1 PEOPLE Ann Bob Eve");
    tables::close_all_areas();
    const std::string packed = read("people.dbf");
    const std::size_t head = 32 + 2 * 32 + 1, length = 10;
    EXPECT_EQ(count_of(packed), 3u);
    EXPECT_EQ(packed[0], original_[0]);
    EXPECT_EQ(packed.substr(8, head - 8), original_.substr(8, head - 8));  // the header past the count
    EXPECT_EQ(packed.substr(head), " Ann    31 Bob    42 Eve    58\x1A");
    EXPECT_EQ(packed.size(), head + 3 * length + 1);
    // The backup is the table as it stood before PACK, the deletion included.
    std::string before = original_;
    before[head + 3 * length] = '*';
    EXPECT_EQ(read("people.BAK"), before);
}

TEST_F(Pack, PackAndZapRefuseASharedOrReadOnlyTable) {
    for (const char* verb : {"PACK", "ZAP"}) {
        EXPECT_EQ(prg_error(std::string("USE people AGAIN ALIAS two IN 2\n") + verb + "\n"),
                  err::FILE_IN_USE_BY_ANOTHER)
            << verb;
        EXPECT_EQ(error_of(std::string("SET TALK OFF\nUSE people NOUPDATE\n") + verb + "\n"), err::READ_ONLY_FILE)
            << verb;
    }
    tables::close_all_areas();
    EXPECT_EQ(read("people.dbf"), original_);
}

TEST_F(Pack, ZapEmptiesTheTable) {
    EXPECT_EQ(prg("ZAP\n? RECCOUNT(), RECNO(), BOF(), EOF()\nAPPEND BLANK\nREPLACE name WITH 'Fay'\n? RECCOUNT()\n"),
              "0 1 .T. .T. 1");
    tables::close_all_areas();
    const std::string t = read("people.dbf");
    EXPECT_EQ(count_of(t), 1u);
    EXPECT_EQ(t.substr(32 + 2 * 32 + 1), " Fay      \x1A");
}

// A table with a memo file: ZAP cuts the memo file to its header, and
// PACK's backup keeps a copy of the memo file that its records point into.
TEST_F(Pack, MemoFiles) {
    std::string t = table_bytes({{"NAME", 'C', 6}, {"NOTE", 'M', 10}},
                                {" Ann            8", "*Bob            9", " Cid             "});
    t[0] = char(0xF5);
    write("notes.dbf", t);
    std::string memo(640, '\0');
    memo[3] = 10;  // next free block
    memo[7] = 64;  // block size
    for (int b : {8, 9}) {
        memo[std::size_t(b * 64 + 3)] = 1;  // text
        memo[std::size_t(b * 64 + 7)] = 5;
        memo.replace(std::size_t(b * 64 + 8), 5, b == 8 ? "first" : "other");
    }
    write("notes.tqt", memo);
    EXPECT_EQ(run("SET TALK OFF\nUSE notes\nPACK DBF\n? RECCOUNT()\n"), "2");
    tables::close_all_areas();
    EXPECT_EQ(read("notes.tqt"), memo);  // PACK DBF leaves the memo file alone
    // PACK packs the memo file too: Bob's memo goes, the file ends after
    // Ann's; the backup's memo file is the one its records point into.
    write("notes.dbf", t);
    EXPECT_EQ(run("SET TALK OFF\nUSE notes\nPACK\n? RECCOUNT()\n"), "2");
    tables::close_all_areas();
    EXPECT_EQ(read("notes.BAK").substr(0, t.size()), t);
    EXPECT_EQ(read("notes.TBK"), memo);
    const std::string packed = read("notes.tqt");
    ASSERT_EQ(packed.size(), 9u * 64);
    EXPECT_EQ(packed.substr(8 * 64, 13), memo.substr(8 * 64, 13));  // Ann's memo where it was
    EXPECT_EQ(run("SET TALK OFF\nUSE notes\nZAP\n? RECCOUNT()\n"), "0");
    tables::close_all_areas();
    const std::string zapped = read("notes.tqt");
    ASSERT_EQ(zapped.size(), 512u);
    EXPECT_EQ(zapped.substr(0, 8), std::string("\0\0\0\x08\0\0\0\x40", 8));  // next free block 8, size 64
}

// FLUSH writes the count and the end marker through to the file while the
// table stays open.
TEST_F(Pack, FlushWritesTheCountThrough) {
    EXPECT_EQ(prg("APPEND BLANK\nREPLACE name WITH 'Fay', age WITH 20\nFLUSH\n? RECCOUNT()\n"), "6");
    const std::string t = read("people.dbf");
    EXPECT_EQ(count_of(t), 6u);
    EXPECT_EQ(t.substr(32 + 2 * 32 + 1 + 50), " Fay    20\x1A");
}

// The automatic flush: with SET AUTOSAVE ON a program that goes on
// running has its appended record written through within a clock tick;
// with it OFF the count waits for five minutes, FLUSH or the close.
TEST_F(Pack, AutosaveFlushesWhileAProgramRuns) {
    const std::string wait = "t0 = SECONDS()\nDO WHILE SECONDS() < t0 + 0.2\nENDDO\n";
    for (bool autosave : {false, true}) {
        EXPECT_EQ(prg(std::string("SET AUTOSAVE ") + (autosave ? "ON" : "OFF") + "\nAPPEND BLANK\n" + wait +
                      "? RECCOUNT()\n"),
                  "6")
            << autosave;
        EXPECT_EQ(count_of(read("people.dbf")), autosave ? 6u : 5u) << autosave;
        tables::close_all_areas();
        write("people.dbf", original_);
    }
}

}  // namespace
}  // namespace tarnic::test
