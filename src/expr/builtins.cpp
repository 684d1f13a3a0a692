#include "expr/builtins.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "expr/compiler.h"
#include "expr/dates.h"
#include "expr/evaluator.h"
#include "expr/functions.h"
#include "expr/numbers.h"
#include "expr/picture.h"
#include "expr/texts.h"
#include "expr/value_display.h"
#include "language/errors.h"
#include "language/module.h"
#include "language/set_command.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "startup/settings.h"

namespace tarnic::expr {

namespace {

constexpr int32_t kMax = int32_t(kMaxString);

int clampw(int64_t w) { return w > kMaxWidth ? kMaxWidth : w < 1 ? 1 : int(w); }
int decimals_for(int d) { return std::min(std::max(d, settings().decimals), 18); }
int32_t day_of(CallArgs& a, int i) {
    if (a[i].type() != Type::D) raise_error(err::INVALID_FUNCTION_ARGUMENT);
    return int32_t(a[i].day());
}

std::string upper_ascii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        else if (c >= 'A' && c <= 'Z') {
        } else c = picture_upper(c);
    return r;
}
std::string lower_ascii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return r;
}

// The text of PADL/PADR/PADC's first argument.
std::string pad_source(CallArgs& a) {
    Value& v = a[0];
    switch (v.type()) {
        case Type::C: case Type::H: case Type::M: return std::string(a.string_arg(0));
        case Type::N: case Type::I: {
            std::string s = str_text(v.as_double(), 40, v.decimals(), v.type() == Type::I);
            std::size_t p = s.find_first_not_of(' ');
            return p == std::string::npos ? std::string() : s.substr(p);
        }
        case Type::D: {
            std::string s = date_text(int32_t(v.day()));
            while (!s.empty() && s.back() == ' ') s.pop_back();
            return s;
        }
        default: raise_error(err::INVALID_FUNCTION_ARGUMENT);
    }
}

void pad(CallArgs& a, int side) {  // 0 left, 1 right, 2 centre
    std::string s = pad_source(a);
    int32_t n = a.int_arg(1, 0, kMax, err::INVALID_FUNCTION_ARGUMENT);
    std::string fill = " ";
    if (a.count() > 2) {
        fill = std::string(a.string_arg(2));
        if (fill.empty()) raise_error(err::INVALID_FUNCTION_ARGUMENT);
    }
    if (std::size_t(n) <= s.size()) {
        a.set_string(s.substr(0, std::size_t(n)));
        return;
    }
    std::size_t add = std::size_t(n) - s.size();
    auto run = [&](std::size_t k) {
        std::string r;
        r.reserve(k);
        while (r.size() < k) r += fill;
        r.resize(k);
        return r;
    };
    std::size_t left = side == 0 ? add : side == 1 ? 0 : add / 2;
    a.set_string(run(left) + s + run(add - left));
}

int find_nth(std::string_view t, std::string_view s, int occ, bool fold, bool from_right) {
    if (t.empty() || t.size() > s.size()) return 0;
    std::string ts(t), ss(s);
    if (fold) ts = upper_ascii(ts), ss = upper_ascii(ss);
    if (!from_right) {
        std::size_t p = 0;
        for (int k = 0;; ++k) {
            p = ss.find(ts, p);
            if (p == std::string::npos) return 0;
            if (k + 1 == occ) return int(p) + 1;
            ++p;
        }
    }
    std::size_t p = ss.size();
    for (int k = 0;; ++k) {
        if (p < ts.size()) return 0;
        std::size_t q = ss.rfind(ts, p - ts.size());
        if (q == std::string::npos) return 0;
        if (k + 1 == occ) return int(q) + 1;
        if (q == 0) return 0;
        p = q + ts.size() - 1;
    }
}

void at_like(CallArgs& a, bool fold, bool from_right) {
    std::string t(a.string_arg(0)), s(a.string_arg(1));
    int occ = a.count() > 2 ? a.int_arg(2, 1, kMax, err::INVALID_FUNCTION_ARGUMENT) : 1;
    a.result().set_integer(find_nth(t, s, occ, fold, from_right), 10);
}

// The line number (from 1) of the first occurrence of t in s: lines end
// at carriage returns.
void at_line(CallArgs& a, bool fold, bool from_right) {
    std::string t(a.string_arg(0)), s(a.string_arg(1));
    int pos = find_nth(t, s, 1, fold, from_right);
    int line = 0;
    if (pos > 0) {
        line = 1;
        for (int i = 0; i < pos - 1; ++i)
            if (s[std::size_t(i)] == '\r') ++line;
    }
    a.result().set_integer(line, 10);
}

// Memo lines of MEMOWIDTH characters, broken at blanks.
std::vector<std::string> memo_lines(std::string_view s) {
    std::vector<std::string> lines;
    const std::size_t w = std::size_t(std::max(settings().memowidth, 8));
    std::size_t p = 0;
    while (p < s.size()) {
        std::size_t end = s.find('\r', p);
        std::size_t stop = end == std::string_view::npos ? s.size() : end;
        std::string_view para = s.substr(p, stop - p);
        if (!para.empty() && para[0] == '\n') para.remove_prefix(1);
        do {
            if (para.size() <= w) {
                lines.emplace_back(para);
                break;
            }
            std::size_t cut = para.substr(0, w + 1).find_last_of(' ');
            if (cut == std::string_view::npos || cut == 0) cut = w;
            lines.emplace_back(para.substr(0, cut));
            para.remove_prefix(std::min(para.size(), cut + (para[cut] == ' ' ? 1 : 0)));
        } while (!para.empty());
        p = end == std::string_view::npos ? s.size() : stop + 1;
    }
    return lines;
}

double real_nudged_int(const Value& v) {
    double x = v.as_double();
    if (v.type() == Type::I) return x;
    x += std::copysign(nudge_of(v.decimals()), x);
    return std::trunc(x);
}

void set_whole(Value& r, double x, int width) {
    if (std::fabs(x) < 2147483648.0) r.set_integer(int32_t(x), width);
    else r.set_number(x, width, 0);
}

uint32_t g_seed = 100001;

void trig(FunctionList& fns, const char* name, double (*fn)(double)) {
    fns.add(name, [fn](CallArgs& a) {
        double x = a.number_arg(0);
        int d = decimals_for(a[0].decimals());
        a.result().set_number(fn(x), clampw(10 + d + (d > 0)), d);
    });
}

Value financial(double amount, double rate, double periods, int which) {
    double r = std::fabs(rate);
    double n = std::floor(std::fabs(periods) + 0.5);
    double x = 1 + r, v = 0;
    errno = 0;
    if (which == 0) {
        double q = std::pow(x, -n);
        v = q == 1 ? 0 : amount * r / (1 - q);
    } else if (which == 1) {
        v = r == 0 ? 0 : amount * (1 - std::pow(x, -n)) / r;
    } else {
        v = r == 0 ? 0 : amount * (std::pow(x, n) - 1) / r;
    }
    if (std::isnan(v) || std::isinf(v)) raise_error(err::POWER_DOMAIN_ERROR);
    int d = settings().decimals;
    return Value::number(v, clampw(10 + d + (d > 0)), d);
}

// Compiles and runs a text for TYPE() and EVALUATE(); `err` gets the
// deferred error (or the compile error as a negative number).
Value run_text(std::string_view text, unsigned flags, int& err) {
    std::vector<uint8_t> code;
    int n = compile_text(text, code);
    if (n <= 0) {
        err = n < 0 ? n : -200;
        return Value();
    }
    std::size_t pos = 0;
    err = 0;
    return evaluator().evaluate(code.data(), code.size(), pos, flags, &err);
}

}  // namespace

// ---------------------------------------------------------------------------

std::string soundex(std::string_view s) {
    std::size_t p = s.find_first_not_of(' ');
    if (p == std::string_view::npos) return "0000";
    s = s.substr(p);
    auto code = [](char c) -> char {
        switch (platform::upper_ascii(c)) {
            case 'B': case 'F': case 'P': case 'V': return '1';
            case 'C': case 'G': case 'J': case 'K': case 'Q': case 'S': case 'X': case 'Z': return '2';
            case 'D': case 'T': return '3';
            case 'L': return '4';
            case 'M': case 'N': return '5';
            case 'R': return '6';
            default: return '0';
        }
    };
    std::string digits;
    for (char c : s) {
        char d = code(c);
        if (digits.empty() || digits.back() != d) digits += d;
    }
    std::string out(1, platform::upper_ascii(s[0]));
    for (std::size_t i = 1; i < digits.size() && out.size() < 4; ++i)
        if (digits[i] != '0') out += digits[i];
    while (out.size() < 4) out += '0';
    return out;
}

int difference(std::string_view a, std::string_view b) {
    std::string x = soundex(a), y = soundex(b);
    auto match = [](const std::string& p, const std::string& q) {
        int m = p[0] == q[0] ? 1 : 0;
        for (int i = 1; i < 4; ++i)
            if (q.find(p[std::size_t(i)], 1) != std::string::npos) ++m;
        return m;
    };
    return std::min(match(x, y), match(y, x));
}

int32_t add_months(int32_t day, int32_t months) {
    if (day <= 0) return 0;
    YMD d = calendar_date(day);
    int64_t total = int64_t(d.year) * 12 + (d.month - 1) + months;
    int64_t y = total >= 0 ? total / 12 : (total - 11) / 12;
    int m = int(total - y * 12) + 1;
    if (y < 1753 || y > 9999) return 0;
    for (int dd = d.day; dd >= 28; --dd) {
        int32_t j = julian_day(int(y), m, dd);
        if (j) return j;
    }
    return julian_day(int(y), m, std::min(d.day, 28));
}

namespace {
bool like_at(std::string_view p, std::string_view s) {
    std::size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
    while (si < s.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == s[si])) {
            ++pi, ++si;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = si;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}
}  // namespace

bool like_match(std::string_view pattern, std::string_view s) {
    if (pattern.empty() && s.empty()) return true;
    if (pattern.empty() || s.empty()) return false;
    // The literal tail after the last wildcard must end the string.
    std::size_t last = pattern.find_last_of("*?");
    if (last != std::string_view::npos) {
        std::string_view tail = pattern.substr(last + 1);
        if (tail.size() > s.size() || s.substr(s.size() - tail.size()) != tail) return false;
    } else {
        return pattern == s;
    }
    return like_at(pattern, s);
}

double round_places(double x, int d, int p) {
    double m = std::fabs(x) + nudge_of(d);
    double r;
    if (p >= 0) {
        double f = std::pow(10.0, p);
        r = std::floor(m * f + 0.5) / f;
    } else {
        double f = std::pow(10.0, -p);
        r = std::floor(m / f + 0.5) * f;
    }
    return x < 0 ? -r : r;
}

namespace {

void set_plain_value_formatter() {
    set_value_formatter({[](const Value& v) { return plain_display(v); },
                                   [](const Value& v, std::string_view pic) {
                                       return format_picture(v, pic, PictureMode::BandOutput);
                                   }});
}

FunctionList builtin_functions() {
    FunctionList fns;
    // --- strings ---------------------------------------------------------
    fns.add("SUBSTR", [](CallArgs& a) {
        std::string_view s;
        bool memo = a[0].type() == Type::M;
        int64_t len = memo ? a[0].memo_length() : int64_t(a.string_arg(0).size());
        int64_t start = a.int_arg(1, INT32_MIN, INT32_MAX, 0);
        if (start < 0 || start > len) {
            if (settings().talk) raise_error(err::BEYOND_STRING);
            start = start < 0 ? 0 : len + 1;
        }
        if (start == 0 || start > len) {
            a.set_string(std::string());
            return;
        }
        int64_t n = len - start + 1;
        if (a.count() > 2) n = std::clamp<int64_t>(a.int_arg(2, INT32_MIN, INT32_MAX, 0), 0, len - start + 1);
        if (memo) {
            a.result() = Value::memo(a[0].memo_position() + double(start - 1), int32_t(n));
            return;
        }
        s = a.string_arg(0);
        a.set_string(std::string(s.substr(std::size_t(start - 1), std::size_t(n))));
    });
    fns.add("LEFT", [](CallArgs& a) {
        std::string s(a.string_arg(0));
        int32_t n = a.int_arg(1, 0, int32_t(s.size()), 0);
        a.set_string(s.substr(0, std::size_t(n)));
    });
    fns.add("RIGHT", [](CallArgs& a) {
        std::string s(a.string_arg(0));
        int32_t n = a.int_arg(1, 0, int32_t(s.size()), 0);
        a.set_string(s.substr(s.size() - std::size_t(n)));
    });
    fns.add("STUFF", [](CallArgs& a) {
        std::string s(a.string_arg(0)), r(a.string_arg(3));
        int32_t start = a.int_arg(1, 1, int32_t(s.size()) + 1, 0);
        int32_t n = a.int_arg(2, 0, int32_t(s.size()) - start + 1, 0);
        if (s.size() - std::size_t(n) + r.size() > kMaxString) raise_error(err::STRING_TOO_LONG);
        a.set_string(s.substr(0, std::size_t(start - 1)) + r + s.substr(std::size_t(start - 1 + n)));
    });
    fns.add("REPLICATE", [](CallArgs& a) {
        std::string s(a.string_arg(0));
        if (s.empty()) {
            a.int_arg(1, INT32_MIN, INT32_MAX, 0);
            a.set_string(std::string());
            return;
        }
        int32_t n = a.int_arg(1, 0, int32_t(kMaxString / s.size()), err::STRING_TOO_LONG);
        std::string r;
        r.reserve(s.size() * std::size_t(n));
        for (int32_t i = 0; i < n; ++i) r += s;
        a.set_string(std::move(r));
    });
    fns.add("SPACE", [](CallArgs& a) {
        int32_t n = a.int_arg(0, INT32_MIN, INT32_MAX, 0);
        if (n < 0) raise_error(err::INVALID_FUNCTION_ARGUMENT);
        if (n > kMax) raise_error(err::STRING_TOO_LONG);
        a.set_string(std::string(std::size_t(n), ' '));
    });
    auto rtrim = [](CallArgs& a) {
        std::string_view s = a.string_arg(0);
        std::size_t e = s.find_last_not_of(' ');
        a.set_string(std::string(e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1)));
    };
    fns.add("TRIM", rtrim);
    fns.add("RTRIM", rtrim);
    fns.add("LTRIM", [](CallArgs& a) {
        std::string_view s = a.string_arg(0);
        std::size_t b = s.find_first_not_of(' ');
        a.set_string(std::string(b == std::string_view::npos ? std::string_view() : s.substr(b)));
    });
    fns.add("ALLTRIM", [](CallArgs& a) {
        std::string_view s = a.string_arg(0);
        std::size_t b = s.find_first_not_of(' ');
        if (b == std::string_view::npos) return a.set_string(std::string());
        a.set_string(std::string(s.substr(b, s.find_last_not_of(' ') - b + 1)));
    });
    fns.add("UPPER", [](CallArgs& a) { a.set_string(upper_ascii(a.string_arg(0))); });
    fns.add("LOWER", [](CallArgs& a) { a.set_string(lower_ascii(a.string_arg(0))); });
    fns.add("PROPER", [](CallArgs& a) {
        std::string s(a.string_arg(0));
        bool start = true;
        for (char& c : s) {
            if (start && c >= 'a' && c <= 'z') c = char(c - 32);
            else if (!start && c >= 'A' && c <= 'Z') c = char(c + 32);
            start = c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
        }
        a.set_string(std::move(s));
    });
    fns.add("LEN", [](CallArgs& a) {
        int32_t n = a[0].type() == Type::M ? a[0].memo_length() : int32_t(a.string_arg(0).size());
        a.result().set_integer(n, 10);
    });
    fns.add("AT", [](CallArgs& a) { at_like(a, false, false); });
    fns.add("ATC", [](CallArgs& a) { at_like(a, true, false); });
    fns.add("RAT", [](CallArgs& a) { at_like(a, false, true); });
    fns.add("ATLINE", [](CallArgs& a) { at_line(a, false, false); });
    fns.add("ATCLINE", [](CallArgs& a) { at_line(a, true, false); });
    fns.add("RATLINE", [](CallArgs& a) { at_line(a, false, true); });
    fns.add("OCCURS", [](CallArgs& a) {
        std::string t(a.string_arg(0)), s(a.string_arg(1));
        int n = 0;
        if (!t.empty())
            for (std::size_t p = s.find(t); p != std::string::npos; p = s.find(t, p + t.size())) ++n;
        a.result().set_integer(n, 10);
    });
    fns.add("PADL", [](CallArgs& a) { pad(a, 0); });
    fns.add("PADR", [](CallArgs& a) { pad(a, 1); });
    fns.add("PADC", [](CallArgs& a) { pad(a, 2); });
    fns.add("CHR", [](CallArgs& a) {
        a.set_string(std::string(1, char(a.int_arg(0, 0, 255, err::INVALID_FUNCTION_ARGUMENT))));
    });
    fns.add("ASC", [](CallArgs& a) {
        std::string_view s = a.string_arg(0);
        a.result().set_integer(s.empty() ? 0 : static_cast<unsigned char>(s[0]), 4);
    });
    fns.add("EMPTY", [](CallArgs& a) {
        Value& v = a[0];
        bool e;
        switch (v.type()) {
            case Type::M: e = v.memo_length() == 0; break;
            case Type::C: case Type::H: e = v.text().find_first_not_of(" \t\r\n") == std::string_view::npos; break;
            case Type::N: case Type::I: e = v.as_double() == 0; break;
            case Type::D: e = v.day() == 0; break;
            case Type::L: e = false; break;  // a logical is never empty
            default: raise_error(err::INVALID_FUNCTION_ARGUMENT);
        }
        a.result().set_logical(e);
    });
    fns.add("ISALPHA", [](CallArgs& a) {
        std::string_view s = a.string_arg(0);
        char c = s.empty() ? 0 : s[0];
        a.result().set_logical((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    });
    fns.add("ISDIGIT", [](CallArgs& a) {
        std::string_view s = a.string_arg(0);
        a.result().set_logical(!s.empty() && s[0] >= '0' && s[0] <= '9');
    });
    fns.add("ISLOWER", [](CallArgs& a) {
        std::string_view s = a.string_arg(0);
        a.result().set_logical(!s.empty() && s[0] >= 'a' && s[0] <= 'z');
    });
    fns.add("ISUPPER", [](CallArgs& a) {
        std::string_view s = a.string_arg(0);
        a.result().set_logical(!s.empty() && s[0] >= 'A' && s[0] <= 'Z');
    });
    fns.add("LIKE", [](CallArgs& a) {
        std::string p(a.string_arg(0)), s(a.string_arg(1));
        if (settings().compatible) {
            while (!p.empty() && p.back() == ' ') p.pop_back();
            while (!s.empty() && s.back() == ' ') s.pop_back();
        }
        a.result().set_logical(like_match(p, s));
    });
    fns.add("CHRTRAN", [](CallArgs& a) {
        std::string s(a.string_arg(0)), from(a.string_arg(1)), to(a.string_arg(2)), r;
        for (char c : s) {
            std::size_t k = from.find(c);
            if (k == std::string::npos) r += c;
            else if (k < to.size()) r += to[k];
        }
        a.set_string(std::move(r));
    });
    fns.add("STRTRAN", [](CallArgs& a) {
        std::string s(a.string_arg(0)), f(a.string_arg(1));
        std::string r = a.count() > 2 ? std::string(a.string_arg(2)) : std::string();
        int32_t first = a.count() > 3 ? a.int_arg(3, 1, kMax, err::INVALID_FUNCTION_ARGUMENT) : 1;
        int32_t count = a.count() > 4 ? a.int_arg(4, 0, kMax, err::INVALID_FUNCTION_ARGUMENT) : kMax;
        if (f.empty()) return a.set_string(std::move(s));
        std::string out;
        std::size_t p = 0;
        int k = 0, done = 0;
        for (;;) {
            std::size_t q = s.find(f, p);
            if (q == std::string::npos) break;
            ++k;
            out.append(s, p, q - p);
            if (k >= first && done < count) {
                out += r;
                ++done;
            } else {
                out += f;
            }
            p = q + f.size();
            if (out.size() > kMaxString) raise_error(err::STRING_TOO_LONG);
        }
        out.append(s, p, std::string::npos);
        a.set_string(std::move(out));
    });
    fns.add("SOUNDEX", [](CallArgs& a) { a.set_string(soundex(a.string_arg(0))); });
    fns.add("DIFFERENCE", [](CallArgs& a) {
        std::string x(a.string_arg(0));
        a.result().set_integer(difference(x, a.string_arg(1)), 10);
    });
    fns.add("MEMLINES", [](CallArgs& a) { a.result().set_integer(int32_t(memo_lines(a.string_arg(0)).size()), 10); });
    fns.add("MLINE", [](CallArgs& a) {
        std::vector<std::string> l = memo_lines(a.string_arg(0));
        int32_t n = a.int_arg(1, 0, kMax, 0);
        a.set_string(n >= 1 && std::size_t(n) <= l.size() ? l[std::size_t(n - 1)] : std::string());
    });

    // --- conversion --------------------------------------------------------
    fns.add("STR", [](CallArgs& a) {
        if (!a[0].is_numeric()) raise_error(err::INVALID_FUNCTION_ARGUMENT);
        int32_t w = a.count() > 1 ? a.int_arg(1, INT32_MIN, INT32_MAX, 0) : 10;
        int32_t d = a.count() > 2 ? a.int_arg(2, INT32_MIN, INT32_MAX, 0) : 0;
        if (w < 0 || w > 237 || d < 0 || d > 18) raise_error(err::BAD_WIDTH_OR_DECIMAL);
        a.set_string(str_text(a[0].as_double(), w, d, a[0].type() == Type::I));
    });
    fns.add("VAL", [](CallArgs& a) { a.result() = val_of(a.string_arg(0)); });
    fns.add("TRANSFORM", [](CallArgs& a) {
        std::string pic(a.string_arg(1));
        Value v = a[0];
        if (v.type() == Type::M) name_resolver().read_memo(v);
        a.set_string(transform(v, std::string_view(pic).substr(0, kMaxPicture)));
    });

    // --- numbers -------------------------------------------------------------
    fns.add("ABS", [](CallArgs& a) {
        Value& v = a[0];
        if (v.type() == Type::I) {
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
    fns.add("CEILING", [](CallArgs& a) { set_whole(a.result(), std::ceil(a.number_arg(0)), 20); });
    fns.add("FLOOR", [](CallArgs& a) { set_whole(a.result(), std::floor(a.number_arg(0)), 20); });
    fns.add("SIGN", [](CallArgs& a) {
        double x = a.number_arg(0);
        a.result().set_integer(x > 0 ? 1 : x < 0 ? -1 : 0, 20);
    });
    fns.add("ROUND", [](CallArgs& a) {
        double x = a.number_arg(0);
        int32_t p = std::clamp(a.int_arg(1, INT32_MIN, INT32_MAX, 0), -18, 18);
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
            int64_t p = x.int_value(), q = y.int_value();
            if (q == 0) raise_error(err::DIVISION_BY_ZERO);
            int64_t r = p % q;
            if (r != 0 && ((r < 0) != (q < 0))) r += q;
            x.set_integer(int32_t(r), w);
            return;
        }
        double p = x.as_double(), q = y.as_double();
        if (q == 0) raise_error(err::DIVISION_BY_ZERO);
        int d = std::max(x.decimals(), y.decimals());
        x.set_number(p - q * std::floor(p / q), w, d);
    });
    fns.add("SQRT", [](CallArgs& a) {
        double x = a.number_arg(0);
        if (x < 0) raise_error(err::SQRT_DOMAIN_ERROR);
        int d = a[0].decimals(), w = a[0].width();
        int dec = decimals_for(d);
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
    fns.add("RAND", [](CallArgs& a) {
        if (a.count() > 0 && a[0].is_numeric()) {
            double s = a.number_arg(0);
            if (s > 0) g_seed = uint32_t(std::fmod(std::trunc(s), 4294967296.0));
            else g_seed = uint32_t(platform::ticks_since_midnight() * 2654435761u + platform::ticks());
        } else if (a.count() > 0) {
            raise_error(err::INVALID_FUNCTION_ARGUMENT);
        }
        g_seed = g_seed * 87137421u + 21132487u;
        a.result().set_number(double(g_seed) / 4294967296.0, 20, settings().decimals);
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
    // MAX and MIN: the arguments are scanned from the last to the first, and
    // on a tie the earlier argument wins.
    auto extreme = [](CallArgs& a, int sign) {
        int best = a.count() - 1;
        for (int i = a.count() - 2; i >= 0; --i) {
            if (a[i].type() != a[best].type() && !(a[i].is_numeric() && a[best].is_numeric()) &&
                !(a[i].is_string() && a[best].is_string()))
                raise_error(err::OPERAND_TYPE_MISMATCH);
            int c = a[i].is_string() ? Evaluator::compare_strings(a[i].text(), a[best].text(), true)
                                     : a.evaluator().compare(a[i], a[best]);
            if (c * sign >= 0) best = i;
        }
        if (best) a.result() = a[best];
    };
    fns.add("MAX", [extreme](CallArgs& a) { extreme(a, 1); });
    fns.add("MIN", [extreme](CallArgs& a) { extreme(a, -1); });
    fns.add("BETWEEN", [](CallArgs& a) {
        Value x = a[0];
        bool r = a.evaluator().compare(a[1], x) <= 0;
        Value y = a[0];
        r = r && a.evaluator().compare(y, a[2]) <= 0;
        a.result().set_logical(r);
    });
    fns.add("INLIST", [](CallArgs& a) {
        bool r = false;
        for (int i = 1; i < a.count() && !r; ++i) {
            Value x = a[0];
            r = a.evaluator().compare(x, a[i]) == 0;
        }
        a.result().set_logical(r);
    });
    fns.add("IIF", [](CallArgs& a) {
        if (a[0].type() != Type::L) raise_error(err::INVALID_FUNCTION_ARGUMENT);
        a.result() = a[0].truth() ? a[1] : a[2];
    });

    // --- dates ---------------------------------------------------------------
    fns.add("DATE", [](CallArgs& a) { a.result().set_date(today()); });
    fns.add("TIME", [](CallArgs& a) {
        platform::LocalTime t = platform::local_time();
        char buf[32];
        if (a.count() > 0)
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%02d", t.hour, t.minute, t.second, t.millisecond / 10);
        else
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
        a.set_string(std::string(buf));
    });
    fns.add("SECONDS", [](CallArgs& a) { a.result().set_number(platform::seconds(), 9, 3); });
    auto part = [](int which) {
        return [which](CallArgs& a) {
            int32_t j = day_of(a, 0);
            int v = 0;
            int w = which == 0 ? 3 : which == 1 ? 3 : which == 2 ? 5 : 2;
            if (j > 0) {
                YMD d = calendar_date(j);
                v = which == 0 ? d.day : which == 1 ? d.month : which == 2 ? d.year : weekday(j) + 1;
            }
            a.result().set_number(v, w, 0);
        };
    };
    fns.add("DAY", part(0));
    fns.add("MONTH", part(1));
    fns.add("YEAR", part(2));
    fns.add("DOW", part(3));
    fns.add("CDOW", [](CallArgs& a) {
        int32_t j = day_of(a, 0);
        a.set_string(j > 0 ? weekday_name(weekday(j)) : std::string());
    });
    fns.add("CMONTH", [](CallArgs& a) {
        int32_t j = day_of(a, 0);
        a.set_string(j > 0 ? month_name(calendar_date(j).month) : std::string());
    });
    fns.add("DMY", [](CallArgs& a) {
        int32_t j = day_of(a, 0);
        if (j <= 0) return a.set_string(std::string());
        YMD d = calendar_date(j);
        char buf[64];
        int y = settings().century ? d.year : d.year % 100;
        std::snprintf(buf, sizeof buf, "%02d %s %02d", d.day, month_name(d.month).c_str(), y);
        a.set_string(std::string(buf));
    });
    fns.add("MDY", [](CallArgs& a) {
        int32_t j = day_of(a, 0);
        if (j <= 0) return a.set_string(std::string());
        YMD d = calendar_date(j);
        char buf[64];
        int y = settings().century ? d.year : d.year % 100;
        std::snprintf(buf, sizeof buf, "%s %02d, %02d", month_name(d.month).c_str(), d.day, y);
        a.set_string(std::string(buf));
    });
    fns.add("DTOC", [](CallArgs& a) {
        int32_t j = day_of(a, 0);
        if (a.count() > 1) {
            if (!a[1].is_numeric()) raise_error(err::INVALID_FUNCTION_ARGUMENT);
            if (a[1].as_double() == 1) return a.set_string(date_key(j));
        }
        a.set_string(date_text(j));
    });
    fns.add("DTOS", [](CallArgs& a) { a.set_string(date_key(day_of(a, 0))); });
    fns.add("CTOD", [](CallArgs& a) { a.result().set_date(parse_date(a.string_arg(0))); });
    fns.add("GOMONTH", [](CallArgs& a) {
        int32_t j = day_of(a, 0);
        int32_t n = a.int_arg(1, INT32_MIN, INT32_MAX, 0);
        a.result().set_date(add_months(j, n));
    });

    // --- expressions -------------------------------------------------------
    fns.add("TYPE", [](CallArgs& a) {
        std::string t(a.string_arg(0));
        int error = 0;
        Value v;
        // Under a frame of its own, so that errors come back here instead
        // of being reported.
        int raised = with_error_frame([&] { v = run_text(t, kEvalDeferErrors | kEvalTypeProbe, error); });
        if (raised) error = raised;
        char c = 'U';
        if (error == 0) {
            switch (v.type()) {
                case Type::H: case Type::C: c = 'C'; break;
                case Type::I: case Type::N: c = 'N'; break;
                case Type::D: c = 'D'; break;
                case Type::L: c = 'L'; break;
                case Type::M: c = 'M'; break;
                case Type::S: c = 'S'; break;
                default: c = 'U'; break;
            }
        }
        a.set_string(std::string(1, c));
    });
    fns.add("EVALUATE", [](CallArgs& a) {
        std::string t(a.string_arg(0));
        int error = 0;
        Value v = run_text(t, 0, error);
        if (error < 0) raise_error(err::SYNTAX_ERROR);
        a.result() = std::move(v);
    });
    fns.add("SET", [](CallArgs& a) {
        std::string k(a.string_arg(0));
        a.result() = set_function(k, a.count() > 1);
    });

    // --- functions without behaviour ---------------------------------------
    for (const char* n : {"CALL", "CHANGE", "COMPLETED", "ISMARKED", "LKSYS", "ROLLBACK", "USER"})
        fns.add(n, [](CallArgs&) { raise_error(err::FUNCTION_NOT_IMPLEMENTED); });
    for (const char* n : {"NETWORK", "LOOKUP", "PACK", "UNPACK"})
        fns.add(n, [](CallArgs& a) { a.result().set_logical(false); });

    // --- environment ---------------------------------------------------------
    fns.add("GETENV", [](CallArgs& a) {
        std::string n(a.string_arg(0));
        a.set_string(platform::environment_variable(n).value_or(""));
    });
    return fns;
}

}  // namespace

const Module& builtins_module() {
    static const Module m = [] {
        Module m;
        m.name = "functions";
        m.functions = builtin_functions();
        m.start = set_plain_value_formatter;
        return m;
    }();
    return m;
}

void install_builtin_functions() { install_module(builtins_module()); }

}  // namespace tarnic::expr
