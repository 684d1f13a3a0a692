/*
 * Translates between key codes and their label text, for a single key or a whole sequence.
 * Single-key lookups scan a table built on first use, then a short extra list, and only then
 * derive a shifted form from the plain key's label. Parsing hands each braced label that is no
 * pause, brace or hexadecimal code to the single-key lookup, and formatting goes the opposite way
 * with the same table. After construction the table is only read, and its text pointers depend on
 * strings kept in a separate static vector.
 */
#include "platform/keylabels.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/bytes.h"

namespace tarnic::platform {
namespace {

// Texts of the labels built at start; the table refers to them.
std::vector<std::string>& label_texts() {
    // First reached while the table is being initialised, so this vector is completed before the
    // table and destroyed after it; the table's pointers never outlive their strings.
    static std::vector<std::string> texts;
    return texts;
}

// Entry order matters where two labels share a code, because the search by code returns the first
// match.
std::vector<KeyLabel> build_table() {
    std::vector<std::pair<KeyCode, std::string>> t;
    auto add = [&](int code, std::string text) { t.emplace_back(static_cast<KeyCode>(code), std::move(text)); };
    add(0x0008, "BACKSPACE");
    add(0x0009, "TAB");
    add(0x000D, "ENTER");
    add(0x0020, "SPACEBAR");
    // Serves only label-to-code lookups: in the other direction 3Bh is answered as the character
    // itself before the table is searched.
    add(0x003B, "SEMICOLON");
    add(0x0100, "LEFTMOUSE");
    add(0x0101, "RIGHTMOUSE");
    add(0x0102, "MOUSE");
    for (int n = 1; n <= 10; ++n) add(function_key(n), "F" + std::to_string(n));
    add(0x0147, "HOME");
    add(0x0148, "UPARROW");
    add(0x0149, "PGUP");
    add(0x014B, "LEFTARROW");
    add(0x014D, "RIGHTARROW");
    add(0x014F, "END");
    add(0x0150, "DNARROW");
    add(0x0151, "PGDN");
    add(0x0152, "INS");
    add(0x0153, "DEL");
    add(0x0185, "F11");
    add(0x0186, "F12");
    add(0x110F, "BACKTAB");
    for (int n = 1; n <= 12; ++n) add(function_key(n, kShift), "SHIFT+F" + std::to_string(n));
    for (char c = 'A'; c <= 'J'; ++c) add(ctrl_letter(c), std::string("CTRL+") + c);
    // Shares 200Ah with CTRL+J, which was added just before, so the code turns back into "CTRL+J"
    // while both labels parse.
    add(0x200A, "CTRL+ENTER");
    for (char c = 'K'; c <= 'Z'; ++c) add(ctrl_letter(c), std::string("CTRL+") + c);
    add(0x201B, "CTRL+LBRACKET");
    add(0x201C, "CTRL+BACKSLASH");
    add(0x201D, "CTRL+RBRACKET");
    add(0x201E, "CTRL+CARET");
    add(0x201F, "CTRL+HYPHEN");
    for (int n = 1; n <= 10; ++n) add(function_key(n, kCtrl), "CTRL+F" + std::to_string(n));
    add(0x2173, "CTRL+LEFTARROW");
    add(0x2174, "CTRL+RIGHTARROW");
    add(0x2175, "CTRL+END");
    add(0x2176, "CTRL+PGDN");
    add(0x2177, "CTRL+HOME");
    add(0x2184, "CTRL+PGUP");
    add(0x2189, "CTRL+F11");
    add(0x218A, "CTRL+F12");
    add(0x218D, "CTRL+UPARROW");
    add(0x2191, "CTRL+DNARROW");
    add(0x2192, "CTRL+INS");
    add(0x2193, "CTRL+DEL");
    add(0x2194, "CTRL+TAB");
    for (char c : std::string_view("QWERTYUIOPASDFGHJKLZXCVBNM")) add(alt_letter(c), std::string("ALT+") + c);
    for (int n = 1; n <= 10; ++n) add(function_key(n, kAlt), "ALT+F" + std::to_string(n));
    for (char c : std::string_view("1234567890")) add(alt_digit(c), std::string("ALT+") + c);
    add(0x418B, "ALT+F11");
    add(0x418C, "ALT+F12");
    add(0x4197, "ALT+HOME");
    add(0x4198, "ALT+UPARROW");
    add(0x4199, "ALT+PGUP");
    add(0x419B, "ALT+LEFTARROW");
    add(0x419D, "ALT+RIGHTARROW");
    add(0x419F, "ALT+END");
    add(0x41A0, "ALT+DNARROW");
    add(0x41A1, "ALT+PGDN");
    add(0x41A2, "ALT+INS");
    add(0x41A3, "ALT+DEL");

    auto& texts = label_texts();
    texts.reserve(t.size());
    std::vector<KeyLabel> table;
    table.reserve(t.size());
    for (auto& [code, text] : t) texts.push_back(text);
    // Pointers are taken only after the last string is in place. Short strings may keep their
    // characters inside the object, so growing the vector later would leave these pointers
    // dangling.
    for (size_t i = 0; i < t.size(); ++i) table.push_back({t[i].first, texts[i].c_str()});
    return table;
}

// Labels beyond the table: the Escape key has none there, and key scripts
// and bindings need it.
constexpr KeyLabel kExtraLabels[] = {{kKeyEsc, "ESC"}};

// Gives the spelling the table uses: "ctrl-f3" becomes "CTRL+F3". A leading "-" is kept.
std::string normalise(std::string_view label) {
    std::string s(label);
    for (size_t i = 0; i < s.size(); ++i) {
        s[i] = upper_ascii(s[i]);
        if (i > 0 && s[i] == '-') s[i] = '+';
    }
    return s;
}

// Exact, case-sensitive match, so callers pass text that is already normalised.
std::optional<KeyCode> lookup(const std::string& s) {
    for (const KeyLabel& k : key_label_table())
        if (s == k.text) return k.code;
    for (const KeyLabel& k : kExtraLabels)
        if (s == k.text) return k.code;
    return std::nullopt;
}

}  // namespace

const std::vector<KeyLabel>& key_label_table() {
    static const std::vector<KeyLabel> table = build_table();
    return table;
}

std::optional<KeyCode> key_label_code(std::string_view label) {
    // Returned before upper-casing, so "a" gives 61h and "A" gives 41h.
    if (label.size() == 1 && label[0] >= 0x21 && label[0] <= 0x7E) return static_cast<uint8_t>(label[0]);
    const std::string s = normalise(label);
    if (auto code = lookup(s)) return code;
    if (s.starts_with("SHIFT+")) {
        auto base = lookup(s.substr(6));
        // Only an unmodified extended key may take the Shift flag: UPARROW 0148h becomes 1148h,
        // while SHIFT+TAB (0009h is not extended) and SHIFT+CTRL+F3 are refused.
        if (base && (*base & kExtended) && !(*base & (kShift | kCtrl | kAlt)) && !is_mouse_key(*base))
            return static_cast<KeyCode>(*base | kShift);
    }
    return std::nullopt;
}

std::string key_label_text(KeyCode code) {
    if (code >= 0x21 && code <= 0x7E) return std::string(1, static_cast<char>(code));
    for (const KeyLabel& k : key_label_table())
        if (k.code == code) return k.text;
    for (const KeyLabel& k : kExtraLabels)
        if (k.code == code) return k.text;
    if ((code & kExtended) && (code & kShift) && !(code & (kCtrl | kAlt))) {
        // With the Shift flag cleared the nested call cannot come back here, so the recursion is
        // one level deep.
        std::string base = key_label_text(static_cast<KeyCode>(code & ~kShift));
        if (!base.empty() && base.find('+') == std::string::npos) return "SHIFT+" + base;
    }
    return {};
}

KeyLabelParse parse_key_labels(std::string_view text) {
    KeyLabelParse r;
    size_t i = 0;
    auto fail = [&](KeyLabelError e, size_t pos) {
        r.error = e;
        r.error_pos = pos;
        return r;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '}') return fail(KeyLabelError::Mismatched, i);
        if (c != '{') {
            // The cast keeps bytes from 80h up in the range 80h-FFh where char is signed.
            r.keys.push_back(static_cast<uint8_t>(c));
            ++i;
            continue;
        }
        // "{{}" and "{}}": the brace characters themselves.
        if (i + 2 < text.size() && (text[i + 1] == '{' || text[i + 1] == '}') && text[i + 2] == '}') {
            // Tested ahead of the label scan, which would report "{{}" as nested and read "{}}" as
            // an empty label.
            r.keys.push_back(static_cast<uint8_t>(text[i + 1]));
            i += 3;
            continue;
        }
        const size_t start = i + 1;
        size_t j = start;
        while (j < text.size() && text[j] != '}') {
            // This error points at the inner brace; the later ones point at the opening brace of
            // the label.
            if (text[j] == '{') return fail(KeyLabelError::Nested, j);
            ++j;
        }
        if (j == text.size()) return fail(KeyLabelError::Mismatched, i);
        const std::string_view label = text.substr(start, j - start);
        if (label.size() > kMaxKeyLabelLength) return fail(KeyLabelError::TooLong, i);
        std::string up = upper_ascii(label);
        if (up == "PAUSE") {
            r.keys.push_back(kKeyMacroPause);
        } else if (up == "PAUSE KEY") {
            // Must be matched before the "PAUSE " prefix, where "KEY" would fail as a number.
            r.keys.push_back(kKeyMacroTimedPause);
            r.keys.push_back(kKeyMacroPause);
        } else if (up.starts_with("PAUSE ")) {
            const std::string num = up.substr(6);
            char* end = nullptr;
            const double seconds = std::strtod(num.c_str(), &end);
            // strtod accepts an empty string without moving past its end, hence the separate test.
            // The negated comparison also rejects NaN, and the upper bound keeps the duration from
            // becoming FFFFh, which after a timed pause means waiting for a key.
            if (num.empty() || *end != '\0' || !(seconds >= 0) || seconds * 100 > 0xFFFE) {
                r.bad_label = std::string(label);
                return fail(KeyLabelError::Invalid, i);
            }
            r.keys.push_back(kKeyMacroTimedPause);
            // Rounds to the nearest hundredth: "PAUSE 1.5" stores 150.
            r.keys.push_back(static_cast<KeyCode>(seconds * 100 + 0.5));
        } else if (up.size() == 5 && up[0] == '#' &&
                   up.find_first_not_of("0123456789ABCDEF", 1) == std::string::npos) {
            // Exactly four digits are required, so the value always fits 16 bits; "{#0148}" gives
            // 0148h.
            r.keys.push_back(static_cast<KeyCode>(std::strtoul(up.c_str() + 1, nullptr, 16)));
        } else if (auto code = key_label_code(label)) {
            // The lookup received the label as written, not the upper-cased copy, so "{a}" stays
            // 61h.
            r.keys.push_back(*code);
        } else {
            r.bad_label = std::string(label);
            return fail(KeyLabelError::Invalid, i);
        }
        i = j + 1;
    }
    return r;
}

std::string format_key_labels(const std::vector<KeyCode>& keys) {
    std::string out;
    for (size_t i = 0; i < keys.size(); ++i) {
        const KeyCode k = keys[i];
        if (k == kKeyMacroPause) {
            out += "{PAUSE}";
        } else if (k == kKeyMacroTimedPause && i + 1 < keys.size()) {
            // Consumes the duration along with its marker, so it is not written as a key of its
            // own. A marker at the very end has no duration and comes out as "{#FFFE}".
            const KeyCode d = keys[++i];
            if (d == kKeyMacroPause) {
                out += "{PAUSE KEY}";
            } else {
                char buf[32];
                // Hundredths back to seconds: 150 is written as "{PAUSE 1.50}".
                std::snprintf(buf, sizeof buf, "{PAUSE %d.%02d}", d / 100, d % 100);
                out += buf;
            }
        } else if (k == '{' || k == '}') {
            // Must precede the plain character range, which includes both braces; written bare
            // they would not parse back.
            out += '{';
            out += static_cast<char>(k);
            out += '}';
        } else if (k >= 0x20 && k <= 0xFF) {
            // A space is written as itself here, not as "{SPACEBAR}".
            out += static_cast<char>(k);
        } else {
            std::string label = key_label_text(k);
            if (label.empty()) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "{#%04X}", k);
                out += buf;
            } else {
                out += '{' + label + '}';
            }
        }
    }
    return out;
}

}  // namespace tarnic::platform
