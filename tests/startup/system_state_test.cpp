#include <gtest/gtest.h>

#include "expr/functions.h"
#include "language/errors.h"
#include "language/variables.h"
#include "platform/files.h"
#include "startup/settings.h"
#include "startup/system_state.h"

namespace tarnic {
namespace {

// A state made inside another starts from the defaults of every layer and,
// when it ends, gives back the one before with whatever that one held.
TEST(SystemState, AFreshStateIsCurrentForItsLifeAndGivesThePreviousBack) {
    settings().decimals = 5;
    platform::set_last_error(120);
    error_hooks().console = [](const std::string&) {};
    vars::names().intern("OUTER");
    Settings* outer_settings = &settings();
    {
        SystemState fresh;
        EXPECT_NE(&settings(), outer_settings);
        EXPECT_EQ(settings().decimals, Settings().decimals);
        EXPECT_EQ(platform::last_error(), 0);
        EXPECT_FALSE(error_hooks().console);
        EXPECT_EQ(vars::names().find("OUTER"), -1);
        EXPECT_FALSE(expr::function_table_ready());
        settings().decimals = 9;
        platform::set_last_error(102);
    }
    EXPECT_EQ(&settings(), outer_settings);
    EXPECT_EQ(settings().decimals, 5);
    EXPECT_EQ(platform::last_error(), 120);
    EXPECT_TRUE(error_hooks().console);
    EXPECT_GE(vars::names().find("OUTER"), 0);
}

}  // namespace
}  // namespace tarnic
