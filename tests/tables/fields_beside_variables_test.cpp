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

}  // namespace
}  // namespace tarnic::test
