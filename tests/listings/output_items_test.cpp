// ?, ?? and ??? through the line compiler, the evaluator and the output
// streams.
#include <gtest/gtest.h>

#include <algorithm>

#include "language/fake_expressions.h"
#include "language/compiler.h"
#include "language/dispatch.h"
#include "language/errors.h"
#include "expr/texts.h"
#include "listings/items.h"
#include "listings/output.h"
#include "startup/settings.h"
#include "support/lines.h"
#include "language/test_keywords.h"

namespace tarnic {
namespace {

using test::compile_and_run;
using test::line_error;

class OutputCommands : public ::testing::Test {
protected:
    void SetUp() override {
        test::use_source_keywords();
        previous_ = expression_compiler();
        // The fake compiler steps in only when none is registered; previous_ then stays null, and
        // TearDown puts that null back.
        if (!previous_) set_expression_compiler(test::fake_compile);
        reset_settings();
        listings::set_output_sink(listings::Stream::Console, &console_);
        listings::set_output_sink(listings::Stream::Printer, &printer_);
        // Off by default, so ordinary output reaches the console alone unless a test turns the
        // printer on.
        printer_.set_active(false);
        listings::install_output_commands();
        // The control-character names of ??? come from group 23.
        static const std::vector<std::string> names = test::read_message_source(
            std::string(TARNIC_SOURCE_DIR) + "/resources/messages/g23-control-names.txt");
        // The name list is static, so the lambda reads it without a capture. Another group or an
        // index past the end gives an empty string.
        expr::set_text_source([](unsigned group, unsigned index) {
            return group == 23 && index < names.size() ? names[index] : std::string();
        });
    }
    void TearDown() override {
        // The sinks are members of the fixture and must be unregistered before it is destroyed.
        expr::set_text_source(nullptr);
        listings::set_output_sink(listings::Stream::Console, nullptr);
        listings::set_output_sink(listings::Stream::Printer, nullptr);
        set_expression_compiler(previous_);
        reset_settings();
    }
    listings::StringSink console_, printer_;
    ExpressionCompiler previous_ = nullptr;
};

TEST_F(OutputCommands, QuestionMarksAndSpace) {
    compile_and_run("?");
    EXPECT_EQ(console_.text(), "\n");
    console_.clear();
    compile_and_run("?? 'a', 'b'");
    compile_and_run("?? 'a', 'b'");
    // The blank separates the items of one command, not two commands: "a b" twice gives "a ba b".
    EXPECT_EQ(console_.text(), "a ba b");
    console_.clear();
    settings().space = false;
    compile_and_run("? 1, 2");
    EXPECT_EQ(console_.text(), "\n12");  // literals are as wide as written
    console_.clear();
    settings().space = true;
    compile_and_run("? 1, 22");
    EXPECT_EQ(console_.text(), "\n1 22");
}

TEST_F(OutputCommands, AtColumnAndEveryActiveStream) {
    printer_.set_active(true);
    compile_and_run("?? 'x' AT 5");
    EXPECT_EQ(console_.text(), "     x");
    EXPECT_EQ(printer_.text(), "     x");
    console_.set_active(false);
    printer_.set_active(false);
    compile_and_run("?? 'y'");  // still evaluated, nothing written
    EXPECT_EQ(console_.text(), "     x");
}

TEST_F(OutputCommands, LongStringIsAColumn) {
    std::string words;
    for (int i = 0; i < 20; ++i) words += "abcde ";  // 120 characters
    std::string src = "?? '" + words.substr(0, 119) + "'";
    // the source holds a string of at most 255 bytes; make one longer than 254
    std::string longer = "?? '" + std::string(200, 'a') + "' + '" + words.substr(0, 100) + "', 'x'";
    settings().memowidth = 50;
    // The 200 a's fill four lines of 50. The 100 characters of words take three more, eight words
    // (48 characters) to a line and then "abcd": seven lines, six line ends.
    compile_and_run(longer);
    // a word longer than the column is cut at 50; 'x' follows the first line
    std::string t = console_.text();
    EXPECT_EQ(t.substr(0, 50), std::string(50, 'a'));
    EXPECT_EQ(t.substr(50, 2), " x");
    std::size_t lines = std::count(t.begin(), t.end(), '\n');
    EXPECT_EQ(lines, 6u);  // 300 characters in 50-character lines, broken at blanks
    EXPECT_EQ(t.find('x', 53), std::string::npos);  // continuation lines hold the column alone
}

TEST_F(OutputCommands, PrinterCodes) {
    std::string out;
    ASSERT_TRUE(listings::printer_codes("{ESC}E", out));
    // The literal is split because E is a hex digit and would otherwise join the \x1b escape.
    EXPECT_EQ(out, "\x1b" "E");
    ASSERT_TRUE(listings::printer_codes("{27}{ctrl-a}{{}{}", out));
    EXPECT_EQ(out, std::string("\x1b\x01{}", 4));
    // Refused in turn: an unknown name, a missing closing brace, an unfinished brace code and a
    // number too big for a byte.
    EXPECT_FALSE(listings::printer_codes("{FOO}", out));
    EXPECT_FALSE(listings::printer_codes("{ESC", out));
    EXPECT_FALSE(listings::printer_codes("{{x", out));
    EXPECT_FALSE(listings::printer_codes("{256}", out));

    compile_and_run("??? '{ESC}E'");
    EXPECT_EQ(printer_.text(), "\x1b" "E");  // sent although PRINTER is off
    EXPECT_EQ(console_.text(), "");
    EXPECT_EQ(line_error("??? '{FOO}'"), err::SYNTAX_ERROR);
    EXPECT_EQ(line_error("??? 5"), err::NOT_CHARACTER_EXPRESSION);
    EXPECT_EQ(printer_.text(), "\x1b" "E");  // nothing more was sent
}

TEST_F(OutputCommands, TooManyItems) {
    std::string src = "??";
    for (int i = 0; i < 128; ++i) src += i ? ",1" : " 1";
    EXPECT_EQ(line_error(src), err::INSUFFICIENT_STACK_SPACE);
}

}  // namespace
}  // namespace tarnic
