// Every test runs in a fresh system state, as if it were the first test of
// its process: the state is made before the test's fixture and taken down
// after it, giving back the state that was current before.
#include <gtest/gtest.h>

#include <memory>

#include "startup/system_state.h"

namespace tarnic::test {
namespace {

class FreshState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { state_ = std::make_unique<SystemState>(); }
    void OnTestEnd(const ::testing::TestInfo&) override { state_.reset(); }
    std::unique_ptr<SystemState> state_;
};

// Registered before gtest's main runs the tests.
const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshState);
    return true;
}();

}  // namespace
}  // namespace tarnic::test
