#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "startup/startup.h"

namespace tarnic {
namespace {

TEST(Shutdown, EveryStepRunsLastRegisteredFirstEvenWhenOneFails) {
    std::vector<int> order;
    register_shutdown_step([&] { order.push_back(1); });
    register_shutdown_step([&] { throw std::runtime_error("a file that cannot be closed"); });
    int dropped = register_shutdown_step([&] { order.push_back(99); });
    register_shutdown_step([&] { order.push_back(3); });
    unregister_shutdown_step(dropped);
    run_shutdown_steps();
    EXPECT_EQ(order, (std::vector<int>{3, 1}));
    run_shutdown_steps();  // each step runs once
    EXPECT_EQ(order.size(), 2u);
}

}  // namespace
}  // namespace tarnic
