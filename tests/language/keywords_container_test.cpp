// The keyword tables over group 6 of the container in the executable.
#include <gtest/gtest.h>

#include "startup/container_fixture.h"
#include "language/keywords.h"
#include "startup/resources.h"
#include "test_keywords.h"

namespace tarnic::test {
namespace {

class KeywordContainer : public ContainerTest {};

TEST_F(KeywordContainer, TablesOverTheShippedGroup) {
    ASSERT_TRUE(open_resource_container(TARNIC_EXE));
    init_keyword_tables_from_container();
    EXPECT_EQ(lookup_verb("DISP"), 23);
    EXPECT_EQ(lookup_verb("\\\\"), 142);
    EXPECT_EQ(lookup_clause_keyword("STRU").code, 985u);
    EXPECT_EQ(lookup_set_keyword("TALK").code, 50u);
    // The group's texts are those of the source file.
    const auto& texts = group6_texts();
    for (unsigned i = 0; i < texts.size(); ++i)
        EXPECT_EQ(message_text(msg_id(6, i)), texts[i]) << i;
    // After a purge pass frees the copy, it is read again.
    mem::purge_all_and_compact();
    EXPECT_EQ(lookup_verb("WENG"), 99);
    close_resource_container();
    use_source_keywords();  // leave the tables usable after the container closes
}

}  // namespace
}  // namespace tarnic::test
