/*
 * Turns configuration text into changes of the current settings. apply_config_text cuts the text
 * into lines and hands them to apply_config_line, which reads tokens through a LineReader, looks
 * up the first word as a key and passes the rest of the line to the colour code, the function-key
 * code, a plain ON/OFF flag or a handler from a table. Results go straight into settings(), so a
 * current state must exist before a line is applied, and a later line overrides an earlier one for
 * the same simple setting. A line that does not fit its key's form is dropped without a message.
 */
#include "startup/config.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>

#include "language/set_command.h"
#include "platform/bytes.h"
#include "platform/keys.h"
#include "startup/settings.h"

namespace tarnic {

namespace {

// The tokens of a configuration line: words (upper-cased, cut to 10
// characters as the command scanner cuts them), numbers, quoted strings
// and single-character operators.
struct Token {
    // End is the default, so a Token returned untouched means that the line is used up.
    enum Kind { End, Word, Number, String, Operator } kind = End;
    std::string text;
    double number = 0;
    // Set for a number written without a point: 12 sets it, 12.0 does not.
    bool integer = false;
};

// A cursor over one line. It holds a view and not the text, so the line must outlive the reader. A
// copy has its own position, which lets a handler look ahead on the copy and still read the
// original from the same place.
class LineReader {
public:
    explicit LineReader(std::string_view line) : line_(line) {}

    // The first character after the blanks decides the kind of token. There are no signed numbers:
    // "-5" comes out as the operator "-" and then the number 5, so a handler that wants a number
    // refuses it.
    Token next() {
        skip_blanks();
        Token t;
        if (pos_ >= line_.size()) return t;
        unsigned char c = line_[pos_];
        if (std::isalpha(c) || c == '_') {
            t.kind = Token::Word;
            std::size_t start = pos_;
            while (pos_ < line_.size() &&
                   (std::isalnum(static_cast<unsigned char>(line_[pos_])) || line_[pos_] == '_'))
                ++pos_;
            std::string word(line_.substr(start, pos_ - start));
            for (char& ch : word) ch = platform::upper_ascii(ch);
            // The cut comes after pos_ has passed the whole word, so the dropped letters do not
            // turn up as another token: INFORMATION gives INFORMATIO and the next call starts
            // behind the N.
            t.text = word.substr(0, 10);
            return t;
        }
        // A point starts a number only when a digit follows: ".5" is a number, a lone "." an
        // operator.
        if (std::isdigit(c) || (c == '.' && pos_ + 1 < line_.size() &&
                                std::isdigit(static_cast<unsigned char>(line_[pos_ + 1])))) {
            t.kind = Token::Number;
            std::size_t start = pos_;
            bool dot = false;
            while (pos_ < line_.size()) {
                char ch = line_[pos_];
                if (std::isdigit(static_cast<unsigned char>(ch))) {
                    ++pos_;
                } else if (ch == '.' && !dot) {
                    // A second point ends the number, so "1.2.3" is read as 1.2 and then .3.
                    dot = true;
                    ++pos_;
                } else {
                    break;
                }
            }
            t.text = std::string(line_.substr(start, pos_ - start));
            t.number = std::strtod(t.text.c_str(), nullptr);
            t.integer = !dot;
            return t;
        }
        // The string runs to the first matching close character and has no escapes. Another kind
        // of quote may stand inside: [a"b] gives a"b.
        if (c == '"' || c == '\'' || c == '[') {
            char close = c == '[' ? ']' : static_cast<char>(c);
            std::size_t end = line_.find(close, pos_ + 1);
            if (end == std::string_view::npos) {
                t.kind = Token::Operator;  // an unclosed quote is no string
                t.text = std::string(1, static_cast<char>(c));
                ++pos_;
                return t;
            }
            t.kind = Token::String;
            t.text = std::string(line_.substr(pos_ + 1, end - pos_ - 1));
            pos_ = end + 1;
            return t;
        }
        t.kind = Token::Operator;
        t.text = std::string(1, static_cast<char>(c));
        ++pos_;
        return t;
    }

    // The raw text after the current position: leading blanks and tabs
    // skipped, cut to `limit` characters.
    std::string rest(std::size_t limit) {
        skip_blanks();
        std::string r(line_.substr(pos_));
        while (!r.empty() && (r.back() == '\n' || r.back() == '\r')) r.pop_back();
        // The limit applies after the line end is removed, so a trailing CR or LF does not use up
        // room.
        if (r.size() > limit) r.resize(limit);
        // Text beyond the limit is given up as well: after this call next() returns End.
        pos_ = line_.size();
        return r;
    }

    // Measures what rest() would return without a limit. It moves only past leading blanks, so
    // rest() can still read the same text afterwards; blanks at the end of the text are counted.
    std::size_t rest_length() {
        skip_blanks();
        std::string_view r = line_.substr(pos_);
        while (!r.empty() && (r.back() == '\n' || r.back() == '\r')) r.remove_suffix(1);
        return r.size();
    }

private:
    void skip_blanks() {
        while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t')) ++pos_;
    }
    std::string_view line_;
    std::size_t pos_ = 0;
};

// An empty result means "neither word" and lets a handler try its other forms on the same token.
// Token words are already in upper case, so "on" matches too.
std::optional<bool> on_off(const Token& t) {
    if (t.kind != Token::Word) return std::nullopt;
    if (t.text == "ON") return true;
    if (t.text == "OFF") return false;
    return std::nullopt;
}

// A number, clamped to [lo, hi].
std::optional<int64_t> clamped(const Token& t, int64_t lo, int64_t hi) {
    if (t.kind != Token::Number) return std::nullopt;
    // The bounds are compared as doubles before the cast, because a long row of digits may not fit
    // an int64_t. With bounds 19 and 10000, 5 gives 19, 440.7 gives 440 and 99999 gives 10000.
    double v = std::floor(t.number);
    if (v < static_cast<double>(lo)) return lo;
    if (v > static_cast<double>(hi)) return hi;
    return static_cast<int64_t>(v);
}

using platform::upper_ascii;

// "F2", "CTRL-F3", "SHIFT-F10" (and "ALT-F4") as a key code; 0 when the
// label names no function key.
KeyCode function_key_label(const std::string& label) {
    // The label must be in upper case, since the prefixes and the F are compared as they stand;
    // the callers build it from token text.
    KeyCode modifier = 0;
    std::string rest = label;
    auto strip = [&](const char* prefix, KeyCode m) {
        std::string p = prefix;
        if (rest.compare(0, p.size(), p) == 0) {
            modifier = m;
            rest = rest.substr(p.size());
            return true;
        }
        return false;
    };
    // The || stops at the first prefix that matches, so one modifier at most is removed.
    // "CTRL-SHIFT-F2" leaves "SHIFT-F2", which does not begin with F, and the result is 0.
    strip("CTRL-", kCtrl) || strip("SHIFT-", kShift) || strip("ALT-", kAlt);
    if (rest.size() < 2 || rest[0] != 'F') return 0;
    int n = 0;
    for (std::size_t i = 1; i < rest.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(rest[i]))) return 0;
        n = n * 10 + (rest[i] - '0');
        // Testing inside the loop rejects F13 and also keeps n from overflowing on a long row of
        // digits.
        if (n > 12) return 0;
    }
    return function_key(n, modifier);
}

using Handler = void (*)(LineReader&, const ConfigContext&);

// Takes the setting as a member pointer, so one function serves every plain flag. A value other
// than ON or OFF leaves the flag as it was.
void set_flag(bool Settings::*member, LineReader& r) {
    if (auto v = on_off(r.next())) settings().*member = *v;
}

// Makes one table entry. The lambda captures nothing, which it must not do if it is to convert to
// the plain function pointer Handler; the member is therefore written into its body by the macro.
#define FLAG(name, member) {name, [](LineReader& r, const ConfigContext&) { set_flag(&Settings::member, r); }}

// Blanks inside the directory name stay, those at its end go. An empty value keeps the earlier
// directory.
void set_work_dir(std::string Settings::*member, LineReader& r) {
    std::string dir = r.rest(130);
    while (!dir.empty() && (dir.back() == ' ' || dir.back() == '\t')) dir.pop_back();
    if (!dir.empty()) settings().*member = dir;
}

// Longer text is cut to three characters and shorter text is ignored, so a stored extension has
// exactly three: "idxs" gives IDX, "id" changes nothing.
void set_extension(std::string Settings::*member, LineReader& r) {
    std::string ext = r.rest(3);
    if (ext.size() == 3) settings().*member = upper_ascii(ext);
}

// The table is built on the first call and kept for the life of the process. Its keys are matched
// whole, so any shortening of a key must be resolved by find_keyword before the lookup.
const std::map<std::string, Handler>& handlers() {
    static const std::map<std::string, Handler> table = {
        // The plain ON/OFF settings are those of the SET registry (see
        // apply_config_line); these have rules of their own or no SET form.
        FLAG("CARRY", carry), FLAG("CENTURY", century), FLAG("DEBUG", debug),
        FLAG("ECHO", echo), FLAG("EMS64", ems64), FLAG("ESCAPE", escape),
        FLAG("OUTSHOW", outshow), FLAG("SHADOWS", shadows), FLAG("STATUS", status),
        FLAG("STEP", step), FLAG("SYSMENUS", sysmenus),
        {"CONSOLE", [](LineReader& r, const ConfigContext&) {
             if (auto v = on_off(r.next())) set_console_flags(*v);
         }},
        {"PRINTER", [](LineReader& r, const ConfigContext&) {
             if (auto v = on_off(r.next())) set_printer_flags(*v);
         }},
        {"F11F12", [](LineReader& r, const ConfigContext& c) {
             // The context's no_f11f12 outranks the file: when it is set, the line is not even
             // read.
             if (c.no_f11f12) return;
             if (auto v = on_off(r.next())) settings().f11f12 = *v;
         }},
        {"BLINK", [](LineReader& r, const ConfigContext& c) {
             if (c.adapter_class < 2) return;
             if (auto v = on_off(r.next())) settings().blink = *v;
         }},
        {"ALTERNATE", [](LineReader& r, const ConfigContext&) {
             std::string name = r.rest(130);
             if (!name.empty()) settings().alternate_file = name;
         }},
        {"BELL", [](LineReader& r, const ConfigContext&) {
             // Takes ON or OFF, or a frequency with an optional duration. "512, 25" stores 512 and
             // 19, the duration being clamped; "512" alone keeps the present duration.
             Token t = r.next();
             if (auto v = on_off(t)) {
                 settings().bell = *v;
                 return;
             }
             auto freq = clamped(t, 19, 10000);
             if (!freq) return;
             int duration = settings().bell_duration;
             Token comma = r.next();
             if (comma.kind == Token::Operator && comma.text == ",") {
                 auto d = clamped(r.next(), 1, 19);
                 // Both numbers are stored together at the end, so a bad duration discards the
                 // frequency too.
                 if (!d) return;
                 duration = static_cast<int>(*d);
             }
             settings().bell_frequency = static_cast<int>(*freq);
             settings().bell_duration = duration;
         }},
        {"BLOCKSIZE", [](LineReader& r, const ConfigContext&) {
             Token t = r.next();
             if (t.kind != Token::Number) return;
             double v = std::floor(t.number);
             // Out-of-range sizes are ignored here and not clamped as in most numeric settings:
             // 20000 leaves the block size alone, and so does 0.5, which floors to 0.
             if (v < 1 || v > 16384) return;
             int n = static_cast<int>(v);
             settings().blocksize = blocksize_bytes(n);
         }},
        {"BORDER", [](LineReader& r, const ConfigContext&) {
             std::string style = r.rest(130);
             if (!style.empty()) settings().border = style;
         }},
        {"CLOCK", [](LineReader& r, const ConfigContext&) {
             // Takes ON or OFF, or a row with an optional column. Giving a position also turns the
             // clock on: "5" shows it in row 5 at the present column, while "5, x" changes
             // nothing.
             Token t = r.next();
             if (auto v = on_off(t)) {
                 settings().clock = *v;
                 return;
             }
             auto row = clamped(t, 0, 10000);
             if (!row) return;
             int col = settings().clock_col;
             Token comma = r.next();
             if (comma.kind == Token::Operator && comma.text == ",") {
                 auto c = clamped(r.next(), 0, 10000);
                 if (!c) return;
                 col = static_cast<int>(*c);
             }
             settings().clock = true;
             settings().clock_row = static_cast<int>(*row);
             settings().clock_col = col;
         }},
        {"COMMAND", [](LineReader& r, const ConfigContext&) { settings().command = r.rest(1024); }},
        {"COMPATIBLE", [](LineReader& r, const ConfigContext&) {
             Token t = r.next();
             if (auto v = on_off(t)) settings().compatible = *v;
             else if (t.kind == Token::Word && t.text == "DB4") settings().compatible = true;
         }},
        {"CURRENCY", [](LineReader& r, const ConfigContext&) {
             Token t = r.next();
             if (t.kind == Token::Word && (t.text == "LEFT" || t.text == "RIGHT")) {
                 settings().currency_left = t.text == "LEFT";
             } else if (t.kind == Token::String && t.text.size() <= 9) {
                 // An empty string brings back "$"; a symbol of ten characters or more is ignored.
                 settings().currency_symbol = t.text.empty() ? "$" : t.text;
             }
         }},
        {"DATE", [](LineReader& r, const ConfigContext&) {
             static const std::pair<const char*, DateFormat> names[] = {
                 {"AMER", DateFormat::American}, {"ANSI", DateFormat::Ansi},
                 {"BRIT", DateFormat::British},  {"ITAL", DateFormat::Italian},
                 {"FREN", DateFormat::French},   {"GERM", DateFormat::German},
                 {"JAPA", DateFormat::Japan},    {"USA", DateFormat::Usa},
                 {"MDY", DateFormat::Mdy},       {"DMY", DateFormat::Dmy},
                 {"YMD", DateFormat::Ymd}};
             Token t = r.next();
             // Unlike most keys, this one sets a value whatever it reads: an unknown word, a
             // number or an empty value selects American.
             DateFormat f = DateFormat::American;
             if (t.kind == Token::Word) {
                 // Four letters decide, so BRIT and BRITISH are the same. The three-letter names
                 // must stand alone: "MDYX" keeps its X and matches nothing.
                 std::string head = t.text.substr(0, 4);
                 for (const auto& [name, format] : names)
                     if (head == name) f = format;
             }
             settings().date = f;
         }},
        {"DECIMALS", [](LineReader& r, const ConfigContext&) {
             if (auto v = clamped(r.next(), 0, 18)) settings().decimals = static_cast<int>(*v);
         }},
        {"DEFAULT", [](LineReader& r, const ConfigContext& c) {
             std::string value = r.rest(130);
             while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
             if (value.empty()) return;
             std::string dir = value;
             // A drive letter is checked first, and a drive reported as absent drops the whole
             // line, directory included. Without a drive_exists callback the drive is accepted.
             // "c:\data\" sets the default drive to "C:" and then asks for the directory
             // "c:\data".
             if (value.size() >= 2 && value[1] == ':' && std::isalpha(static_cast<unsigned char>(value[0]))) {
                 char drive = platform::upper_ascii(value[0]);
                 if (c.drive_exists && !c.drive_exists(drive)) return;
                 settings().default_drive = std::string(1, drive) + ":";
             }
             // A trailing separator is removed except from a root: "C:\" has three characters and
             // keeps it, since "C:" would mean the current directory of that drive.
             if (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/') &&
                 !(dir.size() == 3 && dir[1] == ':'))
                 dir.pop_back();
             // A bare "C:" names no directory, so it sets the drive alone.
             if (c.change_directory && !(dir.size() == 2 && dir[1] == ':')) c.change_directory(dir);
         }},
        {"DELIMITERS", [](LineReader& r, const ConfigContext&) {
             Token t = r.next();
             if (auto v = on_off(t)) {
                 settings().delimiters = *v;
             } else if (t.kind == Token::String && (t.text.size() == 1 || t.text.size() == 2)) {
                 // A single character serves on both sides, because the first and the last
                 // character are then the same: ":" gives : and :, "<>" gives < and >.
                 settings().delimiter_left = t.text.substr(0, 1);
                 settings().delimiter_right = t.text.substr(t.text.size() - 1, 1);
             }
         }},
        {"DEVICE", [](LineReader& r, const ConfigContext&) {
             Token t = r.next();
             if (t.kind != Token::Word) return;
             if (t.text == "SCREEN") settings().device_printer = false;
             else if (t.text == "PRINTER" || t.text == "PRINT") settings().device_printer = true;
         }},
        {"DISPLAY", [](LineReader& r, const ConfigContext& c) {
             // Adapter classes below 2 leave the display mode alone, as BLINK does with its
             // setting.
             if (c.adapter_class < 2) return;
             Token t = r.next();
             if (t.kind != Token::Word) return;
             static const char* modes[] = {"CGA", "EGA25", "VGA25", "EGA43", "MONO43", "VGA50"};
             for (const char* m : modes)
                 if (t.text == m) settings().display_mode = t.text;
         }},
        {"EMS", [](LineReader& r, const ConfigContext&) {
             Token t = r.next();
             if (auto v = on_off(t)) {
                 settings().ems = *v;
             } else if (auto n = clamped(t, 0, 65535)) {
                 // The number is both limit and switch: 0 turns the setting off and 1024 turns it
                 // on with that limit. ON and OFF leave the limit as it is.
                 settings().ems_limit = static_cast<int>(*n);
                 settings().ems = *n > 0;
             }
         }},
        {"HELP", [](LineReader& r, const ConfigContext& c) {
             // The look-ahead runs on a copy, because the value may be a file name that begins
             // with the word ON. Only a lone ON or OFF counts as the switch; "ON CALL.DBF" is read
             // again in full from r as a name.
             LineReader copy = r;
             if (auto v = on_off(copy.next()); v && copy.rest_length() == 0) {
                 settings().help = *v;
                 return;
             }
             std::string name = r.rest(130);
             if (name.empty()) return;
             if (name.find('.') == std::string::npos) name += ".DBF";
             if (c.find_file) {
                 std::string found = c.find_file(name);
                 // The name is stored only when the search finds it; otherwise the earlier help
                 // file stays. With no find_file callback a name has no effect.
                 if (!found.empty()) settings().help_file = found;
             }
         }},
        {"HOURS", [](LineReader& r, const ConfigContext&) {
             Token t = r.next();
             // Compared before the cast, so 12.5 is refused and not shortened to 12.
             if (t.kind == Token::Number && (t.number == 12 || t.number == 24))
                 settings().hours = static_cast<int>(t.number);
         }},
        {"INDEXES", [](LineReader& r, const ConfigContext&) { set_extension(&Settings::ext_indexes, r); }},
        {"LABEL", [](LineReader& r, const ConfigContext&) { set_extension(&Settings::ext_label, r); }},
        {"MACROS", [](LineReader& r, const ConfigContext&) { set_extension(&Settings::ext_macros, r); }},
        {"REPORT", [](LineReader& r, const ConfigContext&) { set_extension(&Settings::ext_report, r); }},
        {"MACKEY", [](LineReader& r, const ConfigContext&) {
             std::string label = r.rest(130);
             if (!label.empty()) settings().mackey = label;
         }},
        {"MARGIN", [](LineReader& r, const ConfigContext&) {
             if (auto v = clamped(r.next(), 1, 254)) settings().margin = static_cast<int>(*v);
         }},
        {"MARK", [](LineReader& r, const ConfigContext&) {
             Token t = r.next();
             if (t.kind == Token::String && t.text.size() == 1) settings().mark = t.text[0];
         }},
        {"MEMOWIDTH", [](LineReader& r, const ConfigContext&) {
             if (auto v = clamped(r.next(), 0, 256)) settings().memowidth = static_cast<int>(*v);
         }},
        {"MOUSE", [](LineReader& r, const ConfigContext&) {
             Token t = r.next();
             // A number changes the sensitivity alone and leaves the mouse on or off as it was; 15
             // is stored as 10.
             if (auto v = on_off(t)) settings().mouse = *v;
             else if (auto n = clamped(t, 1, 10)) settings().mouse_sensitivity = static_cast<int>(*n);
         }},
        {"MVARSIZ", [](LineReader& r, const ConfigContext&) {
             if (auto v = clamped(r.next(), 1, 64)) settings().mvarsiz = static_cast<int>(*v);
         }},
        {"MVCOUNT", [](LineReader& r, const ConfigContext&) {
             if (auto v = clamped(r.next(), 128, 3600)) settings().mvcount = static_cast<int>(*v);
         }},
        {"ODOMETER", [](LineReader& r, const ConfigContext&) {
             // The upper bound is the largest int32_t, which makes the cast below it exact.
             if (auto v = clamped(r.next(), 0, 2147483647)) settings().odometer = static_cast<int32_t>(*v);
         }},
        {"OVERLAY", [](LineReader& r, const ConfigContext&) {
             std::string value = r.rest(256);
             // The directory ends at the first blank, and what follows is searched for OVERWRITE
             // in either case. "C:\OVL overwrite" gives C:\OVL with the flag set; without a second
             // word the flag is cleared, even if an earlier line had set it.
             std::size_t blank = value.find_first_of(" \t");
             std::string dir = value.substr(0, blank);
             if (dir.empty()) return;
             std::string flag = blank == std::string::npos ? "" : upper_ascii(value.substr(blank));
             settings().overlay = dir;
             settings().overlay_overwrite = flag.find("OVERWRITE") != std::string::npos;
         }},
        {"PATH", [](LineReader& r, const ConfigContext&) { settings().path = upper_ascii(r.rest(256)); }},
        {"POINT", [](LineReader& r, const ConfigContext&) {
             // Only the first character of the string counts; an empty string changes nothing.
             Token t = r.next();
             if (t.kind == Token::String && !t.text.empty()) settings().point = t.text[0];
         }},
        {"SEPARATOR", [](LineReader& r, const ConfigContext&) {
             Token t = r.next();
             if (t.kind == Token::String && !t.text.empty()) settings().separator = t.text[0];
         }},
        {"PROGWORK", [](LineReader& r, const ConfigContext&) { set_work_dir(&Settings::progwork, r); }},
        {"EDITWORK", [](LineReader& r, const ConfigContext&) { set_work_dir(&Settings::editwork, r); }},
        {"SORTWORK", [](LineReader& r, const ConfigContext&) { set_work_dir(&Settings::sortwork, r); }},
        {"PROMPT", [](LineReader& r, const ConfigContext&) { settings().prompt = r.rest(20); }},
        {"RESOURCE", [](LineReader& r, const ConfigContext&) {
             // Looks ahead on a copy as HELP does, so a path may begin with ON or OFF. The path is
             // stored as given, with no search for the file.
             LineReader copy = r;
             if (auto v = on_off(copy.next()); v && copy.rest_length() == 0) {
                 settings().resource = *v;
                 return;
             }
             std::string name = r.rest(130);
             while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
             if (!name.empty()) settings().resource_path = name;
         }},
        {"TABS", [](LineReader& r, const ConfigContext&) { settings().tabs = r.rest(256); }},
        {"TEDIT", [](LineReader& r, const ConfigContext&) {
             // Text that is too long is refused whole, since a cut command line would be a
             // different command. rest_length() leaves the text in place for the rest() below.
             if (r.rest_length() >= 130) return;
             settings().tedit = r.rest(130);
         }},
        {"TEXTMERGE", [](LineReader& r, const ConfigContext&) {
             Token t = r.next();
             if (auto v = on_off(t)) {
                 settings().textmerge = *v;
                 return;
             }
             if (t.kind != Token::String || t.text.size() > 2) return;
             // The right mark starts from the present one, so a lone left mark keeps it. Both are
             // stored after the last check: "{{", "}}" sets the pair, while a right mark of three
             // characters leaves both as they were.
             std::string left = t.text, right = settings().textmerge_right;
             Token comma = r.next();
             if (comma.kind == Token::Operator && comma.text == ",") {
                 Token rt = r.next();
                 if (rt.kind != Token::String || rt.text.size() > 2) return;
                 right = rt.text;
             }
             settings().textmerge_left = left;
             settings().textmerge_right = right;
         }},
        {"TIME", [](LineReader& r, const ConfigContext&) {
             if (auto v = clamped(r.next(), 1, 1000000)) settings().time = static_cast<int32_t>(*v);
         }},
        {"TMPFILES", [](LineReader& r, const ConfigContext& c) {
             Token t = r.next();
             // The value is one letter. In "D:" the colon is a token of its own, so the word is D;
             // the colon stays unread and is added again when the drive is stored.
             if (t.kind != Token::Word || t.text.size() != 1) return;
             char drive = t.text[0];
             if (c.drive_exists && !c.drive_exists(drive)) return;
             settings().temp_drive = std::string(1, drive) + ":";
         }},
        {"TYPEAHEAD", [](LineReader& r, const ConfigContext&) {
             if (auto v = clamped(r.next(), 0, 32000)) settings().typeahead = static_cast<int>(*v);
         }},
        {"UDFPARMS", [](LineReader& r, const ConfigContext&) {
             Token t = r.next();
             // ON means the same as REFERENCE, OFF the same as VALUE.
             if (auto v = on_off(t)) settings().udfparms_reference = *v;
             else if (t.kind == Token::Word && t.text == "VALUE") settings().udfparms_reference = false;
             else if (t.kind == Token::Word && t.text == "REFERENCE") settings().udfparms_reference = true;
         }},
    };
    return table;
}

#undef FLAG

// Keys that the reader accepts and leaves alone.
bool ignored_key(const std::string& key) {
    static const char* const names[] = {
        "BUCKET",  "BUFFERS",    "CATALOG", "CURSOR",    "DESIGN",    "DOHISTORY",
        "ENCRYPTION", "EXCLUSIVE", "FIELDS", "FILES",    "FILTER",    "FIXED",
        "FOLDCONST", "FORMAT",   "HELPFILTER", "HISTORY", "HMEMORY",  "INSTRUCT",
        "LIBRARY", "LOCK",       "MAXMEM",  "MESSAGES",  "MULTILOCKS", "ORDER",
        "PAUSE",   "PRECISION",  "PROCEDURE", "REFRESH", "RELATION",  "REPROCESS",
        "SKIP",    "SQL",        "TITLES",  "TOPIC",     "TRAP",      "VIEW",
        "WINDOWS", "WP"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return key == n; });
}

// The text must be quoted. A second line for the same key replaces the first, and an empty string
// is stored like any other text.
void assign_function_key(const std::string& label, LineReader& r) {
    KeyCode key = function_key_label(label);
    if (!key) return;
    Token value = r.next();
    if (value.kind != Token::String) return;
    settings().function_keys[key] = value.text;
}

// COLOR = pairs; COLOR SET = name; COLOR OF area = pairs.
void color_line(LineReader& r) {
    Token t = r.next();
    if (t.kind == Token::Operator && t.text == "=") {
        // An empty name marks the form without an area. Entries are appended and not merged, so
        // color_lines keeps the order of the file and any repeats.
        settings().color_lines.emplace_back("", r.rest(256));
        return;
    }
    if (t.kind != Token::Word) return;
    if (t.text == "SET") {
        Token eq = r.next();
        if (eq.kind != Token::Operator || eq.text != "=") return;
        // The name is cut to ten characters first and then loses its trailing blanks.
        std::string name = upper_ascii(r.rest(10));
        while (!name.empty() && name.back() == ' ') name.pop_back();
        settings().color_set = name;
        return;
    }
    if (t.text != "OF") return;
    Token area = r.next();
    if (area.kind != Token::Word) return;
    std::string name = area.text;
    if (name == "SCHEME") {
        // The number becomes part of the name after clamping: "SCHEME 3" stays as it is, "SCHEME
        // 30" becomes "SCHEME 24".
        auto n = clamped(r.next(), 1, 24);
        if (!n) return;
        name += " " + std::to_string(*n);
    } else {
        // Area names are compared as the reader delivers them, ten letters at most, hence
        // INFORMATIO; the full spelling is put back before the name is stored.
        static const char* areas[] = {"NORMAL", "TITLES", "MESSAGES", "BOX",
                                      "INFORMATIO", "HIGHLIGHT", "FIELDS", "SHADOWS"};
        if (std::none_of(std::begin(areas), std::end(areas), [&](const char* a) { return name == a; }))
            return;
        if (name == "INFORMATIO") name = "INFORMATION";
    }
    Token eq = r.next();
    if (eq.kind != Token::Operator || eq.text != "=") return;
    settings().color_lines.emplace_back(name, r.rest(256));
}

}  // namespace

void apply_config_line(std::string_view line, const ConfigContext& context) {
    LineReader r(line);
    Token first = r.next();
    if (first.kind != Token::Word) return;
    // An empty key means that the word is no known keyword. It may still be a function-key label
    // such as F2, so the line goes on. Without a find_keyword callback every line takes that path.
    std::string key = context.find_keyword ? context.find_keyword(first.text) : std::string();
    // Handled before the "=" is asked for, because SET or OF may stand between COLOR and its "=".
    if (key == "COLOR") {
        color_line(r);
        return;
    }
    std::string label = first.text;
    // The reader splits CTRL-F3 into CTRL, "-" and F3; they are joined again here into the form
    // that function_key_label expects. A plain F2 is one token and skips this.
    if (key.empty() && (label.rfind("CTRL", 0) == 0 || label.rfind("SHIFT", 0) == 0)) {
        Token dash = r.next();
        if (dash.kind != Token::Operator || dash.text != "-") return;
        Token joined = r.next();
        if (joined.kind != Token::Word && joined.kind != Token::Number) return;
        label += "-" + joined.text;
    }
    Token eq = r.next();
    if (eq.kind != Token::Operator || eq.text != "=") return;
    if (key.empty()) {
        assign_function_key(label, r);
        return;
    }
    if (key == "FUNCTION") {
        // FUNCTION = label, "text"  or  FUNCTION = label = "text"
        Token name = r.next();
        if (name.kind != Token::Word) return;
        std::string fkey = name.text;
        Token sep = r.next();
        // The label's own dash is consumed here, and the separator is then read afresh. In
        // CTRL-F3, "text" the first sep is "-" and the second is ",".
        if ((fkey == "CTRL" || fkey == "SHIFT" || fkey == "ALT") && sep.kind == Token::Operator &&
            sep.text == "-") {
            Token k = r.next();
            fkey += "-" + k.text;
            sep = r.next();
        }
        if (sep.kind != Token::Operator || (sep.text != "," && sep.text != "=")) return;
        assign_function_key(fkey, r);
        return;
    }
    // Other spellings are mapped before the lookups below, which know only the one name.
    if (key == "DELIMITED") key = "DELIMITERS";
    if (key == "MEMORY" || key == "MEMOS") key = "MEMOWIDTH";
    // Comes before the flag lookup, so a name in this list stays without effect even if a SET flag
    // exists for it.
    if (ignored_key(key)) return;
    // A key with a plain flag ends here and does not reach the table. COMPATIBLE and UDFPARMS are
    // held back because their handlers also accept words such as DB4 and REFERENCE, which set_flag
    // would drop.
    if (bool Settings::*flag = set_flag_member(key); flag && key != "COMPATIBLE" && key != "UDFPARMS") {
        set_flag(flag, r);
        return;
    }
    // A keyword that has no entry here either is passed over in silence.
    auto it = handlers().find(key);
    if (it != handlers().end()) it->second(r, context);
}

// Lines are applied in the order of the text. The last one needs no line feed: stop is then the
// size of the text, and pos moves past it and ends the loop.
void apply_config_text(std::string_view text, const ConfigContext& context) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        std::size_t stop = end == std::string_view::npos ? text.size() : end;
        std::string_view line = text.substr(pos, stop - pos);
        // The CR goes before the line is cut, so it neither counts towards the 256 nor forms a
        // piece of its own.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Lines longer than 256 characters are read in pieces of 256.
        do {
            // Each piece is applied as a line in its own right: 300 characters give one of 256 and
            // one of 44, and the second must begin with a key to have any effect. An empty line
            // passes through once and is dropped for want of a first word.
            apply_config_line(line.substr(0, 256), context);
            // The prefix must not exceed what is left of the view, hence the minimum.
            line.remove_prefix(std::min<std::size_t>(256, line.size()));
        } while (!line.empty());
        pos = stop + 1;
    }
}

// Completes the name first and searches afterwards. An empty name gives "config.tq", "C:\CFG\"
// gives "C:\CFG\config.tq" and "MY" gives "MY.TQ". The directory test comes before the extension
// is added, so an existing directory MY gives "MY\config.tq".
std::string resolve_config_name(std::string name,
                                const std::function<bool(const std::string&)>& is_directory,
                                const std::function<std::string(const std::string&)>& find) {
    if (name.empty() || name.back() == '\\' || name.back() == '/') {
        name += "config.tq";
    } else if (is_directory && is_directory(name)) {
        name += "\\config.tq";
    } else {
        std::size_t sep = name.find_last_of("\\/:");
        // The point is looked for behind the last separator, so one in a directory name does not
        // count as an extension: "A.B\MY" becomes "A.B\MY.TQ".
        std::size_t dot = name.find('.', sep == std::string::npos ? 0 : sep + 1);
        if (dot == std::string::npos) name += ".TQ";
    }
    // Without a find callback the completed name itself is returned, whether or not such a file
    // exists.
    return find ? find(name) : name;
}

}  // namespace tarnic
