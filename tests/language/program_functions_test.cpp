// The functions that report the running program: its names, line numbers,
// parameter counts, the failing line and the SYS(n) codes.
#include "expr/compiler.h"
#include "expr/dates.h"
#include "language/error_numbers.h"
#include "language/program_fixture.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/paths.h"

namespace tarnic::test {

// The program host installs every module of the system.
using ProgramFunctions = ProgramTest;

TEST_F(ProgramFunctions, ProgramNamesLinesAndParameterCounts) {
    // Line numbers count physical lines of the file: comments and
    // continuation lines included, a continued line is numbered by its
    // first line; LINENO(1) counts from the PROCEDURE line.
    std::string got = run(
        "? PROGRAM(), LINENO()\n"                                                      // 1
        "* a comment\n"                                                                // 2
        "DO p WITH 1, ;\n"                                                             // 3
        "   2\n"                                                                       // 4
        "? PARAMETERS(), LINENO()\n"                                                   // 5
        "PROCEDURE p\n"                                                                // 6
        "PARAMETERS a, b, c\n"                                                         // 7
        "? PROGRAM(), PROGRAM(1), PROGRAM(-1), PARAMETERS(), LINENO(), LINENO(1)\n"    // 8
        "x = f(5)\n"                                                                   // 9
        "? x, ;\n"                                                                     // 10
        "  LINENO()\n"                                                                 // 11
        "? PROGRAM(3) == '', PARAMETERS()\n"                                           // 12
        "FUNCTION f\n"                                                                 // 13
        "PARAMETERS z\n"                                                               // 14
        "? PARAMETERS(), PROGRAM(), PROGRAM(2), PROGRAM(-1), LINENO(1)\n"              // 15
        "RETURN z\n");                                                                 // 16
    EXPECT_EQ(got, "T 1 P T 2 2 8 3 1 F P 3 3 5 10 .T. 2 0 5");
    // At the Command window nothing runs.
    std::vector<uint8_t> code;
    ASSERT_GT(expr::compile_text("'[' + PROGRAM() + ']' + STR(LINENO(), 2) + STR(PARAMETERS(), 2)", code), 0);
    EXPECT_EQ(std::string(expr::evaluator().evaluate(code).text()), "[] 0 0");
}

TEST_F(ProgramFunctions, LineNumbersWithoutTheProgramFile) {
    // With the program file a continued line is numbered by its first line;
    // without it, by the last physical line of its record.
    EXPECT_EQ(run("* note\n? LINENO()\n? 'x', ;\n  LINENO()\n"), "2 x 3");
    std::filesystem::remove("t.prg");
    prog::clear_program_cache();
    out_.clear();
    host_run("t");
    EXPECT_EQ(words(out_.text()), "2 x 4");
}

TEST_F(ProgramFunctions, MessageOneGivesTheFailingSourceLine) {
    install_error_reporter();
    std::string got = run(
        "ON ERROR DO h\n"
        "x = 1 + ;\n"
        "    'a'\n"
        "? 'after'\n"
        "PROCEDURE h\n"
        "? MESSAGE(1), LINENO()\n");
    uninstall_error_reporter();
    EXPECT_EQ(got, "x = 1 + 'a' 6 after");
}

TEST_F(ProgramFunctions, SysCodes) {
    EXPECT_EQ(run("? SYS(1)\n"), std::to_string(expr::today()));
    int secs = std::stoi(run("? SYS(2)\n", "t2"));
    EXPECT_NEAR(secs, platform::seconds(), 2.0);
    EXPECT_EQ(run("? SYS(5), SYS(6), '[' + SYS(7) + ']', SYS(2001, 'EXACT')\n", "t3"),
              platform::current_drive_name() + " PRN [] OFF");
    EXPECT_EQ(run("? SYS(2003) + '\\' == CURDIR(), VAL(SYS(2020)) > 0\n", "t4"), ".T. .T.");
    EXPECT_EQ(run("a = SYS(3)\nb = SYS(3)\nc = SYS(2015)\nd = SYS(2015)\n"
                  "? LEN(a), ISDIGIT(a), a # b, LEN(c), LEFT(c, 1), c < d\n", "t5"),
              "8 .T. .T. 10 _ .T.");
    std::string names = run("? SYS(16)\nDO p\nPROCEDURE p\n? SYS(16), SYS(16, 1)\n", "t6");
    std::string file = platform::upper_ascii(platform::full_dos_name("T6.TQX"));
    EXPECT_EQ(names, file + " PROCEDURE P " + file + " " + file);
    EXPECT_EQ(error_of("? SYS(999)\n", "t7"), err::FEATURE_NOT_AVAILABLE);
}

}  // namespace tarnic::test
