// The program workspace with the host failing under it: every failure is
// reported and leaves no temporary file behind.
#include "startup/workspace.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "language/error_numbers.h"
#include "support/faulty_files.h"

namespace tarnic {
namespace {

using tarnic_test::Fault;
using tarnic_test::FaultyFiles;
using tarnic_test::FileCall;

// Only the top level of `dir` is counted; directories themselves add nothing.
int files_in(const std::string& dir) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file();
    return n;
}

TEST(Workspace, FailuresLeaveNothingBehind) {
    char tmpl[] = "/tmp/tarnic-work-XXXXXX";
    // mkdtemp rewrites the X's in place, so `tmpl` must be a writable array; from here on it holds
    // the real directory name.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = std::string(tmpl) + "/";
    struct Sweep {
        FileCall call;
        Fault fault;
        int error;
    } sweeps[] = {
        {FileCall::Open, Fault::DiskFull, err::TEMPORARY_FILE_FAILED},
        {FileCall::Open, Fault::IoError, err::TEMPORARY_FILE_FAILED},
        {FileCall::Truncate, Fault::DiskFull, err::OUT_OF_DISK},
        {FileCall::Truncate, Fault::IoError, err::FILE_WRITE_ERROR},
    };
    FaultyFiles faults;
    for (const Sweep& s : sweeps) {
        ProgramWorkspace w;
        int result = -1;
        int calls = faults.sweep(
            s.call, s.fault, [] {}, [&] { result = w.create(dir); },
            [&](int n) {
                // n is 0 for the clean run, which must succeed; for every other n the n-th call
                // failed and the error of this row is expected.
                EXPECT_EQ(result, n ? s.error : 0) << n;
                EXPECT_EQ(w.open(), result == 0) << n;
                EXPECT_EQ(files_in(dir), result == 0 ? 2 : 0) << n;
                if (result == 0) {
                    EXPECT_EQ(std::filesystem::file_size(w.name(1)), 2048u);
                }
                // The same workspace object serves the whole sweep, so it is closed after each
                // run, failed ones included, before the next create().
                w.close();
                EXPECT_EQ(files_in(dir), 0) << n;
            });
        // Without a single call of this kind only the clean run would be checked, and the row
        // would pass without testing a failure.
        EXPECT_GE(calls, 1);
    }
    std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace tarnic
