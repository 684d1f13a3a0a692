// The statements of shared use are accepted and succeed.
#include <gtest/gtest.h>

#include "language/program_fixture.h"

namespace tarnic::test {
namespace {

class Locking : public ProgramTest {};

TEST_F(Locking, StatementsAreAcceptedAndLocksSucceed) {
    EXPECT_EQ(run("SET EXCLUSIVE OFF\nSET EXCLUSIVE ON\nSET REPROCESS TO 5\nSET MULTILOCKS ON\n"
                  "SET MULTILOCKS OFF\nUNLOCK\nUNLOCK ALL\n"
                  "? RLOCK(), LOCK(), FLOCK(), RLOCK('1,2', 1), LOCK('3', 'A'), FLOCK(2)\n"),
              ".T. .T. .T. .T. .T. .T.");
    EXPECT_NE(line_error("UNLOCK EVERYTHING"), 0);
}

}  // namespace
}  // namespace tarnic::test
