/*
 * Tests that the platform's file services reach the host through the replaceable object that
 * file_system() returns, and that host failures come back as the error numbers in last_error().
 * Constructing a FaultyFiles puts it in front of the file system in use, and the end of its scope
 * puts the previous one back, so scopes have to nest. A test arms a fault with a kind of call and
 * a call number, runs ordinary file services, then compares results, error numbers and the counts
 * kept by the FaultyFiles. The installed file system is shared state, so one left behind would
 * reach into whatever runs next.
 */
#include "platform/file_system.h"

#include <string>

#include "host_fixture.h"
#include "language/error_numbers.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/faulty_files.h"

using namespace tarnic::platform;
using tarnic_test::Fault;
using tarnic_test::FaultyFiles;
using tarnic_test::FileCall;
namespace err = tarnic::err;

namespace {

class Seam : public tarnic_test::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // The tests open files by bare names such as "t.txt", which resolve against the current
        // directory. The ASSERT in SetUp keeps the test body from running, and so from touching
        // files elsewhere, if the change fails.
        ASSERT_EQ(chdir(root_.c_str()), 0);
    }
};

TEST_F(Seam, AReplacementIsInUseForItsScopeOnly) {
    ASSERT_EQ(&file_system(), &host_file_system());
    {
        FaultyFiles outer;
        EXPECT_EQ(&file_system(), &outer);
        {
            FaultyFiles inner;  // passes its calls on to outer
            EXPECT_EQ(&file_system(), &inner);
            EXPECT_FALSE(file_exists("missing.txt"));
            // One look-up has to show up in both counters: inner sees it first and outer sees it
            // as the call passed on.
            EXPECT_GT(inner.count(FileCall::Stat), 0);
            EXPECT_GT(outer.count(FileCall::Stat), 0);
        }
        EXPECT_EQ(&file_system(), &outer);
    }
    EXPECT_EQ(&file_system(), &host_file_system());
    // Installing null selects the host file system, and the return value is the one that was in
    // use before, here the host itself.
    EXPECT_EQ(install_file_system(nullptr), &host_file_system());
    EXPECT_EQ(&file_system(), &host_file_system());
}

// Each fault at a write, a read and an open comes back as the error of
// the operation, and a short transfer is finished by the next call.
TEST_F(Seam, FaultsBecomeTheSystemsErrors) {
    const std::string text = "0123456789";
    // The error depends on the operation as well as the fault: IoError gives a different number
    // for a write, a read and an open, while DiskFull gives OUT_OF_DISK for both a write and an
    // open.
    struct Case {
        FileCall call;
        Fault fault;
        int error;  // 0: the operation succeeds all the same
    } cases[] = {
        {FileCall::Write, Fault::DiskFull, err::OUT_OF_DISK}, {FileCall::Write, Fault::IoError, err::FILE_WRITE_ERROR},
        {FileCall::Write, Fault::Short, 0},      {FileCall::Read, Fault::IoError, err::FILE_READ_ERROR},
        {FileCall::Read, Fault::Short, 0},       {FileCall::Open, Fault::DiskFull, err::OUT_OF_DISK},
        {FileCall::Open, Fault::IoError, err::CANNOT_CREATE_FILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.call) * 10 + static_cast<int>(c.fault));
        // The ten bytes of text cover all three of "old", so the file ends up equal to text
        // whether or not opening it empties it.
        touch("t.txt", "old");
        FaultyFiles faults;
        faults.fail(c.call, 1, c.fault);
        int fd = open_file("t.txt", Access::ReadWrite, kOpenCreate);
        bool ok = fd >= 0;
        // Each step runs only if the one before succeeded, so last_error() still belongs to the
        // step that failed.
        if (ok) ok = write_file(fd, text.data(), text.size()) == int64_t(text.size());
        std::string back(text.size(), '\0');
        if (ok) ok = read_at(fd, 0, back.data(), back.size()) == int64_t(back.size());
        // Taken before close_file, so that closing cannot affect the value compared below.
        int error = last_error();
        if (fd >= 0) close_file(fd);
        EXPECT_EQ(faults.failed(), 1);
        if (c.error) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, c.error);
        } else {
            EXPECT_TRUE(ok) << last_error();
            EXPECT_EQ(back, text);
            EXPECT_EQ(slurp(path("t.txt")), text);
        }
    }
}

TEST_F(Seam, AWriteThatMovesNothingIsADiskFull) {
    FaultyFiles faults;
    int fd = open_file("one.txt", Access::Write, kOpenCreate);
    ASSERT_GE(fd, 0);
    // Armed for a single byte, a short write has no smaller part to transfer. The service must
    // report this as an error instead of trying again for ever.
    faults.fail(FileCall::Write, 1, Fault::Short);
    EXPECT_EQ(write_file(fd, "x", 1), -1);
    EXPECT_EQ(last_error(), err::OUT_OF_DISK);
    close_file(fd);
}

TEST_F(Seam, CountsFollowTheChosenCallAndFileOnly) {
    touch("a.txt", "aaaa");
    touch("b.dat", "bbbb");
    FaultyFiles faults;
    // The filter ignores case: "B.DAT" selects b.dat, and the three reads of a.txt leave the count
    // at 0.
    faults.only("B.DAT");
    // Call numbers start at 1 and the last argument keeps the fault active from there on. Read 1
    // succeeds, reads 2 and 3 fail, hence a count of 3 with 2 failed. This relies on the reader
    // needing just one read for a four-byte file.
    faults.fail(FileCall::Read, 2, Fault::IoError, true);
    std::string a, b;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(read_whole_file("a.txt", a));
    EXPECT_EQ(faults.count(FileCall::Read), 0);
    EXPECT_TRUE(read_whole_file("b.dat", b));
    EXPECT_EQ(b, "bbbb");
    for (int i = 0; i < 2; ++i) {  // the second read fails, and every later one
        EXPECT_FALSE(read_whole_file("b.dat", b));
        EXPECT_EQ(last_error(), err::FILE_READ_ERROR);
    }
    EXPECT_EQ(faults.count(FileCall::Read), 3);
    EXPECT_EQ(faults.failed(), 2);
    faults.clear();
    EXPECT_TRUE(read_whole_file("b.dat", b));
}

// Every file service of this layer reaches the host through the seam: with
// its kind of call failing, each one fails.
TEST_F(Seam, NoServiceGoesAroundTheSeam) {
    touch("f.txt", "data");
    touch("sub/g.txt");
    // Opened before any fault is armed, and used by the entries below both with and without a
    // FaultyFiles in place.
    int fd = open_file("f.txt", Access::ReadWrite);
    ASSERT_GE(fd, 0);
    char buf[4];
    // Each entry names a kind of call its service cannot do without; finding "F.TXT", for example,
    // means searching the directory for f.txt. An entry runs twice, so it has to leave things
    // ready for the next run: the rename is undone, the new directory removed, the deleted file
    // created again beforehand.
    struct Case {
        const char* what;
        FileCall call;
        std::function<bool()> run;
    } cases[] = {
        {"open", FileCall::Open, [] { int d = open_file("f.txt", Access::Read); return d >= 0 && close_file(d); }},
        {"read", FileCall::Read, [&] { return read_file(fd, buf, 4) >= 0; }},
        {"read_at", FileCall::Read, [&] { return read_at(fd, 0, buf, 4) >= 0; }},
        {"write", FileCall::Write, [&] { return write_file(fd, "d", 1) >= 0; }},
        {"write_at", FileCall::Write, [&] { return write_at(fd, 0, "d", 1) >= 0; }},
        {"seek", FileCall::Seek, [&] { return seek_file(fd, 0) >= 0; }},
        {"size", FileCall::Stat, [&] { return file_size(fd) >= 0; }},
        {"truncate", FileCall::Truncate, [&] { return truncate_file(fd, 4); }},
        {"commit", FileCall::Sync, [&] { return commit_file(fd); }},
        {"duplicate", FileCall::Other, [&] { int d = duplicate_file(fd); return d >= 0 && close_file(d); }},
        {"exists", FileCall::Stat, [] { return file_exists("f.txt"); }},
        {"directory exists", FileCall::Stat, [] { return directory_exists("sub"); }},
        {"info", FileCall::Stat, [] { return file_info("f.txt").has_value(); }},
        {"attributes", FileCall::Other, [] { return set_attributes("f.txt", 0); }},
        {"delete", FileCall::Remove, [this] {
             touch("sub/g.txt");
             return delete_file("sub\\g.txt");
         }},
        {"rename", FileCall::Rename, [] { return rename_file("f.txt", "h.txt") && rename_file("h.txt", "f.txt"); }},
        {"find", FileCall::Directory, [] { return FileFinder().first("*.*"); }},
        {"make directory", FileCall::Directory, [] { return make_directory("new") && remove_directory("new"); }},
        {"change directory", FileCall::Directory, [this] { return change_directory(root_); }},
        {"free space", FileCall::Other, [] { return disk_free_space("f.txt") >= 0; }},
        {"resolution ignoring case", FileCall::Directory, [] { return file_exists("F.TXT"); }},
    };
    for (const auto& c : cases) {
        // The run without a fault shows that the service works here, so the failure below can only
        // be put down to the fault.
        EXPECT_TRUE(c.run()) << c.what << " without a fault";
        FaultyFiles faults;
        faults.fail(c.call, 1, Fault::IoError, true);
        EXPECT_FALSE(c.run()) << c.what;
        // A service that failed for some other reason, without meeting the armed call, would be
        // caught here.
        EXPECT_GT(faults.failed(), 0) << c.what;
    }
    close_file(fd);
    // The printer's and the command processor's look-ups for programs too.
    FaultyFiles faults;
    faults.fail(FileCall::Stat, 1, Fault::IoError, true);
    // Calling host_file_system() directly bypasses the installed replacement. That is why /bin/sh
    // is found through it while the same question put to file_system() meets the Stat fault.
    EXPECT_FALSE(host_file_system().executable("/no/such/program"));
    EXPECT_FALSE(file_system().executable("/bin/sh"));
    EXPECT_TRUE(host_file_system().executable("/bin/sh"));
}

// A sweep tries every read of the whole-file reader: each failing one is
// reported, and every short one still gives all of the file.
TEST_F(Seam, SweepOverTheWholeFileReader) {
    std::string big(100000, 'x');
    // Every seventh byte gets a letter that changes with its position (a, h, o and so on), so
    // pieces put together in the wrong order do not pass as easily as in a plain run of x.
    for (size_t i = 0; i < big.size(); i += 7) big[i] = char('a' + i % 26);
    touch("big.bin", big);
    FaultyFiles faults;
    for (Fault fault : {Fault::IoError, Fault::Short}) {
        std::string got;
        bool ok = false;
        // The sweep works through three callbacks sharing got and ok: one empties got so that
        // bytes of an earlier run cannot pass for a result, one reads the file, and one judges the
        // outcome. A positive n marks a run with a fault; any other run must succeed even for
        // IoError.
        int calls = faults.sweep(
            FileCall::Read, fault, [&] { got.clear(); }, [&] { ok = read_whole_file("big.bin", got); },
            [&](int n) {
                if (n > 0 && fault == Fault::IoError) {
                    EXPECT_FALSE(ok) << n;
                    EXPECT_EQ(last_error(), err::FILE_READ_ERROR) << n;
                } else {
                    EXPECT_TRUE(ok) << n;
                    EXPECT_EQ(got, big) << n;
                }
            });
        // Without a single read the sweep would have tested no fault at all.
        EXPECT_GE(calls, 1);
    }
}

}  // namespace
