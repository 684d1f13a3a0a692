/*
 * Evaluates calls to the language's built-in functions, written as source text, and compares the
 * resulting text, number, width, decimals or error code with fixed answers. Within a test the
 * cases share settings() and names, so a changed setting or variable stays in force for the
 * expressions after it, and the order of statements matters. Tables hold the plain cases; calls
 * that need a special setting or must fail come after them. Errors are looked for in two phases,
 * when the text is compiled and when its code is evaluated. One test sweeps many numbers and
 * compares two ways of formatting them.
 */
#include <cmath>

#include "builtins_fixture.h"
#include "expr/dates.h"
#include "expr/numbers.h"
#include "language/error_numbers.h"
#include "platform/clock.h"

namespace tarnic::test {
namespace {

using namespace expr;

// Positions count from 1. A length past the end is cut short, while a start of 0 or a negative
// count gives the empty string. PADC puts the odd blank on the right: 'abc' in 8 leaves 5 blanks,
// 2 before and 3 after. Padding to less than the text's length keeps its left part.
TEST_F(BuiltinTest, StringSlicingAndPadding) {
    struct Case {
        const char* expr;
        const char* want;
    } cases[] = {
        {"SUBSTR('abcdef', 0)", ""},
        {"SUBSTR('abcdef', 3)", "cdef"},
        {"SUBSTR('abcdef', 2, 3)", "bcd"},
        {"SUBSTR('abcdef', 5, 99)", "ef"},
        {"LEFT('abc', 5)", "abc"},
        {"RIGHT('abc', 2)", "bc"},
        {"LEFT('abc', -1)", ""},
        {"STUFF('abcdef', 2, 3, 'XY')", "aXYef"},
        {"STUFF('abc', 9, 0, 'Z')", "abcZ"},
        {"REPLICATE('ab', 3)", "ababab"},
        {"REPLICATE('', 20000000)", ""},  // no count is too long for nothing
        {"PADC('abc', 8)", "  abc   "},
        {"PADL('x', 5, 'ab')", "ababx"},
        {"PADR('x', 4, 'ab')", "xaba"},
        {"PADL('abcdef', 3)", "abc"},
        {"PADL(12.50, 7)", "  12.50"},
        {"PADR(5, 3, '*')", "5**"},
        {"ALLTRIM('  a b  ')", "a b"},
        {"LTRIM('  a ')", "a "},
        {"TRIM('a  ')", "a"},
        {"PROPER(\"o'neil 3RD mAN\")", "O'neil 3rd Man"},
        {"UPPER('abc1')", "ABC1"},
        {"CHRTRAN('abcabc', 'ab', 'X')", "XcXc"},
        {"STRTRAN('aXbXc', 'X', '--')", "a--b--c"},
        {"STRTRAN('aXbXcX', 'X', '', 2, 1)", "aXbcX"},
        {"SOUNDEX('Tymczak')", "T522"},
        {"SOUNDEX('   ')", "0000"},
        {"SOUNDEX('Ashcraft')", "A226"},  // H separates like a vowel
        {"SOUNDEX('Pfister')", "P236"},
    };
    for (const Case& c : cases) EXPECT_EQ(str(c.expr), c.want) << c.expr;
    // The talk setting decides what a start past the end does: off gives the empty string, on
    // makes the same call raise BEYOND_STRING.
    settings().talk = false;
    EXPECT_EQ(str("SUBSTR('abc', 9)"), "");
    settings().talk = true;
    EXPECT_EQ(eval_error("SUBSTR('abc', 9)"), err::BEYOND_STRING);
    EXPECT_EQ(eval_error("PADL(.T., 3)"), err::INVALID_FUNCTION_ARGUMENT);
    EXPECT_EQ(eval_error("PADL('a', 3, '')"), err::INVALID_FUNCTION_ARGUMENT);
    EXPECT_EQ(eval_error("SPACE(-1)"), err::INVALID_FUNCTION_ARGUMENT);
    EXPECT_EQ(eval_error("CHR(256)"), err::INVALID_FUNCTION_ARGUMENT);
    // The number of arguments is checked while compiling, so these two never reach evaluation; the
    // wrong types and ranges above are found when the call runs.
    EXPECT_EQ(compile_error("LEFT('a', 1, 2)"), err::TOO_MANY_ARGUMENTS);
    EXPECT_EQ(compile_error("SUBSTR('a')"), err::TOO_FEW_ARGUMENTS);
}

TEST_F(BuiltinTest, SearchingAndComparing) {
    EXPECT_EQ(num("AT('b', 'abcb')"), 2);
    EXPECT_EQ(num("AT('b', 'abcb', 2)"), 4);
    EXPECT_EQ(num("RAT('b', 'abcb')"), 4);
    EXPECT_EQ(num("ATC('B', 'abc')"), 2);
    // Matches do not overlap: 'aaaaa' holds 'aa' at 1 and at 3 with one letter left over, which
    // makes 2 and not 4.
    EXPECT_EQ(num("OCCURS('aa', 'aaaaa')"), 2);
    EXPECT_EQ(num("OCCURS('', 'abc')"), 0);
    EXPECT_EQ(num("DIFFERENCE('Smith', 'Smith')"), 4);
    EXPECT_EQ(num("LEN('abc')"), 3);
    EXPECT_EQ(eval("ASC('')").int_value(), 0);
    EXPECT_TRUE(truth("LIKE('a*c', 'abbc')"));
    EXPECT_TRUE(truth("LIKE('a?c', 'abc')"));
    EXPECT_FALSE(truth("LIKE('a?c', 'abbc')"));
    EXPECT_TRUE(truth("LIKE('', '')"));
    // A star does not match the empty string, although the empty pattern does. A matcher that lets
    // a star stand for no characters has to treat this case separately.
    EXPECT_FALSE(truth("LIKE('*', '')"));
    EXPECT_FALSE(truth("LIKE('A*', 'abc')"));
    EXPECT_TRUE(truth("EMPTY('  ' + CHR(9))"));
    EXPECT_TRUE(truth("EMPTY(0)"));
    EXPECT_FALSE(truth("EMPTY(.T.)"));
    // Neither logical value counts as empty, so .F. must not be handled like the number 0.
    EXPECT_FALSE(truth("EMPTY(.F.)"));
    EXPECT_TRUE(truth("BETWEEN(5, 1, 9)"));
    EXPECT_TRUE(truth("INLIST(3, 1, 2, 3)"));
    Value m = eval("MAX('ab', 'ab ')");
    EXPECT_EQ(m.text(), "ab");  // equal under padding: the leftmost wins
    EXPECT_EQ(num("MIN(3, 1.5, 2)"), 1.5);
    EXPECT_EQ(eval_error("MAX(1, 'a')"), err::OPERAND_TYPE_MISMATCH);
}

TEST_F(BuiltinTest, RoundModAndNumbers) {
    struct Case {
        const char* expr;
        double value;
        int decimals;
    } cases[] = {
        {"ROUND(1.2345, 2)", 1.23, 4},
        {"ROUND(1250, -2)", 1300, 0},
        {"ROUND(x, 0)", -3, 1},
        {"ROUND(2.675, 2)", 2.68, 3},
        {"MOD(-7, 3)", 2, 0},
        {"MOD(7, -3)", -2, 0},
        {"MOD(7.5, 2)", 1.5, 1},
        {"INT(-3.7)", -3, 0},
        {"INT(2.9999999)", 2, 0},
        {"CEILING(2.1)", 3, 0},
        {"FLOOR(-2.1)", -3, 0},
        {"SIGN(-4)", -1, 0},
        {"ABS(-2.50)", 2.5, 2},
        {"SQRT(16)", 4, 2},
        {"PAYMENT(1000, 0, 12)", 0, 2},
        {"FV(100, 0, 10)", 0, 2},
    };
    // Has to be set before the loop, because one case reads x. Its value -2.5 rounds to -3: a half
    // goes away from zero.
    names.set_variable("X", Value::number(-2.5, 4, 1));
    for (const Case& c : cases) {
        Value v = eval(c.expr);
        // Ends the test here if the result is no number, before as_double() is asked of it.
        ASSERT_TRUE(v.is_numeric()) << c.expr;
        EXPECT_NEAR(v.as_double(), c.value, 1e-9) << c.expr;
        EXPECT_EQ(v.decimals(), c.decimals) << c.expr;
    }
    // The literal is 6 wide and the result 7, so 1.2300 appears with one blank in front.
    EXPECT_EQ(plain_display(eval("ROUND(1.2345, 2)")), " 1.2300");  // width + 1
    EXPECT_EQ(eval_error("MOD(7, 0)"), err::DIVISION_BY_ZERO);
    EXPECT_EQ(eval_error("SQRT(-1)"), err::SQRT_DOMAIN_ERROR);
    EXPECT_EQ(eval_error("LOG(0)"), err::LOG_ZERO_OR_NEGATIVE);
    EXPECT_EQ(eval_error("LOG10(-1)"), err::LOG10_ZERO_OR_NEGATIVE);
    EXPECT_EQ(eval_error("ASIN(2)"), err::ASIN_OUT_OF_RANGE);
    EXPECT_EQ(eval_error("ACOS(-2)"), err::ACOS_OUT_OF_RANGE);
    EXPECT_NEAR(num("PAYMENT(1000, 0.01, 12)"), 88.8488, 1e-4);
    // 100 * (1 - 1.1^-2) / 0.1 = 173.5537, and the next line is 100 * (1.1^2 - 1) / 0.1 = 210.
    EXPECT_NEAR(num("PV(100, 0.1, 2)"), 173.5537, 1e-4);
    EXPECT_NEAR(num("FV(100, 0.1, 2)"), 210, 1e-9);
    // RAND: the documented generator from the fixed seed.
    double first = num("RAND(100001)");
    // One step of a linear congruential generator. The unsigned arithmetic wraps modulo 2^32 on
    // purpose, and dividing by 2^32 brings the result into the range from 0 up to but not
    // including 1.
    uint32_t seed = 100001u * 87137421u + 21132487u;
    EXPECT_DOUBLE_EQ(first, seed / 4294967296.0);
    double r = num("RAND()");
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 1);
}

// STR gives up decimals before anything else: 123.456 in 5 places becomes 123.5. If the whole part
// does not fit either, the result is an exponent form, as for 1234567890 in 8, or asterisks, as
// for 123456 in 3. A value that rounds to zero loses its minus sign.
TEST_F(BuiltinTest, StrAndVal) {
    struct Case {
        const char* expr;
        const char* want;
    } cases[] = {
        {"STR(123)", "       123"},
        {"STR(3.14159, 8, 3)", "   3.142"},
        {"STR(-2.5, 5, 0)", "   -3"},
        {"STR(123.456, 5, 2)", "123.5"},
        {"STR(123456, 3)", "***"},
        {"STR(1234567890, 8)", " 1.23E+9"},
        {"STR(1.5E20, 10, 2)", " 1.500E+20"},
        {"STR(0.5, 4, 2)", "0.50"},
        {"STR(-0.001, 5, 2)", " 0.00"},
        {"STR(7, 0)", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(str(c.expr), c.want) << c.expr;
    EXPECT_EQ(eval_error("STR(1, 238)"), err::BAD_WIDTH_OR_DECIMAL);
    EXPECT_EQ(eval_error("STR(1, 10, 19)"), err::BAD_WIDTH_OR_DECIMAL);
    settings().point = ',';
    EXPECT_EQ(str("STR(1.5, 4, 1)"), " 1,5");
    // Set back before the VAL cases, whose text is written with a point.
    settings().point = '.';
    // Leading blanks are skipped and reading stops at the x, so the text parsed is -12.5e2.
    Value v = eval("VAL('  -12.5e2xyz')");
    EXPECT_EQ(v.as_double(), -1250);
    EXPECT_EQ(v.decimals(), 2);
    EXPECT_EQ(v.width(), 15);
    EXPECT_EQ(num("VAL('abc')"), 0);
    // Only the first 16 digits count and the other four become zeros. The difference of 7890 is
    // visible to an exact comparison, since doubles of this size lie 2048 apart.
    EXPECT_EQ(num("VAL('12345678901234567890')"), 12345678901234560000.0);
}

// STR of an integral value builds its text from the integer's digits; the
// floating-point formatting of every other value is the reference.
TEST_F(BuiltinTest, StrOfIntegersMatchesTheGeneralPath) {
    // The values sit around the places where the paths could part: zero of both signs, changes in
    // the number of digits, the ends of the 32-bit range, 15 and 16 digits, and a few fractions.
    const double values[] = {0, -0.0, 1, -1, 7, -7, 9, 10, -10, 99, 100, 12345, -12345, 999999, 1000000,
                             2147483647.0, -2147483648.0, 1e9, -999999999, 123456789012345.0,
                             999999999999999.0, -999999999999999.0, 1e15, 9007199254740992.0, 1e20, 2.5, -0.5};
    const int decimals[] = {0, 1, 2, 3, 5, 17, 18};
    int compared = 0, differing = 0;
    for (char point : {'.', ','}) {
        settings().point = point;
        for (double x : values) {
            // The integer form is tried only for whole values that a 32-bit integer can hold; the
            // loop skips it for the rest.
            const bool fits_i = x == std::trunc(x) && x >= -2147483648.0 && x <= 2147483647.0;
            for (int width = 0; width <= 24; ++width) {
                for (int d : decimals) {
                    for (bool integer : {false, true}) {
                        if (integer && !fits_i) continue;
                        ++compared;
                        const std::string fast = str_text(x, width, d, integer);
                        const std::string general = str_text_general(x, width, d, integer);
                        // The count goes up for each mismatch, because && evaluates it only when
                        // the texts differ, but just the first five are printed.
                        if (fast != general && ++differing <= 5)
                            ADD_FAILURE() << "STR(" << x << ", " << width << ", " << d << ") integer " << integer
                                          << " point " << point << ": \"" << fast << "\", general \"" << general
                                          << "\"";
                    }
                }
            }
        }
    }
    // The total is 16100: 27 values, 19 of them tried in both forms, make 46 comparisons for each
    // of 25 widths, 7 decimals and 2 points.
    EXPECT_EQ(differing, 0) << "of " << compared;
    settings().point = '.';
    // The forms that the digits give, each one of the general path's steps.
    struct Case {
        const char* expr;
        const char* want;
    } cases[] = {
        {"STR(-2147483647 - 1, 11)", "-2147483648"},
        {"STR(12345, 7, 2)", "12345.0"},  // fewer decimals
        {"STR(-12345, 6, 2)", "-12345"},
        {"STR(-12345, 5)", "*****"},      // an integer too wide
        {"STR(0, 4, 2)", "0.00"},
        {"STR(-0 * 1.0, 3)", "  0"},      // no minus without a digit
        {"STR(1000000000 * 10, 12)", " 10000000000"},
    };
    // 12345.00 needs 8 places, so width 7 drops one decimal. -12345 in 6 has no room for a point
    // at all, and in 5 not even for its digits and sign.
    for (const Case& c : cases) EXPECT_EQ(str(c.expr), c.want) << c.expr;
}

// With century off the year has two digits, with it on four. Each text is also read back by CTOD
// under the same settings, so output and input must agree on order and separator.
TEST_F(BuiltinTest, DatesUnderEveryFormat) {
    struct Case {
        DateFormat format;
        const char* off;
        const char* on;
    } cases[] = {
        {DateFormat::American, "01/31/92", "01/31/1992"}, {DateFormat::Ansi, "92.01.31", "1992.01.31"},
        {DateFormat::British, "31/01/92", "31/01/1992"},  {DateFormat::Italian, "31-01-92", "31-01-1992"},
        {DateFormat::French, "31/01/92", "31/01/1992"},   {DateFormat::German, "31.01.92", "31.01.1992"},
        {DateFormat::Japan, "92/01/31", "1992/01/31"},    {DateFormat::Usa, "01-31-92", "01-31-1992"},
        {DateFormat::Mdy, "01/31/92", "01/31/1992"},      {DateFormat::Dmy, "31/01/92", "31/01/1992"},
        {DateFormat::Ymd, "92/01/31", "1992/01/31"},
    };
    const int32_t day = julian_day(1992, 1, 31);
    names.set_variable("D", Value::date(day));
    for (const Case& c : cases) {
        settings().date = c.format;
        settings().century = false;
        EXPECT_EQ(str("DTOC(d)"), c.off) << int(c.format);
        EXPECT_EQ(eval("CTOD('" + std::string(c.off) + "')").day(), day) << int(c.format);
        settings().century = true;
        EXPECT_EQ(str("DTOC(d)"), c.on) << int(c.format);
        EXPECT_EQ(eval("CTOD('" + std::string(c.on) + "')").day(), day) << int(c.format);
    }
    settings().date = DateFormat::American;
    settings().century = false;
    // A mark replaces the separator of the date format, and an empty date still shows it between
    // blanks.
    settings().mark = '*';
    EXPECT_EQ(str("DTOC(d)"), "01*31*92");
    EXPECT_EQ(str("DTOC(CTOD(''))"), "  *  *  ");
    settings().mark = 0;
    EXPECT_EQ(str("DTOS(d)"), "19920131");
    EXPECT_EQ(str("DTOC(d, 1)"), "19920131");
    EXPECT_EQ(str("DTOS(CTOD(''))"), "        ");
    // CTOD's worked examples.
    EXPECT_EQ(eval("CTOD('02/30/92')").day(), 0);
    // The American format is in force, so the month comes first, and the single digit 3 is read as
    // 1903. Day 0 stands for the empty date, which the unreadable texts give.
    EXPECT_EQ(eval("CTOD('1/2/3')").day(), julian_day(1903, 1, 2));
    EXPECT_EQ(eval("CTOD('1/2/x')").day(), 0);
    EXPECT_EQ(eval("CTOD('1/2x3')").day(), julian_day(1903, 1, 2));  // any non-digit separates
    EXPECT_EQ(eval("CTOD(' 12/25/1999')").day(), julian_day(1999, 12, 25));
    // GOMONTH.
    struct Months {
        int y, m, d, n, wy, wm, wd;
    } months[] = {
        {1992, 1, 31, 1, 1992, 2, 29}, {1993, 1, 31, 1, 1993, 2, 28}, {1992, 3, 31, -1, 1992, 2, 29},
        {1992, 5, 15, -17, 1990, 12, 15}, {1999, 12, 31, 2, 2000, 2, 29},
    };
    // The day is cut to the last one of the target month: January 31 plus 1 month is February 29
    // in 1992 but 28 in 1993. Going back 17 months from May 1992 crosses two year ends to December
    // 1990.
    for (const Months& c : months) {
        names.set_variable("X", Value::date(julian_day(c.y, c.m, c.d)));
        names.set_variable("N", Value::integer(c.n));
        EXPECT_EQ(eval("GOMONTH(x, n)").day(), julian_day(c.wy, c.wm, c.wd)) << c.y << "-" << c.m << " " << c.n;
    }
    // December 1752 is too early, so the result is the empty date and not an error.
    names.set_variable("X", Value::date(julian_day(1753, 1, 15)));
    EXPECT_EQ(eval("GOMONTH(x, -1)").day(), 0);
    // Parts and names.
    EXPECT_EQ(num("DAY(d)"), 31);
    EXPECT_EQ(eval("YEAR(d)").width(), 5);
    EXPECT_EQ(num("DOW(d)"), 6);  // a Friday
    EXPECT_EQ(str("CDOW(d)"), "Friday");
    EXPECT_EQ(str("CMONTH(d)"), "January");
    EXPECT_EQ(str("DMY(d)"), "31 January 92");
    EXPECT_EQ(str("MDY(d)"), "January 31, 92");
    EXPECT_EQ(num("DAY(CTOD(''))"), 0);
}

TEST_F(BuiltinTest, TodayKeepsTheFullYear) {
    platform::TestClock clock(2026, 3, 14, 9, 30, 0);
    platform::ClockSource* old = platform::set_clock_source(&clock);
    Value d = eval("DATE()");
    // The old source goes back before any check, because clock is a local object and must not stay
    // installed after the test ends.
    platform::set_clock_source(old);
    EXPECT_EQ(d.day(), julian_day(2026, 3, 14));
    settings().century = true;
    names.set_variable("T", d);
    EXPECT_EQ(str("DTOC(t)"), "03/14/2026");
    EXPECT_EQ(num("YEAR(t)"), 2026);
}

// TYPE answers U for text that does not compile and for an unknown name, where EVALUATE raises the
// error itself.
TEST_F(BuiltinTest, TypeEvaluateAndFixedBehaviour) {
    EXPECT_EQ(str("TYPE('nosuch')"), "U");
    EXPECT_EQ(str("TYPE('\"abc\"')"), "C");
    EXPECT_EQ(str("TYPE('1 + LEN(\"ab\")')"), "N");
    EXPECT_EQ(str("TYPE('1 +')"), "U");
    EXPECT_EQ(str("TYPE('1 2')"), "U");
    EXPECT_EQ(str("TYPE('DATE()')"), "D");
    names.set_variable("V", Value::logical(true));
    EXPECT_EQ(str("TYPE('v')"), "L");
    EXPECT_EQ(num("EVALUATE('2 * 3')"), 6);
    EXPECT_EQ(eval_error("EVALUATE('2 *')"), err::SYNTAX_ERROR);
    EXPECT_EQ(eval_error("EVALUATE('nosuch')"), err::VARIABLE_NOT_FOUND);
    EXPECT_EQ(eval_error("CALL('a', 'b')"), err::FUNCTION_NOT_IMPLEMENTED);
    EXPECT_FALSE(truth("NETWORK()"));
    EXPECT_EQ(eval("FIXED(1.5)").width(), 20);
    EXPECT_EQ(eval_error("FIXED('a')"), err::INVALID_FUNCTION_ARGUMENT);
    // Functions of parts still to come.
    EXPECT_EQ(eval_error("RECNO()"), err::FEATURE_NOT_AVAILABLE);
    EXPECT_EQ(eval_error("FOPEN('x')"), err::FEATURE_NOT_AVAILABLE);
    EXPECT_EQ(str("TRIM(TYPE('typeahead'))"), "U");  // TYPE reaches TYPEAHEAD's code
}

}  // namespace
}  // namespace tarnic::test
