// COUNT, SUM, AVERAGE and CALCULATE: the results, their widths and
// headings under TALK, the TO targets, and totals that overflowed fields
// and rounding cannot spoil.
#include "tables/table_fixture.h"

#include <cmath>

#include "language/error_numbers.h"

namespace tarnic::test {
namespace {

class Aggregates : public TableTest {
protected:
    // NUM N(5), PAY N(8,2), NAME C(6), DAY D over the rows given as
    // REPLACE lists.
    void people(const std::vector<std::string>& rows) {
        tables::close_all_areas();
        make_table("people.dbf", {{"NUM", 'N', 5}, {"PAY", 'N', 8, 2}, {"NAME", 'C', 6}, {"DAY", 'D', 8}});
        std::string p = "SET TALK OFF\nUSE people\n";
        for (const std::string& r : rows) p += "APPEND BLANK\nREPLACE " + r + "\n";
        run(p + "USE\n", "mk");
    }
    double number(const char* name) {
        expr::Value v;
        vars::variables().read(vars::names().intern(name), v);
        return v.as_double();
    }
    std::string raw(const std::string& source) {
        run(source);
        return out_.text();
    }
};

TEST_F(Aggregates, TalkShowsTheHeadingLineAndTheResultsInTheirWidths) {
    people({"num WITH 1, pay WITH 1.5", "num WITH 20, pay WITH 2.25", "num WITH 300"});
    struct Case {
        const char* lines;
        const char* shown;
    } cases[] = {
        // A field of width 5 sums into 8 positions; every numeric field
        // when no list is given.
        {"SUM\n", "      3 records summed.\nNUM      PAY        \n     321        3.75"},
        {"SUM num * 2, pay FOR num > 1\n", "      2 records summed.\nNUM*2      PAY        \n       640        2.25"},
        // AVERAGE keeps the width itself, and the field's decimals.
        {"AVERAGE num, pay\n", "      3 records averaged.\nNUM   PAY     \n  107     1.25"},
        {"SET HEADINGS OFF\nSUM pay\n", "      3 records summed.\n       3.75"},
        // A heading longer than the width widens the column.
        {"CALCULATE CNT(), MAX(num), NPV(0.1, num)\n",
         "      3 records\nCNT()      MAX(NUM) NPV(0.1,NUM)\n         3      300       242.83"},
        {"COUNT FOR num > 5\n", "      2 records"},
        // SET COMPATIBLE gives every result SET DECIMALS.
        {"SET COMPATIBLE ON\nSET DECIMALS TO 3\nAVERAGE num\nSET COMPATIBLE OFF\nSET DECIMALS TO 2\n",
         "      3 records averaged.\nNUM    \n107.000"},
        // AVERAGE over no records gives 0.
        {"AVERAGE pay FOR num > 999\n", "      0 records averaged.\nPAY     \n    0.00"},
    };
    for (const Case& c : cases) {
        std::string got = raw(std::string("SET TALK ON\nSET HEADINGS ON\nUSE people\n") + c.lines);
        EXPECT_EQ(got, std::string("\n") + c.shown) << c.lines;
    }
    // TALK OFF shows nothing.
    EXPECT_EQ(raw("SET TALK OFF\nUSE people\nSUM\nCALCULATE CNT()\nCOUNT\n"), "");
}

TEST_F(Aggregates, CalculateFunctions) {
    people({"num WITH 1, name WITH 'Bo', day WITH {01/05/2020}", "num WITH 2, name WITH 'Al', day WITH {02/05/2020}",
            "num WITH 3, name WITH 'Cy', day WITH {12/05/2019}"});
    run("SET TALK OFF\nPUBLIC v, s, a, t, c, hi, lo, late, least, npv, npv2, none, nsum, nmax, navg\nUSE people\n"
        "CALCULATE VAR(num), STD(num), AVG(num), SUM(num), CNT() TO v, s, a, t, c\n"
        "CALCULATE MAX(name), MIN(name), MAX(day), MIN(num * 2) TO hi, lo, late, least\n"
        "CALCULATE NPV(0.1, 100), NPV(0.1, 100, -50) FOR num < 3 TO npv, npv2\n"
        "CALCULATE CNT(), SUM(num), MAX(name), AVG(num) FOR num > 5 TO none, nsum, nmax, navg\n");
    // The population variance: divided by 3, not by 2.
    EXPECT_NEAR(number("V"), 2.0 / 3, 1e-12);
    EXPECT_NEAR(number("S"), std::sqrt(2.0 / 3), 1e-12);
    EXPECT_EQ(number("A"), 2);
    EXPECT_EQ(number("T"), 6);
    EXPECT_EQ(number("C"), 3);
    expr::Value v;
    vars::variables().read(vars::names().intern("HI"), v);
    EXPECT_EQ(v.text(), "Cy    ");
    vars::variables().read(vars::names().intern("LO"), v);
    EXPECT_EQ(v.text(), "Al    ");
    vars::variables().read(vars::names().intern("LATE"), v);
    EXPECT_EQ(v.type(), expr::Type::D);
    EXPECT_EQ(raw("? DTOC(late, 1)\n"), "\n20200205");
    EXPECT_EQ(number("LEAST"), 2);
    EXPECT_NEAR(number("NPV"), 100 / 1.1 + 100 / 1.21, 1e-9);
    EXPECT_NEAR(number("NPV2"), -50 + 100 / 1.1 + 100 / 1.21, 1e-9);
    // An empty scope: zeros and blanks.
    EXPECT_EQ(number("NONE"), 0);
    EXPECT_EQ(number("NSUM"), 0);
    EXPECT_EQ(number("NAVG"), 0);
    vars::variables().read(vars::names().intern("NMAX"), v);
    EXPECT_EQ(v.text(), "      ");
    // CALCULATE SUM of an integer expression is an integer.
    EXPECT_EQ(raw("USE people\nCALCULATE SUM(num) TO t\n? TYPE('t'), t\n"), "\nN        6");

    struct Bad {
        const char* line;
        int error;
    } bad[] = {
        {"CALCULATE SUM(name)", err::NOT_NUMERIC_EXPRESSION},
        {"CALCULATE NPV('a', num)", err::NOT_NUMERIC_EXPRESSION},
        {"CALCULATE MAX(IIF(num = 1, 'a', 1))", err::DATA_TYPE_MISMATCH},
        {"CALCULATE AVG(IIF(num = 1, 1, 'a'))", err::NOT_NUMERIC_EXPRESSION},
        {"CALCULATE AVG(num, num)", err::SYNTAX_ERROR},
        {"CALCULATE CNT(num)", err::SYNTAX_ERROR},
        {"CALCULATE NPV(0.1)", err::SYNTAX_ERROR},
        {"CALCULATE MEAN(num)", err::UNRECOGNIZED_PHRASE},
        {"CALCULATE FOR num > 1", err::REQUIRED_CLAUSE_MISSING},
    };
    for (const Bad& b : bad) EXPECT_EQ(error_of(std::string("USE people\n") + b.line + "\n"), b.error) << b.line;
}

TEST_F(Aggregates, TargetsVariablesAndArrays) {
    people({"num WITH 1, pay WITH 0.5", "num WITH 2, pay WITH 0.25"});
    run("SET TALK OFF\nPUBLIC a, b, n, r\nUSE people\nSUM num, pay TO a, b\nDIMENSION r(3)\nr(3) = 'kept'\n"
        "AVERAGE num, pay TO ARRAY r\nCOUNT FOR num > 1 TO n\n");
    EXPECT_EQ(number("A"), 3);
    EXPECT_EQ(number("B"), 0.75);
    EXPECT_EQ(raw("? r(1), r(2), r(3), n\n"), "\n    2     0.38 kept          1");
    // A variable named ARRAY is still a variable.
    EXPECT_EQ(raw("USE people\nSUM num TO array\n? array\n"), "\n       3");
    struct Bad {
        const char* lines;
        int error;
    } bad[] = {
        {"SUM num, pay TO a, b, c\n", err::SYNTAX_ERROR},
        {"SUM num, pay TO a\n", err::SYNTAX_ERROR},
        {"COUNT TO a, b\n", err::SYNTAX_ERROR},
        {"DIMENSION m(2, 2)\nSUM num TO ARRAY m\n", err::BAD_ARRAY_DIMENSIONS},
        {"SUM num TO ARRAY nosuch\n", err::VARIABLE_NOT_FOUND},
        {"SUM name\n", err::NOT_NUMERIC_EXPRESSION},
        {"SUM num FOR num\n", err::FOR_WHILE_NOT_LOGICAL},
        {"USE\nCOUNT\n", err::NO_DATABASE_IN_USE},
    };
    for (const Bad& b : bad) EXPECT_EQ(error_of(std::string("USE people\n") + b.lines), b.error) << b.lines;
    // A raised error leaves the targets as they were.
    run("PUBLIC a\na = 'old'\n");
    EXPECT_EQ(error_of("USE people\nSUM num, num / IIF(num = 2, 'x', 1) TO a, b\n"), err::DATA_TYPE_MISMATCH);
    EXPECT_EQ(raw("? a\n"), "\nold");
    // A table without numeric fields has nothing to sum.
    make_table("names.dbf", {{"NAME", 'C', 4}});
    EXPECT_EQ(error_of("USE names\nSUM\n"), err::VARIABLE_NOT_FOUND);
}

TEST_F(Aggregates, ScopesAndWhereTheAreaEnds) {
    people({"num WITH 1", "num WITH 2", "num WITH 3", "num WITH 4"});
    struct Case {
        const char* lines;
        double sum;
        int count;
        const char* after;  // RECNO() and EOF() after the command
    } cases[] = {
        {"SUM num TO s\nCOUNT TO c\n", 10, 4, "5 .T."},
        {"GO 2\nSUM num NEXT 2 TO s\nGO 2\nCOUNT NEXT 2 TO c\n", 5, 2, "3 .F."},
        {"GO 3\nSUM num REST TO s\nGO 3\nCOUNT REST TO c\n", 7, 2, "5 .T."},
        {"SUM num RECORD 2 TO s\nCOUNT RECORD 2 TO c\n", 2, 1, "2 .F."},
        {"GO TOP\nSUM num WHILE num < 3 TO s\nGO TOP\nCOUNT WHILE num < 3 TO c\n", 3, 2, "3 .F."},
        {"GO 4\nDELETE\nSET DELETED ON\nSUM num TO s\nCOUNT TO c\n", 6, 3, "5 .T."},
        {"SET FILTER TO num # 2\nSUM num TO s\nCOUNT TO c\n", 8, 3, "5 .T."},
    };
    for (const Case& c : cases) {
        std::string got = raw(std::string("SET TALK OFF\nSET DELETED OFF\nPUBLIC s, c\nUSE people\nRECALL ALL\n") + c.lines +
                              "? RECNO(), EOF()\n");
        EXPECT_EQ(number("S"), c.sum) << c.lines;
        EXPECT_EQ(number("C"), c.count) << c.lines;
        EXPECT_EQ(words(got), c.after) << c.lines;
    }
}

TEST_F(Aggregates, OverflowMarksAndRoundingSpoilNoTotal) {
    people({"num WITH 1, pay WITH 0.1", "num WITH 2, pay WITH 0.1", "num WITH 3, pay WITH 0.1"});
    // Record 2's NUM holds the asterisks of a number that did not fit.
    std::string dbf = read("people.dbf");
    const std::size_t header = 32 + 4 * 32 + 1, length = 1 + 5 + 8 + 6 + 8;
    dbf.replace(header + length + 1, 5, "*****");
    write("people.dbf", dbf);
    // Read straight from the file and through the record loop alike.
    run("SET TALK OFF\nPUBLIC fast, slow, avg, n, var, std, std2\nUSE people\nSUM num TO fast\nSUM num FOR .T. TO slow\nCALCULATE AVG(num), CNT() TO avg, n\n"
        "CALCULATE VAR(pay + 0), STD(pay + 0), STD(pay) TO var, std, std2\n");
    EXPECT_EQ(number("FAST"), 4);
    EXPECT_EQ(number("SLOW"), 4);
    EXPECT_NEAR(number("AVG"), 4.0 / 3, 1e-12);
    EXPECT_EQ(number("N"), 3);
    // 0.1 three times: the sum of squares less n times the mean squared is
    // a hair below zero in doubles.
    EXPECT_EQ(number("VAR"), 0);
    EXPECT_EQ(number("STD"), 0);
    EXPECT_EQ(number("STD2"), 0);
    // A total wider than its column is shown in full: 1020 times 9.9 in a
    // field of width 3, whose column is 6 wide.
    tables::close_all_areas();
    make_table("small.dbf", {{"X", 'N', 3, 1}});
    EXPECT_EQ(raw("SET TALK OFF\nUSE small\nFOR i = 1 TO 1020\nAPPEND BLANK\nREPLACE x WITH 9.9\nENDFOR\n"
                  "SET TALK ON\nSUM x\nSUM x + 0 FOR .T.\n"),
              "\n   1020 records summed.\nX      \n10098.0"
              "\n   1020 records summed.\nX+0    \n10098.0");
}

}  // namespace
}  // namespace tarnic::test
