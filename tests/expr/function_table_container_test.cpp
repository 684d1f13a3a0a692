// The function table over group 7 of the container in the executable.
#include <gtest/gtest.h>

#include "startup/container_fixture.h"
#include "expr/function_texts.h"
#include "expr/functions.h"
#include "expr_fixture.h"
#include "startup/resources.h"

namespace tarnic::test {
namespace {

class FunctionTableContainer : public ContainerTest {};

TEST_F(FunctionTableContainer, TableOverTheShippedGroup) {
    ASSERT_TRUE(open_resource_container(TARNIC_EXE));
    EXPECT_EQ(group_string_count(expr::kFunctionGroup), expr::kFunctionGroupSize);
    const auto& texts = group7_texts();
    for (unsigned i = 0; i < texts.size(); ++i)
        EXPECT_EQ(message_text(msg_id(expr::kFunctionGroup, i)), texts[i]) << i;
    expr::init_function_table_from_container();
    close_resource_container();
    // The table keeps its own copy of the texts.
    const expr::FunctionEntry* e = expr::lookup_function("TRAN");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->code, 99);
    EXPECT_EQ(expr::function_name(15), "#");
    expr::init_function_table(group7_texts());
}

}  // namespace
}  // namespace tarnic::test
