// Opening table files: the versions read, the checks of a header that
// may come from elsewhere, and the memo file that goes with a table.
#include "tables/table_fixture.h"

#include <fstream>

#include "expr/dates.h"
#include "language/error_numbers.h"

namespace tarnic::test {
namespace {

using TableFiles = TableTest;


// Writes v low byte first, the order of numbers in a table header: 3 becomes 03 00 00 00. The
// string must already reach at + 4 bytes, since nothing is appended.
void put32(std::string& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = char(v >> (8 * i));
}
void put16(std::string& b, std::size_t at, uint16_t v) {
    b[at] = char(v);
    b[at + 1] = char(v >> 8);
}

// Each case changes one thing in a good file and expects USE either to open it or to fail with the
// given error and leave area 1 closed. The bytes changed are the version at 0, the record count at
// 4, the header length at 8, the record length at 10 and the descriptors from 32 on.
TEST_F(TableFiles, DamagedHeadersAreNotDatabaseFiles) {
    make_table("base.dbf", {{"NAME", 'C', 10}, {"N", 'N', 3}});
    ASSERT_EQ(run("SET TALK OFF\nUSE base\nAPPEND BLANK\nREPLACE name WITH 'a', n WITH 1\nAPPEND BLANK\n"
                  "REPLACE name WITH 'b', n WITH 2\nUSE\n"),
              "");
    const std::string good = read("base.dbf");
    // The header is 32 + 2 * 32 + 1 = 97 bytes, a record is 1 + 10 + 3 = 14, and one end marker
    // follows. Without the marker the 125 bytes still hold both records, so that case opens; one
    // byte less cuts the last record and is refused.
    ASSERT_EQ(good.size(), 97u + 2 * 14 + 1);
    struct Case {
        const char* what;
        std::function<void(std::string&)> change;
        int error;
    } cases[] = {
        {"as written", [](std::string&) {}, 0},
        {"no end marker", [](std::string& b) { b.pop_back(); }, 0},
        {"a field named _X", [](std::string& b) { b[64] = '_'; b[65] = 'X'; }, 0},
        {"version 04", [](std::string& b) { b[0] = 4; }, err::NOT_DATABASE_FILE},
        {"version 8B without its memo file", [](std::string& b) { b[0] = char(0x8B); },
         err::MEMO_FILE_MISSING_INVALID},
        {"one record more than the file holds", [](std::string& b) { put32(b, 4, 3); }, err::NOT_DATABASE_FILE},
        {"the last record cut short", [](std::string& b) { b.resize(b.size() - 2); }, err::NOT_DATABASE_FILE},
        {"a negative count", [](std::string& b) { put32(b, 4, 0xFFFFFFFF); }, err::NOT_DATABASE_FILE},
        {"a count whose product passes 32 bits", [](std::string& b) { put32(b, 4, 0x7FFFFFFF); },
         err::NOT_DATABASE_FILE},
        {"header of no field", [](std::string& b) { put16(b, 8, 32); }, err::NOT_DATABASE_FILE},
        {"header of 256 fields", [](std::string& b) { put16(b, 8, 32 + 32 * 256 + 1); }, err::NOT_DATABASE_FILE},
        {"record length 1", [](std::string& b) { put16(b, 10, 1); }, err::NOT_DATABASE_FILE},
        {"record length 4001", [](std::string& b) { put16(b, 10, 4001); }, err::NOT_DATABASE_FILE},
        {"widths that do not add up", [](std::string& b) { b[32 + 16] = 9; }, err::NOT_DATABASE_FILE},
        {"a descriptor past the header", [](std::string& b) { put16(b, 8, 65); }, err::NOT_DATABASE_FILE},
        {"no field descriptor", [](std::string& b) { b[32] = '1'; }, err::NOT_DATABASE_FILE},
        {"shorter than a header", [](std::string& b) { b.resize(20); }, err::NOT_DATABASE_FILE},
        {"memo table without its memo file", [](std::string& b) { b[0] = char(0xF5); },
         err::MEMO_FILE_MISSING_INVALID},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the changes from adding up.
        std::string b = good;
        c.change(b);
        write("bad.dbf", b);
        EXPECT_EQ(error_of("USE bad\n", "bad"), c.error) << c.what;
        EXPECT_EQ(tables::area(1).in_use, c.error == 0) << c.what;
    }
    // Every descriptor is free again: 28 tables still open.
    for (int i = 0; i < tables::kMaxTables; ++i) EXPECT_FALSE(tables::table(i).in_use);
}

// The memo header holds its numbers high byte first, unlike the table header. Next free block 8
// with blocks of 64 bytes is offset 512, just after the header. A next free block of 9 is still
// accepted and 10 is not; a block size of 32 is accepted, while 16 and 32768 are refused.
TEST_F(TableFiles, NativeMemoHeaderIsChecked) {
    make_table("memo.dbf", {{"NAME", 'C', 4}, {"NOTES", 'M', 10}});
    std::string dbf = read("memo.dbf"), tqt = read("memo.TQT");
    EXPECT_EQ(uint8_t(dbf[0]), 0xF5);
    ASSERT_EQ(tqt.size(), 512u);
    EXPECT_EQ(tqt.substr(0, 8), std::string("\0\0\0\x08\0\0\0\x40", 8));  // next free 8, blocks of 64
    EXPECT_EQ(tqt.substr(8), std::string(504, '\0'));
    EXPECT_EQ(error_of("USE memo\n? RECCOUNT()\n"), 0);
    struct Case {
        const char* what;
        std::function<void(std::string&)> change;
        int error;
    } cases[] = {
        {"block size 32", [](std::string& m) { m[7] = 32; }, 0},
        {"next free one block past the end", [](std::string& m) { m[3] = 9; }, 0},
        {"block size 16", [](std::string& m) { m[7] = 16; }, err::MEMO_FILE_MISSING_INVALID},
        {"block size 32768", [](std::string& m) { m[6] = char(0x80); m[7] = 0; }, err::MEMO_FILE_MISSING_INVALID},
        {"next free two blocks past the end", [](std::string& m) { m[3] = 10; }, err::MEMO_FILE_MISSING_INVALID},
        {"shorter than its header", [](std::string& m) { m.resize(511); }, err::MEMO_FILE_MISSING_INVALID},
    };
    for (const Case& c : cases) {
        std::string m = tqt;
        c.change(m);
        write("memo.TQT", m);
        EXPECT_EQ(error_of("USE memo\n", "m"), c.error) << c.what;
    }
}

TEST_F(TableFiles, DbaseMemoFormHasVersion83AndADbtFile) {
    // The last argument asks for the older memo form. Its memo header holds the next free block
    // low byte first, here 1, where the native form has its high byte first.
    make_table("old.dbf", {{"AMOUNT", 'F', 8, 2}, {"NOTES", 'M', 10}}, 64, true);
    std::string dbf = read("old.dbf"), dbt = read("old.DBT");
    EXPECT_EQ(uint8_t(dbf[0]), 0x83);
    EXPECT_EQ(dbf[32 + 11], 'N');  // F becomes N in the dBASE form
    ASSERT_EQ(dbt.size(), 512u);
    EXPECT_EQ(dbt.substr(0, 4), std::string("\x01\0\0\0", 4));
    EXPECT_EQ(error_of("USE old\n"), 0);
}

TEST_F(TableFiles, CorvaneTablesAreReadOnly) {
    // 8-byte header, 16-byte descriptors, records from offset 521.
    std::string b(521, '\0');
    b[0] = 0x02;
    put16(b, 1, 2);
    b[3] = 12;
    b[4] = 31;
    b[5] = 89;
    // A descriptor is exactly 16 bytes: 11 for the name, then type, width, two bytes left zero and
    // the decimals. A shorter string would make replace() shrink the buffer and move the records
    // away from offset 521. The colon in CUST:NO is read as an underscore.
    std::string d1 = std::string("CUST:NO") + std::string(4, '\0') + "C" + char(5) + std::string(3, '\0');
    std::string d2 = std::string("QTY") + std::string(8, '\0') + "N" + char(4) + std::string(2, '\0') + char(1);
    b.replace(8, 16, d1);
    b.replace(24, 16, d2);
    // The end mark stands right after the two descriptors, at 8 + 2 * 16 = 40.
    b[40] = 0x0D;
    // Two records of 1 + 5 + 4 = 10 bytes. The header bytes set above give no record length, so
    // the RECSIZE() of 10 comes from the field widths.
    b += " A001  2.5 B002 10.0";
    write("old.dbf", b);
    EXPECT_EQ(run("USE old\n? RECCOUNT(), RECSIZE(), HEADER(), FIELD(1), cust_no, qty, LUPDATE()\nGO 2\n? cust_no, qty\n"),
              "2 10 521 CUST_NO A001 2.5 12/31/89 B002 10.0");
    EXPECT_EQ(error_of("USE old\nREPLACE qty WITH 1\n", "t2"), err::READ_ONLY_FILE);
    EXPECT_EQ(error_of("USE old\nAPPEND BLANK\n", "t3"), err::READ_ONLY_FILE);
}

TEST_F(TableFiles, UpdateDateKeepsItsCentury) {
    make_table("d.dbf", {{"X", 'C', 1}});
    std::string b = read("d.dbf");
    struct Case {
        uint8_t year;
        const char* shown;
    } cases[] = {{27, "01/02/2027"}, {99, "01/02/1999"}, {0, "01/02/2000"}, {124, "01/02/2024"}};
    // The year byte is read in two ways: 0 and 27 fall in the 2000s while 99 stays 1999, and 124
    // counts on from 1900 to give 2024. SET CENTURY ON is needed to see the difference.
    for (const Case& c : cases) {
        b[1] = char(c.year);
        b[2] = 1;
        b[3] = 2;
        write("d.dbf", b);
        EXPECT_EQ(run("SET CENTURY ON\nUSE d\n? LUPDATE()\nUSE\n", "d"), c.shown) << int(c.year);
    }
}

TEST_F(TableFiles, CreateKeepsTheLimitsOfFieldsAndRecordLength) {
    auto fields = [](int count, int width) {
        std::vector<FieldSpec> f;
        for (int i = 0; i < count; ++i) f.push_back({"F" + std::to_string(i), 'C', width});
        return f;
    };
    // Each limit is tried on both sides. 256 fields of one byte make a record of only 257 bytes,
    // so the field count alone refuses them; 20 fields of 200 make 4001 bytes, one more than the
    // 4000 allowed. A refused table must leave no file.
    struct Case {
        int count, width;
        int error;
    } cases[] = {{255, 1, 0}, {256, 1, err::STRUCTURE_INVALID}, {31, 129, 0},  // 3999 + 1 bytes
                 {20, 200, err::STRUCTURE_INVALID}};
    for (const Case& c : cases) {
        std::string name = "l" + std::to_string(c.count) + "_" + std::to_string(c.width) + ".dbf";
        EXPECT_EQ(test::error_of([&] { make_table(name, fields(c.count, c.width)); }), c.error) << name;
        EXPECT_EQ(std::filesystem::exists(name), c.error == 0) << name;
        if (c.error == 0) {
            EXPECT_EQ(error_of("USE " + name + "\nUSE\n", "u"), 0) << name;
        }
    }
}

TEST_F(TableFiles, TheDateIsStampedOnlyWhenTheTableChanged) {
    make_table("d.dbf", {{"X", 'C', 1}});
    std::string b = read("d.dbf");
    // An old date, 15 June 1990, so that a stamp shows. Opening, moving and closing must leave
    // these three bytes alone; the append that follows must replace them with the current date.
    b[1] = 90;
    b[2] = 6;
    b[3] = 15;
    write("d.dbf", b);
    ASSERT_EQ(run("SET TALK OFF\nUSE d\nGO TOP\nSKIP\nUSE\n"), "");
    EXPECT_EQ(read("d.dbf").substr(1, 3), "\x5A\x06\x0F");
    ASSERT_EQ(run("SET TALK OFF\nUSE d\nAPPEND BLANK\nUSE\n", "t2"), "");
    expr::YMD today = expr::calendar_date(expr::today());
    std::string after = read("d.dbf");
    EXPECT_EQ(uint8_t(after[1]), today.year % 100);
    EXPECT_EQ(uint8_t(after[2]), today.month);
    EXPECT_EQ(uint8_t(after[3]), today.day);
}

TEST_F(TableFiles, NoUpdateOpensReadOnly) {
    make_table("t.dbf", {{"X", 'C', 1}});
    EXPECT_EQ(error_of("USE t NOUPDATE\nAPPEND BLANK\n"), err::READ_ONLY_FILE);
    // NOUPDATE holds even together with EXCLUSIVE. The table has no records, so REPLACE reports
    // the read-only table although there is nothing to replace.
    EXPECT_EQ(error_of("USE t NOUPDATE EXCLUSIVE\nREPLACE x WITH 'a'\n", "t2"), err::READ_ONLY_FILE);
    EXPECT_EQ(run("USE t SHARED ALIAS q\n? ALIAS(), RIGHT(DBF(), 5)\n", "t3"), "Q T.DBF");
    EXPECT_EQ(error_of("USE nothere\n", "t4"), err::CANNOT_OPEN_FILE);
}

}  // namespace
}  // namespace tarnic::test
