// The window definitions at the end of the memory listing.
#include "language/program_fixture.h"
#include "startup/console.h"

namespace tarnic::test {
namespace {

using MemoryObjects = ProgramTest;

TEST_F(MemoryObjects, UserWindowsWithTheirCornersAndTheActiveOne) {
    console_open(ConsoleMode::Headless, 25, 80, "");
    run("DEFINE WINDOW small FROM 2,3 TO 6,20\nDEFINE WINDOW wide FROM 12,0 TO 20,79\nACTIVATE WINDOW small\n"
        "LIST MEMORY\n");
    const std::string out = out_.text();
    std::size_t at = out.find("\n\nWindow Definitions");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.substr(at),
              "\n\nWindow Definitions\n\nName         From      To        Size"
              // In the order of the window list; two bytes a cell of the interior.
              "\nWIDE         12,0      20,79     1092 bytes  "
              "\nSMALL        2,3       6,20      96 bytes   ACTIVE"
              "\n\n    2 Windows Defined\n");
    // LIKE lists the variables alone.
    run("LIST MEMORY LIKE x*\n", "t2");
    EXPECT_EQ(out_.text().find("Window Definitions"), std::string::npos);
    console_close();
}

}  // namespace
}  // namespace tarnic::test
