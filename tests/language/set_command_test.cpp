/*
 * Runs SET commands as source lines and checks the error number they give, the settings they leave
 * behind and what SET() reports about them. line_error yields 0 when a line succeeds; the effect
 * is then read from the shared settings(), or through set_function, which backs SET(). Settings
 * carry over from one line to the next within a test, so many expectations depend on the lines
 * before them. Parts that normally belong to other modules, such as the cursor, the drives and the
 * owner of a keyword, are stood in for by hooks and handlers that the tests install themselves.
 */
#include "expr/builtins_fixture.h"
#include "language/error_numbers.h"
#include "language/set_codes.h"
#include "support/lines.h"
#include "language/clauses.h"
#include "language/compiler.h"
#include "language/dispatch.h"
#include "language/module.h"
#include "language/set_command.h"

namespace tarnic::test {
namespace {

using namespace expr;

// Adds the SET module to the builtin fixture, so that the same test can run SET lines and evaluate
// SET() expressions.
class SetTest : public BuiltinTest {
protected:
    void SetUp() override {
        BuiltinTest::SetUp();
        install_module(set_module());
    }
    // Undoes SetUp in reverse order, taking the module out while the base fixture is still in
    // place.
    void TearDown() override {
        uninstall_module(set_module());
        // Hooks are shared state, and some tests install lambdas that refer to their own local
        // variables. Putting back empty hooks keeps a later test from calling into a finished one.
        set_hooks() = SetHooks{};
        BuiltinTest::TearDown();
    }
    // Wants a string result. A wrong type is recorded with EXPECT, because gtest's ASSERT macros
    // cannot be used in a function that returns a value.
    std::string set_text(const std::string& kw, bool alternate = false) {
        Value v = set_function(kw, alternate);
        EXPECT_TRUE(v.is_string()) << kw;
        return std::string(v.text());
    }
    // Insists on the integer type itself, so a result of another numeric type fails even when its
    // value is equal.
    int set_int(const std::string& kw, bool alternate = false) {
        Value v = set_function(kw, alternate);
        EXPECT_EQ(v.type(), Type::I) << kw;
        return v.int_value();
    }
};

// The rows run in order on the same settings, and a failing row must leave its field as it was:
// BLOCKSIZE 33 is stored, then 16385 and 0 are refused and 33 remains. Moving a row can therefore
// break its neighbours. BLOCKSIZE up to 32 counts units of 512 bytes, so 1 gives 512 and 32 gives
// 16384, while 33 is taken as it stands. MEMOWIDTH is cut to 256 when too large but refused when
// too small. The bell divisor falls as the frequency rises: 1000 gives 1193, and the default 512
// gives 2330.
TEST_F(SetTest, RangeChecks) {
    struct Case {
        const char* line;
        int error;
        // A pointer to member lets one table cover many settings, provided they are int32_t; flags
        // and strings need their own checks.
        int32_t Settings::*field;
        int32_t want;  // the field afterwards
    } cases[] = {
        {"SET DECIMALS TO 4", 0, &Settings::decimals, 4},
        {"SET DECIMALS TO", 0, &Settings::decimals, 2},
        {"SET DECIMALS TO 19", 200, &Settings::decimals, 2},
        {"SET DECIMALS TO 'x'", 200, &Settings::decimals, 2},
        {"SET BLOCKSIZE TO 32", 0, &Settings::blocksize, 16384},
        {"SET BLOCKSIZE TO 33", 0, &Settings::blocksize, 33},
        {"SET BLOCKSIZE TO 16385", 200, &Settings::blocksize, 33},
        {"SET BLOCKSIZE TO 0", 200, &Settings::blocksize, 33},
        {"SET BLOCKSIZE TO 1", 0, &Settings::blocksize, 512},
        {"SET MEMOWIDTH TO 500", 0, &Settings::memowidth, 256},
        {"SET MEMOWIDTH TO 5", 305, &Settings::memowidth, 256},
        {"SET MEMOWIDTH TO 60", 0, &Settings::memowidth, 60},
        {"SET MARGIN TO 257", 200, &Settings::margin, 0},
        {"SET MARGIN TO 10", 0, &Settings::margin, 10},
        {"SET TYPEAHEAD TO 32001", 200, &Settings::typeahead, 20},
        {"SET TYPEAHEAD TO 0", 0, &Settings::typeahead, 0},
        {"SET ODOMETER TO 0", 200, &Settings::odometer, 100},
        {"SET ODOMETER TO 7", 0, &Settings::odometer, 7},
        {"SET ODOMETER TO", 0, &Settings::odometer, 100},
        {"SET HOURS TO 24", 0, &Settings::hours, 24},
        {"SET HOURS TO 13", 200, &Settings::hours, 24},
        {"SET HOURS TO", 0, &Settings::hours, 12},
        {"SET HISTORY TO 16001", 305, &Settings::history_lines, 20},
        {"SET MOUSE TO 11", 200, &Settings::mouse_sensitivity, 5},
        {"SET MOUSE TO 2 + 1", 0, &Settings::mouse_sensitivity, 3},
        {"SET BELL TO 18, 2", 200, &Settings::bell_frequency, 512},
        {"SET BELL TO 1000, 20", 200, &Settings::bell_frequency, 512},
        {"SET BELL TO 1000, 3", 0, &Settings::bell_divisor, 1193},
        {"SET BELL TO", 0, &Settings::bell_divisor, 2330},
        {"SET CLOCK TO 3, 40", 0, &Settings::clock_col, 40},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(line_error(c.line), c.error) << c.line;
        EXPECT_EQ(settings().*(c.field), c.want) << c.line;
    }
    // No row says SET CLOCK ON; giving the clock a position must be enough to leave it on.
    EXPECT_TRUE(settings().clock);
}

TEST_F(SetTest, FlagsAndTheirEffects) {
    EXPECT_EQ(line_error("SET TALK OFF"), 0);
    EXPECT_FALSE(settings().talk);
    EXPECT_EQ(line_error("SET TALK MAYBE"), err::SYNTAX_ERROR);   // the second table takes only ON or OFF
    EXPECT_EQ(line_error("SET EXACT ON"), 0);
    EXPECT_TRUE(settings().exact);
    EXPECT_EQ(line_error("SET EXAC 1"), 0);         // the first table: not ON counts as OFF
    EXPECT_FALSE(settings().exact);
    // STEP and ECHO are coupled: turning STEP on also turns ECHO on, and turning ECHO off below
    // also ends STEP.
    EXPECT_EQ(line_error("SET STEP ON"), 0);
    EXPECT_TRUE(settings().echo);
    EXPECT_TRUE(line_hook_needed());
    EXPECT_EQ(line_error("SET ECHO OFF"), 0);
    EXPECT_FALSE(settings().step);
    EXPECT_EQ(line_error("SET CONSOLE OFF"), 0);
    EXPECT_FALSE(settings().console_in_force);
    EXPECT_EQ(line_error("SET PRINTER ON"), 0);
    EXPECT_TRUE(settings().printer_in_force);
    EXPECT_EQ(line_error("SET ALTERNATE ON"), 0);   // no alternate file open
    EXPECT_FALSE(settings().alternate);
    EXPECT_EQ(line_error("SET UDFPARMS TO REFERENCE"), 0);
    EXPECT_TRUE(settings().udfparms_reference);
    EXPECT_EQ(line_error("SET LOCK ON"), 0);
    EXPECT_EQ(line_error("SET NOSUCH ON"), err::UNRECOGNIZED_PHRASE);
    // Forms owned by parts that are not built yet.
    EXPECT_EQ(line_error("SET FILTER TO .T."), err::FEATURE_NOT_AVAILABLE);
    EXPECT_EQ(line_error("SET ALTERNATE TO x"), err::FEATURE_NOT_AVAILABLE);
    // The refused TO form must not have switched the alternate output on.
    EXPECT_FALSE(settings().alternate);
    // The handler keeps a reference to this local vector, so it has to be unregistered before the
    // test ends.
    std::vector<uint8_t> seen;
    ASSERT_TRUE(register_set_keyword(set_keyword::ORDER,
                                     [&](uint8_t code, const uint8_t*) { seen.push_back(code); }));
    EXPECT_FALSE(register_set_keyword(set_keyword::ORDER, [](uint8_t, const uint8_t*) {}));  // one owner a code
    EXPECT_EQ(line_error("SET ORDER TO TAG name"), 0);
    EXPECT_EQ(line_error("SET FILTER TO .T."), err::FEATURE_NOT_AVAILABLE);  // still no owner
    // Exactly one entry shows that the first handler stayed in place after the second was refused,
    // and that the FILTER line did not reach it.
    EXPECT_EQ(seen, std::vector<uint8_t>{set_keyword::ORDER});
    unregister_set_keyword(set_keyword::ORDER);
    EXPECT_EQ(line_error("SET ORDER TO TAG name"), err::FEATURE_NOT_AVAILABLE);
    // Starts as true so that only a hook call with false can satisfy the check.
    bool cursor = true;
    set_hooks().cursor = [&](bool on) { cursor = on; };
    EXPECT_EQ(line_error("SET CURSOR OFF"), 0);
    EXPECT_FALSE(cursor);
}

TEST_F(SetTest, ValueForms) {
    // Four letters are enough for a date format and three are not; the refused BRI leaves British
    // in force.
    EXPECT_EQ(line_error("SET DATE TO BRIT"), 0);
    EXPECT_EQ(settings().date, DateFormat::British);
    EXPECT_EQ(line_error("SET DATE TO BRI"), err::SYNTAX_ERROR);
    EXPECT_EQ(settings().date, DateFormat::British);
    EXPECT_EQ(line_error("SET DATE MDY"), 0);
    EXPECT_EQ(settings().date, DateFormat::Mdy);
    EXPECT_EQ(line_error("SET DATE"), 0);
    EXPECT_EQ(settings().date, DateFormat::American);
    // In parentheses the name is an expression, and its value may be abbreviated and in lower case
    // too.
    EXPECT_EQ(line_error("SET DATE TO ('germ')"), 0);
    EXPECT_EQ(settings().date, DateFormat::German);
    // Eleven characters are given and the first nine are kept.
    EXPECT_EQ(line_error("SET CURRENCY TO 'ABCDEFGHIJK'"), 0);
    EXPECT_EQ(settings().currency_symbol, "ABCDEFGHI");
    EXPECT_EQ(line_error("SET CURRENCY TO"), 0);
    EXPECT_EQ(settings().currency_symbol, "$");
    EXPECT_EQ(line_error("SET CURRENCY RIGHT"), 0);
    EXPECT_FALSE(settings().currency_left);
    // Only the first character of the string becomes the decimal point.
    EXPECT_EQ(line_error("SET POINT TO ',x'"), 0);
    EXPECT_EQ(settings().point, ',');
    EXPECT_EQ(line_error("SET POINT TO"), 0);
    EXPECT_EQ(settings().point, '.');
    EXPECT_EQ(line_error("SET MARK TO '-'"), 0);
    EXPECT_EQ(settings().mark, '-');
    EXPECT_EQ(line_error("SET MARK TO"), 0);
    EXPECT_EQ(settings().mark, 0);
    EXPECT_EQ(line_error("SET DELIMITERS TO '[]'"), 0);
    EXPECT_EQ(settings().delimiter_left + settings().delimiter_right, "[]");
    EXPECT_EQ(line_error("SET DELIMITERS TO DEFAULT"), 0);
    EXPECT_EQ(settings().delimiter_left + settings().delimiter_right, "::");
    EXPECT_EQ(line_error("SET PATH TO c:\\data;d:\\lib"), 0);
    EXPECT_EQ(settings().path, "C:\\DATA;D:\\LIB");
    EXPECT_EQ(line_error("SET DEVICE TO PRINTER"), 0);
    EXPECT_TRUE(settings().device_printer);
    EXPECT_EQ(line_error("SET DEVICE TO SCREEN"), 0);
    EXPECT_FALSE(settings().device_printer);
    EXPECT_EQ(line_error("SET DEVICE TO PLOTTER"), err::UNRECOGNIZED_PHRASE);
    EXPECT_EQ(line_error("SET MESSAGE TO 'Hello' CENTER"), 0);
    EXPECT_EQ(settings().message_text, "Hello");
    EXPECT_EQ(line_error("SET MESSAGE TO 10 RIGHT"), 0);
    EXPECT_EQ(settings().message_row, 10);
    EXPECT_EQ(line_error("SET TEXTMERGE DELIMITERS TO '{', '}'"), 0);
    EXPECT_EQ(settings().textmerge_left + settings().textmerge_right, "{}");
    EXPECT_EQ(line_error("SET TEXTMERGE DELIMITERS"), 0);
    EXPECT_EQ(settings().textmerge_left + settings().textmerge_right, "<<>>");
    bool drive_c = false;
    // Only drive C exists here, whatever the machine has. The lower-case c below passes because
    // the letter reaches the hook in upper case.
    set_hooks().drive_exists = [&](char d) { return drive_c = d == 'C'; };
    EXPECT_EQ(line_error("SET DEFAULT TO q:"), err::BAD_DRIVE_SPECIFIER);
    EXPECT_EQ(line_error("SET DEFAULT TO c"), 0);
    EXPECT_EQ(settings().default_drive, "C:");
    set_hooks().directory_exists = [](const std::string& p) { return p == "C:\\WORK"; };
    EXPECT_EQ(line_error("SET DEFAULT TO C:\\WORK\\"), 0);
    EXPECT_EQ(line_error("SET DEFAULT TO C:\\NONE"), err::ILLEGAL_VALUE);
}

TEST_F(SetTest, SetFunctionResults) {
    EXPECT_EQ(set_text("TALK"), "ON");
    EXPECT_EQ(set_int("DECIMALS"), 2);
    EXPECT_EQ(set_text("EXCLUSIVE"), "ON");
    // SET('EXCLUSIVE') still answers ON after this line, so it does not reflect the command.
    line_error("SET EXCLUSIVE OFF");
    EXPECT_EQ(set_text("EXCLUSIVE"), "ON");
    EXPECT_EQ(set_text("MULTILOCKS"), "OFF");
    EXPECT_EQ(set_int("REPROCESS"), 0);
    EXPECT_EQ(set_text("DATE"), "AMERICAN");
    line_error("SET DATE TO ansi");
    EXPECT_EQ(set_text("date"), "ANSI");
    // Some keywords have two answers: the plain form gives the side of the currency symbol, the
    // alternate form the symbol itself. MOUSE likewise gives ON or its sensitivity.
    EXPECT_EQ(set_text("CURRENCY"), "LEFT");
    EXPECT_EQ(set_text("CURRENCY", true), "$");
    EXPECT_EQ(set_text("UDFPARMS"), "VALUE");
    EXPECT_EQ(set_text("POINT"), ".");
    EXPECT_EQ(set_text("MARK"), "");
    EXPECT_EQ(set_text("DEVICE"), "SCREEN");
    EXPECT_EQ(set_text("DELIMITERS", true), "::");
    EXPECT_EQ(set_int("MOUSE", true), 5);
    EXPECT_EQ(set_text("MOUSE"), "ON");
    EXPECT_EQ(set_text("SYSMENUS"), "ON");
    line_error("SET SYSMENU AUTOMATIC");
    EXPECT_EQ(set_text("SYSMENU"), "ON");
    EXPECT_EQ(set_text("SYSM"), "ON");
    EXPECT_EQ(set_int("BLOCKSIZE"), 64);
    // Keywords that SET() cannot report raise the same error as an unknown or empty name, even
    // where the command exists, as with BORDER.
    for (const char* k : {"FORMAT", "INDEX", "ORDER", "PROCEDURE", "RELATION", "VIEW", "BORDER", "TOPIC",
                          "LIBRARY", "TEDIT", "NOSUCH", ""}) {
        EXPECT_EQ(error_of([&] { set_function(k, false); }), err::INVALID_SET_EXPRESSION) << k;
    }
    // Through the expression: SET() with one and with two arguments.
    EXPECT_EQ(str("SET('talk')"), "ON");
    EXPECT_EQ(eval("SET('decimals')", kEvalKeepIntegers).int_value(), 2);
    // The second argument selects the alternate answer, the same "$" that set_text gave above with
    // true.
    EXPECT_EQ(str("SET('currency', 1)"), "$");
}

TEST_F(SetTest, ColorsWithoutWindows) {
    // No window system: the setting is only stored.
    EXPECT_EQ(line_error("SET COLOR TO W/B, N/W"), 0);
    // The colour text comes back as it was written, including the blank after the comma.
    EXPECT_EQ(set_text("COLOR"), "W/B, N/W");
    EXPECT_EQ(line_error("SET COLOR OF NORMAL TO GR+/B"), 0);
    EXPECT_EQ(line_error("SET COLOR OF NOSUCH TO GR+/B"), err::SYNTAX_ERROR);
    EXPECT_EQ(line_error("SET COLOR OF SCHEME 25 TO W/N"), err::SYNTAX_ERROR);
    EXPECT_EQ(line_error("SET SHADOWS OFF"), 0);
    EXPECT_FALSE(settings().shadows);
    EXPECT_EQ(line_error("SET BORDER TO DOUBLE"), 0);
    EXPECT_EQ(settings().border, "DOUBLE");
}

}  // namespace
}  // namespace tarnic::test
