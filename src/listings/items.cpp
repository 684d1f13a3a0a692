#include "listings/items.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "expr/dates.h"
#include "expr/evaluator.h"
#include "expr/texts.h"
#include "language/clause_codes.h"
#include "expr/value_display.h"
#include "language/clauses.h"
#include "language/dispatch.h"
#include "language/errors.h"
#include "language/module.h"
#include "listings/output.h"
#include "listings/memory_objects.h"
#include "listings/screenful.h"
#include "listings/position_functions.h"
#include "platform/bytes.h"
#include "platform/input.h"
#include "startup/settings.h"

namespace tarnic::listings {

namespace {

// The bytes the item sub-clauses begin with.
constexpr uint8_t kFunctionByte = clause::byte_of(clause::FUNCTION),
                  kPictureByte = clause::byte_of(clause::PICTURE), kAtByte = clause::byte_of(clause::AT),
                  kStyleByte = clause::byte_of(clause::STYLE), kCommaByte = 7;

// One evaluated item with its place on the line. It outlives its first line, since continuation
// lines take more of `text` from `pos` and also need `column` and `width`. left() is false for an
// item written on one line, whose `text` stays empty.
struct Item {
    expr::Value value;
    int column = 0;
    bool at = false;
    bool semicolon = false;
    bool has_picture = false;
    std::string picture;
    int width = 0;  // 0: written on one line
    std::string text;  // a column value's text
    std::size_t pos = 0;
    bool left() const { return width > 0 && pos < text.size(); }
};

// Measures the expression before evaluating it; a length of 0 means there is no usable code at p,
// and an error is raised instead of evaluating.
expr::Value evaluate_at(const uint8_t* p, const uint8_t* end) {
    std::size_t n = expression_code_length(p, end);
    if (n == 0) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
    std::size_t pos = 0;
    return expr::evaluator().evaluate(p, n, pos);
}

// A value that is not a string gives an empty text, so a numeric FUNCTION or PICTURE counts as
// present but empty and raises nothing here.
std::string string_of(const expr::Value& v) {
    if (v.is_string()) return std::string(v.text());
    return std::string();
}

// Prefers the installed formatter and falls back to the default display when none is set.
std::string plain(const expr::Value& v) {
    return expr::value_formatter().plain ? expr::value_formatter().plain(v) : expr::default_plain_display(v);
}

// Takes the next line of at most w characters of a column value.
std::string next_line(Item& it) {
    // Blanks wait in `held` until a character after them fits, so blanks before a break or at the
    // end of the text are dropped, while those between words on one line are kept.
    std::string line, held;
    std::size_t break_pos = std::string::npos;  // text position after the last held blank
    std::size_t break_len = 0;                  // line length before that blank
    const std::string& t = it.text;
    while (it.pos < t.size()) {
        unsigned char c = static_cast<unsigned char>(t[it.pos]);
        // The line end is consumed here, so the next call starts behind it. Two in a row give an
        // empty line.
        if (c == '\r' || (it.semicolon && c == ';')) {
            ++it.pos;
            break;
        }
        // These bytes are skipped and take no width; CR LF therefore ends one line, not two.
        if (c == '\n' || c == 0x8D) {
            ++it.pos;
            continue;
        }
        if (c == ' ') {
            // Blanks at the start of a line are no place to break, as nothing stands before them.
            if (!line.empty()) {
                break_pos = it.pos + 1;
                break_len = line.size();
            }
            held += ' ';
            ++it.pos;
            continue;
        }
        // Counts the line, the waiting blanks and this character. With width 8, "alpha beta" grows
        // to "alpha be"; the "t" would be the ninth, so the line goes back to length 5 and pos to
        // 6. This call gives "alpha" and the next one "beta".
        if (static_cast<int>(line.size() + held.size() + 1) > it.width) {
            if (break_pos != std::string::npos) {
                line.resize(break_len);
                it.pos = break_pos;
            }
            // else a word without a blank before it is cut at w characters
            return line;
        }
        line += held;
        held.clear();
        line += static_cast<char>(c);
        ++it.pos;
    }
    return line;
}

// Moving never goes back: when the line is already past the column, the text follows what is
// there.
void write_at(Item& it, std::string_view s) {
    output_move_to(it.column);
    output_write(s);
}

// The picture is applied to each line on its own, not to the whole value, and padding is measured
// on the result. The last item gets no padding, so no blanks trail at the end of the line.
void write_column_line(Item& it, bool last, bool pad) {
    std::string line = next_line(it);
    if (it.has_picture && expr::value_formatter().picture) line = expr::value_formatter().picture(expr::Value::string(line), it.picture);
    if (pad && !last && static_cast<int>(line.size()) < it.width) line.append(it.width - line.size(), ' ');
    write_at(it, line);
}

}  // namespace

void write_items(const uint8_t* items, std::size_t length, int start_column, bool listing) {
    const uint8_t* p = items;
    const uint8_t* end = items + length;
    std::vector<Item> list;
    int col = start_column;
    const Settings& set = settings();
    // A setting of 0 stands for a width of 50.
    int memowidth = set.memowidth ? set.memowidth : 50;
    // Items behind this index need nothing on continuation lines; npos means that no item is
    // wrapped.
    std::size_t last_column_item = std::string::npos;
    // Must run before the item's column is taken from `col`, so that the blank is counted in it.
    auto separator = [&](std::size_t index) {
        if (index > 0 && (set.space || listing)) {
            output_write(" ");
            ++col;
        }
    };
    while (p < end && *p == kExprStart) {
        // Checked before evaluating, so item 128 raises the error after the first 127 have already
        // been written.
        if (list.size() >= static_cast<std::size_t>(kMaxItems)) raise_error(err::INSUFFICIENT_STACK_SPACE);
        Item it;
        it.value = evaluate_at(p, end);
        p += expression_code_length(p, end);
        std::string function, picture;
        bool has_function = false, has_pic = false;
        // The sub-clauses may come in any order, and a repeated one replaces the earlier value. A
        // STYLE expression is consumed like the others so that p ends on the comma or the next
        // item.
        while (p < end && (*p == kFunctionByte || *p == kPictureByte || *p == kAtByte || *p == kStyleByte)) {
            uint8_t which = *p++;
            expr::Value v = evaluate_at(p, end);
            p += expression_code_length(p, end);
            if (which == kFunctionByte) function = string_of(v), has_function = true;
            else if (which == kPictureByte) picture = string_of(v), has_pic = true;
            else if (which == kAtByte) {
                it.at = true;
                // The fraction is cut off: 12.9 gives column 12.
                it.column = static_cast<int>(v.as_double());
            }
        }
        // Both are joined into one picture: function "V20" with picture "XXX" becomes "@V20 XXX".
        if (has_function) it.picture = "@" + function + (has_pic ? " " + picture : "");
        else if (has_pic) it.picture = picture;
        // In a listing this is false, which also turns off the width and semicolon functions
        // below; a memo then keeps the memo width.
        it.has_picture = (has_function || has_pic) && !listing;
        std::size_t index = list.size();
        separator(index);
        if (!it.at) it.column = col;
        using T = expr::Type;
        bool memo = it.value.type() == T::M;
        // Has to come before the text is taken for wrapping further down.
        if (memo) expr::name_resolver().read_memo(it.value);
        // A long string is wrapped like a memo: 254 characters still go on one line, 255 do not.
        if (memo || (it.value.is_string() && it.value.length() > 254)) it.width = memowidth;
        if ((memo || it.value.type() == T::H) && it.has_picture) {
            std::string_view fn = it.picture[0] == '@' ? std::string_view(it.picture).substr(1) : "";
            // Only the function part counts, up to the first blank: "@V20 XXX" leaves "V20".
            // Without a leading "@", or with an empty picture, fn is empty.
            fn = fn.substr(0, fn.find(' '));
            for (std::size_t i = 0; i < fn.size(); ++i) {
                char c = fn[i];
                // V with digits sets the column width, so "V20;" gives width 20 and breaks at
                // semicolons. V alone or V0 leaves the width as it was.
                if (c == 'V' || c == 'v') {
                    int n = 0;
                    while (i + 1 < fn.size() && fn[i + 1] >= '0' && fn[i + 1] <= '9') n = n * 10 + (fn[++i] - '0');
                    if (n > 0) it.width = n;
                } else if (c == ';') {
                    it.semicolon = true;
                    // A semicolon needs a column to break in, so an item without one gets the memo
                    // width; a V behind it still replaces that.
                    if (it.width == 0) it.width = memowidth;
                }
            }
        }
        if (it.width > 0) {
            it.text = std::string(it.value.text());
            last_column_item = index;
        }
        list.push_back(std::move(it));
        // Refers into the vector, so it holds only until the next push_back, which comes in the
        // next round.
        Item& cur = list.back();
        // Without a comma behind it the item is the last one, and its column is not filled up with
        // blanks.
        bool last = !(p < end && *p == kCommaByte);
        if (cur.width == 0) {
            // A value of type P is shown plain even when it has a picture.
            std::string s = cur.has_picture && expr::value_formatter().picture && cur.value.type() != T::P
                                ? expr::value_formatter().picture(cur.value, cur.picture)
                                : plain(cur.value);
            write_at(cur, s);
            col = cur.column + static_cast<int>(s.size());
        } else {
            write_column_line(cur, last, true);
            // The next item starts behind the full column however short the text is: column 10 and
            // width 20 give 30, before any separating blank.
            col = cur.column + (last ? 0 : cur.width);
            if (last) col = output_column();
        }
        if (p < end && *p == kCommaByte) ++p;
    }
    // Continuation lines while a column value has text left.
    auto any_left = [&] {
        for (const Item& it : list)
            if (it.left()) return true;
        return false;
    };
    // Each round writes one more line of every column value that has text left, and ends when all
    // are used up.
    while (last_column_item != std::string::npos && any_left()) {
        output_new_line();
        col = 0;
        // Items up to the last wrapped one are gone through again, with blanks for those that have
        // nothing more to show, so that the columns stay in line.
        for (std::size_t i = 0; i <= last_column_item; ++i) {
            Item& it = list[i];
            // The blank is written but not counted, as each item already knows its column from the
            // first line.
            if (i > 0 && (set.space || listing)) output_write(" ");
            bool last = i == last_column_item;
            if (it.width > 0) {
                if (it.left()) write_column_line(it, last, !it.at);
                else if (!last) write_at(it, std::string(static_cast<std::size_t>(it.width), ' '));
            } else {
                std::string s = plain(it.value);
                write_at(it, std::string(s.size(), ' '));
            }
        }
    }
}

// Copies plain bytes, a lone "}" included, and replaces each brace group by one byte. `out` is
// cleared first and holds a partial result when the answer is false, so use it only after true.
bool printer_codes(std::string_view text, std::string& out) {
    // The byte of each control-character name of group 23, by index:
    // CTRL-@ .. CTRL-_, DEL, NULL, BELL, BACKSPACE, TAB, LINEFEED, RETURN,
    // ESC, DELETE, ESCAPE.
    static constexpr uint8_t kCodes[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                         14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
                                         28, 29, 30, 31, 127, 0, 7, 8, 9, 10, 13, 27, 127, 27};
    // The names of this group and kCodes are matched by index; a change in the order of one needs
    // the same change in the other.
    constexpr unsigned kControlNameGroup = 23;
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '{') {
            out += c;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '}') {  // {}
            out += '}';
            ++i;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '{') {  // {{}
            if (i + 2 < text.size() && text[i + 2] == '}') {
                out += '{';
                i += 2;
                continue;
            }
            // Two opening braces are valid only as the start of "{{}".
            return false;
        }
        std::size_t close = text.find('}', i + 1);
        if (close == std::string_view::npos) return false;
        std::string name(text.substr(i + 1, close - i - 1));
        if (name.size() >= 255) return false;
        // Upper case makes {esc} and {ESC} the same name.
        for (char& ch : name) ch = platform::upper_ascii(ch);
        int code = -1;
        // A name that begins with a digit must be a decimal number up to 255: {27} is one byte of
        // value 27, while {256} and {1A} are malformed. Stopping above 255 also keeps `code` from
        // overflowing.
        if (!name.empty() && name[0] >= '0' && name[0] <= '9') {
            code = 0;
            for (char d : name) {
                if (d < '0' || d > '9') return false;
                code = code * 10 + (d - '0');
                if (code > 255) return false;
            }
        } else {
            for (unsigned k = 0; k < sizeof kCodes && code < 0; ++k)
                if (name == expr::text(kControlNameGroup, k)) code = kCodes[k];
        }
        // Still -1 when no name matched, as for an empty {name} or an unknown one.
        if (code < 0) return false;
        out += static_cast<char>(code);
        i = close;
    }
    return true;
}

namespace {

void print(const uint8_t* line, bool new_line) {
    ClauseReader r(line);
    if (new_line) output_new_line();
    int start = output_column();
    if (r.has(0)) write_items(r.clause(0), r.length(0), start, false);
}

void print_raw(const uint8_t* line) {
    ClauseReader r(line);
    const uint8_t* e = r.expression(0);
    expr::Value v = evaluate_at(e, e + r.length(0));
    if (!v.is_string()) raise_error(err::NOT_CHARACTER_EXPRESSION);
    std::string bytes;
    // The whole text is decoded before a byte is sent, so a malformed one prints nothing.
    if (!printer_codes(v.text(), bytes)) raise_error(err::SYNTAX_ERROR);
    Settings& s = settings();
    bool saved = s.printer_in_force;
    // Makes the printer active for this one write even when it is off. Going to the sink directly
    // also leaves tabs as they are and the page accounting untouched.
    s.printer_in_force = true;
    if (OutputSink* printer = output_sink(Stream::Printer)) printer->write(bytes);
    s.printer_in_force = saved;
}

}  // namespace

// Built at the first call; later calls return the same object. The hooks are set by `start`, not
// by building the module.
const Module& output_module() {
    static const Module m = [] {
        Module m;
        m.name = "output";
        m.verbs = {
            {verb::QUESTION, [](const uint8_t* l) { print(l, true); }},
            {verb::DOUBLE_QUESTION, [](const uint8_t* l) { print(l, false); }},
            {verb::TRIPLE_QUESTION, print_raw},
        };
        m.functions = position_functions();
        // Whatever waits for a key shows the output first.
        m.start = [] {
            platform::input().set_wait_hook([] { output_flush(); });
            interp::set_pause_step(&screenful_pause);
            interp::set_memory_objects_text(&memory_objects_listing);
        };
        return m;
    }();
    return m;
}

void install_output_commands() { install_module(output_module()); }

}  // namespace tarnic::listings
