// WAIT, ACCEPT, INPUT and KEYBOARD through the one input pipeline.
#include <gtest/gtest.h>

#include "language/error_numbers.h"
#include "program_fixture.h"

namespace tarnic::test {
namespace {

using expr::Value;

class PromptedInput : public ProgramTest {
protected:
    Value get(const char* name) {
        Value v;
        vars::variables().read(vars::names().intern(name), v);
        return v;
    }
};

TEST_F(PromptedInput, KeyboardFeedsWaitAcceptAndInput) {
    vars::variables().assign(vars::names().intern("KEYS"), Value::string("kBob\r2+3\r"));
    run("PUBLIC k, who, s\nKEYBOARD keys\nWAIT '' TO k\nACCEPT 'Name? ' TO who\nINPUT 'Sum? ' TO s\n");
    EXPECT_EQ(get("K").text(), "k");
    EXPECT_EQ(get("WHO").text(), "Bob");
    EXPECT_TRUE(get("S").is_numeric());
    EXPECT_EQ(get("S").as_double(), 5);
    EXPECT_EQ(words(out_.text()), "Name? Bob Sum? 2+3");
}

TEST_F(PromptedInput, PlainModeReadsLinesAndInputAsksAgain) {
    feed("Ann\n(\n'txt'\n");
    run("PUBLIC a, v\nACCEPT TO a\nINPUT 'v: ' TO v\n");
    EXPECT_EQ(get("A").text(), "Ann");
    EXPECT_EQ(get("V").text(), "txt");
    // The bad answer shows a message and the prompt comes again.
    EXPECT_EQ(out_.text().find("v: ("), out_.text().find("v: "));
    EXPECT_NE(out_.text().rfind("v: 'txt'"), std::string::npos);
}

TEST_F(PromptedInput, WaitPromptKeysAndErrors) {
    vars::variables().assign(vars::names().intern("KEYS"), Value::string("z"));
    run("KEYBOARD keys\nWAIT TO k\n");
    EXPECT_EQ(words(out_.text()), "Press any key to continue ...z");
    // WINDOW NOWAIT ends at once with Enter: no character.
    run("PUBLIC k\nWAIT 'busy' WINDOW NOWAIT TO k\n", "t2");
    EXPECT_EQ(get("K").text(), "");
    EXPECT_EQ(error_of("ACCEPT 'x'\n", "t3"), err::SYNTAX_ERROR);
    EXPECT_EQ(error_of("WAIT TIMEOUT 'a'\n", "t4"), err::NOT_NUMERIC_EXPRESSION);
    // KEYBOARD CLEAR empties the type-ahead.
    run("KEYBOARD 'abc'\nKEYBOARD CLEAR\n", "t5");
    EXPECT_EQ(platform::input().pending(), 0u);
}

}  // namespace
}  // namespace tarnic::test
