// format_message: every conversion, and the bound of its destination.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "container_fixture.h"
#include "startup/format.h"
#include "startup/resources.h"

namespace tarnic::test {
namespace {

// One row of the conversion table: a format, the arguments it takes in order, and the complete
// text expected.
struct Case {
    const char* format;
    std::vector<FmtArg> args;
    const char* expect;
};

// The last branch passes exactly four arguments. A row with more needs its own case here, or the
// rest would not reach the function.
std::string run(const char* format, const std::vector<FmtArg>& a) {
    // format_message takes an initializer list; spread up to four arguments.
    switch (a.size()) {
        case 0: return format_message(format, {});
        case 1: return format_message(format, {a[0]});
        case 2: return format_message(format, {a[0], a[1]});
        case 3: return format_message(format, {a[0], a[1], a[2]});
        default: return format_message(format, {a[0], a[1], a[2], a[3]});
    }
}

TEST(FormatMessage, Conversions) {
    // There is no zero byte at the end, so the rows that use this array must give a length,
    // through FmtBytes or as the number after the pointer.
    static const char bytes[] = {'a', 'b', 'c', 'd', 'e'};
    static const std::string str = "str";
    // The braces take their first text when the last number was 1, and the second for other
    // numbers, 0 included, or when no number came before. Precision works before width: "%5.2s"
    // cuts abcdef to ab, then pads it to 5. For hexadecimal it keeps the low digits, so 0x1234
    // with ".2" gives 34.
    const Case cases[] = {
        {"plain text", {}, "plain text"},
        {"%d", {42}, "42"},
        {"%d", {-42}, "-42"},
        {"%5d|", {42}, "   42|"},
        {"%-5d|", {42}, "42   |"},
        {"%05d", {42}, "00042"},
        {"%05d", {-42}, "-0042"},
        {"%-05d|", {42}, "42000|"},  // "-" then "0": zeros on the right
        {"%1d", {12345}, "12345"},   // width never cuts
        {"%ld and %Lu", {7L, 8}, "7 and 8"},
        {"%D%U", {1, 2}, "12"},
        {"%d", {int64_t{4294967295LL}}, "-1"},  // 32-bit value
        {"%9ld byte%{,s}", {int64_t{5000000000LL}}, "5000000000 bytes"},  // a long one has 64 bits
        {"%x", {255}, "000000FF"},
        {"%.2x", {0x1234}, "34"},
        {"%.4X", {0xABCDEF}, "CDEF"},
        {"%.12x", {0x1F}, "0000001F"},  // at most 8 digits
        {"%6.2x|", {0xAB}, "    AB|"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%c%C", {'o', 'k'}, "ok"},
        {"%3c|%-3c|", {'a', 'b'}, "  a|b  |"},
        {"%s", {"text"}, "text"},
        {"%S!", {"up"}, "up!"},
        {"[%5.2s]", {"abcdef"}, "[   ab]"},
        {"[%-5.2s]", {"abcdef"}, "[ab   ]"},
        {"[%05s]", {"ab"}, "[000ab]"},
        {"[%.0s]", {"abc"}, "[]"},
        {"[%2s]", {"abcdef"}, "[abcdef]"},
        {"%s", {str}, "str"},
        {"%b|", {FmtBytes{bytes, 3}}, "abc|"},
        {"%b|", {bytes, 4}, "abcd|"},  // pointer and length
        {"%6.2b|", {FmtBytes{bytes, 5}}, "    ab|"},
        {"%d byte%{,s} copied.", {1}, "1 byte copied."},
        {"%d byte%{,s} copied.", {2}, "2 bytes copied."},
        {"%d byte%{,s} copied.", {0}, "0 bytes copied."},
        {"%d File%{,s}, %d Error%{,s}", {1, 3}, "1 File, 3 Errors"},
        {"%x %{one,many}", {1}, "00000001 one"},
        {"%{one,many} before any number", {}, "many before any number"},
        {"%d %{only}", {1}, "1 only"},
        {"%d %{only}|", {2}, "2 |"},  // no second alternative
        {"100%%", {}, "100%"},
        {"%q%Z", {}, "qZ"},  // other letters are copied
        {"%5q", {}, "q"},
        {"%d %s %d", {}, "0  0"},  // missing arguments
        {"%d", {"not a number"}, "0"},
        {"end%", {}, "end"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.format, c.args), c.expect) << "format \"" << c.format << "\"";
    }
}

TEST(FormatMessage, StopsAtCapacity) {
    // Two bytes longer than the capacity of 6 used below, so that a write past the limit shows.
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    // Capacity includes the zero byte, so 6 leaves 5 characters. The result counts the characters
    // stored, not the length of the uncut text as snprintf does.
    EXPECT_EQ(format_message(buf, 6, "%s and more", {"abcdef"}), 5u);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(buf[6], '#');  // nothing past the capacity
    // The digit comes after 19 spaces, so only padding is left within the limit. On the left side,
    // as in the next call, the number itself survives.
    EXPECT_EQ(format_message(buf, 6, "%20d", {1}), 5u);
    EXPECT_STREQ(buf, "     ");
    EXPECT_EQ(format_message(buf, 6, "%-20d", {-3}), 5u);
    EXPECT_STREQ(buf, "-3   ");
    EXPECT_EQ(format_message(buf, 6, "%{a long first,a long second}", {}), 5u);
    EXPECT_STREQ(buf, "a lon");
    // A capacity of 1 has room for the zero byte alone. With 0 not even that may be written, so
    // the mark set again below must remain.
    EXPECT_EQ(format_message(buf, 1, "anything", {}), 0u);
    EXPECT_EQ(buf[0], '\0');
    buf[0] = '#';
    EXPECT_EQ(format_message(buf, 0, "anything", {}), 0u);
    EXPECT_EQ(buf[0], '#');
    // Seven digits and the zero byte fill the buffer exactly, so nothing may be cut here.
    EXPECT_EQ(format_message(buf, sizeof buf, "%d", {1234567}), 7u);
    EXPECT_STREQ(buf, "1234567");
    // A huge width is bounded by the capacity too.
    std::vector<char> big(100, '#');
    // The width is too large for a 32-bit integer. The count of 49 shows that it neither wraps to
    // a small value nor drives the padding past the limit.
    EXPECT_EQ(format_message(big.data(), 50, "%99999999999s", {"x"}), 49u);
    EXPECT_EQ(big[50], '#');
}

TEST(FormatMessage, TextsTakeAtMost256CharactersByDefault) {
    std::string long_text(300, 'y');
    EXPECT_EQ(format_message("%s", {long_text.c_str()}).size(), 256u);
    // An explicit precision replaces the default of 256 and can raise it as well as lower it.
    EXPECT_EQ(format_message("%.300s", {long_text.c_str()}).size(), 300u);
}

// Uses the container fixture because "%r" looks up its text by id in the open container.
class FormatMessageIds : public ContainerTest {};

TEST_F(FormatMessageIds, MessageConversion) {
    // Groups 0 to 12 are all needed although only three are used: a container without keyword
    // groups 6 and 7 is refused.
    auto groups = numbered_groups(13, 3);
    groups[0][2] = "Rec: None";
    groups[11] = {"%r and %s", "eleven"};
    groups[12] = {"twelve", "%d record%{,s} %r"};
    ASSERT_TRUE(open_bytes(make_container(groups)));
    EXPECT_EQ(format_message("[%r]", {msg_id(0, 2)}), "[Rec: None]");
    // The text is cut to 3 characters first and then padded with five spaces to 8, as with "%s".
    EXPECT_EQ(format_message("[%8.3r]", {msg_id(0, 2)}), "[     Rec]");
    EXPECT_EQ(format_message("%R", {msg_id(12, 0)}), "twelve");
    EXPECT_EQ(format_message("[%r]", {msg_id(12, 9)}), "[]");  // past the group
    // The format and a text argument are texts of group 11 while %r
    // needs group 12: both still read right, and after it too.
    const char* fmt = message_text(msg_id(11, 0));
    // Both pointers are held without a copy, so a fetch that moved or reused their storage would
    // change the format while it is being read.
    const char* arg = message_text(msg_id(11, 1));
    EXPECT_EQ(format_message(fmt, {msg_id(12, 0), arg}), "twelve and eleven");
    EXPECT_STREQ(fmt, "%r and %s");
    EXPECT_STREQ(arg, "eleven");
    // Format and %r in the same group.
    EXPECT_EQ(format_message(message_text(msg_id(12, 1)), {2, msg_id(12, 0)}), "2 records twelve");
}

}  // namespace
}  // namespace tarnic::test
