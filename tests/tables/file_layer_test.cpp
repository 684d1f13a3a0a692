/*
 * Drives the cached file layer directly and compares three views of a file: what the calls return,
 * the cached segments in its control block, and the bytes on the host's disk. Written data goes
 * into segments in the memory arena and reaches the disk at a flush, a commit, a close or when
 * memory runs short, so tests look at the disk around these points. Injected host faults show how
 * failures are raised and that cached data outlives them. The fixture sets up the host directory,
 * then the arena, then the purge clients, and closes the files before the arena goes.
 */
#include "tables/file_layer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "language/errors.h"
#include "language/module.h"
#include "memory/handles.h"
#include "platform/files.h"
#include "platform/host_fixture.h"
#include "support/faulty_files.h"
#include "tables/tables_state.h"

using namespace tarnic;
using namespace tarnic::tables;
using tarnic_test::FaultyFiles;
using tarnic_test::FileCall;
using tarnic_test::Fault;

namespace {

// Gives the number of the TarnicError that act raises, or 0 when it raises none; other exceptions
// pass through.
int error_of(const std::function<void()>& act) {
    try {
        act();
    } catch (const TarnicError& e) {
        return e.number();
    }
    return 0;
}

// Bytes follow from position and seed, so data read from a wrong place shows. i * 131 alone
// repeats every 256 bytes; i / 509 shifts it: with seed 1, bytes 0 and 256 are both 7 but byte 512
// is 8.
std::string pattern(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + i / 509) & 0xFF);
    return s;
}

class FileLayer : public tarnic_test::HostTest {
protected:
    // The arena size is chosen here, apart from start(), so that SmallArena can set up once with
    // its own size.
    void SetUp() override { start(4u << 20); }
    void start(size_t arena) {
        HostTest::SetUp();
        env_.set("TARNIC_DRIVE_D", root_);
        ASSERT_EQ(chdir(root_.c_str()), 0);
        ASSERT_TRUE(mem::memory_init(arena));
        Module m;
        add_files(m);
        // Through these clients the memory manager asks the cache to give up segments when the
        // arena is short, which the SmallArena tests need.
        for (auto& c : m.purge_clients) mem::register_purge_client(c);
    }
    void TearDown() override {
        // Closing writes dirty segments back from the arena, so it must come before the arena is
        // shut down.
        file_close_all();
        mem::memory_shutdown();
        HostTest::TearDown();
    }
    // A live reference: it follows later changes to the slot's segments. n must be a valid slot,
    // as nothing here checks it.
    const FileControl& control(int n) { return tables_state().files.files[n]; }
    int64_t disk_size(const std::string& rel) { return static_cast<int64_t>(std::filesystem::file_size(path(rel))); }
};

TEST_F(FileLayer, WritesReadsAndKeepsPositionAndSize) {
    int n = file_create("T.DAT");
    std::string data = pattern(200000, 1);
    file_write(n, data.data(), static_cast<uint32_t>(data.size()));
    EXPECT_EQ(file_tell(n), 200000u);
    EXPECT_EQ(file_length(n), 200000u);

    std::string back(data.size(), '\0');
    file_seek(n, 0);
    EXPECT_EQ(file_read(n, back.data(), static_cast<uint32_t>(back.size())), 200000u);
    EXPECT_EQ(back, data);
    EXPECT_EQ(file_tell(n), 200000u);

    // Reads at and past the end give what is there and stop.
    char tail[100];
    EXPECT_EQ(file_read_at(n, 199990, tail, sizeof tail), 10u);
    EXPECT_EQ(std::string(tail, 10), data.substr(199990));
    EXPECT_EQ(file_tell(n), 200000u);
    EXPECT_EQ(file_read(n, tail, sizeof tail), 0u);

    // Overwrite in the middle, across a segment boundary.
    std::string patch = pattern(3000, 9);
    file_write_at(n, 60000, patch.data(), static_cast<uint32_t>(patch.size()));
    data.replace(60000, patch.size(), patch);
    EXPECT_EQ(file_length(n), 200000u);
    file_close(n);
    EXPECT_EQ(slurp(path("T.DAT")), data);

    n = file_open("T.DAT", kFileExclusive);
    EXPECT_EQ(file_length(n), 200000u);
    EXPECT_EQ(file_read_at(n, 60000, back.data(), 3000), 3000u);
    EXPECT_EQ(back.substr(0, 3000), patch);
    file_close(n);
}

TEST_F(FileLayer, ReadPastTheEndLoadsNothing) {
    touch("S.DAT", "abc");
    int n = file_open("S.DAT", 0);
    char b[16];
    uint32_t allocations = mem::memory_stat(5);
    // Offset 3 is the first past the three bytes of the file, so even this read must take no
    // memory and make no segment.
    EXPECT_EQ(file_read_at(n, 3, b, sizeof b), 0u);
    EXPECT_EQ(file_read_at(n, 100000, b, sizeof b), 0u);
    EXPECT_EQ(mem::memory_stat(5), allocations);
    EXPECT_TRUE(control(n).segments.empty());
    file_close(n);
}

TEST_F(FileLayer, WritePastTheEndReachesDiskAtWriteBack) {
    touch("G.DAT", "abc");
    int n = file_open("G.DAT", kFileExclusive);
    file_write_at(n, 1000, "xyz", 3);
    EXPECT_EQ(file_length(n), 1003u);
    // The length counts the cached write at once, 1000 + 3, while the disk keeps its 3 bytes until
    // the flush.
    EXPECT_EQ(disk_size("G.DAT"), 3);
    char b[1003];
    EXPECT_EQ(file_read_at(n, 0, b, sizeof b), 1003u);
    EXPECT_EQ(std::string(b, 3), "abc");
    EXPECT_EQ(std::string(b + 3, 997), std::string(997, '\0'));
    EXPECT_TRUE(file_flush(n));
    EXPECT_EQ(disk_size("G.DAT"), 1003);
    file_close(n);
    std::string disk = slurp(path("G.DAT"));
    EXPECT_EQ(disk.substr(1000), "xyz");
}

TEST_F(FileLayer, PointAndMarkDirtyChangeInPlace) {
    int n = file_create("I.IDX");
    uint8_t* node = file_point(n, 1024, 512);
    ASSERT_NE(node, nullptr);
    std::memset(node, 'N', 512);
    // Without a size the mark covers the whole stretch last pointed to, so the length becomes 1024
    // + 512 = 1536.
    file_mark_dirty(n);
    EXPECT_EQ(file_length(n), 1536u);
    // A stretch that crosses the end of its segment is not given.
    uint32_t end = control(n).segments[control(n).recent].end();
    EXPECT_EQ(file_point(n, end - 10, 20), nullptr);
    uint8_t* rec = file_point(n, 2000, 30);
    ASSERT_NE(rec, nullptr);
    std::memset(rec, 'R', 30);
    // The mark has no offset of its own and goes by the last file_point: 2000 + 30 = 2030.
    file_mark_dirty(n, 30);
    EXPECT_EQ(file_length(n), 2030u);
    file_close(n);
    std::string disk = slurp(path("I.IDX"));
    ASSERT_EQ(disk.size(), 2030u);
    EXPECT_EQ(disk.substr(1024, 512), std::string(512, 'N'));
    EXPECT_EQ(disk.substr(2000), std::string(30, 'R'));
    EXPECT_EQ(disk.substr(0, 1024), std::string(1024, '\0'));
}

TEST_F(FileLayer, ErrorsRaiseByNumberOrReturnUnderNoRaise) {
    EXPECT_EQ(error_of([] { file_open("NONE.DAT", 0); }), err::FILE_DOES_NOT_EXIST);
    EXPECT_EQ(file_open("NONE.DAT", kFileNoRaise), -1);
    EXPECT_EQ(platform::last_error(), err::FILE_DOES_NOT_EXIST);
    // 255 and -1 lie outside the slots and are invalid; 3 is a proper slot with no file in it,
    // hence another error.
    EXPECT_EQ(error_of([] { file_length(255); }), err::INVALID_FILE_DESCRIPTOR);
    EXPECT_EQ(error_of([] { file_length(-1); }), err::INVALID_FILE_DESCRIPTOR);
    EXPECT_EQ(error_of([] { file_length(3); }), err::FILE_NOT_OPEN);
    EXPECT_FALSE(file_in_use(3));

    touch("R.DAT", "read me");
    int r = file_open("R.DAT", kFileReadOnly);
    EXPECT_EQ(error_of([&] { file_write(r, "x", 1); }), err::READ_ONLY_FILE);
    file_set_buffered(r, false);
    EXPECT_EQ(error_of([&] { file_mark_dirty(r); }), err::INVALID_BUFFDIRTY_CALL);
    char b[4];
    EXPECT_EQ(file_read_at(r, 5, b, 4), 2u);  // unbuffered: straight from the file
    file_close(r);

    // Every slot taken.
    std::vector<int> all;
    // Opens for reading only can share one file, so R.DAT serves for all slots. They fill from 0
    // upwards, and one more open is refused.
    for (int i = 0; i < kFileSlots; ++i) all.push_back(file_open("R.DAT", kFileReadOnly));
    EXPECT_EQ(all.back(), kFileSlots - 1);
    EXPECT_EQ(error_of([] { file_open("R.DAT", kFileReadOnly); }), err::TOO_MANY_FILES);
    for (int i : all) file_close(i);
}

TEST_F(FileLayer, TemporaryFilesAreNamedAndDeleted) {
    std::filesystem::create_directories(path("W"));
    int n = file_temp("W\\");
    std::string name = file_name(n);
    ASSERT_GE(name.size(), 12u);
    std::string base = name.substr(name.size() - 12);
    EXPECT_EQ(base.substr(8), ".TMP");
    // The first character that is no digit stands at 8, so the name is eight digits before .TMP.
    EXPECT_EQ(base.find_first_not_of("0123456789"), 8u) << base;
    file_write(n, "data", 4);
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(path("W")), {}), 1);
    file_close(n);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("W")), {}), 0);
    EXPECT_EQ(error_of([] { file_temp("NOSUCH\\"); }), err::TEMPORARY_FILE_FAILED);
}

TEST_F(FileLayer, TruncateToZeroDiscardsWithoutWriting) {
    int n = file_create("Z.DAT");
    std::string data = pattern(5000, 2);
    file_write(n, data.data(), 5000);
    {
        // The scope limits the count to the truncate: 5000 dirty bytes must be dropped, not
        // written first.
        FaultyFiles faulty;
        file_truncate(n, 0);
        EXPECT_EQ(faulty.count(FileCall::Write), 0);
    }
    EXPECT_EQ(file_length(n), 0u);
    EXPECT_TRUE(control(n).segments.empty());
    file_close(n);
    EXPECT_EQ(disk_size("Z.DAT"), 0);

    // A shorter length keeps what lies before it.
    n = file_create("Y.DAT");
    file_write(n, data.data(), 5000);
    file_truncate(n, 1000);
    EXPECT_EQ(file_length(n), 1000u);
    file_close(n);
    EXPECT_EQ(slurp(path("Y.DAT")), data.substr(0, 1000));
}

TEST_F(FileLayer, AdjacentDirtySegmentsGoInOneWrite) {
    struct Case {
        uint32_t second;  // where the second write goes, in segment sizes after the first
        int writes;
    } cases[] = {{1, 1}, {2, 2}};
    for (const Case& c : cases) {
        int n = file_create("J.DAT");
        file_write(n, "a", 1);
        uint32_t size = control(n).segments[0].capacity;
        // With 1 the second segment starts where the first ends and one write carries both; with 2
        // a hole of one segment lies between, so two writes are needed.
        file_write_at(n, size * c.second, "b", 1);
        ASSERT_EQ(control(n).segments.size(), 2u);
        {
            FaultyFiles faulty;
            EXPECT_TRUE(file_flush(n));
            EXPECT_EQ(faulty.count(FileCall::Write), c.writes) << c.second;
        }
        file_close(n);
        std::string disk = slurp(path("J.DAT"));
        ASSERT_EQ(disk.size(), size * c.second + 1);
        EXPECT_EQ(disk.front(), 'a');
        EXPECT_EQ(disk.back(), 'b');
    }
}

TEST_F(FileLayer, OutOfDiskIsRaisedByEveryFailingWrite) {
    int n = file_create("F.DAT");
    file_write(n, "abc", 3);
    FaultyFiles faulty;
    // The last argument keeps every write failing until clear(), so the second flush must raise
    // again rather than take the data as written.
    faulty.fail(FileCall::Write, 1, Fault::DiskFull, true);
    EXPECT_EQ(error_of([&] { file_flush(n); }), err::OUT_OF_DISK);
    EXPECT_EQ(error_of([&] { file_flush(n); }), err::OUT_OF_DISK);
    faulty.clear();
    EXPECT_TRUE(file_flush(n));  // what failed stayed in the cache
    file_close(n);
    EXPECT_EQ(slurp(path("F.DAT")), "abc");

    // The error of the flush in a close comes once the slot is free.
    n = file_create("F.DAT");
    file_write(n, "abc", 3);
    // Without the last argument only the next write fails. The close must still free the slot, or
    // it would stay taken.
    faulty.fail(FileCall::Write, 1, Fault::DiskFull);
    EXPECT_EQ(error_of([&] { file_close(n); }), err::OUT_OF_DISK);
    EXPECT_FALSE(file_in_use(n));

    n = file_create("F.DAT", kFileNoRaise);
    file_write(n, "abc", 3);
    faulty.fail(FileCall::Write, 1, Fault::DiskFull);
    EXPECT_FALSE(file_flush(n));
    EXPECT_EQ(platform::last_error(), err::OUT_OF_DISK);
    file_close(n);
}

TEST_F(FileLayer, IdentityIsTheHostFileNotTheName) {
    touch("A.DBF", "x");
    ASSERT_EQ(::link(path("A.DBF").c_str(), path("B.DBF").c_str()), 0);
    touch("C.DBF", "y");
    int n = file_open("a.dbf", kFileExclusive);
    // A hard link gives one host file two names. The result is the slot plus one, which keeps slot
    // 0 apart from 0 for not open.
    EXPECT_EQ(file_is_open("B.DBF"), n + 1);
    EXPECT_EQ(file_is_open("A.DBF"), n + 1);
    EXPECT_EQ(file_is_open("C.DBF"), 0);
    EXPECT_EQ(file_is_open("NONE.DBF"), 0);
    // A second exclusive open is refused even here.
    EXPECT_EQ(error_of([] { file_open("B.DBF", kFileExclusive); }), err::FILE_IN_USE_BY_ANOTHER);
    file_close(n);
    EXPECT_EQ(file_is_open("A.DBF"), 0);
}

TEST_F(FileLayer, AnotherProcessIsRefusedWhileTheFileIsOpen) {
    touch("L.DBF", "locked");
    // 0: the child opened the file; 1: it was refused as in use by another.
    auto child_open = [](unsigned mode) {
        pid_t pid = fork();
        if (pid == 0) {
            // The child reports through its exit code, so errors must not raise, and _exit keeps
            // it from running the parent's test teardown.
            int m = file_open("L.DBF", mode | kFileNoRaise);
            _exit(m >= 0 ? 0 : platform::last_error() == err::FILE_IN_USE_BY_ANOTHER ? 1 : 2);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    struct Case {
        unsigned held, wanted;
        int result;
    } cases[] = {
        {kFileExclusive, kFileExclusive, 1},
        {kFileExclusive, 0, 1},
        {kFileExclusive | kFileReadOnly, kFileReadOnly, 1},
        {0, kFileExclusive, 1},
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        int n = file_open("L.DBF", c.held);
        EXPECT_EQ(child_open(c.wanted), c.result) << c.held << " " << c.wanted;
        file_close(n);
        // Closing must release the hold. The child's own open ended with its process and leaves
        // nothing behind for the next case.
        EXPECT_EQ(child_open(c.wanted), 0);
    }
    // Files the layer creates are held alone.
    int n = file_create("NEW.DBF");
    file_close(n);
    n = file_open("NEW.DBF", kFileExclusive);
    EXPECT_EQ(error_of([] { file_create("NEW.DBF"); }), err::FILE_IN_USE_BY_ANOTHER);
    file_close(n);
}

TEST_F(FileLayer, TheTwentyFirstSegmentIsCapped) {
    std::string data = pattern(200 * 61440, 3);
    touch("M.DAT", data);
    int n = file_open("M.DAT", kFileExclusive);
    char b[1];
    // Segments far apart, so none grows into the next.
    for (int i = 0; i <= 20; ++i) file_read_at(n, static_cast<uint32_t>(i) * 9 * 61440, b, 1);
    ASSERT_EQ(control(n).segments.size(), 21u);
    // Taken before the next read, which changes the memory in use. It is a 256th of free and
    // cached memory, rounded down to 512: 3000000 gives 11718, then 22 * 512 = 11264.
    uint32_t cap = static_cast<uint32_t>((mem::memory_stat(13) + tables_state().files.total) / 256 / 512 * 512);
    file_read_at(n, 199 * 61440, b, 1);
    EXPECT_EQ(b[0], data[199 * 61440]);
    ASSERT_EQ(control(n).segments.size(), 22u);
    // Segments are listed in file order, so the one just made, far behind the others, is the last.
    EXPECT_LE(control(n).segments.back().capacity, std::max(cap, 512u));
    EXPECT_LT(control(n).segments.back().capacity, control(n).segments.front().capacity);
    file_close(n);
}

// An arena of 256 KB is far smaller than the files written here, so the cache must give segments
// back while a test still writes.
class SmallArena : public FileLayer {
protected:
    void SetUp() override { start(256u << 10); }
};

TEST_F(SmallArena, PurgeWritesDirtyDataBackAndItSurvives) {
    int n = file_create("P.DAT");
    std::string data = pattern(3u << 20, 4);
    for (size_t at = 0; at < data.size(); at += 1000)
        file_write(n, data.data() + at, static_cast<uint32_t>(std::min<size_t>(1000, data.size() - at)));
    EXPECT_LT(tables_state().files.total, 256u << 10);
    EXPECT_GT(disk_size("P.DAT"), 0);  // some went back under pressure
    std::string back(data.size(), '\0');
    EXPECT_EQ(file_read_at(n, 0, back.data(), static_cast<uint32_t>(back.size())), data.size());
    EXPECT_TRUE(back == data);
    file_close(n);
    EXPECT_TRUE(slurp(path("P.DAT")) == data);
}

}  // namespace

namespace {

std::vector<uint32_t> starts_of(const FileControl& f) {
    std::vector<uint32_t> v;
    for (const Segment& s : f.segments) v.push_back(s.start);
    return v;
}

TEST_F(FileLayer, NewSegmentsFitBetweenTheirNeighbours) {
    touch("N.DAT", pattern(400000, 5));
    int n = file_open("N.DAT", kFileExclusive);
    char b[1];
    for (uint32_t at : {0u, 100000u, 250000u}) file_read_at(n, at, b, 1);
    const FileControl& f = control(n);
    // Starts are rounded down to 512: 100000 gives 195 * 512 = 99840 and 250000 gives 488 * 512 =
    // 249856.
    ASSERT_EQ(starts_of(f), (std::vector<uint32_t>{0, 99840, 249856}));
    ASSERT_EQ(f.segments[0].capacity, kLargestSegment);
    // Room for a whole segment below the upper neighbour: it starts lower.
    file_read_at(n, 240000, b, 1);
    EXPECT_EQ(starts_of(f), (std::vector<uint32_t>{0, 99840, 249856 - kLargestSegment, 249856}));
    EXPECT_EQ(f.segments[2].end(), 249856u);
    // Less room than a segment: it fills the gap.
    file_read_at(n, 70000, b, 1);
    EXPECT_EQ(starts_of(f), (std::vector<uint32_t>{0, kLargestSegment, 99840, 249856 - kLargestSegment, 249856}));
    EXPECT_EQ(f.segments[1].end(), 99840u);
    file_close(n);
}

TEST_F(FileLayer, SequentialReadsDoubleTheSegments) {
    // Little free memory makes a small target segment size.
    std::vector<mem::Handle> ballast;
    while (mem::memory_stat(13) > 40000) ballast.push_back(mem::handle_alloc(2048, mem::kLocked));
    std::string data = pattern(300000, 6);
    touch("Q.DAT", data);
    int n = file_open("Q.DAT", kFileExclusive);
    const FileControl& f = control(n);
    std::vector<uint32_t> made;  // the size of each segment as the walk reaches it
    uint32_t last = UINT32_MAX;
    char b[100];
    for (uint32_t at = 0; at < 60000; at += 100) {
        ASSERT_EQ(file_read_at(n, at, b, 100), 100u);
        ASSERT_EQ(std::string(b, 100), data.substr(at, 100));
        const Segment& s = f.segments[f.recent];
        // A new start means the walk has entered another segment. Were the first 2048 bytes, the
        // next would be 4096 and the third, from offset 6144, 8192.
        if (s.start != last) made.push_back(s.capacity);
        last = s.start;
    }
    ASSERT_GE(made.size(), 3u);
    EXPECT_LT(made[0], 20000u);
    EXPECT_EQ(made[1], 2 * made[0]);
    EXPECT_EQ(made[2], 2 * made[1]);
    file_close(n);
    for (mem::Handle h : ballast) mem::handle_free(h);
}

TEST_F(FileLayer, BulkModeTakesLargeSegmentsAndMarksTheOthersFirstToGo) {
    touch("K.DAT", pattern(300000, 7));
    int n = file_open("K.DAT", kFileExclusive);
    char b[1];
    file_read_at(n, 0, b, 1);
    file_set_bulk(n, true);
    file_read_at(n, 200000, b, 1);
    const FileControl& f = control(n);
    ASSERT_EQ(f.segments.size(), 2u);
    EXPECT_EQ(f.segments[1].capacity, kLargestSegment);
    // The byte 13 before the data belongs to the memory block's header, so this offset must follow
    // that layout. The segment made before bulk mode is marked 255, the new one stays 0.
    EXPECT_EQ(static_cast<uint8_t*>(*f.segments[0].data)[-13], 255);
    EXPECT_EQ(static_cast<uint8_t*>(*f.segments[1].data)[-13], 0);
    file_close(n);
}

TEST_F(FileLayer, CommitWritesBackAndSyncs) {
    int n = file_create("C.DAT");
    file_write(n, "abc", 3);
    FaultyFiles faulty;
    file_commit(n);
    EXPECT_EQ(faulty.count(FileCall::Write), 1);
    EXPECT_EQ(faulty.count(FileCall::Sync), 1);
    EXPECT_EQ(slurp(path("C.DAT")), "abc");
    // No new data is waiting now, yet the commit must still sync and raise when that fails.
    faulty.fail(FileCall::Sync, 1, Fault::IoError);
    EXPECT_EQ(error_of([&] { file_commit(n); }), err::CANNOT_UPDATE_FILE);
    file_close(n);
}

TEST_F(FileLayer, WriteOnlyFilesStillCache) {
    touch("O.DAT", "0123456789");
    int n = file_open("O.DAT", kFileWriteOnly | kFileExclusive);
    // Only bytes 4 and 5 change; the rest must survive although the file was opened for writing
    // alone.
    file_write_at(n, 4, "ab", 2);
    file_close(n);
    EXPECT_EQ(slurp(path("O.DAT")), "0123ab6789");
}

TEST_F(SmallArena, AFailedWriteBackUnderPressureIsRaisedAndNothingIsLost) {
    FaultyFiles faulty;
    faulty.only("D.DAT");
    int n = file_create("D.DAT");
    std::string data = pattern(2u << 20, 8);
    faulty.fail(FileCall::Write, 1, Fault::DiskFull, true);
    size_t written = 0;
    int error = 0;
    while (written < data.size() && !error) {
        // The write that raises has still put its 1000 bytes into the cache, so they count as
        // written and must be on disk after the flush.
        error = error_of([&] { file_write(n, data.data() + written, 1000); });
        written += 1000;
    }
    EXPECT_EQ(error, err::OUT_OF_DISK);
    ASSERT_LT(written, data.size());
    faulty.clear();
    EXPECT_TRUE(file_flush(n));
    file_close(n);
    EXPECT_TRUE(slurp(path("D.DAT")) == data.substr(0, written));
}

}  // namespace
