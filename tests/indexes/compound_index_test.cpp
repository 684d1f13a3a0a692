// Compact and compound index files through the commands: INDEX ON ...
// COMPACT and ... TAG, the structural compound file that opens with its
// table, descending tags, the functions CDX, MDX and TAG, and the upkeep
// of tags through a long random sequence of changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "indexes/index_checker.h"
#include "language/error_numbers.h"
#include "platform/paths.h"
#include "tables/records_fixture.h"

namespace tarnic::test {
namespace {

// Runs short command programs over a five-record table and checks what they print, the error
// numbers they raise and the bytes of the index and table files left on disk. The early tests open
// the table anew with USE in each program, so a tag reaches the next program through its file. The
// last test instead keeps one table open, applies random changes and compares its tags with newly
// built ones after each step.
class CompoundIndexes : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        people();  // Ann 31, Bob 42, *Cid 17, Dee 25, Eve 58
    }
    // USE runs in every call, so an index opened with SET INDEX must be opened again in the next
    // call. SAFETY OFF also changes how USE treats a lost structural file, so tests of that case
    // call run or error_of themselves.
    std::string prg(const std::string& body) { return run("SET TALK OFF\nSET SAFETY OFF\nUSE people\n" + body); }
    int prg_error(const std::string& body) { return error_of("SET TALK OFF\nSET SAFETY OFF\nUSE people\n" + body); }
    // Both names are compared in upper case, so the case used on disk does not matter. A missing
    // file gives an empty string.
    std::string file(const std::string& name) {
        for (auto& e : std::filesystem::directory_iterator("."))
            if (platform::upper_ascii(e.path().filename().string()) == platform::upper_ascii(name))
                return read(e.path().string());
        return {};
    }
    // An empty file counts as missing, because file() gives the same result for both.
    bool exists(const std::string& name) { return !file(name).empty(); }
    static std::string walk() { return "GO TOP\nDO WHILE !EOF()\n?? RECNO()\nSKIP\nENDDO\n"; }
};

TEST_F(CompoundIndexes, TagsLiveInTheStructuralFileAndOpenWithTheTable) {
    // The tag made last is in control: ages 58, 42, 31, 25, 17 descending give records 5 2 1 4 3.
    // The '.' shows that TAG(3) is empty.
    EXPECT_EQ(prg("INDEX ON name TAG name\nINDEX ON age TAG age DESCENDING\n? TAG(1), TAG(2), TAG(3) + '.'\n" + walk()),
              "NAME AGE . 5 2 1 4 3");
    tables::close_all_areas();
    const std::string cdx = file("people.cdx");
    ASSERT_GE(cdx.size(), 1024u * 4);
    EXPECT_EQ(uint8_t(cdx[14]), 0xE0);
    // The first tag's header starts at 1536, after the 1024-byte file header and one 512-byte
    // node.
    EXPECT_EQ(uint8_t(cdx[1536 + 14]), 0x60);
    EXPECT_EQ(file("people.dbf")[28] & 1, 1) << "the table records its structural file";
    // USE opens it: its tags are there, in the order of their making.
    EXPECT_EQ(prg("? TAG(1), TAG(2), ORDER() + '.'\nSET ORDER TO TAG name\n" + walk() +
                  "\nSET ORDER TO age\n" + walk() + "\nSEEK 42\n? RECNO(), FOUND()\n? CDX(1) = UPPER(FULLPATH('people.cdx'))"),
              "NAME AGE . 1 2 3 4 5 5 2 1 4 3 2 .T. .T.");
    // Records changed while the tags are open.
    EXPECT_EQ(prg("APPEND BLANK\nREPLACE name WITH 'Abe', age WITH 99\nGO 2\nREPLACE name WITH 'Zed'\n"
                  "SET ORDER TO name\n" + walk() + "\nSET ORDER TO age\n" + walk()),
              "6 1 3 4 5 2 6 5 2 1 4 3");
    for (const char* tag : {"NAME", "AGE"}) EXPECT_EQ(index_contents(1, tag).fault, "") << tag;
}

TEST_F(CompoundIndexes, DeleteTag) {
    ASSERT_EQ(prg_error("INDEX ON name TAG name\nINDEX ON age TAG age\nINDEX ON name TAG other OF other\n"), 0);
    // OTHER.CDX is not open: USE opened the structural file alone.
    EXPECT_EQ(prg("DELETE TAG age\n? TAG(1), TAG(2) + '.'"), "NAME .");
    EXPECT_EQ(prg_error("DELETE TAG age"), err::INDEX_TAG_NOT_FOUND);
    // NAME is still a tag of the structural file, so the error shows that OF limits the search to
    // the file named.
    EXPECT_EQ(prg_error("DELETE TAG name OF other"), err::INDEX_TAG_NOT_FOUND);
    // The last tag of the structural file takes the file and the flag.
    EXPECT_EQ(prg("DELETE TAG name\n? TAG(1) + '.'"), ".");
    tables::close_all_areas();
    EXPECT_FALSE(exists("people.cdx"));
    EXPECT_EQ(file("people.dbf")[28] & 1, 0);
    // With SAFETY ON, USE would fail if the table still referred to the deleted file, so this also
    // proves the flag is gone.
    EXPECT_EQ(run("SET TALK OFF\nSET SAFETY ON\nUSE people\n? TAG(1) + '.'"), ".");
    EXPECT_TRUE(exists("other.cdx"));
    EXPECT_EQ(prg("SET INDEX TO other\nDELETE TAG ALL\n? TAG(1) + '.'"), ".");
    tables::close_all_areas();
    EXPECT_FALSE(exists("other.cdx"));
}

TEST_F(CompoundIndexes, CopyTagAndCopyIndexes) {
    // FOR age > 20 leaves out record 3 (age 17), and ages 25, 31, 42, 58 give 4 1 2 5. The empty
    // TAG(2) shows that COPY TAG does not open the file it writes.
    EXPECT_EQ(prg("INDEX ON age TAG age UNIQUE FOR age > 20\nCOPY TAG age TO byage\n? TAG(1), TAG(2) + '.'\n"
                  "SET INDEX TO byage\n" + walk()),
              "AGE . 4 1 2 5");
    tables::close_all_areas();
    const std::string idx = file("byage.idx");
    ASSERT_GE(idx.size(), 1536u);
    EXPECT_EQ(uint8_t(idx[14]), 0x20 | 0x08) << "compact, FOR, not UNIQUE";
    EXPECT_EQ(prg_error("COPY TAG nosuch TO x"), err::INDEX_TAG_NOT_FOUND);
    EXPECT_EQ(prg_error("COPY TAG age"), err::SYNTAX_ERROR);
    // Single-index files become tags of the structural file.
    EXPECT_EQ(prg("INDEX ON name TO n1\nSET INDEX TO n1, byage\nCOPY INDEXES ALL\n? TAG(1), TAG(2), TAG(3), TAG(4), TAG(5) + '.'"),
              "N1 BYAGE AGE N1 BYAGE.");
    tables::close_all_areas();
    // After reopening, the structural tags alone are listed. BYAGE still skips record 3, so the
    // FOR condition was copied with the key.
    EXPECT_EQ(prg("? TAG(1), TAG(2), TAG(3) + '.'\nSET ORDER TO TAG byage\n" + walk()), "AGE N1 BYAGE. 4 1 2 5");
    EXPECT_EQ(prg_error("COPY INDEXES nosuch"), err::INDEX_TAG_NOT_FOUND);
}

TEST_F(CompoundIndexes, CompactSingleFile) {
    EXPECT_EQ(prg("INDEX ON name TO byname COMPACT\n" + walk() + "\nSEEK 'Dee'\n? RECNO()\nSEEK 'X'\n? EOF()"),
              "1 2 3 4 5 4 .T.");
    tables::close_all_areas();
    const std::string idx = file("byname.idx");
    // A 1024-byte header and a single 512-byte leaf: 1536.
    ASSERT_EQ(idx.size(), 1536u);
    EXPECT_EQ(uint8_t(idx[14]), 0x20);
    EXPECT_EQ(idx.substr(512, 5), std::string("name\0", 5));
    // The first 5 comes from GO BOTTOM in ascending order; the rest is the same file read
    // backwards.
    EXPECT_EQ(prg("SET INDEX TO byname\nGO BOTTOM\n? RECNO()\nSET ORDER TO 1 DESCENDING\n" + walk()),
              "5 5 4 3 2 1");
}

TEST_F(CompoundIndexes, MissingStructuralFile) {
    prg("INDEX ON name TAG name\n");
    tables::close_all_areas();
    for (auto& e : std::filesystem::directory_iterator("."))
        if (platform::upper_ascii(e.path().filename().string()) == "PEOPLE.CDX") std::filesystem::remove(e.path());
    ASSERT_FALSE(exists("people.cdx"));
    EXPECT_EQ(error_of("SET TALK OFF\nSET SAFETY ON\nUSE people\n"), err::STRUCTURAL_CDX_NOT_FOUND);
    // The refused USE leaves the flag set, so the table still refers to the lost file.
    EXPECT_EQ(file("people.dbf")[28] & 1, 1);
    EXPECT_EQ(prg("? TAG(1) + '.'"), ".");
    tables::close_all_areas();
    EXPECT_EQ(file("people.dbf")[28] & 1, 0) << "SET SAFETY OFF removes the reference";
    EXPECT_EQ(run("SET TALK OFF\nUSE people\n? TAG(1) + '.'"), ".");
}

// A long random sequence of APPEND, REPLACE, DELETE and PACK over two tags
// (one with equal keys in long runs, one with a FOR condition): after each
// step each tag holds together and has the entries of a fresh tag.
TEST_F(CompoundIndexes, RandomChangesMatchFreshTags) {
    table("r.dbf", {{"K", 'C', 30}, {"N", 'N', 6}}, {});
    run("SET TALK OFF\nSET SAFETY OFF\nUSE r\nINDEX ON k TAG rk\nINDEX ON n TAG rn FOR MOD(n, 3) <> 0 DESCENDING\n");
    // The fixed seed repeats the same sequence on every run, so a failing step number can be
    // reproduced.
    std::mt19937 rng(62);
    int count = 0;
    for (int step = 0; step < 120; ++step) {
        std::string body;
        // 0 to 4 append, 5 to 7 replace, 8 deletes and 9 packs. An empty table always appends,
        // since GO needs a record and the remainder by count needs a nonzero count.
        const int what = int(rng() % 10);
        // Three letters and lengths 1 to 12 allow only 36 keys, so equal keys are common; one
        // append step also gives its whole batch the same key.
        const std::string key = "'" + std::string(1 + rng() % 12, char('a' + rng() % 3)) + "'";
        if (what < 5 || count == 0) {
            const int k = 1 + int(rng() % 30);
            for (int i = 0; i < k; ++i)
                body += "APPEND BLANK\nREPLACE k WITH " + key + ", n WITH " + std::to_string(rng() % 5000) + "\n";
            count += k;
        } else if (what < 8) {
            body += "GO " + std::to_string(1 + rng() % unsigned(count)) + "\nREPLACE k WITH " + key + ", n WITH " +
                    std::to_string(rng() % 5000) + "\n";
        } else if (what < 9) {
            // DELETE only marks the record, so count stays as it is until PACK.
            body += "GO " + std::to_string(1 + rng() % unsigned(count)) + "\nDELETE\n";
        } else {
            body += "PACK\n";
        }
        run_on("SET TALK OFF\nSELECT 1\n" + body);
        // PACK drops the marked records; a stale count would send a later GO past the last record.
        if (what == 9) count = int(tables::table(tables::area(1).table).record_count);
        for (const char* name : {"RK", "RN"}) {
            const IndexContents kept = index_contents(1, name);
            ASSERT_EQ(kept.fault, "") << "step " << step << " " << name;
            // The fresh tag goes to a file of its own, away from the tags under test. It omits
            // DESCENDING even for RN, as the direction does not change the stored entries.
            run_on(std::string("SET TALK OFF\nSET SAFETY OFF\nSELECT 1\nINDEX ON ") + (name[1] == 'K' ? "k" : "n") +
                   " TAG fresh OF fresh" + (name[1] == 'N' ? " FOR MOD(n, 3) <> 0" : "") + "\n");
            const IndexContents fresh = index_contents(1, "FRESH");
            ASSERT_EQ(fresh.fault, "");
            // The lists are compared unsorted, so equal keys must also stand in the same record
            // order in both trees.
            ASSERT_EQ(kept.entries, fresh.entries) << "step " << step << " " << name;
            // Closes FRESH.CDX but leaves the structural tags open for the next check.
            run_on("SET TALK OFF\nSELECT 1\nSET INDEX TO\n");
        }
    }
}

}  // namespace
}  // namespace tarnic::test
