// SET DELETED and SET FILTER: what GO and SKIP stop on at the top and the
// end of a table, and the rules of the filter expression.
#include <gtest/gtest.h>

#include "expr/compiler.h"
#include "language/error_numbers.h"
#include "tables/records_fixture.h"

namespace tarnic::test {
namespace {

class Filters : public PeopleTest {};

// Each case: the settings, then moves; RECNO(), BOF() and EOF() after each.
TEST_F(Filters, MovesAtTheTopAndTheEnd) {
    const char* show = "? RECNO(), BOF(), EOF()\n";
    struct Case {
        const char* name;
        const char* setup;
        std::vector<const char*> moves;
        const char* want;
    };
    const Case cases[] = {
        {"filtered GO TOP and GO BOTTOM", "SET FILTER TO age > 30\n", {"GO TOP", "GO BOTTOM"},
         "1 .F. .F. 5 .F. .F."},
        {"SKIP -1 on the first visible record", "SET FILTER TO age < 40\n", {"GO TOP", "SKIP -1"},
         "1 .F. .F. 1 .T. .F."},
        {"deleted records are passed over both ways", "SET DELETED ON\nGO 2\n", {"SKIP", "SKIP -1"},
         "4 .F. .F. 2 .F. .F."},
        {"the last visible record, then the end", "SET FILTER TO age < 30\n", {"GO BOTTOM", "SKIP"},
         "4 .F. .F. 6 .F. .T."},
        {"SKIP n counts visible records only", "SET DELETED ON\nSET FILTER TO age <> 42\n", {"GO TOP", "SKIP 2"},
         "1 .F. .F. 5 .F. .F."},
        {"GO n ignores the filter and SET DELETED", "SET DELETED ON\nSET FILTER TO age > 50\n", {"GO 3", "GO 1"},
         "3 .F. .F. 1 .F. .F."},
        {"nothing visible: GO TOP ends at the end", "SET FILTER TO age > 90\n", {"GO TOP", "GO BOTTOM"},
         "6 .F. .T. 6 .F. .T."},
        {"SET DELETED OFF shows the deleted record", "SET DELETED OFF\nGO 2\n", {"SKIP"}, "3 .F. .F."},
    };
    for (const Case& c : cases) {
        std::string body = std::string("SET DELETED OFF\nSET FILTER TO\n") + c.setup;
        for (const char* m : c.moves) body += std::string(m) + "\n" + show;
        EXPECT_EQ(prg(body), c.want) << c.name;
    }
}

// Every record deleted under SET DELETED ON: GO TOP ends at the end of
// file, and the first SKIP raises what a SKIP at the end raises.
TEST_F(Filters, EverythingHidden) {
    table("gone.dbf", {{"N", 'N', 2}}, {"* 1", "* 2"});
    EXPECT_EQ(run("SET TALK OFF\nSET DELETED ON\nUSE gone\nGO TOP\n? RECNO(), EOF()\nGO BOTTOM\n? RECNO(), EOF()\n"),
              "3 .T. 3 .T.");
    EXPECT_EQ(error_of("SET TALK OFF\nSET DELETED ON\nUSE gone\nGO TOP\nSKIP\n"), err::END_OF_FILE);
}

TEST_F(Filters, SkipPastTheEdgesRaises) {
    EXPECT_EQ(prg_error("SET FILTER TO age < 40\nGO TOP\nSKIP -1\nSKIP -1\n"), err::BEGINNING_OF_FILE);
    EXPECT_EQ(prg_error("SET FILTER TO age < 40\nGO BOTTOM\nSKIP\nSKIP\n"), err::END_OF_FILE);
}

TEST_F(Filters, TheFilterExpression) {
    EXPECT_EQ(prg("SET FILTER TO age > 30 .AND. name <> 'Bob'\n? FILTER()\nSET FILTER TO\n? '[' + FILTER() + ']'\n"),
              "AGE>30.AND.NAME#\"Bob\" []");
    EXPECT_EQ(prg_error("SET FILTER TO age\n"), err::FILTER_NOT_LOGICAL);
    EXPECT_EQ(prg_error("SET FILTER TO age >\n"), err::MISSING_OPERAND);
    EXPECT_EQ(error_of("SET TALK OFF\nUSE\nSET FILTER TO .T.\n"), err::NO_DATABASE_IN_USE);
    // The filter belongs to its area: another area's is not seen.
    EXPECT_EQ(prg("SET FILTER TO age > 40\n? SET('FILTER'), FILTER(0)\nSELECT 2\n? '[' + FILTER() + ']', FILTER(1), "
                  "FILTER('people')\n"),
              "AGE>40 AGE>40 [] AGE>40 AGE>40");
}

// The compiled filter may take 160 bytes, not 161.
TEST_F(Filters, CompiledLengthLimit) {
    std::string at_limit, over;
    for (int n = 1; n < 200 && over.empty(); ++n) {
        std::string text = "name <> '" + std::string(std::size_t(n), 'x') + "'";
        std::vector<uint8_t> code;
        ASSERT_GT(expr::compile_text(text, code), 0);
        if (code.size() == 160) at_limit = text;
        if (code.size() == 161) over = text;
    }
    ASSERT_FALSE(at_limit.empty());
    ASSERT_FALSE(over.empty());
    EXPECT_EQ(prg("SET FILTER TO " + at_limit + "\n? LEN(FILTER()) > 0\n"), ".T.");
    EXPECT_EQ(prg_error("SET FILTER TO " + over + "\n"), err::FILTER_EXPRESSION_TOO_LONG);
}

// A filter that fails while records are tested is removed before its
// error goes on.
TEST_F(Filters, AFailingFilterIsRemoved) {
    EXPECT_EQ(prg_error("PUBLIC lim\nlim = 30\nSET FILTER TO age > lim\nRELEASE lim\nGO TOP\n"),
              err::VARIABLE_NOT_FOUND);
    EXPECT_EQ(run_on("SET TALK OFF\n? '[' + FILTER() + ']'\nGO TOP\nSKIP 2\n? RECNO()\n"), "[] 3");
}

}  // namespace
}  // namespace tarnic::test
