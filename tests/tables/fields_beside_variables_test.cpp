// Fields of the selected work area hide memory variables of the same name
// in every line a program runs, those whose values are read without
// running their code too: the short expressions and the appends to a
// string variable.
#include "tables/table_fixture.h"

namespace tarnic::test {
namespace {

using FieldsBesideVariables = TableTest;

TEST_F(FieldsBesideVariables, FieldsHideVariablesInShortLinesAndAppends) {
    make_table("a1.dbf", {{"X", 'C', 3}, {"Y", 'N', 3}});
    EXPECT_EQ(run("SET TALK OFF\nx = 'mem'\ny = 1\nUSE a1\nAPPEND BLANK\nREPLACE x WITH 'one', y WITH 5\n"
                  "FOR k = 1 TO 2\n  x = x + 'a'\n  r = y + 1\n  ? r\n  IF y > 2\n    ? 'field'\n  ENDIF\nENDFOR\n"
                  "? m->x, x\nSELECT 2\n"
                  "FOR k = 1 TO 2\n  x = x + 'b'\n  r = y + 1\n  ? r\n  IF y > 2\n    ? 'field'\n  ENDIF\nENDFOR\n"
                  "? x\n"),
              "6 field 6 field onea one 2 2 oneabb");
    // A field is no array: an array of its name is still read by its
    // elements, in short lines and in full ones.
    EXPECT_EQ(run("SET TALK OFF\nDIMENSION y(2)\ny(2) = 40\nUSE a1\nAPPEND BLANK\nREPLACE y WITH 5\ni = 2\n"
                  "FOR k = 1 TO 2\n  r = y(i) + 1\n  ? r, y(2) + y\nENDFOR\n",
                  "t2"),
              "41 45 41 45");
}

// Whether a name reads the field or the variable follows every opening and
// closing of a table, in every area, and the choice of area, also in a loop
// whose lines ran before the change.
TEST_F(FieldsBesideVariables, TheChoiceFollowsOpeningClosingAndSelecting) {
    make_table("a1.dbf", {{"Y", 'N', 3}});
    make_table("b1.dbf", {{"Z", 'N', 3}});
    const char* step =
        "r = y + 1\n? r, y, ABS(y), m->y\nv(y) = k\n";
    std::string prg = "SET TALK OFF\nDIMENSION v(5)\ny = 1\nUSE a1\nAPPEND BLANK\nREPLACE y WITH 5\nUSE\nFOR k = 1 TO 7\n  DO CASE\n"
                      "  CASE k = 2\n    USE a1\n  CASE k = 3\n    SELECT 2\n  CASE k = 4\n    USE b1\n"
                      "  CASE k = 5\n    SELECT 1\n  CASE k = 6\n    USE\n    SELECT 2\n    USE a1 AGAIN\n"
                      "  CASE k = 7\n    CLOSE DATABASES\n  ENDCASE\n  ";
    prg += step;
    prg += "ENDFOR\n? v(1), v(5)\n";
    EXPECT_EQ(run(prg), "2 1 1 1 6 5 5 1 2 1 1 1 2 1 1 1 6 5 5 1 6 5 5 1 2 1 1 1 7 6");
}

}  // namespace
}  // namespace tarnic::test
