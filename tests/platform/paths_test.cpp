#include "platform/paths.h"

#include "host_fixture.h"
#include "language/errors.h"
#include "platform/files.h"
#include "support/faulty_files.h"

using namespace tarnic::platform;
namespace err = tarnic::err;

namespace {

class Paths : public tarnic_test::HostTest {
protected:
    void SetUp() override {
        // Must run first: it creates root_ and clears the drive variables, so a mapping of D: made
        // earlier would be lost.
        HostTest::SetUp();
        touch("Data/Cust.DBF", "x");
        touch("Data/notes.txt");
        touch("Data/ab");
        // Differs from the previous name only in case, so the tests need a host file system that
        // tells the two apart.
        touch("Data/AB");
        env_.set("TARNIC_DRIVE_D", root_);
    }
};

TEST_F(Paths, ResolvesExistingEntriesWhateverTheirCase) {
    struct Case {
        const char* dos;
        const char* host;  // below root_
    } cases[] = {
        {"D:\\DATA\\CUST.DBF", "Data/Cust.DBF"},
        {"d:/data/cust.dbf", "Data/Cust.DBF"},
        {"D:\\Data\\Cust.DBF", "Data/Cust.DBF"},
        {"D:\\DATA\\NEW.DBF", "Data/NEW.DBF"},       // created as written
        {"D:\\MISSING\\x.Dbf", "MISSING/x.Dbf"},
        {"D:\\DATA\\..\\DATA\\.\\NOTES.TXT", "Data/notes.txt"},
        {"D:\\..\\..\\DATA", "Data"},                // ".." stops at the root
        {"D:\\DATA\\NOTES.TXT.", "Data/notes.txt"},  // trailing dot: no extension
        {"D:\\DATA\\ab", "Data/ab"},                 // exact name first
        {"D:\\DATA\\Ab", "Data/AB"},                 // else the first in byte order
        {"D:\\DATA\\", "Data"},
    };
    // Each part is matched against the directory found so far. Where nothing matches, the part is
    // kept as written, so D:\DATA\NEW.DBF becomes Data/NEW.DBF with the directory in its real
    // case.
    for (const auto& c : cases) EXPECT_EQ(resolve_path(c.dos), path(c.host)) << c.dos;
}

TEST_F(Paths, CurrentDriveAndDirectoryFollowTheHostDirectory) {
    // Changed behind the library's back on purpose: the current drive and directory must come from
    // the process's working directory.
    ASSERT_EQ(chdir(path("Data").c_str()), 0);
    EXPECT_EQ(current_drive(), 'D');
    EXPECT_EQ(current_directory(), "D:\\Data");
    EXPECT_EQ(resolve_path("cust.dbf"), path("Data/Cust.DBF"));
    // A leading backslash without a drive means the root of the current drive, here root_ and not
    // Data.
    EXPECT_EQ(resolve_path("\\data\\notes.txt"), path("Data/notes.txt"));
    EXPECT_EQ(resolve_path("..\\x"), path("x"));
    EXPECT_EQ(dos_name_of(path("Data/Cust.DBF")), "D:\\Data\\Cust.DBF");
    // A relative host name is taken from the working directory.
    EXPECT_EQ(dos_name_of("notes.txt"), "D:\\Data\\notes.txt");
    EXPECT_EQ(dos_name_of(root_), "D:\\");
    // The result carries the case found on disk, not the one asked for.
    EXPECT_EQ(full_dos_name("CUST.DBF"), "D:\\Data\\Cust.DBF");
    // The round trip gives the same file back.
    EXPECT_EQ(resolve_path(dos_name_of(path("Data/ab"))), path("Data/ab"));

    // Outside every mapping the host root is C:.
    EXPECT_EQ(resolve_path("C:\\"), "/");
    EXPECT_EQ(dos_name_of("/usr/bin"), "C:\\usr\\bin");

    // Leaving D: remembers its directory for drive-relative names.
    ASSERT_TRUE(change_directory("C:\\"));
    EXPECT_EQ(current_drive(), 'C');
    // Without a backslash after the colon the name starts in the directory remembered for D:,
    // which is Data; with one, as in the next check, it starts at the root of D:.
    EXPECT_EQ(resolve_path("D:notes.txt"), path("Data/notes.txt"));
    EXPECT_EQ(resolve_path("D:\\notes.txt"), path("notes.txt"));
    // A bare drive name returns to the remembered directory rather than to the drive's root.
    ASSERT_TRUE(change_directory("D:"));
    EXPECT_EQ(current_directory(), "D:\\Data");
}

TEST_F(Paths, DriveMappings) {
    // Nested mappings: the deepest one names the file.
    env_.set("TARNIC_DRIVE_E", path("Data"));
    EXPECT_EQ(dos_name_of(path("Data/Cust.DBF")), "E:\\Cust.DBF");
    EXPECT_EQ(resolve_path("E:\\cust.dbf"), path("Data/Cust.DBF"));
    EXPECT_EQ(dos_name_of(path("other")), "D:\\other");

    // With C: mapped elsewhere the host root moves to the first free letter.
    env_.set("TARNIC_DRIVE_C", path("c"));
    EXPECT_EQ(resolve_path("C:\\x"), path("c/x"));
    EXPECT_EQ(dos_name_of("/usr"), "F:\\usr");
    EXPECT_TRUE(drive_exists('f'));

    EXPECT_FALSE(drive_exists('Q'));
    EXPECT_FALSE(try_resolve_path("Q:\\X").has_value());
    try {
        resolve_path("Q:\\X");
        FAIL() << "no error raised";
    } catch (const tarnic::TarnicError& e) {
        EXPECT_EQ(e.number(), err::BAD_DRIVE_SPECIFIER);
    }
    try {
        resolve_path(std::string("A\0B", 3));
        FAIL() << "no error raised";
    } catch (const tarnic::TarnicError& e) {
        EXPECT_EQ(e.number(), err::INVALID_PATH);
    }
}

// The drive keeps its colon, the directory its last separator and the extension its dot, so
// joining the parts gives back the exact name. The last dot starts the extension, except in ".."
// and in a name whose only dot comes first.
TEST(PathNames, SplitAndExtensions) {
    struct Case {
        const char* name;
        const char* drive;
        const char* dir;
        const char* base;
        const char* ext;
    } cases[] = {
        {"C:\\DATA\\CUST.DBF", "C:", "\\DATA\\", "CUST", ".DBF"},
        {"cust", "", "", "cust", ""},
        {"a/b.c/d", "", "a/b.c/", "d", ""},
        {"FOO.", "", "", "FOO", "."},
        {"D:x.y.z", "D:", "", "x.y", ".z"},
        {"..\\..", "", "..\\", "..", ""},
        {".profile", "", "", ".profile", ""},
    };
    for (const auto& c : cases) {
        NameParts p = split_name(c.name);
        EXPECT_EQ(p.drive, c.drive) << c.name;
        EXPECT_EQ(p.dir, c.dir) << c.name;
        EXPECT_EQ(p.name, c.base) << c.name;
        EXPECT_EQ(p.ext, c.ext) << c.name;
        EXPECT_EQ(join_name(p), c.name);
    }
    EXPECT_EQ(add_default_extension("cust", "DBF"), "cust.DBF");
    // The dot in the directory a.b does not count as an extension.
    EXPECT_EQ(add_default_extension("c:\\a.b\\cust", "DBF"), "c:\\a.b\\cust.DBF");
    EXPECT_EQ(add_default_extension("cust.txt", "DBF"), "cust.txt");
    // A trailing dot already counts as an extension, so no default is added.
    EXPECT_EQ(add_default_extension("cust.", "DBF"), "cust.");
    EXPECT_EQ(force_extension("C:\\A\\CUST.DBF", "TQT"), "C:\\A\\CUST.TQT");
    EXPECT_EQ(force_extension("prog", "TQX"), "prog.TQX");
    EXPECT_EQ(with_trailing_separator("C:\\WORK"), "C:\\WORK\\");
    // Adding a separator would turn the drive's current directory into its root; likewise the
    // empty name below would become a root.
    EXPECT_EQ(with_trailing_separator("C:"), "C:");
    EXPECT_EQ(with_trailing_separator(""), "");
    EXPECT_EQ(with_trailing_separator("a/"), "a/");
}

TEST_F(Paths, SearchPath) {
    touch("a/readme");
    touch("b/Config.TQ");
    touch("c/config.tq/inner");  // a directory of that name is no match
    ASSERT_EQ(chdir(path("Data").c_str()), 0);
    // The host list is separated by colons and the result by semicolons; the empty entry between
    // the two colons is dropped.
    std::string list = dos_path_list(path("c") + ":" + path("a") + "::" + path("b"));
    EXPECT_EQ(list, "D:\\c;D:\\a;D:\\b");
    // D:\c comes first but holds a directory of that name, so the search goes on to b. The result
    // joins the list entry with the name as asked, not as spelled on disk.
    EXPECT_EQ(find_on_path("config.tq", list), "D:\\b\\config.tq");
    // Commas also separate entries, and the space after one is ignored.
    EXPECT_EQ(find_on_path("config.tq", "D:\\a, D:\\b"), "D:\\b\\config.tq");
    // The working directory is Data, so the name matches there and comes back unchanged, before
    // the list is used.
    EXPECT_EQ(find_on_path("NOTES.TXT", list), "NOTES.TXT");  // found as named first
    EXPECT_FALSE(find_on_path("none.tq", list).has_value());
    EXPECT_FALSE(find_on_path("x\\config.tq", list).has_value());  // a directory part: only as named
}

// While a listing memo lives, several names looked up along the path list
// each directory once, and find what they find without it: the same entry
// whatever its case, the smallest spelling when several match, nothing in a
// directory that does not exist. A directory reached through a link is
// listed once in all.
TEST_F(Paths, ListingMemoListsEachDirectoryOnceForManyNames) {
    touch("a/readme");
    touch("b/Config.TQ");
    touch("b/HELP.dbf");
    touch("b/help.DBF");
    ASSERT_EQ(chdir(path("Data").c_str()), 0);
    ASSERT_EQ(symlink(path("b").c_str(), path("also-b").c_str()), 0);
    std::string list = dos_path_list(path("nowhere") + ":" + path("a") + ":" + path("b") + ":" + path("also-b"));
    const char* names[] = {"CONFIG.TQ", "help.dbf", "none.tq", "README", "config.tq"};
    struct CountingFiles : tarnic_test::FaultyFiles {
        int listed = 0;
        int list_directory(const std::string& dir, std::vector<std::string>& names) override {
            ++listed;
            return FaultyFiles::list_directory(dir, names);
        }
    } files;
    std::vector<std::optional<std::string>> plain, memo;
    std::vector<std::optional<std::string>> hosts;
    for (const char* n : names) plain.push_back(find_on_path(n, list));
    int listings_without = files.listed;
    files.listed = 0;
    {
        ListingMemo listings;
        for (const char* n : names) {
            memo.push_back(find_on_path(n, list));
            if (memo.back()) hosts.push_back(try_resolve_path(*memo.back()));
        }
    }
    int listings_with = files.listed;
    EXPECT_EQ(memo, plain);
    EXPECT_EQ(plain[0], "D:\\b\\CONFIG.TQ");
    EXPECT_FALSE(plain[2].has_value());
    ASSERT_EQ(hosts.size(), 4u);
    EXPECT_EQ(hosts[0], path("b/Config.TQ"));
    EXPECT_EQ(hosts[1], path("b/HELP.dbf"));
    EXPECT_EQ(hosts[2], path("a/readme"));
    EXPECT_GE(listings_without, 3 * 5);
    // Data, a, b (also through its link) and the parent of the missing one,
    // each once.
    EXPECT_LE(listings_with, 4);
    files.listed = 0;
    find_on_path("config.tq", list);  // the memo is gone: listed afresh
    EXPECT_GE(files.listed, 2);
}

}  // namespace
