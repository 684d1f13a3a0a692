/*
 * Checks an expression language end to end: text is compiled to byte code, the code runs on the
 * evaluator's record stack, and the resulting Value or error number is compared with a table row.
 * Variables, fields, arrays and functions come from names and the modes from settings(), so a test
 * fills these before it evaluates. Several tests also read evaluator().top() afterwards, because a
 * failed or refused evaluation must give back its records. The later tests feed raw bytes or call
 * the compiler directly, which pins the code format itself.
 */
#include <cmath>

#include "expr/dates.h"
#include "language/error_numbers.h"
#include "memory/handles.h"
#include "startup/resources.h"
#include "expr_fixture.h"

namespace tarnic::test {
namespace {

using namespace expr;

// Adds nothing to ExprTest but a suite name. GoogleTest builds a new fixture object for each test,
// so members filled in one test are not seen by the next.
class EvaluatorTest : public ExprTest {};

// With EXACT OFF, = stops at the end of the right operand: 'abcd' = 'ab' holds, 'ab' = 'abcd' does
// not, and 'abcd' > 'ab' fails because the two count as equal. With EXACT ON, trailing blanks are
// ignored and the rest must match. The == operator counts the blanks and gives the same answer in
// both modes.
TEST_F(EvaluatorTest, StringComparisonUnderExactAndAnsi) {
    struct Case {
        const char* expr;
        bool exact_off, exact_on;
    } cases[] = {
        {"'abcd' = 'ab'", true, false},
        {"'ab' = 'abcd'", false, false},
        {"'ab' = 'ab  '", false, true},
        {"'ab  ' = 'ab'", true, true},
        {"'abc' = ''", true, false},
        {"'' = ''", true, true},
        {"'ab' < 'abcd'", true, true},
        {"'abcd' > 'ab'", false, true},
        {"'ab' == 'ab  '", false, false},
        {"'abc' == 'abc'", true, true},
        {"'ab' <> 'abcd'", true, true},
        {"'b' > 'abcd'", true, true},
        {"'a' < chr_hi", true, true},  // bytes compare unsigned
    };
    // The byte 0xE9 is negative where char is signed, so a signed comparison would sort it below
    // 'a' and fail the last row.
    std::string hi(1, char(0xE9));
    names.set_variable("CHR_HI", Value::string(hi));
    for (const Case& c : cases) {
        settings().exact = false;
        EXPECT_EQ(truth(c.expr), c.exact_off) << c.expr << " with EXACT OFF";
        settings().exact = true;
        EXPECT_EQ(truth(c.expr), c.exact_on) << c.expr << " with EXACT ON";
    }
    // SQL comparison mode follows ANSI: OFF compares the shorter length.
    settings().exact = true;
    // The shorter length counts in either direction here: with ANSI OFF both 'ab' = 'abcd' and
    // 'abcd' = 'ab' hold, although EXACT is ON. Trailing blanks do not matter in either mode, not
    // even for ==.
    struct SqlCase {
        const char* expr;
        bool ansi_off, ansi_on;
    } sql[] = {
        {"'ab' = 'abcd'", true, false},
        {"'abcd' = 'ab'", true, false},
        {"'ab' = 'ab  '", true, true},
        {"'ab' == 'ab  '", true, true},
        {"'ab' == 'abcd'", false, false},
    };
    for (const SqlCase& c : sql) {
        settings().ansi = false;
        EXPECT_EQ(eval(c.expr, kEvalSqlCompare).truth(), c.ansi_off) << c.expr << " ANSI OFF";
        settings().ansi = true;
        EXPECT_EQ(eval(c.expr, kEvalSqlCompare).truth(), c.ansi_on) << c.expr << " ANSI ON";
    }
}

// The values tell the possible readings apart: -2^2 is 4 because the minus binds tighter than the
// power, and 2^3^2 is (2^3)^2 = 64, where grouping from the right would give 512.
TEST_F(EvaluatorTest, PrecedenceAndAssociativity) {
    struct Case {
        const char* expr;
        double value;
    } cases[] = {
        {"-2^2", 4}, {"2^3^2", 64}, {"2+3*4", 14}, {"(2+3)*4", 20}, {"2*3**2", 18},
        {"10-4-3", 3}, {"100/10/5", 2}, {"-x+1", -4}, {"x*-2", -10}, {"2**-1", 0.5},
        {"x^2-x", 20}, {"(x+1)*(x-1)", 24},
    };
    // A variable keeps its rows from folding to one constant, so the same rules are checked at run
    // time too.
    names.set_variable("X", Value::integer(5, 10));
    for (const Case& c : cases) {
        Value v = eval(c.expr);
        ASSERT_TRUE(v.is_numeric()) << c.expr;
        EXPECT_DOUBLE_EQ(v.as_double(), c.value) << c.expr;
    }
    EXPECT_TRUE(truth("1 < 2 .AND. 2 < 3 .OR. .F."));
    EXPECT_FALSE(truth(".NOT. 1 < 2"));
    EXPECT_TRUE(truth("!!.T."));
    EXPECT_TRUE(truth("NOT .F. AND .T."));
    // a = b = c is (a = b) = c: a logical compared with a logical.
    EXPECT_TRUE(truth("1 = 1 = .T."));
    // The left pair gives .T., and .T. = 1 then compares a logical with a number.
    EXPECT_EQ(eval_error("1 = 1 = 1"), err::OPERAND_TYPE_MISMATCH);
    EXPECT_TRUE(truth("'b' $ 'abc'"));
    EXPECT_FALSE(truth("'B' $ 'abc'"));
}

// Constants are folded by the compiler and variables are worked out at run time, and the two can
// differ: 6/3 is the integer 2 with width 1, while six/3 is a real with width 10 + 1 + 2 = 13. An
// integer sum is one wider than its wider operand, so six+1 has 11; six*six has 10 + 10 + 1 = 21.
TEST_F(EvaluatorTest, WidthsAndDecimalsOfResults) {
    names.set_variable("SIX", Value::integer(6, 10));
    names.set_variable("R", Value::number(1.25, 6, 2));
    struct Case {
        const char* expr;
        Type type;
        double value;
        int width, decimals;
    } cases[] = {
        {"6/3", Type::I, 2, 1, 0},            // folded: exact integer division
        {"six/3", Type::N, 2, 13, 2},         // run time: SET DECIMALS 2
        {"10/4", Type::N, 2.5, 5, 2},         // folded real, adjusted to SET DECIMALS
        {"six+1", Type::I, 7, 11, 0},
        {"r+1", Type::N, 2.25, 7, 2},
        {"r*r", Type::N, 1.5625, 12, 4},
        {"r*six", Type::N, 7.5, 17, 2},
        {"six*six", Type::I, 36, 21, 0},
        {"r^2", Type::N, 1.5625, 13, 2},
        {"-r", Type::N, -1.25, 7, 2},
        {"123", Type::I, 123, 3, 0},
        {"1.50", Type::N, 1.5, 4, 2},
        {"1.5e3", Type::I, 1500, 4, 0},
        {"2147483648", Type::N, 2147483648.0, 10, 0},
        // Constants in nested parentheses fold as they do in one pair.
        {"-((-18))", Type::I, 18, 4, 0},
        {"((3))*2", Type::I, 6, 3, 0},
        {"((-1))+0", Type::I, -1, 3, 0},
        {"-((5))", Type::I, -5, 2, 0},
        {"((1+1))+1", Type::I, 3, 3, 0},
        {"(((2.5)))*((2))", Type::N, 5, 6, 2},  // adjusted to SET DECIMALS
    };
    for (const Case& c : cases) {
        Value v = eval(c.expr);
        // Compared as char so that a mismatch is printed as a character.
        EXPECT_EQ(char(v.type()), char(c.type)) << c.expr;
        EXPECT_DOUBLE_EQ(v.as_double(), c.value) << c.expr;
        EXPECT_EQ(v.width(), c.width) << c.expr;
        EXPECT_EQ(v.decimals(), c.decimals) << c.expr;
    }
    // The setting is read when the quotient is formed: SIX has width 10, so 10 + 1 + 4 gives 15
    // where two decimals gave 13.
    settings().decimals = 4;
    Value q = eval("six/4");
    EXPECT_EQ(q.decimals(), 4);
    EXPECT_EQ(q.width(), 15);
}

TEST_F(EvaluatorTest, TolerantNumericComparison) {
    names.set_variable("A", Value::number(0.1, 3, 1));
    names.set_variable("B", Value::number(0.2, 3, 1));
    // In binary doubles 0.1 + 0.2 is not exactly 0.3, so an exact comparison would fail this line
    // and the next.
    EXPECT_TRUE(truth("0.1 + 0.2 = 0.3"));
    EXPECT_TRUE(truth("a + b = 0.3"));
    EXPECT_FALSE(truth("1.001 = 1.0"));
    // The value stays 1.00001 although it is declared with one decimal. Declared decimals do not
    // round it; they only set how large a difference still counts as equal.
    names.set_variable("NEAR", Value::number(1.00001, 3, 1));
    EXPECT_TRUE(truth("near = 1.0"));         // within 5*10^-5 at 1 decimal
    EXPECT_FALSE(truth("near = 1.00000"));    // not at 5 decimals
    EXPECT_TRUE(truth("1000000 > 3.5"));
    EXPECT_TRUE(truth("-1000000 < 3.5"));
    EXPECT_TRUE(truth("1e300 > 1e299"));
    EXPECT_TRUE(truth("3 = 3.0"));
    EXPECT_TRUE(truth(".T. > .F."));
}

// Both paths are covered: the first row has only constants, the others need the evaluator. -small
// overflows as well, since 2147483648 has no signed 32-bit form.
TEST_F(EvaluatorTest, IntegerOverflowBecomesReal) {
    names.set_variable("BIG", Value::integer(2147483647, 10));
    names.set_variable("SMALL", Value::integer(INT32_MIN, 11));
    struct Case {
        const char* expr;
        double value;
    } cases[] = {
        {"2147483647 + 1", 2147483648.0}, {"big + 1", 2147483648.0}, {"big * 2", 4294967294.0},
        {"small - 1", -2147483649.0},     {"-small", 2147483648.0},  {"big * big", 4611686014132420609.0},
    };
    for (const Case& c : cases) {
        Value v = eval(c.expr);
        EXPECT_EQ(v.type(), Type::N) << c.expr;
        EXPECT_DOUBLE_EQ(v.real(), c.value) << c.expr;
    }
    // Evaluation runs left to right, through 2147483646 and back to 2147483647. No step leaves the
    // integer range, so the type stays I.
    Value stays = eval("big - 1 + 1");
    EXPECT_EQ(stays.type(), Type::I);
    EXPECT_EQ(stays.int_value(), 2147483647);
}

// Day 0 is the empty date, and arithmetic keeps it empty: empty + 5 is day 0, not day 5, and
// subtracting an empty date gives 0.
TEST_F(EvaluatorTest, DateArithmetic) {
    names.set_variable("EMPTY", Value::date(0));
    names.set_variable("D", Value::date(julian_day(1992, 2, 28)));
    // 1992 is a leap year, so February adds 29 days.
    EXPECT_EQ(eval("{03/01/92} - {02/01/92}").int_value(), 29);
    EXPECT_EQ(eval("{03/01/92} - {02/01/92}").type(), Type::I);
    EXPECT_EQ(eval("{03/01/92} - empty").int_value(), 0);
    EXPECT_EQ(eval("empty + 5").day(), 0);
    EXPECT_EQ(eval("5 + empty").day(), 0);
    EXPECT_EQ(eval("d + 1").day(), julian_day(1992, 2, 29));
    EXPECT_EQ(eval("2 + d").day(), julian_day(1992, 3, 1));
    EXPECT_EQ(eval("d - 28").day(), julian_day(1992, 1, 31));
    // A number may stand before a date with plus, as in 2 + d, but not with minus.
    EXPECT_EQ(eval_error("5 - d"), err::OPERAND_TYPE_MISMATCH);
    EXPECT_TRUE(truth("d > {01/01/92}"));
    EXPECT_TRUE(truth("empty < {01/01/00}"));
    EXPECT_EQ(eval("{12/31/9999} + 1").day(), 0);  // leaves the calendar
    // A literal that names no real day gives the empty date instead of an error.
    EXPECT_EQ(eval("{02/30/92}").day(), 0);
    EXPECT_EQ(weekday(julian_day(1992, 3, 1)), 0);  // a Sunday
}

TEST_F(EvaluatorTest, StringOperators) {
    names.set_memo(512, "memo text");
    // The value covers 4 bytes, so it reads as "memo" and not as the whole "memo text" stored
    // under 512.
    names.set_variable("MEMO", Value::memo(512, 4));
    // The minus operator moves the trailing blanks of the left operand to the end, so no length is
    // lost: 4 + 2 bytes give 6.
    EXPECT_EQ(std::string(eval("'ab  ' - 'cd'").text()), "abcd  ");
    EXPECT_EQ(std::string(eval("'ab' + 'cd' + 'e'").text()), "abcde");
    EXPECT_EQ(std::string(eval("memo + '!'").text()), "memo!");
    EXPECT_TRUE(truth("'emo' $ memo"));
    EXPECT_TRUE(truth("memo = 'me'"));
    EXPECT_EQ(eval("'abc'").type(), Type::H);
}

// The number for a wrong type depends on the operator: plus, minus and the comparisons give 301;
// times, divide and .NOT. give 302; power, unary minus, $, .AND. and .OR. give 901. The two 904
// rows have valid types but no finite real result. An unknown alias gives 137, while a missing
// field in work area B gives 129, as a missing variable does.
TEST_F(EvaluatorTest, TypeErrors) {
    names.set_variable("S", Value::string("x"));
    names.set_variable("D", Value::date(julian_day(2000, 1, 1)));
    struct Case {
        const char* expr;
        int error;
    } cases[] = {
        {"s + 1", 301},   {"1 - s", 301},     {"d + d", 301},     {".T. + 1", 301},
        {"s * 2", 302},   {"d / 2", 302},     {"s ** 2", 901},    {"-s", 901},
        {".NOT. 1", 302}, {"1 .AND. .T.", 901}, {".F. .OR. 1", 901}, {"1 .OR. .T.", 901},
        {"1 $ 'a'", 901}, {"'a' $ 1", 901},   {"1 < 'a'", 301},   {"d = 1", 301},
        {"(-1) ** 0.5", 904}, {"0 ** -1", 904}, {"nosuch", 129},  {"q->f", 137},
        {"b.f", 129},
    };
    for (const Case& c : cases) EXPECT_EQ(eval_error(c.expr), c.error) << c.expr;
    EXPECT_TRUE(std::isinf(eval("1/0").real()));  // the divisor is not tested
}

TEST_F(EvaluatorTest, LazyIifAndShortCircuit) {
    int calls = 0;
    names.set_function("F", [&](Value*, int) {
        ++calls;
        return Value::logical(true);
    });
    names.set_variable("X", Value::logical(true));
    names.set_variable("S", Value::string("x"));
    // NOSUCH would raise 129 and s * 2 would raise 302, so these lines pass only if the branch not
    // chosen is skipped.
    EXPECT_EQ(eval("IIF(.T., 1, nosuch)").int_value(), 1);
    EXPECT_EQ(eval("IIF(.F., s * 2, 'b')").text(), "b");
    EXPECT_EQ(eval("IIF(1 > 2, 1, IIF(2 > 1, 2, 3))").int_value(), 2);
    EXPECT_EQ(eval_error("IIF(1, 2, 3)"), err::INVALID_FUNCTION_ARGUMENT);
    // The left operand settles both results, so F must not run and the count stays 0. In the third
    // expression !x is false, which makes the right side necessary.
    EXPECT_TRUE(truth("x .OR. f()"));
    EXPECT_FALSE(truth("!x .AND. f()"));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(truth("!x .OR. f()"));
    EXPECT_EQ(calls, 1);
    // The short-circuited operator leaves the left logical as the result.
    EXPECT_FALSE(truth(".F. .AND. nosuch"));
}

TEST_F(EvaluatorTest, NamesFieldsAliasesAndArrays) {
    names.set_variable("NAME", Value::string("variable"));
    names.set_field(1, "NAME", Value::string("field"));
    names.set_field(2, "CITY", Value::string("Oslo"));
    names.set_alias("CUST", 2);
    names.set_array("ARR", {Value::integer(10, 2), Value::integer(20, 2)});
    // A field hides a memory variable of the same name, and M. or M-> reaches the variable. B
    // stands for work area 2, the same one CUST was bound to.
    EXPECT_EQ(eval("name").text(), "field");
    EXPECT_EQ(eval("M.name").text(), "variable");
    EXPECT_EQ(eval("M->name").text(), "variable");
    EXPECT_EQ(eval("B.city").text(), "Oslo");
    EXPECT_EQ(eval("cust->city").text(), "Oslo");
    // Subscripts start at 1, and square and round brackets mean the same.
    EXPECT_EQ(eval("arr[2]").int_value(), 20);
    EXPECT_EQ(eval("arr(1) + arr[2]").int_value(), 30);
    EXPECT_EQ(eval("arr").int_value(), 10);  // no subscript: the first element
    // Arguments of a user-defined function: by value, by reference with @.
    std::vector<Type> seen;
    names.set_function("UDF", [&](Value* args, int n) {
        // The vector outlives the call, so a later call would otherwise append to the types of an
        // earlier one.
        seen.clear();
        for (int i = 0; i < n; ++i) seen.push_back(args[i].type());
        return Value::integer(n, 10);
    });
    EXPECT_EQ(eval("udf(name, @name, 1 + 1)").int_value(), 3);
    EXPECT_EQ(seen, (std::vector<Type>{Type::H, Type::R, Type::I}));
    // Now a plain name is passed as @name was above: type R in place of the value.
    settings().udfparms_reference = true;
    eval("udf(name)");
    EXPECT_EQ(seen, (std::vector<Type>{Type::R}));
    EXPECT_EQ(eval("nosuchfn(1)", kEvalReferenceUnknown).type(), Type::R);
}

// Builds 1+(1+(1+...)) n deep: every level holds one record on the stack.
std::string nested_sum(const std::string& one, int n) {
    std::string s;
    // For n = 2 this gives one+(one+(one)). There are n + 1 operands, so with ONE = 1 the sum is n
    // + 1.
    for (int i = 0; i < n; ++i) s += one + "+(";
    s += one;
    s += std::string(n, ')');
    return s;
}

TEST_F(EvaluatorTest, StackLimits) {
    // ONE has to be a variable: constants in nested parentheses fold in the compiler and would not
    // fill the stack.
    names.set_variable("ONE", Value::integer(1, 1));
    EXPECT_EQ(eval(nested_sum("one", 45)).int_value(), 46);
    EXPECT_EQ(eval_error(nested_sum("one", 60)), err::INSUFFICIENT_STACK_SPACE);
    EXPECT_EQ(evaluator().top(), 0);  // the stack is back where it started
    // Nested argument frames without values.
    names.set_function("G", [](Value*, int) { return Value::integer(1, 1); });
    std::string calls;
    for (int i = 0; i < 60; ++i) calls += "g(";
    calls += std::string(60, ')');
    EXPECT_EQ(eval_error(calls), err::INSUFFICIENT_STACK_SPACE);
    // A user-defined function needs 24 free records.
    EXPECT_EQ(eval(nested_sum("one", 25) .substr(0, 0) + "g()").int_value(), 1);
    // Thirty levels alone would pass, as 45 do above. The failure comes from the call at the
    // bottom, which finds fewer than 24 records free.
    std::string deep = nested_sum("one", 30);
    // The first match is the innermost level, because in the outer ones a plus follows the second
    // "one".
    deep.replace(deep.find("one+(one)"), 9, "one+(g())");
    EXPECT_EQ(eval_error(deep), err::INSUFFICIENT_STACK_SPACE);
    // The compiler stops at its nesting limit instead of exhausting the
    // machine stack.
    std::string parens = std::string(5000, '(') + "1" + std::string(5000, ')');
    EXPECT_EQ(compile_error(parens), err::INSUFFICIENT_STACK_SPACE);
    // An evaluation that calls back into the evaluator shares the stack.
    names.set_function("INNER", [&](Value*, int) {
        // This starts a second evaluation while the outer one is running. It returns 2, and the
        // outer sum must still find its own records to reach 3.
        return evaluator().evaluate(compile("one + 1"));
    });
    EXPECT_EQ(eval("inner() + one").int_value(), 3);
}

// `x = x + operand`: the operand alone, evaluated as the plus would meet
// it; every other form is left to the whole expression.
TEST_F(EvaluatorTest, AppendOperandOfItsOwnTarget) {
    names.set_memo(512, "memo text");
    names.set_variable("X", Value::string("ab"));
    names.set_variable("Y", Value::string("yy"));
    names.set_variable("M", Value::memo(512, 4));
    names.set_variable("S", Value::string("s"));
    int calls = 0;
    names.set_function("UDF", [&](Value*, int) {
        ++calls;
        return Value::string("u");
    });
    const uint16_t x = names.name_index("X");
    // Here x is the name index of the target and length its present length. On true, tail holds
    // the operand alone, without the target's text; on false the caller has to evaluate the whole
    // expression.
    auto append = [&](const std::string& text, uint32_t length, Value& tail) {
        std::vector<uint8_t> code = compile(text);
        return evaluator().evaluate_append(code.data(), code.size(), x, length, tail);
    };
    struct Taken {
        const char* expr;
        const char* tail;
    } taken[] = {
        {"x + 'cd'", "cd"}, {"x + y", "yy"}, {"x + m", "memo"}, {"x + (y - 'z ')", "yyz "},
        {"x + M.y", "yy"},
    };
    for (const Taken& c : taken) {
        Value tail;
        EXPECT_TRUE(append(c.expr, 2, tail)) << c.expr;
        EXPECT_EQ(tail.text(), c.tail) << c.expr;
        EXPECT_EQ(evaluator().top(), 0) << c.expr;
    }
    // Refused are a further operator at the top level, another first operand, an operator other
    // than plus, and an operand with a function call or IIF.
    for (const char* other : {"x + 'a' + 'b'", "x - 'a'", "y + 'a'", "'a' + x", "x + udf()", "x + IIF(.T., 'a', 'b')",
                              "x + y * 2 + 'c'", "x * 'a'"}) {
        Value tail;
        EXPECT_FALSE(append(other, 2, tail)) << other;
        EXPECT_EQ(evaluator().top(), 0) << other;
    }
    EXPECT_EQ(calls, 0);  // nothing of a refused form ran
    // The errors of the plus and of the operand.
    Value tail;
    EXPECT_EQ(error_of([&] { append("x + 1", 2, tail); }), err::OPERAND_TYPE_MISMATCH);
    EXPECT_EQ(error_of([&] { append("x + nosuch", 2, tail); }), err::VARIABLE_NOT_FOUND);
    // The operand adds 2 bytes: from kMaxString - 1 the total is one over the limit, from
    // kMaxString - 2 it just fits.
    EXPECT_EQ(error_of([&] { append("x + 'ab'", kMaxString - 1, tail); }), err::STRING_TOO_LONG);
    EXPECT_EQ(error_of([&] { append("x + 'ab'", kMaxString - 2, tail); }), 0);
    EXPECT_EQ(evaluator().top(), 0);
    // The operand meets the stack as it would in the whole expression: the
    // depth at which 308 strikes is the same.
    for (int depth = 44; depth <= 50; ++depth) {
        const std::string text = "x + (" + nested_sum("s", depth) + ")";
        const int general = eval_error(text);
        EXPECT_EQ(error_of([&] { append(text, 2, tail); }), general) << depth;
        EXPECT_EQ(evaluator().top(), 0);
    }
    EXPECT_EQ(eval_error("x + (" + nested_sum("s", 50) + ")"), err::INSUFFICIENT_STACK_SPACE);
}

// A deferred error does not stop the run: the evaluator reads on, so pos must end at the code
// size. The first error is kept: 'a' * 2 + nosuch reports 302, not the 129 met later.
TEST_F(EvaluatorTest, DeferredErrorsKeepTheStackBalanced) {
    struct Case {
        const char* expr;
        int error;
    } cases[] = {
        {"nosuch + 1", 129},
        {"'a' * 2 + nosuch", 302},
        {"IIF(nosuch, 1, 2)", 129},
        {"1 + LEN('a')", 1},
        {"(.NOT. 1) .AND. .T.", 302},
        {"udf2(nosuch, 2)", 129},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> code = compile(c.expr);
        // Starts at -1 so that a call which leaves err untouched cannot match a row.
        int err = -1;
        std::size_t pos = 0;
        evaluator().evaluate(code.data(), code.size(), pos, kEvalDeferErrors, &err);
        EXPECT_EQ(err, c.error) << c.expr;
        EXPECT_EQ(pos, code.size()) << c.expr;
        EXPECT_EQ(evaluator().top(), 0) << c.expr;
    }
    int err = -1;
    // The 60 levels after the failing name must neither replace 129 nor leave records behind.
    Value v = evaluator().evaluate(compile(nested_sum("1", 60).insert(0, "nosuch+")), kEvalDeferErrors, &err);
    EXPECT_EQ(err, 129);
    EXPECT_EQ(evaluator().top(), 0);
    (void)v;
}

TEST_F(EvaluatorTest, DeferredErrorsAreNotReported) {
    // Memory is shut down at the end only if this test started it; otherwise it belongs to someone
    // else.
    bool own_memory = !mem::memory_ready();
    if (own_memory) {
        ASSERT_TRUE(mem::memory_init(4u << 20));
    }
    ASSERT_TRUE(open_resource_container(TARNIC_CONTAINER));
    ErrorHooks saved = error_hooks();
    int alerts = 0;
    error_hooks().call_level = [] { return 0; };
    error_hooks().alert = [&](const std::string&, bool, bool) {
        ++alerts;
        return ErrorChoice::Cancel;
    };
    install_error_reporter();
    std::vector<uint8_t> code = compile("nosuch + 1");
    int err = 0;
    evaluator().evaluate(code, kEvalDeferErrors, &err);
    EXPECT_EQ(err, 129);
    EXPECT_EQ(alerts, 0);
    // Without the flag the error is reported and unwinds to the recovery
    // point, leaving the stack where it was.
    bool unwound = false;
    try {
        evaluator().evaluate(code);
    } catch (const RecoveryUnwind& u) {
        unwound = u.error == 129;
    }
    EXPECT_TRUE(unwound);
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(evaluator().top(), 0);
    uninstall_error_reporter();
    // The alert hook refers to the local counter, so the saved hooks must be back before this
    // function returns.
    error_hooks() = saved;
    close_resource_container();
    if (own_memory) mem::memory_shutdown();
}

TEST_F(EvaluatorTest, ShortResultForm) {
    Value out;
    std::vector<uint8_t> code = compile("'abc' + 'd'");
    // evaluate_short takes pos by reference, so it is set back to 0 before each run. Strings come
    // back as type C and integers as type N, unless kEvalKeepIntegers leaves them as I.
    std::size_t pos = 0;
    EXPECT_EQ(evaluator().evaluate_short(code.data(), code.size(), pos, out), 0);
    EXPECT_EQ(out.type(), Type::C);
    EXPECT_EQ(out.text(), "abcd");
    code = compile("42");
    pos = 0;
    evaluator().evaluate_short(code.data(), code.size(), pos, out);
    EXPECT_EQ(out.type(), Type::N);
    pos = 0;
    evaluator().evaluate_short(code.data(), code.size(), pos, out, kEvalKeepIntegers);
    EXPECT_EQ(out.type(), Type::I);
    // 255 bytes are already too many for the short form; ADD_FAILURE is reached only if the call
    // accepts them.
    names.set_variable("LONG", Value::string(std::string(255, 'x')));
    code = compile("long");
    pos = 0;
    try {
        evaluator().evaluate_short(code.data(), code.size(), pos, out);
        ADD_FAILURE();
    } catch (const TarnicError& e) {
        EXPECT_EQ(e.number(), err::STRING_TOO_LONG);
    }
}

// The evaluator has to check the code while reading it: each entry must end in the fault error
// with the stack back at 0. The string entry, for example, announces 200 bytes where a single one
// follows.
TEST_F(EvaluatorTest, MalformedCodeIsAFaultNotACrash) {
    const std::vector<std::vector<uint8_t>> bad = {
        {},                          // empty
        {0xF8, 1, 1, 0xFD},          // no start byte
        {0xFC, 0xF8, 1},             // cut inside an operand
        {0xFC, 0xFB, 200, 0, 'a'},   // string longer than the code
        {0xFC, 0x06, 0xFD},          // operator without operands
        {0xFC, 0xF8, 1, 1, 0xF8, 1, 1, 0xFD},  // two values left
        {0xFC, 0xF3, 0xFF, 0x7F, 0xFD},        // skip beyond the end
        {0xFC, 0x38, 0xFD},                    // IIF without a frame
    };
    for (const auto& code : bad) {
        try {
            evaluator().evaluate(code);
            ADD_FAILURE() << "no fault for code of " << code.size() << " bytes";
        } catch (const TarnicError& e) {
            EXPECT_EQ(e.number(), err::EXPRESSION_EVALUATOR_FAULT);
        }
        EXPECT_EQ(evaluator().top(), 0);
    }
}

// A missing operand after an operator gives 231, a missing closing parenthesis 300, a missing
// comma 306, and too few or too many arguments 229 or 230. Text left over after a complete
// expression gives 200 here, whereas compile_expression below leaves it in the scanner.
TEST_F(EvaluatorTest, CompileErrors) {
    struct Case {
        const char* text;
        int error;
    } cases[] = {
        {"1 +", 231},          {"--1", 231},        {"(1 + 2", 300},     {"IIF(.T., , 2)", 227},
        {"IIF(.T., 1)", 229},  {"1 + `", 219},      {"arr[1, 2, 3]", 224}, {"udf(1 2)", 306},
        {"udf(1,", 300},       {"* 2", 200},        {"1 2", 200},        {"IIF(.T. 1, 2)", 306},
        {"LEFT('a', 1, 2)", 230}, {"1 = ", 231}, {"x .AND.", 231},
    };
    for (const Case& c : cases) EXPECT_EQ(compile_error(c.text), c.error) << c.text;
    // No expression: 0, and the token is left for the command.
    Scanner sc(", x");
    std::vector<uint8_t> out;
    EXPECT_EQ(compile_expression(sc, out), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(sc.look().is_op(","));
    // The scanner is left on the first token after the expression.
    Scanner sc2("a + 1 FOR b");
    EXPECT_GT(compile_expression(sc2, out), 0);
    EXPECT_TRUE(sc2.look().is_word("FOR"));
    // A list keeps its separators.
    Scanner sc3("1, 2; 3");
    // The count below must cover the list alone, so the code of the previous expression is
    // dropped.
    out.clear();
    EXPECT_GT(compile_expression_list(sc3, out), 0);
    int separators = 0;
    // An end byte with more code after it must be followed by a separator, and the last end byte
    // has none, so three expressions give two. This plain scan works because no operand in the
    // list contains the byte 0xFD; keep that in mind when changing the numbers.
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i] == 0xFD && i + 1 < out.size()) {
            EXPECT_TRUE(out[i + 1] == 7 || out[i + 1] == 23);
            ++separators;
        }
    EXPECT_EQ(separators, 2);
}

// The byte after the constant's type byte is the width: ((3))*2 has 3 here and in
// WidthsAndDecimalsOfResults. Each pair of parentheses around the finished result leaves one 0x03,
// so ((2)) has two, but an operator applied outside the pairs removes them, as in ((3))*2.
TEST_F(EvaluatorTest, ConstantFoldingEmitsOneConstant) {
    struct Case {
        const char* text;
        std::vector<uint8_t> code;
    } cases[] = {
        {"2+3", {0xFC, 0xF8, 2, 5, 0xFD}},
        {"300*2", {0xFC, 0xF9, 5, 0x58, 0x02, 0xFD}},
        {"-5", {0xFC, 0xF9, 2, 0xFB, 0xFF, 0xFD}},
        {"100000*100", {0xFC, 0xE9, 10, 0x80, 0x96, 0x98, 0x00, 0xFD}},
        {"(2+3)", {0xFC, 0xF8, 2, 5, 0x03, 0xFD}},
        {"((2))", {0xFC, 0xF8, 1, 2, 0x03, 0x03, 0xFD}},
        {"((3))*2", {0xFC, 0xF8, 3, 6, 0xFD}},
        {"-((5))", {0xFC, 0xF9, 2, 0xFB, 0xFF, 0xFD}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> code;
        ASSERT_GT(compile_text(c.text, code), 0) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
    }
    // A folded real carries the decimals adjustment.
    std::vector<uint8_t> code = compile("10/4");
    // An ASSERT, because the fixed indexes below need all 14 bytes.
    ASSERT_EQ(code.size(), 14u);
    EXPECT_EQ(code[1], 0xFA);
    EXPECT_EQ(code[12], 0xE3);
    // Division by a zero constant is left to run time.
    code = compile("1/0");
    // A division that is not folded keeps its operator byte just before the end byte; at run time
    // it gives infinity, as TypeErrors checks.
    EXPECT_EQ(code[code.size() - 2], 0x0C);
}

}  // namespace
}  // namespace tarnic::test
