/*
 * Converts numbers to text and text to numbers. str_text builds integral values below 1e15
 * straight from their digits and passes the rest to str_text_general, which tries fewer and fewer
 * decimals through fixed_text and finally falls back on exponent_text. Both routes must give the
 * same text, so a change to one needs the same change in the other. plain_display chooses width
 * and decimals by type before calling str_text, while val_of reads a number back. The decimal
 * point, the decimals and the FIXED switch come from the shared settings at the time of the call.
 */
#include "expr/numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "expr/dates.h"
#include "expr/texts.h"
#include "startup/settings.h"

namespace tarnic::expr {

// INT, ROUND, STR and the numeric pictures share this table, so a changed entry shifts rounding in
// each of them.
double nudge_of(int d) {
    static const double kNudge[19] = {5e-4,  5e-5,  5e-6,  5e-7,  5e-8,  5e-9,  5e-10,
                                      5e-11, 5e-12, 5e-13, 5e-14, 5e-15, 5e-16, 5e-17,
                                      5e-18, 5e-19, 5e-20, 5e-21, 5e-22};
    return kNudge[d < 0 ? 0 : d > 18 ? 18 : d];
}

std::string fixed_text(double m, int decimals, char point) {
    if (decimals < 0) decimals = 0;
    if (decimals > 18) decimals = 18;
    m = std::fabs(m);
    if (m != 0) m += nudge_of(decimals);
    // The largest double has 309 digits before the point; with the point and 18 decimals that is
    // 328 characters, which fits.
    char buf[400];
    int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, m);
    if (n < 0 || n >= int(sizeof buf)) return std::string(1, '*');
    std::string s(buf, std::size_t(n));
    if (point != '.') {
        std::size_t p = s.find('.');
        if (p != std::string::npos) s[p] = point;
    }
    return s;
}

// For 12345 in width 10 the fixed parts take 5 columns and the point one, leaving 4 further
// digits: " 1.2345E+4".
std::string exponent_text(double x, int width, char point) {
    if (width <= 0) return std::string();
    if (std::isinf(x) || std::isnan(x)) return std::string(std::size_t(width), '*');
    int exp = 0;
    double m = std::fabs(x);
    if (m != 0) exp = int(std::floor(std::log10(m)));
    // The mantissa's digits: round to the digits that fit, which may move
    // the exponent.
    for (int pass = 0; pass < 2; ++pass) {
        // The exponent's digit count decides how many mantissa digits fit, and rounding those can
        // raise the exponent. 9.99 in width 7 starts with exponent 0, prints as 1.0e+01, and the
        // second pass lays it out with exponent 1 as " 1.0E+1".
        std::string e = std::to_string(std::abs(exp));
        int fixed = 1 + 1 + 1 + 1 + int(e.size());  // sign, digit, E, exponent sign, digits
        if (fixed > width) return std::string(std::size_t(width), '*');
        int further = width - fixed - 1;             // digits after the point
        if (further < 0) further = 0;
        char buf[64];
        // Columns beyond 15 further digits are filled with zeros below: width 25 leaves 19, so 15
        // digits and 4 zeros.
        int sig = further < 15 ? further : 15;       // 16 significant digits at most
        std::snprintf(buf, sizeof buf, "%.*e", sig, m);
        std::string mant(buf);
        std::size_t epos = mant.find('e');
        int real_exp = std::atoi(mant.c_str() + epos + 1);
        if (m != 0 && real_exp != exp) {
            exp = real_exp;
            continue;
        }
        mant.resize(epos);
        std::string digits;
        for (char c : mant)
            if (c >= '0' && c <= '9') digits += c;
        std::string out(1, x < 0 ? '-' : ' ');
        out += digits[0];
        if (further > 0) {
            out += point;
            out += digits.substr(1);
            out.append(std::size_t(further - sig), '0');
        }
        out += 'E';
        out += exp < 0 ? '-' : '+';
        out += e;
        // A point with no digit after it is not written, so width 6 with a one-digit exponent
        // leaves one column to fill.
        if (int(out.size()) < width) out.insert(0, std::size_t(width) - out.size(), ' ');
        return out;
    }
    return std::string(std::size_t(width), '*');
}

namespace {

// Integral magnitudes below this print exactly through the digits of an
// integer: the nudge of the fixed-point form cannot reach the next digit.
constexpr double kExactIntegers = 1e15;

// STR of an integral x (|x| below kExactIntegers) when one of the forms the
// general path tries fits: the same text, built from the integer's digits.
// False, with `out` untouched, when the general path would go on to
// asterisks or the exponent form.
bool integer_str(double x, int width, int decimals, bool integer, std::string& out) {
    uint64_t v = uint64_t(std::fabs(x));
    char digits[20];
    int n = 0;
    // Digits come out lowest first; the do loop makes zero yield one digit.
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    // The minus goes with a value whose text shows a digit other than 0;
    // the integer form shows the sign as it is, that of -0 too.
    const int sign = integer && decimals == 0 ? std::signbit(x) : x < 0 && !(n == 1 && digits[0] == '0');
    // Gives up decimals until the text fits: 123 with 2 decimals needs 6 columns, in 5 it becomes
    // 123.0 and in 4 it is 123 after a blank.
    int d = decimals;
    while (d >= 0 && sign + n + (d ? d + 1 : 0) > width) --d;
    if (d < 0) return false;
    out.assign(std::size_t(width), ' ');
    // Written from the right end backwards: zeros, point, digits, minus. What remains on the left
    // is already blank.
    char* end = out.data() + width;
    if (d) {
        end -= d;
        std::memset(end, '0', std::size_t(d));
        *--end = settings().point;
    }
    for (int i = 0; i < n; ++i) *--end = digits[i];
    if (sign) *--end = '-';
    return true;
}

}  // namespace

std::string str_text(double x, int width, int decimals, bool integer) {
    // Infinity and NaN fail the magnitude test and take the general path. So do decimals outside
    // 0..18, which integer_str does not clamp but fixed_text does.
    if (width > 0 && decimals >= 0 && decimals <= 18 && std::fabs(x) < kExactIntegers && x == std::trunc(x)) {
        std::string out;
        if (integer_str(x, width, decimals, integer, out)) return out;
    }
    return str_text_general(x, width, decimals, integer);
}

std::string str_text_general(double x, int width, int decimals, bool integer) {
    if (width <= 0) return std::string();
    const char point = settings().point;
    auto pad = [&](std::string s) {
        if (int(s.size()) < width) s.insert(0, std::size_t(width) - s.size(), ' ');
        return s;
    };
    if (std::isinf(x) || std::isnan(x)) return std::string(std::size_t(width), '*');
    if (integer && decimals == 0) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", x);
        std::string s(buf);
        if (int(s.size()) <= width) return pad(s);
        // An integer too long for fewer than 7 columns becomes asterisks; from 7 on the exponent
        // form is used, so 12345678 in 7 is " 1.2E+7".
        if (width < 7) return std::string(std::size_t(width), '*');
        return exponent_text(x, width, point);
    }
    // Each try rounds the original value anew: 3.14159 in width 5 with 4 decimals fails as 3.1416
    // and fits as 3.142.
    for (int d = decimals; d >= 0; --d) {
        std::string s = fixed_text(x, d, point);
        // A negative value that rounds to zeros shows no minus: -0.001 with 2 decimals is 0.00.
        bool nonzero = s.find_first_of("123456789") != std::string::npos;
        if (x < 0 && nonzero) s.insert(0, 1, '-');
        if (int(s.size()) <= width) return pad(s);
    }
    return exponent_text(x, width, point);
}

Value val_of(std::string_view s) {
    std::size_t p = 0;
    while (p < s.size() && s[p] == ' ') ++p;
    // strtod gets a rebuilt copy with just a sign, digits, one point and an exponent, so spellings
    // such as "inf" or "0x10" are never read as numbers.
    std::string t;
    if (p < s.size() && (s[p] == '-' || s[p] == '+')) t += s[p++];
    int significant = 0;
    bool leading = true, any = false, dot = false;
    auto digit = [&](char c) {
        any = true;
        if (leading && c == '0') {
            t += c;
            return;
        }
        leading = false;
        // Digits after the 16th significant one become 0 and so keep the magnitude; leading zeros
        // do not count, even after the point.
        t += (++significant <= 16) ? c : '0';
    };
    while (p < s.size()) {
        char c = s[p];
        if (c >= '0' && c <= '9') {
            digit(c);
        } else if (c == '.' && !dot) {
            dot = true;
            t += c;
        } else {
            break;
        }
        ++p;
    }
    // An exponent counts only with a digit before the E and one after it: "5E" reads as 5. Four
    // exponent digits already exceed a double's range.
    if (any && p < s.size() && (s[p] == 'E' || s[p] == 'e')) {
        std::size_t q = p + 1;
        std::string e = "e";
        if (q < s.size() && (s[q] == '-' || s[q] == '+')) e += s[q++];
        std::size_t start = q;
        while (q < s.size() && s[q] >= '0' && s[q] <= '9' && q - start < 4) e += s[q++];
        if (q > start) t += e;
    }
    double v = any ? std::strtod(t.c_str(), nullptr) : 0.0;
    if (std::isinf(v)) v = std::copysign(HUGE_VAL, v);
    int d = settings().decimals;
    // The width is the whole text's length, blanks included, plus the decimals and point: "12"
    // with 2 decimals gets 5.
    int w = int(s.size()) + d + (d > 0 ? 1 : 0);
    if (w > kMaxWidth) w = kMaxWidth;
    if (w < 1) w = 1;
    return Value::number(v, w, d);
}

std::string plain_display(const Value& v) {
    const Settings& st = settings();
    switch (v.type()) {
        case Type::D:
            return date_text(int32_t(v.day()));
        case Type::I:
            if (!st.fixed) return str_text(v.int_value(), v.width(), 0, true);
            [[fallthrough]];
        case Type::N: {
            int w = v.width(), d = v.decimals();
            if (st.fixed) {
                int D = st.decimals;
                // Replaces the value's decimals by the configured ones within the width. Width 5
                // without decimals becomes 5 + 2 + 1 = 8 for 2 decimals; width 8 with 2 decimals
                // becomes 8 - 2 - 1 = 5 for none.
                if (D > 0)
                    w = w + D - d + (d == 0 ? 1 : 0);
                else
                    w = w - d - (d > 0 ? 1 : 0);
                d = D;
            }
            if (w > 255) w = 255;
            return str_text(v.as_double(), w, d, false);
        }
        case Type::L:
            return v.truth() ? ".T." : ".F.";
        case Type::C:
            return std::string(v.text());
        case Type::H:
            return std::string(v.text().substr(0, 255));
        case Type::M:
            return text(8, txt::kMemo);
        case Type::P:
            return text(8, txt::kPict);
        default:
            return std::string();
    }
}

}  // namespace tarnic::expr
