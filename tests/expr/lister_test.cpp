/*
 * Checks that compiled expression code can be listed back as source text. Expressions are
 * compiled, listed, compiled again from that listing and evaluated both ways, so a listing must be
 * canonical and keep its meaning. The other tests cover the position that listing advances, the
 * text offset of a marked operator, the fixed-size buffer form and the text of real constants. The
 * names set up by the fixture give the evaluator something to resolve.
 */
#include <cstring>

#include "expr/opcodes.h"
#include "expr_fixture.h"

namespace tarnic::test {
namespace {

using namespace expr;

class ListerTest : public ExprTest {
protected:
    void SetUp() override {
        ExprTest::SetUp();
        names.set_variable("AGE", Value::integer(40, 2));
        names.set_variable("A", Value::integer(3, 2));
        names.set_variable("B", Value::integer(4, 2));
        names.set_variable("X", Value::number(2.75, 5, 2));
        names.set_variable("S", Value::string("xyz"));
        names.set_variable("L", Value::logical(true));
        names.set_field(2, "NAME", Value::string("two"));
        names.set_field(3, "NAME", Value::string("cust"));
        names.set_alias("CUST", 3);
        names.set_array("ARR", {Value::integer(7, 1)});
        // Returns its argument count, so udf(a, @b, 1) evaluates to 3 and an argument lost in the
        // listing would change the value.
        names.set_function("UDF", [](Value* a, int n) { return Value::integer(n, 10); });
        register_function("LEN", [](CallArgs& a) {
            a.result().set_integer(int32_t(a.string_arg(0).size()), 10);
        });
    }
    void TearDown() override {
        // LEN was registered through a free function and not on the fixture's names, so it has to
        // be withdrawn separately.
        register_function("LEN", nullptr);
        ExprTest::TearDown();
    }
};

// Source text, and the listing expected back.
struct RoundTrip {
    const char* source;
    const char* listed;
};

TEST_F(ListerTest, RoundTripsAsATable) {
    // Constant operands are folded before listing: 10/4 comes back as 2.5, and 6/3 + a as 2+A. In
    // x + 0.1 + 0.2 the first addition already involves x, so both constants stay. Strings are
    // listed in double quotes unless they contain one, then in single quotes, and in brackets when
    // they contain both kinds.
    const RoundTrip cases[] = {
        {"AGE > 30 .AND. AGE < 65", "AGE>30.AND.AGE<65"},
        {"(a + b) * 2", "(A+B)*2"},
        {"a + b * 2", "A+B*2"},
        {"b->name", "B.NAME"},
        {"cust->name", "CUST.NAME"},
        {"M->age", "M.AGE"},
        {"m.age + 1", "M.AGE+1"},
        {"'say \"hi\"'", "'say \"hi\"'"},
        {"[it's \"both\"]", "[it's \"both\"]"},
        {"'plain'", "\"plain\""},
        {"IIF(a > 1, 'yes', 'no')", "IIF(A>1,\"yes\",\"no\")"},
        {"IIF(l, IIF(a>b, 1, 2), 3)", "IIF(L,IIF(A>B,1,2),3)"},
        {".NOT. l", ".NOT.L"},
        {"!l .or. l", ".NOT.L.OR.L"},
        {"NOT l AND l", ".NOT.L.AND.L"},
        {"a # 1", "A#1"},
        {"a <> 1", "A#1"},
        {"a != 1", "A#1"},
        {"a ^ 2", "A**2"},
        {"-a", "-A"},
        {"a - -5", "A--5"},
        {"-5 + a", "-5+A"},
        {"x > 10/4", "X>2.5"},
        {"1/3 + x", "0.3333333333333333+X"},
        {"x * 1.50", "X*1.50"},
        {"6/3 + a", "2+A"},
        {"x + 0.1 + 0.2", "X+0.1+0.2"},
        {"1e20 > x", "1E+20>X"},
        {"2147483648 > x", "2147483648>X"},
        {"{03/01/92} - 1", "{03/01/1992}-1"},
        {"{} = {}", "{  /  /    }={  /  /    }"},
        {"udf(a, @b, 1)", "UDF(A,B,1)"},
        {"udf()", "UDF()"},
        {"arr[1] + 1", "ARR(1)+1"},
        {"LEN(s) + 1", "LEN(S)+1"},
        {"l .AND. (l .OR. l)", "L.AND.(L.OR.L)"},
        {".T. .OR. .F.", ".T..OR..F."},
        {".Y. .AND. .N.", ".T..AND..F."},
        {"'y' $ s", "\"y\"$S"},
        {"s == 'xyz'", "S==\"xyz\""},
        {"a = b = .F.", "A=B=.F."},
    };
    for (const RoundTrip& c : cases) {
        std::vector<uint8_t> code = compile(c.source);
        std::string text = list_expression(code);
        EXPECT_EQ(text, c.listed) << c.source;
        // The text compiles back to an expression with the same value and
        // lists the same way again.
        std::vector<uint8_t> again;
        // A result of zero or less means the listing did not compile, and evaluating again would
        // be pointless, so this assertion ends the test.
        ASSERT_GT(compile_text(text, again), 0) << text;
        EXPECT_EQ(list_expression(again), text) << c.source;
        Value v1 = evaluator().evaluate(code), v2 = evaluator().evaluate(again);
        // The types must agree first, because the type of v1 alone picks the accessor used on both
        // values.
        ASSERT_EQ(char(v1.type()), char(v2.type())) << c.source;
        if (v1.is_numeric())
            EXPECT_EQ(v1.as_double(), v2.as_double()) << c.source;
        else if (v1.is_string())
            EXPECT_EQ(v1.text(), v2.text()) << c.source;
        else
            EXPECT_EQ(v1.truth(), v2.truth()) << c.source;
    }
}

TEST_F(ListerTest, DateConstantsShowTheCenturyWithoutChangingIt) {
    settings().century = false;
    settings().date = DateFormat::German;
    EXPECT_EQ(list("{01.03.92}"), "{01.03.1992}");
    EXPECT_FALSE(settings().century);
    // An explicit mark replaces the dot of the German format, both when the constant is read and
    // when it is listed.
    settings().mark = '-';
    EXPECT_EQ(list("{01-03-92}"), "{01-03-1992}");
}

TEST_F(ListerTest, ListingLeavesThePositionAfterTheExpression) {
    std::vector<uint8_t> code = compile("age > 30");
    std::vector<uint8_t> two = code;
    two.insert(two.end(), code.begin(), code.end());
    // The trailing byte belongs to neither expression, so the second listing must stop one short
    // of the buffer's size.
    two.push_back(0xFE);
    // The second pass starts over at position 0 and must give the same results, which shows that
    // listing leaves the code unchanged.
    for (int pass = 0; pass < 2; ++pass) {
        std::size_t pos = 0;
        ListResult r = list_expression(two.data(), two.size(), pos);
        EXPECT_EQ(r.text, "AGE>30");
        EXPECT_EQ(pos, code.size());
        r = list_expression(two.data(), two.size(), pos);
        EXPECT_EQ(r.text, "AGE>30");
        EXPECT_EQ(pos, two.size() - 1);
    }
}

TEST_F(ListerTest, MarkedPosition) {
    std::vector<uint8_t> code = compile("age > 30 .AND. age < 65");
    // Find the code position of the operators.
    std::vector<long> at;
    // Stepping by item_size visits only the start of each item, so a data byte that happens to
    // equal an operator code is not counted.
    for (std::size_t p = 1; p < code.size() && code[p] != kXEnd; p += item_size(code.data(), p, code.size()))
        if (code[p] == kXGreater || code[p] == kXLess || code[p] == kXAnd) at.push_back(long(p));
    // Operators follow their operands in the code, so the order is >, < and then .AND., although
    // .AND. stands between them in the text. In AGE>30.AND.AGE<65 they sit at offsets 3, 14 and 6.
    ASSERT_EQ(at.size(), 3u);
    std::size_t pos = 0;
    EXPECT_EQ(list_expression(code.data(), code.size(), pos, at[0]).marked, 3);   // >
    pos = 0;
    EXPECT_EQ(list_expression(code.data(), code.size(), pos, at[1]).marked, 14);  // <
    pos = 0;
    EXPECT_EQ(list_expression(code.data(), code.size(), pos, at[2]).marked, 6);   // .AND.
}

TEST_F(ListerTest, BufferFormNeverOverruns) {
    std::string src = "a";
    // The full listing would take 301 characters, one A and 150 times +A, which is more than the
    // buffer form may write.
    for (int i = 0; i < 150; ++i) src += "+a";
    std::vector<uint8_t> code = compile(src);
    char buffer[256 + 8];
    std::memset(buffer, 'Z', sizeof buffer);
    std::size_t pos = 0;
    std::size_t n = list_expression(code.data(), code.size(), pos, buffer);
    EXPECT_EQ(n, kListTextMax);
    EXPECT_EQ(buffer[255], 0);
    // The eight spare bytes act as a guard: the terminator may sit at index 255, but index 256
    // must keep its fill.
    EXPECT_EQ(buffer[256], 'Z');
    // Cutting the text short does not cut the walk short; the position still ends after the whole
    // expression.
    EXPECT_EQ(pos, code.size());
    // Malformed code lists what it can without reading past the end.
    std::vector<uint8_t> cut = {0xFC, 0xF8, 1, 5, 0xFB, 50, 0};
    pos = 0;
    EXPECT_EQ(list_expression(cut.data(), cut.size(), pos).text, "5");
    EXPECT_EQ(pos, cut.size());
}

TEST_F(ListerTest, RealConstantText) {
    struct Case {
        double v;
        int d;
        const char* text;
    } cases[] = {
        {2.5, 0, "2.5"}, {1.5, 2, "1.50"}, {-0.25, 2, "-0.25"}, {3, 0, "3"}, {1e19, 0, "1E+19"},
        {1.5e300, 0, "1.5E+300"}, {0.1, 1, "0.1"}, {123456.789, 3, "123456.789"},
    };
    // The second argument pads but does not cut: 1.5 with 2 gives 1.50, while 2.5 with 0 keeps its
    // digit.
    for (const Case& c : cases) EXPECT_EQ(real_constant_text(c.v, c.d), c.text) << c.v;
}

}  // namespace
}  // namespace tarnic::test
