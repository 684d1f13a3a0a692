/*
 * Checks the function table from its texts up to real calls. The first tests compare the source
 * entries with what lookup by name and listing by code return. The later ones compile and evaluate
 * expressions, with small lambdas registered as handlers, and run hand-written code bytes where a
 * check at evaluation is wanted. Registering a handler has to come before evaluating a call to it.
 */
#include <set>

#include "expr/function_texts.h"
#include "expr_fixture.h"
#include "language/error_numbers.h"

namespace tarnic::test {
namespace {

using namespace expr;

class FunctionTableTest : public ExprTest {};

TEST_F(FunctionTableTest, GroupHasItsTextsInPlace) {
    const auto& t = group7_texts();
    ASSERT_EQ(t.size(), kFunctionGroupSize);
    const char* dotted[] = {".AND.", ".F.", ".N.", ".NOT.", ".OR.", ".T.", ".Y."};
    // The dotted words fill positions 12 to 18 without a gap, from .AND. to .Y. in that order.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(t[12 + i], dotted[i]);
    std::size_t bytes = 0;
    for (const auto& s : t) bytes += s.size() + 1;
    EXPECT_LE(bytes, 3200u);  // the shared group buffer
}

TEST_F(FunctionTableTest, EveryEntryIsFoundByItsOwnName) {
    int functions = 0, operators = 0;
    std::set<std::string> names;
    for (unsigned i = 0; i < kFunctionSourceCount; ++i) {
        const FunctionSource& s = kFunctionSource[i];
        // An entry stores the index of its name within group 7, not the name itself, so moving a
        // text in the group would rename entries.
        const std::string& name = group7_texts()[s.text];
        const FunctionEntry* e = lookup_function(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->code, s.code) << name;
        EXPECT_STREQ(entry_text(*e), name.c_str());
        (s.flags & kFnFunction) ? ++functions : ++operators;
        // The set drops repeats: 220 functions against 219 names means that one name occurs twice.
        // Lookup must yield the code of both entries, so the two share a code.
        if (s.flags & kFnFunction) names.insert(name);
    }
    EXPECT_EQ(functions, 220);
    EXPECT_EQ(operators, 34);
    EXPECT_EQ(names.size(), 219u);
}

// SUBS finds 96 but SUB finds nothing, while whole names as short as AT and LEN are found. Letters
// beyond the name spoil the match, as in LENS and SUBSTRING. Two spellings may share a code: **
// and ^ both give 5.
TEST_F(FunctionTableTest, AbbreviationRule) {
    struct Case {
        const char* word;
        int code;  // 0: not found
    } cases[] = {
        {"TYPE", 102}, {"FILE", 50}, {"FIELD", 49}, {"SUBS", 96}, {"SUB", 0}, {"SUBSTRING", 0},
        {"PRINTSTATU", 148}, {"LEN", 64}, {"LENS", 0}, {"IIF", 56}, {"<", 13}, {"<=", 14},
        {"<>", 15}, {"**", 5}, {"^", 5}, {".NOT.", 10}, {"!", 10}, {"->", 244}, {"REPL", 84},
        {"AT", 29}, {"ATC", 205}, {"ATCL", 206}, {"WVIS", 213}, {"TRAN", 99},
    };
    for (const Case& c : cases) {
        const FunctionEntry* e = lookup_function(c.word);
        if (c.code == 0)
            EXPECT_EQ(e, nullptr) << c.word;
        else {
            // The fatal form is needed because the next line dereferences the pointer.
            ASSERT_NE(e, nullptr) << c.word;
            EXPECT_EQ(e->code, c.code) << c.word;
        }
    }
}

TEST_F(FunctionTableTest, FsizeFindsTheExactEntry) {
    const FunctionEntry* e = lookup_function("FSIZE");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->code, 200);
    EXPECT_TRUE(e->exact());
    EXPECT_EQ(e->min_args, 1);
}

TEST_F(FunctionTableTest, ListingNames) {
    EXPECT_EQ(function_name(10), ".NOT.");
    // Listing gives one spelling per code: <> is looked up as 15 but listed as #.
    EXPECT_EQ(function_name(15), "#");
    EXPECT_EQ(function_name(5), "**");
    EXPECT_EQ(function_name(101), ".T.");
    EXPECT_EQ(function_name(56), "IIF");
    EXPECT_EQ(function_name(277), "ADIR");
    EXPECT_EQ(function_name(70), "<?\?>");
}

TEST_F(FunctionTableTest, CallsGoThroughTheTableWithCountChecks) {
    // Not registered: "Feature not available."
    EXPECT_EQ(eval_error("LEN('abc')"), err::FEATURE_NOT_AVAILABLE);
    ASSERT_TRUE(register_function("LEN", [](CallArgs& a) {
        a.result().set_integer(int32_t(a.string_arg(0).size()), 10);
    }));
    EXPECT_EQ(eval("LEN('abcd')").int_value(), 4);
    // The argument is evaluated before the call: 'ab' + 'cde' has 5 characters, and 5 * 2 is 10.
    EXPECT_EQ(eval("LEN('ab' + 'cde') * 2").int_value(), 10);
    EXPECT_FALSE(register_function("NOSUCHFUNC", [](CallArgs&) {}));
    // Extended codes go through the prefix.
    ASSERT_TRUE(register_function("PRMPAD", [](CallArgs& a) { a.set_string(a.string_arg(0)); }));
    EXPECT_EQ(std::string(eval("PRMPAD('m', 'p')").text()), "m");
    // Compile-time counts.
    EXPECT_EQ(compile_error("LEFT('abc', 1, 2)"), err::TOO_MANY_ARGUMENTS);
    EXPECT_EQ(compile_error("SUBSTR('abc')"), err::TOO_FEW_ARGUMENTS);
    EXPECT_EQ(compile_error("DATE[1]"), err::FUNCTION_AS_ARRAY);
    // One argument plus 25 more makes 26, which the compiler itself refuses.
    std::string many = "MAX(1";
    for (int i = 0; i < 25; ++i) many += ",1";
    EXPECT_EQ(compile_error(many + ")"), err::TOO_MANY_ARGUMENTS);
    // Run time: the table's maximum of a function with a variable count.
    ASSERT_TRUE(register_function("SUBSTR", [](CallArgs& a) { a.set_string(a.string_arg(0)); }));
    std::vector<uint8_t> code = {0xFC, 0x46, 0xFB, 1, 0, 'a', 0xF8, 1, 1, 0xF8, 1, 1, 0xF8, 1, 1, 0x60, 0xFD};
    try {
        evaluator().evaluate(code);
        ADD_FAILURE() << "four arguments to SUBSTR";
    } catch (const TarnicError& e) {
        EXPECT_EQ(e.number(), err::TOO_MANY_ARGUMENTS);
    }
    // Null takes the place of the lambdas, so they do not serve later tests; the first check above
    // relies on LEN having no handler.
    register_function("LEN", nullptr);
    register_function("PRMPAD", nullptr);
    register_function("SUBSTR", nullptr);
}

TEST_F(FunctionTableTest, UnassignedAndSqlOpcodesAreNotImplemented) {
    for (uint8_t op : {0x16, 0xE1, 0xE6, 0xE7, 0x69, 0xA2}) {
        std::vector<uint8_t> code = {0xFC, 0xF8, 1, 1, 0xF8, 1, 1, op, 0xFD};
        try {
            evaluator().evaluate(code);
            // Reached only when evaluate() returns without raising; the cast prints the opcode as
            // a number, not a character.
            ADD_FAILURE() << int(op);
        } catch (const TarnicError& e) {
            EXPECT_EQ(e.number(), err::FUNCTION_NOT_IMPLEMENTED) << int(op);
        }
    }
    // 0xDB is PARAMETERS(), a function of the table.
    std::vector<uint8_t> params = {0xFC, 0x46, 0xDB, 0xFD};
    // Returning normally passes as well; if an error is raised, its number must be 1.
    try {
        evaluator().evaluate(params);
    } catch (const TarnicError& e) {
        EXPECT_EQ(e.number(), 1);
    }
}

}  // namespace
}  // namespace tarnic::test
