/*
 * Translates expression text into postfix byte code by recursive descent. Each precedence level,
 * from OR down to a sign before a primary, pulls tokens from one Scanner, has its operands emitted
 * and then appends its operator to a shared byte vector. An Operand travels back up with the start
 * of its code and, for numeric constants, the value, so that the arithmetic levels can cut the
 * code back and write a folded result. The first error stops all levels and comes back negated,
 * with the vector cut back to its earlier length. The functions at the end wrap this for a fixed
 * buffer, a separated list and a whole text.
 */
#include "expr/compiler.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "expr/dates.h"
#include "expr/evaluator.h"
#include "expr/function_codes.h"
#include "expr/functions.h"
#include "expr/opcodes.h"
#include "language/error_numbers.h"
#include "language/operators.h"
#include "platform/bytes.h"
#include "startup/settings.h"

namespace tarnic::expr {
namespace {

// Clause-keyword codes of the words AND, OR and NOT.
constexpr uint32_t kWordAnd = 9, kWordNot = 10, kWordOr = 11;

// An operand as compiled: where its code starts, and its value when it is
// a numeric constant (for folding).
struct Operand {
    // An offset and not a pointer, because the vector may reallocate as code is added. Folding
    // cuts back to this offset, so it must be the first byte of the operand.
    std::size_t start = 0;
    bool constant = false;
    bool integer = false;
    int32_t i = 0;
    double r = 0;
    int w = 0;
    int d = 0;
    double value() const { return integer ? double(i) : r; }
};

// Takes 64 bits so that callers can add widths without overflow, then limits the result to 1..40:
// 41 becomes 40 and 0 becomes 1.
int clamp_width(int64_t w) { return w > 40 ? 40 : w < 1 ? 1 : int(w); }
int clamp_decimals(int d) { return d > 18 ? 18 : d; }

class Compiler {
public:
    Compiler(Scanner& sc, std::vector<uint8_t>& out, unsigned flags) : sc_(sc), out_(out), flags_(flags) {}

    // Returns the number of bytes appended, 0 when the next token can't start an expression
    // (nothing is consumed or written), or a negated error number. The begin and end markers count
    // towards the size limit.
    int compile() {
        const Token& t = sc_.look();
        if (!starts_operand(t)) return 0;
        std::size_t begin = out_.size();
        out_.push_back(kXBegin);
        Operand o;
        if (!expr_or(o)) {
            // Drops the partial code but keeps whatever the caller already had in the vector.
            out_.resize(begin);
            return -err_;
        }
        out_.push_back(kXEnd);
        if (out_.size() - begin > kMaxExpressionCode) {
            out_.resize(begin);
            return -err::LINE_CODE_TOO_LONG;
        }
        return int(out_.size() - begin);
    }

private:
    bool fail(int e) {
        // Only the first error is kept. Returning false lets callers write "return fail(...)" and
        // unwinds every level.
        if (!err_) err_ = e;
        return false;
    }

    static bool is_op(const Token& t, uint32_t code) { return t.kind == kTokOperator && t.code == code; }
    static bool is_word(const Token& t, uint32_t code) { return t.kind == kTokWord && t.code == code; }

    bool starts_operand(const Token& t) const {
        switch (t.kind) {
            // An invalid token counts as a start so that it reaches the code that reports an
            // unrecognized phrase, instead of passing for a missing expression.
            case kTokString: case kTokWord: case kTokLiteral: case kTokInvalid: return true;
            case kTokOperator:
                // The dollar sign starts an operand only when a row or column flag is set; after
                // an operand it is the "contains" comparison.
                return t.code == kOpLParen || t.code == kOpMinus || t.code == kOpPlus || t.code == kOpNot ||
                       t.code == kOpTrue || t.code == kOpFalse ||
                       (t.code == kOpDollar && (flags_ & (kCompileRow | kCompileColumn)));
            default: return false;
        }
    }

    // --- emission
    void put8(unsigned v) { out_.push_back(uint8_t(v)); }
    void put16(unsigned v) { platform::put16(out_, uint16_t(v)); }
    void put32(uint32_t v) { platform::put32(out_, v); }
    void putf64(double d) { platform::put_double(out_, d); }
    // Fills in a two-byte placeholder once the length of the code behind it is known.
    void patch16(std::size_t at, std::size_t v) { platform::set16(&out_[at], uint16_t(v)); }

    void emit_integer(int32_t v, int w) {
        // Picks the shortest form: 200 takes one value byte, -5 takes two because the one-byte
        // form is unsigned, and 40000 takes four. The width byte precedes the value in all three.
        if (v >= 0 && v <= 255) {
            put8(kXUInt8), put8(w), put8(v);
        } else if (v >= -32768 && v <= 32767) {
            put8(kXInt16), put8(w), put16(uint16_t(int16_t(v)));
        } else {
            put8(kXInt32), put8(w), put32(uint32_t(v));
        }
    }
    // Replaces the code from `o.start` by the constant in `o`.
    void emit_constant(Operand& o, bool folded) {
        // Cutting at the left operand's start also removes the right operand, whose code lies
        // behind it, so one call replaces both.
        out_.resize(o.start);
        if (o.integer) {
            emit_integer(o.i, o.w);
        } else {
            put8(kXReal), put8(o.w), put8(o.d), putf64(o.r);
            // A folded real is followed by this extra opcode; a real literal as written is not.
            if (folded) put8(kXAdjustDecimals);
        }
        o.constant = true;
    }
    void emit_name(std::string_view name) {
        put8(kXName);
        put16(name_resolver().name_index(name));
    }

    // --- levels
    bool enter() {
        // Counts nested primaries and NOTs, which bounds the recursion on input such as a long run
        // of open parentheses. A failing path may leave depth_ raised, which does no harm because
        // the compilation ends there.
        if (++depth_ > kMaxCompileDepth) return fail(err::INSUFFICIENT_STACK_SPACE);
        return true;
    }

    bool expr_or(Operand& o) {
        if (!expr_and(o)) return false;
        for (;;) {
            const Token& t = sc_.look();
            if (!is_op(t, kOpOr) && !is_word(t, kWordOr)) return true;
            sc_.consume();
            // Chains group from the left: in "a OR b OR c" the second skip follows the finished
            // code of "a OR b".
            if (!short_circuit(o, kXOrSkip, kXOr, &Compiler::expr_and)) return false;
        }
    }

    bool expr_and(Operand& o) {
        if (!expr_not(o)) return false;
        for (;;) {
            const Token& t = sc_.look();
            if (!is_op(t, kOpAnd) && !is_word(t, kWordAnd)) return true;
            sc_.consume();
            if (!short_circuit(o, kXAndSkip, kXAnd, &Compiler::expr_not)) return false;
        }
    }

    // Emits the skip opcode, a 16-bit distance, the right operand and the operator. The distance
    // counts from just behind its own two bytes through the operator, so a taken skip passes both.
    // With .T. on the right, one byte of code, it is 2.
    bool short_circuit(Operand& o, uint8_t skip, uint8_t op, bool (Compiler::*right)(Operand&)) {
        put8(skip);
        std::size_t at = out_.size();
        put16(0);
        Operand r;
        if (!operand_after_operator(r, right)) return false;
        put8(op);
        std::size_t n = out_.size() - (at + 2);
        // Tested before patch16 narrows the distance to 16 bits.
        if (n > kMaxExpressionCode) return fail(err::LINE_CODE_TOO_LONG);
        patch16(at, n);
        o.constant = false;
        return true;
    }

    // The right operand of a binary operator: missing is "Missing operand.".
    bool operand_after_operator(Operand& r, bool (Compiler::*level)(Operand&)) {
        const Token& t = sc_.look();
        if (t.kind == kTokInvalid) return fail(err::UNRECOGNIZED_PHRASE);
        if (!starts_operand(t)) return fail(err::MISSING_OPERAND);
        return (this->*level)(r);
    }

    bool expr_not(Operand& o) {
        const Token& t = sc_.look();
        if (is_op(t, kOpNot) || is_word(t, kWordNot)) {
            sc_.consume();
            if (!enter()) return false;
            o.start = out_.size();
            // Calls its own level, so NOT may be repeated. It sits above the comparisons, so "NOT
            // a = b" negates the result of the comparison.
            if (!operand_after_operator(o, &Compiler::expr_not)) return false;
            --depth_;
            put8(kXNot);
            o.constant = false;
            return true;
        }
        return expr_compare(o);
    }

    static int compare_opcode(const Token& t) {
        if (t.kind != kTokOperator) return -1;
        switch (t.code) {
            case kOpLess: return kXLess;
            case kOpLessEq: return kXLessEqual;
            case kOpNotEqual: return kXNotEqual;
            case kOpEqual: return kXEqual;
            case kOpGreater: return kXGreater;
            case kOpGreaterEq: return kXGreaterEqual;
            case kOpExactEq: return kXExactEqual;
            case kOpDollar: return kXContains;
            default: return -1;
        }
    }

    bool expr_compare(Operand& o) {
        if (!expr_add(o)) return false;
        for (;;) {
            int op = compare_opcode(sc_.look());
            if (op < 0) return true;
            sc_.consume();
            Operand r;
            // A chain such as "a = b = c" compares the result of the first test with c.
            // Comparisons are not folded, even between constants.
            if (!operand_after_operator(r, &Compiler::expr_add)) return false;
            put8(op);
            o.constant = false;
        }
    }

    bool expr_add(Operand& o) {
        if (!expr_mul(o)) return false;
        for (;;) {
            const Token& t = sc_.look();
            if (!is_op(t, kOpPlus) && !is_op(t, kOpMinus)) return true;
            // Read before consume(), because t refers to the scanner's own record, which scanning
            // on replaces.
            bool minus = t.code == kOpMinus;
            sc_.consume();
            Operand r;
            r.start = out_.size();
            if (!operand_after_operator(r, &Compiler::expr_mul)) return false;
            // A fold that returns false has changed neither the operands nor the code, so the
            // operator can simply be appended. In "1 + x + 2" nothing folds, since the left side
            // stops being constant at x.
            if (o.constant && r.constant && fold_add(o, r, minus)) continue;
            put8(minus ? kXMinus : kXPlus);
            o.constant = false;
        }
    }

    bool expr_mul(Operand& o) {
        if (!expr_power(o)) return false;
        for (;;) {
            const Token& t = sc_.look();
            if (!is_op(t, kOpTimes) && !is_op(t, kOpDivide)) return true;
            bool divide = t.code == kOpDivide;
            sc_.consume();
            Operand r;
            r.start = out_.size();
            if (!operand_after_operator(r, &Compiler::expr_power)) return false;
            if (o.constant && r.constant && (divide ? fold_divide(o, r) : fold_times(o, r))) continue;
            put8(divide ? kXDivide : kXTimes);
            o.constant = false;
        }
    }

    bool expr_power(Operand& o) {
        if (!expr_unary(o)) return false;
        for (;;) {
            const Token& t = sc_.look();
            if (!is_op(t, kOpPower)) return true;
            sc_.consume();
            Operand r;
            r.start = out_.size();
            if (!operand_after_operator(r, &Compiler::expr_unary)) return false;
            // Powers group from the left and a sign binds tighter than they do: 2^3^2 folds to 64
            // and -2^2 to 4.
            if (o.constant && r.constant && fold_power(o, r)) continue;
            put8(kXPower);
            o.constant = false;
        }
    }

    bool expr_unary(Operand& o) {
        o.start = out_.size();
        const Token& t = sc_.look();
        if (is_op(t, kOpMinus) || is_op(t, kOpPlus)) {
            bool minus = t.code == kOpMinus;
            sc_.consume();
            const Token& n = sc_.look();
            if (is_op(n, kOpMinus) || is_op(n, kOpPlus)) return fail(err::MISSING_OPERAND);  // one sign per operand
            if (n.kind == kTokInvalid) return fail(err::UNRECOGNIZED_PHRASE);
            if (!starts_operand(n)) return fail(err::MISSING_OPERAND);
            if (!primary(o)) return false;
            // A plus sign emits nothing; the operand's code and constant stand as they are.
            if (!minus) return true;
            if (o.constant) {
                fold_negate(o);
                return true;
            }
            put8(kXNegate);
            return true;
        }
        return primary(o);
    }

    // --- folding
    bool fold_add(Operand& a, const Operand& b, bool minus) {
        // A folded subtraction adds the negated right operand, whose width
        // counts one more for the sign.
        int w2 = b.w + (minus ? 1 : 0);
        Operand r;
        r.start = a.start;
        if (a.integer && b.integer) {
            // Computed in 64 bits, where two 32-bit values can't overflow.
            int64_t s = minus ? int64_t(a.i) - b.i : int64_t(a.i) + b.i;
            // One place more than the wider operand: 5 + 7 gets width 2, while 5 - 7 gets 3
            // because the negated 7 already counts as 2.
            r.w = clamp_width(std::max(a.w, w2) + 1);
            if (s >= INT32_MIN && s <= INT32_MAX) {
                r.integer = true;
                r.i = int32_t(s);
            } else {
                // A result outside 32 bits becomes a real without decimals, as with 2147483647 +
                // 1.
                r.r = double(s);
                r.d = 0;
            }
        } else {
            double s = minus ? a.value() - b.value() : a.value() + b.value();
            if (!std::isfinite(s)) return false;
            r.r = s;
            r.d = clamp_decimals(std::max(a.d, b.d));
            // Adds the widest part before the decimals, the most decimals and one place for a
            // carry. For 1.5 + 2.25 that is 2 + 2 + 1 = 5, with 2 decimals.
            r.w = clamp_width(std::max(a.w - a.d, w2 - b.d) + std::max(a.d, b.d) + 1);
        }
        a = r;
        emit_constant(a, !a.integer);
        return true;
    }

    bool fold_times(Operand& a, const Operand& b) {
        Operand r;
        r.start = a.start;
        if (a.integer && b.integer) {
            int64_t p = int64_t(a.i) * b.i;
            // 12 * 12 gets 2 + 2 + 1 = 5.
            r.w = clamp_width(int64_t(a.w) + b.w + 1);
            if (p >= INT32_MIN && p <= INT32_MAX) {
                r.integer = true;
                r.i = int32_t(p);
            } else {
                r.r = double(p);
            }
        } else {
            double p = a.value() * b.value();
            if (!std::isfinite(p)) return false;
            r.r = p;
            // The extra place is added only when one side has no decimals: 1.5 * 2 gets 3 + 1 + 1
            // = 5, while 1.5 * 2.5 gets 3 + 3 = 6.
            r.w = clamp_width((a.d == 0 || b.d == 0) ? int64_t(a.w) + b.w + 1 : int64_t(a.w) + b.w);
            r.d = clamp_decimals(a.d + b.d);
        }
        a = r;
        emit_constant(a, !a.integer);
        return true;
    }

    bool fold_divide(Operand& a, const Operand& b) {
        if (b.value() == 0) return false;  // left to run time
        Operand r;
        r.start = a.start;
        // Stays an integer only when the division leaves no remainder, as 12 / 4 gives 3 with
        // width 2. The INT32_MIN / -1 test must come before the remainder, because that quotient
        // doesn't fit 32 bits and computing it is undefined.
        if (a.integer && b.integer && !(a.i == INT32_MIN && b.i == -1) && a.i % b.i == 0) {
            r.integer = true;
            r.i = a.i / b.i;
            r.w = clamp_width(int64_t(a.w) + b.w - 1);
        } else {
            double q = a.value() / b.value();
            if (!std::isfinite(q)) return false;
            r.r = q;
            // Only the operands' decimals count, not those of the quotient: 7 / 2 is stored as 3.5
            // with 0 decimals and width 1, followed by the adjusting opcode.
            r.d = clamp_decimals(a.d + b.d);
            r.w = clamp_width(int64_t(a.w - a.d) + r.d);
        }
        a = r;
        emit_constant(a, !a.integer);
        return true;
    }

    bool fold_power(Operand& a, const Operand& b) {
        double p = std::pow(a.value(), b.value());
        if (!std::isfinite(p)) return false;  // a math error is left to run time
        Operand r;
        r.start = a.start;
        r.r = p;
        // The result is a real even for whole operands, and the decimals setting is read at
        // compile time. With that setting at 2, 2^3 gets 2 decimals and width 10 + 2 + 1 = 13.
        r.d = clamp_decimals(std::max(a.d, settings().decimals));
        r.w = clamp_width(10 + r.d + (r.d > 0 ? 1 : 0));
        a = r;
        emit_constant(a, true);
        return true;
    }

    void fold_negate(Operand& o) {
        // INT32_MIN has no positive counterpart in 32 bits, so it is negated as a real below.
        if (o.integer && o.i != INT32_MIN) {
            o.i = -o.i;
        } else {
            double v = o.value();
            // Keeps a real zero as it is instead of producing a negative zero.
            o.r = v == 0 ? v : -v;
            o.integer = false;
        }
        // One more place for the sign: 5 has width 1, -5 has width 2.
        o.w = clamp_width(o.w + 1);
        emit_constant(o, !o.integer);
    }

    // --- primaries
    bool primary(Operand& o) {
        if (!enter()) return false;
        bool ok = primary_inner(o);
        --depth_;
        return ok;
    }

    bool primary_inner(Operand& o) {
        o.start = out_.size();
        o.constant = false;
        Token t = sc_.look();  // a copy: scanning on replaces the record
        switch (t.kind) {
            case kTokString: {
                sc_.consume();
                put8(kXString);
                // The length goes first as 16 bits and the text follows without a terminator, so
                // the string may hold any byte.
                put16(t.length);
                out_.insert(out_.end(), t.text, t.text + t.length);
                return true;
            }
            case kTokLiteral: {
                sc_.consume();
                if (t.code == kLiteralDate) {
                    put8(kXDate);
                    // The date is converted while compiling and stored as a double. It is not
                    // marked constant, so date arithmetic is left to run time.
                    putf64(double(parse_date(t.view())));
                    return true;
                }
                o.constant = true;
                // The width is the literal's length as written: 12.50 has width 5 and 2 decimals.
                o.w = t.length;
                if (t.code == kLiteralInteger) {
                    o.integer = true;
                    o.i = t.ivalue;
                } else {
                    o.integer = false;
                    o.r = t.rvalue;
                    o.d = int(t.decimals);
                }
                emit_constant(o, false);
                return true;
            }
            case kTokOperator:
                if (t.code == kOpTrue || t.code == kOpFalse) {
                    sc_.consume();
                    put8(t.code == kOpTrue ? kXTrue : kXFalse);
                    return true;
                }
                if (t.code == kOpLParen) {
                    sc_.consume();
                    const Token& n = sc_.look();
                    if (n.kind == kTokInvalid) return fail(err::UNRECOGNIZED_PHRASE);
                    if (!starts_operand(n)) return fail(err::MISSING_OPERAND);
                    Operand inner;
                    if (!expr_or(inner)) return false;
                    if (!is_op(sc_.look(), kOpRParen)) return fail(err::MISSING_CLOSE_PAREN);
                    sc_.consume();
                    // Written after the inner code, so the inner operand starts at the same offset
                    // as this one. In "(2) * 3" the fold cuts from there and removes the 2, this
                    // marker and the 3 before writing 6.
                    put8(kXParen);
                    // A constant in parentheses stays foldable: folding replaces
                    // the constant and every closing marker after it.
                    if (inner.constant) o = inner;
                    return true;
                }
                if (t.code == kOpDollar && (flags_ & (kCompileRow | kCompileColumn))) {
                    sc_.consume();
                    // When both flags are set, the row form wins.
                    put8((flags_ & kCompileRow) ? kXRow : kXColumn);
                    return true;
                }
                // NOT lands here: it passes starts_operand, but only expr_not handles it, so it
                // can't stand directly to the right of an arithmetic or comparison operator.
                return fail(err::MISSING_OPERAND);
            case kTokWord:
                return name_primary(o, t);
            case kTokInvalid:
                return fail(err::UNRECOGNIZED_PHRASE);
            default:
                return fail(err::MISSING_OPERAND);
        }
    }

    static bool is_area_letter(std::string_view w) { return w.size() == 1 && w[0] >= 'A' && w[0] <= 'J'; }

    // A name, alias.name, a function call or an array element.
    bool name_primary(Operand& o, const Token& t) {
        std::string name(t.view());
        // The position just behind the word. Looking at that raw character accepts "a[1]" as an
        // element but not "a [1]".
        std::size_t after = t.position;
        sc_.consume();
        std::string_view line = sc_.line();
        // name[ subscripts ]: the bracket must follow the name directly.
        if (after < line.size() && line[after] == '[') {
            sc_.set_position(after + 1);
            const FunctionEntry* f = lookup_function(name);
            if (f && f->is_function()) return fail(err::FUNCTION_AS_ARRAY);
            int count = 0;
            // An element is emitted like a call to a user function: open a frame, the subscripts,
            // then the call opcode with the name's index.
            put8(kXOpenFrame);
            if (!arguments(count, kOpRBracket, false, -1)) return false;
            if (count > 2) return fail(err::INVALID_SUBSCRIPT_REFERENCE);
            put8(kXCall);
            put16(name_resolver().name_index(name));
            return true;
        }
        const Token& n = sc_.look();
        if (is_op(n, kOpLParen)) {
            sc_.consume();
            const FunctionEntry* f = lookup_function(name);
            // Built-in names are recognised only before a parenthesis, so a variable may share its
            // name with a function.
            if (f && f->is_function()) return builtin_call(*f);
            int count = 0;
            put8(kXOpenFrame);
            if (!arguments(count, kOpRParen, true, -1)) return false;
            put8(kXCall);
            put16(name_resolver().name_index(name));
            return true;
        }
        if (is_op(n, kOpArrow)) {
            sc_.consume();
            Token field = sc_.look();
            if (field.kind != kTokWord) return fail(err::MISSING_OPERAND);
            sc_.consume();
            // M selects memory variables and A to J become areas 1 to 10; other aliases go in by
            // name index. The field name follows in all three cases.
            if (name == "M") {
                put8(kXAreaName), put8(kAreaMemvar);
            } else if (is_area_letter(name)) {
                put8(kXAreaName), put8(name[0] - 'A' + 1);
            } else {
                put8(kXAliasField), put16(name_resolver().name_index(name));
            }
            emit_name(field.view());
            return true;
        }
        emit_name(name);
        return true;
    }

    // Array names passed to the array functions.
    static int array_arguments(int code) {
        switch (code) {
            case fn::ALEN: case fn::AINS: case fn::ADEL: case fn::ASORT: case fn::ASCAN: case fn::AELEMENT:
            case fn::ASUBSCRIPT: case fn::AFIELDS: case fn::ADIR:
                return 1;
            case fn::ACOPY: return 2;
            default: return 0;
        }
    }

    bool builtin_call(const FunctionEntry& f) {
        // IIF has its own path because its branches need skips around them, which the general
        // argument loop doesn't emit.
        if (f.code == fn::IIF) return iif_call();
        int count = 0;
        put8(kXOpenFrame);
        int by_ref = f.code == fn::OBJNUM ? 1 : 0;
        if (!arguments(count, kOpRParen, false, array_arguments(f.code), by_ref)) return false;
        // The count is checked after the arguments are compiled, so an error inside an argument is
        // reported before a wrong number of them.
        if (count < f.min_args) return fail(err::TOO_FEW_ARGUMENTS);
        if ((f.exact() && count > f.min_args) || count > kMaxArguments) return fail(err::TOO_MANY_ARGUMENTS);
        // Codes from this limit on take two bytes, a prefix and the distance from the limit; lower
        // codes are themselves the opcode.
        if (f.code >= kFirstExtendedCode) {
            put8(kXExtended);
            put8(f.code - kFirstExtendedCode);
        } else {
            put8(f.code);
        }
        return true;
    }

    // IIF(c, a, b): 0x46, c, 0xF2 skip, a, 0xF3 skip, b, 0x38.
    bool iif_call() {
        put8(kXOpenFrame);
        std::size_t skips[2] = {0, 0};
        for (int part = 0; part < 3; ++part) {
            const Token& t = sc_.look();
            if (t.kind == kTokInvalid) return fail(err::UNRECOGNIZED_PHRASE);
            if (is_op(t, kOpComma) || is_op(t, kOpRParen)) {
                // An empty "IIF()" has too few arguments, whereas a gap further on, as in
                // "IIF(a,,b)", is a missing expression.
                if (part == 0 && is_op(t, kOpRParen)) return fail(err::TOO_FEW_ARGUMENTS);
                return fail(err::MISSING_EXPRESSION);
            }
            if (t.kind == kTokEnd) return fail(err::MISSING_CLOSE_PAREN);
            if (!starts_operand(t)) return fail(err::MISSING_OPERAND);
            Operand a;
            if (!expr_or(a)) return false;
            const Token& s = sc_.look();
            if (part < 2) {
                if (is_op(s, kOpRParen)) return fail(err::TOO_FEW_ARGUMENTS);
                if (!is_op(s, kOpComma))
                    return fail(s.kind == kTokEnd ? err::MISSING_CLOSE_PAREN : err::MISSING_COMMA);
                sc_.consume();
                put8(part == 0 ? kXIifSkip : kXSkip);
                skips[part] = out_.size();
                // Reserves the distance, which is known only after the following part is compiled.
                put16(0);
            } else {
                if (is_op(s, kOpComma)) return fail(err::TOO_MANY_ARGUMENTS);
                if (!is_op(s, kOpRParen))
                    return fail(s.kind == kTokEnd ? err::MISSING_CLOSE_PAREN : err::MISSING_COMMA);
                sc_.consume();
            }
        }
        // The skip of 0xF2 covers a and the 0xF3 with its operand.
        patch16(skips[0], skips[1] - skips[0]);
        // Covers b alone. The closing opcode is added after the patch, so both paths run through
        // it, unlike in short_circuit. For IIF(c, .T., .F.) the two distances are 4 and 1.
        patch16(skips[1], out_.size() - (skips[1] + 2));
        put8(kXIif);
        return true;
    }

    // A bare variable: a word followed by "," or the closing mark.
    bool bare_name_follows(uint32_t closer) {
        const Token& t = sc_.look();
        if (t.kind != kTokWord) return false;
        std::size_t after = t.position;
        std::string_view line = sc_.line();
        if (after < line.size() && line[after] == '[') return false;
        // A second scanner looks past the word, so sc_ still stands on it when the caller chooses
        // how to compile it. "x" before a comma is bare; "x + 1", "x[1]" and "x->y" are not.
        Scanner probe;
        probe.reset(line, after);
        const Token& n = probe.look();
        return is_op(n, kOpComma) || is_op(n, closer);
    }

    // Emits a reference form for the word at the scanner (a name or
    // alias.name).
    bool reference_form() {
        // A copy, since its text is needed after the scanner has moved on. This follows the naming
        // rules of name_primary but emits neither subscripts nor a call.
        Token t = sc_.look();
        if (t.kind != kTokWord) return fail(err::MISSING_OPERAND);
        sc_.consume();
        const Token& n = sc_.look();
        if (is_op(n, kOpArrow)) {
            sc_.consume();
            Token field = sc_.look();
            if (field.kind != kTokWord) return fail(err::MISSING_OPERAND);
            sc_.consume();
            std::string_view a = t.view();
            if (a == "M") put8(kXAreaName), put8(kAreaMemvar);
            else if (is_area_letter(a)) put8(kXAreaName), put8(a[0] - 'A' + 1);
            else put8(kXAliasField), put16(name_resolver().name_index(a));
            emit_name(field.view());
            return true;
        }
        emit_name(t.view());
        return true;
    }

    // Arguments up to the closing mark. `udf`: a bare variable gets the
    // 0x00 prefix; the first `arrays` arguments that are bare names are
    // array arguments (0xEB); the first `by_ref` are passed by reference.
    bool arguments(int& count, uint32_t closer, bool udf, int arrays, int by_ref = 0) {
        count = 0;
        const Token& first = sc_.look();
        if (is_op(first, closer)) {
            sc_.consume();
            return true;
        }
        for (;;) {
            const Token& t = sc_.look();
            if (t.kind == kTokInvalid) return fail(err::UNRECOGNIZED_PHRASE);
            if (t.kind == kTokEnd) return fail(err::MISSING_CLOSE_PAREN);
            // An explicit @ is tested first and works in any argument position. Whatever matches
            // none of the special forms is compiled as a full expression. Callers without array
            // arguments pass -1 or 0, which no count falls below.
            if (is_op(t, kOpAt)) {
                sc_.consume();
                put8(kXByReference);
                if (!reference_form()) return false;
            } else if (count < by_ref && t.kind == kTokWord && bare_name_follows(closer)) {
                put8(kXByReference);
                if (!reference_form()) return false;
            } else if (count < arrays && t.kind == kTokWord && bare_name_follows(closer)) {
                put8(kXArrayArgument);
                if (!reference_form()) return false;
            } else if (udf && t.kind == kTokWord && bare_name_follows(closer)) {
                Token w = t;
                sc_.consume();
                put8(kXUdfVariable);
                emit_name(w.view());
            } else {
                // Also catches a closing mark right after a comma, as in "f(a,)", which counts as
                // a missing operand.
                if (!starts_operand(t)) return fail(err::MISSING_OPERAND);
                Operand a;
                if (!expr_or(a)) return false;
            }
            if (++count > kMaxArguments) return fail(err::TOO_MANY_ARGUMENTS);
            const Token& s = sc_.look();
            if (is_op(s, closer)) {
                sc_.consume();
                return true;
            }
            if (is_op(s, kOpComma)) {
                sc_.consume();
                continue;
            }
            if (s.kind == kTokEnd) return fail(err::MISSING_CLOSE_PAREN);
            if (s.kind == kTokInvalid) return fail(err::UNRECOGNIZED_PHRASE);
            return fail(err::MISSING_COMMA);
        }
    }

    // The scanner and the vector belong to the caller and must outlive this object.
    Scanner& sc_;
    std::vector<uint8_t>& out_;
    unsigned flags_;
    // Zero means no error so far; compile() negates the number on return.
    int err_ = 0;
    int depth_ = 0;
};

}  // namespace

int compile_expression(Scanner& sc, std::vector<uint8_t>& out, unsigned flags) {
    Compiler c(sc, out, flags);
    return c.compile();
}

int compile_expression(Scanner& sc, uint8_t* buffer, std::size_t capacity, unsigned flags) {
    // Compiles into a temporary vector, so the caller's buffer is written only when the whole code
    // is good and fits.
    std::vector<uint8_t> code;
    int n = compile_expression(sc, code, flags);
    if (n <= 0) return n;
    if (code.size() > capacity) return -err::LINE_CODE_TOO_LONG;
    std::memcpy(buffer, code.data(), code.size());
    return n;
}

// Each expression keeps its own begin and end markers, with the separator's code as one byte
// between them. On any error the whole list is removed, including the expressions that compiled.
int compile_expression_list(Scanner& sc, std::vector<uint8_t>& out, unsigned flags) {
    std::size_t begin = out.size();
    for (;;) {
        int n = compile_expression(sc, out, flags);
        if (n < 0) {
            out.resize(begin);
            return n;
        }
        if (n == 0) {
            // The length is unchanged only in the first round, where finding no expression is no
            // error. Later rounds have at least a separator behind them.
            if (out.size() == begin) return 0;
            out.resize(begin);
            return -err::MISSING_EXPRESSION;  // a separator without an expression after it
        }
        const Token& t = sc.look();
        if (t.kind == kTokOperator && (t.code == kOpComma || t.code == kOpSemicolon)) {
            out.push_back(uint8_t(t.code));
            sc.consume();
            continue;
        }
        // Another token ends the list and is left in the scanner for the caller.
        return int(out.size() - begin);
    }
}

int compile_text(std::string_view text, std::vector<uint8_t>& out, unsigned flags) {
    Scanner sc(text);
    std::size_t begin = out.size();
    int n = compile_expression(sc, out, flags);
    // An empty text is an error, whereas compile_expression reports it as 0.
    if (n == 0) return -err::SYNTAX_ERROR;
    if (n < 0) return n;
    // The expression must use up the whole text: "1 2" compiles the 1, finds the 2 left over and
    // is rejected with its code removed.
    if (sc.look().kind != kTokEnd) {
        out.resize(begin);
        return -err::SYNTAX_ERROR;
    }
    return n;
}

}  // namespace tarnic::expr
