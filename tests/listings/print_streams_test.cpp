// The printer, the alternate file and the device file behind SET, the page
// accounting in the printing variables, ON PAGE and the page ejects.
#include <gtest/gtest.h>

#include <cstdlib>

#include "language/program_fixture.h"
#include "startup/settings.h"

namespace tarnic {
namespace {

// Runs small programs and checks where their output lands: the console text, the printer,
// alternate and device files, and the printing variables that count lines, pages and columns. Most
// programs set the variables they depend on first, then print, then close the file with a bare SET
// ... TO before the test reads it. raw() is for tests where each line feed and carriage return
// counts.
class PrintStreamsTest : public test::ProgramTest {
protected:
    // Runs `source` and gives back the output as it was written.
    std::string raw(const std::string& source) {
        run(source);
        return out_.text();
    }
};

TEST_F(PrintStreamsTest, AlternateFileTakesOutputWhileOn) {
    run("SET ALTERNATE TO alt\nSET ALTERNATE ON\n? 'a'\n?? 'b'\nSET ALTERNATE OFF\n? 'c'\n"
        "SET ALTERNATE ON\n? 'd'\nSET ALTERNATE TO\n? 'e'\n");
    // ? writes its line end before its items, so the file starts with one and does not finish with
    // one. 'c' came while the file was off and 'e' after it was closed. The name given without an
    // extension got .TXT.
    EXPECT_EQ(read("alt.TXT"), "\r\nab\r\nd");
    run("SET ALTERNATE TO alt.TXT ADDITIVE\nSET ALTERNATE ON\n? 'f'\nCLOSE ALTERNATE\n");
    EXPECT_EQ(read("alt.TXT"), "\r\nab\r\nd\r\nf");
    EXPECT_FALSE(settings().alternate);
    // Without ADDITIVE the old contents are replaced.
    run("SET ALTERNATE TO alt\nSET ALTERNATE ON\n? 'new'\nSET ALTERNATE TO\n");
    EXPECT_EQ(read("alt.TXT"), "\r\nnew");
}

TEST_F(PrintStreamsTest, PrinterFileWithMarginOnNonEmptyLinesOnly) {
    run("SET PRINTER TO prt.out\nSET MARGIN TO 5\nSET PRINT ON\n? 'x'\n?\n? 'y'\n?? 'z'\n"
        "SET PRINT OFF\n? 'not printed'\nSET PRINTER TO\n");
    // The margin is written once, before the first item of a line: the bare ? leaves a line with
    // no blanks, and 'z' follows 'y' directly.
    EXPECT_EQ(read("prt.out"), "\r\n     x\r\n\r\n     yz");
    EXPECT_EQ(out_.text().find("not printed") != std::string::npos, true);
}

TEST_F(PrintStreamsTest, PrinterThatCannotOpenIsNotReady) {
    EXPECT_EQ(error_of("SET PRINTER TO no/such/dir/p.out\nSET DEVICE TO PRINTER\nSET PRINT ON\n? 'x'\n"), 406);
    // The failure must leave nothing half switched on: neither printing, nor the printer in force,
    // nor the device routing.
    EXPECT_FALSE(settings().printer);
    EXPECT_FALSE(settings().printer_in_force);
    EXPECT_FALSE(settings().device_printer);
}

TEST_F(PrintStreamsTest, DeviceFileOpensAndCloses) {
    run("SET DEVICE TO FILE dev\nSET DEVICE TO SCREEN\n");
    // The file is created, with .TXT added, although nothing was written to it.
    EXPECT_TRUE(std::filesystem::exists("dev.TXT"));
    EXPECT_TRUE(settings().device_file.empty());
}

TEST_F(PrintStreamsTest, PageAccountingAcrossPages) {
    struct Case {
        const char* source;
        const char* expected;  // _PLINENO _PAGENO _PCOLNO
    } cases[] = {
        {"_PLENGTH = 66\n_PLINENO = 65\n?\n", "0 2 0"},
        {"_PLENGTH = 3\nFOR i = 1 TO 7\n? 'ab'\nNEXT\n", "1 3 2"},
        {"_PLENGTH = 3\n_PSPACING = 2\n? 'abc'\n", "2 1 3"},
        {"_PLENGTH = 3\n_PSPACING = 2\n?\n?\n", "1 2 0"},
        {"_PLENGTH = 0\nFOR i = 1 TO 5\n?\nNEXT\n", "5 1 0"},  // no page length: lines only count
        {"_PLENGTH = 66\n?\n?? 'a' + CHR(9) + 'b'\n", "1 1 9"},
        {"_PLENGTH = 66\n_TABS = '3,6'\n?\n?? 'a' + CHR(9) + 'b' + CHR(9)\n", "1 1 6"},
    };
    for (const Case& c : cases) {
        // The counters are saved in x first, because the ? that prints them moves to a new line
        // itself. The 'R' marks where the result starts.
        run("_PAGENO = 1\n_PLINENO = 0\n_PSPACING = 1\n" + std::string(c.source) + "x = STR(_PLINENO, 3) + STR(_PAGENO, 3) + STR(_PCOLNO, 4)\n"
                                    "? 'R' + x\n");
        std::string out = out_.text();
        std::size_t at = out.rfind('R');
        ASSERT_NE(at, std::string::npos) << c.source;
        EXPECT_EQ(words(out.substr(at + 1)), c.expected) << c.source;
    }
}

TEST_F(PrintStreamsTest, SpacingAndTabsReachTheAlternateFile) {
    run("_PSPACING = 2\nSET ALTERNATE TO alt\nSET ALTERNATE ON\n? 'a' + CHR(9) + 'b'\nSET ALTERNATE TO\n");
    // Double spacing gives two line ends, and the tab is written as seven blanks up to column 8.
    EXPECT_EQ(read("alt.TXT"), "\r\n\r\na       b");
}

TEST_F(PrintStreamsTest, EjectPageLineFeeds) {
    struct Case {
        const char* source;
        int line_feeds;
        const char* after;  // _PLINENO _PAGENO
    } cases[] = {
        {"_PADVANCE = 'LINEFEEDS'\n_PLENGTH = 10\n_PLINENO = 4\n", 6, "0 2"},
        {"_PLENGTH = 10\n_PLINENO = 4\n", 6, "0 2"},  // form feed: the console gets line feeds
        {"_PLENGTH = 20\n_PLINENO = 10\nON PAGE AT LINE 15 ?? 'P'\n", 5, "15 1"},
        {"_PLENGTH = 20\n_PLINENO = 16\nON PAGE AT LINE 15 ?? 'P'\n", 4, "0 2"},
    };
    for (const Case& c : cases) {
        // The brackets enclose just what the eject wrote, so line feeds from other commands are
        // not counted.
        std::string out = raw("_PAGENO = 1\n" + std::string(c.source) + "?? '['\nEJECT PAGE\n?? ']'\n"
                                                      "x = STR(_PLINENO, 3) + STR(_PAGENO, 3)\nON PAGE\n? x\n");
        std::size_t open = out.find('['), close = out.find(']');
        ASSERT_TRUE(open != std::string::npos && close != std::string::npos) << out;
        std::string between = out.substr(open + 1, close - open - 1);
        EXPECT_EQ(std::count(between.begin(), between.end(), '\n'), c.line_feeds) << c.source << between;
        EXPECT_EQ(words(out.substr(close + 1)), c.after) << c.source;
    }
    // The ON PAGE routine ran when its line was reached.
    std::string out = raw("_PLENGTH = 20\n_PLINENO = 10\nON PAGE AT LINE 15 ?? 'P'\nEJECT PAGE\nON PAGE\n");
    EXPECT_EQ(std::count(out.begin(), out.end(), 'P'), 1) << out;
}

TEST_F(PrintStreamsTest, OnPageRunsAtItsLineAndEndsThePage) {
    std::string out = raw("_PLENGTH = 6\nON PAGE AT LINE 4 DO foot\nFOR i = 1 TO 9\n? 'L' + LTRIM(STR(i))\nNEXT\n"
                          "ON PAGE\nRETURN\nPROCEDURE foot\n?? '-' + LTRIM(STR(_PAGENO))\nEJECT PAGE\n");
    EXPECT_EQ(out, "\nL1\nL2\nL3\nL4-1\n\n\nL5\nL6\nL7\nL8-2\n\n\nL9");
}

TEST_F(PrintStreamsTest, PageLengthsThatCouldNeverEndAPageAreRefused) {
    struct Case {
        const char* source;
        int error;
    } cases[] = {
        {"_PLENGTH = 10\nON PAGE AT LINE 10 EJECT PAGE\n", 305},
        {"_PLENGTH = 10\nON PAGE AT LINE 40000 EJECT PAGE\n", 200},
        {"_PLENGTH = 0\nON PAGE AT LINE 5 EJECT PAGE\n", 305},
        {"_PLENGTH = 0\nEJECT PAGE\n", 305},
        {"_PLENGTH = 60\nON PAGE AT LINE 50 ?\n_PLENGTH = 40\nEJECT PAGE\n", 305},
        {"_PLENGTH = 10\nON PAGE AT LINE 5 ?\nON PAGE\nEJECT PAGE\n", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(std::string(c.source) + "ON PAGE\n"), c.error) << c.source;
}

TEST_F(PrintStreamsTest, EjectSendsThePrinterToANewPage) {
    run("SET PRINTER TO prt.out\nEJECT\n_PADVANCE = 'LINEFEEDS'\n_PLENGTH = 66\n_PLINENO = 60\nEJECT\n"
        "SET PRINTER TO\n");
    EXPECT_EQ(read("prt.out"), "\f\r\n\n\n\n\n\n\r");
    EXPECT_FALSE(settings().printer_in_force);
}

TEST_F(PrintStreamsTest, PrintJobCopiesWithTheirCodes) {
    std::string out = raw("_PCOPIES = 3\n_PSCODE = '{ESC}S'\n_PECODE = 'E'\n_PEJECT = 'NONE'\n"
                          "SET PRINTER TO pj.out\nSET PRINT ON\nPRINTJOB\n?? 'body'\nENDPRINTJOB\nSET PRINT OFF\n"
                          "SET PRINTER TO\n_PCOPIES = 1\n");
    // Each of the three copies has its own start and end code; the codes go to the printer, and
    // the console shows the body alone.
    EXPECT_EQ(read("pj.out"), "\x1bSbodyE\x1bSbodyE\x1bSbodyE");
    EXPECT_EQ(out, "bodybodybody");
    // The ejects of the job: BEFORE (the default) and AFTER, on the console
    // as line feeds to the end of the page.
    out = raw("_PEJECT = 'BEFORE'\n_PLENGTH = 4\n_PLINENO = 1\nPRINTJOB\n?? 'x'\nENDPRINTJOB\n_PEJECT = 'AFTER'\n_PLINENO = 1\n"
              "PRINTJOB\n?? 'y'\nENDPRINTJOB\n?? 'z'\n_PEJECT = 'BEFORE'\n");
    EXPECT_EQ(out, "\n\n\n\rxy\n\n\n\rz");
}

TEST_F(PrintStreamsTest, PrintJobPageRangeAndNesting) {
    std::string out = raw("_PBPAGE = 2\n_PEPAGE = 2\n_PLENGTH = 2\n_PEJECT = 'NONE'\nPRINTJOB\n"
                          "FOR i = 1 TO 6\n?? LTRIM(STR(i))\n?\nNEXT\nENDPRINTJOB\n?? 'after'\n");
    // Two lines make a page, so 3 and 4 are page 2, the only page in range. 'after' shows that the
    // range applies only inside the job.
    EXPECT_EQ(out, "3\n4\nafter");
    // A job may not start inside another, even from a called procedure, and an end without a job
    // is an error of its own.
    EXPECT_EQ(error_of("PRINTJOB\nDO inner\nENDPRINTJOB\nPROCEDURE inner\nPRINTJOB\nENDPRINTJOB\n"), 337);
    EXPECT_EQ(error_of("DO inner\nPROCEDURE inner\nENDPRINTJOB\n"), 649);
    // The job that stopped with an error ended with its level.
    EXPECT_EQ(error_of("_PEJECT = 'NONE'\nPRINTJOB\nENDPRINTJOB\n"), 0);
}

// A port mapped to a command that copies what it is given into a file.
TEST_F(PrintStreamsTest, PortMappedToACommandPrintsWholePages) {
    std::string target = (dir_ / "copied.prn").string();
    const char* old = std::getenv("TARNIC_LPT2");
    // Copied before setenv, which may invalidate the pointer that getenv returned. The variable
    // belongs to the whole process and is put back after the run.
    std::string saved = old ? old : "";
    setenv("TARNIC_LPT2", ("|cat > '" + target + "'").c_str(), 1);
    run("_PLENGTH = 5\nON PAGE AT LINE 4 EJECT PAGE\nSET PRINTER TO LPT2\nSET PRINT ON\nSET CONSOLE OFF\n"
        "FOR i = 1 TO 12\n? 'line ' + LTRIM(STR(i))\nNEXT\nSET CONSOLE ON\nSET PRINT OFF\nON PAGE\n"
        "SET PRINTER TO\n");
    if (old) setenv("TARNIC_LPT2", saved.c_str(), 1);
    else unsetenv("TARNIC_LPT2");
    std::string expected;
    int line = 0;
    for (int i = 1; i <= 12; ++i) {
        expected += "\r\nline " + std::to_string(i);
        // Before the line after the fourth of a page, the page ends.
        if (++line == 4 && i < 12) {
            expected += "\r\n";
            line = 0;
        }
    }
    EXPECT_EQ(read("copied.prn"), expected);
}

}  // namespace
}  // namespace tarnic
