// The container builder: the source formats, its build errors, and the
// idempotent append to the executable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "container_fixture.h"
#include "startup/resources.h"

namespace tarnic::test {
namespace {

namespace fs = std::filesystem;

// Runs the container builder as a separate program and judges it by its exit status and the files
// it leaves. Sources lays out a directory of group declarations, message files and templates,
// which a test changes before it calls build. A good result is opened with the resource reader,
// while a refused one must leave no output file. The append test works on a copy of the real
// executable and compares it byte for byte. Callers put their paths in single quotes, since the
// command passes through the shell.
int run_mkres(const std::string& args) {
    std::string cmd = std::string("'") + TARNIC_MKRES + "' " + args + " 2>/dev/null";
    int status = std::system(cmd.c_str());
    // -1 lies outside the exit statuses 0 to 255, so a command that did not end normally cannot
    // pass for an expected result.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A resources directory: groups 0 to 9 of `count` strings, plus files.
struct Sources {
    TempDir dir;
    // The defaults declare ten groups, 0 to 9, which includes the keyword groups 6 and 7 that the
    // reader insists on.
    explicit Sources(unsigned groups = 10, unsigned count = 5) {
        fs::create_directories(dir.file("messages"));
        std::string g;
        for (unsigned i = 0; i < groups; ++i)
            g += "group " + std::to_string(i) + " count " + std::to_string(count) + "\n";
        put("messages/groups.txt", g);
    }
    // Creates the parent directory as well, so a test can name a file under templates/ without
    // preparing it.
    void put(const std::string& name, const std::string& text) {
        fs::create_directories(fs::path(dir.file(name)).parent_path());
        write_bytes(dir.file(name), text);
    }
    int build() { return run_mkres("build '" + dir.path() + "' '" + out() + "'"); }
    std::string out() const { return dir.file("out.bin"); }
};

class Mkres : public ContainerTest {};

TEST_F(Mkres, BuildsTextsEscapesAndTemplates) {
    Sources s;
    s.put("messages/g00-a.txt",
          "# comment\n"
          "\n"
          "  0 \"zero\"   # trailing comment\n"
          "4 \"tab\\there \\\"q\\\" \\\\ \\x41\\a\\r\\n\"\n");
    // A second file for group 0 adds to the first. Indexes 1 and 3 appear in neither and become
    // empty strings.
    s.put("messages/g00-b.txt", "2 \"from a second file\"\n");
    // The source is UTF-8 and the container is code page 437: the three bytes E2 95 94 become the
    // single byte C9. The line also ends in a carriage return and a newline, which must not count
    // as junk after the text.
    s.put("messages/g09-box.txt", "1 \"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xC3\xA9\xE2\x96\x88\"\r\n");
    s.put("templates/000.hex", "# a template\n01 02 ff\n0a\n");
    // The explicit length keeps the leading zero byte, at which a plain C string would already
    // end.
    s.put("templates/001.bin", std::string("\x00\x10raw", 5));
    s.put("templates/README.txt", "not a template\n");
    ASSERT_EQ(s.build(), 0);
    ASSERT_TRUE(open_bytes(read_bytes(s.out())));
    EXPECT_STREQ(resident_text(0), "zero");
    EXPECT_STREQ(resident_text(1), "");
    EXPECT_STREQ(resident_text(2), "from a second file");
    EXPECT_STREQ(resident_text(4), "tab\there \"q\" \\ A\a\r\n");
    EXPECT_STREQ(message_text(msg_id(9, 1)), "\xC9\xCD\xBB \x82\xDB");  // code page 437
    EXPECT_EQ(group_string_count(9), 5u);
    ASSERT_EQ(template_count(), 2u);
    // Template offsets count from the start of the file that was opened, so that file is read here
    // and not the builder's output.
    std::string file = read_bytes(path_);
    EXPECT_EQ(file.substr(template_offset(0), 4), std::string("\x01\x02\xff\x0a", 4));
    EXPECT_EQ(file.substr(template_offset(1), 5), std::string("\x00\x10raw", 5));
}

TEST_F(Mkres, BuildErrors) {
    struct Case {
        const char* name;
        const char* file;
        std::string text;
    };
    // The size limits include a zero byte for each string. A text of 3200 characters in a group of
    // five takes 3205 bytes, above the limit of 3200; group 0 has the lower limit of 1024.
    const Case cases[] = {
        {"duplicate index", "messages/g01-x.txt", "1 \"a\"\n1 \"b\"\n"},
        {"index not below count", "messages/g01-x.txt", "5 \"a\"\n"},
        {"group too large", "messages/g02-x.txt", "0 \"" + std::string(3200, 'x') + "\"\n"},
        {"group 0 too large", "messages/g00-x.txt", "0 \"" + std::string(1024, 'x') + "\"\n"},
        {"group 0 of 76 strings", "messages/groups.txt", "group 0 count 76\n"},
        {"group of 476 strings", "messages/groups.txt", "group 0 count 5\ngroup 1 count 476\n"},
        {"33 groups", "messages/groups.txt", "group 0 count 5\ngroup 32 count 1\n"},
        {"gap in groups", "messages/groups.txt", "group 0 count 5\ngroup 2 count 5\n"},
        {"group not declared", "messages/g10-x.txt", "0 \"a\"\n"},
        {"bad file name", "messages/g1-x.txt", "0 \"a\"\n"},
        {"unknown escape", "messages/g01-x.txt", "0 \"\\q\"\n"},
        {"zero byte", "messages/g01-x.txt", "0 \"\\x00\"\n"},
        {"unterminated", "messages/g01-x.txt", "0 \"abc\n"},
        {"no code page 437 byte", "messages/g01-x.txt", "0 \"\xE2\x82\xAC\"\n"},  // euro sign
        {"junk after the text", "messages/g01-x.txt", "0 \"a\" b\n"},
        {"no index", "messages/g01-x.txt", "\"a\"\n"},
        {"template gap", "templates/001.hex", "00\n"},
        {"template twice", "templates/000.hex", "00\n"},
        {"odd hex digits", "templates/000.hex", "0\n"},
    };
    for (const Case& c : cases) {
        // A new directory for each case, so that neither sources nor output of one case can affect
        // the next.
        Sources s;
        // The clash needs two files with the same number, while a table entry describes one; the
        // other is written here.
        if (std::string(c.name) == "template twice") s.put("templates/000.bin", "x");
        s.put(c.file, c.text);
        EXPECT_EQ(s.build(), 1) << c.name;
        EXPECT_FALSE(fs::exists(s.out())) << c.name;
    }
    // The limits themselves build (a group of 5 strings: one text and four
    // empty ones, each with its zero byte).
    Sources ok;
    ok.put("messages/g02-x.txt", "0 \"" + std::string(3200 - 5, 'x') + "\"\n");
    ok.put("messages/g00-x.txt", "0 \"" + std::string(1024 - 5, 'x') + "\"\n");
    EXPECT_EQ(ok.build(), 0);
    // Status 2 marks a command line without its paths, apart from the 1 for sources that are
    // refused.
    EXPECT_EQ(run_mkres("build"), 2);
}

TEST_F(Mkres, AppendReplacesAnEarlierContainer) {
    // The built executable already carries the container.
    std::string exe = read_bytes(TARNIC_EXE);
    std::string container = read_bytes(TARNIC_CONTAINER);
    ASSERT_GT(exe.size(), container.size());
    EXPECT_EQ(exe.substr(exe.size() - container.size()), container);

    std::string copy = dir_.file("tarnic-copy");
    // The container forms the very end of the executable, so cutting off its length leaves the
    // bare program.
    write_bytes(copy, exe.substr(0, exe.size() - container.size()));
    // Sets the owner's execute permission, which the check after the appends expects to find
    // again.
    fs::permissions(copy, fs::perms::owner_all);
    // Round 0 appends to the bare program, round 1 to a file that already carries the container.
    // Both must give the same bytes, so the second replaces and does not stack.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(run_mkres("append '" + copy + "' '" + std::string(TARNIC_CONTAINER) + "'"), 0);
        EXPECT_EQ(read_bytes(copy), exe) << "round " << round;
    }
    EXPECT_TRUE((fs::status(copy).permissions() & fs::perms::owner_exec) != fs::perms::none);
    ASSERT_TRUE(open_resource_container(copy));
    EXPECT_STREQ(resident_text(42), "Called from - ");

    // A file that is no container is not appended.
    std::string junk = dir_.file("junk");
    write_bytes(junk, "junk");
    EXPECT_EQ(run_mkres("append '" + copy + "' '" + junk + "'"), 1);
    // A refused append leaves its target as it was.
    EXPECT_EQ(read_bytes(copy), exe);
}

}  // namespace
}  // namespace tarnic::test
