// Files by number: FOPEN, FCREATE, FREAD, FGETS, FWRITE, FPUTS, FSEEK,
// FEOF, FFLUSH, FCHSIZE, FCLOSE and the codes FERROR() gives after them.
#include "tables/table_fixture.h"

#include "language/error_numbers.h"
#include "startup/settings.h"
#include "tables/low_level_files.h"

namespace tarnic::test {
namespace {

class LowLevelFiles : public TableTest {};

TEST_F(LowLevelFiles, ResultsAndErrorCodes) {
    struct Case {
        const char* file;  // contents of ab.txt ("" : none)
        const char* program;
        const char* expected;
    } cases[] = {
        // A missing file; a success clears what an earlier call left.
        {"", "? FOPEN('none.txt'), FERROR()\n", "-1 2"},
        {"x", "? FOPEN('none.txt')\nh = FOPEN('ab.txt')\n? h > 0, FERROR()\n", "-1 .T. 0"},
        // A file that is open already, by a low-level open or as a table.
        {"x", "h = FOPEN('ab.txt')\n? FOPEN('ab.txt'), FERROR()\n", "-1 5"},
        // Lines with every kind of line end, and 8Dh kept inside one.
        {"ab\r\ncd", "h = FOPEN('ab.txt')\n? FGETS(h), FEOF(h)\n? FGETS(h), FEOF(h)\n", "ab .F. cd .T."},
        {"ab\ncd\n\nef", "h = FOPEN('ab.txt')\n? FGETS(h)+'|'+FGETS(h)+'|'+FGETS(h)+'|'+FGETS(h)\n",
         "ab|cd||ef"},
        {"ab\rcd\n", "h = FOPEN('ab.txt')\n? FGETS(h)+'|'+FGETS(h), FEOF(h)\n", "ab|cd .T."},
        {"a\x8D" "b\r\n", "h = FOPEN('ab.txt')\n? LEN(FGETS(h)), FSEEK(h, 0, 1)\n", "3 5"},
        // A count cuts the line; the rest comes next.
        {"abcdef\r\n", "h = FOPEN('ab.txt')\n? FGETS(h, 4)+'|'+FGETS(h, 4)\n", "abcd|ef"},
        // Reading at the end gets nothing: 31; an empty line is no failure.
        {"ab\r\n\r\n", "h = FOPEN('ab.txt')\nx = FGETS(h)\n? LEN(FGETS(h)), FERROR()\n? LEN(FGETS(h)), FERROR()\n",
         "0 0 0 31"},
        {"abc", "h = FOPEN('ab.txt')\n? FREAD(h, 2), FREAD(h, 5), FERROR()\n? LEN(FREAD(h, 1)), FERROR()\n",
         "ab c 0 0 31"},
        // Ctrl+Z ends the text of a buffered file.
        {"ab\x1A" "cd", "h = FOPEN('ab.txt')\n? FGETS(h), FEOF(h)\n", "ab .T."},
        // Writes: a read-only open writes nothing.
        {"", "h = FCREATE('new.txt')\n? FPUTS(h, 'abc'), FWRITE(h, 'xyz', 2), FERROR()\n", "5 2 0"},
        {"x", "h = FOPEN('ab.txt')\n? FPUTS(h, 'abc'), FERROR(), FWRITE(h, 'a'), FERROR()\n", "0 5 0 5"},
        {"x", "h = FOPEN('ab.txt', 2)\n? FPUTS(h, 'abc'), FSEEK(h, 0, 2), FCHSIZE(h, 2), FSEEK(h, 0, 2)\n",
         "5 5 2 2"},
        // Seeks: before the start leaves the position and sets 25.
        {"abcdef", "h = FOPEN('ab.txt')\n? FSEEK(h, 4), FSEEK(h, -1), FERROR(), FSEEK(h, -3, 1), FERROR()\n",
         "4 4 25 1 0"},
        {"abcdef", "h = FOPEN('ab.txt')\n? FSEEK(h, 0, 2), FSEEK(h, -2, 2), FREAD(h, 9)\n", "6 4 ef"},
        {"abcdef", "h = FOPEN('ab.txt', 2)\n? FCHSIZE(h, 0), FSEEK(h, 0, 2), FEOF(h)\n", "0 0 .T."},
        // Closing the text-merge file sets _TEXT back.
        {"", "h = FCREATE('new.txt')\n_TEXT = h\n? _TEXT = h, FCLOSE(h), _TEXT\n", ".T. .T. -1"},
        // Bad handles: 0, one never opened, one closed, a table's file.
        {"", "? LEN(FREAD(0, 4)), FERROR()\n", "0 6"},
        {"x", "h = FOPEN('ab.txt')\n? FCLOSE(h), FCLOSE(h), FERROR(), FEOF(h), FSEEK(h, 1), FWRITE(h, 'a')\n",
         ".T. .F. 6 .T. 0 0"},
        {"", "USE people\n? FSEEK(1, 0), FERROR(), FGETS(1)+'|', FCHSIZE(1, 0), FERROR(), FFLUSH(1)\n",
         "0 6 | -1 6 .F."},
    };
    for (const Case& c : cases) {
        make_table("people.dbf", {{"NAME", 'C', 10}});
        std::filesystem::remove("ab.txt");
        std::filesystem::remove("new.txt");
        if (*c.file) write("ab.txt", c.file);
        EXPECT_EQ(run(std::string(c.program) + "CLOSE ALL\n"), c.expected) << c.program;
    }
}

TEST_F(LowLevelFiles, WrittenBytesReachTheFile) {
    run("h = FCREATE('out.txt')\n= FPUTS(h, 'one')\n= FWRITE(h, 'twothree', 3)\n= FFLUSH(h)\n= FCLOSE(h)\n");
    EXPECT_EQ(read("out.txt"), "one\r\ntwo");
    // FCREATE cuts an existing file; mode 1 writes over the start.
    run("h = FCREATE('out.txt')\n= FWRITE(h, 'abcd')\n= FCLOSE(h)\nh = FOPEN('out.txt', 1)\n= FWRITE(h, 'X')\n"
        "= FCLOSE(h)\n");
    EXPECT_EQ(read("out.txt"), "Xbcd");
}

TEST_F(LowLevelFiles, NeverFileNumberZero) {
    // With every other file closed the first free number is 0: FOPEN and
    // FCREATE pass it over.
    tables::close_all_areas();
    write("ab.txt", "x");
    EXPECT_EQ(run("? FOPEN('ab.txt'), FCREATE('c.txt')\n"), "1 2");
    tables::close_low_level_files();
}

TEST_F(LowLevelFiles, OnlyReadingSearchesThePath) {
    std::filesystem::create_directory("sub");
    write("sub/far.txt", "far\r\n");
    settings().path = "sub";
    EXPECT_EQ(run("h = FOPEN('far.txt')\n? FGETS(h)\n= FCLOSE(h)\n"
                  "? FOPEN('far.txt', 1), FERROR(), FOPEN('far.txt', 2), FERROR()\n"),
              "far -1 2 -1 2");
    EXPECT_EQ(read("sub/far.txt"), "far\r\n");
}

TEST_F(LowLevelFiles, ArgumentsOfTheWrongKindRaise) {
    write("ab.txt", "x");
    for (const char* call : {"FOPEN('ab.txt', 13)", "FOPEN('ab.txt', 'a')", "FGETS(h, -1)", "FREAD(h, 16777185)",
                             "FWRITE(h, 'a', 'b')", "FSEEK(h, 'a')", "FCHSIZE(h, -1)", "FCREATE('c.txt', 8)"}) {
        EXPECT_EQ(error_of(std::string("h = FOPEN('ab.txt', 2)\nx = ") + call + "\n"), err::INVALID_FUNCTION_ARGUMENT)
            << call;
        tables::close_low_level_files();
    }
}

}  // namespace
}  // namespace tarnic::test
