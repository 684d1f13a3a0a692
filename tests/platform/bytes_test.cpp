#include "platform/bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarnic::platform;

namespace {

TEST(Bytes, UpperFoldsOnlyAsciiLetters) {
    // The neighbours of the letter ranges, and code page 437 letters (a
    // umlaut 0x84, its capital 0x8E, e acute 0x82), stay as they are.
    const std::string in = std::string("az AZ @[`{ 09_") + "\x84\x8E\x82\xE1\xFF";
    const std::string want = std::string("AZ AZ @[`{ 09_") + "\x84\x8E\x82\xE1\xFF";
    EXPECT_EQ(upper_ascii(in), want);
    for (std::size_t i = 0; i < in.size(); ++i) EXPECT_EQ(upper_ascii(in[i]), want[i]) << i;
    EXPECT_EQ(upper_ascii(std::string_view()), "");
}

TEST(Bytes, Trim) {
    struct Case {
        const char* text;
        const char* lead;
        const char* trail;
        const char* want;
    } cases[] = {
        {"  a b \t", " \t", " \t", "a b"},
        {"\t\t", " \t", " \t", ""},
        {"", " \t", " \t", ""},
        {"x", " \t", " \t", "x"},
        {" \ta\t ", " ", " ", "\ta\t"},         // only the bytes of the sets go
        {" a \r\n", " \t", " \t\r\n", "a"},     // line ends only at the end
        {"\r\na", " \t", " \t\r\n", "\r\na"},
        {"  \r\n", " \t", " \t\r\n", "\r\n"},   // nothing but trailing bytes left
    };
    for (const Case& c : cases) EXPECT_EQ(trim(c.text, c.lead, c.trail), c.want) << '"' << c.text << '"';
}

TEST(Bytes, LittleEndianNumbers) {
    const uint8_t b[8] = {0x01, 0x82, 0x03, 0xF4, 0x05, 0x06, 0x07, 0x88};
    EXPECT_EQ(get16(b), 0x8201u);
    EXPECT_EQ(get32(b), 0xF4038201u);
    EXPECT_EQ(get64(b), 0x88070605F4038201ull);

    uint8_t s[4] = {};
    set16(s, 0xBEEF);
    set32(s, get32(s) | 0x12340000u);
    EXPECT_EQ(std::vector<uint8_t>(s, s + 4), (std::vector<uint8_t>{0xEF, 0xBE, 0x34, 0x12}));

    // Appending gives the same bytes to a vector and to a string.
    std::vector<uint8_t> v;
    std::string t;
    put16(v, 0xA1B2);
    put32(v, 0xC3D4E5F6u);
    put64(v, 0x0102030405060708ull);
    put16(t, 0xA1B2);
    put32(t, 0xC3D4E5F6u);
    put64(t, 0x0102030405060708ull);
    const std::vector<uint8_t> want = {0xB2, 0xA1, 0xF6, 0xE5, 0xD4, 0xC3, 8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(v, want);
    EXPECT_EQ(std::vector<uint8_t>(t.begin(), t.end()), want);

    // A double is stored as its IEEE bits, low byte first.
    std::vector<uint8_t> d;
    put_double(d, -2.5);
    EXPECT_EQ(d, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0x04, 0xC0}));
    EXPECT_EQ(get_double(d.data()), -2.5);
}

}  // namespace
