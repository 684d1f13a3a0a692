/*
 * Formats values through pictures. parse_picture turns the leading @ functions into flags and
 * returns the template behind them; format_picture supplies a default template where there is none
 * and hands the value to the character, numeric, date or exponent formatter. transform first
 * adjusts a number's width and decimals and then takes the same path. The flags live in the
 * language state and outlast the call: parsing resets them, the formatters read and partly clear
 * them, and read_edited_date depends on what is left, so the order of calls matters.
 */
#include "expr/picture.h"

#include <algorithm>
#include <cmath>

#include "expr/dates.h"
#include "expr/numbers.h"
#include "expr/texts.h"
#include "language/language_state.h"
#include "platform/bytes.h"
#include "startup/settings.h"

namespace tarnic::expr {

namespace {


enum class Class { Character, Numeric, Logical, Date, Memo, Picture };

Class class_of(Type t) {
    switch (t) {
        case Type::N: case Type::I: return Class::Numeric;
        case Type::L: return Class::Logical;
        case Type::D: return Class::Date;
        case Type::M: return Class::Memo;
        case Type::P: return Class::Picture;
        default: return Class::Character;
    }
}

bool output_mode(PictureMode m) { return m == PictureMode::Output || m == PictureMode::BandOutput; }

using platform::upper_ascii;

// Template characters that take a character from the value; the others are literals to
// character_walk.
bool char_symbol(char c) {
    switch (upper_ascii(c)) {
        case '9': case '#': case 'X': case 'A': case 'N': case '!': case 'L': case 'Y':
        case 5: case 6: case 7:
            return true;
        default:
            return false;
    }
}
bool logical_symbol(char c) {
    char u = upper_ascii(c);
    return u == 'L' || u == 'Y' || u == 5 || u == 7;
}
// Template characters that hold a digit. Point and comma are not among them, since
// numeric_template treats them separately and T counts at most one point.
bool numeric_symbol(char c) { return c == '9' || c == '#' || c == '$' || c == '*' || c == 7; }

// Left-justify, right-justify and centre move blanks across the text.
std::string left_justify(const std::string& s) {
    // The length stays the same, as in the other two: leading blanks move to the end. A blank text
    // comes back unchanged.
    std::size_t n = s.find_first_not_of(' ');
    if (n == std::string::npos || n == 0) return s;
    return s.substr(n) + std::string(n, ' ');
}
std::string right_justify(const std::string& s) {
    std::size_t last = s.find_last_not_of(' ');
    if (last == std::string::npos || last + 1 == s.size()) return s;
    std::size_t n = s.size() - last - 1;
    return std::string(n, ' ') + s.substr(0, last + 1);
}
std::string centre(const std::string& s) {
    std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return s;
    std::size_t last = s.find_last_not_of(' ');
    std::size_t blanks = s.size() - (last - first + 1);
    // An odd blank goes to the right: 3 blanks are split into 1 and 2.
    std::size_t lead = blanks / 2;
    return std::string(lead, ' ') + s.substr(first, last - first + 1) + std::string(blanks - lead, ' ');
}

// Walks the template and takes value characters at its symbols. With R, "5551234" through
// "999-9999" gives 555-1234; without R the literal replaces the value character at its position,
// which gives 555-234.
std::string character_walk(std::string_view value, const std::string& tmpl, bool logical) {
    const PictureFlags& f = language_state().picture_flags;
    std::string out;
    std::size_t vi = 0;
    const bool pad = f.B || f.I || f.J || f.N;
    for (char tc : tmpl) {
        if (vi >= value.size()) {
            if (pad) {
                out += ' ';
                continue;
            }
            break;
        }
        bool sym = logical ? logical_symbol(tc) : char_symbol(tc);
        if (!sym) {
            out += tc;
            if (!f.R) ++vi;
            continue;
        }
        char c = value[vi++];
        char u = upper_ascii(tc);
        // The flag converts each character taken from the value, the symbols ! and Y just the one
        // at their position.
        if (f.upper || u == '!' || u == 'Y') c = picture_upper(c);
        out += c;
    }
    if (f.J) out = right_justify(out);
    else if (f.I) out = centre(out);
    return out;
}

// Lines the digits up with the template's right end. For 1234.50 in "99,999.99", T is 5 + 2 + 1 =
// 8 and the digits take 7, so one leading position is filled and the rest gives " 1,234.50".
std::string numeric_template(const Value& v, const std::string& tmpl_in, PictureMode mode) {
    const PictureFlags& f = language_state().picture_flags;
    const Settings& st = settings();
    const bool out_mode = output_mode(mode);
    std::string tmpl = tmpl_in;
    // 1. Count the symbols.
    int P = 0, Q = 0, K = 0;
    // The first point splits the template; digit symbols after it count as decimals, and later
    // points count for nothing.
    bool after_point = false;
    for (char& c : tmpl) {
        c = upper_ascii(c);
        if (c == '.' && !after_point) {
            after_point = true;
            continue;
        }
        if (numeric_symbol(c)) {
            if (after_point) ++Q;
            else {
                ++P;
                if (c == '$') ++K;
            }
        }
    }
    const int T = P + Q + (Q > 0 ? 1 : 0);
    // 2. Nudge, sign and magnitude.
    double x = v.as_double();
    const bool zero = x == 0;
    double nudged = x + std::copysign(nudge_of(std::min(Q, 18)), x);
    const bool negative = x < 0;
    // Zero must stay exactly 0, since the nudge above has already moved it.
    double mag = std::fabs(zero ? 0.0 : nudged);
    // 3. The decimals written: the value's, but never fewer than the
    // template asks for (the digits shown are the value's own, not zeros
    // put in their place); under COMPATIBLE ON rounded at the template's.
    int d = v.decimals();
    // 2.678 with 3 decimals in "9.9" is written as 2.678 and cut to 2.6; with COMPATIBLE ON it is
    // rounded straight to 2.7.
    int write = st.compatible ? Q : std::max(d, Q);
    if (write > 18) write = 18;
    std::string digits = fixed_text(mag, write, st.point);
    // 4. Exactly Q decimals: extra digits are cut off.
    std::size_t pp = digits.find(st.point);
    int have = pp == std::string::npos ? 0 : int(digits.size() - pp - 1);
    if (have < Q) {
        if (pp == std::string::npos) digits += st.point;
        digits.append(std::size_t(Q - have), '0');
    } else if (have > Q) {
        digits.resize(digits.size() - std::size_t(have - Q));
        // With no decimals wanted, the cut leaves the point at the end, which goes too.
        if (Q == 0) digits.pop_back();
    }
    // 5. Sign.
    const bool minus = negative && !(out_mode && (f.paren || f.X)) && digits.find_first_of("123456789") != std::string::npos;
    // 6. Fit.
    if (int(digits.size()) + (minus ? 1 : 0) > T) {
        // The zero before the point is given up first: 0.50 in ".99" becomes .50. If the text and
        // its minus still do not fit, asterisks replace it.
        if (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
        if (int(digits.size()) + (minus ? 1 : 0) > T) digits.assign(digits.size(), '*');
    }
    int lead = T - int(digits.size());
    // Asterisks are as many as the characters they replace, so the surplus is cut here and lead is
    // never negative.
    if (lead < 0) {
        digits.erase(0, std::size_t(-lead));
        lead = 0;
    }
    // 7. Fill.
    char fill = f.L ? '0' : ' ';
    std::string out;
    std::vector<std::size_t> cand;
    // Collects the filled positions where a minus or floating dollar may go. With L just the first
    // is kept, so the sign stands before the zeros: -5 in "999" is "-05" with L and " -5" without.
    auto note = [&](std::size_t pos) {
        if (f.L && !cand.empty()) return;
        cand.push_back(pos);
    };
    std::size_t ti = 0, di = 0;
    // 8. Leading positions.
    while (lead > 0 && ti < tmpl.size()) {
        char c = tmpl[ti++];
        if (numeric_symbol(c)) {
            // A single $ prints where it stands; two or more float, and their positions are filled
            // like other digit positions.
            if (c == '$' && K == 1) {
                out += '$';
            } else if (c == '*') {
                // From the first * on, asterisks also replace the blanks or zeros of the later
                // fill positions and commas.
                out += '*';
                fill = '*';
            } else {
                note(out.size());
                out += fill;
            }
            --lead;
        } else if (c == ',') {
            // A comma ahead of the first digit would separate nothing, so it becomes fill and can
            // hold the sign. It uses up no lead, which counts digit symbols.
            note(out.size());
            out += fill;
        } else if (c == '.') {
            out += st.point;
        } else {
            out += c;
        }
    }
    // 9. Up to the first remaining symbol.
    while (ti < tmpl.size() && !numeric_symbol(tmpl[ti])) {
        char c = tmpl[ti++];
        if (c == ',') {
            note(out.size());
            out += fill;
        } else if (c == '.') {
            out += st.point;
        } else {
            out += c;
        }
        // The template has just written its own point, so the one in the digits is skipped; ".99"
        // with .50 would otherwise show it twice.
        if (di < digits.size() && digits[di] == st.point) ++di;
    }
    // 10. Floating sign and dollar.
    if (!cand.empty()) {
        std::size_t minus_at = std::string::npos;
        if (minus) {
            // The last candidate is the one nearest the digits, so the minus floats up to them.
            minus_at = cand.back();
            // With zero fill there is one candidate, and the dollar needs it; the minus moves one
            // to the right. -5 in "$$$9" with L gives "$-05".
            if (f.L && K > 1 && minus_at + 1 < out.size()) ++minus_at;
            out[minus_at] = '-';
        }
        if (K > 1) {
            // The dollar takes the place nearest the digits, or the nearest one left of the minus:
            // 5 in "$$$9" gives "  $5" and -5 gives " $-5".
            if (minus_at == std::string::npos) {
                out[cand.back()] = '$';
            } else {
                for (std::size_t i = cand.size(); i-- > 0;)
                    if (cand[i] < minus_at) {
                        out[cand[i]] = '$';
                        break;
                    }
            }
        }
    } else if (minus) {
        // No place for the sign in front: the digits lost one position to it.
    }
    // 11. The rest.
    bool any_digit = false;
    while (ti < tmpl.size()) {
        char c = tmpl[ti++];
        if (numeric_symbol(c)) {
            out += di < digits.size() ? digits[di++] : '0';
            any_digit = true;
            continue;
        }
        if (c == '.') out += st.point;
        else if (c == ',') out += any_digit ? st.separator : fill;
        else out += c;
        if (di < digits.size() && digits[di] == st.point) ++di;
    }
    // 12. Decorations.
    if (f.dollar) {
        // On the right the symbol lengthens the text. On the left it overwrites the blanks next to
        // the number, so the length holds; with too few blanks just the symbol's last characters
        // are shown.
        const std::string& cur = st.currency_symbol;
        if (!st.currency_left) {
            out += cur;
        } else {
            std::size_t blanks = out.find_first_not_of(' ');
            if (blanks == std::string::npos) blanks = out.size();
            if (blanks > 0) {
                std::string c = cur.size() > blanks ? cur.substr(cur.size() - blanks) : cur;
                out.replace(blanks - c.size(), c.size(), c);
            }
        }
    }
    // X and C mark the sign with a text after the number in the output modes. X also suppresses
    // the minus in step 5, so the sign is not shown twice.
    if (out_mode && f.X && negative) out += text(8, txt::kDebit);
    if (out_mode && f.C && !negative && !zero) out += text(8, txt::kCredit);
    // Tests the value itself, not the digits shown: 0.001 in "9.99" still prints as 0.00. The
    // blanks also cover the decorations added before.
    if (f.Z && zero) out.assign(out.size(), ' ');
    if (f.B) out = left_justify(out);
    else if (f.I) out = centre(out);
    // Values that are not negative get blanks in place of the parentheses, so both kinds have the
    // same length and line up.
    if (out_mode && f.paren) out = (negative ? "(" : " ") + out + (negative ? ")" : " ");
    return out;
}

}  // namespace

// A live reference to the shared flags, not a copy: the next parse_picture resets what it shows.
PictureFlags& picture_flags() { return language_state().picture_flags; }

namespace {
// The two lists are paired by position: a character found in `lower` becomes the one at the same
// place in `upper`, and others stay as they are. With an empty `upper` the ASCII rule applies.
char national_upper(const NationalCase& n, char c) {
    const std::string &upper = n.upper, &lower = n.lower;
    if (upper.empty()) return upper_ascii(c);
    std::size_t p = lower.find(c);
    return p != std::string::npos && p < upper.size() ? upper[p] : c;
}

NationalCase& national_case() {
    NationalCase& n = language_state().national_case;
    // Loaded at first use and kept while `loaded` is set, so texts that change afterwards have no
    // effect here.
    if (!n.loaded) {
        n.upper = text(0, txt::kNationalUpper);
        n.lower = text(0, txt::kNationalLower);
        for (int b = 0; b < 256; ++b) {
            const char c = char(b);
            // The function map converts ASCII letters by rule and consults the lists for the other
            // bytes; picture_upper goes by the lists for ASCII letters too once `upper` is filled.
            n.upper_function[b] = c >= 'a' && c <= 'z' ? char(c - 32) : c >= 'A' && c <= 'Z' ? c : national_upper(n, c);
        }
        n.loaded = true;
    }
    return n;
}
}  // namespace

char picture_upper(char c) { return national_upper(national_case(), c); }

// 256 entries indexed by byte value; a char that may be negative must be converted to unsigned
// char before indexing.
const char* upper_function_map() { return national_case().upper_function; }

// "@R 999-9999" sets R and returns "999-9999"; "@!" sets the upper-case flag and returns an empty
// template. Function letters work in either case and unknown ones are ignored.
std::string parse_picture(std::string_view picture) {
    // Reset before the early return, so a picture without @ does not inherit flags from the
    // previous one.
    language_state().picture_flags = PictureFlags{};
    if (picture.size() > kMaxPicture) picture = picture.substr(0, kMaxPicture);
    if (picture.empty() || picture[0] != '@') return std::string(picture);
    std::size_t i = 1;
    PictureFlags& f = language_state().picture_flags;
    auto number = [&]() {
        int n = 0;
        while (i < picture.size() && picture[i] >= '0' && picture[i] <= '9') {
            // Digits are still consumed past this limit, but n stays at 999999 or less and cannot
            // overflow.
            if (n < 100000) n = n * 10 + (picture[i] - '0');
            ++i;
        }
        return n;
    };
    while (i < picture.size() && picture[i] != ' ') {
        char c = upper_ascii(picture[i++]);
        switch (c) {
            case '!': f.upper = true; break;
            case '$': f.dollar = true; break;
            case '(': f.paren = true; break;
            case ';': f.semicolon = true; break;
            case '^': f.caret = true; break;
            case 'A': f.A = true; break;
            case 'B': f.B = true, f.I = f.J = false; break;
            case 'I': f.I = true, f.B = f.J = false; break;
            case 'J': f.J = true, f.B = f.I = false; break;
            case 'C': f.C = true; break;
            case 'D': f.D = true; break;
            case 'E': f.E = true; break;
            case 'K': f.K = true; break;
            case 'L': f.L = true; break;
            case 'M': f.M = true; break;
            case 'N': f.N = true; break;
            case 'R': f.R = true; break;
            case 'T': f.T = true; break;
            case 'X': f.X = true; break;
            case 'Z': f.Z = true; break;
            case 'H': f.H = true, f.h_n = number(); break;
            case 'S': f.S = true, f.s_n = std::min(number(), 255); break;
            case 'V': f.V = true, f.v_n = std::min(number(), 256); break;
            default: break;
        }
    }
    if (i < picture.size()) ++i;  // the blank after the function part
    // With R, further blanks belong to the template as literals; otherwise they are skipped.
    if (!f.R)
        while (i < picture.size() && picture[i] == ' ') ++i;
    return std::string(picture.substr(i));
}

std::string format_picture(const Value& v_in, std::string_view picture, PictureMode mode) {
    Value v = v_in;
    if (v.type() == Type::I) v.set_number(v.int_value(), v.width(), 0);
    if (v.type() == Type::H && v.length() > kMaxPicture) v.bytes().resize(kMaxPicture);
    std::string tmpl = parse_picture(picture);
    PictureFlags& f = language_state().picture_flags;
    const Class cls = class_of(v.type());
    // In an edit buffer the flags that blank or shift text are off, so characters stay at their
    // template positions.
    if (mode == PictureMode::EditBuffer) f.Z = f.J = f.B = f.I = false;
    if (cls != Class::Character) f.s_n = 0, f.S = cls == Class::Character && f.S;
    const bool out_mode = output_mode(mode);
    // 2. Default templates.
    if (tmpl.empty()) {
        switch (cls) {
            case Class::Character: {
                std::size_t n = v.length();
                if (mode == PictureMode::BandOutput && f.V) n = std::min<std::size_t>(n, std::size_t(f.v_n));
                tmpl.assign(n, 'X');
                break;
            }
            case Class::Numeric: {
                int w = v.width(), d = v.decimals();
                // The exponent form ignores the template; it just must not stay empty.
                if (f.caret) {
                    tmpl.assign(std::size_t(std::max(w, 1)), 'X');
                    break;
                }
                // Makes room for the currency symbol in the blanks before the number: with 2
                // decimals the width is at least 13.
                if (out_mode && f.dollar) w = std::max(w, 10 + d + (d > 0 ? 1 : 0));
                tmpl.assign(std::size_t(std::max(w, 1)), '#');
                // Width 8 with 2 decimals puts the point at index 5: "#####.##".
                if (d > 0 && w - d >= 1) tmpl[std::size_t(w - d - 1)] = '.';
                break;
            }
            case Class::Logical:
                tmpl = text(8, txt::kLogicalTemplate);
                break;
            default:
                break;
        }
    }
    // 3. and 4. Templates that the type or E and D fix.
    if (cls == Class::Date) tmpl = date_template();
    if (cls == Class::Memo || cls == Class::Picture) tmpl.assign(4, char(7));
    // E and D replace even a template given in the picture, whatever the type; D comes second and
    // wins over E.
    if (f.E) tmpl = settings().century ? "99/99/9999" : "99/99/99";
    if (f.D) tmpl = date_template();

    std::string out;
    switch (cls) {
        case Class::Character: {
            // M returns the text as it is, without the template.
            if (f.M) return std::string(v.text());
            std::string_view s = v.text();
            if (f.T) {
                std::size_t a = s.find_first_not_of(' ');
                if (a == std::string_view::npos) s = {};
                else s = s.substr(a, s.find_last_not_of(' ') - a + 1);
            }
            out = character_walk(s, tmpl, false);
            break;
        }
        case Class::Logical: {
            bool yes = !tmpl.empty() && upper_ascii(tmpl[0]) == 'Y';
            std::string value = text(8, yes ? (v.truth() ? txt::kYes : txt::kNo) : (v.truth() ? txt::kTrue : txt::kFalse));
            // Forces literals not to consume characters of the value, whatever the picture said;
            // the flag stays set in the shared state.
            f.R = true;
            out = character_walk(value, tmpl, true);
            break;
        }
        case Class::Date: {
            const Settings& st = settings();
            int32_t j = int32_t(v.day());
            if (f.E) out = date_text(j, DateFormat::British, st.century, st.mark);
            else out = date_text(j);
            f.E = false;  // used once by the conversion
            break;
        }
        case Class::Memo:
        case Class::Picture: {
            out = text(8, cls == Class::Memo ? txt::kMemo : txt::kPict);
            bool filled = cls == Class::Memo ? v.memo_length() > 0 : v.length() > 0;
            // A capital first letter tells a filled memo or picture from an empty one.
            if (filled && !out.empty()) out[0] = picture_upper(out[0]);
            break;
        }
        case Class::Numeric:
            if (f.caret) {
                // The width is held to 10..20: a narrow value is widened to 10, a wide one limited
                // to 20.
                int w = std::min(std::max(v.width(), 10), 20);
                out = exponent_text(v.as_double(), w, settings().point);
            } else {
                out = numeric_template(v, tmpl, mode);
            }
            break;
    }
    // E on a value that is not a date changes no later conversion.
    if (cls != Class::Date) f.E = false;
    return out;
}

std::string transform(const Value& v_in, std::string_view picture) {
    Value v = v_in;
    if (v.type() == Type::I) v.set_number(v.int_value(), v.width(), 0);
    const Settings& st = settings();
    if (v.type() == Type::N && !st.compatible) {
        int D = st.decimals;
        // Width 5 with 2 configured decimals becomes 10 + 2 + 1 = 13, which also sizes the default
        // template.
        v.set_number(v.real(), std::max(v.width(), 10) + D + (D > 0 ? 1 : 0), D);
    }
    return format_picture(v, picture, PictureMode::Output);
}

// Relies on the flags of the last parsed picture: E makes the text read in British order,
// otherwise the configured format applies. Clearing E and D afterwards keeps them from affecting
// the next read.
int32_t read_edited_date(std::string_view s) {
    PictureFlags& f = language_state().picture_flags;
    int32_t j = parse_date(s, f.E ? DateFormat::British : settings().date);
    f.E = f.D = false;
    return j;
}

}  // namespace tarnic::expr
