// The output positions: ROW(), COL(), PROW() and PCOL().
#include "language/program_fixture.h"
#include "listings/output.h"

namespace tarnic::test {

// The program host installs every module of the system.
using PositionFunctions = ProgramTest;

TEST_F(PositionFunctions, OutputPositions) {
    EXPECT_EQ(run("?? 'abc'\n?? COL(), ROW(), PROW(), PCOL()\n"), "abc 3 0 0 0");
    struct Printer : listings::StringSink {
        int row() const override { return 7; }
    } printer;
    listings::set_output_sink(listings::Stream::Printer, &printer);
    std::string got = run("? PROW()\n", "t2");
    listings::set_output_sink(listings::Stream::Printer, nullptr);
    EXPECT_EQ(got, "7");
}

}  // namespace tarnic::test
