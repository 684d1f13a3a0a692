// DIR, DISPLAY FILES and LIST FILES: the table listing with counts, dates
// and sizes, the file listing four names a line, the totals, TO FILE, and
// the pause of DIR.
#include <regex>

#include "language/program_fixture.h"
#include "platform/input.h"
#include "startup/console.h"
#include "support/faulty_files.h"

namespace tarnic::test {
namespace {

using tarnic_test::Fault;
using tarnic_test::FaultyFiles;
using tarnic_test::FileCall;

// A file of `size` bytes that begins with `head`.
std::string file_bytes(std::initializer_list<int> head, std::size_t size) {
    std::string s(size, '\0');
    std::size_t i = 0;
    for (int b : head) s[i++] = char(b);
    return s;
}

// The table header bytes: version, year, month, day, count (32 bits).
std::string header(int version, int year, int month, int day, uint32_t count, std::size_t size) {
    return file_bytes({version, year, month, day, int(count & 0xFF), int(count >> 8 & 0xFF), int(count >> 16 & 0xFF),
                       int(count >> 24)},
                      size);
}

class DirectoryListing : public ProgramTest {
protected:
    // The listing without its last line (the free space, which changes as
    // the disk fills), after checking that line's form.
    std::string listing(const std::string& text) {
        static const std::regex free_line("\n *[0-9]+ bytes? remaining on drive\\.\n$");
        std::smatch m;
        EXPECT_TRUE(std::regex_search(text, m, free_line)) << text;
        return m.empty() ? text : text.substr(0, std::size_t(m.position(0)));
    }
};

TEST_F(DirectoryListing, TablesWithCountDateSizeOrWhyNot) {
    write("ABC.DBF", header(0x03, 27, 1, 2, 3, 98));   // two digits: this century
    write("OLD.DBF", header(0xF5, 99, 12, 31, 70000, 65));
    write("NEW.DBF", header(0x83, 125, 6, 30, 0, 40));  // years since 1900
    write("CORV.DBF", file_bytes({0x02, 0x01, 0x10, 7, 4, 88}, 521));
    write("SHORT.DBF", std::string(10, '\x03'));
    write("TEXT.DBF", std::string(40, 'x'));
    write("NOTES.TXT", "not a table");
    out_.clear();
    run("DIR\n");
    EXPECT_EQ(listing(out_.text()),
              "\nDatabase Files    # Records    Last Update    Size"
              "\nABC.DBF                   3    01/02/2027         98"
              "\nCORV.DBF               4097    07/04/1988        521  Corvane II database"
              "\nNEW.DBF                   0    06/30/2025         40"
              "\nOLD.DBF               70000    12/31/1999         65"
              "\nSHORT.DBF     Not a Wen database                10"
              "\nTEXT.DBF      Not a Wen database                40"
              "\n"
              "\n      774 bytes in 6 files.");
    // A skeleton without an extension names tables; the dates follow SET DATE.
    run("SET DATE BRITISH\nDIR a*\n", "t2");
    EXPECT_EQ(listing(out_.text()),
              "\nDatabase Files    # Records    Last Update    Size"
              "\nABC.DBF                   3    02/01/2027         98"
              "\n"
              "\n       98 bytes in 1 file.");
    run("DIR q*\n", "t3");
    EXPECT_EQ(listing(out_.text()),
              "\nDatabase Files    # Records    Last Update    Size"
              "\nNone"
              "\n"
              "\n        0 bytes in 0 files.");
}

// A file that cannot be opened is named with its size, counts as a file
// and adds no bytes.
TEST_F(DirectoryListing, AFileThatCannotBeRead) {
    write("ABC.DBF", header(0x03, 27, 1, 2, 3, 98));
    write("LOCKED.DBF", header(0x03, 27, 1, 2, 3, 200));
    FaultyFiles faults;
    faults.only("LOCKED.DBF");
    faults.fail(FileCall::Open, 1, Fault::IoError);
    run("DIR\n");
    EXPECT_EQ(listing(out_.text()),
              "\nDatabase Files    # Records    Last Update    Size"
              "\nABC.DBF                   3    01/02/2027         98"
              "\nLOCKED.DBF    Can't read file" + std::string(27 - 15 + 9 - 3, ' ') + "200"
              "\n"
              "\n       98 bytes in 2 files.");
}

TEST_F(DirectoryListing, FilesFourNamesALine) {
    for (const char* n : {"A.FMT", "B.FMT", "C.FMT", "D.FMT", "E.FMT"}) write(n, "12");
    write("F.TXT", "1");
    for (const char* line : {"DIR *.FMT\n", "LIST FILES LIKE *.fmt\n", "DISPLAY FILES *.FMT\n"}) {
        run(line);
        EXPECT_EQ(listing(out_.text()),
                  "\nA.FMT              B.FMT              C.FMT              D.FMT              "
                  "\nE.FMT              "
                  "\n"
                  "\n       10 bytes in 5 files.")
            << line;
    }
}

TEST_F(DirectoryListing, ToFileAndTheDriveClause) {
    write("ABC.DBF", header(0x03, 27, 1, 2, 3, 98));
    run("SET MARGIN TO 2\nDIR TO FILE dirlist\n");
    std::string on_screen = out_.text();
    std::string file = read("dirlist.TXT");
    ASSERT_GE(file.size(), 2u);
    EXPECT_EQ(file.substr(0, 2), "  ");
    std::string lines;  // the file's lines end in CR LF
    for (std::size_t i = 2; i < file.size(); ++i)
        if (file[i] != '\r') lines += file[i];
    EXPECT_EQ(lines, on_screen);
    EXPECT_NE(on_screen.find("\nABC.DBF "), std::string::npos);

    // ON names a drive by its first letter; one that does not exist is
    // ignored, and a value that is not a string is refused.
    run("DIR ON 'c' LIKE ab*\n", "t2");
    EXPECT_NE(out_.text().find("\nABC.DBF "), std::string::npos) << out_.text();
    run("DIR ON '?x' LIKE ab*\n", "t4");
    EXPECT_NE(out_.text().find("\nABC.DBF "), std::string::npos) << out_.text();
    EXPECT_EQ(error_of("DIR ON 1\n", "t3"), err::SYNTAX_ERROR);
}

TEST_F(DirectoryListing, DirWaitsAfterEachScreenfulAndListFilesNever) {
    for (int i = 0; i < 30; ++i) write("T" + std::to_string(i) + ".DBF", header(0x03, 27, 1, 1, 0, 32));
    console_open(ConsoleMode::Headless, 25, 80, "");
    platform::input().set_source(platform::ScriptSource::from_labels("x"));
    run("DIR\n");
    EXPECT_NE(out_.text().find("Press any key to continue ..."), std::string::npos);
    EXPECT_NE(out_.text().find("30 files."), std::string::npos);
    run("LIST FILES\n", "t2");
    EXPECT_EQ(out_.text().find("Press any key"), std::string::npos);
    console_close();
}

}  // namespace
}  // namespace tarnic::test
