/*
 * Checks the helpers that take host paths directly, without DOS names or drives: copying, size,
 * existence and the handling of path parts. Most of it is about host_copy_file, which must either
 * replace the target whole or leave it as it was, with no ".part" file beside it. The second test
 * repeats the copy while FaultyFiles makes chosen host calls fail.
 */
#include "platform/host_files.h"

#include "host_fixture.h"
#include "support/faulty_files.h"

namespace tarnic_test {

using namespace tarnic::platform;

using HostFiles = HostTest;

TEST_F(HostFiles, CopyReplacesTheTargetWholeAndLeavesNothingBehindOnFailure) {
    touch("exe", std::string(70000, 'x') + "end");
    touch("ov/exe", "older and shorter");
    namespace fs = std::filesystem;
    // Mode 0750, with its execute bits, lets the comparison below show that the copy takes over
    // the source's permissions.
    fs::permissions(path("exe"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    ASSERT_TRUE(host_copy_file(path("exe"), path("ov/exe")));
    EXPECT_EQ(slurp(path("ov/exe")), std::string(70000, 'x') + "end");
    EXPECT_EQ(fs::status(path("ov/exe")).permissions(), fs::status(path("exe")).permissions());
    EXPECT_FALSE(host_exists(path("ov/exe.part")));
    EXPECT_EQ(host_file_size(path("ov/exe")), 70003u);

    EXPECT_FALSE(host_copy_file(path("missing"), path("ov/other")));
    EXPECT_FALSE(host_exists(path("ov/other")));
    EXPECT_FALSE(host_exists(path("ov/other.part")));
    // Missing directories above the target are not created; the copy just fails.
    EXPECT_FALSE(host_copy_file(path("exe"), path("no/such/dir/exe")));
    EXPECT_FALSE(host_file_size(path("missing")).has_value());
}

// Whichever host call fails, the target keeps what it held or gets all of
// the copy, and no part file is left; short transfers still copy it all.
TEST_F(HostFiles, CopyUnderHostFaults) {
    const std::string original = std::string(100000, 'y') + "end";
    touch("exe", original);
    const FileCall calls[] = {FileCall::Open,   FileCall::Read,  FileCall::Write,
                              FileCall::Close,  FileCall::Rename, FileCall::Other, FileCall::Stat};
    FaultyFiles faults;
    for (FileCall call : calls) {
        for (Fault fault : {Fault::IoError, Fault::DiskFull, Fault::Short}) {
            // A short read or write only moves fewer bytes, so the copy must carry on and succeed.
            // For the other calls Fault::Short has to fail the copy like the other faults.
            bool shortened = fault == Fault::Short && (call == FileCall::Read || call == FileCall::Write);
            bool copied = false;
            // The old target is put back for the runs, since a copy that succeeds replaces it. The
            // check gets the number of the call that was hit, 0 meaning that none was.
            int n_calls = faults.sweep(
                call, fault, [this] { touch("ov/exe", "older and shorter"); },
                [&] { copied = host_copy_file(path("exe"), path("ov/exe")); },
                [&](int n) {
                    SCOPED_TRACE(testing::Message() << int(call) << "/" << int(fault) << " at " << n);
                    // Looking at the descriptors and closing the original
                    // (the calls after the first of their kind) cannot spoil
                    // the copy.
                    bool harmless = n > 1 && (call == FileCall::Stat || call == FileCall::Close);
                    if (!harmless) {
                        EXPECT_EQ(copied, n == 0 || shortened);
                    }
                    // This holds for the harmless faults too: whichever result the copy reports,
                    // the target must agree with it.
                    EXPECT_EQ(slurp(path("ov/exe")), copied ? original : "older and shorter");
                    EXPECT_FALSE(host_exists(path("ov/exe.part")));
                });
            // A kind of call that the copy never makes would leave its faults untested without any
            // failure showing.
            EXPECT_GE(n_calls, 1) << int(call);
        }
    }
}

TEST_F(HostFiles, NamesAndSameFile) {
    touch("d/exe");
    EXPECT_EQ(host_file_name(path("d/exe")), "exe");
    EXPECT_EQ(host_parent(path("d/exe")), path("d"));
    EXPECT_EQ(host_join(path("d"), "exe"), path("d/exe"));
    EXPECT_EQ(host_join(path("d") + "/", "exe"), path("d/exe"));
    // The comparison is by the directory reached, not by the text of the path; a path that does
    // not exist is the same as nothing.
    EXPECT_TRUE(host_same_file(path("d"), path("d/../d/.")));
    EXPECT_FALSE(host_same_file(path("d"), root_));
    EXPECT_FALSE(host_same_file(path("d"), path("missing")));
}

}  // namespace tarnic_test
