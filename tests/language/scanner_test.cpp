/*
 * Checks how a Scanner cuts a line into tokens and how callers step through them. The fixture
 * loads the keyword tables before each test, since words such as NEXT take their code from there.
 * look() scans a token and moves the position past it, but repeats that same token until
 * consume(), unget() or next() releases it; next() scans on from the position. scan_name() shares
 * that position but reads file names by looser rules, so both ways of reading can be mixed on one
 * line.
 */
#include <gtest/gtest.h>

#include "language/operators.h"
#include "language/scanner.h"
#include "test_keywords.h"

namespace tarnic {
namespace {

class ScannerTest : public ::testing::Test {
protected:
    // The texts are read from disk once and kept, but the tables are built again for each test, so
    // the source tree must be readable at run time.
    void SetUp() override { test::use_source_keywords(); }
};

struct TokenCase {
    const char* line;
    uint8_t kind;
    const char* text;
    // Differs from the size of text for some numbers: ".5" has 3, "5." has 1, "1E3" has 4.
    int length;
    // For numbers, 1 marks an integer up to 2147483647 and 0 the rest, so 2147483648 gets 0; a
    // date literal has 2. Words that are not keywords have 0.
    uint32_t code;
    // Counts decimals for a number, capped at 18 although twenty are written in one case. For
    // keywords and operators the same field carries flags, such as 0x400 for NEXT.
    uint32_t decimals;
    std::size_t end;  // scan position after the token
};

TEST_F(ScannerTest, FirstTokenOfLine) {
    // A dot after a digit belongs to the number unless a dotted operator starts there: "5." ends
    // at 2, "5.AND.x" at 1. Long words are cut to ten characters but scanned to their end, here
    // 16. An unclosed string is invalid and uses up the line, while an unclosed date is still
    // accepted.
    const TokenCase cases[] = {
        {"", kTokEnd, "", 0, 0, 0, 0},
        {"   \t ", kTokEnd, "", 0, 0, 0, 5},
        {"\nLIST", kTokEnd, "", 0, 0, 0, 0},
        {"123", kTokLiteral, "123", 3, 1, 0, 3},
        {"12.50", kTokLiteral, "12.50", 5, 0, 2, 5},
        {".5", kTokLiteral, ".5", 3, 0, 1, 2},
        {"5.", kTokLiteral, "5.", 1, 1, 0, 2},
        {"5.AND.x", kTokLiteral, "5", 1, 1, 0, 1},
        {"5.or.x", kTokLiteral, "5", 1, 1, 0, 1},
        {"1E3", kTokLiteral, "1E3", 4, 1, 0, 3},
        {"1.5E-2", kTokLiteral, "1.5E-2", 4, 0, 3, 6},
        {"2147483647", kTokLiteral, "2147483647", 10, 1, 0, 10},
        {"2147483648", kTokLiteral, "2147483648", 10, 0, 0, 10},
        {"1.12345678901234567890", kTokLiteral, "1.12345678901234567890", 22, 0, 18, 22},
        {"listing_of_names x", kTokWord, "LISTING_OF", 10, 0, 0, 16},
        {"next 10", kTokWord, "NEXT", 4, 30, 0x400, 4},
        {"and", kTokWord, "AND", 3, 9, 0, 3},
        {"_x1", kTokWord, "_X1", 3, 0, 0, 3},
        {"\"ab c\"", kTokString, "ab c", 4, 0, 0, 6},
        {"'it\"s'", kTokString, "it\"s", 4, 0, 0, 6},
        {"[a'b\"c]", kTokString, "a'b\"c", 5, 0, 0, 7},
        {"\"\"", kTokString, "", 0, 0, 0, 2},
        {"\"open", kTokInvalid, "\"", 1, 0, 0, 5},
        {"[open", kTokInvalid, "[", 1, 0, 0, 5},
        {"{03/01/92} x", kTokLiteral, "03/01/92", 8, 2, 0, 10},
        {"{03/01", kTokLiteral, "03/01", 5, 2, 0, 6},
        {".and. x", kTokOperator, ".AND.", 5, kOpAnd, kFlagOperator, 5},
        {".Not.x", kTokOperator, ".NOT.", 5, kOpNot, kFlagOperator, 5},
        {".t.", kTokOperator, ".T.", 3, kOpTrue, kFlagOperator, 3},
        {".y.", kTokOperator, ".Y.", 3, kOpTrue, kFlagOperator, 3},
        {".n.", kTokOperator, ".N.", 3, kOpFalse, kFlagOperator, 3},
        {".x", kTokOperator, ".", 1, kOpArrow, kFlagOperator, 1},
        {"?", kTokOperator, "?", 1, kCodeQuestion, 0, 1},
        {"?? 1", kTokOperator, "??", 2, 0, 0, 2},
        {"???", kTokOperator, "???", 3, 0, 0, 3},
        {"<>", kTokOperator, "<>", 2, kOpNotEqual, kFlagOperator, 2},
        {"!=", kTokOperator, "!=", 2, kOpNotEqual, kFlagOperator, 2},
        {"<=", kTokOperator, "<=", 2, kOpLessEq, kFlagOperator, 2},
        {"==", kTokOperator, "==", 2, kOpExactEq, kFlagOperator, 2},
        {"->", kTokOperator, "->", 2, kOpArrow, kFlagOperator, 2},
        {"**", kTokOperator, "**", 2, kOpPower, kFlagOperator, 2},
        {"\\\\ text", kTokOperator, "\\\\", 2, 0, 0, 2},
        {"&m", kTokOperator, "&", 1, 0, 0, 1},
        {"%", kTokInvalid, "%", 1, 0, 0, 1},
        {"~", kTokInvalid, "~", 1, 0, 0, 1},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.line);
        Scanner s(c.line);
        const Token& t = s.look();
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_STREQ(t.text, c.text);
        EXPECT_EQ(t.length, c.length);
        EXPECT_EQ(t.code, c.code);
        EXPECT_EQ(t.decimals, c.decimals);
        EXPECT_EQ(t.position, c.end);
        EXPECT_EQ(s.position(), c.end);
    }
}

TEST_F(ScannerTest, NumberValues) {
    Scanner s("12.50 2147483647 1.5E-2 3e400");
    EXPECT_DOUBLE_EQ(s.next().rvalue, 12.5);
    EXPECT_EQ(s.next().ivalue, 2147483647);
    EXPECT_DOUBLE_EQ(s.next().rvalue, 0.015);
    // 3e400 exceeds the range of a double, so only the code and text are checked, not the value.
    const Token& t = s.next();  // exponent digits stop at three
    EXPECT_EQ(t.code, 0u);
    EXPECT_STREQ(t.text, "3e400");
}

TEST_F(ScannerTest, StringCarriesFirstByteAndLimit) {
    Scanner s("'Abc'");
    EXPECT_EQ(s.look().ivalue, 'A');
    // The limit counts the characters between the quotes: 255 pass, and 256 are refused although
    // the string is closed.
    std::string ok = "\"" + std::string(255, 'x') + "\"";
    EXPECT_EQ(Scanner(ok).look().kind, kTokString);
    std::string too_long = "\"" + std::string(256, 'x') + "\"";
    EXPECT_EQ(Scanner(too_long).look().kind, kTokInvalid);
}

TEST_F(ScannerTest, LookUngetAndConsume) {
    Scanner s("LIST NEXT 10");
    EXPECT_STREQ(s.look().text, "LIST");
    EXPECT_STREQ(s.look().text, "LIST");  // look does not advance
    s.consume();
    EXPECT_STREQ(s.look().text, "NEXT");
    s.unget();
    // Back to where NEXT starts, from 9 to 5, not to the blank at 4.
    EXPECT_EQ(s.position(), 5u);
    EXPECT_EQ(s.token().kind, kTokConsumed);
    EXPECT_STREQ(s.look().text, "NEXT");
    // The look() above has already moved past NEXT, so next() returns 10 and not NEXT again.
    EXPECT_EQ(s.next().ivalue, 10);
    EXPECT_EQ(s.next().kind, kTokEnd);
    EXPECT_EQ(s.next().kind, kTokEnd);  // stays at the end
}

TEST_F(ScannerTest, ScanName) {
    Scanner s("  my.dbf, \"long name.txt\" [b c]  'open");
    EXPECT_EQ(s.scan_name(), kTokString);
    // Unlike a scanned word, the name keeps its lower case and its dot, and it is a string even
    // without quotes.
    EXPECT_STREQ(s.token().text, "my.dbf");
    EXPECT_STREQ(s.next().text, ",");  // the comma is left in place
    EXPECT_EQ(s.scan_name(), kTokString);
    EXPECT_STREQ(s.token().text, "long name.txt");
    EXPECT_EQ(s.scan_name(), kTokString);
    EXPECT_STREQ(s.token().text, "b c");
    // The unclosed quote takes the rest of the line, which is why the next call finds the end.
    EXPECT_EQ(s.scan_name(), kTokInvalid);
    EXPECT_EQ(s.scan_name(), kTokEnd);
}

TEST_F(ScannerTest, TokenSequence) {
    Scanner s("x>=1.AND.y<>'a'");
    std::vector<std::string> texts;
    // The text is copied before next() runs again, so nothing depends on how long the token lives.
    for (const Token* t = &s.next(); t->kind != kTokEnd; t = &s.next()) texts.push_back(t->text);
    EXPECT_EQ(texts, (std::vector<std::string>{"X", ">=", "1", ".AND.", "Y", "<>", "a"}));
}

}  // namespace
}  // namespace tarnic
