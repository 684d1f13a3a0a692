/*
 * Turns compiled expression code back into source text. A forward scan records where each item
 * starts, then the text is built backwards from the last item, since operands come before their
 * operator in the code. Each operator or call takes its operands off the end of the recorded list
 * by recursion and puts their texts in front of what it has so far. One code offset can be marked,
 * and its position in the growing text is carried along to the result.
 */
#include "expr/lister.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "expr/dates.h"
#include "expr/evaluator.h"
#include "expr/function_texts.h"
#include "expr/functions.h"
#include "expr/opcodes.h"
#include "platform/bytes.h"
#include "startup/settings.h"

namespace tarnic::expr {
namespace {

// Items beyond this count are not listed (the text would be far beyond
// what any listing shows, and the recursion stays bounded).
constexpr std::size_t kMaxItems = 4096;

// A part of the listing and the position in it of the marked item, -1 when it holds none. Text
// grows only at the front, so an existing mark moves right by the length added: "b" marked at 0
// becomes "+b" at 1 and "a+b" at 2.
struct Piece {
    std::string text;
    int mark = -1;
    void prepend(const Piece& p) {
        if (mark >= 0) mark += int(p.text.size());
        if (p.mark >= 0) mark = p.mark;
        text.insert(0, p.text);
    }
    void prepend(const std::string& s) {
        if (mark >= 0) mark += int(s.size());
        text.insert(0, s);
    }
};

// Works on `items` as a stack that list_expression fills in code order. Taking an item removes it
// together with the operands it uses, so the next one on top belongs to the operand further left.
class Lister {
public:
    Lister(const uint8_t* code, long mark) : code_(code), mark_(mark) {}
    std::vector<std::size_t> items;

    // An empty stack gives an empty piece, so code that ends early still lists as far as it goes.
    Piece item() {
        if (items.empty()) return {};
        std::size_t at = items.back();
        items.pop_back();
        Piece p = item_at(at);
        return p;
    }

private:
    uint8_t op(std::size_t at) const { return code_[at]; }
    uint16_t u16(std::size_t at) const { return platform::get16(code_ + at); }
    int32_t i32(std::size_t at) const { return int32_t(platform::get32(code_ + at)); }
    double f64(std::size_t at) const { return platform::get_double(code_ + at); }
    bool top_is(uint8_t o) const { return !items.empty() && op(items.back()) == o; }

    Piece leaf(std::size_t at, std::string s) {
        Piece p;
        p.text = std::move(s);
        if (long(at) == mark_) p.mark = 0;
        return p;
    }

    // Picks the first delimiter that the text does not contain, double quotes before single ones;
    // a text with both kinds goes in brackets.
    static std::string quoted(std::string_view s) {
        if (s.find('"') == std::string_view::npos) return "\"" + std::string(s) + "\"";
        if (s.find('\'') == std::string_view::npos) return "'" + std::string(s) + "'";
        return "[" + std::string(s) + "]";
    }

    // Arguments come off last to first until the open-frame item that starts the call. For
    // LEFT(a,3) the text grows as ")", "3)", ",3)", "a,3)" and "LEFT(a,3)". A nested call removes
    // its own open-frame item, so the loop stops at the right one. A mark on the call points to
    // the start of its name.
    Piece call(std::size_t at, const std::string& name) {
        Piece p;
        p.text = ")";
        if (!top_is(kXOpenFrame) && !items.empty()) {
            p.prepend(item());
            while (!items.empty() && !top_is(kXOpenFrame)) {
                // These items stand between arguments and have no text; taken as an argument, one
                // would add a comma too many.
                if (top_is(kXIifSkip) || top_is(kXSkip)) {
                    items.pop_back();
                    continue;
                }
                p.prepend(std::string(","));
                p.prepend(item());
            }
        }
        if (top_is(kXOpenFrame)) items.pop_back();
        p.prepend(name + "(");
        if (long(at) == mark_) p.mark = 0;
        return p;
    }

    Piece item_at(std::size_t at) {
        uint8_t o = op(at);
        switch (o) {
            case kXUInt8: return leaf(at, std::to_string(code_[at + 2]));
            case kXInt16: return leaf(at, std::to_string(int16_t(u16(at + 2))));
            case kXInt32: return leaf(at, std::to_string(i32(at + 2)));
            case kXReal: return leaf(at, real_constant_text(f64(at + 3), code_[at + 2]));
            // Written with the date format and mark now in the settings, so the same code can list
            // differently after they change.
            case kXDate: {
                double j = f64(at + 1);
                const Settings& s = settings();
                return leaf(at, function_group_text(kTextOpenBrace) +
                                    date_text(int32_t(j), s.date, true, s.mark) +
                                    function_group_text(kTextCloseBrace));
            }
            case kXString:
                return leaf(at, quoted(std::string_view(reinterpret_cast<const char*>(code_ + at + 3), u16(at + 1))));
            // A qualifier precedes its name in the code and so is on top once the name is taken
            // off. Area 1 gives 0x41, listed as "A.". Adding it shifts the mark, which stays on
            // the name itself.
            case kXName: {
                Piece p = leaf(at, name_resolver().name_text(u16(at + 1)));
                if (top_is(kXAreaName)) {
                    std::size_t a = items.back();
                    items.pop_back();
                    p.prepend(std::string(1, char(code_[a + 1] + 0x40)) + ".");
                } else if (top_is(kXAliasField)) {
                    std::size_t a = items.back();
                    items.pop_back();
                    p.prepend(name_resolver().name_text(u16(a + 1)) + ".");
                }
                return p;
            }
            case kXAreaName: return leaf(at, std::string(1, char(code_[at + 1] + 0x40)) + ".");
            case kXAliasField: return leaf(at, name_resolver().name_text(u16(at + 1)) + ".");
            case kXCall: return call(at, name_resolver().name_text(u16(at + 1)));
            // Without text of their own, these give way to the item before them.
            case kXAndSkip: case kXOrSkip: case kXIifSkip: case kXSkip: return item();
            case kXColumn: case kXRow: return leaf(at, "$");
            case kXTrue: return leaf(at, function_name(kOpTrue));
            case kXFalse: return leaf(at, function_name(kOpFalse));
            case kXNegate: {
                Piece p = item();
                p.prepend(leaf(at, "-"));
                return p;
            }
            case kXNot: {
                Piece p = item();
                p.prepend(leaf(at, function_name(kOpNot)));
                return p;
            }
            // Parentheses are items in the code, so the listing never has to work out precedence.
            case kXParen: {
                Piece p = item();
                p.text.push_back(')');
                p.prepend(leaf(at, "("));
                return p;
            }
            case kXContains: case kXTimes: case kXPower: case kXPlus: case kXMinus: case kXAnd: case kXOr:
            case kXDivide: case kXLess: case kXLessEqual: case kXNotEqual: case kXEqual: case kXGreater:
            case kXGreaterEqual: case kXExactEqual: {
                // The opcodes of the binary operators are their token codes.
                Piece p = item();
                // The skip item lies between the two operands: the right one is already taken, the
                // left one is below it.
                if (top_is(kXAndSkip) || top_is(kXOrSkip)) items.pop_back();
                p.prepend(leaf(at, function_name(o)));
                p.prepend(item());
                return p;
            }
            case kXExtended: return builtin(at, kFirstExtendedCode + code_[at + 1]);
            case kXOpenFrame: return {};
            default:
                if (o >= kXFirstFunction && o <= kXLastFunction) return builtin(at, o);
                return leaf(at, std::string());  // 0xEC, 0xED, 0xEF and the SQL-only forms
        }
    }

    Piece builtin(std::size_t at, int code) {
        if (!function_arity(code).known) return leaf(at, std::string());
        return call(at, function_name(code));
    }

    const uint8_t* code_;
    long mark_;
};

}  // namespace

// Gives the shortest form, from the stored number of decimals up, that reads back as the same
// double, as far as kMaxDecimals allows: 2.5 stored with 0 decimals fails as "2" and lists as
// "2.5". From 1e19 on the exponent form is used, where 18 significant digits are enough for any
// double.
std::string real_constant_text(double v, int decimals) {
    char buf[400];
    if (!std::isfinite(v)) return "0";
    if (std::fabs(v) >= 1e19) {
        for (int p = 0; p <= 17; ++p) {
            std::snprintf(buf, sizeof buf, "%.*E", p, v);
            if (std::strtod(buf, nullptr) == v) break;
        }
        // The exponent is written with at most three digits.
        std::string s(buf);
        std::size_t e = s.find('E');
        if (e != std::string::npos && e + 2 < s.size()) {
            std::size_t d = e + 2;
            while (d + 1 < s.size() && s[d] == '0') s.erase(d, 1);
        }
        return s;
    }
    int d = std::max(0, std::min(decimals, kMaxDecimals));
    for (;; ++d) {
        std::snprintf(buf, sizeof buf, "%.*f", d, v);
        if (d >= kMaxDecimals || std::strtod(buf, nullptr) == v) break;
    }
    return buf;
}

// Without kXBegin at `pos` the result is empty and `pos` stays put. Otherwise `pos` ends just
// behind kXEnd, or at `size` when the scan finds no end, and the items collected until then are
// still listed.
ListResult list_expression(const uint8_t* code, std::size_t size, std::size_t& pos, long mark) {
    ListResult r;
    if (pos >= size || code[pos] != kXBegin) return r;
    Lister l(code, mark);
    std::size_t p = pos + 1;
    bool ended = false;
    while (p < size) {
        uint8_t o = code[p];
        if (o == kXEnd) {
            ended = true;
            ++p;
            break;
        }
        std::size_t n = item_size(code, p, size);
        // A size of 0 would leave p where it is and the loop would never finish.
        if (n == 0) break;
        // These four yield no text and must stay off the stack, or an operator would take one as
        // its operand.
        if (o != kXUdfVariable && o != kXByReference && o != kXAdjustDecimals && o != kXArrayArgument) {
            if (l.items.size() >= kMaxItems) {
                // Too long to list: move on to the end without text.
                while (p < size && code[p] != kXEnd) {
                    std::size_t k = item_size(code, p, size);
                    p += k ? k : 1;
                }
                pos = p < size ? p + 1 : size;
                return r;
            }
            l.items.push_back(p);
        }
        p += n;
    }
    pos = ended ? p : size;
    Piece text = l.item();
    r.text = std::move(text.text);
    r.marked = text.mark;
    return r;
}

std::string list_expression(const std::vector<uint8_t>& code) {
    std::size_t pos = 0;
    return list_expression(code.data(), code.size(), pos).text;
}

// The buffer needs room for kListTextMax characters and the closing zero. A longer text is cut,
// yet `pos` still moves past the whole expression; the returned length leaves out the zero.
std::size_t list_expression(const uint8_t* code, std::size_t size, std::size_t& pos, char* buffer) {
    ListResult r = list_expression(code, size, pos);
    std::size_t n = std::min(r.text.size(), kListTextMax);
    std::memcpy(buffer, r.text.data(), n);
    buffer[n] = 0;
    return n;
}

}  // namespace tarnic::expr
