/*
 * Runs the DOS-style file calls against a real host directory. The fixture maps drive D: to root_
 * and makes it the current directory, so "D:\\Work.Dat" and plain "work.dat" reach one file, and
 * slurp(path(...)) then checks the result from the host side. A failing call returns -1 or false
 * and leaves its number in last_error(), which the tests read before making another file call.
 * Descriptors are plain ints, so each test closes what it opened.
 */
#include "platform/files.h"

#include <cerrno>
#include <set>

#include "host_fixture.h"
#include "language/error_numbers.h"
#include "platform/paths.h"

using namespace tarnic::platform;
namespace err = tarnic::err;

namespace {

class Files : public tarnic_test::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        env_.set("TARNIC_DRIVE_D", root_);
        // Names without a drive or directory resolve against the host's current directory, so it
        // has to be the one D: stands for. A fatal failure in SetUp keeps the test body from
        // running, so no test works in some other directory.
        ASSERT_EQ(chdir(root_.c_str()), 0);
    }
};

// Case is ignored and the pattern must cover the whole name. '?' takes exactly one character, so
// "CUST?.IDX" refuses both cust.idx and cust12.idx. "c*t.d?f" needs the star to try again: the
// first 't' of CUSTOMER is followed by 'O', not a dot, so the star has to stretch to the 't' of
// "cust".
TEST(Wildcards, MatchTable) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.DBF", "cust.dbf", true},     {"*.DBF", "cust.dbt", false},
        {"*.*", "README", true},         {"*.*", "a.b.c", true},
        {"*", "a.b", true},              {"CUST?.IDX", "cust1.idx", true},
        {"CUST?.IDX", "cust.idx", false}, {"CUST?.IDX", "cust12.idx", false},
        {"c*t.d?f", "CUSTOMER.cust.dbf", true}, {"FOO.*", "foo", true},
        {"FOO.*", "foobar", false},      {"*.", "noext", true},
        {"*.", "has.ext", false},        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYcZ", false},      {"", "", true},
        {"?", "", false},                {"*.TXT", "x.txt~", false},
    };
    for (const auto& c : cases) EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

// The number depends on the operation as well as on errno: EIO gives 702 for Open but 102 for
// Create and 104 for Read. An errno of 0 gives 0, no error.
TEST(FileErrors, ErrnoTable) {
    struct Case {
        int err;
        FileOp op;
        int number;
    } cases[] = {
        {ENOENT, FileOp::Open, 120},  {ENOTDIR, FileOp::Open, 120}, {EMFILE, FileOp::Open, 100},
        {ENFILE, FileOp::Create, 100}, {EACCES, FileOp::Open, 705}, {EPERM, FileOp::Delete, 705},
        {EROFS, FileOp::Create, 705}, {EEXIST, FileOp::Create, 121}, {ENOSPC, FileOp::Write, 114},
        {EDQUOT, FileOp::Write, 114}, {EBADF, FileOp::Read, 111},   {ESPIPE, FileOp::Seek, 103},
        {EXDEV, FileOp::Rename, 153}, {ENAMETOOLONG, FileOp::Open, 295}, {EBUSY, FileOp::Open, 702},
        {EIO, FileOp::Open, 702},     {EIO, FileOp::Create, 102},   {EIO, FileOp::Read, 104},
        {EIO, FileOp::Write, 105},    {EIO, FileOp::Close, 112},    {EIO, FileOp::Commit, 157},
        {ENOTEMPTY, FileOp::Directory, 705}, {0, FileOp::Open, 0},
    };
    // The message shows errno but not the operation, so the EIO rows are told apart only by their
    // expected numbers.
    for (const auto& c : cases) EXPECT_EQ(error_for_errno(c.err, c.op), c.number) << "errno " << c.err;
}

TEST_F(Files, ReadWriteSeekTruncateCommit) {
    int fd = open_file("D:\\Work.Dat", Access::ReadWrite, kOpenCreate);
    ASSERT_GE(fd, 0) << last_error();
    EXPECT_EQ(write_file(fd, "hello world", 11), 11);
    // Bytes 11 to 19 are never written; the one byte at offset 20 makes the size 21.
    EXPECT_EQ(write_at(fd, 20, "Z", 1), 1);  // past the end: a hole
    EXPECT_EQ(file_size(fd), 21);
    char buf[32] = {};
    // 32 bytes are asked for, but only 21 - 6 = 15 lie beyond the offset.
    EXPECT_EQ(read_at(fd, 6, buf, 32), 15);  // short only at the end
    EXPECT_EQ(std::string(buf, 5), "world");
    // 21 - 5 = 16, which leaves five bytes to read, the 'Z' at offset 20 being the last of them.
    EXPECT_EQ(seek_file(fd, -5, Whence::End), 16);
    EXPECT_EQ(read_file(fd, buf, 10), 5);
    EXPECT_EQ(buf[4], 'Z');
    EXPECT_EQ(seek_file(fd, -1, Whence::Begin), -1);
    EXPECT_EQ(last_error(), err::ILLEGAL_SEEK_OFFSET);
    // Reading wholly past the end gives 0 bytes and is no error, unlike the seek before the start.
    EXPECT_EQ(read_at(fd, 100, buf, 4), 0);
    EXPECT_TRUE(truncate_file(fd, 5));
    EXPECT_EQ(file_size(fd), 5);
    EXPECT_TRUE(commit_file(fd));
    EXPECT_TRUE(close_file(fd));
    EXPECT_EQ(slurp(path("Work.Dat")), "hello");
    // Nothing may be opened between the close and this read, or the host could give the same
    // descriptor number out again.
    EXPECT_EQ(read_file(fd, buf, 1), -1);
    EXPECT_EQ(last_error(), err::INVALID_FILE_DESCRIPTOR);

    // Opened again by another spelling, it is the same file.
    fd = open_file("work.dat", Access::Read);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(file_size(fd), 5);
    EXPECT_EQ(write_file(fd, "x", 1), -1);  // opened for reading only
    EXPECT_NE(last_error(), 0);
    close_file(fd);
}

TEST_F(Files, OpenFailuresCarryTheirNumbers) {
    EXPECT_EQ(open_file("D:\\nothere.dbf", Access::Read), -1);
    EXPECT_EQ(last_error(), err::FILE_DOES_NOT_EXIST);
    // kOpenCreate makes the file but not the directories above it, so the failure carries the same
    // number as a missing file.
    EXPECT_EQ(open_file("D:\\nodir\\x.dbf", Access::ReadWrite, kOpenCreate), -1);
    EXPECT_EQ(last_error(), err::FILE_DOES_NOT_EXIST);
    ASSERT_TRUE(make_directory("D:\\Sub"));
    EXPECT_EQ(open_file("D:\\SUB", Access::Read), -1);
    EXPECT_EQ(last_error(), err::FILE_ACCESS_DENIED);
    EXPECT_EQ(open_file("Q:\\x", Access::Read), -1);
    EXPECT_EQ(last_error(), err::BAD_DRIVE_SPECIFIER);

    touch("held.dbf", "precious");
    // The lock lasts until the descriptor is closed and counts for each open, so a second open is
    // refused even within this one process.
    int a = open_file("HELD.DBF", Access::ReadWrite, kOpenDenyOthers);
    ASSERT_GE(a, 0);
    EXPECT_EQ(open_file("held.dbf", Access::Read, kOpenDenyOthers), -1);
    EXPECT_EQ(last_error(), err::FILE_IN_USE_BY_ANOTHER);
    // A create that fails on the lock leaves the holder's data alone.
    EXPECT_EQ(open_file("held.dbf", Access::ReadWrite, kOpenCreate | kOpenDenyOthers), -1);
    EXPECT_EQ(last_error(), err::FILE_IN_USE_BY_ANOTHER);
    EXPECT_EQ(slurp(path("held.dbf")), "precious");
    close_file(a);
    // The call refused above succeeds once the holder is closed, and empties the file. The old
    // contents may be dropped only after the lock is held.
    int b = open_file("held.dbf", Access::ReadWrite, kOpenCreate | kOpenDenyOthers);
    ASSERT_GE(b, 0);
    EXPECT_EQ(file_size(b), 0);
    close_file(b);

    if (geteuid() != 0) {  // permissions do not stop the superuser
        touch("ro.txt", "r");
        ASSERT_TRUE(set_attributes("RO.TXT", kAttrReadOnly));
        EXPECT_EQ(open_file("ro.txt", Access::Write), -1);
        EXPECT_EQ(last_error(), err::FILE_ACCESS_DENIED);
    }
}

TEST_F(Files, TemporaryFilesAreNewAndDistinct) {
    ASSERT_TRUE(make_directory("work"));
    std::set<std::string> names;
    for (int i = 0; i < 25; ++i) {  // back to back, within one timer step
        TempFile t = create_temporary("D:\\WORK\\");
        ASSERT_GE(t.fd, 0) << last_error();
        // Twelve characters follow the directory: eight for the name, the dot and three for the
        // extension.
        ASSERT_EQ(t.name.size(), std::string("D:\\WORK\\").size() + 12) << t.name;
        EXPECT_EQ(t.name.substr(t.name.size() - 4), ".TMP");
        EXPECT_TRUE(names.insert(t.name).second) << t.name;
        EXPECT_TRUE(file_exists(t.name));
        close_file(t.fd);
    }
    // Exclusive creation refuses an existing name.
    const std::string taken = *names.begin();
    // Closing a temporary file does not delete it, so the first name is still taken here.
    EXPECT_EQ(open_file(taken, Access::ReadWrite, kOpenCreateNew), -1);
    EXPECT_EQ(last_error(), err::FILE_ALREADY_EXISTS);

    // The missing directory is reported as a failed temporary file, not as FILE_DOES_NOT_EXIST.
    TempFile bad = create_temporary("D:\\NOSUCHDIR\\");
    EXPECT_EQ(bad.fd, -1);
    EXPECT_EQ(last_error(), err::TEMPORARY_FILE_FAILED);
    // With no directory given the name is bare, so the extension starts at index 8.
    TempFile here = create_temporary("", "SRT");
    ASSERT_GE(here.fd, 0);
    EXPECT_EQ(here.name.substr(8), ".SRT");
    close_file(here.fd);
}

TEST_F(Files, DeleteRenameExistsAttributes) {
    touch("Old.txt", "1");
    touch("other.txt", "2");
    EXPECT_TRUE(file_exists("OLD.TXT"));
    EXPECT_FALSE(directory_exists("OLD.TXT"));
    EXPECT_FALSE(rename_file("old.txt", "OTHER.TXT"));  // never overwrites
    EXPECT_EQ(last_error(), err::FILE_ALREADY_EXISTS);
    EXPECT_EQ(slurp(path("other.txt")), "2");
    // Lookup ignores case, so the new name already finds the file itself. The refusal to overwrite
    // must not count that as another file.
    EXPECT_TRUE(rename_file("old.txt", "OLD.TXT"));  // only the case changes
    EXPECT_EQ(slurp(path("OLD.TXT")), "1");
    EXPECT_FALSE(std::filesystem::exists(path("Old.txt")));
    ASSERT_TRUE(make_directory("Dest"));
    EXPECT_TRUE(rename_file("D:\\old.txt", "d:\\DEST\\moved.txt"));
    EXPECT_EQ(slurp(path("Dest/moved.txt")), "1");
    EXPECT_FALSE(rename_file("gone.txt", "x.txt"));
    EXPECT_EQ(last_error(), err::FILE_DOES_NOT_EXIST);

    EXPECT_FALSE(delete_file("dest"));  // a directory
    EXPECT_EQ(last_error(), err::FILE_ACCESS_DENIED);
    EXPECT_TRUE(delete_file("DEST\\MOVED.TXT"));
    EXPECT_FALSE(file_exists("dest\\moved.txt"));
    EXPECT_FALSE(delete_file("dest\\moved.txt"));
    EXPECT_EQ(last_error(), err::FILE_DOES_NOT_EXIST);
    // The directory has to be empty by now, which is why moved.txt is deleted first.
    EXPECT_TRUE(remove_directory("DEST"));
    EXPECT_FALSE(directory_exists("dest"));

    auto info = file_info("OTHER.TXT");
    ASSERT_TRUE(info.has_value());
    // The entry comes back in its spelling on disk, not as it was asked for.
    EXPECT_EQ(info->name, "other.txt");
    EXPECT_EQ(info->size, 1);
    EXPECT_EQ(info->attributes, kAttrArchive);
    ASSERT_TRUE(set_attributes("other.txt", kAttrReadOnly));
    // The archive bit is reported though it was not in the value set; setting 0 below clears
    // read-only and still leaves it.
    EXPECT_EQ(get_attributes("other.txt"), kAttrArchive | kAttrReadOnly);
    ASSERT_TRUE(set_attributes("other.txt", 0));
    EXPECT_EQ(get_attributes("other.txt"), kAttrArchive);
    EXPECT_EQ(get_attributes("none"), -1);
    EXPECT_EQ(last_error(), err::FILE_DOES_NOT_EXIST);
    EXPECT_GT(disk_free_space("D:"), 0);
}

TEST_F(Files, FindFirstNext) {
    touch("dir/A.DBF");
    touch("dir/b.dbf");
    touch("dir/c.txt");
    touch("dir/NOEXT");
    touch("dir/.hidden.dbf");
    // A file below it makes Sub.dbf a directory whose name fits the *.dbf patterns.
    touch("dir/Sub.dbf/inner");
    auto list = [](const std::string& pattern, uint8_t mask) {
        std::vector<std::string> out;
        FileFinder f;
        for (bool ok = f.first(pattern, mask); ok; ok = f.next()) out.push_back(f.current().name);
        return out;
    };
    using V = std::vector<std::string>;
    // Results come in byte order, capitals before small letters, so NOEXT precedes b.dbf in the
    // next list. The mask adds directories or hidden entries to the ordinary files; it does not
    // select them alone.
    EXPECT_EQ(list("D:\\DIR\\*.DBF", 0), (V{"A.DBF", "b.dbf"}));
    EXPECT_EQ(list("dir/*.*", 0), (V{"A.DBF", "NOEXT", "b.dbf", "c.txt"}));
    EXPECT_EQ(list("dir/*.dbf", kAttrDirectory), (V{"A.DBF", "Sub.dbf", "b.dbf"}));
    EXPECT_EQ(list("dir/*.dbf", kAttrHidden), (V{".hidden.dbf", "A.DBF", "b.dbf"}));
    EXPECT_EQ(list("DIR\\?.dbf", 0), (V{"A.DBF", "b.dbf"}));
    EXPECT_EQ(list("dir/*.prg", 0), V{});
    EXPECT_EQ(last_error(), err::FILE_DOES_NOT_EXIST);
    EXPECT_EQ(list("nodir/*.*", 0), V{});
    EXPECT_EQ(last_error(), err::FILE_DOES_NOT_EXIST);

    FileFinder f;
    ASSERT_TRUE(f.first("D:\\DIR\\*.txt"));
    // The directory part stays as the pattern spelled it, while the entry names come from the
    // disk.
    EXPECT_EQ(f.directory(), "D:\\DIR\\");
    EXPECT_EQ(f.current().attributes, kAttrArchive);
    EXPECT_FALSE(f.next());
    FileFinder d;
    // A pattern without wildcards works too, and finds a directory only because the mask allows
    // it.
    ASSERT_TRUE(d.first("dir/sub.dbf", kAttrDirectory));
    EXPECT_EQ(d.current().attributes & kAttrDirectory, kAttrDirectory);
}

TEST(HostProcess, SelfExecutableAndFileLimit) {
    std::string exe = self_executable();
    // This ties the test to the name of the test binary. Without a slash rfind gives npos, and
    // npos + 1 wraps to 0, so the whole string is compared.
    EXPECT_EQ(exe.substr(exe.rfind('/') + 1), "tarnic_tests");
    EXPECT_GE(raise_file_limit(255), 255);
}

}  // namespace
