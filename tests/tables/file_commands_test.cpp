// TYPE, COPY FILE, RENAME, ERASE and DELETE FILE.
#include "tables/table_fixture.h"

#include <sys/stat.h>

#include "language/error_numbers.h"
#include "support/faulty_files.h"

namespace tarnic::test {
namespace {

class FileCommands : public TableTest {};

TEST_F(FileCommands, TypeNumbersEachLine) {
    // The text mixes line ends: CR LF, a bare LF, and a 0x8D that must vanish from the output. The
    // 0x1A ends the text, so "hidden" does not appear.
    write("notes.txt", "one\r\ntwo\n\x8Dthree\r\n\x1Ahidden\n");
    run("SET HEADINGS OFF\nTYPE notes.txt NUMBER\n");
    EXPECT_EQ(out_.text(), "\n      1 one\n      2 two\n      3 three\n");
    run("SET HEADINGS OFF\nTYPE notes.txt TO FILE listed.txt\n");
    // The file gets CR LF before the first line and after each line, also after "two", which ended
    // in a bare LF.
    EXPECT_EQ(read("listed.txt"), "\r\none\r\ntwo\r\nthree\r\n");
    run("SET HEADINGS ON\nTYPE notes.txt\n");
    const std::string heading = out_.text().substr(0, out_.text().find('\n'));
    // The heading is 79 columns wide: the name in upper case at the left, the number right-aligned
    // in columns 74 to 78. So the listing proper starts at offset 79 with a line break.
    EXPECT_EQ(heading.size(), 79u);
    EXPECT_EQ(heading.substr(0, 10), "NOTES.TXT ");
    EXPECT_EQ(heading.substr(74), "    1");
    EXPECT_EQ(out_.text().substr(79), "\none\ntwo\nthree\n");
}

TEST_F(FileCommands, EraseTellsWhatHappened) {
    write("a.txt", "x");
    struct Case {
        const char* program;
        const char* expected;
    } cases[] = {
        {"SET TALK ON\nERASE a.txt\n", "File has been deleted."},
        {"SET TALK ON\nERASE a.txt\n", "File does not exist."},
        {"SET TALK OFF\nERASE a.txt\n", ""},
        {"SET TALK ON\nDELETE FILE a.txt\n", "File does not exist."},
    };
    // The cases run in order on one a.txt: the first deletes it, so the later ones meet a missing
    // file, which gives a message under TALK ON and nothing under TALK OFF.
    for (const Case& c : cases) EXPECT_EQ(run(c.program), c.expected) << c.program;
    EXPECT_FALSE(std::filesystem::exists("a.txt"));

    write("b1.txt", "x");
    write("b2.txt", "x");
    write("c1.txt", "x");
    run("SET TALK OFF\nERASE b?.txt\n");
    EXPECT_FALSE(std::filesystem::exists("b1.txt") || std::filesystem::exists("b2.txt"));
    EXPECT_TRUE(std::filesystem::exists("c1.txt"));
}

TEST_F(FileCommands, RefusalsAndFailuresRaise) {
    make_table("people.dbf", {{"NAME", 'C', 10}});
    make_table("other.dbf", {{"NAME", 'C', 10}});
    write("a.txt", "abc");
    std::filesystem::create_directory("locked");
    write("locked/k.txt", "k");
    // Deleting or renaming needs write permission on the directory, not on the file, so mode 0555
    // makes both fail for an ordinary user.
    chmod("locked", 0555);
    const bool root = geteuid() == 0;  // root deletes in any directory
    struct Case {
        const char* program;
        int error;
    } cases[] = {
        {"USE people\nERASE people.dbf\n", err::FILE_IN_USE},
        {"USE people\nRENAME people TO staff\n", err::FILE_IN_USE},
        {"USE people\nTYPE people.dbf\n", err::FILE_IN_USE},
        {"USE people\nCOPY FILE people.dbf TO p2.dbf\n", err::FILE_IN_USE},
        {"RENAME people TO other\n", err::FILE_ALREADY_EXISTS},
        {"RENAME nobody TO staff\n", err::FILE_DOES_NOT_EXIST},
        {"RENAME people staff\n", err::SYNTAX_ERROR},
        {"TYPE none.txt\n", err::FILE_DOES_NOT_EXIST},
        {"COPY FILE none.txt TO b.txt\n", err::FILE_DOES_NOT_EXIST},
        {"SET SAFETY OFF\nCOPY FILE a.txt TO ./a.txt\n", err::CANNOT_OPEN_FILE},
        {"COPY FILE a.txt TO nodir/b.txt\n", err::CANNOT_OPEN_FILE},
        {"RENAME locked/k.txt TO locked/m.txt\n", root ? 0 : err::FILE_ACCESS_DENIED},
        {"ERASE locked/k.txt\n", root ? 0 : err::FILE_ACCESS_DENIED},
    };
    // As root the RENAME succeeds and k.txt is gone when ERASE runs; that still raises nothing, as
    // a missing file is no error to ERASE.
    for (const Case& c : cases) EXPECT_EQ(error_of(c.program), c.error) << c.program;

    chmod("locked", 0755);
    // The copy onto ./a.txt must be refused before the target is emptied, or these three bytes
    // would be lost.
    EXPECT_EQ(read("a.txt"), "abc");
    EXPECT_TRUE(std::filesystem::exists("people.dbf"));
    EXPECT_TRUE(std::filesystem::exists("other.dbf"));
}

TEST_F(FileCommands, EraseReportsAFileThatStays) {
    write("k.txt", "k");
    tarnic_test::FaultyFiles faults;
    faults.only("k.txt");
    // The first removal of k.txt fails at the host, so the command must raise instead of telling
    // of a deletion.
    faults.fail(tarnic_test::FileCall::Remove, 1, tarnic_test::Fault::IoError);
    EXPECT_NE(error_of("SET TALK ON\nERASE k.txt\n"), 0);
    EXPECT_TRUE(std::filesystem::exists("k.txt"));
}

TEST_F(FileCommands, CopyAndRename) {
    std::string big(200000, 'z');
    big[0] = 'a';
    write("a.txt", big);
    EXPECT_EQ(run("SET TALK ON\nCOPY FILE a.txt TO b.txt\n"), "200000 bytes copied.");
    EXPECT_TRUE(read("b.txt") == big);
    // With SAFETY ON the question's safe answer keeps the target.
    write("c.txt", "keep");
    run("SET SAFETY ON\nCOPY FILE a.txt TO c.txt\n");
    EXPECT_EQ(read("c.txt"), "keep");
    run("SET SAFETY OFF\nSET TALK OFF\nCOPY FILE a.txt TO c.txt\n");
    EXPECT_TRUE(read("c.txt") == big);

    make_table("people.dbf", {{"NAME", 'C', 10}});
    run("RENAME people TO staff\nRENAME c.txt TO d.txt\n");
    // New names are made in upper case, as every file the system names.
    EXPECT_TRUE(std::filesystem::exists("STAFF.DBF"));
    // The source name without extension was taken as people.dbf, and a rename leaves no file under
    // the old name.
    EXPECT_FALSE(std::filesystem::exists("people.dbf"));
    EXPECT_TRUE(read("D.TXT") == big);
}

}  // namespace
}  // namespace tarnic::test
