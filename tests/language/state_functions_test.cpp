// The functions that report the running program, the keyboard, positions,
// arrays and SYS(n), run inside programs.
#include "expr/builtins.h"
#include "expr/compiler.h"
#include "expr/dates.h"
#include "expr/host_functions.h"
#include "language/error_numbers.h"
#include "language/program_fixture.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/paths.h"
#include "ui/window_verbs.h"

namespace tarnic::test {

// The program host installs every module of the system.
using StateFunctions = ProgramTest;

// Procedure p declares three parameters but is passed two, so PARAMETERS() must give the number
// passed. Inside f the call chain is T, P, F: PROGRAM(2) names P and PROGRAM(-1) gives the depth,
// 3.
TEST_F(StateFunctions, ProgramNamesLinesAndParameterCounts) {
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
    // LINENO(1) in p is 8 - 6 + 1 = 3, and in f 15 - 13 + 1 = 3. The 2 after .T. is p's own
    // parameter count again, once f, called with one, has returned; the last 0 is the main
    // program's.
    EXPECT_EQ(got, "T 1 P T 2 2 8 3 1 F P 3 3 5 10 .T. 2 0 5");
    // At the Command window nothing runs.
    std::vector<uint8_t> code;
    // STR() with width 2 pads each zero with a blank, so the result is "[] 0 0".
    ASSERT_GT(expr::compile_text("'[' + PROGRAM() + ']' + STR(LINENO(), 2) + STR(PARAMETERS(), 2)", code), 0);
    EXPECT_EQ(std::string(expr::evaluator().evaluate(code).text()), "[] 0 0");
}

TEST_F(StateFunctions, LineNumbersWithoutTheProgramFile) {
    // With the program file a continued line is numbered by its first line;
    // without it, by the last physical line of its record.
    EXPECT_EQ(run("* note\n? LINENO()\n? 'x', ;\n  LINENO()\n"), "2 x 3");
    // Both steps are needed: with the source gone but the program still cached, the second run
    // could reuse what the first one loaded.
    std::filesystem::remove("t.prg");
    prog::clear_program_cache();
    out_.clear();
    host_run("t");
    EXPECT_EQ(words(out_.text()), "2 x 4");
}

TEST_F(StateFunctions, MessageOneGivesTheFailingSourceLine) {
    install_error_reporter();
    // The handler prints the failing statement joined into one line, then its own line number, 6.
    // The final "after" shows that the program goes on with the statement after the failed one.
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

TEST_F(StateFunctions, KeysFromTheTypeahead) {
    // The first mouse key is dropped by the plain INKEY() that returns 66, while the second is
    // taken as 256 because "M" is given. The INKEY() that finds nothing returns 0 but leaves
    // LASTKEY() at 315.
    auto& in = platform::input();
    in.push_key('A');
    in.push_key(kKeyLeftMouse);
    in.push_key('B');
    in.push_key(kKeyLeftMouse);
    in.push_key(static_cast<KeyCode>(kPlainKey | 'C'));
    in.push_key(function_key(1));
    // CHRSAW leaves the key waiting; mouse keys only count with "M"; the
    // PLAIN mark of KEYBOARD is not part of the code.
    EXPECT_EQ(run("? CHRSAW(), INKEY(), LASTKEY(), INKEY(), INKEY(0.1, 'HM'), INKEY(), INKEY(0), INKEY(), CHRSAW()\n"
                  "? LASTKEY()\n"),
              ".T. 65 65 66 256 67 315 0 .F. 315");
    // Waiting with nothing to come ends at once at the end of input.
    EXPECT_EQ(run("? INKEY(0), INKEY(1), CHRSAW(1)\n", "t2"), "0 0 .F.");
}

// Ten hours of a test clock pass at each wait for a key; the key comes
// at the fifth.
class SlowKeySource : public platform::KeySource {
public:
    explicit SlowKeySource(platform::TestClock& clock) : clock_(clock) {}
    std::optional<platform::InputEvent> next_event(int) override {
        // The int64_t factor keeps the product, 3.6e13 nanoseconds, from overflowing an int.
        clock_.advance(int64_t{10} * 3600 * 1000000000);
        if (++calls_ < 5) return std::nullopt;
        // Starting the count again makes every later key take five calls too, so each one comes
        // fifty hours (180000 seconds) after the one before.
        calls_ = 0;
        platform::InputEvent e;
        e.key = 'z';
        return e;
    }

private:
    platform::TestClock& clock_;
    int calls_ = 0;
};

// Time arguments far beyond any real wait wait as long as the clock can
// count, neither overflowing nor wrapping round to a short wait.
TEST_F(StateFunctions, HugeTimeArgumentsWaitLong) {
    platform::TestClock clock;
    platform::ClockSource* old = platform::set_clock_source(&clock);
    // The source holds a reference to the local clock, so it is taken out again before the clock
    // goes out of scope.
    platform::input().set_source(std::make_unique<SlowKeySource>(clock));
    // 236000000 seconds is just over 2^32 ticks.
    std::string got = run("PUBLIC k\n? INKEY(1e20), INKEY(236000000), CHRSAW(1e300), INKEY()\n"
                          "WAIT '' TIMEOUT 1e20 TO k\n? k\n");
    platform::input().set_source(nullptr);
    platform::set_clock_source(old);
    EXPECT_EQ(got, "122 122 .T. 122 z");
}

TEST_F(StateFunctions, FlagsAndFunctionKeyLabels) {
    // A call with an argument returns the setting from before the change: INSMODE(.F.) still gives
    // .T., and only the next call shows .F. Labels count from 0 in groups of twelve, so 11 is F12,
    // 12 is SHIFT+F1 and 47 is the last of the 48; 48 itself gives an empty string.
    EXPECT_EQ(run("? INSMODE(), INSMODE(.F.), INSMODE(), INSMODE(.T.), INSMODE()\n"
                  "? CAPSLOCK(.T.), CAPSLOCK(.F.), NUMLOCK(), NUMLOCK(.T.), NUMLOCK(.F.)\n"
                  "? FKMAX(), FKLABEL(0), FKLABEL(11), FKLABEL(12), FKLABEL(47), '[' + FKLABEL(48) + ']'\n"),
              ".T. .T. .F. .F. .T. .F. .T. .F. .F. .T. 48 F1 F12 SHIFT+F1 ALT+F12 []");
    EXPECT_EQ(error_of("? INSMODE(1)\n", "t2"), err::INVALID_FUNCTION_ARGUMENT);
}

TEST_F(StateFunctions, OutputPositions) {
    EXPECT_EQ(run("?? 'abc'\n?? COL(), ROW(), PROW(), PCOL()\n"), "abc 3 0 0 0");
    // Only row() is overridden, so the 7 can come from nowhere but the sink installed for the
    // printer stream.
    struct Printer : listings::StringSink {
        int row() const override { return 7; }
    } printer;
    listings::set_output_sink(listings::Stream::Printer, &printer);
    std::string got = run("? PROW()\n", "t2");
    // The sink is a local object and must be detached before the test returns.
    listings::set_output_sink(listings::Stream::Printer, nullptr);
    EXPECT_EQ(got, "7");
}

TEST_F(StateFunctions, ArrayFunctions) {
    // ADEL() moves later elements down and leaves .F. in the last: 1 2 3 4 5 becomes 1 3 4 5 .F.
    // AINS() moves them up and puts .F. in the gap. Elements of m are numbered row by row, so (3,
    // 1) is (3 - 1) * 2 + 1 = 5. ASORT() on m moves whole rows; starting at element 2 it sorts by
    // the second column, here descending. A third argument of 2 makes AINS() work on a column.
    std::string got = run(
        "DIMENSION a(5)\n"
        "FOR i = 1 TO 5\n"
        "a(i) = 6 - i\n"
        "ENDFOR\n"
        "? ALEN(@a), ALEN(a, 1), ALEN(a, 2)\n"
        "=ASORT(a)\n"
        "? a(1), a(2), a(5)\n"
        "? ASCAN(a, 4), ASCAN(a, 9), ASCAN(a, 4, 5), ASCAN(a, 'x')\n"
        "=ADEL(a, 2)\n"
        "? a(1), a(2), a(5)\n"
        "=AINS(a, 1)\n"
        "? a(1), a(2), a(3)\n"
        "? ACOPY(a, b), ALEN(b), b(2)\n"
        "? ACOPY(a, b, 2, 2, 4), b(4), b(5)\n"
        "DIMENSION m(3, 2)\n"
        "m(1,1) = 'c'\nm(1,2) = 1\nm(2,1) = 'a'\nm(2,2) = 2\nm(3,1) = 'b'\nm(3,2) = 3\n"
        "? AELEMENT(m, 3, 1), AELEMENT(m, 4), ASUBSCRIPT(m, 6, 1), ASUBSCRIPT(m, 5, 2), ALEN(m, 2)\n"
        "=ASORT(m)\n"
        "? m(1,1), m(1,2), m(3,1), m(3,2)\n"
        "=ASORT(m, 2, -1, 1)\n"
        "? m(1,2), m(2,2), m(3,2)\n"
        "=AINS(m, 2, 2)\n"
        "? m(1,1), m(1,2)\n"
        "=ADEL(m, 1)\n"
        "? m(1,1), m(3,1)\n");
    // ALEN(a, 2) is 0 because a has one dimension. ASCAN(a, 4, 5) is 0 because the search starts
    // behind the match at element 4. The second ACOPY() returns 2, the number copied, and puts
    // a(2) and a(3) into b(4) and b(5).
    EXPECT_EQ(got,
              "5 5 0 1 2 5 4 0 0 0 1 3 .F. .F. 1 3 5 5 1 2 1 3 "
              "5 4 3 1 2 a 2 c 1 3 2 1 b .F. a .F.");
    struct Case {
        const char* source;
        int error;
    } cases[] = {
        {"x = 1\n? ALEN(x)\n", 232},
        {"? ALEN(1 + 2)\n", 232},
        {"DIMENSION a(3)\n? AELEMENT(a, 4)\n", 234},
        {"DIMENSION a(3)\n? AELEMENT(a, 1, 1)\n", 224},
        {"DIMENSION a(3)\n? ASUBSCRIPT(a, 2, 2)\n", 224},
        {"DIMENSION a(3)\n? ADEL(a, 4)\n", 234},
        {"DIMENSION a(3)\n? ALEN(a, 3)\n", 901},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A program name of its own keeps a case from meeting an earlier case's program, and
        // cancel_all() clears away what the error left running.
        EXPECT_EQ(error_of(c.source, "e" + std::to_string(n++)), c.error) << c.source;
        interp::interpreter().cancel_all();
    }
}

TEST_F(StateFunctions, AdirListsMatchingFiles) {
    write("b.txt", "abc");
    write("a.txt", "");
    write("c.dat", "x");
    // The pattern matches whatever the case of the letters, and names come back in upper case. The
    // array gets a row per file and five columns: name, size, date, time and attributes. When
    // nothing matches, ADIR() returns 0 and does not create the array, so TYPE('e') is U.
    EXPECT_EQ(run("n = ADIR(d, '*.TXT')\n"
                  "? n, ALEN(d, 1), ALEN(d, 2), d(1,1), d(2,1), d(2,2), d(1,5), TYPE('d(1,3)'), d(1,3) = DATE()\n"
                  "? LEN(d(1,4)), ADIR(e, '*.none'), TYPE('e')\n"),
              "2 2 5 A.TXT B.TXT 3 ....A D .T. 8 0 U");
}

TEST_F(StateFunctions, SysCodes) {
    EXPECT_EQ(run("? SYS(1)\n"), std::to_string(expr::today()));
    int secs = std::stoi(run("? SYS(2)\n", "t2"));
    // The clock runs on between the program and this check, hence the tolerance of two seconds.
    EXPECT_NEAR(secs, platform::seconds(), 2.0);
    EXPECT_EQ(run("? SYS(5), SYS(6), '[' + SYS(7) + ']', SYS(2001, 'EXACT')\n", "t3"),
              platform::current_drive_name() + " PRN [] OFF");
    // SYS(2003) gives the directory without the closing backslash that CURDIR() has.
    EXPECT_EQ(run("? SYS(2003) + '\\' == CURDIR(), VAL(SYS(2020)) > 0\n", "t4"), ".T. .T.");
    // Two calls in a row must differ, and SYS(2015) names must also rise in string order.
    EXPECT_EQ(run("a = SYS(3)\nb = SYS(3)\nc = SYS(2015)\nd = SYS(2015)\n"
                  "? LEN(a), ISDIGIT(a), a # b, LEN(c), LEFT(c, 1), c < d\n", "t5"),
              "8 .T. .T. 10 _ .T.");
    // Inside a procedure SYS(16) puts "PROCEDURE P" before the file, while SYS(16, 1) asks for the
    // main program and gives the file alone. The file named is T6.TQX with its full path.
    std::string names = run("? SYS(16)\nDO p\nPROCEDURE p\n? SYS(16), SYS(16, 1)\n", "t6");
    std::string file = platform::upper_ascii(platform::full_dos_name("T6.TQX"));
    EXPECT_EQ(names, file + " PROCEDURE P " + file + " " + file);
    EXPECT_EQ(error_of("? SYS(999)\n", "t7"), err::FEATURE_NOT_AVAILABLE);
}

}  // namespace tarnic::test
