// DISPLAY STRUCTURE and LIST STRUCTURE: the header lines and one line a
// field, byte for byte, with the memo block size, IN, and the marks of
// SET CARRY and SET FIELDS.
#include "tables/table_fixture.h"

#include "expr/dates.h"
#include "language/error_numbers.h"
#include "platform/paths.h"
#include "startup/settings.h"

namespace tarnic::test {
namespace {

using StructureListing = TableTest;

std::string today_in_full() {
    const Settings& s = settings();
    return expr::date_text(expr::today(), s.date, true, s.mark);
}

TEST_F(StructureListing, FieldsByteForByte) {
    make_table("people.dbf", {{"NAME", 'C', 10}, {"AGE", 'N', 3}, {"BORN", 'D', 8}, {"OK", 'L', 1},
                              {"PAY", 'N', 8, 2}, {"RATE", 'F', 12, 4}});
    run("USE people\nAPPEND BLANK\nLIST STRUCTURE\n");
    EXPECT_EQ(out_.text(),
              "\nStructure for database: " + platform::full_dos_name("people.dbf") +
                  "\nNumber of data records:       1"
                  "\nDate of last update   : " + today_in_full() +
                  "\nField  Field Name  Type       Width    Dec    Index"
                  "\n    1  NAME        Character     10            "
                  "\n    2  AGE         Numeric        3            "
                  "\n    3  BORN        Date           8            "
                  "\n    4  OK          Logical        1            "
                  "\n    5  PAY         Numeric        8      2     "
                  "\n    6  RATE        Float         12      4     "
                  "\n** Total **                      43\n");
}

TEST_F(StructureListing, MemoBlockSizeInAndMarks) {
    make_table("notes.dbf", {{"TITLE", 'C', 20}, {"BODY", 'M', 10}, {"PIC", 'P', 10}}, 64);
    make_table("other.dbf", {{"X", 'C', 1}});
    run("USE other\nSELECT 2\nUSE notes\nSELECT 1\nSET CARRY ON\nDISPLAY STRUCTURE IN 2\n? SELECT()\n");
    const std::string& out = out_.text();
    EXPECT_NE(out.find("\nStructure for database: " + platform::full_dos_name("notes.dbf")), std::string::npos);
    EXPECT_NE(out.find("\nNumber of data records:       0\nDate of last update   : " + today_in_full() +
                       "\nMemo file block size  :      64\nField"),
              std::string::npos)
        << out;
    // Every field is carried when a table opens.
    EXPECT_NE(out.find("\n    2\x19 BODY        Memo          10            "), std::string::npos) << out;
    EXPECT_NE(out.find("\n    3\x19 PIC         Picture       10            "), std::string::npos) << out;
    EXPECT_NE(out.find("** Total **                      41\n"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 2), " 1");  // area 1 is selected again

    EXPECT_EQ(error_of("USE\nLIST STRUCTURE\n", "t2"), err::NO_DATABASE_IN_USE);
    // An error in the area IN names selects the area before again.
    EXPECT_EQ(error_of("SELECT 2\nLIST STRUCTURE IN 3\n", "t3"), err::NO_DATABASE_IN_USE);
    EXPECT_EQ(tables::current_area(), 2);
}

}  // namespace
}  // namespace tarnic::test
