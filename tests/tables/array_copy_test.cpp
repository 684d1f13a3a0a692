// COPY TO ARRAY and APPEND FROM ARRAY: the shapes of the array, the field
// list, scopes and conditions, the conversions of the stored values, and
// rows that a false FOR discards without a trace.
#include "tables/table_fixture.h"

#include "language/error_numbers.h"

namespace tarnic::test {
namespace {

class ArrayCopy : public TableTest {
protected:
    // NAME C(6), NOTES M, AGE N(3), BORN D, OK L; ten people.
    void people() {
        tables::close_all_areas();
        make_table("people.dbf",
                   {{"NAME", 'C', 6}, {"NOTES", 'M', 10}, {"AGE", 'N', 3}, {"BORN", 'D', 8}, {"OK", 'L', 1}});
        run("SET TALK OFF\nUSE people\nFOR i = 1 TO 10\nAPPEND BLANK\n"
            "REPLACE name WITH 'P' + LTRIM(STR(i)), age WITH i * 10, born WITH {01/01/2000} + i, ok WITH MOD(i, 2) = 0\n"
            "ENDFOR\nUSE\n",
            "mk");
    }
    std::string raw(const std::string& source) {
        run(source);
        return out_.text();
    }
};

TEST_F(ArrayCopy, CopyToArrayByShape) {
    people();
    struct Case {
        const char* lines;
        const char* shown;
    } cases[] = {
        // One dimension: the first record's fields, the memo passed over;
        // an element beyond the fields keeps its value.
        {"DIMENSION a(5)\na(5) = 'kept'\nGO 5\nCOPY TO ARRAY a\n? a(1), a(2), a(3), a(4), a(5)\n",
         "P1 10 01/02/00 .F. kept"},
        {"DIMENSION a(2)\nCOPY TO ARRAY a\n? a(1), a(2)\n", "P1 10"},
        // Two dimensions: one record a row, until the rows are filled;
        // fields beyond the columns are not stored.
        {"DIMENSION a(2, 5)\na(1, 5) = 'kept'\nCOPY TO ARRAY a\n? a(1, 1), a(1, 4), a(1, 5), a(2, 1), a(2, 2)\n",
         "P1 .F. kept P2 20"},
        {"DIMENSION a(3, 2)\nCOPY TO ARRAY a FIELDS age, name FOR ok\n? a(1, 1), a(1, 2), a(3, 1), a(3, 2)\n",
         "20 P2 60 P6"},
        {"DIMENSION a(5, 1)\na(3, 1) = 'kept'\nGO 9\nCOPY TO ARRAY a FIELDS name REST\n? a(1, 1), a(2, 1), a(3, 1)\n",
         "P9 P10 kept"},
        {"DIMENSION a(5, 1)\nGO TOP\nCOPY TO ARRAY a FIELDS age WHILE age < 30\n? a(1, 1), a(2, 1), a(3, 1), RECNO()\n",
         "10 20 .F. 3"},
        {"DIMENSION a(4, 1)\nGO 3\nCOPY TO ARRAY a FIELDS age NEXT 2\n? a(1, 1), a(2, 1), a(3, 1)\n", "30 40 .F."},
    };
    for (const Case& c : cases) {
        int e = error_of(std::string("USE people\n") + c.lines);
        EXPECT_EQ(e, 0) << c.lines;
        if (!e) {
            EXPECT_EQ(words(raw(std::string("USE people\n") + c.lines)), c.shown) << c.lines;
        }
    }
    EXPECT_EQ(error_of("USE people\nCOPY TO ARRAY nosuch\n"), err::VARIABLE_NOT_FOUND);
    EXPECT_EQ(error_of("USE people\nnosuch = 1\nCOPY TO ARRAY nosuch\n"), err::VARIABLE_NOT_FOUND);
    EXPECT_EQ(error_of("USE people\nDIMENSION a(2)\nCOPY TO ARRAY a FIELDS nosuch\n"), err::VARIABLE_NOT_FOUND);
    EXPECT_EQ(error_of("USE people\nDIMENSION a(2)\nCOPY TO ARRAY a FOR age\n"), err::FOR_WHILE_NOT_LOGICAL);
    // A file form after TO ARRAY is no part of it.
    EXPECT_EQ(error_of("USE people\nDIMENSION a(2)\nCOPY TO ARRAY a SDF\n"), err::SYNTAX_ERROR);
}

TEST_F(ArrayCopy, AppendFromArrayByShape) {
    struct Case {
        const char* lines;
        const char* shown;
    } cases[] = {
        {"DIMENSION a(3, 2)\na(1, 1) = 'Ann'\na(1, 2) = 25\na(2, 1) = 'Bob'\na(2, 2) = 12\na(3, 1) = 'Cy'\na(3, 2) = 40\n"
         "APPEND FROM ARRAY a\nLIST OFF name, age\n",
         "Ann 25 Bob 12 Cy 40"},
        // The new record is tested: rows for which FOR is false are gone.
        {"DIMENSION a(3, 2)\na(1, 1) = 'Ann'\na(1, 2) = 25\na(2, 1) = 'Bob'\na(2, 2) = 12\na(3, 1) = 'Cy'\na(3, 2) = 40\n"
         "APPEND FROM ARRAY a FOR age > 20\nLIST OFF name, age\n? RECCOUNT()\n",
         "Ann 25 Cy 40 2"},
        // The conversions of copies: text into a number as VAL reads it,
        // into a date and a logical; a number into text; a pair that does
        // not convert leaves the field blank.
        {"DIMENSION a(1, 5)\na(1, 1) = 12.5\na(1, 2) = '42abc'\na(1, 3) = '03/04/05'\na(1, 4) = 'yes'\n"
         "a(1, 5) = .T.\nAPPEND FROM ARRAY a FIELDS name, age, born, ok\nLIST OFF name, age, born, ok\n",
         "12.5 42 03/04/05 .F."},
        {"DIMENSION a(1, 3)\na(1, 1) = {01/01/2001}\na(1, 2) = {01/01/2001}\na(1, 3) = 'Y'\n"
         "APPEND FROM ARRAY a FIELDS name, age, ok\n? '[' + name + ']', age, ok\n",
         "[01/01/01] 0 .T."},
        // One dimension: one record from the elements; fewer elements
        // than fields leave the rest blank.
        {"DIMENSION a(2)\na(1) = 'Dee'\na(2) = 7\nAPPEND FROM ARRAY a\n? name, age, RECCOUNT()\n", "Dee 7 1"},
    };
    for (const Case& c : cases) {
        tables::close_all_areas();
        make_table("people.dbf",
                   {{"NAME", 'C', 8}, {"NOTES", 'M', 10}, {"AGE", 'N', 3}, {"BORN", 'D', 8}, {"OK", 'L', 1}});
        EXPECT_EQ(words(raw(std::string("SET TALK OFF\nSET HEADINGS OFF\nSET DATE AMERICAN\nSET CENTURY OFF\nUSE people\n") + c.lines)),
                  c.shown)
            << c.lines;
    }
}

TEST_F(ArrayCopy, AppendFromArrayRefusalsAndOverflow) {
    make_table("people.dbf", {{"NAME", 'C', 8}, {"AGE", 'N', 3}});
    struct Bad {
        const char* lines;
        int error;
    } bad[] = {
        {"USE people NOUPDATE\nDIMENSION a(2)\nAPPEND FROM ARRAY a\n", err::READ_ONLY_FILE},
        {"USE people\nDIMENSION a(2)\nAPPEND FROM ARRAY a FOR name\n", err::FOR_WHILE_NOT_LOGICAL},
        {"USE people\nDIMENSION a(2)\nAPPEND FROM ARRAY a NEXT 2\n", err::SYNTAX_ERROR},
        {"USE people\nDIMENSION a(2)\nAPPEND FROM ARRAY a ALL\n", err::SYNTAX_ERROR},
        {"USE people\nAPPEND FROM ARRAY nosuch\n", err::VARIABLE_NOT_FOUND},
    };
    for (const Bad& b : bad) {
        EXPECT_EQ(error_of(b.lines), b.error) << b.lines;
        EXPECT_EQ(words(raw("USE people\n? RECCOUNT()\n")), "0") << b.lines;
    }
    // A number too wide for its field: asterisks, the records kept, and
    // the overflow reported at the end.
    EXPECT_EQ(error_of("USE people\nDIMENSION a(2, 2)\na(1, 2) = 12345\na(2, 2) = 5\nAPPEND FROM ARRAY a\n"),
              err::NUMERIC_OVERFLOW);
    EXPECT_EQ(words(raw("USE people\nLIST OFF age\n")), "AGE *** 5");
    // The flag a REPLACE left set does not carry into the next command.
    EXPECT_EQ(error_of("USE people\nREPLACE age WITH 99999\n"), err::NUMERIC_OVERFLOW);
    EXPECT_EQ(error_of("USE people\nDIMENSION a(1, 2)\na(1, 2) = 1\nAPPEND FROM ARRAY a\n"), 0);
}

TEST_F(ArrayCopy, DiscardedRowsLeaveNoTrace) {
    make_table("people.dbf", {{"NAME", 'C', 8}, {"AGE", 'N', 3}});
    run("USE people\nAPPEND BLANK\nREPLACE name WITH 'Old', age WITH 1\nUSE\n");
    // An update date long past, which a table marked changed would lose.
    std::string before = read("people.dbf");
    before.replace(1, 3, std::string("\x5A\x01\x02", 3));
    write("people.dbf", before);
    // Every row fails FOR: the count, the change marks and the file stay
    // as they were (no update date stamped, no end marker moved).
    EXPECT_EQ(words(raw("SET TALK OFF\nUSE people\nDIMENSION a(3, 2)\na(1, 2) = 5\na(2, 2) = 6\na(3, 2) = 7\n"
                        "APPEND FROM ARRAY a FOR age > 10\n? RECCOUNT(), EOF()\nUSE\n")),
              "1 .T.");
    EXPECT_EQ(read("people.dbf"), before);
    // A row whose condition fails with an error is not left half added.
    EXPECT_EQ(error_of("USE people\nDIMENSION a(3, 2)\nAPPEND FROM ARRAY a FOR IIF(RECCOUNT() > 2, 'x', .T.)\n"),
              err::FOR_WHILE_NOT_LOGICAL);
    EXPECT_EQ(words(raw("USE people\n? RECCOUNT()\n")), "2");
    run("USE people\nGO 2\nDELETE\nPACK\nUSE\n");
    // Rows kept between discarded ones are numbered without gaps.
    EXPECT_EQ(words(raw("USE people\nDIMENSION a(3, 2)\na(1, 2) = 50\na(2, 2) = 6\na(3, 2) = 70\n"
                        "APPEND FROM ARRAY a FOR age > 10\nLIST age\n")),
              "Record# AGE 1 1 2 50 3 70");
}

}  // namespace
}  // namespace tarnic::test
