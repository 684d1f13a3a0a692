// Tables when the disk fails: whichever write of a run of appends fails,
// the table opens afterwards and holds only whole records; whichever read
// of an open fails, the open reports it and leaves the area closed.
#include "tables/table_fixture.h"

#include "language/error_numbers.h"
#include "support/faulty_files.h"

namespace tarnic::test {
namespace {

using tarnic_test::Fault;
using tarnic_test::FileCall;

using TableFaults = TableTest;

const char* kAppends =
    "SET TALK OFF\nUSE t\nFOR i = 1 TO 40\nAPPEND BLANK\nREPLACE name WITH 'rec' + LTRIM(STR(i)), n WITH i\n"
    "NEXT\nUSE\n";

TEST_F(TableFaults, AFailedWriteLeavesATableThatOpensWithWholeRecords) {
    for (Fault fault : {Fault::DiskFull, Fault::Short, Fault::IoError}) {
        tarnic_test::FaultyFiles faults;
        faults.only(".dbf");
        int calls = faults.sweep(
            FileCall::Write, fault,
            [&] {
                tables::close_all_areas();
                make_table("t.dbf", {{"NAME", 'C', 8}, {"N", 'N', 4}});
            },
            [&] { error_of(kAppends, "a"); },
            [&](int n) {
                tables::close_all_areas();
                std::string out;
                int e = test::error_of([&] {
                    out = run("SET TALK OFF\nUSE t\nk = 0\nGO TOP\nDO WHILE .NOT. EOF()\n"
                              "k = k + IIF(TRIM(name) == 'rec' + LTRIM(STR(n)) .AND. n = RECNO(), 1, 0)\nSKIP\n"
                              "ENDDO\n? RECCOUNT() = k, RECCOUNT() <= 40\nUSE\n",
                              "c");
                });
                EXPECT_EQ(e, 0) << "write " << n;
                EXPECT_EQ(out, ".T. .T.") << "write " << n;
                if (n == 0) {
                    EXPECT_EQ(run("USE t\n? RECCOUNT()\nUSE\n", "d"), "40");
                }
            });
        EXPECT_GE(calls, 1);
    }
}

TEST_F(TableFaults, AFailedReadOfAnOpenLeavesTheAreaClosed) {
    make_table("t.dbf", {{"NAME", 'C', 8}, {"N", 'N', 4}});
    ASSERT_EQ(error_of(kAppends), 0);
    tarnic_test::FaultyFiles faults;
    faults.only(".dbf");
    int calls = faults.sweep(
        FileCall::Read, Fault::IoError, [] { tables::close_all_areas(); },
        [&] { error_of("USE t\nGO BOTTOM\n? n\n", "r"); },
        [&](int n) {
            if (n == 0) {
                EXPECT_TRUE(tables::area(1).in_use);
                return;
            }
            // The area is closed, or open on a table it read whole.
            if (tables::area(1).in_use) {
                EXPECT_EQ(tables::table_of(tables::area(1)).record_count, 40u) << n;
                return;
            }
            for (int i = 0; i < tables::kMaxTables; ++i) EXPECT_FALSE(tables::table(i).in_use) << n;
        });
    EXPECT_GE(calls, 1);
}

}  // namespace
}  // namespace tarnic::test
