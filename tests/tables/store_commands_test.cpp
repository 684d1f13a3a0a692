// The field store's edge cases, the conversion of copies, SCATTER and
// GATHER, INSERT and its ripple, and the one path of record writes that
// the indexes hang on.
#include "tables/table_fixture.h"

#include <filesystem>

#include "language/error_numbers.h"
#include "tables/fields.h"
#include "tables/store_commands.h"
#include "tables/tables_state.h"

namespace tarnic::test {
namespace {

class Store : public TableTest {
protected:
    // The program's output, or the error that stopped it.
    std::string shown(const std::string& source) {
        std::string out;
        int e = test::error_of([&] { out = run(source); });
        return e ? "error " + std::to_string(e) : out;
    }
};

// The bytes of record `n` (from 1) of a closed table file.
std::string record_bytes(const std::string& file, uint32_t n) {
    std::ifstream in(file, std::ios::binary);
    std::string b(std::istreambuf_iterator<char>(in), {});
    uint32_t header = uint8_t(b[8]) | uint8_t(b[9]) << 8, length = uint8_t(b[10]) | uint8_t(b[11]) << 8;
    return b.substr(header + (n - 1) * length, length);
}

TEST_F(Store, NumbersKeepThePointAndOverflowToAsterisks) {
    make_table("t.dbf", {{"P", 'N', 5, 2}, {"Q", 'N', 4}, {"NAME", 'C', 3}, {"D", 'D', 8}});
    struct Case {
        const char* replace;
        std::size_t at, width;  // the field's bytes in the record
        const char* bytes;
        int error;
    } cases[] = {
        {"p WITH 1.5", 1, 5, " 1.50", 0},
        {"p WITH -1.555", 1, 5, "-1.56", 0},
        {"p WITH 99.999", 1, 5, "*****", err::NUMERIC_OVERFLOW},
        {"q WITH 12345", 6, 4, "****", err::NUMERIC_OVERFLOW},
        {"q WITH -999", 6, 4, "-999", 0},
        {"q WITH 2.5", 6, 4, "   3", 0},
        {"name WITH 'abcdef'", 10, 3, "abc", 0},
        {"d WITH CTOD('')", 13, 8, "        ", 0},
    };
    for (const Case& c : cases) {
        std::filesystem::copy_file("t.dbf", "u.dbf", std::filesystem::copy_options::overwrite_existing);
        int e = error_of(std::string("SET TALK OFF\nSET POINT TO ','\nUSE u\nAPPEND BLANK\nREPLACE ") + c.replace +
                         "\nUSE\n");
        tables::close_all_areas();
        EXPECT_EQ(e, c.error) << c.replace;
        EXPECT_EQ(record_bytes("u.dbf", 1).substr(c.at, c.width), c.bytes) << c.replace;
    }
    // Each value sees the fields as the earlier stores left them; a REPLACE
    // that overflowed still keeps every other field it stored.
    EXPECT_EQ(run("SET TALK OFF\nUSE t\nAPPEND BLANK\nREPLACE q WITH 5, p WITH 1\nREPLACE p WITH q + 1, q WITH 0\n"
                  "? p, q\nUSE\n"),
              "6,00 0");
    EXPECT_EQ(record_bytes("t.dbf", 1).substr(1, 9), " 6.00   0");
    EXPECT_EQ(error_of("SET TALK OFF\nUSE t\nREPLACE q WITH 7, p WITH 1000\nUSE\n"), err::NUMERIC_OVERFLOW);
    tables::close_all_areas();
    EXPECT_EQ(record_bytes("t.dbf", 1).substr(1, 9), "*****   7");
}

TEST_F(Store, MemoAndPictureFieldsRefuseEachOthersValues) {
    make_table("m.dbf", {{"NOTE", 'M', 10}, {"PIC", 'P', 10}, {"NAME", 'C', 4}});
    EXPECT_EQ(shown("SET TALK OFF\nUSE m\nAPPEND BLANK\nREPLACE note WITH 'text', pic WITH 'pict'\n"
                    "REPLACE name WITH note\n? name\n"),
              "text");
    for (const char* bad : {"note WITH pic", "pic WITH note", "pic WITH 1", "note WITH .T.", "name WITH pic"})
        EXPECT_EQ(shown(std::string("USE m\nREPLACE ") + bad + "\n"), "error " + std::to_string(err::DATA_TYPE_MISMATCH))
            << bad;
}

// The conversion of copies, seen through GATHER MEMVAR: each variable goes
// into the field of its name.
TEST_F(Store, CopiesConvertByValueAndFieldType) {
    make_table("t.dbf", {{"C", 'C', 8}, {"N", 'N', 6, 2}, {"D", 'D', 8}, {"L", 'L', 1}});
    struct Case {
        const char* assign;  // memory variables stored before GATHER
        const char* shown;   // c, n, d, l after it
    } cases[] = {
        {"m.n = '12.5'", "xxxxxx 12.50 01/02/03 .T."},
        {"m.n = {05/06/07}", "xxxxxx 1.00 01/02/03 .T."},
        {"m.c = 3.25", "3.25 1.00 01/02/03 .T."},
        {"m.c = 42", "42 1.00 01/02/03 .T."},
        {"m.c = .F.", "F 1.00 01/02/03 .T."},
        {"m.c = {12/31/99}", "12/31/99 1.00 01/02/03 .T."},
        {"m.d = '04/05/06'", "xxxxxx 1.00 04/05/06 .T."},
        {"m.l = 'no'", "xxxxxx 1.00 01/02/03 .F."},
        {"m.l = 'Yes'", "xxxxxx 1.00 01/02/03 .T."},
        {"m.l = 'yes'", "xxxxxx 1.00 01/02/03 .F."},
        {"m.l = 5", "xxxxxx 1.00 01/02/03 .T."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(std::string("SET TALK OFF\nUSE t\nAPPEND BLANK\n"
                                  "REPLACE c WITH 'xxxxxx', n WITH 1, d WITH {01/02/03}, l WITH .T.\n") +
                      c.assign + "\nGATHER MEMVAR\n? c, n, d, l\n"),
                  c.shown)
            << c.assign;
}

TEST_F(Store, ScatterAndGatherForms) {
    // Each program runs on a new table of two records, the second blank.
    auto on_two = [&](const std::string& lines) {
        tables::close_all_areas();
        std::filesystem::remove("t.dbf");
        std::filesystem::remove("t.tqt");
        make_table("t.dbf", {{"NAME", 'C', 4}, {"AGE", 'N', 3}, {"PAY", 'N', 6, 2}, {"BORN", 'D', 8},
                             {"OK", 'L', 1}, {"NOTES", 'M', 10}});
        return shown("SET TALK OFF\nUSE t\nAPPEND BLANK\nREPLACE name WITH 'Ann', age WITH 41, pay WITH 2.5, "
                     "born WITH {03/04/05}, ok WITH .T., notes WITH 'long text'\nAPPEND BLANK\n" +
                     lines);
    };
    // MEMVAR copies every field but the memo to the other record.
    EXPECT_EQ(on_two("GO 1\nSCATTER MEMVAR\nGO 2\nGATHER MEMVAR\n? name, age, pay, born, ok, LEN(notes)\n"
                          "? TYPE('m.notes')\n"),
              "Ann 41 2.50 03/04/05 .T. 0 U");
    // MEMO takes memo fields along.
    EXPECT_EQ(on_two("GO 1\nSCATTER MEMVAR MEMO\nGO 2\nGATHER MEMVAR MEMO\n? notes, m.notes\n"),
              "long text long text");
    // TO a two-element array leaves one element per field; FIELDS picks.
    EXPECT_EQ(on_two("DIMENSION vals(2)\nGO 1\nSCATTER TO vals\n? ALEN(vals), vals(1), vals(5)\n"
                          "SCATTER FIELDS age, name TO picks\n? ALEN(picks), picks(1), picks(2)\n"
                          "DIMENSION grid(3, 3)\nSCATTER FIELDS age TO grid\n? ALEN(grid), grid(1)\n"),
              "5 Ann .T. 2 41 Ann 9 41");
    // BLANK gives empty values of each type.
    EXPECT_EQ(on_two("GO 1\nSCATTER BLANK TO vals\n? '[' + vals(1) + ']', vals(2), vals(3), EMPTY(vals(4)), vals(5)\n"),
              "[ ] 0 0.00 .T. .F.");
    // FROM an array: the elements in field order until either runs out.
    EXPECT_EQ(on_two("DIMENSION vals(2)\nvals(1) = 'Bo'\nvals(2) = '17'\nGO 1\nGATHER FROM vals\n? name, age, pay\n"
                          "GATHER FROM vals FIELDS age\n? age\n"),
              "Bo 17 2.50 0");
    struct Bad {
        const char* line;
        int error;
    } bad[] = {
        {"SCATTER", err::SYNTAX_ERROR},
        {"GATHER FIELDS name", err::SYNTAX_ERROR},
        {"GO BOTTOM\nSKIP\nGATHER MEMVAR", err::END_OF_FILE},
        {"GATHER FROM nothing", err::VARIABLE_NOT_FOUND},
        {"x = 1\nGATHER FROM x", err::NOT_ARRAY},
        {"SCATTER FIELDS nosuch TO vals", err::VARIABLE_NOT_FOUND},
        {"USE\nSCATTER MEMVAR", err::NO_DATABASE_IN_USE},
        {"USE t NOUPDATE\nGATHER MEMVAR", err::READ_ONLY_FILE},
    };
    for (const Bad& b : bad) EXPECT_EQ(on_two(std::string(b.line) + "\n"), "error " + std::to_string(b.error)) << b.line;
    // A number that does not fit is stored as asterisks and then reported.
    EXPECT_EQ(on_two("m.age = 1234\nGATHER MEMVAR\n"), "error " + std::to_string(err::NUMERIC_OVERFLOW));
    tables::close_all_areas();
    EXPECT_EQ(record_bytes("t.dbf", 2).substr(5, 3), "***");
}

// Ten records numbered 1 to 10.
const char* kTen = "SET TALK OFF\nUSE t\nFOR i = 1 TO 10\nAPPEND BLANK\nREPLACE n WITH i\nNEXT\n";

std::string numbers(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::string b(std::istreambuf_iterator<char>(in), {});
    uint32_t count = uint8_t(b[4]) | uint8_t(b[5]) << 8;
    std::string all;
    for (uint32_t r = 1; r <= count; ++r) {
        std::string n = record_bytes(file, r).substr(1);
        all += (all.empty() ? "" : ",") + n.substr(n.find_first_not_of(' '));
    }
    return all;
}

TEST_F(Store, InsertRipplesTheRecordsAfterIt) {
    make_table("t.dbf", {{"N", 'N', 3}});
    struct Case {
        const char* lines;
        const char* shown;   // RECNO() and RECCOUNT() after INSERT
        const char* after;  // the numbers in record order
    } cases[] = {
        {"GO 3\nINSERT BLANK BEFORE\nREPLACE n WITH 99", "3 11", "1,2,99,3,4,5,6,7,8,9,10"},
        {"GO 3\nINSERT BLANK\nREPLACE n WITH 99", "4 11", "1,2,3,99,4,5,6,7,8,9,10"},
        {"GO 1\nINSERT BLANK BEFORE\nREPLACE n WITH 99", "1 11", "99,1,2,3,4,5,6,7,8,9,10"},
        {"GO 10\nINSERT BLANK\nREPLACE n WITH 99", "11 11", "1,2,3,4,5,6,7,8,9,10,99"},
        {"GO BOTTOM\nSKIP\nINSERT BLANK BEFORE\nREPLACE n WITH 99", "11 11", "1,2,3,4,5,6,7,8,9,10,99"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove("t.dbf");
        make_table("t.dbf", {{"N", 'N', 3}});
        EXPECT_EQ(shown(std::string(kTen) + c.lines + "\n? RECNO(), RECCOUNT()\nUSE\n"), c.shown) << c.lines;
        EXPECT_EQ(numbers("t.dbf"), c.after) << c.lines;
    }
    // With an index open the new record goes to the end.
    std::filesystem::remove("t.dbf");
    make_table("t.dbf", {{"N", 'N', 3}});
    ASSERT_EQ(shown(kTen), "");
    int list = 0;
    tables::table_of(tables::area(1)).indexes = &list;
    // (The table stays open between the programs.)
    EXPECT_EQ(ProgramTest::run("GO 3\nINSERT BLANK BEFORE\nREPLACE n WITH 99\n? RECNO()\n"), "11");
    tables::table_of(tables::area(1)).indexes = nullptr;
    tables::close_all_areas();
    EXPECT_EQ(numbers("t.dbf"), "1,2,3,4,5,6,7,8,9,10,99");
}

// The record entry of the tests: fills in a value, then keeps it or
// cancels.
int g_entries = 0;
bool g_cancel = false;
bool test_entry(int area) {
    ++g_entries;
    tables::field_store(area, 0, expr::Value::integer(77, 3));
    return !g_cancel;
}

// What the indexes see: each save of old keys and each update, with the
// record's number and its field.
std::string g_seen;
void saw(const char* what, int area) {
    const tables::WorkArea& a = tables::area(area);
    std::string n(reinterpret_cast<const char*>(a.record) + 1, 3);
    g_seen += std::string(g_seen.empty() ? "" : " ") + what + std::to_string(a.recno) + ":" +
              n.substr(n.find_first_not_of(' '));
}

TEST_F(Store, InsertEntryAndTheIndexPath) {
    make_table("t.dbf", {{"N", 'N', 3}});
    ASSERT_EQ(shown(kTen), "");
    tables::close_all_areas();
    const std::string before = read("t.dbf");
    EXPECT_EQ(error_of("USE t\nINSERT\n"), err::FEATURE_NOT_AVAILABLE);  // no entry screen lent
    tables::index_hooks().save_old_keys = [](int area) { saw("s", area); };
    tables::index_hooks().index_update = [](int area) { saw("u", area); };
    tables::store_state().record_entry = test_entry;
    // Cancelled: no count, change mark or key is left, and the area is back
    // on its record.
    g_cancel = true;
    g_seen.clear();
    EXPECT_EQ(shown("SET TALK ON\nUSE t\nGO 3\nINSERT BEFORE\n? RECNO(), RECCOUNT(), n\nSET TALK OFF\nUSE\n"),
              "Record is not inserted. 3 10 3");
    EXPECT_EQ(g_entries, 1);
    EXPECT_EQ(g_seen, "");
    EXPECT_EQ(read("t.dbf"), before);
    // Kept: every record written saves its old keys first (an appended
    // one has none) and updates them after.
    g_cancel = false;
    g_seen.clear();
    EXPECT_EQ(shown("SET TALK OFF\nUSE t\nGO 8\nINSERT BEFORE\n? RECNO(), n\nUSE\n"), "8 77");
    EXPECT_EQ(g_seen, "u11:77 s8:8 u8:77 s9:9 u9:8 s10:10 u10:9 s11:77 u11:10");
    EXPECT_EQ(numbers("t.dbf"), "1,2,3,4,5,6,7,77,8,9,10");
    // A plain REPLACE: saved once before the first store, updated once.
    g_seen.clear();
    run("SET TALK OFF\nUSE t\nGO 2\nREPLACE n WITH 5, n WITH 6\nDELETE\nUSE\n");
    EXPECT_EQ(g_seen, "s2:2 u2:6 s2:6 u2:6");
    tables::index_hooks() = {};
    tables::store_state().record_entry = nullptr;
}

TEST_F(Store, LocateAndContinue) {
    make_table("t.dbf", {{"N", 'N', 3}});
    ASSERT_EQ(shown(std::string(kTen) + "USE\n"), "");
    struct Case {
        const char* lines;
        const char* shown;
    } cases[] = {
        {"LOCATE FOR MOD(n, 3) = 0\n? FOUND(), RECNO()\nCONTINUE\n? FOUND(), RECNO()\nCONTINUE\nCONTINUE\n"
         "? FOUND(), EOF(), RECNO()\nCONTINUE\n? FOUND()",
         ".T. 3 .T. 6 .F. .T. 11 .F."},
        {"LOCATE FOR n = 10\n? FOUND(), RECNO()", ".T. 10"},
        {"LOCATE FOR n > 99\n? FOUND(), EOF()", ".F. .T."},
        // NEXT counts from the current record; CONTINUE takes up the count.
        {"GO 2\nLOCATE NEXT 5 FOR MOD(n, 2) = 0\n? RECNO()\nCONTINUE\n? RECNO()\nCONTINUE\n? RECNO()\n"
         "CONTINUE\n? FOUND(), RECNO()",
         "2 4 6 .F. 6"},
        // WHILE ends the scope for good.
        {"LOCATE FOR MOD(n, 4) = 0 WHILE n < 6\n? RECNO()\nCONTINUE\n? FOUND(), RECNO()", "4 .F. 6"},
        // Each area keeps its own search.
        {"SELECT 2\nUSE t AGAIN\nLOCATE FOR n > 6\nSELECT 1\nLOCATE FOR n = 2\nSELECT 2\nCONTINUE\n"
         "? FOUND(2), RECNO(2)\nSELECT 1\nCONTINUE\n? FOUND(1), RECNO(1)",
         ".T. 8 .F. 11"},
        {"SET TALK ON\nLOCATE FOR n = 4\nCONTINUE\nSET TALK OFF", "Record = 4 End of Locate scope."},
    };
    for (const Case& c : cases) EXPECT_EQ(shown(std::string("SET TALK OFF\nUSE t\n") + c.lines + "\n"), c.shown) << c.lines;
    EXPECT_EQ(shown("USE t\nCONTINUE\n"), "error " + std::to_string(err::CONTINUE_WITHOUT_LOCATE));
    // The saved search goes with the table: a table opened anew has none.
    EXPECT_EQ(shown("USE t\nLOCATE FOR n = 1\nUSE t\nCONTINUE\n"), "error " + std::to_string(err::CONTINUE_WITHOUT_LOCATE));
    EXPECT_EQ(shown("USE t\nLOCATE FOR n\n"), "error " + std::to_string(err::FOR_WHILE_NOT_LOGICAL));
    std::string conditions = "n = 1";
    while (conditions.size() < 220) conditions += " .OR. n = 1";
    EXPECT_EQ(shown("USE t\nLOCATE FOR " + conditions + "\n"), "error " + std::to_string(err::LINE_TOO_LONG));
}

TEST_F(Store, ReplaceOverAScope) {
    make_table("t.dbf", {{"N", 'N', 3}, {"M", 'N', 3}});
    ASSERT_EQ(shown(std::string(kTen) + "USE\n"), "");
    make_table("o.dbf", {{"TOTAL", 'N', 5}});
    EXPECT_EQ(shown("SET TALK OFF\nUSE t\nREPLACE ALL m WITH n * 2 FOR n > 7\nGO 3\nREPLACE NEXT 2 m WITH 1\n"
                    "REPLACE m WITH 5 WHILE n < 2\ns = 0\nSCAN\ns = s + m\nENDSCAN\n? s\n"
                    "SELECT 2\nUSE o\nAPPEND BLANK\nSELECT 1\nREPLACE ALL b->total WITH b->total + n\n? b->total\n"
                    "SET TALK ON\nREPLACE ALL m WITH 0 FOR n < 4\nSET TALK OFF\n"),
              "56 55 3 replacements");
    // A field of another area at its end: nothing is appended there.
    EXPECT_EQ(shown("SET TALK OFF\nUSE t\nSELECT 2\nUSE o\nGO BOTTOM\nSKIP\nSELECT 1\nREPLACE b->total WITH 1\n"),
              "error " + std::to_string(err::END_OF_FILE));
    EXPECT_EQ(shown("USE o\n? RECCOUNT()\n"), "1");
}

TEST_F(Store, CopyMemoAndAppendMemo) {
    make_table("t.dbf", {{"NOTES", 'M', 10}, {"NAME", 'C', 4}});
    write("in.txt", std::string("line one\r\nline \x1A two", 19));
    EXPECT_EQ(shown("SET TALK OFF\nUSE t\nAPPEND BLANK\nAPPEND MEMO notes FROM in.txt\n? LEN(notes)\n"
                    "APPEND MEMO notes FROM in.txt\n? LEN(notes)\nAPPEND MEMO notes FROM in.txt OVERWRITE\n"
                    "? LEN(notes)\nCOPY MEMO notes TO out.txt\nCOPY MEMO notes TO out.txt ADDITIVE\n"
                    "COPY MEMO notes TO ('one' + '.txt')\n"),
              "19 38 19");
    EXPECT_EQ(read("out.txt"), read("in.txt") + read("in.txt"));
    EXPECT_EQ(read("one.txt"), read("in.txt"));
    struct Bad {
        const char* line;
        int error;
    } bad[] = {
        {"COPY MEMO name TO x.txt", err::NOT_MEMO_FIELD},
        {"COPY MEMO notes", err::SYNTAX_ERROR},
        {"APPEND MEMO notes", err::SYNTAX_ERROR},
        {"APPEND MEMO notes FROM missing.txt", err::FILE_DOES_NOT_EXIST},
        {"APPEND MEMO name FROM in.txt", err::NOT_MEMO_FIELD},
        {"GO BOTTOM\nSKIP\nAPPEND MEMO notes FROM in.txt", err::END_OF_FILE},
        {"USE t NOUPDATE\nAPPEND MEMO notes FROM in.txt", err::READ_ONLY_FILE},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(shown(std::string("SET TALK OFF\nUSE t\n") + b.line + "\n"), "error " + std::to_string(b.error))
            << b.line;
    EXPECT_EQ(shown("USE t\n? RECCOUNT()\n"), "1");
    // ADDITIVE appends to a memo; any other field takes the plain store.
    EXPECT_EQ(shown("SET TALK OFF\nUSE t\nREPLACE notes WITH 'one', name WITH 'ab'\n"
                    "REPLACE notes WITH ' two' ADDITIVE, name WITH 'cd' ADDITIVE\n? notes + '|' + name\n"),
              "one two|cd");
}

}  // namespace
}  // namespace tarnic::test
