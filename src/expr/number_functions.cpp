// The numeric functions: rounding and truncation, the logarithms and the
// trigonometric functions, RAND and the financial functions.
#include "expr/builtins.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>

#include "expr/evaluator.h"
#include "expr/functions.h"
#include "expr/numbers.h"
#include "language/errors.h"
#include "language/language_state.h"
#include "platform/clock.h"
#include "startup/settings.h"

namespace tarnic::expr {

namespace {

// Computed widths, such as SQRT's w - d + dec, may leave the usable range; this forces them into
// 1..kMaxWidth.
int clampw(int64_t w) { return w > kMaxWidth ? kMaxWidth : w < 1 ? 1 : int(w); }
// The larger of the argument's decimals and the configured ones, at most 18: 4 against a setting
// of 2 gives 4.
int decimals_for(int d) { return std::min(std::max(d, settings().decimals), 18); }
double real_nudged_int(const Value& v) {
    double x = v.as_double();
    if (v.type() == Type::I) return x;
    x += std::copysign(nudge_of(v.decimals()), x);
    return std::trunc(x);
}

// Stores an integer while the cast to int32_t is defined, otherwise a real with 0 decimals. The
// test is on the magnitude, so -2147483648 becomes a real, and a NaN fails it and never reaches
// the cast.
void set_whole(Value& r, double x, int width) {
    if (std::fabs(x) < 2147483648.0) r.set_integer(int32_t(x), width);
    else r.set_number(x, width, 0);
}


// Registers a one-argument real function. The width is 10 plus the decimals, plus one for the
// point when there are decimals: 2 decimals give 13.
void trig(FunctionList& fns, const char* name, double (*fn)(double)) {
    fns.add(name, [fn](CallArgs& a) {
        double x = a.number_arg(0);
        int d = decimals_for(a[0].decimals());
        a.result().set_number(fn(x), clampw(10 + d + (d > 0)), d);
    });
}

// `which` selects the formula: 0 the payment, 1 the present value, 2 the future value. The signs
// of rate and periods are dropped and periods is rounded to a whole number. Payment for 1000 at
// 0.01 over 12 periods: q = 1.01^-12 = 0.88745, so v = 10 / 0.11255, about 88.85.
Value financial(double amount, double rate, double periods, int which) {
    double r = std::fabs(rate);
    double n = std::floor(std::fabs(periods) + 0.5);
    double x = 1 + r, v = 0;
    errno = 0;
    if (which == 0) {
        double q = std::pow(x, -n);
        // With rate or periods 0, q is exactly 1 and the divisor would be 0.
        v = q == 1 ? 0 : amount * r / (1 - q);
    } else if (which == 1) {
        v = r == 0 ? 0 : amount * (1 - std::pow(x, -n)) / r;
    } else {
        v = r == 0 ? 0 : amount * (std::pow(x, n) - 1) / r;
    }
    // A power that overflows ends up here: rate 1 over 2000 periods makes FV infinite.
    if (std::isnan(v) || std::isinf(v)) raise_error(err::POWER_DOMAIN_ERROR);
    int d = settings().decimals;
    return Value::number(v, clampw(10 + d + (d > 0)), d);
}

}  // namespace

double round_places(double x, int d, int p) {
    double m = std::fabs(x) + nudge_of(d);
    double r;
    if (p >= 0) {
        double f = std::pow(10.0, p);
        r = std::floor(m * f + 0.5) / f;
    } else {
        // Dividing by a whole power of ten avoids the inexact factor 10^p of a negative p. For
        // 1250 and p = -2: floor(12.500005 + 0.5) * 100 = 1300.
        double f = std::pow(10.0, -p);
        r = std::floor(m / f + 0.5) * f;
    }
    return x < 0 ? -r : r;
}

// ABS and MOD leave their result in a[0] itself, the other handlers go through a.result(). Read
// the widths and decimals of the arguments before storing a result, as the handlers here do.
void add_number_functions(FunctionList& fns) {
    fns.add("ABS", [](CallArgs& a) {
        Value& v = a[0];
        if (v.type() == Type::I) {
            // The magnitude of INT32_MIN has no int32_t form and std::abs would overflow, so it
            // turns into a real.
            if (v.int_value() == INT32_MIN) v.set_number(2147483648.0, v.width(), 0);
            else v.set_integer(std::abs(v.int_value()), v.width());
        } else if (v.type() == Type::N) {
            v.set_number(std::fabs(v.real()), v.width(), v.decimals());
        } else {
            raise_error(err::INVALID_FUNCTION_ARGUMENT);
        }
    });
    fns.add("INT", [](CallArgs& a) {
        if (!a[0].is_numeric()) raise_error(err::INVALID_FUNCTION_ARGUMENT);
        int w = a[0].width();
        set_whole(a.result(), real_nudged_int(a[0]), w);
    });
    // CEILING and FLOOR take the value without the nudge INT applies: CEILING of 2.000001 is 3.
    fns.add("CEILING", [](CallArgs& a) { set_whole(a.result(), std::ceil(a.number_arg(0)), 20); });
    fns.add("FLOOR", [](CallArgs& a) { set_whole(a.result(), std::floor(a.number_arg(0)), 20); });
    fns.add("SIGN", [](CallArgs& a) {
        double x = a.number_arg(0);
        a.result().set_integer(x > 0 ? 1 : x < 0 ? -1 : 0, 20);
    });
    fns.add("ROUND", [](CallArgs& a) {
        double x = a.number_arg(0);
        int32_t p = std::clamp(a.int_arg(1, INT32_MIN, INT32_MAX, 0), -18, 18);
        // One more column, because rounding can carry into a new digit: 9.99 may become 10.00. The
        // argument's decimals stay, so 2.678 rounded to one place is stored as 2.700.
        int d = a[0].decimals(), w = clampw(a[0].width() + 1);
        double r = round_places(x, d, p);
        if (a[0].type() == Type::I && std::fabs(r) < 2147483648.0) a.result().set_integer(int32_t(r), w);
        else a.result().set_number(r, w, d);
    });
    fns.add("MOD", [](CallArgs& a) {
        Value& x = a[0];
        Value& y = a[1];
        if (!x.is_numeric() || !y.is_numeric()) raise_error(err::INVALID_FUNCTION_ARGUMENT);
        int w = clampw(x.width() + 1);
        if (x.type() == Type::I && y.type() == Type::I) {
            // In 64 bits INT32_MIN % -1 is simply 0; in 32 bits it would overflow.
            int64_t p = x.int_value(), q = y.int_value();
            if (q == 0) raise_error(err::DIVISION_BY_ZERO);
            int64_t r = p % q;
            // C++ gives the remainder the dividend's sign; this moves it to the divisor's: -7 MOD
            // 3 is -1 + 3 = 2, and 7 MOD -3 is 1 - 3 = -2.
            if (r != 0 && ((r < 0) != (q < 0))) r += q;
            x.set_integer(int32_t(r), w);
            return;
        }
        double p = x.as_double(), q = y.as_double();
        if (q == 0) raise_error(err::DIVISION_BY_ZERO);
        int d = std::max(x.decimals(), y.decimals());
        // Floor gives reals the same sign rule: -7.5 MOD 2 is -7.5 + 8 = 0.5.
        x.set_number(p - q * std::floor(p / q), w, d);
    });
    fns.add("SQRT", [](CallArgs& a) {
        double x = a.number_arg(0);
        if (x < 0) raise_error(err::SQRT_DOMAIN_ERROR);
        int d = a[0].decimals(), w = a[0].width();
        int dec = decimals_for(d);
        // Keeps the columns before the point, swaps the decimals and adds a column for the point
        // if the argument had none: width 5 without decimals and dec 2 give 8.
        a.result().set_number(std::sqrt(x), clampw(w - d + dec + (d == 0 ? 1 : 0)), dec);
    });
    fns.add("LOG", [](CallArgs& a) {
        double x = a.number_arg(0);
        if (x <= 0) raise_error(err::LOG_ZERO_OR_NEGATIVE);
        int d = decimals_for(a[0].decimals());
        a.result().set_number(std::log(x), 20, d);
    });
    fns.add("LOG10", [](CallArgs& a) {
        double x = a.number_arg(0);
        if (x <= 0) raise_error(err::LOG10_ZERO_OR_NEGATIVE);
        int d = decimals_for(a[0].decimals());
        a.result().set_number(std::log10(x), 20, d);
    });
    fns.add("EXP", [](CallArgs& a) {
        double x = a.number_arg(0);
        int d = decimals_for(a[0].decimals());
        a.result().set_number(std::exp(x), clampw(10 + d + (d > 0)), d);
    });
    trig(fns, "SIN", [](double x) { return std::sin(x); });
    trig(fns, "COS", [](double x) { return std::cos(x); });
    trig(fns, "TAN", [](double x) { return std::tan(x); });
    trig(fns, "ATAN", [](double x) { return std::atan(x); });
    trig(fns, "DTOR", [](double x) { return x * M_PI / 180.0; });
    trig(fns, "RTOD", [](double x) { return x * 180.0 / M_PI; });
    fns.add("ASIN", [](CallArgs& a) {
        double x = a.number_arg(0);
        // Outside -1..1 the library would return NaN, hence a handler of its own instead of
        // trig().
        if (x < -1 || x > 1) raise_error(err::ASIN_OUT_OF_RANGE);
        int d = decimals_for(a[0].decimals());
        a.result().set_number(std::asin(x), clampw(10 + d + (d > 0)), d);
    });
    fns.add("ACOS", [](CallArgs& a) {
        double x = a.number_arg(0);
        if (x < -1 || x > 1) raise_error(err::ACOS_OUT_OF_RANGE);
        int d = decimals_for(a[0].decimals());
        a.result().set_number(std::acos(x), clampw(10 + d + (d > 0)), d);
    });
    fns.add("ATN2", [](CallArgs& a) {
        double y = a.number_arg(0), x = a.number_arg(1);
        int d = decimals_for(std::max(a[0].decimals(), a[1].decimals()));
        a.result().set_number(std::atan2(y, x), clampw(10 + d + (d > 0)), d);
    });
    fns.add("PI", [](CallArgs& a) {
        int d = settings().decimals;
        a.result().set_number(M_PI, clampw(10 + d + (d > 0)), d);
    });
    // A positive argument seeds the sequence, zero or a negative one seeds it from the clock, and
    // no argument continues from the seed kept in the language state.
    fns.add("RAND", [](CallArgs& a) {
        if (a.count() > 0 && a[0].is_numeric()) {
            double s = a.number_arg(0);
            // The reduction modulo 2^32 keeps the cast defined; seeds 1 and 4294967297 start the
            // same sequence.
            if (s > 0) language_state().random_seed = uint32_t(std::fmod(std::trunc(s), 4294967296.0));
            else language_state().random_seed = uint32_t(platform::ticks_since_midnight() * 2654435761u + platform::ticks());
        } else if (a.count() > 0) {
            raise_error(err::INVALID_FUNCTION_ARGUMENT);
        }
        // Unsigned wraparound is part of the step. It also runs right after seeding, so equal
        // seeds give equal first numbers. Dividing by 2^32 keeps the result at or above 0 and
        // below 1.
        language_state().random_seed = language_state().random_seed * 87137421u + 21132487u;
        a.result().set_number(double(language_state().random_seed) / 4294967296.0, 20, settings().decimals);
    });
    auto fixed = [](CallArgs& a) {
        double x = a.number_arg(0);
        a.result().set_number(x, 20, a[0].decimals());
    };
    fns.add("FIXED", fixed);
    fns.add("FLOAT", fixed);
    fns.add("PAYMENT", [](CallArgs& a) { a.result() = financial(a.number_arg(0), a.number_arg(1), a.number_arg(2), 0); });
    fns.add("PV", [](CallArgs& a) { a.result() = financial(a.number_arg(0), a.number_arg(1), a.number_arg(2), 1); });
    fns.add("FV", [](CallArgs& a) { a.result() = financial(a.number_arg(0), a.number_arg(1), a.number_arg(2), 2); });
}

}  // namespace tarnic::expr
