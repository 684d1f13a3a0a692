#include "platform/host_files.h"

#include "host_fixture.h"

namespace tarnic_test {

using namespace tarnic::platform;

using HostFiles = HostTest;

TEST_F(HostFiles, CopyReplacesTheTargetWholeAndLeavesNothingBehindOnFailure) {
    touch("exe", std::string(70000, 'x') + "end");
    touch("ov/exe", "older and shorter");
    ASSERT_TRUE(host_copy_file(path("exe"), path("ov/exe")));
    EXPECT_EQ(slurp(path("ov/exe")), std::string(70000, 'x') + "end");
    EXPECT_FALSE(host_exists(path("ov/exe.part")));
    EXPECT_EQ(host_file_size(path("ov/exe")), 70003u);

    EXPECT_FALSE(host_copy_file(path("missing"), path("ov/other")));
    EXPECT_FALSE(host_exists(path("ov/other")));
    EXPECT_FALSE(host_exists(path("ov/other.part")));
    EXPECT_FALSE(host_copy_file(path("exe"), path("no/such/dir/exe")));
    EXPECT_FALSE(host_file_size(path("missing")).has_value());
}

TEST_F(HostFiles, NamesAndSameFile) {
    touch("d/exe");
    EXPECT_EQ(host_file_name(path("d/exe")), "exe");
    EXPECT_EQ(host_parent(path("d/exe")), path("d"));
    EXPECT_EQ(host_join(path("d"), "exe"), path("d/exe"));
    EXPECT_EQ(host_join(path("d") + "/", "exe"), path("d/exe"));
    EXPECT_TRUE(host_same_file(path("d"), path("d/../d/.")));
    EXPECT_FALSE(host_same_file(path("d"), root_));
    EXPECT_FALSE(host_same_file(path("d"), path("missing")));
}

}  // namespace tarnic_test
