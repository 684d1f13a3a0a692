/*
 * Checks that environment_variable tells a variable that is set but empty, giving an empty string,
 * from one that is not set, giving std::nullopt.
 */
#include "platform/host.h"

#include "host_fixture.h"

namespace tarnic_test {

using namespace tarnic::platform;

using Host = HostTest;

TEST_F(Host, EnvironmentVariablesSetEmptyOrNot) {
    env_.set("TARNIC_TEST_VARIABLE", "a value");
    EXPECT_EQ(environment_variable("TARNIC_TEST_VARIABLE"), "a value");
    env_.set("TARNIC_TEST_VARIABLE", "");
    EXPECT_EQ(environment_variable("TARNIC_TEST_VARIABLE"), "");  // set, but empty
    env_.unset("TARNIC_TEST_VARIABLE");
    EXPECT_EQ(environment_variable("TARNIC_TEST_VARIABLE"), std::nullopt);
}

}  // namespace tarnic_test
