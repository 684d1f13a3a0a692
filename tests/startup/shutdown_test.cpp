#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/files.h"
#include "startup/startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace tarnic {
namespace {

TEST(Shutdown, EveryStepRunsLastRegisteredFirstEvenWhenOneFails) {
    std::vector<int> order;
    register_shutdown_step([&] { order.push_back(1); });
    register_shutdown_step([&] { throw std::runtime_error("a file that cannot be closed"); });
    int dropped = register_shutdown_step([&] { order.push_back(99); });
    register_shutdown_step([&] { order.push_back(3); });
    unregister_shutdown_step(dropped);
    // Calls 3, then the step that throws, then 1. The exception has to be swallowed inside the
    // run, or step 1 would be lost.
    run_shutdown_steps();
    EXPECT_EQ(order, (std::vector<int>{3, 1}));
    run_shutdown_steps();  // each step runs once
    EXPECT_EQ(order.size(), 2u);
}

}  // namespace
}  // namespace tarnic

namespace tarnic {
namespace {

TEST(Shutdown, EveryOpenFileIsWrittenBackAndClosed) {
    std::string dir = ::testing::TempDir();
    int before = platform::open_file_count();
    std::vector<int> fds;
    for (int i = 0; i < 3; ++i) {
        std::string name = dir + "tarnic-slot-" + std::to_string(::getpid()) + "-" + std::to_string(i);
        int fd = platform::open_file(name, platform::Access::ReadWrite, platform::kOpenCreate);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(platform::write_file(fd, "abc", 3), 3);
        fds.push_back(fd);
    }
    EXPECT_EQ(platform::open_file_count(), before + 3);
    ASSERT_TRUE(platform::close_file(fds[1]));  // closed by its owner: not closed twice
    EXPECT_EQ(platform::close_all_files(), before + 2);
    // Zero rather than before, since close_all_files takes files opened earlier too.
    EXPECT_EQ(platform::open_file_count(), 0);
    // Checked before another file is opened, because the system hands out freed descriptor numbers
    // again.
    for (int fd : fds) EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    for (int i = 0; i < 3; ++i) {
        std::string name = dir + "tarnic-slot-" + std::to_string(::getpid()) + "-" + std::to_string(i);
        EXPECT_EQ(std::filesystem::file_size(name), 3u);
        std::filesystem::remove(name);
    }
}

}  // namespace
}  // namespace tarnic

#include "support/faulty_files.h"

namespace tarnic {
namespace {

// The workspace files are deleted at shutdown, so they are closed before
// the step that writes back what is still open, and never written back:
// that write-back is the dearest thing an empty run would do.
TEST(Shutdown, TheWorkspaceIsClosedOnceAndNotWrittenBack) {
    char tmpl[] = "/tmp/tarnic-quit-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = std::string(tmpl) + "/";
    tarnic_test::FaultyFiles files;
    ASSERT_EQ(the_system().workspace.create(dir), 0);
    register_shutdown_step([] { platform::close_all_files(); });
    files.only(".TMP");
    files.clear();
    run_shutdown_steps();
    EXPECT_EQ(files.count(tarnic_test::FileCall::Sync), 0);
    EXPECT_EQ(files.count(tarnic_test::FileCall::Close), 2);
    EXPECT_FALSE(the_system().workspace.open());
    EXPECT_TRUE(std::filesystem::is_empty(tmpl));
    std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace tarnic
