// A fixture for expression tests: the keyword and function tables built
// from the message sources, a fresh name resolver, default settings.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/basic_names.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/functions.h"
#include "expr/lister.h"
#include "language/errors.h"
#include "support/lines.h"
#include "startup/settings.h"
#include "language/test_keywords.h"

namespace tarnic::test {

// The source is read on the first call only; later calls return a reference to the same vector, so
// a test that changed a text would change it for the tests after it.
inline std::vector<std::string>& group7_texts() {
    static std::vector<std::string> texts =
        read_message_source(std::string(TARNIC_SOURCE_DIR) + "/resources/messages/g07-functions.txt");
    return texts;
}

class ExprTest : public ::testing::Test {
protected:
    void SetUp() override {
        use_source_keywords();
        expr::init_function_table(group7_texts());
        reset_settings();
        // The setter hands back the resolver it replaces, which is kept for TearDown().
        previous_ = expr::set_name_resolver(&names);
    }
    void TearDown() override {
        // `names` is destroyed with the fixture after TearDown(), so the earlier resolver must be
        // back by then, or a pointer to a dead object would stay set.
        expr::set_name_resolver(previous_);
        reset_settings();
    }

    // Compiles `text`; fails the test on a compile error.
    std::vector<uint8_t> compile(const std::string& text) {
        std::vector<uint8_t> code;
        int n = expr::compile_text(text, code);
        EXPECT_GT(n, 0) << "compiling " << text << " gave " << n;
        return code;
    }
    int compile_error(const std::string& text) {
        std::vector<uint8_t> code;
        int n = expr::compile_text(text, code);
        // An error comes back from compile_text() as its negated number, so -n recovers it; zero
        // or a positive result counts as no error.
        return n < 0 ? -n : 0;
    }
    expr::Value eval(const std::string& text, unsigned flags = 0) {
        std::vector<uint8_t> code = compile(text);
        return expr::evaluator().evaluate(code, flags);
    }
    // The error number that evaluating `text` raises, 0 when none.
    int eval_error(const std::string& text) {
        // Compiled outside error_of(), so a compile error fails the test and is not mistaken for
        // one raised by evaluation.
        std::vector<uint8_t> code = compile(text);
        return error_of([&] { expr::evaluator().evaluate(code); });
    }
    bool truth(const std::string& text) {
        expr::Value v = eval(text);
        EXPECT_EQ(v.type(), expr::Type::L) << text;
        return v.truth();
    }
    std::string list(const std::string& text) { return expr::list_expression(compile(text)); }

    expr::BasicNames names;

private:
    expr::NameResolver* previous_ = nullptr;
};

}  // namespace tarnic::test
