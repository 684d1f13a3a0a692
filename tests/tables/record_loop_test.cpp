// The record loop: scopes, FOR and WHILE, as SCAN and the scoped forms of
// DELETE, RECALL and REPLACE walk it, and the IN clause.
#include <gtest/gtest.h>

#include "language/error_numbers.h"
#include "tables/records_fixture.h"

namespace tarnic::test {
namespace {

class RecordLoops : public PeopleTest {};

// Each case starts on record 2 and lists the records SCAN visits, then
// where the area stands.
TEST_F(RecordLoops, ScopesWithForAndWhile) {
    struct Case {
        const char* clauses;
        const char* want;
    };
    const Case cases[] = {
        {"", "1 2 3 4 5 | 6"},
        {"ALL", "1 2 3 4 5 | 6"},
        {"REST", "2 3 4 5 | 6"},
        {"NEXT 2", "2 3 | 3"},
        {"NEXT 0", "| 2"},
        {"NEXT 99", "2 3 4 5 | 6"},
        {"RECORD 4", "4 | 4"},
        {"FOR age > 30", "1 2 5 | 6"},
        {"WHILE age > 30", "2 | 3"},
        {"REST WHILE age > 20", "2 | 3"},
        {"NEXT 3 FOR age < 30", "3 4 | 4"},
        {"ALL FOR age < 50 WHILE age > 20", "1 2 | 3"},
        {"RECORD 3 FOR age > 30", "| 3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(prg(std::string("GO 2\nSCAN ") + c.clauses + "\n  ?? LTRIM(STR(RECNO())) + ' '\nENDSCAN\n?? '| '\n" +
                      "?? LTRIM(STR(RECNO()))\n"),
                  c.want)
            << c.clauses;
    }
}

// What is hidden is never in scope: deleted records under SET DELETED ON,
// and records the filter refuses; NEXT n counts the visible ones.
TEST_F(RecordLoops, HiddenRecordsAreOutOfScope) {
    EXPECT_EQ(prg("SET DELETED ON\nSCAN\n  ?? RECNO()\nENDSCAN\n"), "1 2 4 5");
    EXPECT_EQ(prg("SET DELETED ON\nSET FILTER TO age <> 42\nGO 1\nSCAN NEXT 2\n  ?? RECNO()\nENDSCAN\n"), "1 4");
    // Standing on a record hidden since: the scope starts at the next one.
    EXPECT_EQ(prg("GO 3\nSET DELETED ON\nSCAN REST\n  ?? RECNO()\nENDSCAN\n"), "4 5");
    EXPECT_EQ(prg("SET DELETED ON\nSCAN RECORD 3\n  ?? RECNO()\nENDSCAN\n? 'done'\n"), "done");
}

TEST_F(RecordLoops, DeleteRecallAndReplaceOverTheirScopes) {
    // Without a scope: the current record alone.
    EXPECT_EQ(prg("GO 2\nDELETE\nGO 1\n? DELETED()\nGO 2\n? DELETED()\n"), ".F. .T.");
    EXPECT_EQ(prg("RECALL ALL\nDELETE FOR age > 40\nSCAN\n  ?? IIF(DELETED(), '*', '-')\nENDSCAN\n"), "-*--*");
    // RECALL reaches deleted records even under SET DELETED ON.
    EXPECT_EQ(prg("SET DELETED ON\nRECALL ALL WHILE .T.\nSET DELETED OFF\nSCAN\n  ?? IIF(DELETED(), '*', '-')\n"
                  "ENDSCAN\n"),
              "-----");
    EXPECT_EQ(prg("GO 4\nDELETE NEXT 2\nRECALL RECORD 5\nSCAN\n  ?? IIF(DELETED(), '*', '-')\nENDSCAN\n"),
              "---*-");
    EXPECT_EQ(prg("REPLACE ALL age WITH age + 1 FOR age < 40\nSCAN\n  ?? age\nENDSCAN\n"), "32 42 18 26 58");
    EXPECT_EQ(prg("GO 2\nREPLACE NEXT 2 name WITH 'x' + name\nSCAN\n  ?? TRIM(name) + ' '\nENDSCAN\n"),
              "Ann xBob xCid Dee Eve");
    // At the end of file the current record is not in scope.
    EXPECT_EQ(prg("GO BOTTOM\nSKIP\nREPLACE age WITH 1\nDELETE\n? RECCOUNT()\n"), "5");
    EXPECT_EQ(prg("SET TALK ON\nDELETE ALL FOR age > 50\nSET TALK OFF\n"), "1 records deleted");
}

TEST_F(RecordLoops, FaultsOfTheScope) {
    EXPECT_EQ(prg_error("SCAN FOR age\nENDSCAN\n"), err::FOR_WHILE_NOT_LOGICAL);
    EXPECT_EQ(prg_error("DELETE WHILE 'yes'\n"), err::FOR_WHILE_NOT_LOGICAL);
    EXPECT_EQ(prg_error("DELETE RECORD 6\n"), err::RECORD_OUT_OF_RANGE);
    EXPECT_EQ(prg_error("DELETE NEXT 'two'\n"), err::NOT_NUMERIC_EXPRESSION);
    EXPECT_EQ(error_of("SET TALK OFF\nUSE people NOUPDATE\nDELETE ALL\n"), err::READ_ONLY_FILE);
}

// IN selects the area for the command alone, also when it fails.
TEST_F(RecordLoops, TheInClause) {
    EXPECT_EQ(prg("SELECT 2\nUSE people AGAIN ALIAS other\nSELECT 1\nDELETE ALL FOR age > 40 IN other\n"
                  "? SELECT()\nGO 2\n? DELETED()\n"),
              "1 .T.");
    EXPECT_EQ(prg_error("SELECT 2\nUSE people AGAIN ALIAS other\nSELECT 1\nDELETE ALL FOR age IN other\n"),
              err::FOR_WHILE_NOT_LOGICAL);
    EXPECT_EQ(run_on("SET TALK OFF\n? SELECT(), ALIAS()\n"), "1 PEOPLE");
}

}  // namespace
}  // namespace tarnic::test
