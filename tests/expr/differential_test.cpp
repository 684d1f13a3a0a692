// Random expressions evaluated twice: by the compiler and evaluator, and by
// a small reference evaluator written here from the rules of the language
// (types, values, widths and decimals, constant folding). Seeded, so a
// failure names an expression that fails every time.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "expr_fixture.h"

namespace tarnic::test {
namespace {

using namespace expr;

// A value as the reference sees it. Numbers remember whether the compiler
// can fold them (`constant`) and whether a fold made a real of them
// (`adjust`), which the decimals adjustment acts on when the value is used.
struct Ref {
    // Selects the field that holds the value: i for I, r for N, s for C, day for D and b for L.
    char type = 'N';  // I N C D L
    int64_t i = 0;
    double r = 0;
    // Display width and number of decimals, which check() compares along with the value.
    int w = 0, d = 0;
    bool constant = false, adjust = false;
    std::string s;
    bool b = false;
    double day = 0;
    double num() const { return type == 'I' ? double(i) : r; }
};

// A piece of expression text with its value and the precedence level of
// its outermost operator (9 for a primary).
struct Node {
    std::string text;
    // Levels used below: 1 OR, 2 AND, 3 NOT, 4 comparisons and $, 5 plus and minus, 6 times and
    // divide, 7 power, 8 unary minus, 9 primary.
    int prec = 9;
    Ref v;
};

Ref integer(int64_t v, int w, bool constant = false) {
    Ref r;
    r.type = 'I';
    r.i = v;
    r.w = w;
    r.constant = constant;
    return r;
}

// Keeps a width within 1 to 40. It takes 64 bits so that callers can add widths first and clamp
// once.
int clamp_w(int64_t w) { return w > 40 ? 40 : w < 1 ? 1 : int(w); }
int clamp_d(int d) { return d > 18 ? 18 : d; }

int digits(int64_t v) { return int(std::to_string(v).size()); }

// Counts years from March, so that a leap day comes last and January and February belong to the
// year before. For January 31, 1992, mm is 10 and yy 1991: 306 + 33237 + 693960 + 31 + 1721119 =
// 2448653.
double julian(int y, int m, int d) {
    int mm = m > 2 ? m - 3 : m + 9, yy = m > 2 ? y : y - 1;
    return (153 * mm + 2) / 5 + ((yy % 100) * 1461) / 4 + ((yy / 100) * 146097) / 4 + d + 1721119;
}

// frexp gives a fraction from 0.5 up to 1, so 2 has exponent 2, 8 has 4, and 0 has 0.
int binary_exponent(double x) {
    int e;
    std::frexp(x, &e);
    return e;
}

// Numbers are equal within a tolerance that depends on their decimals: with at most 2 it is 5 *
// 10^-6, so 1.50 equals 1.500004. Once either number reaches 2 in size, binary exponents more than
// 1 apart settle the order without it.
int compare_numbers(double a, int da, double b, int db) {
    if (std::fabs(a) >= 2 || std::fabs(b) >= 2) {
        int ea = binary_exponent(a), eb = binary_exponent(b);
        if (ea - eb > 1 || eb - ea > 1) return a < b ? -1 : 1;
    }
    double tolerance = 5 * std::pow(10.0, -(std::max(da, db) + 4));
    double diff = a - b;
    if (std::fabs(diff) <= tolerance) return 0;
    return diff < 0 ? -1 : 1;
}

// Builds random expressions and works out their values at the same time, so no parser is needed:
// every node carries its text, its precedence and its result. All choices come from one generator,
// so adding, removing or reordering a pick() call changes every expression after it.
class Reference {
public:
    Reference(uint32_t seed, int set_decimals, bool exact) : rng_(seed), set_decimals_(set_decimals), exact_(exact) {}

    // Gives 0 to n - 1, so n must be at least 1. The standard fixes the output of mt19937 but not
    // of this distribution, so another library may build other expressions from the same seed.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    // A value that an operator or the end of the expression uses: a folded
    // real gets the decimals adjustment there.
    Ref used(Ref v) const {
        // Takes the old decimals and point out of the width, raises the decimals to the setting if
        // they are fewer, and adds them back. The folded 1.5 + 2 has width 4 and 1 decimal; with
        // the setting at 2 it becomes 4 - 2 + 3 = 5 wide with 2 decimals.
        if (v.adjust) {
            int d = v.d, w = v.w;
            if (d > 0) w -= d + 1;
            if (set_decimals_ > d) d = clamp_d(set_decimals_);
            if (d > 0) w += d + 1;
            v.d = d;
            v.w = clamp_w(w);
        }
        // A value that has been used is no longer a constant, so it cannot be adjusted a second
        // time.
        v.adjust = v.constant = false;
        return v;
    }

    static std::string wrap(const Node& n, int need) { return n.prec < need ? "(" + n.text + ")" : n.text; }

    // The flags in n.v stay as they are: a constant in parentheses can still be folded.
    Node parens(Node n) {
        int k = 1 + pick(3);
        n.text = std::string(std::size_t(k), '(') + n.text + std::string(std::size_t(k), ')');
        n.prec = 9;
        return n;
    }

    // --- numbers
    Node number_leaf() {
        Node n;
        switch (pick(5)) {
            case 0: case 1: {  // integer literal
                // One literal in four may have up to five digits, which lets products leave the
                // 32-bit range.
                int64_t v = pick(4) == 0 ? pick(100000) : pick(100);
                n.text = std::to_string(v);
                n.v = integer(v, digits(v), true);
                break;
            }
            case 2: {  // real literal: i digits, a point, f digits
                int f = 1 + pick(3);
                int64_t whole = pick(1000), frac = pick(int(std::pow(10, f)));
                std::string fs = std::to_string(frac);
                // Puts back the leading zeros that to_string drops: with f = 3, 7 becomes 007. The
                // value is then read from the finished text, so both sides start from the same
                // literal.
                fs = std::string(std::size_t(f) - fs.size(), '0') + fs;
                n.text = std::to_string(whole) + "." + fs;
                n.v.type = 'N';
                n.v.r = std::stod(n.text);
                n.v.w = digits(whole) + f + 1;
                n.v.d = f;
                n.v.constant = true;
                break;
            }
            // The two variables are not constants, so an operator that has one as its operand is
            // not folded. Their values, widths and decimals must match those in SetUp().
            case 3: n.text = "ni"; n.v = integer(7, 3); break;
            default: n.text = "nr"; n.v.type = 'N'; n.v.r = -2.25; n.v.w = 6; n.v.d = 2; break;
        }
        return n;
    }

    // The operand is put in parentheses unless it is a primary, so two minus signs never stand
    // side by side. A folded real is marked for adjustment, so -1.5 can gain decimals when used,
    // while the bare literal 1.5 keeps its one.
    Node negate(const Node& x) {
        Node n;
        n.text = "-" + wrap(x, 9);
        n.prec = 8;
        bool fold = x.v.constant;
        Ref a = fold ? x.v : used(x.v);
        Ref& r = n.v;
        // The smallest 32-bit integer has no positive counterpart in 32 bits, so its negation
        // becomes a real.
        if (a.type == 'I' && a.i != INT32_MIN) {
            r = integer(-a.i, clamp_w(a.w + 1), fold);
        } else {
            r.type = 'N';
            r.r = a.num() == 0 ? a.num() : -a.num();
            r.w = clamp_w(a.w + 1);
            r.d = a.type == 'N' ? a.d : 0;
            r.constant = fold;
            r.adjust = fold;
        }
        return n;
    }

    // + - * / ^ of two numbers, folded when both are constants.
    bool arith(char op, const Ref& x, const Ref& y, Ref& r) {
        // Folding needs two constants. Otherwise both operands count as used here and get their
        // adjustment before their widths and decimals enter the result.
        bool fold = x.constant && y.constant;
        Ref a = fold ? x : used(x), b = fold ? y : used(y);
        int d1 = a.type == 'N' ? a.d : 0, d2 = b.type == 'N' ? b.d : 0;
        r = Ref{};
        r.type = 'N';
        switch (op) {
            case '+': case '-': {
                // A folded subtraction counts the right operand one wider: 5 - 3 gets max(1, 2) +
                // 1 = 3, where without folding it would be 2.
                int w2 = b.w + (fold && op == '-' ? 1 : 0);
                if (a.type == 'I' && b.type == 'I') {
                    int64_t s = op == '-' ? a.i - b.i : a.i + b.i;
                    r.w = clamp_w(std::max(a.w, w2) + 1);
                    // The sum is formed in 64 bits, so it cannot overflow; outside the 32-bit
                    // range the result turns into a real without decimals.
                    if (s >= INT32_MIN && s <= INT32_MAX) r.type = 'I', r.i = s;
                    else r.r = double(s);
                } else {
                    r.r = op == '-' ? a.num() - b.num() : a.num() + b.num();
                    r.d = clamp_d(std::max(d1, d2));
                    r.w = clamp_w(std::max(a.w - d1, w2 - d2) + std::max(d1, d2) + 1);
                }
                break;
            }
            case '*':
                if (a.type == 'I' && b.type == 'I') {
                    int64_t p = a.i * b.i;
                    r.w = clamp_w(int64_t(a.w) + b.w + 1);
                    if (p >= INT32_MIN && p <= INT32_MAX) r.type = 'I', r.i = p;
                    else r.r = double(p);
                } else {
                    r.r = a.num() * b.num();
                    // The extra place is left out when both operands have decimals: 1.5 * 2.25 is
                    // 3 + 4 = 7 wide with 3 decimals, but 1.5 * 2 is 3 + 1 + 1 = 5.
                    r.w = clamp_w((d1 == 0 || d2 == 0) ? int64_t(a.w) + b.w + 1 : int64_t(a.w) + b.w);
                    r.d = clamp_d(d1 + d2);
                }
                break;
            case '/':
                if (b.num() == 0) return false;  // not generated
                // Two integer constants that divide evenly stay an integer: 12 / 4 is 3 with width
                // 2 + 1 - 1 = 2. The folded 1 / 3 starts with width 1 and no decimals and gets
                // them from used(). With a variable the setting counts at once: at 2 decimals, ni
                // / 3 is 3 + 1 - 1 + 2 + 1 = 6 wide.
                if (fold && a.type == 'I' && b.type == 'I' && a.i % b.i == 0) {
                    r.type = 'I';
                    r.i = a.i / b.i;
                    r.w = clamp_w(int64_t(a.w) + b.w - 1);
                } else if (fold) {
                    r.r = a.num() / b.num();
                    r.d = clamp_d(d1 + d2);
                    r.w = clamp_w(int64_t(a.w - d1) + r.d);
                } else {
                    r.r = a.num() / b.num();
                    r.d = std::max({d1, d2, set_decimals_});
                    r.w = clamp_w((a.w - d1) + (b.w - d2) - 1 - ((d1 || d2) ? 1 : 0) + r.d + (r.d > 0 ? 1 : 0));
                }
                break;
            case '^':
                // A power is a real even for whole operands: 2 ^ 3 at 2 decimals is 8 with width
                // 10 + 2 + 1 = 13.
                r.r = std::pow(a.num(), b.num());
                if (!std::isfinite(r.r)) return false;
                r.d = clamp_d(std::max(d1, set_decimals_));
                r.w = clamp_w(10 + r.d + (r.d > 0 ? 1 : 0));
                break;
        }
        r.constant = fold;
        r.adjust = fold && r.type == 'N';
        return true;
    }

    Node number(int depth) {
        // Results of 1e9 or more are thrown away and tried again. After 20 tries a leaf is taken,
        // so the loop always ends.
        for (int tries = 0; tries < 20; ++tries) {
            Node n = number_once(depth);
            if (std::fabs(n.v.num()) < 1e9) return n;
        }
        return number_leaf();
    }

    Node number_once(int depth) {
        if (depth <= 0) {
            Node n = number_leaf();
            if (pick(4) == 0) n = negate(pick(2) ? parens(n) : n);
            return pick(4) == 0 ? parens(n) : n;
        }
        int k = pick(8);
        if (k == 0) return parens(number(depth - 1));
        if (k == 1) return negate(number(depth - 1));
        static const char ops[] = {'+', '-', '*', '/', '^'};
        // Matches ops entry by entry, so the two arrays must change together.
        static const int prec[] = {5, 5, 6, 6, 7};
        int o = pick(5);
        Node a = number(depth - 1);
        Node b = o == 4 ? number_leaf_exponent() : number(depth - 1);
        Node n;
        // When arith() refuses, for a zero divisor or an infinite power, the left operand stands
        // alone and b is dropped.
        if (!arith(ops[o], a.v, b.v, n.v)) return a;
        // A unary minus is level 8, above the power, so it needs no parentheses on the left: -3 ^
        // 2 is (-3) ^ 2, which is 9.
        n.prec = prec[o];
        // Left associative: the right operand of the same level needs
        // parentheses, the left does not.
        n.text = wrap(a, n.prec) + " " + (o == 4 && pick(2) ? std::string("**") : std::string(1, ops[o])) + " " +
                 wrap(b, n.prec + 1);
        return n;
    }

    // Exponents stay small whole numbers, so powers stay finite and real.
    Node number_leaf_exponent() {
        Node n;
        int64_t v = pick(4);
        n.text = std::to_string(v);
        n.v = integer(v, 1, true);
        return n;
    }

    // --- strings
    Node string(int depth) {
        if (depth <= 0 || pick(3) == 0) {
            Node n;
            if (pick(4) == 0) {
                n.text = "sv";
                n.v.s = "ab  ";
            } else {
                // Empty text, leading and trailing blanks and capitals are here because the minus
                // operator and the comparisons depend on them.
                static const char* words[] = {"", "a", "ab", "b c", "abc ", "  x", "AB"};
                n.v.s = words[pick(7)];
                n.text = "'" + n.v.s + "'";
            }
            n.v.type = 'C';
            return pick(5) == 0 ? parens(n) : n;
        }
        Node a = string(depth - 1), b = string(depth - 1);
        Node n;
        n.prec = 5;
        n.v.type = 'C';
        bool minus = pick(2);
        if (!minus) {
            n.v.s = a.v.s + b.v.s;
        } else {
            // Minus moves the trailing blanks of the left text to the end of the result: 'abc ' -
            // 'a' gives 'abca '. A text of nothing but blanks keeps no characters in front.
            std::size_t keep = a.v.s.find_last_not_of(' ');
            keep = keep == std::string::npos ? 0 : keep + 1;
            n.v.s = a.v.s.substr(0, keep) + b.v.s + std::string(a.v.s.size() - keep, ' ');
        }
        n.text = wrap(a, 5) + (minus ? " - " : " + ") + wrap(b, 6);
        return pick(5) == 0 ? parens(n) : n;
    }

    // --- dates
    Node date(int depth) {
        Node n;
        n.v.type = 'D';
        if (depth <= 0 || pick(2) == 0) {
            // Days stop at 28, so each month has them, and years stay in 1900 to 1999, since the
            // text shows only two digits.
            int y = 1900 + pick(100), m = 1 + pick(12), d = 1 + pick(28);
            char buf[40];
            std::snprintf(buf, sizeof buf, "{%02d/%02d/%02d}", m, d, y % 100);
            n.text = buf;
            n.v.day = julian(y, m, d);
            return n;
        }
        Node a = date(depth - 1);
        Node k = number(0);
        if (k.v.constant) k.v = used(k.v);
        // The fraction of a day count is cut toward zero, so adding nr, which is -2.25, goes back
        // 2 days.
        double days = std::trunc(k.v.num());
        n.prec = 5;
        // A number may stand on either side of the plus, but only to the right of the minus.
        switch (pick(3)) {
            case 0: n.v.day = a.v.day + days; n.text = wrap(a, 5) + " + " + wrap(k, 6); break;
            case 1: n.v.day = a.v.day + days; n.text = wrap(k, 5) + " + " + wrap(a, 6); break;
            default: n.v.day = a.v.day - days; n.text = wrap(a, 5) + " - " + wrap(k, 6); break;
        }
        return n;
    }

    // The days between two dates: an integer of width 10.
    Node date_difference() {
        Node a = date(1), b = date(1);
        Node n;
        n.prec = 5;
        // The right date is wrapped from level 6, or a sum in it would be split: a - (b + 3) would
        // turn into (a - b) + 3.
        n.text = wrap(a, 5) + " - " + wrap(b, 6);
        n.v = integer(int64_t(a.v.day - b.v.day), 10);
        return n;
    }

    // --- logicals
    static const char* compare_text(int op) {
        // The position in this list is the operator number that compare_result() switches on, so
        // their orders must agree.
        static const char* texts[] = {"<", "<=", "<>", "#", "!=", "=", ">", ">=", "=="};
        return texts[op];
    }
    static bool compare_result(int op, int c) {
        switch (op) {
            case 0: return c < 0;
            case 1: return c <= 0;
            case 2: case 3: case 4: return c != 0;
            case 5: case 8: return c == 0;
            case 6: return c > 0;
            default: return c >= 0;
        }
    }

    Node comparison(int depth) {
        int op = pick(9);
        Node a, b;
        int c = 0;
        switch (pick(4)) {
            case 0: {
                a = number(depth), b = number(depth);
                // Both sides are adjusted first, because their decimals set the tolerance of the
                // comparison.
                Ref x = used(a.v), y = used(b.v);
                c = (x.type == 'I' && y.type == 'I') ? (x.i < y.i ? -1 : x.i > y.i)
                                                     : compare_numbers(x.num(), x.d, y.num(), y.d);
                break;
            }
            case 1: {
                a = string(depth), b = string(depth);
                const std::string &l = a.v.s, &r = b.v.s;
                // The == operator wants the same length and characters. With exact set, 'ab'
                // equals 'ab  '. Without it the right side's length decides: 'abc' = 'ab' holds,
                // but 'ab' = 'abc' does not, as a shorter left side that matches so far counts as
                // less.
                if (op == 8) {
                    c = l == r ? 0 : l < r ? -1 : 1;
                } else if (exact_) {  // the shorter padded with blanks
                    std::size_t n = std::max(l.size(), r.size());
                    c = (l + std::string(n - l.size(), ' ')).compare(r + std::string(n - r.size(), ' '));
                } else if (l.size() < r.size()) {
                    int k = l.compare(0, l.size(), r, 0, l.size());
                    c = k != 0 ? k : -1;
                } else {
                    c = l.compare(0, r.size(), r);
                }
                c = c < 0 ? -1 : c > 0;
                if (op == 8 && c == 0 && l != r) c = 1;
                break;
            }
            case 2:
                a = date(depth), b = date(depth);
                c = a.v.day < b.v.day ? -1 : a.v.day > b.v.day;
                break;
            default:
                a = logical(depth - 1), b = logical(depth - 1);
                c = int(a.v.b) - int(b.v.b);
                break;
        }
        Node n;
        n.prec = 4;
        n.v.type = 'L';
        n.v.b = compare_result(op, c);
        n.text = wrap(a, 4) + " " + compare_text(op) + " " + wrap(b, 5);
        return n;
    }

    Node logical(int depth) {
        Node n;
        n.v.type = 'L';
        // At depth 0 and below only literals and the variable are left, which ends the recursion
        // through comparison().
        int k = depth <= 0 ? pick(2) : pick(7);
        switch (k) {
            case 0: n.v.b = pick(2); n.text = n.v.b ? (pick(2) ? ".T." : ".Y.") : (pick(2) ? ".F." : ".N."); break;
            case 1: n.text = "lv"; n.v.b = true; break;
            case 2: {
                Node a = logical(depth - 1);
                static const char* nots[] = {".NOT. ", "!", "NOT "};
                n.text = nots[pick(3)] + wrap(a, 3);
                n.prec = 3;
                n.v.b = !a.v.b;
                break;
            }
            case 3: case 4: {
                Node a = logical(depth - 1), b = logical(depth - 1);
                bool is_and = k == 3;
                n.prec = is_and ? 2 : 1;
                n.v.b = is_and ? (a.v.b && b.v.b) : (a.v.b || b.v.b);
                const char* op = is_and ? (pick(2) ? " .AND. " : " AND ") : (pick(2) ? " .OR. " : " OR ");
                n.text = wrap(a, n.prec) + op + wrap(b, n.prec + 1);
                break;
            }
            case 5: {
                Node a = string(depth - 1), b = string(depth - 1);
                n.prec = 4;
                // a must occur within b. find() returns 0 for an empty text, so '' is contained in
                // every string.
                n.v.b = b.v.s.find(a.v.s) != std::string::npos;
                n.text = wrap(a, 4) + " $ " + wrap(b, 5);
                break;
            }
            default: return comparison(depth - 1);
        }
        return pick(6) == 0 ? parens(n) : n;
    }

private:
    std::mt19937 rng_;
    int set_decimals_;
    bool exact_;
};

class Differential : public ExprTest {
protected:
    void SetUp() override {
        ExprTest::SetUp();
        // These must hold the same values, widths and decimals that the leaves of Reference assume
        // for ni, nr, sv and lv.
        names.set_variable("NI", Value::integer(7, 3));
        names.set_variable("NR", Value::number(-2.25, 6, 2));
        names.set_variable("SV", Value::string("ab  "));
        names.set_variable("LV", Value::logical(true));
    }

    // Evaluates the node's text and compares it with the reference.
    void check(const Node& n, const Ref& want) {
        std::vector<uint8_t> code;
        int length = compile_text(n.text, code);
        // A failed ASSERT leaves only check(), so the calling loop has to look for failures
        // itself.
        ASSERT_GT(length, 0) << n.text;
        Value got;
        ASSERT_EQ(error_of([&] { got = evaluator().evaluate(code); }), 0) << n.text;
        switch (want.type) {
            case 'I': case 'N':
                ASSERT_EQ(char(got.type()), want.type) << n.text;
                if (want.type == 'I') EXPECT_EQ(got.int_value(), want.i) << n.text;
                else EXPECT_DOUBLE_EQ(got.real(), want.r) << n.text;
                EXPECT_EQ(got.width(), want.w) << n.text;
                EXPECT_EQ(got.decimals(), want.d) << n.text;
                break;
            case 'C':
                ASSERT_TRUE(got.is_string()) << n.text;
                EXPECT_EQ(got.text(), want.s) << n.text;
                break;
            case 'D':
                ASSERT_EQ(got.type(), Type::D) << n.text;
                EXPECT_EQ(got.day(), want.day) << n.text;
                break;
            case 'L':
                ASSERT_EQ(got.type(), Type::L) << n.text;
                EXPECT_EQ(got.truth(), want.b) << n.text;
                break;
        }
    }
};

TEST_F(Differential, RandomExpressionsAgreeWithTheReference) {
    // SET DECIMALS changes divisions, powers and folded reals; SET EXACT
    // string comparisons.
    for (int decimals : {2, 0, 5}) {
        settings().decimals = decimals;
        settings().exact = decimals == 5;
        // The seed includes the decimals, so the three runs work through different expressions,
        // 1500 each. The settings come first because the reference keeps its own copy of them.
        Reference ref(20270101u + uint32_t(decimals), decimals, settings().exact);
        for (int i = 0; i < 1500; ++i) {
            int depth = 1 + ref.pick(4);
            Node n;
            // Half of the expressions are numeric; strings, dates and logicals get a sixth each.
            switch (ref.pick(6)) {
                case 0: case 1: case 2: n = ref.number(depth); break;
                case 3: n = ref.string(depth); break;
                case 4: n = ref.pick(3) ? ref.date(depth) : ref.date_difference(); break;
                default: n = ref.logical(depth); break;
            }
            // The end of the expression counts as a use, so a folded real at the top is adjusted
            // here before the comparison.
            check(n, ref.used(n.v));
            // Stops at the first failing expression, so the output shows one case and not
            // thousands.
            if (HasFatalFailure() || HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace tarnic::test
