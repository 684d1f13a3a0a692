/*
 * Runs compiled postfix expressions on a stack of Value records, one opcode at a time, until the
 * end byte leaves a single result. Names are looked up through a ranked chain of resolvers, with a
 * copied quick-fetch pointer tried first for bare names. An opened frame stores the stack depth,
 * and the call that closes it takes the records above that mark as arguments and leaves one value
 * there. Each evaluation saves the stack depths, the flags and the large-string mark, and puts
 * them back on success and on error, because function handlers and user functions can start
 * evaluations inside one another. Short forms, plain calls and appends have shortcuts that decline
 * a shape they cannot handle, so the general loop can take it.
 */
#include "expr/evaluator.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

#include "expr/function_codes.h"
#include "expr/functions.h"
#include "expr/opcodes.h"
#include "language/errors.h"
#include "platform/bytes.h"
#include "startup/settings.h"

namespace tarnic::expr {

// ---------------------------------------------------------------------------
// Name resolver defaults

uint16_t NameResolver::name_index(std::string_view name) { return below_ ? below_->name_index(name) : 0; }
std::string NameResolver::name_text(uint16_t index) { return below_ ? below_->name_text(index) : std::string(); }
// The base versions hand a request to the layer below. At the bottom of the chain below_ is null
// and the lookup ends in an error, so a layer need only deal with the names it knows.
void NameResolver::fetch(uint16_t name, Value& out, unsigned flags) {
    if (!below_) raise_error(err::VARIABLE_NOT_FOUND);
    below_->fetch(name, out, flags);
}
void NameResolver::fetch_memvar(uint16_t name, Value& out, unsigned flags) {
    if (!below_) raise_error(err::VARIABLE_NOT_FOUND);
    below_->fetch_memvar(name, out, flags);
}
void NameResolver::fetch_area_field(int area, uint16_t name, Value& out) {
    if (!below_) raise_error(err::VARIABLE_NOT_FOUND);
    below_->fetch_area_field(area, name, out);
}
void NameResolver::fetch_alias_field(uint16_t alias, uint16_t name, Value& out) {
    if (!below_) raise_error(err::ALIAS_NOT_FOUND);
    below_->fetch_alias_field(alias, name, out);
}
void NameResolver::fetch_field_number(int area, int field, Value& out) {
    if (!below_) raise_error(err::VARIABLE_NOT_FOUND);
    below_->fetch_field_number(area, field, out);
}
void NameResolver::fetch_system_variable(int index, Value& out) {
    if (!below_) raise_error(err::VARIABLE_NOT_FOUND);
    below_->fetch_system_variable(index, out);
}
void NameResolver::fetch_system_integer(int index, Value& out) {
    if (!below_) raise_error(err::VARIABLE_NOT_FOUND);
    below_->fetch_system_integer(index, out);
}
// Unlike the fetches, this question has an answer at the bottom of the chain: Unknown, which
// op_udf can turn into a reference.
NameResolver::Callable NameResolver::callable(uint16_t name) {
    return below_ ? below_->callable(name) : Callable::Unknown;
}
void NameResolver::array_element(uint16_t name, const Value* subscripts, int count, Value& out) {
    if (!below_) raise_error(err::VARIABLE_NOT_FOUND);
    below_->array_element(name, subscripts, count, out);
}
// Asks and reads in one call. False means that the name is no array and that out is untouched, so
// op_udf can go on to a function call.
bool NameResolver::read_array_element(uint16_t name, const Value* subscripts, int count, Value& out) {
    if (callable(name) != Callable::Array) return false;
    array_element(name, subscripts, count, out);
    return true;
}
// A call that no layer takes is reported as a missing file, not as a missing variable.
void NameResolver::call_function(uint16_t name, Value* args, int count, Value& result) {
    if (!below_) raise_error(err::FILE_DOES_NOT_EXIST);
    below_->call_function(name, args, count, result);
}
void NameResolver::read_reference(const Reference& ref, Value& out) {
    if (!below_) raise_error(err::VARIABLE_NOT_FOUND);
    below_->read_reference(ref, out);
}
void NameResolver::read_memo(Value& v) {
    if (!below_) raise_error(err::FEATURE_NOT_AVAILABLE);
    below_->read_memo(v);
}
int NameResolver::output_row() { return below_ ? below_->output_row() : 0; }
int NameResolver::output_col() { return below_ ? below_->output_col() : 0; }

namespace detail {
// Until a layer is entered: a resolver that knows no names.
NameResolver& default_resolver() {
    // The top and the quick fetch are each held twice, in the resolution record and in a global
    // copy, and both copies must change together. With no quick fetch, bare names go through
    // fetch() and raise its error.
    static NameResolver none;
    g_resolution->top = g_top_resolver = &none;
    g_resolution->quick = g_quick_fetch = nullptr;
    return none;
}
}  // namespace detail

namespace {

// 5 * 10^-(d+4) for d = 0..18: the tolerance of numeric comparison and the
// nudge of reals before truncation.
const double kTolerance[19] = {5e-4,  5e-5,  5e-6,  5e-7,  5e-8,  5e-9,  5e-10,
                               5e-11, 5e-12, 5e-13, 5e-14, 5e-15, 5e-16, 5e-17,
                               5e-18, 5e-19, 5e-20, 5e-21, 5e-22};
// Decimals outside 0..18 take the nearest end of the table, so the index stays in bounds. Two
// decimals give 5e-6.
inline double tolerance(int d) { return kTolerance[d < 0 ? 0 : d > 18 ? 18 : d]; }

// Takes 64 bits so that a sum of widths can be formed before it is cut to 1..kMaxWidth.
inline int clamp_width(int64_t w) { return w > kMaxWidth ? kMaxWidth : w < 1 ? 1 : int(w); }
inline int clamp_decimals(int d) { return d > kMaxDecimals ? kMaxDecimals : d; }

// The exponent frexp gives, read from the bits for normal numbers.
inline int binary_exponent(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, 8);
    const int biased = int((bits >> 52) & 0x7FF);
    // The bias is 1022 and not 1023 because frexp puts the mantissa in 0.5..1. For 8.0 the biased
    // field is 1026, which gives 4, and 8 is 0.5 * 2^4.
    if (biased != 0 && biased != 0x7FF) return biased - 1022;
    int e;
    std::frexp(x, &e);  // zero, subnormal, infinite or NaN
    return e;
}

// Equality is judged within the tolerance of the operand with more decimals: 0.1 + 0.2 and 0.3 are
// equal at one decimal, where 5e-5 is allowed. The sign of the difference decides otherwise.
int compare_numbers(double a, int da, double b, int db) {
    if (std::fabs(a) >= 2 || std::fabs(b) >= 2) {
        const int ea = binary_exponent(a), eb = binary_exponent(b);
        // Exponents two or more apart mean that one magnitude is over twice the other, so the
        // order is known without a tolerance; 1000 and 3 have exponents 10 and 2. The shortcut
        // needs a magnitude of at least 2, since tiny numbers such as 1e-7 and 1e-12 differ widely
        // in exponent and must still compare equal.
        if (ea - eb > 1 || eb - ea > 1) return a < b ? -1 : 1;
    }
    double diff = a - b;
    if (std::fabs(diff) <= tolerance(std::max(da, db))) return 0;
    return diff < 0 ? -1 : 1;
}

// A day number that leaves the calendar gives the empty date.
double checked_day(double j) { return (j < 1 || j > kLastDay) ? 0 : j; }

// + - * of two numbers (N or I), the result into a; false for any other
// pair of operands. Shared by the inline path of the step and op_arith.
[[gnu::always_inline]] inline bool arith_numbers(uint8_t op, Value& a, const Value& b) {
    const Type ta = a.type(), tb = b.type();
    const int w1 = a.width(), w2 = b.width();
    if (ta == Type::I && tb == Type::I) {
        // 64-bit arithmetic holds the exact result of two int32 operands, for instance 100000 *
        // 100000 = 10000000000.
        const int64_t x = a.int_value(), y = b.int_value();
        int64_t r;
        int w;
        if (op == kXTimes) {
            r = x * y;
            w = clamp_width(int64_t(w1) + w2 + 1);
        } else {
            r = op == kXMinus ? x - y : x + y;
            w = sum_width(w1, 0, w2, 0);
        }
        // The result stays an integer while it fits. 2147483647 + 1 does not, and becomes the real
        // 2147483648 with no decimals and the same computed width.
        if (r >= INT32_MIN && r <= INT32_MAX)
            a.set_integer(int32_t(r), w);
        else
            a.set_number(double(r), w, 0);
        return true;
    }
    if ((ta == Type::N || ta == Type::I) && (tb == Type::N || tb == Type::I)) {
        const int d1 = a.decimals(), d2 = b.decimals();
        if (op == kXTimes) {
            // Decimals add up in a product. 12.5 (width 4, one decimal) times 3 (width 1) gets
            // width 4 + 1 + 1 = 6 and one decimal. When both factors have decimals the extra
            // column is left out, because both widths already count a decimal point and the
            // product needs one.
            int w = clamp_width((d1 == 0 || d2 == 0) ? int64_t(w1) + w2 + 1 : int64_t(w1) + w2);
            a.set_number(a.as_double() * b.as_double(), w, clamp_decimals(d1 + d2));
        } else {
            double r = op == kXMinus ? a.as_double() - b.as_double() : a.as_double() + b.as_double();
            a.set_number(r, sum_width(w1, d1, w2, d2), sum_decimals(d1, d2));
        }
        return true;
    }
    return false;
}

// Thrown inside a deferred-mode evaluation when the stack cannot be kept
// balanced: the evaluation ends with a placeholder result.
struct Abandon {};

}  // namespace

namespace {

using Layer = NameResolution::Layer;
std::vector<Layer>& layers() { return detail::g_resolution->layers; }

}  // namespace

namespace {
void refresh_quick_fetch();
}

// Rebuilds the chain from the layer list, whose first entry is the top. It has to run after each
// change to the list, because lookups follow below_ and the copied pointers, not the list. An
// empty list leaves the top null.
void link_name_resolvers() {
    auto& l = layers();
    for (std::size_t i = 0; i < l.size(); ++i)
        l[i].resolver->below_ = i + 1 < l.size() ? l[i + 1].resolver : nullptr;
    detail::g_resolution->top = detail::g_top_resolver = l.empty() ? nullptr : l.front().resolver;
    refresh_quick_fetch();
}

namespace {
// The shortcut of the first layer from the top that answers bare names.
void refresh_quick_fetch() {
    // Layers that let bare names pass are stepped over, except the last one, which has nothing
    // below it. The layer found may offer no shortcut; the pointer is then null and callers use
    // fetch().
    NameResolver* r = detail::g_top_resolver;
    while (r && r->passing_names() && r->below()) r = r->below();
    detail::g_resolution->quick = detail::g_quick_fetch = r ? r->quick_fetch() : nullptr;
}
}  // namespace

// A resolver outside the current chain just stores the flag, which counts once linking next
// refreshes the shortcut. For one in the chain the copied pointer would be stale, so it is worked
// out again at once.
void NameResolver::set_passing_names(bool passing) {
    if (passing_names_ == passing) return;
    passing_names_ = passing;
    // Only the layers in force have their shortcut copied.
    if (!detail::g_resolution) return;
    for (NameResolver* r = detail::g_top_resolver; r; r = r->below())
        if (r == this) return refresh_quick_fetch();
}

// Walks down from the top until it meets the given layer. Reaching it first gives false; an
// answering layer before it gives true.
bool answered_above(const NameResolver* layer, uint16_t name) {
    for (NameResolver* r = detail::g_top_resolver; r; r = r->below()) {
        if (r == layer) return false;
        if (r->answers(name)) return true;
    }
    // The layer is not in the chain, so lookups do not reach it and the name counts as answered
    // elsewhere.
    return true;
}

// Keeps the list in falling rank, with the newest first among equals: adding rank 20 to 30, 20, 10
// gives 30, new 20, 20, 10. The earlier entry of the same resolver is erased first, so adding it
// again moves it and the chain cannot loop back on itself.
void add_name_resolver(int rank, NameResolver* r) {
    if (!r) return;
    auto& l = layers();
    std::erase_if(l, [r](const Layer& x) { return x.resolver == r; });
    auto at = std::find_if(l.begin(), l.end(), [rank](const Layer& x) { return x.rank <= rank; });
    l.insert(at, Layer{rank, r});
    link_name_resolvers();
}

void remove_name_resolver(NameResolver* r) {
    auto& l = layers();
    std::erase_if(l, [r](const Layer& x) { return x.resolver == r; });
    // Linking only rewrites the resolvers still in the list, so the removed one must have its link
    // cleared here or it would go on pointing into the chain.
    if (r) r->below_ = nullptr;
    link_name_resolvers();
}

// Drops the whole stack of layers and installs one, or none for null. Only the old top is
// returned, so passing it back later restores that single layer at rank 0 and not the layers that
// lay under it.
NameResolver* set_name_resolver(NameResolver* r) {
    NameResolver* old = detail::g_resolution->top;
    // The links are cleared while the list still names the resolvers; after clear() they could no
    // longer be found.
    for (const Layer& x : layers()) x.resolver->below_ = nullptr;
    layers().clear();
    if (r) layers().push_back(Layer{0, r});
    link_name_resolvers();
    return old;
}


Evaluator::Evaluator() = default;

// ---------------------------------------------------------------------------
// Reading the code

struct Evaluator::Reader {
    const uint8_t* code;
    std::size_t size;
    std::size_t pos;

    // Each read calls this before touching the bytes, and the position moves only afterwards, so
    // truncated code raises an error instead of reading past the end.
    void need(std::size_t n) const {
        if (pos + n > size) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
    }
    uint8_t u8() {
        need(1);
        return code[pos++];
    }
    uint16_t u16() {
        need(2);
        uint16_t v = platform::get16(code + pos);
        pos += 2;
        return v;
    }
    int32_t i32() {
        need(4);
        uint32_t v = platform::get32(code + pos);
        pos += 4;
        return int32_t(v);
    }
    double f64() {
        need(8);
        double d = platform::get_double(code + pos);
        pos += 8;
        return d;
    }
    // The distance counts from the byte after the 16-bit count itself: a count of 5 stored at
    // position 10 leads to 12 + 5 = 17. The target may equal the size but not exceed it.
    void skip() {
        uint16_t n = u16();
        need(n);
        pos += n;
    }
};

// ---------------------------------------------------------------------------

void Evaluator::require_free(int n) const {
    if (kStackSize - sp_ < n) raise_error(err::INSUFFICIENT_STACK_SPACE);
}

// The record still holds whatever an earlier use left in it, so the caller must write a value
// before anything reads it.
Value& Evaluator::push() {
    if (sp_ >= kStackSize) raise_error(err::INSUFFICIENT_STACK_SPACE);
    return stack_[sp_++];
}

// Takes the stack back to where an evaluation began. Releasing the dropped records matters because
// merely lowering sp_ would keep the storage of their strings.
void Evaluator::unwind_to(int base_sp, int base_fp) {
    for (int i = base_sp; i < sp_; ++i) stack_[i].release();
    sp_ = base_sp;
    fp_ = base_fp;
}

// Changes memo values only. Other types come back as they were, so callers test is_string()
// afterwards.
void Evaluator::make_string(Value& v) {
    if (v.type() == Type::M) name_resolver().read_memo(v);
}

// Leaves the result as one record on top of the stack, with flags_ and large_ still those of this
// evaluation. Callers therefore save both before the call, take the record, and then pass the
// saved values to end_evaluation. When an exception leaves, the restoring has already been done
// here.
[[gnu::always_inline]] inline void Evaluator::evaluate_onto(const uint8_t* code, std::size_t size, std::size_t& pos,
                                                            unsigned flags, int* deferred) {
    Reader rd{code, size, pos};
    if (rd.pos >= size || code[rd.pos] != kXBegin) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
    ++rd.pos;
    // An evaluation can start while another is under way, so its limits are measured from the
    // current depths and not from zero.
    const int base_sp = sp_, base_fp = fp_;
    const unsigned saved_flags = flags_;
    const bool saved_large = large_;
    flags_ = flags;
    large_ = false;
    int first_error = 0;
    try {
        if (flags & kEvalDeferErrors) {
            // Errors of this evaluation are addressed to this frame rather
            // than reported.
            ErrorFrame frame;
            try {
                run_deferred(rd, base_sp, first_error, frame.id());
            } catch (const Abandon&) {
                // The half-used stack is dropped and one placeholder pushed, so that the check of
                // one result and no open frame below holds here too.
                unwind_to(base_sp, base_fp);
                flags_ = flags;
                Value& v = push();
                placeholder(v);
                // Find the end of the expression so the caller moves on.
                std::size_t p = rd.pos;
                // Goes item by item because a byte equal to the end mark can occur inside a number
                // or a string. An item of unknown size is passed one byte at a time, so the scan
                // always advances.
                while (p < size && code[p] != kXEnd) {
                    std::size_t n = item_size(code, p, size);
                    p += n ? n : 1;
                }
                rd.pos = p < size ? p + 1 : size;
            }
        } else {
            run(rd);
        }
        // Well-formed code leaves exactly one value and closes each frame it opened; anything else
        // would shift the records of the evaluation outside.
        if (sp_ != base_sp + 1 || fp_ != base_fp) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
    } catch (...) {
        unwind_to(base_sp, base_fp);
        flags_ = saved_flags;
        large_ = saved_large;
        throw;
    }
    pos = rd.pos;
    if (deferred) *deferred = first_error;
}

// The flags and the mark are saved first because evaluate_onto replaces them. The result is moved
// out before end_evaluation, so the returned value no longer depends on the stack. pos ends just
// after the end byte.
Value Evaluator::evaluate(const uint8_t* code, std::size_t size, std::size_t& pos, unsigned flags,
                          int* deferred) {
    const unsigned saved_flags = flags_;
    const bool saved_large = large_;
    evaluate_onto(code, size, pos, flags, deferred);
    Value result = std::move(stack_[--sp_]);
    end_evaluation(saved_flags, saved_large);
    return result;
}


// The reference is to a single record shared by both overloads, so the next evaluate_kept
// overwrites it. A caller that needs the value for longer must copy it.
const Value& Evaluator::evaluate_kept(const uint8_t* code, std::size_t size) {
    std::size_t pos = 0;
    const unsigned saved_flags = flags_;
    const bool saved_large = large_;
    evaluate_onto(code, size, pos, 0, nullptr);
    // A large string's storage goes back to the C library, as the stack's does.
    if (kept_.bytes().capacity() > kLargeString) kept_.release();
    kept_.take(stack_[--sp_]);
    end_evaluation(saved_flags, saved_large);
    return kept_;
}

namespace {
bool reading_function(int code);
}  // namespace

// Recognises code that is one operand, or two operands joined by + - * or a comparison, and
// unpacks it so that evaluate_kept need not run the loop. Adding two names takes 1 + 3 + 3 + 1 + 1
// = 9 bytes. For other code the returned form is as it was constructed, since f is filled only
// after the whole shape has matched.
ShortForm ShortForm::decode(const uint8_t* code, std::size_t size) {
    ShortForm f;
    if (size < 2 || code[0] != kXBegin) return f;
    std::size_t p = 1;
    auto item = [&](Item& o) {
        if (p >= size) return false;
        const uint8_t* c = code + p;
        // Sizes include the opcode: a real is the opcode, width, decimals and 8 bytes, which makes
        // 11. Zero marks an opcode that is not a plain item.
        const std::size_t n = c[0] == kXName || c[0] == kXUInt8 ? 3
                              : c[0] == kXInt16                 ? 4
                              : c[0] == kXInt32                 ? 6
                              : c[0] == kXReal                  ? 11
                                                                : 0;
        if (!n || p + n > size) return false;
        switch (c[0]) {
            case kXName:
                o.kind = kName;
                o.name = platform::get16(c + 1);
                break;
            case kXUInt8:
                o.kind = kInteger;
                o.width = c[1];
                o.integer = c[2];
                break;
            case kXInt16:
                o.kind = kInteger;
                o.width = c[1];
                o.integer = int16_t(platform::get16(c + 2));
                break;
            case kXInt32:
                o.kind = kInteger;
                o.width = c[1];
                o.integer = int32_t(platform::get32(c + 2));
                break;
            default:
                o.kind = kReal;
                o.width = c[1];
                o.decimals = uint8_t(clamp_decimals(c[2]));
                o.real = platform::get_double(c + 3);
                break;
        }
        p += n;
        return true;
    };
    // An item, `name(s1 [, s2])` with items as subscripts, or a reading
    // function of at most three items.
    auto operand = [&](Operand& o) {
        if (p >= size || code[p] != kXOpenFrame) return item(o);
        ++p;
        auto is_item = [&](uint8_t c) {
            return c == kXUdfVariable || c == kXName || c == kXUInt8 || c == kXInt16 || c == kXInt32 || c == kXReal;
        };
        // Stops after three items. With a fourth, the byte found next is neither a function nor a
        // call, so the shape is refused.
        while (o.subscripts < 3 && p < size && is_item(code[p])) {
            if (code[p] == kXUdfVariable) {
                // A variable as a function's argument: read as it is unless
                // arguments pass by reference.
                if (p + 1 >= size || code[p + 1] != kXName) return false;
                o.udf_variables = true;
                ++p;
            }
            if (!item(o.sub[o.subscripts++])) return false;
        }
        if (p >= size) return false;
        // Only functions that do nothing but read qualify, because the form can be given up after
        // this call has run and the whole expression is then evaluated again.
        if (code[p] >= kXFirstFunction && code[p] <= kXLastFunction && reading_function(code[p]) &&
            !o.udf_variables) {
            o.kind = kFunction;
            o.name = code[p];
            ++p;
            return true;
        }
        // An element needs one or two subscripts and a complete three-byte call.
        if (!o.subscripts || o.subscripts > 2 || p + 3 > size || code[p] != kXCall) return false;
        o.kind = kElement;
        o.name = platform::get16(code + p + 1);
        p += 3;
        return true;
    };
    Operand a, b;
    if (!operand(a)) return f;
    if (p < size && code[p] == kXEnd) {
        f.a = a;
        return f;
    }
    // After the second operand there must be exactly an operator and then the end mark, so both
    // bytes are checked to exist before they are read.
    if (!operand(b) || p + 2 > size || code[p + 1] != kXEnd) return f;
    switch (code[p]) {
        case kXPlus: case kXMinus: case kXTimes: case kXLess: case kXLessEqual: case kXNotEqual: case kXEqual:
        case kXGreater: case kXGreaterEqual: case kXExactEqual:
            f.op = code[p];
            f.a = a;
            f.b = b;
            break;
        default:
            break;
    }
    return f;
}

namespace {
// An item of a short form into `out`; false when a variable does not read
// through the quick fetch.
inline bool load_item(const ShortForm::Item& o, Value& out, NameResolver::QuickFetch quick) {
    switch (o.kind) {
        case ShortForm::kName: return quick && quick(o.name, out);
        case ShortForm::kInteger: out.set_integer(o.integer, o.width); return true;
        case ShortForm::kReal: out.set_number(o.real, o.width, o.decimals); return true;
        default: return false;
    }
}
}  // namespace

bool Evaluator::load_element(const ShortForm::Operand& o, Value& out, int free) {
    // The records and the frame the call would take; its subscripts go
    // where it would push them.
    const NameResolver::QuickFetch quick = detail::g_quick_fetch;
    // Where the full evaluation would raise a stack error, this returns false and lets the full
    // evaluation raise it. The subscripts go above the records in use without sp_ moving.
    if (!quick || fp_ >= kStackSize || kStackSize - free < o.subscripts) return false;
    if (o.udf_variables && settings().udfparms_reference) return false;  // they pass by reference
    Value* subs = stack_ + free;
    for (int i = 0; i < o.subscripts; ++i)
        if (!load_item(o.sub[i], subs[i], quick)) return false;
    return name_resolver().read_array_element(o.name, subs, o.subscripts, out);
}

// Reads the subscripts into the caller's array, not onto the stack. The space test still counts
// them and kUdfReserve, so a stack too full for op_udf's call is refused here as well.
bool Evaluator::load_subscripts(const ShortForm::Operand& o, Value* out) {
    const NameResolver::QuickFetch quick = detail::g_quick_fetch;
    if (!quick || fp_ >= kStackSize || kStackSize - sp_ < kUdfReserve + o.subscripts) return false;
    if (o.udf_variables && settings().udfparms_reference) return false;  // they pass by reference
    for (int i = 0; i < o.subscripts; ++i)
        if (!load_item(o.sub[i], out[i], quick)) return false;
    return true;
}

// Runs one built-in function without its code bytes. The arguments are written from index free on,
// a frame is opened there by hand, and op_call does the rest, so argument counts and errors are
// the same as in the loop. The result is left in stack_[free].
bool Evaluator::load_call(const ShortForm::Operand& o, int free) {
    const NameResolver::QuickFetch quick = detail::g_quick_fetch;
    // A call without arguments still needs one record, since op_call pushes one for the result.
    if (fp_ >= kStackSize || kStackSize - free < (o.subscripts ? o.subscripts : 1)) return false;
    for (int i = 0; i < o.subscripts; ++i)
        if (!load_item(o.sub[i], stack_[free + i], quick)) return false;
    // The frame, the records and the flags of an evaluation of the code.
    const int base_sp = sp_, base_fp = fp_;
    const unsigned saved_flags = flags_;
    const bool saved_large = large_;
    frames_[fp_++] = free;
    sp_ = free + o.subscripts;
    // The same clean state that evaluate_onto sets up, so that flags of an outer evaluation do not
    // affect the function.
    flags_ = 0;
    large_ = false;
    try {
        op_call(o.name);
    } catch (...) {
        unwind_to(base_sp, base_fp);
        flags_ = saved_flags;
        large_ = saved_large;
        throw;
    }
    // After a large string the records above the result are released, so that big buffers are not
    // kept in the stack.
    if (large_)
        for (int i = free + 1; i < kStackSize; ++i) stack_[i].release();
    // The result now lies above sp_ and is no longer protected. The caller must take it before
    // anything else is pushed.
    sp_ = base_sp;
    fp_ = base_fp;
    flags_ = saved_flags;
    large_ = saved_large;
    return true;
}

// Null means that the form could not be used and the caller has to evaluate the code in full.
// Operands read up to then are read again, which does no harm because forms hold only reading
// operations. The result is in kept_, as with the other overload.
const Value* Evaluator::evaluate_kept(const ShortForm& form) {
    // The full evaluation would push one record for each operand.
    const int base = sp_;
    if (kStackSize - base < (form.op ? 2 : 1)) return nullptr;
    // A large string's storage goes back to the C library, as the stack's does.
    if (kept_.bytes().capacity() > kLargeString) kept_.release();
    Value& a = kept_;
    const NameResolver::QuickFetch quick = detail::g_quick_fetch;
    if (form.a.kind == ShortForm::kFunction) {
        if (!load_call(form.a, base)) return nullptr;
        // The left value leaves the stack before the right operand is loaded at base + 1, so the
        // two do not collide.
        a.take(stack_[base]);
    } else if (form.a.kind == ShortForm::kElement ? !load_element(form.a, a, base + 1)
                                                  : !load_item(form.a, a, quick)) {
        return nullptr;
    }
    if (form.op) {
        Value& b = stack_[base + 1];
        // With an operator both sides must be numbers. Strings, dates and mismatched types go to
        // the full evaluation, which has their rules and errors.
        if (!a.is_numeric() ||
            (form.b.kind == ShortForm::kFunction  ? !load_call(form.b, base + 1)
             : form.b.kind == ShortForm::kElement ? !load_element(form.b, b, base + 2)
                                                  : !load_item(form.b, b, quick)) ||
            !b.is_numeric())
            return nullptr;
        if (form.op == kXPlus || form.op == kXMinus || form.op == kXTimes) {
            arith_numbers(form.op, a, b);
        } else {
            // Numbers compare without an error.
            const int c = a.type() == Type::I && b.type() == Type::I
                              ? (a.int_value() < b.int_value() ? -1 : a.int_value() > b.int_value() ? 1 : 0)
                              : compare_numbers(a.as_double(), a.decimals(), b.as_double(), b.decimals());
            bool r;
            switch (form.op) {
                case kXLess: r = c < 0; break;
                case kXLessEqual: r = c <= 0; break;
                case kXNotEqual: r = c != 0; break;
                case kXGreater: r = c > 0; break;
                case kXGreaterEqual: r = c >= 0; break;
                // Covers both equality operators, which mean the same for numbers.
                default: r = c == 0; break;
            }
            a.set_logical(r);
        }
    }
    return &kept_;
}

// Gives a value fit for a short record: a string longer than kMaxShortString is an error, and an
// integer becomes a real with no decimals unless kEvalKeepIntegers is set. The first error number
// is returned, or 0.
int Evaluator::evaluate_short(const uint8_t* code, std::size_t size, std::size_t& pos, Value& out,
                              unsigned flags) {
    int error = 0;
    out = evaluate(code, size, pos, flags, &error);
    if (out.is_string()) {
        if (out.length() > unsigned(kMaxShortString)) {
            if (!(flags & kEvalDeferErrors)) raise_error(err::STRING_TOO_LONG);
            // An error met earlier in the expression takes precedence. The over-long string is
            // replaced by the integer 1 so that the caller still gets a value.
            if (!error) error = err::STRING_TOO_LONG;
            out.set_integer(1, 1);
        } else {
            out.make_short();
        }
    } else if (out.type() == Type::I && !(flags & kEvalKeepIntegers)) {
        out.set_number(out.int_value(), out.width(), 0);
    }
    return error;
}

// One opcode; true at the end of the expression.
[[gnu::always_inline]] inline bool Evaluator::step(Reader& rd) {
    uint8_t op = rd.u8();
    switch (op) {
        case kXEnd:
            return true;
        case kXUInt8: {
            // The width comes before the value in the code and is read in a statement of its own,
            // which fixes the order of the two reads.
            int w = rd.u8();
            push().set_integer(rd.u8(), w);
            break;
        }
        case kXInt16: {
            int w = rd.u8();
            push().set_integer(int16_t(rd.u16()), w);
            break;
        }
        case kXInt32: {
            int w = rd.u8();
            push().set_integer(rd.i32(), w);
            break;
        }
        case kXReal: {
            int w = rd.u8();
            int d = rd.u8();
            push().set_number(rd.f64(), w, clamp_decimals(d));
            break;
        }
        case kXString: {
            uint16_t n = rd.u16();
            // The length comes from the code, so the bytes are checked to exist before a view of
            // them is formed.
            rd.need(n);
            push().set_string(std::string_view(reinterpret_cast<const char*>(rd.code + rd.pos), n));
            rd.pos += n;
            break;
        }
        case kXDate:
            push().set_date(rd.f64());
            break;
        case kXTrue:
            push().set_logical(true);
            break;
        case kXFalse:
            push().set_logical(false);
            break;
        case kXName: {
            uint16_t name = rd.u16();
            Value& out = push();
            // The quick fetch may decline a name; the resolver chain is then asked in full and
            // raises the error if the name is unknown.
            if (NameResolver::QuickFetch quick = detail::g_quick_fetch; quick && quick(name, out)) break;
            name_resolver().fetch(name, out, flags_);
            break;
        }
        // The area byte must be followed by an ordinary name item. kAreaMemvar asks for a memory
        // variable; other values go on as an area number.
        case kXAreaName: {
            int area = rd.u8();
            if (rd.u8() != kXName) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
            uint16_t name = rd.u16();
            if (area == kAreaMemvar)
                name_resolver().fetch_memvar(name, push(), flags_);
            else
                name_resolver().fetch_area_field(area, name, push());
            break;
        }
        case kXAliasField: {
            uint16_t alias = rd.u16();
            if (rd.u8() != kXName) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
            uint16_t name = rd.u16();
            name_resolver().fetch_alias_field(alias, name, push());
            break;
        }
        case kXFieldNumber: {
            int area = rd.u8();
            int field = rd.u8();
            name_resolver().fetch_field_number(area, field, push());
            break;
        }
        case kXSystemVariable:
            name_resolver().fetch_system_variable(rd.u8(), push());
            break;
        case kXSystemInteger:
            name_resolver().fetch_system_integer(rd.u8(), push());
            break;
        // A variable as an argument of a user function. When parameters pass by reference, a
        // reference is pushed and the variable is not read here; otherwise its value is pushed
        // just as for a plain name.
        case kXUdfVariable: {
            if (rd.u8() != kXName) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
            uint16_t name = rd.u16();
            if (settings().udfparms_reference) {
                Reference r;
                r.kind = Reference::Name;
                r.name = name;
                push() = Value::reference(r);
            } else {
                Value& out = push();
                if (NameResolver::QuickFetch quick = detail::g_quick_fetch; quick && quick(name, out)) break;
                name_resolver().fetch(name, out, flags_);
            }
            break;
        }
        case kXByReference:
        case kXArrayArgument: {
            Reader sub = rd;  // rd itself stays out of memory
            push_reference(sub, op == kXArrayArgument);
            rd.pos = sub.pos;
            break;
        }
        case kXColumn:
            push().set_integer(name_resolver().output_col(), 10);
            break;
        case kXRow:
            push().set_integer(name_resolver().output_row(), 10);
            break;
        case kXParen:
            break;
        case kXOpenFrame:
            if (fp_ >= kStackSize) raise_error(err::INSUFFICIENT_STACK_SPACE);
            // Stores the depth before the first argument. The closing call finds its argument
            // count as sp_ minus this mark, so frames must close in reverse order of opening.
            frames_[fp_++] = sp_;
            break;
        case kXAndSkip:
        case kXOrSkip: {
            if (sp_ < 1) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
            const Value& t = stack_[sp_ - 1];
            if (t.type() != Type::L) raise_error(err::INVALID_FUNCTION_ARGUMENT);
            // A true left side settles an OR and a false one an AND. The tested value stays on the
            // stack and becomes the result, so the distance has to lead past the operator as well,
            // which would otherwise take two records. If nothing is settled, the count is read and
            // ignored.
            if (t.truth() == (op == kXOrSkip))
                rd.skip();
            else
                rd.u16();
            break;
        }
        case kXIifSkip: {
            if (sp_ < 1) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
            Value& t = stack_[sp_ - 1];
            if (t.type() != Type::L) raise_error(err::INVALID_FUNCTION_ARGUMENT);
            bool c = t.truth();
            // The condition is dropped here, unlike with AND and OR. A false one jumps ahead; a
            // true one continues with the code right after the count.
            --sp_;
            if (!c)
                rd.skip();
            else
                rd.u16();
            break;
        }
        case kXSkip:
            rd.skip();
            break;
        // Closes the frame without a call. The condition is gone and one branch has run, so
        // exactly one value must lie above the mark.
        case kXIif: {
            if (fp_ < 1) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
            int mark = frames_[--fp_];
            if (sp_ != mark + 1) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
            break;
        }
        case kXCall:
            op_udf(rd.u16());
            break;
        case kXExtended:
            // Function codes from 256 up need this prefix because an opcode is one byte: a
            // following 3 means function 259.
            op_call(256 + rd.u8());
            break;
        case kXAdjustDecimals: {
            if (sp_ < 1) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
            Value& t = stack_[sp_ - 1];
            // Raises the decimals of a real to the SET DECIMALS value and never lowers them,
            // keeping the integer part's width. Width 5 with one decimal under a setting of 3
            // becomes 5 - 2 = 3 and then 3 + 4 = 7. Integers are left as they are.
            if (t.type() == Type::N) {
                int d = t.decimals();
                int w = t.width();
                if (d > 0) w -= d + 1;
                if (settings().decimals > d) d = clamp_decimals(settings().decimals);
                if (d > 0) w += d + 1;
                t.set_decimals(d);
                t.set_width(clamp_width(w));
            }
            break;
        }
        case kXNot: {
            if (sp_ < 1) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
            Value& t = stack_[sp_ - 1];
            if (t.type() != Type::L) raise_error(err::DATA_TYPE_MISMATCH);
            t.set_logical(!t.truth());
            break;
        }
        case kXAnd:
        case kXOr: {
            if (sp_ < 2) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
            Value& a = stack_[sp_ - 2];
            Value& b = stack_[sp_ - 1];
            if (a.type() != Type::L || b.type() != Type::L) raise_error(err::INVALID_FUNCTION_ARGUMENT);
            bool r = op == kXAnd ? (a.truth() && b.truth()) : (a.truth() || b.truth());
            a.set_logical(r);
            --sp_;
            break;
        }
        case kXPlus: case kXMinus: case kXTimes:
            // Handles two numbers inline. When it declines, the operands are unchanged and
            // op_arith sorts out dates, strings and errors, including too few records.
            if (sp_ >= 2 && arith_numbers(op, stack_[sp_ - 2], stack_[sp_ - 1])) {
                --sp_;
                break;
            }
            op_arith(op);
            break;
        case kXDivide: case kXPower:
            op_arith(op);
            break;
        case kXNegate: {
            if (sp_ < 1) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
            Value& t = stack_[sp_ - 1];
            if (t.type() == Type::I) {
                // The negative of INT32_MIN has no int32 form, so it becomes a real. The width
                // grows by one to leave room for a sign.
                if (t.int_value() == INT32_MIN)
                    t.set_number(2147483648.0, clamp_width(t.width() + 1), 0);
                else
                    t.set_integer(-t.int_value(), clamp_width(t.width() + 1));
            } else if (t.type() == Type::N) {
                double v = t.real();
                // A zero is kept as it is, since negating it would produce a negative zero.
                t.set_number(v == 0 ? v : -v, clamp_width(t.width() + 1), t.decimals());
            } else {
                raise_error(err::INVALID_FUNCTION_ARGUMENT);
            }
            break;
        }
        case kXLess: case kXLessEqual: case kXNotEqual: case kXEqual: case kXGreater:
        case kXGreaterEqual: case kXExactEqual:
            op_compare(op);
            break;
        case kXContains: {
            if (sp_ < 2) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
            Value& a = stack_[sp_ - 2];
            Value& b = stack_[sp_ - 1];
            make_string(a);
            make_string(b);
            if (!a.is_string() || !b.is_string()) raise_error(err::INVALID_FUNCTION_ARGUMENT);
            // The left string is sought inside the right one, byte for byte. An empty left string
            // is found at position 0, so the result is true.
            bool r = b.text().find(a.text()) != std::string_view::npos;
            a.set_logical(r);
            --sp_;
            break;
        }
        case kXSqlIn: case kXSqlAll: case kXSqlLike: case kXSqlSubquery1: case kXSqlSubquery2:
            raise_error(err::FUNCTION_NOT_IMPLEMENTED);
        default:
            if (op >= kXFirstFunction && op <= kXLastFunction) {
                op_call(op);
                break;
            }
            raise_error(err::FUNCTION_NOT_IMPLEMENTED);
    }
    return false;
}

[[gnu::always_inline]] inline void Evaluator::run(Reader& rd) {
    // A local copy keeps the code position in a register; the caller's
    // reader is needed again only after a normal end.
    Reader local = rd;
    while (!step(local)) {
    }
    rd.pos = local.pos;
}

// The loop of deferred-error mode: an error in one step is remembered and
// the step's result replaced by the placeholder, keeping the stack as the
// step would have left it.
void Evaluator::run_deferred(Reader& rd, int base_sp, int& first_error, int frame) {
    for (;;) {
        // Taken before the step because a failing step may already have pushed, popped or closed a
        // frame. The depth it should have left is worked out from these values.
        const int sp0 = sp_, fp0 = fp_;
        const std::size_t at = rd.pos;
        try {
            if (step(rd)) return;
        } catch (const TarnicError& e) {
            // An error addressed to another frame belongs to some other evaluation and passes
            // through.
            if (e.frame() != frame) throw;
            if (!first_error) first_error = e.number();
            // If the position did not move, as when the code has run out, another round would fail
            // in the same way without end.
            if (e.number() == 902 || rd.pos <= at) throw Abandon{};
            uint8_t op = rd.code[at];
            int target;  // the stack depth the step leaves
            switch (op) {
                case kXContains: case kXTimes: case kXPower: case kXPlus: case kXMinus: case kXAnd:
                case kXOr: case kXDivide: case kXLess: case kXLessEqual: case kXNotEqual: case kXEqual:
                case kXGreater: case kXGreaterEqual: case kXExactEqual:
                    // Two operands become one result: from a depth of 5 the stack goes to 4,
                    // whether or not the failing step had already popped one.
                    target = sp0 - 1;
                    break;
                case kXNot: case kXNegate: case kXAdjustDecimals: case kXAndSkip: case kXOrSkip:
                    target = sp0;
                    break;
                case kXIifSkip:
                    target = sp0 - 1;
                    break;
                case kXOpenFrame: case kXParen: case kXSkip:
                    throw Abandon{};
                default:
                    if (op == kXCall || op == kXIif || op == kXExtended ||
                        (op >= kXFirstFunction && op <= kXLastFunction && op != kXFalse && op != kXTrue)) {
                        // A call: the frame it closed, or still open.
                        if (fp0 == 0) throw Abandon{};
                        // The mark is read through the saved fp0 because op_call closes its frame
                        // before some errors and after others. Closing only lowers fp_, so the
                        // entry can still be read. One value replaces all the arguments.
                        int mark = frames_[fp0 - 1];
                        fp_ = fp0 - 1;
                        target = mark + 1;
                    } else {
                        // One more record than before, whether the push had happened before the
                        // error or not.
                        target = sp0 + 1;  // a push
                    }
                    break;
            }
            // A depth below this evaluation's own base would touch records of an outer one.
            // kXIifSkip may go down to the base itself, because it removes a value and leaves
            // none.
            if (target < base_sp + (op == kXIifSkip ? 0 : 1) || target > kStackSize) throw Abandon{};
            for (int i = target; i < sp_; ++i) stack_[i].release();
            sp_ = target;
            if (op != kXIifSkip) placeholder(stack_[sp_ - 1]);
        }
    }
}

// Recognises a call with one or two simple arguments and returns its length, or 0. The shortest is
// begin, frame, a 3-byte argument, a 3-byte call and end, which makes 9; two plain names give 12.
// The caller compares the length with the whole size, since bytes could follow.
std::size_t Evaluator::plain_call_size(const uint8_t* code, std::size_t size) {
    if (size < 9 || code[0] != kXBegin || code[1] != kXOpenFrame) return 0;
    std::size_t p = 2;
    for (int n = 0; n < 2 && p + 4 <= size; ++n) {
        if (code[p] == kXName || code[p] == kXUInt8)
            p += 3;
        else if (code[p] == kXUdfVariable && code[p + 1] == kXName)
            p += 4;
        else
            return 0;
        if (p + 4 <= size && code[p] == kXCall && code[p + 3] == kXEnd) return p + 4;
    }
    return 0;
}

// Reads the arguments straight into out without moving sp_. It relies on plain_call_size having
// accepted the code and checks the layout no further. -1 sends the caller to the general path and
// is returned before anything has been written to out.
int Evaluator::read_plain_arguments(const uint8_t* code, std::size_t size, Value* out) {
    if (fp_ >= kStackSize) return -1;  // the frame raises 308 as it opens
    const std::size_t call = size - 4;
    int n = 0;
    for (std::size_t p = 2; p < call; ++n) {
        if (code[p] == kXUdfVariable && settings().udfparms_reference) return -1;
        p += code[p] == kXUdfVariable ? 4 : 3;
    }
    for (int i = 0, p = 2; i < n; ++i) {
        const uint8_t* item = code + p;
        // The general path would have pushed this argument, so the stack is tested as if it had,
        // and the same error comes at the same argument.
        if (sp_ + i >= kStackSize) raise_error(err::INSUFFICIENT_STACK_SPACE);
        if (item[0] == kXUInt8) {
            out[i].set_integer(item[2], item[1]);
            p += 3;
        } else if (item[0] == kXName) {
            const uint16_t name = platform::get16(item + 1);
            if (NameResolver::QuickFetch quick = detail::g_quick_fetch; !quick || !quick(name, out[i]))
                name_resolver().fetch(name, out[i], 0);
            p += 3;
        } else {
            const uint16_t name = platform::get16(item + 2);
            if (NameResolver::QuickFetch quick = detail::g_quick_fetch; !quick || !quick(name, out[i]))
                name_resolver().fetch(name, out[i], 0);
            p += 4;
        }
    }
    // Counts the n arguments as well, because they are not on the stack here.
    require_free(kUdfReserve + n);
    return n;
}

// Evaluates the arguments of a call but leaves the call itself to the caller. The return value is
// the full number of arguments and may exceed max, while only the first max values are stored in
// out, so callers must compare the two.
int Evaluator::evaluate_call_arguments(const uint8_t* code, std::size_t size, Value* out, int max) {
    // FC, the frame, the arguments, the call (3 bytes) and FD.
    if (size < 6 || code[0] != kXBegin || code[1] != kXOpenFrame || code[size - 4] != kXCall ||
        code[size - 1] != kXEnd)
        raise_error(err::EXPRESSION_EVALUATOR_FAULT);
    const std::size_t call = size - 4;
    // The plain form can hold two arguments and writes both, hence the demand for room for two.
    if (max >= 2 && plain_call_size(code, size) == size) {
        const int n = read_plain_arguments(code, size, out);
        if (n >= 0) return n;
    }
    // Starts at the frame opcode and ends where the call begins, so the loop stops with the
    // arguments on the stack and the frame still open.
    Reader rd{code, call, 1};
    const int base_sp = sp_, base_fp = fp_;
    const unsigned saved_flags = flags_;
    const bool saved_large = large_;
    flags_ = 0;
    large_ = false;
    auto unwind = [&] {
        for (int i = base_sp; i < sp_; ++i) stack_[i].release();
        sp_ = base_sp;
        fp_ = base_fp;
    };
    int count = 0;
    try {
        while (rd.pos < call)
            if (step(rd)) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
        // The call closes the frame the code opened first.
        if (fp_ != base_fp + 1 || frames_[base_fp] != base_sp) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
        count = sp_ - base_sp;
        // Tested while the arguments are still on the stack, as op_udf does before its call.
        require_free(kUdfReserve);
    } catch (...) {
        unwind();
        flags_ = saved_flags;
        large_ = saved_large;
        throw;
    }
    for (int i = 0; i < count && i < max; ++i) out[i] = std::move(stack_[base_sp + i]);
    // Drops the arguments beyond max too, and closes the frame that was left open.
    unwind();
    end_evaluation(saved_flags, saved_large);
    return count;
}

// Builds a reference from the item that follows without reading the variable. A plain name, an
// area name and an alias name are accepted; anything else is a fault in the code.
void Evaluator::push_reference(Reader& rd, bool) {
    Reference r;
    uint8_t form = rd.u8();
    if (form == kXName) {
        r.kind = Reference::Name;
        r.name = rd.u16();
    } else if (form == kXAreaName) {
        int area = rd.u8();
        if (rd.u8() != kXName) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
        r.name = rd.u16();
        if (area == kAreaMemvar) {
            r.kind = Reference::Memvar;
        } else {
            r.kind = Reference::Field;
            r.area = uint8_t(area);
        }
    } else if (form == kXAliasField) {
        r.kind = Reference::Alias;
        r.alias = rd.u16();
        if (rd.u8() != kXName) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
        r.name = rd.u16();
    } else {
        raise_error(err::EXPRESSION_EVALUATOR_FAULT);
    }
    push() = Value::reference(r);
}

// ---------------------------------------------------------------------------
// Appending to the assignment's own target

namespace {

// Built-in functions that compute from their arguments and the settings
// alone: no program code runs and no variable changes inside them.
bool reading_function(int code) {
    // Short forms and evaluate_append both rely on this list. A function that could run program
    // code or change a variable must stay off it: a declined short form is evaluated twice, and an
    // append assumes that its target does not change meanwhile.
    switch (code) {
        case fn::ABS: case fn::ASC: case fn::AT: case fn::CDOW: case fn::CHR: case fn::CMONTH:
        case fn::CTOD: case fn::DAY: case fn::DOW: case fn::DTOC: case fn::INT: case fn::LEFT:
        case fn::LEN: case fn::LOWER: case fn::LTRIM: case fn::MAX: case fn::MIN: case fn::MOD:
        case fn::MONTH: case fn::REPLICATE: case fn::RIGHT: case fn::ROUND: case fn::RTRIM:
        case fn::SPACE: case fn::STR: case fn::STUFF: case fn::SUBSTR: case fn::TRANSFORM:
        case fn::TRIM: case fn::UPPER: case fn::VAL: case fn::YEAR:
            return true;
        default:
            return false;
    }
}

// True when the items of code[begin, end) form one operand that leaves one
// value and only reads. Items outside that set (calls of user-defined
// functions and macros, the skips of AND, OR and IIF, references) give
// false.
bool reading_operand(const uint8_t* code, std::size_t begin, std::size_t end) {
    // Follows the code without running it, tracking only the depth and the marks of open frames.
    // For LEFT(B, 2) the depth goes 0, 1, 2, and the function closes the frame to leave 1.
    int depth = 0;
    int frames[kStackSize];
    int open = 0;
    std::size_t p = begin;
    while (p < end) {
        const uint8_t op = code[p];
        const std::size_t n = item_size(code, p, end);
        if (!n) return false;
        p += n;
        switch (op) {
            case kXUInt8: case kXInt16: case kXInt32: case kXReal: case kXString: case kXDate:
            case kXTrue: case kXFalse: case kXName: case kXSystemVariable: case kXSystemInteger:
            case kXFieldNumber:
                ++depth;
                break;
            case kXAreaName: case kXAliasField:
                // The area or alias item ends before its name, which is a separate 3-byte item;
                // the two together push one value.
                if (p >= end || code[p] != kXName || !item_size(code, p, end)) return false;
                p += 3;
                ++depth;
                break;
            case kXParen:
                break;
            case kXNot: case kXNegate: case kXAdjustDecimals:
                // An operator may not reach below the mark of the innermost open frame, or it
                // would use a value that is not among the current arguments.
                if (depth - 1 < (open ? frames[open - 1] : 0)) return false;
                break;
            case kXPlus: case kXMinus: case kXTimes: case kXDivide: case kXPower: case kXAnd: case kXOr:
            case kXContains: case kXLess: case kXLessEqual: case kXNotEqual: case kXEqual: case kXGreater:
            case kXGreaterEqual: case kXExactEqual:
                if (depth - 2 < (open ? frames[open - 1] : 0)) return false;
                --depth;
                break;
            case kXOpenFrame:
                if (open >= kStackSize) return false;
                frames[open++] = depth;
                break;
            default:
                if (op < kXFirstFunction || op > kXLastFunction || !reading_function(op) || !open) return false;
                depth = frames[--open] + 1;
                break;
        }
    }
    // Exactly one value and no open frame, so the plus after the operand really joins it to the
    // target.
    return depth == 1 && open == 0;
}

}  // namespace

// Serves an assignment that adds something to its own target, so the target's text need not be
// fetched and copied. Only the right operand is evaluated, into tail, and length stands for the
// target's present length. False means that the code has another shape and nothing was changed;
// the caller then evaluates it normally.
bool Evaluator::evaluate_append(const uint8_t* code, std::size_t size, uint16_t name, uint32_t length,
                                Value& tail) {
    // 0xFC, the name, the operand, the plus, 0xFD.
    if (size < 7 || code[0] != kXBegin || code[1] != kXName || platform::get16(code + 2) != name ||
        code[size - 2] != kXPlus || code[size - 1] != kXEnd || !reading_operand(code, 4, size - 2))
        return false;
    const int base_sp = sp_, base_fp = fp_;
    const unsigned saved_flags = flags_;
    const bool saved_large = large_;
    flags_ = 0;
    large_ = false;
    try {
        // The record the target's value would take, so that the operand
        // meets the stack as it would in the whole expression.
        push();
        // The reader ends before the plus, so the addition itself does not run.
        Reader rd{code, size - 2, 4};
        while (rd.pos < size - 2) step(rd);
        // The two records are the reserved one and the operand's value.
        if (sp_ != base_sp + 2 || fp_ != base_fp) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
        Value& b = stack_[sp_ - 1];
        make_string(b);
        // The target counts as a string here, so another type gives the error op_arith raises for
        // that pair. The length limit below is the same one too.
        if (!b.is_string()) raise_error(err::OPERAND_TYPE_MISMATCH);
        if (uint64_t(length) + b.length() > kMaxString) raise_error(err::STRING_TOO_LONG);
    } catch (...) {
        for (int i = base_sp; i < sp_; ++i) stack_[i].release();
        sp_ = base_sp;
        fp_ = base_fp;
        flags_ = saved_flags;
        large_ = saved_large;
        throw;
    }
    tail = std::move(stack_[--sp_]);
    // Drops the record that was reserved for the target.
    --sp_;
    if (large_)
        for (int i = sp_; i < kStackSize; ++i) stack_[i].release();
    flags_ = saved_flags;
    large_ = saved_large;
    return true;
}

// ---------------------------------------------------------------------------
// Calls

void Evaluator::op_call(int code) {
    // Checks come in a fixed order: an unknown function, a missing frame, the argument count, and
    // last a function without an implementation. The handler leaves its result in the first
    // argument's record, which becomes the one value of the call.
    const FunctionArity& ar = function_arity(code);
    if (!ar.known) raise_error(err::FUNCTION_NOT_IMPLEMENTED);
    if (fp_ < 1) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
    int mark = frames_[fp_ - 1];
    int count = sp_ - mark;
    if (count < 0) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
    // Closed before the handler runs, so an evaluation started inside it finds only frames that
    // are still open.
    --fp_;
    if (count < ar.min_args) raise_error(err::TOO_FEW_ARGUMENTS);
    if (count > ar.max_args || count > kMaxArguments) raise_error(err::TOO_MANY_ARGUMENTS);
    const FunctionImpl* impl = function_impl(code);
    if (!impl) raise_error(err::FEATURE_NOT_AVAILABLE);
    // Without arguments there is no record to take the result, so one is added; the handler still
    // sees a count of 0.
    if (count == 0) push();
    CallArgs args(*this, &stack_[mark], count, code);
    (*impl)(args);
    // The strings are emptied but their buffers stay for the next use of these records, unlike
    // release().
    for (int i = mark + 1; i < sp_; ++i)
        if (stack_[i].is_string() && stack_[i].length() > 0) stack_[i].bytes().clear();
    sp_ = mark + 1;
}

// The same syntax stands for an array element and a function call, so the name decides. An array
// is tried first; then an unknown name becomes a reference if the flags ask for it; otherwise the
// function is called.
void Evaluator::op_udf(uint16_t name) {
    if (fp_ < 1) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
    int mark = frames_[fp_ - 1];
    int count = sp_ - mark;
    if (count < 0) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
    --fp_;
    NameResolver& nr = name_resolver();
    // Held apart from the stack because the first argument's record is still in use until the call
    // has ended.
    Value result;
    // Subscripts without references, as nearly all are: one question for
    // an array element.
    bool references = false;
    for (int i = mark; i < sp_; ++i) references |= stack_[i].type() == Type::R;
    bool asked = false;
    if (count > 0 && !references) {
        if (nr.read_array_element(name, &stack_[mark], count, result)) {
            for (int i = mark + 1; i < sp_; ++i) stack_[i].release();
            stack_[mark] = std::move(result);
            sp_ = mark + 1;
            return;
        }
        asked = true;
    }
    // No array, when the question was asked: only an unknown name made a
    // reference needs telling apart from a function.
    NameResolver::Callable kind = asked && !(flags_ & kEvalReferenceUnknown) ? NameResolver::Callable::Function
                                                                              : nr.callable(name);
    if (kind == NameResolver::Callable::Array) {
        // Subscripts must be values, so references among the arguments are read and replaced
        // before the element is fetched.
        for (int i = mark; i < sp_; ++i)
            if (stack_[i].type() == Type::R) {
                Value v;
                nr.read_reference(stack_[i].ref(), v);
                stack_[i] = std::move(v);
            }
        nr.array_element(name, &stack_[mark], count, result);
    } else if (kind == NameResolver::Callable::Unknown && (flags_ & kEvalReferenceUnknown)) {
        Reference r;
        r.kind = Reference::Element;
        r.name = name;
        // A reference has room for three subscripts, so further ones are dropped. One that is not
        // a number is stored as 0.
        r.subscripts = uint8_t(std::min(count, 3));
        for (int i = 0; i < r.subscripts; ++i)
            r.sub[i] = stack_[mark + i].is_numeric() ? uint16_t(stack_[mark + i].as_double()) : 0;
        result = Value::reference(r);
    } else {
        // Ensures room for the program code that the function may run, before it starts.
        require_free(kUdfReserve);
        nr.call_function(name, &stack_[mark], count, result);
    }
    if (count == 0) push();
    for (int i = mark + 1; i < sp_; ++i) stack_[i].release();
    stack_[mark] = std::move(result);
    sp_ = mark + 1;
}

// ---------------------------------------------------------------------------
// Arithmetic

void Evaluator::op_arith(uint8_t op) {
    if (sp_ < 2) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
    Value& a = stack_[sp_ - 2];
    Value& b = stack_[sp_ - 1];
    const Type ta = a.type(), tb = b.type();
    const bool num_a = ta == Type::N || ta == Type::I, num_b = tb == Type::N || tb == Type::I;
    const int w1 = a.width(), w2 = b.width();

    switch (op) {
        case kXPlus:
        case kXMinus: {
            const bool minus = op == kXMinus;
            // The body is empty because the helper has already put the result into a.
            if (arith_numbers(op, a, b)) {
            } else if (ta == Type::D && num_b) {
                // Only whole days count, so 2.9 adds 2. The empty date stays empty whatever is
                // added, and a result outside the calendar becomes the empty date.
                double days = std::trunc(b.as_double());
                double day = a.day();
                a.set_date(day == 0 ? 0 : checked_day(minus ? day - days : day + days));
            } else if (num_a && tb == Type::D && !minus) {
                double day = b.day();
                a.set_date(day == 0 ? 0 : checked_day(day + std::trunc(a.as_double())));
            } else if (ta == Type::D && tb == Type::D && minus) {
                double d1 = a.day(), d2 = b.day();
                // Two dates give the days between them as an integer of width 10, or 0 when either
                // date is empty.
                a.set_integer((d1 == 0 || d2 == 0) ? 0 : int32_t(d1 - d2), 10);
            } else if ((ta == Type::H || ta == Type::C || ta == Type::M) &&
                       (tb == Type::H || tb == Type::C || tb == Type::M)) {
                make_string(a);
                make_string(b);
                if (uint64_t(a.length()) + b.length() > kMaxString) raise_error(err::STRING_TOO_LONG);
                std::string& s = a.bytes();
                if (!minus) {
                    s.append(b.text());
                } else {
                    // Minus moves the left string's trailing blanks to the end of the result: "AB
                    // " minus "CD" gives "ABCD  ". A left string of blanks alone keeps nothing in
                    // front, and the total length is the same as with plus.
                    std::size_t keep = s.find_last_not_of(' ');
                    keep = keep == std::string::npos ? 0 : keep + 1;
                    std::size_t blanks = s.size() - keep;
                    s.resize(keep);
                    s.append(b.text());
                    s.append(blanks, ' ');
                }
                a.set_type(Type::H);
                // Remembered so that the end of the evaluation can give big buffers back.
                if (s.size() > kLargeString) large_ = true;
            } else {
                raise_error(err::OPERAND_TYPE_MISMATCH);
            }
            break;
        }
        case kXTimes: {
            if (!num_a || !num_b) raise_error(err::DATA_TYPE_MISMATCH);
            arith_numbers(op, a, b);
            break;
        }
        case kXDivide: {
            if (!num_a || !num_b) raise_error(err::DATA_TYPE_MISMATCH);
            int d1 = a.decimals(), d2 = b.decimals();
            int d = clamp_decimals(std::max({d1, d2, settings().decimals}));
            // The integer parts' widths are added less one, then the decimals and their point.
            // With SET DECIMALS at 2, a width of 2 over a width of 1, neither with decimals, gives
            // 2 + 1 - 1 + 2 + 1 = 5.
            int64_t w = int64_t(w1 - d1) + (w2 - d2) - 1 - ((d1 || d2) ? 1 : 0) + d + (d > 0 ? 1 : 0);
            a.set_number(a.as_double() / b.as_double(), clamp_width(w), d);
            break;
        }
        case kXPower: {
            if (!num_a || !num_b) raise_error(err::INVALID_FUNCTION_ARGUMENT);
            double x = a.as_double(), y = b.as_double();
            double r = std::pow(x, y);
            // Two results count as domain errors: NaN from operands that were not NaN, such as -8
            // ** 0.5, and an infinity from a base of zero, such as 0 ** -1. An infinity from plain
            // overflow is let through.
            if ((std::isnan(r) && !std::isnan(x) && !std::isnan(y)) || (std::isinf(r) && x == 0))
                raise_error(err::POWER_DOMAIN_ERROR);
            // The exponent's decimals do not count; only the base's and the setting do.
            int d = clamp_decimals(std::max(a.decimals(), settings().decimals));
            a.set_number(r, clamp_width(10 + d + (d > 0 ? 1 : 0)), d);
            break;
        }
    }
    --sp_;
}

// ---------------------------------------------------------------------------
// Comparison

namespace {
enum class StringMode { Pad, Prefix, Shorter };

// The caller guarantees that both strings have at least n bytes. memcmp promises only a sign, so
// the result is reduced to -1, 0 or 1.
int compare_bytes(std::string_view a, std::string_view b, std::size_t n) {
    int c = std::memcmp(a.data(), b.data(), n);  // memcmp compares unsigned bytes
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int compare_strings_mode(std::string_view a, std::string_view b, StringMode mode) {
    switch (mode) {
        case StringMode::Pad: {
            std::size_t n = std::min(a.size(), b.size());
            // memcmp is left out for a length of zero, because an empty view may hold a null
            // pointer.
            int c = n ? compare_bytes(a, b, n) : 0;
            if (c) return c;
            std::string_view longer = a.size() > n ? a : b;
            // The shorter string counts as filled up with blanks, so "AB" equals "AB  ". Bytes
            // below a blank also matter: "AB" followed by a tab sorts before "AB".
            for (std::size_t i = n; i < longer.size(); ++i) {
                unsigned char ch = static_cast<unsigned char>(longer[i]);
                if (ch != ' ') {
                    // The sign is that of the longer string against the shorter, and is turned
                    // round when b is the longer.
                    int sign = ch > ' ' ? 1 : -1;
                    return a.size() > n ? sign : -sign;
                }
            }
            return 0;
        }
        // The right string's length decides: "ABC" equals "AB", but "AB" is less than "ABC". An
        // empty right string therefore equals any left one, and swapping the operands can change
        // the answer.
        case StringMode::Prefix:
            if (a.size() < b.size()) {
                int c = a.size() ? compare_bytes(a, b, a.size()) : 0;
                return c ? c : -1;
            }
            return b.size() ? compare_bytes(a, b, b.size()) : 0;
        // Compares only the length both strings have, so the order of the operands does not matter
        // and an empty string equals any other.
        case StringMode::Shorter: {
            std::size_t n = std::min(a.size(), b.size());
            return n ? compare_bytes(a, b, n) : 0;
        }
    }
    return 0;
}
}  // namespace

// The caller chooses the mode, so SET EXACT and SET ANSI have no effect on this function.
int Evaluator::compare_strings(std::string_view a, std::string_view b, bool pad) {
    return compare_strings_mode(a, b, pad ? StringMode::Pad : StringMode::Prefix);
}

// Gives -1, 0 or 1 for two values of matching kinds and raises an error for a mixed pair. Memos
// are replaced in place by their text first, which is why the operands are not const.
int Evaluator::compare(Value& a, Value& b) {
    make_string(a);
    make_string(b);
    const Type ta = a.type(), tb = b.type();
    if (ta == Type::I && tb == Type::I)
        return a.int_value() < b.int_value() ? -1 : a.int_value() > b.int_value() ? 1 : 0;
    if ((ta == Type::N || ta == Type::I) && (tb == Type::N || tb == Type::I))
        return compare_numbers(a.as_double(), a.decimals(), b.as_double(), b.decimals());
    if (ta == Type::D && tb == Type::D) return compare_numbers(a.day(), 0, b.day(), 0);
    // False sorts before true.
    if (ta == Type::L && tb == Type::L) return int(a.truth()) - int(b.truth());
    if (a.is_string() && b.is_string()) {
        StringMode mode;
        // SQL comparisons follow SET ANSI and all others SET EXACT. Each setting, when on, asks
        // for blank padding; when off, the two differ in which string's length counts.
        if (flags_ & kEvalSqlCompare)
            mode = settings().ansi ? StringMode::Pad : StringMode::Shorter;
        else
            mode = settings().exact ? StringMode::Pad : StringMode::Prefix;
        return compare_strings_mode(a.text(), b.text(), mode);
    }
    raise_error(err::OPERAND_TYPE_MISMATCH);
}

void Evaluator::op_compare(uint8_t op) {
    if (sp_ < 2) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
    Value& a = stack_[sp_ - 2];
    Value& b = stack_[sp_ - 1];
    bool r;
    // Integers skip the general comparison, since they are compared exactly and need no tolerance.
    if (a.type() == Type::I && b.type() == Type::I) {
        int32_t x = a.int_value(), y = b.int_value();
        switch (op) {
            case kXLess: r = x < y; break;
            case kXLessEqual: r = x <= y; break;
            case kXNotEqual: r = x != y; break;
            case kXGreater: r = x > y; break;
            case kXGreaterEqual: r = x >= y; break;
            default: r = x == y; break;
        }
    } else {
        int c;
        // For strings this operator ignores SET EXACT: outside SQL both length and bytes must
        // agree, so "AB" and "AB " differ. In SQL the shorter string is padded. Other types
        // compare as with the ordinary equality.
        if (op == kXExactEqual && (a.type() == Type::H || a.type() == Type::C || a.type() == Type::M) &&
            (b.type() == Type::H || b.type() == Type::C || b.type() == Type::M)) {
            make_string(a);
            make_string(b);
            if (flags_ & kEvalSqlCompare)
                c = compare_strings_mode(a.text(), b.text(), StringMode::Pad);
            else
                c = a.text() == b.text() ? 0 : 1;
        } else {
            c = compare(a, b);
        }
        switch (op) {
            case kXLess: r = c < 0; break;
            case kXLessEqual: r = c <= 0; break;
            case kXNotEqual: r = c != 0; break;
            case kXGreater: r = c > 0; break;
            case kXGreaterEqual: r = c >= 0; break;
            default: r = c == 0; break;
        }
    }
    a.set_logical(r);
    --sp_;
}

// ---------------------------------------------------------------------------
// Services for function handlers

std::string_view CallArgs::string_arg(int i) {
    Value& v = first_[i];
    ev_.make_string(v);
    if (!v.is_string()) raise_error(err::INVALID_FUNCTION_ARGUMENT);
    return v.text();
}

double CallArgs::number_arg(int i) {
    const Value& v = first_[i];
    if (!v.is_numeric()) raise_error(err::INVALID_FUNCTION_ARGUMENT);
    return v.as_double();
}

// Changes an integer argument into a real of the same width with no decimals; other types are left
// alone.
void CallArgs::to_real(int i) {
    Value& v = first_[i];
    if (v.type() == Type::I) v.set_number(v.int_value(), v.width(), 0);
}

int32_t CallArgs::int_arg(int i, int32_t lo, int32_t hi, int error) {
    const Value& v = first_[i];
    if (!v.is_numeric()) raise_error(err::INVALID_FUNCTION_ARGUMENT);
    int64_t n;
    if (v.type() == Type::I) {
        n = v.int_value();
    } else {
        double x = v.real();
        // Pushes the number away from zero by its tolerance, so that a result just short of a
        // whole number is not cut down by one: 2.999999 with two decimals becomes 3.000004 and
        // then 3.
        x += std::copysign(tolerance(v.decimals()), x);
        x = std::trunc(x);
        // Converting a double outside the int64 range is undefined, so the value is limited first.
        // NaN fails both comparisons and becomes 0.
        n = x > 4e18 ? int64_t(4e18) : x < -4e18 ? int64_t(-4e18) : std::isnan(x) ? 0 : int64_t(x);
    }
    if (n < lo || n > hi) {
        // A nonzero error number is raised for a value outside lo..hi; with 0 the value moves to
        // the nearer bound instead.
        if (error) raise_error(error);
        n = n < lo ? lo : hi;
    }
    return int32_t(n);
}

// Large results are noted so that the end of the evaluation releases the big buffers; both
// overloads and keep_string do this.
void CallArgs::set_string(std::string_view s) {
    result().set_string(s);
    if (s.size() > kLargeString) ev_.note_large_string();
}

// Makes the result out of n bytes of the first argument, starting at pos, without a second buffer.
// For "  AB" with pos 2 and n 2 the bytes slide to the front and the string is cut to "AB". The
// range must lie inside the string, which is not checked here.
void CallArgs::keep_string(std::size_t pos, std::size_t n) {
    std::string& b = first_[0].bytes();
    // Source and target can overlap, which memmove allows and memcpy does not.
    if (pos) std::memmove(b.data(), b.data() + pos, n);
    b.resize(n);
    first_[0].adopt_bytes();
    if (n > kLargeString) ev_.note_large_string();
}

void CallArgs::set_string(std::string&& s) {
    // The size is taken before the move, after which s no longer has a dependable length.
    bool large = s.size() > kLargeString;
    result().set_string(std::move(s));
    if (large) ev_.note_large_string();
}

}  // namespace tarnic::expr
