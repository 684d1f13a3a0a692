/*
 * Carries out the SET command in two stages and answers the SET() function. At compile time
 * parse_set_arguments turns the words after a SET keyword into marker bytes, texts and compiled
 * expressions; at run time set_command decodes those bytes into a list of arguments, and run
 * passes the list to the flag table or to the keyword's own handler. Handlers check the arguments,
 * write the shared Settings, and tell the screen, the hooks or a registered keyword owner where
 * more has to happen. set_function reads the same Settings back. Keyword owners, screen and hooks
 * all live in the language state.
 */
#include "language/set_command.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "expr/dates.h"
#include "expr/evaluator.h"
#include "expr/texts.h"
#include "language/clause_codes.h"
#include "language/clauses.h"
#include "language/compiler.h"
#include "language/dispatch.h"
#include "language/errors.h"
#include "language/keywords.h"
#include "language/language_state.h"
#include "language/set_codes.h"
#include "language/verbs.h"
#include "platform/bytes.h"
#include "language/module.h"

namespace tarnic {

namespace {

// One-byte markers in the compiled arguments. ON, OFF and TO reuse the clause codes; kArgWord is
// followed by a second byte, the number of the word in the keyword's own list. The parser,
// set_arguments_length and read_args must agree on this set, as the latter two refuse a byte they
// don't know.
constexpr uint8_t kArgOn = clause::byte_of(clause::ON), kArgOff = clause::byte_of(clause::OFF),
                  kArgTo = clause::byte_of(clause::TO), kArgComma = 0x07, kArgWord = 0xF9;

// How the compiler reads a keyword's arguments.
struct Syntax {
    // Compared with the keyword byte that the compiler wrote just before the arguments.
    uint8_t code;
    const char* words;       // the keyword's own words, blank-separated (numbered from 0)
    const char* name_after;  // words after which a name is read ("TO", "^" at the start)
    bool raw;                // after ON/OFF/TO the rest of the line is kept as text
};

// Word order is part of the compiled format: the handlers test words by number, so "SCREEN PRINTER
// FILE" must keep 0, 1 and 2 for set_device. Inserting or reordering words would change the
// meaning of lines already compiled. A keyword without a row here has no words, no names and no
// raw text, so apart from ON, OFF, TO and commas its arguments are expressions.
const Syntax kSyntax[] = {
    {set_keyword::ALTERNATE, "ADDITIVE", "TO", false},
    {set_keyword::CARRY, "ADDITIVE", "", true},
    {set_keyword::CATALOG, "", "TO", false},
    {set_keyword::COLOR, "", "", true},
    {set_keyword::BORDER, "", "", true},
    {set_keyword::CURRENCY, "LEFT RIGHT", "", false},
    {set_keyword::DATE, "", "^ TO", false},
    {set_keyword::DEFAULT, "", "TO", false},
    {set_keyword::DELIMITERS, "DEFAULT", "", false},
    {set_keyword::DEVICE, "SCREEN PRINTER FILE", "FILE", false},
    {set_keyword::DISPLAY, "", "TO", false},
    {set_keyword::FIELDS, "", "", true},
    {set_keyword::FILTER, "", "", true},
    {set_keyword::FORMAT, "", "TO", false},
    {set_keyword::HELP, "", "TO", false},
    {set_keyword::HELPFILTER, "AUTOMATIC", "", false},
    {set_keyword::INDEXES, "", "", true},
    {set_keyword::LIBRARY, "ADDITIVE", "TO ,", false},
    {set_keyword::MACKEY, "", "", true},
    {set_keyword::MARK, "OF MENU POPUP BAR PAD", "MENU POPUP PAD", false},
    {set_keyword::MESSAGES, "LEFT CENTER RIGHT", "", false},
    {set_keyword::ORDER, "", "", true},
    {set_keyword::PATH, "", "", true},
    {set_keyword::PRINTER, "ADDITIVE", "TO", false},
    {set_keyword::PROCEDURE, "", "TO", false},
    {set_keyword::RELATION, "", "", true},
    {set_keyword::RESOURCE, "", "TO", false},
    {set_keyword::SKIP, "", "", true},
    {set_keyword::SYSMENUS, "AUTOMATIC DEFAULT", "", false},
    {set_keyword::TEXTMERGE, "SHOW NOSHOW WINDOW DELIMITERS ADDITIVE", "TO WINDOW", false},
    {set_keyword::VIEW, "", "TO", false},
    {set_keyword::WINDOWS, "OF MEMO", "TO", false},
    {set_keyword::UDFPARMS, "VALUE REFERENCE", "", false},
};

// Null is an ordinary result, for a keyword with no row; the parser then works with empty word
// lists.
const Syntax* syntax_of(uint8_t code) {
    for (const Syntax& s : kSyntax)
        if (s.code == code) return &s;
    return nullptr;
}

// The number of `word` (upper case, abbreviated to 4 or more letters) in
// a blank-separated list, -1 when absent.
int word_number(const char* list, std::string_view word) {
    // The first word that matches wins, so a word's place in the list decides both its number and
    // who gets an abbreviation that fits two words.
    if (!list || word.empty()) return -1;
    int n = 0;
    const char* p = list;
    while (*p) {
        while (*p == ' ') ++p;
        if (!*p) break;
        const char* q = p;
        while (*q && *q != ' ') ++q;
        std::string_view w(p, std::size_t(q - p));
        if (keyword_matches(word, w))
            return n;
        ++n;
        p = q;
    }
    return -1;
}

// The reverse of word_number: it gives back the full spelling, so the parser can compare against
// "DELIMITERS" even when the source line had an abbreviation. A number past the end of the list
// gives an empty string.
std::string word_text(const char* list, int n) {
    const char* p = list;
    for (int i = 0; *p; ++i) {
        while (*p == ' ') ++p;
        const char* q = p;
        while (*q && *q != ' ') ++q;
        if (i == n) return std::string(p, std::size_t(q - p));
        p = q;
    }
    return std::string();
}

// Also used for the marks "^" and ",", which are stored in the lists as if they were words.
bool in_list(const char* list, std::string_view w) {
    return word_number(list, w) >= 0 && w.size() >= 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Compiling the arguments

int parse_set_arguments(ClauseParseContext& c) {
    // Appends the arguments to the sink and returns how many bytes were added, or a negated error
    // code. It must run directly after the keyword code has been written, because it finds the
    // keyword by looking at the last byte of the sink.
    Scanner& s = c.scanner;
    ByteSink& out = c.out;
    const std::size_t before = out.size();
    // The keyword code is the byte just written by the SET keyword clause.
    if (out.bytes().empty()) return 0;
    const uint8_t code = out.bytes().back();
    const Syntax* syn = syntax_of(code);
    const char* words = syn ? syn->words : "";
    const char* name_after = syn ? syn->name_after : "";
    // name_next means that the next token is to be read as a bare name, such as a file name,
    // instead of an expression. It starts out true for a list with "^", as in DATE, where SET DATE
    // GERMAN gives the name without TO. names_off switches name reading off for the rest of the
    // line.
    bool first = true, name_next = syn && in_list(name_after, "^"), names_off = false;
    // Each pass looks at one token and writes one argument. The order of the tests matters:
    // ON/OFF, then TO, then the keyword's own words, then commas, raw text, names, and last of all
    // expressions.
    for (;;) {
        const Token& t = s.look();
        if (t.kind == kTokEnd) break;
        if (t.kind == kTokWord) {
            std::string_view w = t.view();
            // ON and OFF are markers in first place only; further along the same words go through
            // the later tests like other text.
            if (first && (w == "ON" || w == "OFF")) {
                out.put(w == "ON" ? kArgOn : kArgOff);
                s.consume();
                first = false;
                name_next = false;
                continue;
            }
            if (w == "TO") {
                out.put(kArgTo);
                s.consume();
                first = false;
                // After TO a name follows only for keywords that list TO. SET DECIMALS TO n has no
                // row, so its value is compiled as an expression.
                name_next = !names_off && in_list(name_after, "TO");
                if (syn && syn->raw) {
                    // The token after TO has to be looked at first, as the rest of the line is
                    // taken from the current token onwards.
                    s.look();
                    std::string_view rest = s.rest_from_token();
                    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
                    // An empty rest writes nothing, so TO alone compiles to the single TO marker
                    // and the handler finds itself at the end of its arguments.
                    if (!rest.empty()) {
                        // A parenthesis here starts an expression to be evaluated at run time. For
                        // other raw keywords a parenthesis is simply part of the text.
                        if (rest[0] == '(' && (code == set_keyword::PATH || code == set_keyword::DEFAULT)) {
                            int n = compile_expression(s, out);
                            if (n < 0) return n;
                            continue;
                        }
                        out.text(rest);
                        // Moving to the end of the line marks the raw text as consumed; otherwise
                        // the scanner would still stand at its first token.
                        s.set_position(s.line().size());
                    }
                    break;
                }
                continue;
            }
            int n = word_number(words, w);
            // Where a name is due, the keyword's own words are not recognised. In SET ALTERNATE TO
            // ADDITIVE ADDITIVE the first ADDITIVE becomes the file name, which clears name_next,
            // and the second becomes word 0.
            if (n >= 0 && !name_next) {
                out.put(kArgWord);
                out.put(static_cast<uint8_t>(n));
                s.consume();
                std::string full = word_text(words, n);
                // The delimiters of TEXTMERGE are expressions, although TO otherwise introduces a
                // name for that keyword. Without this switch a quoted or computed delimiter after
                // DELIMITERS TO would be scanned as a file name.
                if (full == "DELIMITERS") names_off = true;
                name_next = !names_off && in_list(name_after, full);
                first = false;
                continue;
            }
        }
        if (t.is_op(",")) {
            out.put(kArgComma);
            s.consume();
            // A comma brings back name reading for keywords that list it: SET LIBRARY TO a, b
            // reads two names.
            name_next = !names_off && in_list(name_after, ",");
            continue;
        }
        if (syn && syn->raw && first) {
            // Raw keywords without TO (SET COLOR OF ..., SET CARRY field list).
            std::string_view rest = s.rest_from_token();
            while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
            out.text(rest);
            s.set_position(s.line().size());
            break;
        }
        first = false;
        // A name position accepts either a parenthesised expression, evaluated at run time, or a
        // bare name stored as text. The handlers needn't care which it was, since value() turns
        // both into a value.
        if (name_next) {
            name_next = false;
            if (t.is_op("(")) {
                int n = compile_expression(s, out);
                // Zero means that no expression was compiled. After an opening parenthesis that is
                // a syntax error, so it must not be passed on as success.
                if (n <= 0) return n == 0 ? -err::SYNTAX_ERROR : n;
                continue;
            }
            // The token was scanned by the ordinary rules, so it is put back and scanned again by
            // the rules for names.
            s.unget();
            uint8_t k = s.scan_name();
            if (k == kTokInvalid) return -err::INVALID_CHARACTER;
            if (k != kTokString) return -err::SYNTAX_ERROR;
            out.text(s.token().view());
            s.consume();
            continue;
        }
        int n = compile_expression(s, out);
        if (n < 0) return n;
        // Nothing was consumed, so going round again would meet the same token; the line ends in
        // an error instead.
        if (n == 0) return -err::UNRECOGNIZED_PHRASE;
    }
    return static_cast<int>(out.size() - before);
}

// Walks over compiled arguments without evaluating them and returns their length, not counting the
// end-of-line byte. Zero stands for damaged arguments but also for an empty list, so a caller
// can't tell these two apart by the result.
std::size_t set_arguments_length(const uint8_t* p, const uint8_t* end) {
    const uint8_t* q = p;
    while (q < end && *q != kEndOfLine) {
        switch (*q) {
            case kArgOn: case kArgOff: case kArgTo: case kArgComma: ++q; break;
            // The marker and its word number. If the number byte lies beyond the end, q passes end
            // and the final test returns zero.
            case kArgWord: q += 2; break;
            case kTextLeader: {
                // A text has a three-byte head, the leader and a 16-bit length, and the head must
                // be readable before the length is fetched. A text of 5 characters therefore takes
                // 8 bytes. A body that runs past the end is caught by the last line.
                if (q + 3 > end) return 0;
                q += 3 + platform::get16(q + 1);
                break;
            }
            case kExprStart: {
                std::size_t n = expression_code_length(q, end);
                // Zero means that the expression can't be measured; adding it would leave q in
                // place and the loop would not end.
                if (!n) return 0;
                q += n;
                break;
            }
            default: return 0;
        }
    }
    return q <= end ? std::size_t(q - p) : 0;
}

// ---------------------------------------------------------------------------
// The flag table shared with the configuration reader

namespace {

// One row serves three users: the lookup by name in set_flag_member, the SET command and SET(). A
// keyword placed here is handled by run before its switch is reached.
struct FlagEntry {
    uint8_t code;
    const char* name;
    // A pointer to member, so the same row can be applied to any Settings object for reading or
    // writing.
    bool Settings::*member;
    // For a true entry SET EXACT with no argument turns the flag off; for a false one SET TALK
    // with no argument is a syntax error, as is ON followed by something else.
    bool first_table;  // ON is "the byte after the code is ON", anything else OFF
};

// UDFPARMS is listed for the lookup by name and for SET(), but both run and set_function treat it
// specially, because it also has the VALUE and REFERENCE forms.
const FlagEntry kFlags[] = {
    {set_keyword::ANSI, "ANSI", &Settings::ansi, false},
    {set_keyword::AUTOSAVE, "AUTOSAVE", &Settings::autosave, false},
    {set_keyword::BRSTATUS, "BRSTATUS", &Settings::brstatus, false},
    {set_keyword::CLEAR, "CLEAR", &Settings::clear, false},
    {set_keyword::CONFIRM, "CONFIRM", &Settings::confirm, true},
    {set_keyword::DELETED, "DELETED", &Settings::deleted, true},
    {set_keyword::DOHISTORY, "DOHISTORY", &Settings::dohistory, false},
    {set_keyword::EXACT, "EXACT", &Settings::exact, true},
    {set_keyword::FIXED, "FIXED", &Settings::fixed, false},
    {set_keyword::FULLPATH, "FULLPATH", &Settings::fullpath, true},
    {set_keyword::HEADINGS, "HEADINGS", &Settings::headings, false},
    {set_keyword::INTENSITY, "INTENSITY", &Settings::intensity, true},
    {set_keyword::LOGERRORS, "LOGERRORS", &Settings::logerrors, true},
    {set_keyword::MENUS, "MENUS", &Settings::menus, false},
    {set_keyword::NEAR, "NEAR", &Settings::near_, true},
    {set_keyword::NOTIFY, "NOTIFY", &Settings::notify, true},
    {set_keyword::OPTIMIZE, "OPTIMIZE", &Settings::optimize, true},
    {set_keyword::SAFETY, "SAFETY", &Settings::safety, false},
    {set_keyword::SPACE, "SPACE", &Settings::space, true},
    {set_keyword::STICKY, "STICKY", &Settings::sticky, true},
    {set_keyword::TALK, "TALK", &Settings::talk, false},
    {set_keyword::TITLES, "TITLES", &Settings::titles, false},
    {set_keyword::UNIQUE, "UNIQUE", &Settings::unique, true},
    {set_keyword::COMPATIBLE, "COMPATIBLE", &Settings::compatible, true},
    {set_keyword::UDFPARMS, "UDFPARMS", &Settings::udfparms_reference, false},
    {set_keyword::DEVELOPMENT, "DEVELOPMENT", &Settings::development, true},
    {set_keyword::SCOREBOARD, "SCOREBOARD", &Settings::scoreboard, false},
};

const FlagEntry* plain_flag(uint8_t code) {
    for (const FlagEntry& f : kFlags)
        if (f.code == code) return &f;
    return nullptr;
}

}  // namespace

// The name must be spelled exactly as in the table, in upper case and in full. The result is null
// for a keyword that is not a plain flag, so it has to be tested before it is applied to a
// Settings object.
bool Settings::*set_flag_member(std::string_view keyword) {
    for (const FlagEntry& f : kFlags)
        if (keyword == f.name) return f.member;
    return nullptr;
}

// Values up to 32 count blocks of 512 bytes, larger ones are bytes already: 1 gives 512, 32 gives
// 16384, and 33 stays 33. The range is not checked here; set_blocksize does that before it calls.
int32_t blocksize_bytes(int32_t n) { return n <= 32 ? n * 512 : n; }

// The setting and its in-force twin are written together. Code that changes just one of them
// leaves the two in disagreement.
void set_console_flags(bool on) { settings().console = settings().console_in_force = on; }
void set_printer_flags(bool on) { settings().printer = settings().printer_in_force = on; }

// Returns the position of the name in the list, which set_date casts straight to DateFormat, so
// the order of the names must follow that enumeration: GERMAN is 5. A blank name gives 0, the same
// as AMERICAN, and an unknown one gives -1.
int date_format_code(std::string_view name) {
    static const char* const kNames[11] = {"AMERICAN", "ANSI", "BRITISH", "ITALIAN", "FRENCH", "GERMAN",
                                           "JAPAN",    "USA",  "MDY",     "DMY",     "YMD"};
    std::string up = platform::upper_ascii(name);
    while (!up.empty() && up.back() == ' ') up.pop_back();
    if (up.empty()) return 0;
    for (int i = 0; i < 11; ++i) {
        std::string_view n = kNames[i];
        if (keyword_matches(up, n)) return i;
    }
    return -1;
}

// Keeps a plain pointer and takes no ownership, so the screen must be withdrawn with a null
// pointer before it is destroyed. The handlers test for null and work on the settings alone when
// there is no screen.
void set_screen(SetScreen* screen) { language_state().set_screen = screen; }

// A writable reference, through which the rest of the program installs its callbacks. A hook may
// stay empty: the handlers test it, and either skip the call or report that the feature is not
// available.
SetHooks& set_hooks() { return language_state().set_hooks; }

// Worked out afresh on each call, so there is no stored copy to refresh after a SET. History
// counts only when both dohistory and history are on; either of echo and step is enough by itself.
bool line_hook_needed() {
    const Settings& s = settings();
    return s.echo || s.step || (s.dohistory && s.history);
}

bool escape_polling() { return settings().escape; }

// ---------------------------------------------------------------------------
// Running SET

namespace {

// One decoded argument. It owns neither text nor code: expr points into the compiled line, so the
// line must stay in place while the arguments are in use.
struct Arg {
    enum Kind { On, Off, To, Comma, Word, Text, Expr } kind;
    // Set for Word items; the other kinds keep -1.
    int word = -1;
    std::string_view text = {};
    const uint8_t* expr = nullptr;
};

// The argument list with a reading position. Handlers move pos as they accept items, while code
// and bytes stay as they were read, so an owner called later gets the whole argument string
// however far the handler had come.
struct Args {
    uint8_t code = 0;
    const uint8_t* bytes = nullptr;  // the argument bytes
    std::vector<Arg> items;
    std::size_t pos = 0;

    bool empty() const { return items.empty(); }
    bool at_end() const { return pos >= items.size(); }
    const Arg* peek() const { return at_end() ? nullptr : &items[pos]; }
    bool next_is(Arg::Kind k) const { return !at_end() && items[pos].kind == k; }
    // Moves on only when the kind fits, which lets a handler try one form after another without
    // stepping back.
    bool take(Arg::Kind k) {
        if (!next_is(k)) return false;
        ++pos;
        return true;
    }
    bool take_word(int n) {
        if (!at_end() && items[pos].kind == Arg::Word && items[pos].word == n) {
            ++pos;
            return true;
        }
        return false;
    }
    // ON or OFF as the only argument.
    std::optional<bool> on_off() const {
        // Looks at the whole list and does not move pos. ON followed by anything else gives no
        // value here, and a handler that then asks for TO raises a syntax error.
        if (items.size() == 1 && items[0].kind == Arg::On) return true;
        if (items.size() == 1 && items[0].kind == Arg::Off) return false;
        return std::nullopt;
    }
};

// Expects the keyword code in line[1] and the arguments from line[2] on. It follows the same
// markers as set_arguments_length but raises an error where that function returns zero.
Args read_args(const uint8_t* line) {
    Args a;
    a.code = line[1];
    a.bytes = line + 2;
    // An upper bound for the walk, based on the largest clause size, in case the end-of-line byte
    // does not come first.
    const uint8_t* end = line + 1 + kMaxClauseBytes + 1;
    const uint8_t* q = line + 2;
    while (q < end && *q != kEndOfLine) {
        Arg it{Arg::Comma};
        switch (*q) {
            case kArgOn: it.kind = Arg::On; ++q; break;
            case kArgOff: it.kind = Arg::Off; ++q; break;
            case kArgTo: it.kind = Arg::To; ++q; break;
            case kArgComma: it.kind = Arg::Comma; ++q; break;
            case kArgWord: it.kind = Arg::Word; it.word = q[1]; q += 2; break;
            case kTextLeader: it.kind = Arg::Text; it.text = read_text(q); q += 3 + it.text.size(); break;
            case kExprStart: {
                std::size_t n = expression_code_length(q, end);
                // A zero length would add the same item again and again without moving q.
                if (!n) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
                it.kind = Arg::Expr;
                it.expr = q;
                q += n;
                break;
            }
            default: raise_error(err::EXPRESSION_EVALUATOR_FAULT);
        }
        a.items.push_back(it);
    }
    return a;
}

// The expression is measured first, so that the evaluator is given its exact length and starts at
// its first byte.
expr::Value eval(const uint8_t* code) {
    std::size_t n = expression_code_length(code, code + 65536);
    std::size_t pos = 0;
    return expr::evaluator().evaluate(code, n, pos);
}

// The value at the reader: an expression, or a name's text as a string.
std::optional<expr::Value> value(Args& a) {
    // No value comes back at the end of the list or when the next item is a marker such as a comma
    // or a word. The position is then unchanged, so the caller can still try that item another
    // way.
    const Arg* it = a.peek();
    if (!it) return std::nullopt;
    if (it->kind == Arg::Expr) {
        ++a.pos;
        return eval(it->expr);
    }
    if (it->kind == Arg::Text) {
        ++a.pos;
        return expr::Value::string(it->text);
    }
    return std::nullopt;
}

// An integer value (truncated); `error` when it is missing or not a number.
int64_t integer(Args& a, int error = err::SYNTAX_ERROR) {
    // The fraction is cut towards zero, so 2.9 gives 2 and -0.5 gives 0. A missing value, another
    // type and NaN all raise the error the caller chose.
    auto v = value(a);
    if (!v || !v->is_numeric()) raise_error(error);
    double x = v->as_double();
    if (std::isnan(x)) raise_error(error);
    x = std::trunc(x);
    // Converting a double outside the int64_t range is undefined, so huge values and infinities
    // are first brought to 4e18, which fits. That is still far above the limits of the callers:
    // 1e30 for a margin becomes 4e18 and then fails the test against 256.
    if (x > 4e18) x = 4e18;
    if (x < -4e18) x = -4e18;
    return int64_t(x);
}

std::string string_value(Args& a, int error = err::SYNTAX_ERROR) {
    auto v = value(a);
    if (!v) raise_error(error);
    // The contents of a memo have to be fetched through the name resolver before the value is
    // tested and read as a string.
    if (v->type() == expr::Type::M) expr::name_resolver().read_memo(*v);
    if (!v->is_string()) raise_error(error);
    return std::string(v->text());
}

// Rejects leftover arguments. Where a handler calls it before writing a setting, a line with
// surplus arguments leaves the old value in force.
void no_more(const Args& a) {
    if (!a.at_end()) raise_error(err::SYNTAX_ERROR);
}

using platform::trim;
using platform::upper_ascii;

// The dot is searched for after the last separator, so a dot in a directory name does not count:
// OLD.DIR\LOG becomes OLD.DIR\LOG.TXT. A name that ends in a dot has one already and stays as it
// is.
std::string with_extension(std::string name, const char* ext) {
    std::size_t sep = name.find_last_of("\\/:");
    std::size_t dot = name.find('.', sep == std::string::npos ? 0 : sep + 1);
    if (dot == std::string::npos) name += std::string(".") + ext;
    return name;
}

SetKeywordOwners& owners() { return language_state().set_owners; }

// The form belongs to the keyword's owner.
void owned(const Args& a) {
    // The owner gets the raw argument bytes and decodes them itself; what the handler has checked
    // or evaluated so far is not passed on. Without an owner the command fails.
    const SetKeywordHandler& h = owners()[a.code];
    if (!h) raise_error(err::FEATURE_NOT_AVAILABLE);
    h(a.code, a.bytes);
}

// Tells the owner, when there is one, of a form the SET command handled.
void tell_owner(const Args& a) {
    // Unlike owned, this says nothing when no owner is registered, because the setting itself has
    // already been dealt with.
    if (const SetKeywordHandler& h = owners()[a.code]) h(a.code, a.bytes);
}

SetScreen* windows() { return language_state().set_screen; }

// A flag of the first table: ON only when the first argument byte is ON.
bool first_table_on(const Args& a) { return !a.empty() && a.items[0].kind == Arg::On; }

// A plain flag of the second table: only ON or OFF.
bool strict_on_off(const Args& a) {
    auto v = a.on_off();
    if (!v) raise_error(err::SYNTAX_ERROR);
    return *v;
}

void set_date(Args& a) {
    // The result is ignored because TO is optional for this keyword.
    a.take(Arg::To);
    std::string name;
    if (!a.at_end()) name = string_value(a);
    no_more(a);
    // SET DATE TO alone leaves the name empty, which date_format_code turns into 0, the AMERICAN
    // format.
    int code = date_format_code(trim(name));
    if (code < 0) raise_error(err::SYNTAX_ERROR);
    settings().date = static_cast<DateFormat>(code);
}

void set_decimals(Args& a) {
    if (!a.take(Arg::To)) raise_error(err::SYNTAX_ERROR);
    // TO alone brings back two decimals.
    int64_t n = 2;
    if (!a.at_end()) {
        auto v = value(a);
        if (!v || !v->is_numeric()) raise_error(err::SYNTAX_ERROR);
        double x = std::trunc(v->as_double());
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // as well. The fraction has been cut before, so 18.9 passes as 18.
        if (!(x >= 0 && x <= 18)) raise_error(err::SYNTAX_ERROR);
        n = int64_t(x);
    }
    no_more(a);
    settings().decimals = int32_t(n);
}

// TO n with a range; `alone` for TO by itself (nullopt: TO alone is an error).
void set_number(Args& a, int32_t& target, int64_t lo, int64_t hi, std::optional<int32_t> alone,
                int error = err::SYNTAX_ERROR) {
    // The target is written after all checks have passed, so an error leaves it alone. The error
    // argument covers both a value that is not a number and one out of range; a missing TO is a
    // plain syntax error.
    if (!a.take(Arg::To)) raise_error(err::SYNTAX_ERROR);
    if (a.at_end()) {
        if (!alone) raise_error(err::SYNTAX_ERROR);
        target = *alone;
        return;
    }
    int64_t n = integer(a, error);
    no_more(a);
    if (n < lo || n > hi) raise_error(error);
    target = int32_t(n);
}

// ON and OFF touch just the switch; the TO forms change the tone and leave the switch as it is.
void set_bell(Args& a) {
    if (auto v = a.on_off()) {
        settings().bell = *v;
        return;
    }
    if (!a.take(Arg::To)) raise_error(err::SYNTAX_ERROR);
    Settings& s = settings();
    if (a.at_end()) {
        // The default tone. The divisor agrees with the formula below: 1193000 / 512 is 2330 after
        // the fraction is dropped.
        s.bell_frequency = 512;
        s.bell_divisor = 2330;
        s.bell_duration = 2;
        return;
    }
    int64_t f = integer(a);
    if (!a.take(Arg::Comma)) raise_error(err::SYNTAX_ERROR);
    int64_t d = integer(a);
    no_more(a);
    // Checked before the division, so f can't be zero there. The lowest frequency, 19, gives the
    // divisor 62789, which still fits in 16 bits, while 18 would give 66277; the highest, 10000,
    // gives 119.
    if (f < 19 || f > 10000 || d < 1 || d > 19) raise_error(err::SYNTAX_ERROR);
    s.bell_frequency = int32_t(f);
    s.bell_divisor = int32_t(1193000 / f);
    s.bell_duration = int32_t(d);
}

// The setting is kept in bytes, whichever way it was given: TO 4 stores 2048 and TO 64 stores 64.
void set_blocksize(Args& a) {
    if (!a.take(Arg::To) || a.at_end()) raise_error(err::SYNTAX_ERROR);
    int64_t n = integer(a);
    no_more(a);
    if (n < 1 || n > 16384) raise_error(err::SYNTAX_ERROR);
    settings().blocksize = blocksize_bytes(int32_t(n));
}

// Giving a position also switches the clock on. TO alone goes back to row 0, column 69.
void set_clock(Args& a) {
    Settings& s = settings();
    if (auto v = a.on_off()) {
        s.clock = *v;
        if (set_hooks().clock) set_hooks().clock(*v);
        return;
    }
    if (!a.take(Arg::To)) raise_error(err::SYNTAX_ERROR);
    if (a.at_end()) {
        s.clock_row = 0;
        s.clock_col = 69;
    } else {
        int64_t r = integer(a);
        if (!a.take(Arg::Comma)) raise_error(err::SYNTAX_ERROR);
        int64_t c = integer(a);
        no_more(a);
        if (r < 0 || c < 0 || r > 59 || c > 131) raise_error(err::SYNTAX_ERROR);
        s.clock_row = int32_t(r);
        s.clock_col = int32_t(c);
    }
    s.clock = true;
    // Called after the position has been stored, so a hook that reads the settings finds the new
    // row and column.
    if (set_hooks().clock) set_hooks().clock(true);
}

void set_currency(Args& a) {
    Settings& s = settings();
    // Words 0 and 1 are LEFT and RIGHT. The word just accepted is still items[0], and its number
    // tells the side.
    if (a.take_word(0) || a.take_word(1)) {
        s.currency_left = a.items[0].word == 0;
        no_more(a);
        return;
    }
    if (!a.take(Arg::To)) raise_error(err::SYNTAX_ERROR);
    std::string t = a.at_end() ? std::string("$") : string_value(a);
    no_more(a);
    // A longer symbol is cut to 9 bytes instead of being refused.
    if (t.size() > 9) t.resize(9);
    s.currency_symbol = t;
}

// Takes the first byte of the string and ignores the rest, while an empty string is an error.
// `alone` is the value for TO by itself, a point or a comma in the calls from run.
void set_one_char(Args& a, char& target, char alone) {
    if (!a.take(Arg::To)) raise_error(err::SYNTAX_ERROR);
    if (a.at_end()) {
        target = alone;
        return;
    }
    std::string t = string_value(a);
    no_more(a);
    if (t.empty()) raise_error(err::SYNTAX_ERROR);
    target = t[0];
}

void set_mark(Args& a) {
    if (a.next_is(Arg::Word)) {  // MARK OF MENU/POPUP/BAR/PAD (menus)
        owned(a);
        return;
    }
    if (!a.take(Arg::To)) raise_error(err::SYNTAX_ERROR);
    // Zero stands for no mark of its own, and SET("MARK") then returns an empty string. An empty
    // string given after TO has the same effect as TO alone.
    if (a.at_end()) {
        settings().mark = 0;
        return;
    }
    std::string t = string_value(a);
    no_more(a);
    settings().mark = t.empty() ? 0 : t[0];
}

void set_memowidth(Args& a) {
    if (!a.take(Arg::To) || a.at_end()) raise_error(err::SYNTAX_ERROR);
    int64_t n = integer(a);
    no_more(a);
    // The two limits behave differently: a width below 8 is an error, but one above 256 is quietly
    // lowered, so 300 stores 256.
    if (n < 8) raise_error(err::ILLEGAL_VALUE);
    settings().memowidth = int32_t(std::min<int64_t>(n, 256));
}

// Two separate settings: ON and OFF switch the recording, TO n sets the number of lines, from 0 to
// 16000, without switching anything.
void set_history(Args& a) {
    if (auto v = a.on_off()) {
        settings().history = *v;
        return;
    }
    if (!a.take(Arg::To) || a.at_end()) raise_error(err::SYNTAX_ERROR);
    int64_t n = integer(a, err::ILLEGAL_VALUE);
    no_more(a);
    if (n < 0 || n > 16000) raise_error(err::ILLEGAL_VALUE);
    settings().history_lines = int32_t(n);
}

void set_hours(Args& a) {
    if (!a.take(Arg::To)) raise_error(err::SYNTAX_ERROR);
    // TO alone means 12; apart from that just 12 and 24 are accepted.
    int64_t n = 12;
    if (!a.at_end()) n = integer(a);
    no_more(a);
    if (n != 12 && n != 24) raise_error(err::SYNTAX_ERROR);
    settings().hours = int32_t(n);
}

void set_margin(Args& a) {
    int32_t m = settings().margin;
    // The nullopt makes SET MARGIN TO without a number an error.
    set_number(a, m, 0, 256, std::nullopt);
    settings().margin = m;
    // _PLOFFSET follows the margin (the variables own that copy).
}

void set_typeahead(Args& a) {
    int32_t n = settings().typeahead;
    set_number(a, n, 0, 32000, std::nullopt);
    settings().typeahead = n;
}

void set_odometer(Args& a) {
    int32_t n = settings().odometer;
    // TO alone gives 100. The upper limit is INT32_MAX so that the narrowing in set_number can't
    // lose digits.
    set_number(a, n, 1, INT32_MAX, 100);
    settings().odometer = n;
}

void set_mouse(Args& a) {
    if (auto v = a.on_off()) {
        settings().mouse = *v;
        // The hook hears of ON and OFF; a change of sensitivity, 1 to 10 with 5 for TO alone, goes
        // into the settings without a call.
        if (set_hooks().mouse) set_hooks().mouse(*v);
        return;
    }
    int32_t n = settings().mouse_sensitivity;
    set_number(a, n, 1, 10, 5);
    settings().mouse_sensitivity = n;
}

void set_path(Args& a) {
    if (!a.take(Arg::To)) raise_error(err::SYNTAX_ERROR);
    // The argument is either the raw rest of the line or a parenthesised expression, and
    // string_value reads both. TO alone empties the path.
    std::string p = a.at_end() ? std::string() : string_value(a);
    no_more(a);
    settings().path = upper_ascii(trim(p));
}

void set_topic(Args& a) {
    if (!a.take(Arg::To)) raise_error(err::SYNTAX_ERROR);
    std::string t;
    if (!a.at_end()) {
        auto v = value(a);
        if (!v) raise_error(err::SYNTAX_ERROR);
        // A value of the wrong type has its own error here, so string_value, which reports one
        // error for every failure, isn't used.
        if (v->is_string()) t = std::string(v->text());
        else raise_error(err::NOT_CHARACTER_EXPRESSION);
    }
    no_more(a);
    if (t.size() > 256) t.resize(256);
    settings().topic = t;
}

// TO takes either a text or a screen row, and the type of the value decides which setting is
// written. The alignment is stored together with a row.
void set_messages(Args& a) {
    Settings& s = settings();
    if (!a.take(Arg::To)) raise_error(err::SYNTAX_ERROR);
    if (a.at_end()) {
        s.message_text.clear();
        // -1 stands for the last row of the screen, which SET("MESSAGES") works out when it is
        // asked, so it follows a change of the screen's height.
        s.message_row = -1;
        return;
    }
    auto v = value(a);
    if (!v) raise_error(err::SYNTAX_ERROR);
    int align = 0;
    if (a.take_word(0)) align = 0;
    else if (a.take_word(1)) align = 1;
    else if (a.take_word(2)) align = 2;
    no_more(a);
    if (v->is_string()) {
        // At most 79 characters are accepted.
        if (v->length() >= 80) raise_error(err::SYNTAX_ERROR);
        s.message_text = std::string(v->text());
    } else if (v->is_numeric() && v->as_double() >= 0) {
        int64_t r = int64_t(v->as_double());
        SetScreen* w = windows();
        // A row below the screen is moved up to the last one. Without a screen 25 rows are
        // assumed, so TO 30 stores 24.
        int last = w ? w->rows() - 1 : 24;
        s.message_row = int32_t(std::min<int64_t>(r, last));
        s.message_align = align;
    } else {
        raise_error(err::SYNTAX_ERROR);
    }
}

void set_delimiters(Args& a) {
    Settings& s = settings();
    if (auto v = a.on_off()) {
        s.delimiters = *v;
        return;
    }
    if (!a.take(Arg::To)) raise_error(err::SYNTAX_ERROR);
    std::string t = ":";
    // DEFAULT and TO alone both give a colon on each side.
    if (a.take_word(0) || a.at_end()) t = "::";
    else t = string_value(a);
    no_more(a);
    if (t.empty()) raise_error(err::SYNTAX_ERROR);
    s.delimiter_left = t.substr(0, 1);
    // A single character serves for both sides, and anything after the second is ignored: "[]"
    // gives "[" and "]", while "|" gives "|" twice.
    s.delimiter_right = t.size() > 1 ? t.substr(1, 1) : t.substr(0, 1);
}

// The target is held in two settings: device_printer is true for the printer, a file is shown by a
// non-empty device_file, and the screen is neither of these.
void set_device(Args& a) {
    Settings& s = settings();
    if (!a.take(Arg::To)) raise_error(err::UNRECOGNIZED_PHRASE);
    // The old device file is closed before the new target is looked at, and so before
    // open_device_file is asked for another one.
    if (set_hooks().close_device_file && !s.device_file.empty()) set_hooks().close_device_file();
    if (a.take_word(0)) {  // SCREEN
        s.device_printer = false;
        s.device_file.clear();
    } else if (a.take_word(1)) {  // PRINTER
        s.device_printer = true;
        s.device_file.clear();
    } else if (a.take_word(2)) {  // FILE name
        std::string name = with_extension(trim(string_value(a)), "TXT");
        if (!set_hooks().open_device_file) raise_error(err::FEATURE_NOT_AVAILABLE);
        if (!set_hooks().open_device_file(name)) raise_error(err::CANNOT_CREATE_FILE);
        s.device_printer = false;
        // Recorded after the file has been opened, so a file that could not be created does not
        // become the target.
        s.device_file = name;
    } else {
        raise_error(err::UNRECOGNIZED_PHRASE);
    }
    no_more(a);
}

// TO chooses the file and ON starts writing to it; opening a file does not turn the output on.
// Without a file the flag is kept off.
void set_alternate(Args& a) {
    Settings& s = settings();
    SetHooks& h = set_hooks();
    if (auto v = a.on_off()) {
        // ON has no effect and raises no error while no file is open.
        s.alternate = *v && !s.alternate_file.empty();
        return;
    }
    if (!a.take(Arg::To)) raise_error(err::SYNTAX_ERROR);
    // The previous file is closed and its name cleared before the next one is opened. TO alone
    // stops there, which makes it the way to close the file.
    if (!s.alternate_file.empty() && h.close_alternate) h.close_alternate();
    std::string old = s.alternate_file;
    s.alternate_file.clear();
    if (!a.at_end()) {
        std::string name = with_extension(trim(string_value(a)), "TXT");
        bool additive = a.take_word(0);
        no_more(a);
        if (!h.open_alternate) {
            s.alternate = false;
            raise_error(err::FEATURE_NOT_AVAILABLE);
        }
        // If the hook can't open the file the name stays empty, and the last line then turns the
        // output off.
        if (h.open_alternate(name, additive)) s.alternate_file = name;
    }
    if (s.alternate_file.empty()) s.alternate = false;
}

void set_printer(Args& a) {
    if (auto v = a.on_off()) {
        set_printer_flags(*v);
        return;
    }
    if (!a.take(Arg::To)) raise_error(err::SYNTAX_ERROR);
    std::string dev = "PRN:";
    bool additive = false;
    if (!a.at_end()) {
        dev = trim(string_value(a));
        additive = a.take_word(0);
    }
    no_more(a);
    if (!set_hooks().printer_to) raise_error(err::FEATURE_NOT_AVAILABLE);
    // The device name is recorded after the hook returns, so an error raised inside it leaves the
    // old name in place.
    set_hooks().printer_to(dev, additive);
    settings().printer_device = dev;
}

void set_default(Args& a) {
    Settings& s = settings();
    if (!a.take(Arg::To)) raise_error(err::SYNTAX_ERROR);
    if (a.at_end()) {
        // TO alone returns to the drive the program was started from.
        s.default_drive = s.start_drive;
        return;
    }
    std::string p = trim(string_value(a));
    no_more(a);
    auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if ((p.size() == 1 && is_letter(p[0])) || (p.size() == 2 && is_letter(p[0]) && p[1] == ':')) {
        // Clearing bit 0x20 makes an ASCII letter upper case: 'd' is 0x64 and becomes 0x44, 'D'.
        // This holds for letters only, which the condition above has made sure of.
        char d = char(p[0] & ~0x20);
        if (set_hooks().drive_exists && !set_hooks().drive_exists(d)) raise_error(err::BAD_DRIVE_SPECIFIER);
        s.default_drive = std::string(1, d) + ":";
        return;
    }
    if (p.size() > 1 && (p.back() == '\\' || p.back() == '/') && !(p.size() == 3 && p[1] == ':')) p.pop_back();
    if (set_hooks().directory_exists && !set_hooks().directory_exists(p)) raise_error(err::ILLEGAL_VALUE);
    s.default_drive = p;
}

void set_console(const Args& a) { set_console_flags(first_table_on(a)); }

void set_century(Args& a) { settings().century = strict_on_off(a); }

void set_cursor(const Args& a) {
    bool on = first_table_on(a);
    settings().cursor = on;
    if (set_hooks().cursor) set_hooks().cursor(on);
}

void set_echo(const Args& a) {
    Settings& s = settings();
    s.echo = first_table_on(a);
    // Single stepping depends on the trace: turning echo off also turns step off, just as set_step
    // turns echo on. Turning step off leaves echo as it is.
    if (!s.echo) {
        s.step = false;
        if (set_hooks().trace_off) set_hooks().trace_off();
    }
}

void set_step(const Args& a) {
    Settings& s = settings();
    s.step = first_table_on(a);
    if (s.step) s.echo = true;
}

void set_debug(Args& a) {
    bool on = strict_on_off(a);
    settings().debug = on;
    // OFF takes down the trace window's hook as well as the debugger's; ON stores the flag without
    // a call.
    if (!on) {
        if (set_hooks().debug_off) set_hooks().debug_off();
        if (set_hooks().trace_off) set_hooks().trace_off();
    }
}

void set_escape(const Args& a) {
    settings().escape = first_table_on(a);
    // Called for OFF as well as for ON.
    if (set_hooks().discard_escapes) set_hooks().discard_escapes();
}

// The setting is written first, so the screen and the hooks already see the new state. The
// scoreboard is redrawn only when the status bar goes off.
void set_status(Args& a) {
    bool on = strict_on_off(a);
    settings().status = on;
    if (windows()) windows()->set_status_bar(on);
    if (set_hooks().status_bar) set_hooks().status_bar(on);
    if (!on && set_hooks().redraw_scoreboard) set_hooks().redraw_scoreboard();
}

void set_scoreboard(Args& a) {
    settings().scoreboard = strict_on_off(a);
    if (!settings().status && set_hooks().redraw_scoreboard) set_hooks().redraw_scoreboard();
}

void set_blink(const Args& a) {
    bool on = first_table_on(a);
    SetScreen* w = windows();
    if (w) {
        // Returns before the setting is written, so SET("BLINK") goes on reporting the old state.
        // Without a screen the setting is simply stored.
        if (w->display_class() < 2) return;  // adapters below EGA have no choice
        w->set_blink(on);
    }
    settings().blink = on;
}

void set_shadows(const Args& a) {
    bool on = first_table_on(a);
    settings().shadows = on;
    if (windows()) windows()->set_shadows(on);
}

// ON and OFF drop the automatic mode, while AUTOMATIC sets both flags. The TO form changes neither
// of them and concerns the owner.
void set_sysmenus(Args& a) {
    Settings& s = settings();
    if (auto v = a.on_off()) {
        s.sysmenus = *v;
        s.sysmenus_automatic = false;
        return;
    }
    if (a.take_word(0)) {
        no_more(a);
        s.sysmenus = true;
        s.sysmenus_automatic = true;
        return;
    }
    if (!a.take(Arg::To)) raise_error(err::SYNTAX_ERROR);
    // The pads of the menu bar belong to the menus.
    std::size_t from = a.pos;
    // The list is walked to check it: DEFAULT, or up to 20 numbers separated by commas. The values
    // are thrown away, as the owner reads the raw bytes for itself.
    if (!a.take_word(1)) {
        int count = 0;
        while (!a.at_end()) {
            auto v = value(a);
            if (!v || !v->is_numeric()) raise_error(err::SYNTAX_ERROR);
            if (++count > 20) raise_error(err::SYNTAX_ERROR);
            if (!a.at_end() && !a.take(Arg::Comma)) raise_error(err::SYNTAX_ERROR);
        }
    }
    no_more(a);
    a.pos = from;
    tell_owner(a);
}

void set_textmerge(Args& a) {
    Settings& s = settings();
    // on_off() would not do here, since ON and OFF may be followed by SHOW, NOSHOW or WINDOW.
    if (!a.empty() && (a.items[0].kind == Arg::On || a.items[0].kind == Arg::Off)) {
        s.textmerge = a.items[0].kind == Arg::On;
        a.pos = 1;
        for (;;) {
            if (a.take_word(0)) s.textmerge_show = true;
            else if (a.take_word(1)) s.textmerge_show = false;
            else if (a.take_word(2)) {
                value(a);  // the window is the text merge's own business
            } else break;
        }
        no_more(a);
        return;
    }
    if (a.take_word(3)) {  // DELIMITERS [TO left [, right]]
        std::string left = "<<", right = ">>";
        if (a.take(Arg::To)) {
            if (a.at_end()) raise_error(err::SYNTAX_ERROR);
            left = string_value(a);
            // With one delimiter given, it is used on both sides: TO "@" gives "@" and "@". An
            // empty string brings back that side's default, so TO "" gives "<<" and ">>".
            right = left;
            if (a.take(Arg::Comma)) right = string_value(a);
            if (left.size() > 2 || right.size() > 2) raise_error(err::SYNTAX_ERROR);
            if (left.empty()) left = "<<";
            if (right.empty()) right = ">>";
        }
        no_more(a);
        s.textmerge_left = left;
        s.textmerge_right = right;
        return;
    }
    // Only looked at, not taken, as the TO form goes to the owner unread.
    if (a.next_is(Arg::To)) {
        owned(a);
        return;
    }
    raise_error(err::SYNTAX_ERROR);
}

// ON means passing by reference and is the same as TO REFERENCE; OFF is the same as TO VALUE.
void set_udfparms(Args& a) {
    // TO VALUE / TO REFERENCE, or ON/OFF.
    if (auto v = a.on_off()) {
        settings().udfparms_reference = *v;
        return;
    }
    if (!a.take(Arg::To)) raise_error(err::SYNTAX_ERROR);
    bool reference;
    if (a.take_word(0)) reference = false;
    else if (a.take_word(1)) reference = true;
    else raise_error(err::SYNTAX_ERROR);
    no_more(a);
    settings().udfparms_reference = reference;
}

void set_catalog(Args& a) {
    if (auto v = a.on_off()) {
        settings().catalog = *v;
        return;
    }
    if (!a.take(Arg::To)) raise_error(err::SYNTAX_ERROR);
    settings().catalog_name = a.at_end() ? std::string() : trim(string_value(a));
    no_more(a);
}

void set_help(Args& a) {
    if (auto v = a.on_off()) {
        settings().help = *v;
        return;
    }
    owned(a);
}

void set_resource(Args& a) {
    if (auto v = a.on_off()) {
        settings().resource = *v;
        // The owner is told of the switch but need not exist. The TO form below can't work without
        // one.
        tell_owner(a);
        return;
    }
    owned(a);
}

// SET VIEW with no argument closes the window, like OFF, whereas SET with no keyword at all opens
// it in set_command.
void set_view(Args& a) {
    if (a.empty() || a.items[0].kind == Arg::On || a.items[0].kind == Arg::Off) {
        bool on = !a.empty() && a.items[0].kind == Arg::On;
        settings().view = on;
        if (set_hooks().view_window) set_hooks().view_window(on);
        return;
    }
    if (!a.take(Arg::To) || a.at_end()) raise_error(err::SYNTAX_ERROR);
    owned(a);
}

void set_carry(Args& a) {
    if (a.empty() || a.items[0].kind != Arg::To) {
        settings().carry = first_table_on(a);
        return;
    }
    // The owner comes first: if it rejects the field list by raising an error, carry keeps its old
    // state.
    owned(a);
    settings().carry = true;
}

void set_fields(Args& a) {
    if (a.empty() || a.items[0].kind != Arg::To) {
        // The empty form is an error here, while SET CARRY without arguments means OFF. The TO
        // form leaves the fields flag to the owner.
        if (a.empty()) raise_error(err::SYNTAX_ERROR);
        settings().fields = first_table_on(a);
        return;
    }
    owned(a);
}

// SET COLOR TO [list] / OF area TO pair / OF SCHEME n TO [SCHEME m | list]
// / SET TO [name] (colour sets).
void set_color(Args& a) {
    // The compiler stores these arguments as raw text, so everything except a leading TO is taken
    // apart here at run time.
    SetScreen* w = windows();
    if (a.take(Arg::To)) {
        std::optional<std::string> list;
        // No list at all and a list are passed to the screen as different things: TO alone arrives
        // as nullopt.
        if (!a.at_end()) list = std::string(a.peek()->text);
        // The entry with an empty name is the standard colour setting; color_text returns it when
        // there is no screen.
        settings().color_lines.clear();
        settings().color_lines.emplace_back("", list.value_or(""));
        if (w) w->set_color_to(list, settings().compatible);
        return;
    }
    if (a.at_end() || a.peek()->kind != Arg::Text) raise_error(err::SYNTAX_ERROR);
    std::string rest(a.peek()->text);
    std::string up = upper_ascii(rest);
    // The position is found in the upper-case copy and used on the original text, so the value
    // keeps its case. For OF SCHEME 3 TO W/N it is 11, which gives the head OF SCHEME 3 and the
    // value W/N.
    std::size_t to = up.find(" TO");
    std::string head = trim(up.substr(0, to));
    std::string value = to == std::string::npos ? std::string() : trim(rest.substr(to + 3));
    if (head.rfind("OF", 0) == 0) {
        std::string area = trim(head.substr(2));
        if (area.rfind("SCHEME", 0) == 0) {
            std::string num = trim(area.substr(6));
            // Checked by hand because std::stoi would accept a sign or trailing letters and throws
            // when it finds no digits.
            if (num.empty() || num.find_first_not_of("0123456789") != std::string::npos)
                raise_error(err::SYNTAX_ERROR);
            int n = std::stoi(num);
            if (n < 1 || n > 24) raise_error(err::SYNTAX_ERROR);
            // At most one of the two is set: a source scheme to copy from, or a colour list. Both
            // stay empty when nothing follows TO.
            std::optional<int> from;
            std::optional<std::string> list;
            std::string uv = upper_ascii(value);
            if (uv.rfind("SCHEME", 0) == 0) {
                std::string m = trim(uv.substr(6));
                if (m.empty() || m.find_first_not_of("0123456789") != std::string::npos)
                    raise_error(err::SYNTAX_ERROR);
                from = std::stoi(m);
            } else if (!value.empty()) {
                list = value;
            }
            if (w) w->set_color_of_scheme(n, from, list);
            return;
        }
        static const char* const kAreas[] = {"NORMAL", "MESSAGES", "TITLES", "BOX", "HIGHLIGHT",
                                             "INFORMATION", "FIELDS"};
        bool known = false;
        for (const char* k : kAreas)
            if (keyword_matches(area, k)) {
                // An abbreviated area is replaced by its full name, so that is the spelling the
                // screen receives.
                area = k;
                known = true;
            }
        if (!known) raise_error(err::SYNTAX_ERROR);
        if (w) w->set_color_of(area, value);
        return;
    }
    if (head == "SET") {
        if (!w) return;
        raise_error(err::FEATURE_NOT_AVAILABLE);  // colour sets live in the resource file
    }
    raise_error(err::SYNTAX_ERROR);
}

void set_border(Args& a) {
    if (!a.take(Arg::To)) raise_error(err::SYNTAX_ERROR);
    std::string t = a.at_end() ? std::string() : trim(std::string(a.peek()->text));
    // The setting keeps the text as typed, while the screen gets it in upper case.
    settings().border = t;
    if (SetScreen* w = windows()) w->set_border(upper_ascii(t));
}

void set_display(Args& a) {
    if (!a.take(Arg::To) || a.at_end()) raise_error(err::SYNTAX_ERROR);
    std::string mode = upper_ascii(trim(string_value(a)));
    no_more(a);
    if (SetScreen* w = windows()) w->set_display(mode);
    // Recorded after the screen has been switched, so a mode refused with an error does not show
    // up in the settings.
    settings().display_mode = mode;
}

void set_windows(Args& a) {
    // Both words are optional, and their results are ignored for that reason.
    a.take_word(0);  // OF
    a.take_word(1);  // MEMO
    if (!a.take(Arg::To)) raise_error(err::SYNTAX_ERROR);
    settings().memo_window = a.at_end() ? std::string() : upper_ascii(trim(string_value(a)));
    no_more(a);
}

void set_function_key(Args& a) {
    // key TO [text]: key numbers and labels belong to the macros.
    auto key = value(a);
    // The key is evaluated here just to check its type. The owner gets the whole argument string
    // and reads the key from it again.
    if (!key) raise_error(err::SYNTAX_ERROR);
    if (!key->is_numeric() && !key->is_string()) raise_error(err::NOT_CHARACTER_EXPRESSION);
    if (!a.take(Arg::To)) raise_error(err::SYNTAX_ERROR);
    owned(a);
}

void set_mackey(Args& a) {
    if (!a.take(Arg::To)) raise_error(err::SYNTAX_ERROR);
    settings().mackey = a.at_end() ? std::string() : upper_ascii(trim(std::string(a.peek()->text)));
}

// ADDITIVE is accepted anywhere in the list and commas are skipped. The names are collected to see
// whether there are any; the owner takes them from the raw bytes.
void set_library(Args& a) {
    if (!a.take(Arg::To)) raise_error(err::SYNTAX_ERROR);
    std::vector<std::string> names;
    bool additive = false;
    while (!a.at_end()) {
        if (a.take_word(0)) {
            additive = true;
            continue;
        }
        if (a.take(Arg::Comma)) continue;
        names.push_back(trim(string_value(a)));
    }
    // Without ADDITIVE the list is emptied before the owner is called. SET LIBRARY TO alone ends
    // here, and the owner isn't told.
    if (!additive) settings().libraries.clear();
    if (!names.empty()) owned(a);
}

void run(Args& a) {
    const uint8_t code = a.code;
    // Tested before the flag table, where UDFPARMS has a row too; the table's way would refuse TO
    // VALUE and TO REFERENCE.
    if (code == set_keyword::UDFPARMS) return set_udfparms(a);
    if (const FlagEntry* f = plain_flag(code)) {
        // Picks the lenient or the strict reading of ON/OFF for this flag.
        settings().*(f->member) = f->first_table ? first_table_on(a) : strict_on_off(a);
        return;
    }
    switch (code) {
        case set_keyword::ALTERNATE: set_alternate(a); break;
        case set_keyword::BELL: set_bell(a); break;
        case set_keyword::BLINK: set_blink(a); break;
        case set_keyword::BLOCKSIZE: set_blocksize(a); break;
        case set_keyword::BORDER: set_border(a); break;
        case set_keyword::CARRY: set_carry(a); break;
        case set_keyword::CATALOG: set_catalog(a); break;
        case set_keyword::CENTURY: set_century(a); break;
        case set_keyword::CLOCK: set_clock(a); break;
        case set_keyword::COLOR: set_color(a); break;
        case set_keyword::CONSOLE: set_console(a); break;
        case set_keyword::CURRENCY: set_currency(a); break;
        case set_keyword::CURSOR: set_cursor(a); break;
        case set_keyword::DATE: set_date(a); break;
        case set_keyword::DEBUG: set_debug(a); break;
        case set_keyword::DECIMALS: set_decimals(a); break;
        case set_keyword::DEFAULT: set_default(a); break;
        case set_keyword::DELIMITERS: set_delimiters(a); break;
        case set_keyword::DEVICE: set_device(a); break;
        case set_keyword::DISPLAY: set_display(a); break;
        case set_keyword::ECHO: set_echo(a); break;
        case set_keyword::ESCAPE: set_escape(a); break;
        case set_keyword::EXCLUSIVE: break;  // tables are always opened exclusively
        case set_keyword::FIELDS: set_fields(a); break;
        case set_keyword::FUNCTION: set_function_key(a); break;
        case set_keyword::HELP: set_help(a); break;
        case set_keyword::HISTORY: set_history(a); break;
        case set_keyword::HOURS: set_hours(a); break;
        case set_keyword::LIBRARY: set_library(a); break;
        case set_keyword::MACKEY: set_mackey(a); break;
        case set_keyword::MARGIN: set_margin(a); break;
        case set_keyword::MARK: set_mark(a); break;
        case set_keyword::MEMOWIDTH: set_memowidth(a); break;
        case set_keyword::MESSAGES: set_messages(a); break;
        case set_keyword::MOUSE: set_mouse(a); break;
        case set_keyword::ODOMETER: set_odometer(a); break;
        case set_keyword::PATH: set_path(a); break;
        case set_keyword::POINT: set_one_char(a, settings().point, '.'); break;
        case set_keyword::PRINTER: set_printer(a); break;
        case set_keyword::RESOURCE: set_resource(a); break;
        case set_keyword::SCOREBOARD: set_scoreboard(a); break;
        case set_keyword::SEPARATOR: set_one_char(a, settings().separator, ','); break;
        case set_keyword::SHADOWS: set_shadows(a); break;
        case set_keyword::STATUS: set_status(a); break;
        case set_keyword::STEP: set_step(a); break;
        case set_keyword::SYSMENUS: set_sysmenus(a); break;
        case set_keyword::TEXTMERGE: set_textmerge(a); break;
        case set_keyword::TOPIC: set_topic(a); break;
        case set_keyword::TYPEAHEAD: set_typeahead(a); break;
        case set_keyword::UDFPARMS: set_udfparms(a); break;
        case set_keyword::VIEW: set_view(a); break;
        case set_keyword::WINDOWS: set_windows(a); break;
        case set_keyword::LOCK: case set_keyword::MULTILOCKS: case set_keyword::REFRESH:
        case set_keyword::REPROCESS: break;  // single-user
        case set_keyword::FILTER: case set_keyword::FORMAT: case set_keyword::INDEXES:
        case set_keyword::ORDER: case set_keyword::PROCEDURE: case set_keyword::RELATION:
        case set_keyword::SKIP: case set_keyword::HELPFILTER: case set_keyword::ENCRYPTION:
        case set_keyword::DESIGN: case set_keyword::INSTRUCT:
        case set_keyword::PRECISION: case set_keyword::TRAP: case set_keyword::SQL: case set_keyword::PAUSE:
            // These keywords keep no setting here: the owner does all the work, and without one
            // the command is not available.
            owned(a);
            break;
        default:
            raise_error(err::UNRECOGNIZED_PHRASE);
    }
}

}  // namespace

// Entry point for the SET verb, with the keyword code in line[1]. The line must stay in place
// until run returns, since the decoded arguments point into it.
void set_command(const uint8_t* line) {
    if (line[1] == kEndOfLine) {  // SET alone: the View window
        settings().view = true;
        if (set_hooks().view_window) set_hooks().view_window(true);
        return;
    }
    Args a = read_args(line);
    run(a);
    // The derived flags are computed on demand (line_hook_needed,
    // escape_polling) from the settings just written.
}

// ---------------------------------------------------------------------------
// SET()

namespace {

expr::Value on_off_text(bool on) {
    return expr::Value::string(expr::text(18, on ? expr::txt::kOn : expr::txt::kOff));
}

// The screen is asked when there is one, as it knows the colours in use. Otherwise the list is
// searched from the back, so that the latest entry without a name wins.
std::string color_text() {
    SetScreen* w = windows();
    if (!w) {
        for (auto it = settings().color_lines.rbegin(); it != settings().color_lines.rend(); ++it)
            if (it->first.empty()) return it->second;
        return std::string();
    }
    return w->scheme_text();
}

}  // namespace

// `alternate` asks for a keyword's second value where it has one, for example the file name
// instead of ON or OFF for ALTERNATE. Other keywords ignore it.
expr::Value set_function(std::string_view keyword_text, bool alternate) {
    // The text is scanned as one word.
    std::string word;
    std::size_t p = 0;
    while (p < keyword_text.size() && (keyword_text[p] == ' ' || keyword_text[p] == '\t')) ++p;
    while (p < keyword_text.size()) {
        char ch = keyword_text[p++];
        bool part = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
        // The word ends at the first character that can't belong to one, and what follows is
        // ignored.
        if (!part) break;
        // Letters after the tenth are read but dropped, so DEVELOPMENT is looked up as DEVELOPMEN.
        if (word.size() < 10) word += platform::upper_ascii(ch);
    }
    CodeAndFlags k = lookup_set_keyword(word);
    // SET() reports the settings whose codes run up to ANSI.
    if (k.code == 0 || k.code > set_keyword::ANSI) raise_error(err::INVALID_SET_EXPRESSION);
    const Settings& s = settings();
    using expr::Value;
    const uint8_t code = static_cast<uint8_t>(k.code);
    if (const FlagEntry* f = plain_flag(code)) {
        // This flag is reported in words, REFERENCE or VALUE, instead of ON and OFF.
        if (code == set_keyword::UDFPARMS)
            return Value::string(expr::text(18, s.udfparms_reference ? expr::txt::kReferenceWord : expr::txt::kValueWord));
        return on_off_text(s.*(f->member));
    }
    auto integer = [](int32_t n) { return Value::integer(n, 10); };
    switch (code) {
        case set_keyword::BELL: return on_off_text(s.bell);
        case set_keyword::BLINK: return on_off_text(s.blink);
        case set_keyword::CARRY: return on_off_text(s.carry);
        case set_keyword::CENTURY: return on_off_text(s.century);
        case set_keyword::CLOCK: return on_off_text(s.clock);
        case set_keyword::CONSOLE: return on_off_text(s.console);
        case set_keyword::CURSOR: return on_off_text(s.cursor);
        case set_keyword::DEBUG: return on_off_text(s.debug);
        case set_keyword::ECHO: return on_off_text(s.echo);
        case set_keyword::ESCAPE: return on_off_text(s.escape);
        case set_keyword::FIELDS: return on_off_text(s.fields);
        case set_keyword::HISTORY: return on_off_text(s.history);
        case set_keyword::SHADOWS: return on_off_text(s.shadows);
        case set_keyword::STATUS: return on_off_text(s.status);
        case set_keyword::STEP: return on_off_text(s.step);
        case set_keyword::SYSMENUS: return on_off_text(s.sysmenus || s.sysmenus_automatic);
        case set_keyword::TEXTMERGE: return on_off_text(s.textmerge);
        // Fixed answers for keywords that run accepts without storing anything; MULTILOCKS,
        // REFRESH and REPROCESS below are of the same kind.
        case set_keyword::EXCLUSIVE: case set_keyword::LOCK: return on_off_text(true);
        case set_keyword::MULTILOCKS: return on_off_text(false);
        case set_keyword::DECIMALS: return integer(s.decimals);
        case set_keyword::MARGIN: return integer(s.margin);
        case set_keyword::MEMOWIDTH: return integer(s.memowidth);
        case set_keyword::ODOMETER: return integer(s.odometer);
        case set_keyword::TYPEAHEAD: return integer(s.typeahead);
        case set_keyword::HOURS: return integer(s.hours);
        // Reported in bytes, so after SET BLOCKSIZE TO 4 the answer is 2048.
        case set_keyword::BLOCKSIZE: return integer(s.blocksize);
        case set_keyword::REFRESH: case set_keyword::REPROCESS: return integer(0);
        case set_keyword::COLOR: return Value::string(color_text());
        case set_keyword::DATE: return Value::string(expr::date_format_name(int(s.date)));
        case set_keyword::FILTER:
            return Value::string(set_hooks().filter_text ? set_hooks().filter_text() : std::string());
        case set_keyword::PATH: return Value::string(s.path);
        case set_keyword::MACKEY: return Value::string(s.mackey);
        case set_keyword::MARK: return Value::string(s.mark ? std::string(1, s.mark) : std::string());
        case set_keyword::POINT: return Value::string(std::string(1, s.point));
        case set_keyword::SEPARATOR: return Value::string(std::string(1, s.separator));
        case set_keyword::ALTERNATE:
            return alternate ? Value::string(s.alternate_file) : on_off_text(s.alternate);
        case set_keyword::CURRENCY:
            if (alternate) return Value::string(s.currency_symbol);
            return Value::string(expr::text(18, s.currency_left ? expr::txt::kLeft : expr::txt::kRight));
        case set_keyword::DELIMITERS:
            return alternate ? Value::string(s.delimiter_left + s.delimiter_right) : on_off_text(s.delimiters);
        case set_keyword::HELP: return alternate ? Value::string(s.help_file) : on_off_text(s.help);
        case set_keyword::MESSAGES:
            // A stored row of -1 is reported as the last row of the screen, or 24 when there is no
            // screen.
            return alternate ? Value::string(s.message_text) : integer(s.message_row < 0 ? (windows() ? windows()->rows() - 1 : 24) : s.message_row);
        case set_keyword::MOUSE: return alternate ? integer(s.mouse_sensitivity) : on_off_text(s.mouse);
        case set_keyword::PRINTER:
            return alternate ? Value::string(s.printer_device) : on_off_text(s.printer);
        case set_keyword::RESOURCE:
            return alternate ? Value::string(s.resource_path) : on_off_text(s.resource);
        case set_keyword::DEVICE:
            return Value::string(expr::text(18, s.device_printer ? expr::txt::kPrinterWord : expr::txt::kScreenWord));
        case set_keyword::DEFAULT: return Value::string(s.default_drive);
        default:
            raise_error(err::INVALID_SET_EXPRESSION);
    }
}

// The first owner keeps the keyword: a second registration returns false and changes nothing. To
// replace an owner, unregister it first.
bool register_set_keyword(uint8_t code, SetKeywordHandler handler) {
    SetKeywordHandler& slot = owners()[code];
    if (slot) return false;
    slot = std::move(handler);
    return true;
}

// Leaves an empty slot, after which owned raises its error again and another owner may register.
void unregister_set_keyword(uint8_t code) { owners()[code] = nullptr; }

// The pointer leads into the table itself. It should not be kept across unregister_set_keyword,
// which empties the handler it points to.
const SetKeywordHandler* set_keyword_owner(uint8_t code) {
    const SetKeywordHandler& h = owners()[code];
    return h ? &h : nullptr;
}

const Module& set_module() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. It ties the SET verb to set_command.
    static const Module m = [] {
        Module m;
        m.name = "set";
        m.verbs = {{verb::SET, set_command}};
        return m;
    }();
    return m;
}

}  // namespace tarnic
