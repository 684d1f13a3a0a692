// The statements of shared use are accepted and succeed, and change
// nothing of what a table allows.
#include <gtest/gtest.h>

#include "language/error_numbers.h"
#include "tables/records_fixture.h"

namespace tarnic::test {
namespace {

class Locking : public RecordsTest {};

TEST_F(Locking, StatementsAreAcceptedAndLocksSucceed) {
    EXPECT_EQ(run("SET EXCLUSIVE OFF\nSET EXCLUSIVE ON\nSET REPROCESS TO 5\nSET MULTILOCKS ON\n"
                  "SET MULTILOCKS OFF\nUNLOCK\nUNLOCK ALL\n"
                  "? RLOCK(), LOCK(), FLOCK(), RLOCK('1,2', 1), LOCK('3', 'A'), FLOCK(2)\n"),
              ".T. .T. .T. .T. .T. .T.");
    EXPECT_NE(line_error("UNLOCK EVERYTHING"), 0);
}

// A lock is no permission: a table opened NOUPDATE stays read-only.
TEST_F(Locking, ALockedReadOnlyTableStaysReadOnly) {
    people();
    EXPECT_EQ(error_of("SET TALK OFF\nUSE people NOUPDATE\nIF RLOCK() .AND. FLOCK()\n  REPLACE age WITH 1\nENDIF\n"),
              err::READ_ONLY_FILE);
}

}  // namespace
}  // namespace tarnic::test
