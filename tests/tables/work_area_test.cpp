// Table files and work areas: what USE, SELECT, GO, SKIP, APPEND BLANK,
// REPLACE, DELETE and RECALL do to the areas, their records and the file.
#include "tables/table_fixture.h"

#include "expr/dates.h"
#include "language/error_numbers.h"
#include "memory/handles.h"
#include "tables/fields.h"

namespace tarnic::test {
namespace {

using Tables = TableTest;

// A record takes 1 + 10 + 3 + 8 + 1 + 8 = 31 bytes, the first being the deletion mark. The fields
// therefore start at 1, 11, 14, 22 and 23, and the byte checks below rely on this order and these
// widths.
const std::vector<FieldSpec> kPeople = {{"NAME", 'C', 10}, {"AGE", 'N', 3}, {"BORN", 'D', 8},
                                        {"OK", 'L', 1}, {"PAY", 'N', 8, 2}};

TEST_F(Tables, CreatedTableHasTheHeaderAndDescriptorsByteForByte) {
    make_table("people.dbf", kPeople);
    std::string b = read("people.dbf");
    // 32 bytes of header, 32 for each of the five fields and one terminator make 193. The exact
    // size also shows that an empty table ends there, with no end-of-file byte.
    ASSERT_EQ(b.size(), 32u + 5 * 32 + 1);
    EXPECT_EQ(uint8_t(b[0]), 0x03);
    expr::YMD today = expr::calendar_date(expr::today());
    EXPECT_EQ(uint8_t(b[1]), today.year % 100);
    EXPECT_EQ(uint8_t(b[2]), today.month);
    EXPECT_EQ(uint8_t(b[3]), today.day);
    EXPECT_EQ(b.substr(4, 4), std::string(4, '\0'));                   // no records
    // Numbers in the header are stored low byte first, so the two bytes are put together by hand
    // and the test does not depend on the machine's byte order.
    EXPECT_EQ(uint8_t(b[8]) | uint8_t(b[9]) << 8, 193);                 // header length
    EXPECT_EQ(uint8_t(b[10]) | uint8_t(b[11]) << 8, 1 + 10 + 3 + 8 + 1 + 8);
    EXPECT_EQ(b.substr(12, 20), std::string(20, '\0'));
    // The second descriptor: AGE, N, displacement 11, width 3.
    std::string d = b.substr(64, 32);
    // The name fills 11 bytes and is padded with zeros. The displacement of 11 checked below is
    // the deletion mark plus the 10 bytes of NAME.
    EXPECT_EQ(d.substr(0, 11), std::string("AGE") + std::string(8, '\0'));
    EXPECT_EQ(d[11], 'N');
    EXPECT_EQ(uint8_t(d[12]), 11);
    EXPECT_EQ(d.substr(13, 3), std::string(3, '\0'));
    EXPECT_EQ(uint8_t(d[16]), 3);
    EXPECT_EQ(d.substr(17, 15), std::string(15, '\0'));
    EXPECT_EQ(uint8_t(b[192]), 0x0D);
}

TEST_F(Tables, AppendedRecordsAreWrittenAndReadBack) {
    make_table("people.dbf", kPeople);
    // The values of separate ? lines come back joined by single blanks. PAY has two decimals, so
    // 12.345 is already rounded to 12.35 when it is read back, and after the closing USE the area
    // reports no table and 0 records.
    EXPECT_EQ(run("SET TALK OFF\nUSE people\nAPPEND BLANK\n"
                  "REPLACE name WITH 'Ann', age WITH 42, born WITH {03/04/2001}, ok WITH .T., pay WITH 12.345\n"
                  "APPEND BLANK\nREPLACE name WITH 'Bob', age WITH -7, pay WITH -0.5\n"
                  "? RECNO(), RECCOUNT(), RECSIZE(), HEADER(), FCOUNT(), FIELD(2), ALIAS()\n"
                  "GO 1\n? name, age, born, ok, pay, age + 1\nUSE\n? USED(), RECCOUNT()\n"),
              "2 2 31 193 5 AGE PEOPLE Ann 42 03/04/01 .T. 12.35 43 .F. 0");
    std::string b = read("people.dbf");
    ASSERT_EQ(b.size(), 193u + 2 * 31 + 1);
    // The pieces are the blank deletion mark, NAME padded to 10, " 42", the date as YYYYMMDD, T,
    // and PAY right-aligned in 8.
    EXPECT_EQ(b.substr(193, 31), " Ann        4220010304T   12.35");
    // Fields that were never replaced stay blank on disk: the nine blanks are the 8 of BORN and
    // the 1 of OK.
    EXPECT_EQ(b.substr(224, 31), " Bob        -7" + std::string(9, ' ') + "   -0.50");
    EXPECT_EQ(uint8_t(b[4]), 2);
    EXPECT_EQ(uint8_t(b.back()), 0x1A);
}

TEST_F(Tables, GoAndSkipAtTheEnds) {
    make_table("t.dbf", {{"N", 'N', 3}});
    // An empty table: GO TOP sets BOF and EOF on record 1; the first SKIP
    // raises nothing, the second "End of file encountered.".
    EXPECT_EQ(run("SET TALK OFF\nUSE t\nGO TOP\n? BOF(), EOF(), RECNO()\nSKIP\n? BOF(), EOF(), RECNO()\n"),
              ".T. .T. 1 .F. .T. 1");
    EXPECT_EQ(error_of("SET TALK OFF\nUSE t\nGO TOP\nSKIP\nSKIP\n", "t2"), err::END_OF_FILE);
    // With three records, SKIP -1 from the top stays on record 1 and sets BOF. SKIP from the
    // bottom lands on record 4, one past the last, where n reads as 0. Longer moves stop at the
    // same places: SKIP 10 from record 3 gives 4, and SKIP -10 from there gives 1.
    EXPECT_EQ(run("SET TALK OFF\nUSE t\nFOR i = 1 TO 3\nAPPEND BLANK\nREPLACE n WITH i\nNEXT\n"
                  "GO TOP\nSKIP -1\n? BOF(), RECNO(), n\nGO BOTTOM\nSKIP\n? EOF(), RECNO(), n\n"
                  "SKIP -1\n? EOF(), RECNO(), n\nSKIP 10\n? EOF(), RECNO()\nSKIP -10\n? BOF(), RECNO()\n",
                  "t3"),
              ".T. 1 1 .T. 4 0 .F. 3 3 .T. 4 .T. 1");
    // The first move past either end only sets the flag; a further move in that direction is the
    // error.
    EXPECT_EQ(error_of("SET TALK OFF\nUSE t\nGO TOP\nSKIP -1\nSKIP -1\n", "t4"), err::BEGINNING_OF_FILE);
    EXPECT_EQ(error_of("SET TALK OFF\nUSE t\nGO BOTTOM\nSKIP\nSKIP\n", "t5"), err::END_OF_FILE);
    // The table still holds the three records added above. GO refuses record 4 even though SKIP
    // can come to rest there.
    for (const char* go : {"GO 0", "GO 4", "GO -1"})
        EXPECT_EQ(error_of(std::string("USE t\n") + go + "\n", "t6"), err::RECORD_OUT_OF_RANGE) << go;
    EXPECT_EQ(error_of("USE t\nSKIP 'a'\n", "t7"), err::SYNTAX_ERROR);
    EXPECT_EQ(run("SET TALK ON\nUSE t\nSKIP\nSET TALK OFF\n", "t8"), "T: Record No. 2");
}

TEST_F(Tables, DeleteAndRecallTheCurrentRecord) {
    make_table("t.dbf", {{"N", 'N', 3}});
    // The mark belongs to the record, not to the area: record 1 still shows it after a visit to
    // record 2. With SET DELETED ON, GO TOP passes over record 1 and stops on 2.
    EXPECT_EQ(run("SET TALK OFF\nUSE t\nAPPEND BLANK\nAPPEND BLANK\nGO 1\nDELETE\n? DELETED()\nGO 2\n"
                  "? DELETED()\nGO 1\n? DELETED()\nRECALL\n? DELETED()\nDELETE\nSET DELETED ON\nGO TOP\n"
                  "? RECNO()\nSET DELETED OFF\nUSE\n"),
              ".T. .F. .T. .F. 2");
    // One field puts the first record at 32 + 32 + 1 = 65, and each record takes 1 + 3 = 4 bytes.
    // The eight bytes are the marked record 1 and the unmarked record 2.
    EXPECT_EQ(read("t.dbf").substr(65, 8), "*   " "    ");
}

TEST_F(Tables, FieldsHideVariablesAndAreaNamesReachOtherAreas) {
    make_table("a1.dbf", {{"X", 'C', 3}});
    make_table("a2.dbf", {{"X", 'C', 3}, {"Y", 'N', 2}});
    // A plain x finds the field before the variable, and m. or m-> is the way to the variable.
    // Area 2 answers to its letter b as well as to its alias, and REPLACE other.y writes there
    // while area 1 stays selected.
    EXPECT_EQ(run("SET TALK OFF\nx = 'mem'\nUSE a1\nAPPEND BLANK\nREPLACE x WITH 'one'\n"
                  "SELECT 2\nUSE a2 ALIAS other\nAPPEND BLANK\nREPLACE x WITH 'two', y WITH 5\n"
                  "SELECT 1\n? x, m.x, m->x, b->x, other.x, other->y, A->x\n"
                  "REPLACE other.y WITH 7\n? other->y, SELECT(), ALIAS(2), USED('other'), USED('nope')\n"),
              "one mem mem two two 5 one 7 1 OTHER .T. .F.");
    // An unknown name before the arrow is an alias error, while a known area without such a field
    // is a variable error: a1 has no Y.
    EXPECT_EQ(error_of("USE a1\n? nothere->x\n", "t2"), err::ALIAS_NOT_FOUND);
    EXPECT_EQ(error_of("USE a1\n? a->y\n", "t3"), err::VARIABLE_NOT_FOUND);
    EXPECT_EQ(error_of("USE a1\nREPLACE x WITH 1\n", "t4"), err::DATA_TYPE_MISMATCH);
}

// A table name of one letter, or one that starts with a digit, does not become the alias; the
// area's own name is used, such as B for area 2 or W12 for area 12. An explicit single letter is
// accepted when it is the area's own, as d is in area 4.
TEST_F(Tables, AliasRules) {
    make_table("a.dbf", {{"X", 'C', 1}});
    make_table("m.dbf", {{"X", 'C', 1}});
    make_table("cust.dbf", {{"X", 'C', 1}});
    make_table("1st.dbf", {{"X", 'C', 1}});
    struct Case {
        const char* lines;
        const char* shown;
    } cases[] = {
        {"SELECT 2\nUSE a", "B"},
        {"SELECT 12\nUSE a", "W12"},
        {"SELECT 3\nUSE m", "C"},
        {"SELECT 3\nUSE 1st", "C"},
        {"SELECT 4\nUSE cust", "CUST"},
        {"SELECT 4\nUSE cust ALIAS d", "D"},
        {"SELECT 4\nUSE cust ALIAS other", "OTHER"},
    };
    int i = 0;
    for (const Case& c : cases)
        EXPECT_EQ(run(std::string(c.lines) + "\n? ALIAS()\nUSE\n", "c" + std::to_string(i++)), c.shown) << c.lines;
    // Each name already has a meaning when it is asked for: m stands for variables, b is the
    // letter of area 2 and a that of area 1.
    for (const char* bad : {"USE cust ALIAS m", "USE cust ALIAS b", "USE a\nSELECT 2\nUSE cust ALIAS a"})
        EXPECT_EQ(error_of(std::string("SELECT 1\n") + bad + "\n", "bad"), err::ALIAS_IN_USE) << bad;
    // The failed USE left its area closed.
    EXPECT_EQ(error_of("SELECT 1\nUSE cust\nUSE cust ALIAS m\n", "t"), err::ALIAS_IN_USE);
    EXPECT_FALSE(tables::area(1).in_use);
}

TEST_F(Tables, SharingATableTakesAgain) {
    make_table("t.dbf", {{"N", 'N', 3}});
    EXPECT_EQ(error_of("USE t\nSELECT 2\nUSE t\n"), err::FILE_IN_USE);
    // Both areas work on one table but keep their own record pointers. Area 1 counts the record
    // appended through area 2 and reads its 9 after GO 1, and closing area 1 leaves the table open
    // in area 2.
    EXPECT_EQ(run("SET TALK OFF\nUSE t\nSELECT 2\nUSE t AGAIN ALIAS t2\nAPPEND BLANK\nREPLACE n WITH 9\n"
                  "SELECT 1\n? RECCOUNT()\nGO 1\n? n\nUSE\nSELECT 2\n? RECCOUNT(), n\n",
                  "t2"),
              "1 9 1 9");
    // SELECT 0 takes the lowest free area: 1 at first, 2 while area 1 is in use, and 1 again once
    // that is closed.
    EXPECT_EQ(run("SELECT 0\n? SELECT()\nUSE t\nSELECT 0\n? SELECT()\nSELECT 1\nUSE\nSELECT 0\n? SELECT()\n", "t3"),
              "1 2 1");
    // CLOSE DATABASES closes every area and selects area 1. The last USE has no AGAIN, so it would
    // fail if either area still held the file.
    EXPECT_EQ(run("USE t\nSELECT 5\nUSE t AGAIN\nCLOSE DATABASES\n? SELECT(), USED(1), USED(5)\nUSE t\n", "t4"),
              "1 .F. .F.");
    EXPECT_EQ(error_of("CLOSE FORMAT\n", "t5"), err::FEATURE_NOT_AVAILABLE);
}

TEST_F(Tables, AnEditSurvivesAPurgeOfTheFileCache) {
    make_table("t.dbf", {{"X", 'C', 4}});
    // run closes areas before a program, not after it, so area 1 stays open on record 1 for the
    // direct calls below.
    ASSERT_EQ(run("SET TALK OFF\nUSE t\nAPPEND BLANK\nAPPEND BLANK\nGO 1\n"), "");
    // The edit lives in the area's own buffer, not yet written, while the
    // memory manager gives up every cache block it can.
    tables::field_store(1, 0, expr::Value::string("kept"));
    // Without this check the test could pass on an edit that had already been written before the
    // purge.
    EXPECT_TRUE(tables::area(1).dirty);
    mem::purge_all_and_compact();
    tables::go_record(1, 2);
    tables::close_area(1);
    // Record 1 starts at 33 + 32 = 65; the five bytes are its blank deletion mark and the four of
    // X.
    EXPECT_EQ(read("t.dbf").substr(33 + 32, 5), " kept");
}

// The fields start at 1, 5, 10, 13, 19 and 27, which are the offsets in the cases. Numbers are
// rounded to the field's decimals before the width is tested: -12.36 becomes -12.4 and fits in 5,
// while 1234.5 needs 6 places and turns into asterisks.
TEST_F(Tables, FieldStoreFormatsEachType) {
    make_table("t.dbf", {{"C", 'C', 4}, {"N", 'N', 5, 1}, {"I", 'N', 3}, {"F", 'F', 6, 2}, {"D", 'D', 8},
                         {"L", 'L', 1}});
    struct Case {
        const char* replace;
        std::size_t at, width;
        const char* bytes;
    } cases[] = {
        {"c WITH 'abcdef'", 1, 4, "abcd"},   {"c WITH 'a'", 1, 4, "a   "},
        {"n WITH 3.14159", 5, 5, "  3.1"},   {"n WITH -12.36", 5, 5, "-12.4"},
        {"n WITH 1234.5", 5, 5, "*****"},    {"i WITH 999", 10, 3, "999"},
        {"i WITH -99", 10, 3, "-99"},        {"i WITH 1000", 10, 3, "***"},
        {"f WITH 0.005", 13, 6, "  0.01"},   {"f WITH -0", 13, 6, "  0.00"},
        {"d WITH {02/29/2024}", 19, 8, "20240229"}, {"d WITH CTOD('')", 19, 8, "        "},
        {"l WITH .T.", 27, 1, "T"},          {"l WITH 1 = 2", 27, 1, "F"},
    };
    for (const Case& c : cases) {
        tables::close_all_areas();
        // Each case works on a fresh copy, so its record is the first one and t.dbf stays empty.
        std::filesystem::copy_file("t.dbf", "u.dbf", std::filesystem::copy_options::overwrite_existing);
        int e = error_of(std::string("SET TALK OFF\nUSE u\nAPPEND BLANK\nREPLACE ") + c.replace + "\nUSE\n", "s");
        // When REPLACE fails, the program never reaches its own USE, so the table must be closed
        // here before the file is read.
        tables::close_all_areas();
        std::string b = read("u.dbf");
        std::size_t record = 33 + 6 * 32;
        ASSERT_GT(b.size(), record + 28) << c.replace;
        EXPECT_EQ(b.substr(record + c.at, c.width), c.bytes) << c.replace;
        // A number that does not fit is stored as asterisks and then reported.
        EXPECT_EQ(e, std::string(c.bytes).find('*') != std::string::npos ? err::NUMERIC_OVERFLOW : 0) << c.replace;
    }
    for (const char* bad : {"c WITH 1", "n WITH 'x'", "d WITH 'x'", "l WITH 1"})
        EXPECT_EQ(error_of(std::string("USE t\nAPPEND BLANK\nREPLACE ") + bad + "\n", "b"), err::DATA_TYPE_MISMATCH)
            << bad;
    // A mismatch on the phantom record appends nothing.
    ASSERT_EQ(run("USE t\nGO BOTTOM\nSKIP\n", "p"), "");
    // The four programs above each appended a record to t.dbf before failing, so the count is
    // taken here instead of being assumed.
    uint32_t count = tables::table_of(tables::area(1)).record_count;
    EXPECT_EQ(test::error_of([] { tables::field_store(1, 0, expr::Value::integer(1)); }), err::DATA_TYPE_MISMATCH);
    EXPECT_EQ(tables::table_of(tables::area(1)).record_count, count);
    EXPECT_TRUE(tables::area(1).eof);
}

TEST_F(Tables, CommandsInAnotherArea) {
    make_table("a1.dbf", {{"X", 'N', 3}});
    make_table("a2.dbf", {{"Y", 'N', 3}});
    // IN works on the named area and leaves area 1 selected. Area 2 gets two records and stands on
    // the second, so both REPLACE commands write there and 6 overwrites 5. The plain APPEND BLANK
    // goes to area 1, which explains the counts 2 and 1.
    EXPECT_EQ(run("SET TALK OFF\nUSE a1\nUSE a2 IN 2\n? SELECT(), ALIAS(2)\nAPPEND BLANK IN b\n"
                  "APPEND BLANK IN 2\nREPLACE b->y WITH 5\nAPPEND BLANK\nREPLACE b->y WITH 6\n"
                  "GO TOP IN a2\nSKIP IN a2\n"
                  "? RECNO(2), b->y, RECCOUNT(2), RECCOUNT(), SELECT()\n"
                  "SELECT a2\n? SELECT(), y\nSELECT (1)\n? SELECT()\n"),
              "1 A2 2 6 2 1 1 2 6 1");
    EXPECT_EQ(error_of("SELECT 26\n"), err::INVALID_DATABASE_NUMBER);
    EXPECT_EQ(error_of("SELECT nothere\n", "t2"), err::ALIAS_NOT_FOUND);
    EXPECT_EQ(error_of("SELECT 3\nSKIP\n", "t3"), err::NO_DATABASE_IN_USE);
    // An error in the other area leaves the area before it selected.
    EXPECT_EQ(error_of("USE a1\nUSE a2 IN 2\nSKIP -1 IN 2\nSKIP -1 IN 2\n", "t4"), err::BEGINNING_OF_FILE);
    EXPECT_EQ(tables::current_area(), 1);
}

TEST_F(Tables, DeletedRecordsHideFromMovesWithSetDeleted) {
    make_table("t.dbf", {{"N", 'N', 3}});
    // Only records 2 and 4 remain visible. SKIP from 4 reaches the end of file, and SKIP -1 from 2
    // sets BOF and stays on 2. GO 3 still reaches its record, because a move by number ignores the
    // deletion mark.
    EXPECT_EQ(run("SET TALK OFF\nUSE t\nFOR i = 1 TO 5\nAPPEND BLANK\nREPLACE n WITH i\nNEXT\n"
                  "GO 1\nDELETE\nGO 3\nDELETE\nGO 5\nDELETE\nSET DELETED ON\n"
                  "GO TOP\n? n\nSKIP\n? n\nSKIP\n? EOF()\nGO BOTTOM\n? n\nSKIP -1\n? n\nSKIP -1\n? BOF(), n\n"
                  "GO 3\n? n\nSET DELETED OFF\n"),
              "2 4 .T. 4 2 .T. 2 3");
    // With no visible record left, GO TOP and GO BOTTOM both end past the last record, on 6 with
    // EOF set.
    EXPECT_EQ(run("SET TALK OFF\nUSE t\nFOR i = 1 TO 5\nGO i\nDELETE\nNEXT\nSET DELETED ON\nGO TOP\n"
                  "? EOF(), RECNO()\nGO BOTTOM\n? EOF(), RECNO()\nSET DELETED OFF\n",
                  "t2"),
              ".T. 6 .T. 6");
}

}  // namespace
}  // namespace tarnic::test
