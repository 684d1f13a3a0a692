// The resource container reader: validation, trailers, message groups,
// the keyword copies and the templates.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "container_fixture.h"
#include "language/errors.h"
#include "startup/resources.h"

namespace tarnic::test {
namespace {

// Exercises the reader of the resource container, first on the shipped one and then on containers
// built and damaged in memory. Opening checks the header, the group descriptors and the trailer;
// the contents of a group are checked later, when it is first read. Group 0 stays resident, while
// other message groups take turns in one shared buffer, so a pointer from message_text holds only
// until another group is read. Keyword groups 6 and 7 live in purgeable memory blocks and are read
// again on demand. Most tests follow the same order: build the bytes, change them if needed, open
// them, then query.
class Resources : public ContainerTest {};

// The container built from resources/ and appended to the executable.
TEST_F(Resources, ShippedContainerInTheExecutable) {
    ASSERT_TRUE(open_resource_container(TARNIC_EXE));
    // String counts by group number, 0 to 30. A string added to or removed from the shipped
    // resources has to be matched here.
    const unsigned counts[] = {63, 30, 64, 34, 70, 126, 468, 269, 192, 65, 43, 93, 40, 74, 66, 42,
                               40, 100, 57, 23, 252, 63, 157, 43, 51, 100, 100, 115, 54, 35, 68};
    for (unsigned g = 0; g < 31; ++g) EXPECT_EQ(group_string_count(g), counts[g]) << "group " << g;
    // A group number past the last one gives a count of 0 and no error.
    EXPECT_EQ(group_string_count(31), 0u);
    EXPECT_STREQ(resident_text(0), "Command Line");
    EXPECT_STREQ(resident_text(7), "\n*** INTERRUPTED ***");
    EXPECT_STREQ(resident_text(42), "Called from - ");
    EXPECT_STREQ(resident_text(44), "Cancel");
    EXPECT_STREQ(resident_text(45), "Suspend");
    EXPECT_STREQ(resident_text(46), "Ignore");
    EXPECT_STREQ(resident_text(57), "Fatal error %d while attempting to report error %d");
    EXPECT_STREQ(message_text(msg_id(1, 0)), "memory variable table");
    EXPECT_STREQ(message_text(msg_id(1, 4)), " - Normal shutdown.");
    EXPECT_STREQ(message_text(msg_id(8, 34)), "Do cancelled");
    EXPECT_STREQ(message_text(msg_id(8, 35)), "Do suspended");
    EXPECT_STREQ(message_text(msg_id(9, 0)), "SET;");
    EXPECT_STREQ(message_text(msg_id(9, 7)), "APPEND;");
    EXPECT_STREQ(message_text(msg_id(10, 13)), "Too many files open.");
    EXPECT_STREQ(message_text(msg_id(11, 34)), "Insufficient memory.");
    // The logo is drawn with box and block characters of code page 437.
    std::string logo = message_text(msg_id(1, 7));
    EXPECT_NE(logo.find('\xDB'), std::string::npos);  // full block
    EXPECT_NE(logo.find('\xCD'), std::string::npos);  // double horizontal
    EXPECT_EQ(logo.find('\xE2'), std::string::npos);  // no UTF-8 left over
    EXPECT_EQ(template_count(), 0u);
    EXPECT_NE(keyword_group(6), nullptr);
    EXPECT_NE(keyword_group(7), nullptr);
}

// The container file itself, field by field.
TEST_F(Resources, ShippedContainerLayout) {
    std::string b = read_bytes(TARNIC_CONTAINER);
    ASSERT_GT(b.size(), 18u + 31 * 12 + 14);
    EXPECT_EQ(at16(b, 0), 0x7FFF);
    EXPECT_EQ(b.substr(2, 4), "RSRC");
    EXPECT_EQ(at16(b, 6), 1);
    EXPECT_EQ(at16(b, 8), 0x0129);
    EXPECT_EQ(at16(b, 10), 31);
    unsigned templates = at16(b, 12);
    unsigned max_count = 0, max_size = 0;
    // The header takes 18 bytes, each group descriptor 12 and each template entry 4. With 31
    // groups and no templates the first index table starts at 18 + 372 = 390.
    std::size_t expect_index = 18 + 31 * 12 + templates * 4;
    std::size_t expect_data = expect_index;
    // The index tables of all groups come before any string data, two bytes for each string, so
    // the data starts after their sum.
    for (unsigned g = 0; g < 31; ++g) expect_data += at16(b, 18 + g * 12) * 2u;
    for (unsigned g = 0; g < 31; ++g) {
        // Descriptor fields: the count at +0, the position of the index table at +2, the data size
        // at +6 and the data position at +8.
        std::size_t e = 18 + g * 12;
        unsigned count = at16(b, e), size = at16(b, e + 6);
        EXPECT_EQ(at32(b, e + 2), expect_index) << "group " << g;
        EXPECT_EQ(at32(b, e + 8), expect_data) << "group " << g;
        // Offsets ascend from 0 and each string ends in a zero byte.
        for (unsigned i = 0; i < count; ++i) {
            unsigned off = at16(b, expect_index + 2 * i);
            // Strictly ascending, because even an empty string takes up its zero byte; equal
            // offsets would mean two strings sharing storage.
            if (i == 0) EXPECT_EQ(off, 0u);
            else EXPECT_GT(off, at16(b, expect_index + 2 * (i - 1)));
            EXPECT_LT(off, size);
        }
        EXPECT_EQ(b[expect_data + size - 1], '\0');
        // Moving both expected positions on by the exact sizes proves that tables and data follow
        // one another without gaps.
        expect_index += count * 2;
        expect_data += size;
        max_count = std::max(max_count, count);
        max_size = std::max(max_size, size);
    }
    // The header repeats the largest count and the largest size found among the groups, so it must
    // agree with the descriptors.
    EXPECT_EQ(at16(b, 14), max_count);
    EXPECT_EQ(max_count, 468u);  // group 6
    EXPECT_EQ(at16(b, 16), max_size);
    std::size_t data0 = at32(b, 18 + 8);
    EXPECT_EQ(b.substr(data0, 13), std::string("Command Line\0", 13));
    // Trailer: tag 0x8300, eight zero bytes, the whole length.
    std::size_t t = b.size() - 14;
    EXPECT_EQ(at16(b, t), 0x8300);
    EXPECT_EQ(b.substr(t + 2, 8), std::string(8, '\0'));
    // The length in the trailer covers the whole container, including the 14 bytes of the trailer
    // itself.
    EXPECT_EQ(at32(b, t + 10), b.size());
}

TEST_F(Resources, RefusedContainers) {
    const std::string good = make_container(numbered_groups(31, 3));
    ASSERT_TRUE(open_bytes(good));
    close_resource_container();

    struct Case {
        const char* name;
        std::function<void(std::string&)> change;
    };
    const Case cases[] = {
        {"signature", [](std::string& b) { set16(b, 0, 0x7FFE); }},
        {"magic", [](std::string& b) { b[5] = 'X'; }},
        {"version", [](std::string& b) { set16(b, 6, 2); }},
        {"build stamp", [](std::string& b) { set16(b, 8, 0x0128); }},
        {"33 groups", [](std::string& b) { set16(b, 10, 33); }},
        {"476 strings", [](std::string& b) { set16(b, 14, 476); }},
        {"3201 bytes", [](std::string& b) { set16(b, 16, 3201); }},
        {"111 templates", [](std::string& b) { set16(b, 12, 111); }},
        // Truncated: the end of the file (trailer included) is missing.
        {"truncated", [](std::string& b) { b.resize(b.size() / 2); }},
        // Trailer announcing more bytes than the file holds.
        {"overlong trailer", [](std::string& b) { set32(b, b.size() - 4, 0x7FFFFFF0); }},
        // A descriptor beyond the buffers while the header stays within them.
        {"group of 476 strings", [](std::string& b) { set16(b, 14, 475); set16(b, 18 + 3 * 12, 476); }},
        {"group of 3201 bytes", [](std::string& b) { set16(b, 16, 3200); set16(b, 18 + 3 * 12 + 6, 3201); }},
        {"group 0 of 76 strings", [](std::string& b) { set16(b, 14, 76); set16(b, 18, 76); }},
        {"group 0 of 1025 bytes", [](std::string& b) { set16(b, 16, 1025); set16(b, 18 + 6, 1025); }},
        {"data past the end", [](std::string& b) { set32(b, 18 + 5 * 12 + 8, 0x00FFFFFF); }},
        {"index table past the end", [](std::string& b) { set32(b, 18 + 5 * 12 + 2, 0x00FFFFFF); }},
        {"unterminated keywords", [](std::string& b) { b[at32(b, 18 + 6 * 12 + 8) + at16(b, 18 + 6 * 12 + 6) - 1] = 'Z'; }},
    };
    for (const Case& c : cases) {
        std::string b = good;
        c.change(b);
        EXPECT_FALSE(open_bytes(b)) << c.name;
        EXPECT_FALSE(resource_container_open()) << c.name;
    }
    // Containers without the keyword groups, or really holding 111
    // templates, cannot be used either.
    EXPECT_FALSE(open_bytes(make_container(numbered_groups(7, 3))));
    EXPECT_FALSE(open_bytes(make_container(numbered_groups(31, 3), std::vector<std::string>(111, "t"))));
    EXPECT_FALSE(open_resource_container(dir_.file("no-such-file")));
    // A program file without any container.
    EXPECT_FALSE(open_bytes(""));
}

TEST_F(Resources, LimitsThemselvesAreAccepted) {
    auto groups = numbered_groups(32, 2);
    groups[0] = std::vector<std::string>(75, "");
    // The other 74 strings are empty but cost a byte each: 949 characters and 75 zero bytes make
    // 1024.
    groups[0][74] = std::string(1024 - 75, 'r');  // 1024 bytes with the zeros
    groups[11] = std::vector<std::string>(475, "");
    // The same sum for the shared buffer: 2725 characters and 475 zero bytes make 3200.
    groups[11][0] = std::string(3200 - 475, 's');
    ASSERT_TRUE(open_bytes(make_container(groups, std::vector<std::string>(110, "T"))));
    EXPECT_EQ(std::strlen(resident_text(74)), 1024u - 75);
    EXPECT_EQ(std::strlen(message_text(msg_id(11, 0))), 3200u - 475);
    EXPECT_STREQ(message_text(msg_id(11, 474)), "");
    EXPECT_EQ(template_count(), 110u);
}

TEST_F(Resources, BlocksAfterTheContainerAreSteppedOver) {
    const std::string c = make_container(numbered_groups(12, 4));
    const std::string inner = block_with_trailer(std::string(37, 'i'), 0x8301);
    const std::string outer = block_with_trailer(std::string(50, 'o'), 0x8386);
    // Tries the container as the last thing in the file, then with either block or both behind it.
    // The inner block has to come before the outer one.
    for (const std::string& after : {std::string(), inner, outer, inner + outer}) {
        ASSERT_TRUE(open_bytes(c, after)) << after.size();
        EXPECT_STREQ(resident_text(2), "g0.2");
        EXPECT_STREQ(message_text(msg_id(11, 3)), "g11.3");
        close_resource_container();
    }
    // The outer block must be the last one: in the other order the walk
    // does not reach the container.
    EXPECT_FALSE(open_bytes(c, outer + inner));
}

TEST_F(Resources, TextsOfManyGroupsAreHeldAtOnce) {
    auto groups = numbered_groups(20, 3);
    groups[11] = {"alpha", "beta", ""};
    groups[12] = {"gamma", "delta", "epsilon"};
    ASSERT_TRUE(open_bytes(make_container(groups)));

    const char* a = message_text(msg_id(11, 0));
    const char* g = message_text(msg_id(12, 0));
    const char* b = message_text(msg_id(11, 1));
    const char* r = resident_text(1);
    // Every group is fetched between the holding and the reading.
    for (unsigned k = 1; k < 20; ++k) message_text(msg_id(k, 2));
    EXPECT_STREQ(message_text(msg_id(19, 2)), "g19.2");
    EXPECT_STREQ(a, "alpha");
    EXPECT_STREQ(g, "gamma");
    EXPECT_STREQ(b, "beta");
    EXPECT_STREQ(r, "g0.1");
    // A text fetched again is the same text, not a new copy.
    EXPECT_EQ(message_text(msg_id(12, 0)), g);
    EXPECT_STREQ(message_text(msg_id(0, 1)), "g0.1");
}

TEST_F(Resources, EmptyAndMissingTexts) {
    auto groups = numbered_groups(13, 3);
    groups[0][1] = "";
    groups[11] = {"", "x", ""};
    ASSERT_TRUE(open_bytes(make_container(groups)));
    // An id carries the group above the low ten bits, which hold the index: msg_id(11, 2) is 11 *
    // 1024 + 2 = 11266. An index of 1023 is thus the largest possible.
    for (MessageId id : {msg_id(0, 1), msg_id(11, 0), msg_id(11, 2),
                         msg_id(11, 3), msg_id(11, 1023),  // past the group's end
                         msg_id(0, 3), msg_id(0, 900),     // past group 0's end
                         msg_id(13, 0), msg_id(31, 5)}) {  // groups not held
        const char* t = message_text(id);
        // Callers may use the result without a null test; a missing text is an empty string. This
        // stops the test before t[0] is read through a null pointer.
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t[0], '\0') << (id >> 10) << "." << (id & 0x3FF);
    }
    EXPECT_STREQ(resident_text(3), "");
    close_resource_container();
    EXPECT_STREQ(message_text(msg_id(11, 1)), "");  // closed container
    EXPECT_STREQ(resident_text(0), "");
}

// Each group is read when the container opens: an offset past its group's
// data, or data whose last text has no zero byte, refuses the container.
TEST_F(Resources, DamagedGroupDataRefusesTheContainer) {
    const std::string good = make_container(numbered_groups(13, 3));
    const uint32_t index11 = at32(good, 18 + 11 * 12 + 2);
    const uint32_t data10 = at32(good, 18 + 10 * 12 + 8);
    const uint16_t size10 = at16(good, 18 + 10 * 12 + 6);
    std::string bad_index = good;
    set16(bad_index, index11 + 2, 500);
    std::string unterminated = good;
    unterminated[data10 + size10 - 1] = 'Z';
    for (const std::string* b : {&bad_index, &unterminated}) {
        EXPECT_FALSE(open_bytes(*b)) << (b == &bad_index ? "index" : "data");
        EXPECT_FALSE(resource_container_open());
    }
    EXPECT_TRUE(open_bytes(good));
}

// A group that no longer reads as it did when the container was checked
// raises error 104 at its first fetch, and the next fetch tries again.
TEST_F(Resources, GroupDamagedAfterOpeningRaisesReadError) {
    std::string b = make_container(numbered_groups(13, 3));
    ASSERT_TRUE(open_bytes(b));
    EXPECT_STREQ(message_text(msg_id(12, 1)), "g12.1");
    // Group 11's second offset now points past its data.
    set16(b, at32(b, 18 + 11 * 12 + 2) + 2, 500);
    write_bytes(path_, kProgramBytes + b);
    try {
        message_text(msg_id(11, 0));
        ADD_FAILURE() << "no error raised";
    } catch (const TarnicError& e) {
        EXPECT_EQ(e.number(), err::FILE_READ_ERROR);
    }
    EXPECT_THROW(message_text(msg_id(11, 1)), TarnicError);  // tried again, not half loaded
    EXPECT_STREQ(message_text(msg_id(12, 2)), "g12.2");
}

TEST_F(Resources, KeywordCopiesArePurgedAndReadAgain) {
    auto groups = numbered_groups(13, 3);
    groups[6] = {"USE", "", "LIST"};
    groups[7] = {"ABS", "CHR"};
    ASSERT_TRUE(open_bytes(make_container(groups)));
    const std::string want6("USE\0\0LIST\0", 10);
    auto contents = [](unsigned g) {
        mem::Handle h = keyword_group(g);
        EXPECT_NE(h, nullptr);
        const char* p = static_cast<const char*>(mem::handle_deref(h));
        std::size_t n = 0;
        for (unsigned i = 0; i < group_string_count(g); ++i)
            n = group_string_offset(g, i) + std::strlen(p + group_string_offset(g, i)) + 1;
        return std::string(p, n);
    };
    EXPECT_EQ(contents(6), want6);
    EXPECT_EQ(contents(7), std::string("ABS\0CHR\0", 8));
    EXPECT_EQ(group_string_offset(6, 2), 5u);
    EXPECT_EQ(keyword_group(5), nullptr);

    uint32_t live = mem::memory_stat(11);
    mem::purge_all_and_compact();
    EXPECT_EQ(mem::memory_stat(11), live - 2);  // both copies were freed
    EXPECT_EQ(contents(6), want6);              // and come back on use
    EXPECT_EQ(mem::memory_stat(11), live - 1);
    EXPECT_EQ(contents(7), std::string("ABS\0CHR\0", 8));
    EXPECT_EQ(mem::memory_stat(11), live);
    // Reading them again leaves the message texts as they were.
    const char* held = message_text(msg_id(11, 1));
    mem::purge_all_and_compact();
    keyword_group(6);
    EXPECT_STREQ(held, "g11.1");
    // Closing the container gives their memory back.
    close_resource_container();
    EXPECT_EQ(mem::memory_stat(11), live - 2);
}

TEST_F(Resources, TemplatePositions) {
    const std::vector<std::string> templates = {std::string("\x01\x02\x03", 3), "second template"};
    ASSERT_TRUE(open_bytes(make_container(numbered_groups(10, 2), templates)));
    ASSERT_EQ(template_count(), 2u);
    std::string file = read_bytes(path_);
    for (unsigned n = 0; n < 2; ++n) {
        uint32_t pos = template_offset(n);
        // Positions count from the start of the file, so they lie behind the program bytes placed
        // in front of the container.
        EXPECT_GT(pos, kProgramBytes.size());
        EXPECT_EQ(file.substr(pos, templates[n].size()), templates[n]);
    }
    // 0 stands for no such template; a real one cannot start there.
    EXPECT_EQ(template_offset(2), 0u);
    EXPECT_GE(resource_file_handle(), 0);
    close_resource_container();
    // Closing also gives up the file, so a caller must not keep the handle beyond it.
    EXPECT_EQ(resource_file_handle(), -1);
    EXPECT_EQ(template_count(), 0u);
}

}  // namespace
}  // namespace tarnic::test
