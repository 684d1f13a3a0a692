/*
 * Checks how values are laid out by picture strings, both through TRANSFORM in the evaluator and
 * by direct calls to the formatter and the parser. Parsing a picture returns its template and
 * leaves its function letters in shared flags, which later formatting and date reading consult.
 * Results also depend on the settings, so several tests change these between calls and the order
 * of the statements matters.
 */
#include "builtins_fixture.h"
#include "expr/dates.h"
#include "expr/picture.h"

namespace tarnic::test {
namespace {

using namespace expr;

class PictureTest : public BuiltinTest {};

TEST_F(PictureTest, TransformWorkedExamples) {
    struct Case {
        const char* expr;
        const char* want;
    } cases[] = {
        {"TRANSFORM(1234.5, '99,999.99')", " 1,234.50"},
        {"TRANSFORM(-5, '9999')", "  -5"},
        {"TRANSFORM(-1234, '9999')", "****"},
        {"TRANSFORM(5, '$$$9')", "  $5"},
        {"TRANSFORM(5, '$999')", "$  5"},
        {"TRANSFORM(5, '***9')", "***5"},
        {"TRANSFORM(0.5, '9.99')", "0.50"},
        {"TRANSFORM(0.5, '.99')", ".50"},
        {"TRANSFORM(-12, '@( 999')", "( 12)"},
        {"TRANSFORM(12, '@( 999')", "  12 "},
        {"TRANSFORM(-12, '@X 999')", " 12 DB"},
        {"TRANSFORM(12, '@C 999')", " 12 CR"},
        {"TRANSFORM(0, '@Z 999')", "   "},
        {"TRANSFORM('abc', '@!')", "ABC"},
        {"TRANSFORM('abcdef', 'XX-XX')", "ab-de"},
        {"TRANSFORM('abcdef', '@R XX-XX')", "ab-cd"},
        {"TRANSFORM('ab', '@J XXXX')", "  ab"},
        {"TRANSFORM('ab', '@I XXXXX')", " ab  "},
        {"TRANSFORM('ab', '@B XXXX')", "ab  "},
        {"TRANSFORM('  ab ', '@T XXXX')", "ab"},
        {"TRANSFORM('abc', '@M 9')", "abc"},
        {"TRANSFORM('abc', 'X!X')", "aBc"},
        {"TRANSFORM(.T., 'Y')", "Y"},
        {"TRANSFORM(.F., '')", "F"},
        {"TRANSFORM(2.567, '99.9')", " 2.5"},
        {"TRANSFORM(1.2345, '9.9999')", "1.2345"},  // the picture's decimals are the value's own digits
        {"TRANSFORM(42, '@L 99999')", "00042"},
        {"TRANSFORM(-42, '@L 99999')", "-0042"},
        {"TRANSFORM(1234567, '9,999,999')", "1,234,567"},
        {"TRANSFORM(12, '@B 9999')", "12  "},
        {"TRANSFORM(1234.5, '@^')", " 1.2345000E+3"},  // width 13 after TRANSFORM's widening
        {"TRANSFORM(5, '99')", " 5"},
    };
    for (const Case& c : cases) EXPECT_EQ(str(c.expr), c.want) << c.expr;
    // Surplus decimals are cut by default, so 2.567 shows as 2.5; compatible mode rounds it to
    // 2.6.
    settings().compatible = true;
    EXPECT_EQ(str("TRANSFORM(2.567, '99.9')"), " 2.6");
    settings().compatible = false;
    settings().currency_symbol = "DM";
    // On the left the symbol uses up places of the four-wide template; on the right, below, it is
    // added after them and the result is six wide.
    EXPECT_EQ(str("TRANSFORM(5, '@$ 9999')"), " DM5");
    settings().currency_left = false;
    EXPECT_EQ(str("TRANSFORM(5, '@$ 9999')"), "   5DM");
    settings().currency_left = true;
    settings().point = ',';
    settings().separator = '.';
    // The picture itself is still written with a comma and a dot; only the characters in the
    // output follow the settings.
    EXPECT_EQ(str("TRANSFORM(1234.5, '99,999.99')"), " 1.234,50");
}

TEST_F(PictureTest, DatesMemosAndTheEFunction) {
    names.set_variable("D", Value::date(julian_day(1992, 1, 31)));
    EXPECT_EQ(str("TRANSFORM(d, '')"), "01/31/92");
    EXPECT_EQ(str("TRANSFORM(d, '@E')"), "31/01/92");
    // The E order serves one conversion and is gone afterwards, and an E
    // picture on a number leaves no order behind.
    EXPECT_EQ(str("DTOC(d)"), "01/31/92");
    EXPECT_EQ(str("TRANSFORM(5, '@E')"), "  /  / 5");  // E replaces the template of any type
    EXPECT_EQ(str("TRANSFORM(d, '')"), "01/31/92");
    EXPECT_FALSE(picture_flags().E);
    parse_picture("@E");
    // Reading consumes the E flag: this call takes the day first, and the next one takes the month
    // first for the same date.
    EXPECT_EQ(read_edited_date("31/01/92"), julian_day(1992, 1, 31));
    EXPECT_FALSE(picture_flags().E);
    EXPECT_EQ(read_edited_date("01/31/92"), julian_day(1992, 1, 31));
    settings().century = true;
    EXPECT_EQ(date_template(), "99/99/9999");
    EXPECT_EQ(format_picture(Value::memo(0, 10), "", PictureMode::Output), "Memo");
    EXPECT_EQ(format_picture(Value::memo(0, 0), "", PictureMode::Output), "memo");
}

TEST_F(PictureTest, ModesAndFunctionParsing) {
    Value n = Value::number(-12, 5, 0);
    EXPECT_EQ(format_picture(n, "@( 999", PictureMode::Output), "( 12)");
    // Parentheses for negatives apply to output only; field display keeps the minus sign.
    EXPECT_EQ(format_picture(n, "@( 999", PictureMode::FieldDisplay), "-12");
    // An edit buffer ignores Z, so the zero remains visible.
    EXPECT_EQ(format_picture(Value::number(0, 3, 0), "@Z 999", PictureMode::EditBuffer), "  0");
    Value s = Value::string("abcdef");
    // V3 limits the text to three characters in band output and has no effect in plain output.
    EXPECT_EQ(format_picture(s, "@V3", PictureMode::BandOutput), "abc");
    EXPECT_EQ(format_picture(s, "@V3", PictureMode::Output), "abcdef");
    parse_picture("@BJS12 X");
    EXPECT_TRUE(picture_flags().J);
    // J comes after B in the picture and displaces it, so only one alignment stays set.
    EXPECT_FALSE(picture_flags().B);
    EXPECT_EQ(picture_flags().s_n, 12);
    EXPECT_EQ(parse_picture("@R  X X"), " X X");  // under R the blanks belong to the template
    EXPECT_EQ(parse_picture("@!   XX"), "XX");
    // The default numeric template widens under $ in output modes.
    EXPECT_EQ(format_picture(Value::number(5, 3, 0), "@$", PictureMode::Output), "        $5");
    // Field display keeps the value's width of 3, where output mode above widened the field to 10.
    EXPECT_EQ(format_picture(Value::number(5, 3, 0), "@$", PictureMode::FieldDisplay), " $5");
}

}  // namespace
}  // namespace tarnic::test
