// The error table: numbers, texts in the container, program-visible numbers.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "startup/container_fixture.h"
#include "language/error_table.h"
#include "startup/format.h"
#include "startup/resources.h"

namespace tarnic::test {
namespace {

class ErrorTable : public ContainerTest {
protected:
    // The container is opened after the base fixture is ready. The message texts are read from it,
    // so a failure to open ends the test here instead of failing on each text.
    void SetUp() override {
        ContainerTest::SetUp();
        ASSERT_TRUE(open_resource_container(TARNIC_EXE));
    }
};

TEST_F(ErrorTable, Entries) {
    struct Case {
        int number;
        const char* text;
        int visible;
        bool fatal;
        // 0 means the id is not checked for this error, only its text.
        MessageId id;
    };
    // Entries 114 and 160 have the same text but differ in the rest: 114 is shown to programs as
    // 56 and is not fatal, while 160 is shown as 1160 and is. A text therefore does not identify
    // an error, and numbers without one of their own are shown as number + 1000, such as 1 as
    // 1001.
    const Case cases[] = {
        {0, "Internal consistency error.", 1000, true, msg_id(10, 0)},
        {1, "Feature not available.", 1001, false, msg_id(10, 1)},
        {7, "Transgressed node found during compaction.", 1007, true, msg_id(10, 7)},
        {12, "OS memory error.", 1012, true, msg_id(10, 12)},
        {100, "Too many files open.", 6, false, msg_id(10, 13)},
        {114, "Out of disk.  Data may be lost.", 56, false, 0},
        {120, "File does not exist.", 1, false, 0},
        {160, "Out of disk.  Data may be lost.", 1160, true, 0},
        {182, "Insufficient memory.", 43, false, msg_id(11, 34)},
        {200, "Syntax error.", 10, false, msg_id(11, 35)},
        {202, "Program too large.", 1202, false, 0},  // ends a compile, not the process
        {233, "Statement not allowed in interactive mode.", 95, false, 0},
        {291, "ASIN() : Out of Range.", 291, false, 0},
        {295, "Invalid path or filename", 202, false, 0},
        {702, "File is in use by another.", 108, false, 0},
        {800, "SQL internal error", 1800, false, msg_id(11, 42)},
        {812, "SQL Statement too long ", 1812, false, 0},
        {834, "SQL Statement too long", 1834, false, 0},
        {850, "SQL No result", 1850, false, msg_id(11, 92)},
        {999, "Function not implemented.", 1999, false, msg_id(14, 63)},
        {98, "Library routine reported an error.", 1098, false, msg_id(14, 64)},
        {99, "Procedure cancelled.", 1099, false, msg_id(14, 65)},
    };
    for (const Case& c : cases) {
        const ErrorInfo* e = find_error(c.number);
        ASSERT_NE(e, nullptr) << c.number;
        EXPECT_EQ(e->number, c.number);
        EXPECT_STREQ(message_text(e->message), c.text) << c.number;
        EXPECT_EQ(program_visible_number(c.number), c.visible) << c.number;
        EXPECT_EQ(error_is_fatal(c.number), c.fatal) << c.number;
        if (c.id) {
            EXPECT_EQ(e->message, c.id) << c.number;
        }
    }
    EXPECT_EQ(find_error(202)->flags, kErrorFlag202);
    EXPECT_EQ(find_error(201)->flags, 0u);
}

// An unknown number is no failure: it is shown as number + 1000, so -1 gives 999, counts as not
// fatal, and falls back to one common message into which the number is formatted. Code that uses
// find_error directly has to handle the null pointer.
TEST_F(ErrorTable, NumbersNotInTheTable) {
    for (int n : {50, 106, 115, 161, 207, 1000, -1}) {
        EXPECT_EQ(find_error(n), nullptr) << n;
        EXPECT_EQ(program_visible_number(n), n + 1000) << n;
        EXPECT_FALSE(error_is_fatal(n));
        EXPECT_EQ(error_message_id(n), kUnknownErrorMessage);
    }
    EXPECT_EQ(format_message(message_text(error_message_id(50)), {50}), "Unknown error code 50");
}

// The table and the texts in groups 10 to 14 agree: every error has a text
// of its own, the slots are used in number order apart from the SQL block
// and errors 98 and 99, and 114 errors have a program-visible number of
// their own.
TEST_F(ErrorTable, WholeTable) {
    auto table = error_table();
    ASSERT_EQ(table.size(), kErrorCount);
    std::set<MessageId> ids;
    int own_numbers = 0;
    for (const ErrorInfo& e : table) {
        // An id holds the group above its low ten bits and the slot within them, so msg_id(10, 13)
        // splits into group 10 and slot 13.
        EXPECT_GE(e.message >> 10, 10u);
        EXPECT_LE(e.message >> 10, 14u);
        EXPECT_LT(e.message & 0x3FF, group_string_count(e.message >> 10));
        EXPECT_STRNE(message_text(e.message), "") << e.number;
        // Even errors with equal wording need slots of their own; a second use of an id makes
        // insert report false.
        EXPECT_TRUE(ids.insert(e.message).second) << e.number;
        // The test is for a difference from number + 1000, so error 291, shown as 291, counts as
        // having its own number.
        if (e.visible != e.number + 1000) ++own_numbers;
        // The address is compared, not the content: find_error has to return the entry of this
        // very table.
        EXPECT_EQ(find_error(e.number), &e);
    }
    EXPECT_EQ(own_numbers, 114);
    // Every slot of groups 10 to 14 is an error's text, except the three
    // slots of the retired numbers.
    unsigned slots = 0;
    for (unsigned g = 10; g <= 14; ++g) slots += group_string_count(g);
    // As no id occurs twice, a surplus of three means that exactly three slots belong to no error.
    // The loop below names them, so a new error text has to come with a table entry or this sum
    // fails.
    EXPECT_EQ(slots, kErrorCount + 3);
    for (MessageId retired : {msg_id(10, 19), msg_id(10, 28), msg_id(11, 31)}) {
        EXPECT_EQ(ids.count(retired), 0u);
        EXPECT_STREQ(message_text(retired), "");
    }
}

}  // namespace
}  // namespace tarnic::test
