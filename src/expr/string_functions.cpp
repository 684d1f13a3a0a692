// The string functions: substrings, padding and trimming, case, searching
// (AT and its kin), LIKE, SOUNDEX and the memo lines of MLINE.
#include "expr/builtins.h"

#include <algorithm>
#include <climits>

#include "expr/dates.h"
#include "expr/evaluator.h"
#include "expr/functions.h"
#include "expr/numbers.h"
#include "expr/picture.h"
#include "language/errors.h"
#include "platform/bytes.h"
#include "startup/settings.h"

namespace tarnic::expr {

namespace {

// The string limit as a signed number, to serve as an upper bound for int_arg and in comparisons
// with int32_t counts.
constexpr int32_t kMax = int32_t(kMaxString);

// Replaces each byte through the table of upper_function_map(). The cast to uint8_t matters: where
// char is signed, bytes from 128 up would index before the table. UPPER and the searches that
// ignore case share this mapping.
void upper_in_place(std::string& r) {
    const char* map = upper_function_map();
    for (char& c : r) c = map[uint8_t(c)];
}
std::string upper_ascii(std::string_view s) {
    std::string r(s);
    upper_in_place(r);
    return r;
}

// The text of PADL/PADR/PADC's first argument.
std::string pad_source(CallArgs& a) {
    Value& v = a[0];
    switch (v.type()) {
        case Type::C: case Type::H: case Type::M: return std::string(a.string_arg(0));
        case Type::N: case Type::I: {
            // The number is laid out in a field of 40 with its own decimals, then loses the
            // leading blanks, so the padding starts from the bare digits.
            std::string s = str_text(v.as_double(), 40, v.decimals(), v.type() == Type::I);
            std::size_t p = s.find_first_not_of(' ');
            return p == std::string::npos ? std::string() : s.substr(p);
        }
        case Type::D: {
            std::string s = date_text(int32_t(v.day()));
            while (!s.empty() && s.back() == ' ') s.pop_back();
            return s;
        }
        // Types without a text form here, such as logicals, are an error instead of padding an
        // empty string.
        default: raise_error(err::INVALID_FUNCTION_ARGUMENT);
    }
}

void pad(CallArgs& a, int side) {  // 0 left, 1 right, 2 centre
    std::string s = pad_source(a);
    int32_t n = a.int_arg(1, 0, kMax, err::INVALID_FUNCTION_ARGUMENT);
    std::string fill = " ";
    if (a.count() > 2) {
        fill = std::string(a.string_arg(2));
        // An empty fill would never let the loop in run() reach its length.
        if (fill.empty()) raise_error(err::INVALID_FUNCTION_ARGUMENT);
    }
    // A text already long enough is cut to its first n bytes whatever the side: PADL of "abcdef"
    // to 4 gives "abcd".
    if (std::size_t(n) <= s.size()) {
        a.set_string(s.substr(0, std::size_t(n)));
        return;
    }
    std::size_t add = std::size_t(n) - s.size();
    // Repeats the fill past k bytes and cuts it there: "ab" for k = 5 gives "ababa". The left and
    // right runs each start the fill afresh.
    auto run = [&](std::size_t k) {
        std::string r;
        r.reserve(k);
        while (r.size() < k) r += fill;
        r.resize(k);
        return r;
    };
    // Centring puts the odd byte on the right: "abc" to 8 adds 5, 2 on the left and 3 on the
    // right.
    std::size_t left = side == 0 ? add : side == 1 ? 0 : add / 2;
    a.set_string(run(left) + s + run(add - left));
}

// Returns the position (from 1) of occurrence occ of t in s, or 0 when there are fewer.
// Occurrences may overlap: "aa" in "aaaa" is found at 1, 2 and 3. An empty t is never found.
int find_nth(std::string_view t, std::string_view s, int occ, bool fold, bool from_right) {
    if (t.empty() || t.size() > s.size()) return 0;
    std::string ts(t), ss(s);
    // Folding replaces byte for byte, so a position in the folded copy holds for the original text
    // too.
    if (fold) ts = upper_ascii(ts), ss = upper_ascii(ss);
    if (!from_right) {
        std::size_t p = 0;
        for (int k = 0;; ++k) {
            p = ss.find(ts, p);
            if (p == std::string::npos) return 0;
            if (k + 1 == occ) return int(p) + 1;
            // Moving on by one byte, not by the length of t, is what lets occurrences overlap.
            ++p;
        }
    }
    // From the right, p is the end that the next match may not pass. For "aa" in "aaaa" p starts
    // at 4 and the match is at offset 2; then p = 3 and the next is at offset 1.
    std::size_t p = ss.size();
    for (int k = 0;; ++k) {
        // Must come before the subtraction below, which would wrap around when fewer than
        // ts.size() bytes are left.
        if (p < ts.size()) return 0;
        std::size_t q = ss.rfind(ts, p - ts.size());
        if (q == std::string::npos) return 0;
        if (k + 1 == occ) return int(q) + 1;
        if (q == 0) return 0;
        p = q + ts.size() - 1;
    }
}

// The occurrence number is optional and counts from the end of the text when from_right is set;
// the result is still a position from the start.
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
    // Widths under 8 are raised to 8, which also guarantees that a forced cut below makes
    // progress.
    const std::size_t w = std::size_t(std::max(settings().memowidth, 8));
    std::size_t p = 0;
    while (p < s.size()) {
        std::size_t end = s.find('\r', p);
        std::size_t stop = end == std::string_view::npos ? s.size() : end;
        std::string_view para = s.substr(p, stop - p);
        // A line feed after the carriage return belongs to the same line break and is not part of
        // the text.
        if (!para.empty() && para[0] == '\n') para.remove_prefix(1);
        // The body runs at least once, so an empty paragraph still gives one empty line: "a\r\rb"
        // makes three lines.
        do {
            if (para.size() <= w) {
                lines.emplace_back(para);
                break;
            }
            // The search covers one byte more than the width, so a word that ends exactly at the
            // margin stays whole. With w = 8, "abcdefgh ij" is cut at the blank at offset 8 into
            // "abcdefgh" and "ij".
            std::size_t cut = para.substr(0, w + 1).find_last_of(' ');
            // With no blank, or only one at the very start, the line is cut at the full width; a
            // cut of 0 would add an empty line.
            if (cut == std::string_view::npos || cut == 0) cut = w;
            lines.emplace_back(para.substr(0, cut));
            // The blank at the break is dropped, any further ones stay. para[cut] is in range
            // because para is longer than w here and cut is at most w.
            para.remove_prefix(std::min(para.size(), cut + (para[cut] == ' ' ? 1 : 0)));
        } while (!para.empty());
        // A carriage return as the last byte ends the loop without adding an empty line after it.
        p = end == std::string_view::npos ? s.size() : stop + 1;
    }
    return lines;
}

}  // namespace

// Gives the first nonblank character in upper case and three digits, padded with zeros: "Robert"
// has the codes 601063 after runs are merged and becomes "R163". A blank or empty string gives
// "0000".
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
    // Only neighbouring equal codes merge. Zeros are kept at this stage so that a vowel, or any
    // other uncoded character, between two equal codes keeps them apart.
    for (char c : s) {
        char d = code(c);
        if (digits.empty() || digits.back() != d) digits += d;
    }
    std::string out(1, platform::upper_ascii(s[0]));
    // Starts at 1 because the first code belongs to the character already in out; a second letter
    // with the same code was merged into it.
    for (std::size_t i = 1; i < digits.size() && out.size() < 4; ++i)
        if (digits[i] != '0') out += digits[i];
    while (out.size() < 4) out += '0';
    return out;
}

// Scores likeness from 0 to 4: one point for the same first character and one for each digit found
// anywhere among the other's digits. Repeated digits make this one-sided, A111 against A123
// scoring 4 one way and 2 the other, so the lower score counts.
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

namespace {
// Matches without recursion by going back only to the latest star. For "a*c" and "abcc" the star
// first covers nothing, then "b", then "bc", after which the last "c" matches and both ends are
// reached.
bool like_at(std::string_view p, std::string_view s) {
    std::size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
    while (si < s.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == s[si])) {
            ++pi, ++si;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = si;
        } else if (star != std::string_view::npos) {
            // On a mismatch the star takes one more byte, and the pattern resumes right after it.
            pi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // The text is used up here, so anything but stars left in the pattern means no match.
    return pi == p.size();
}
}  // namespace

bool like_match(std::string_view pattern, std::string_view s) {
    if (pattern.empty() && s.empty()) return true;
    // An empty side matches only another empty one, so even "*" does not match an empty string.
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

void add_string_functions(FunctionList& fns) {
    fns.add("SUBSTR", [](CallArgs& a) {
        bool memo = a[0].type() == Type::M;
        // A memo's length is known without reading its text.
        int64_t len = memo ? a[0].memo_length() : int64_t(a.string_arg(0).size());
        int64_t start = a.int_arg(1, INT32_MIN, INT32_MAX, 0);
        // A start outside the text is an error only under TALK; otherwise it becomes 0 or len + 1,
        // which both give the empty string below. A start of exactly 0 gives it without an error
        // in either case.
        if (start < 0 || start > len) {
            if (settings().talk) raise_error(err::BEYOND_STRING);
            start = start < 0 ? 0 : len + 1;
        }
        if (start == 0 || start > len) {
            a.set_string(std::string());
            return;
        }
        int64_t n = len - start + 1;
        // The count is held between 0 and what is left: start 4 in a text of 5 with a count of 10
        // gives 2 bytes.
        if (a.count() > 2) n = std::clamp<int64_t>(a.int_arg(2, INT32_MIN, INT32_MAX, 0), 0, len - start + 1);
        if (memo) {
            // Part of a memo is again an unread memo: the same source, the position moved by start
            // - 1 and the new length.
            a.result() = Value::memo(a[0].memo_position() + double(start - 1), int32_t(n), a[0].memo_source());
            return;
        }
        a.string_arg(0);
        a.keep_string(std::size_t(start - 1), std::size_t(n));
    });
    fns.add("LEFT", [](CallArgs& a) {
        std::string s(a.string_arg(0));
        int32_t n = a.int_arg(1, 0, int32_t(s.size()), 0);
        a.set_string(s.substr(0, std::size_t(n)));
    });
    fns.add("RIGHT", [](CallArgs& a) {
        std::string s(a.string_arg(0));
        int32_t n = a.int_arg(1, 0, int32_t(s.size()), 0);
        // Relies on n being at most s.size(), the bound given to int_arg; a larger n would wrap
        // the subtraction.
        a.set_string(s.substr(s.size() - std::size_t(n)));
    });
    fns.add("STUFF", [](CallArgs& a) {
        std::string s(a.string_arg(0)), r(a.string_arg(3));
        // A start one past the end is allowed and appends. STUFF("abcdef", 3, 2, "XYZ") joins
        // "ab", "XYZ" and "ef".
        int32_t start = a.int_arg(1, 1, int32_t(s.size()) + 1, 0);
        int32_t n = a.int_arg(2, 0, int32_t(s.size()) - start + 1, 0);
        if (s.size() - std::size_t(n) + r.size() > kMaxString) raise_error(err::STRING_TOO_LONG);
        a.set_string(s.substr(0, std::size_t(start - 1)) + r + s.substr(std::size_t(start - 1 + n)));
    });
    fns.add("REPLICATE", [](CallArgs& a) {
        std::string s(a.string_arg(0));
        // Handled apart because the limit below divides by the length; the count still goes
        // through int_arg.
        if (s.empty()) {
            a.int_arg(1, INT32_MIN, INT32_MAX, 0);
            a.set_string(std::string());
            return;
        }
        // The bound is the number of whole copies that fit, 5592394 for a string of 3 bytes, so
        // the size is settled before anything is allocated.
        int32_t n = a.int_arg(1, 0, int32_t(kMaxString / s.size()), err::STRING_TOO_LONG);
        std::string r;
        r.reserve(s.size() * std::size_t(n));
        for (int32_t i = 0; i < n; ++i) r += s;
        a.set_string(std::move(r));
    });
    fns.add("SPACE", [](CallArgs& a) {
        // Takes the full integer range so that a negative count and one too large can raise
        // different errors.
        int32_t n = a.int_arg(0, INT32_MIN, INT32_MAX, 0);
        if (n < 0) raise_error(err::INVALID_FUNCTION_ARGUMENT);
        if (n > kMax) raise_error(err::STRING_TOO_LONG);
        a.set_string(std::string(std::size_t(n), ' '));
    });
    // Removes blanks only, not tabs or line ends; a string of blanks becomes empty.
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
        // Once a nonblank is known to exist, find_last_not_of below cannot fail.
        if (b == std::string_view::npos) return a.set_string(std::string());
        a.set_string(std::string(s.substr(b, s.find_last_not_of(' ') - b + 1)));
    });
    fns.add("UPPER", [](CallArgs& a) {
        a.string_arg(0);
        std::string& s = a.first_bytes();
        upper_in_place(s);
        a.keep_string(0, s.size());
    });
    fns.add("LOWER", [](CallArgs& a) {
        a.string_arg(0);
        std::string& s = a.first_bytes();
        // Changes only A to Z, while UPPER follows its table for all 256 byte values.
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = char(c + 32);
        a.keep_string(0, s.size());
    });
    fns.add("PROPER", [](CallArgs& a) {
        std::string s(a.string_arg(0));
        bool start = true;
        for (char& c : s) {
            if (start && c >= 'a' && c <= 'z') c = char(c - 32);
            else if (!start && c >= 'A' && c <= 'Z') c = char(c + 32);
            // Only white space starts a new word, so an apostrophe or hyphen does not:
            // "o'neil-SMITH" becomes "O'neil-smith".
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
        // Steps over the whole match, so occurrences do not overlap as they do in AT: "aa" in
        // "aaaa" counts 2. An empty t would match forever at one place, hence the test.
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
        // The unsigned cast keeps bytes from 128 up positive; an empty string gives 0.
        a.result().set_integer(s.empty() ? 0 : static_cast<unsigned char>(s[0]), 4);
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
        // Under COMPATIBLE trailing blanks count in neither the pattern nor the text.
        if (settings().compatible) {
            while (!p.empty() && p.back() == ' ') p.pop_back();
            while (!s.empty() && s.back() == ' ') s.pop_back();
        }
        a.result().set_logical(like_match(p, s));
    });
    fns.add("CHRTRAN", [](CallArgs& a) {
        std::string s(a.string_arg(0)), from(a.string_arg(1)), to(a.string_arg(2)), r;
        for (char c : s) {
            // The first place of c in from decides; when to has no byte there, c is deleted:
            // CHRTRAN("abc", "ab", "x") gives "xc".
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
        // An empty search text would be found at the same place forever, so the string is returned
        // unchanged.
        if (f.empty()) return a.set_string(std::move(s));
        std::string out;
        std::size_t p = 0;
        int k = 0, done = 0;
        for (;;) {
            std::size_t q = s.find(f, p);
            if (q == std::string::npos) break;
            // k counts the occurrences seen and done those replaced: STRTRAN("aaaa", "a", "b", 2,
            // 2) gives "abba".
            ++k;
            out.append(s, p, q - p);
            if (k >= first && done < count) {
                out += r;
                ++done;
            } else {
                out += f;
            }
            // Goes on after the match in the source, so replaced text is not searched again.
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
}

}  // namespace tarnic::expr
