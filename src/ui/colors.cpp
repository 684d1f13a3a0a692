/*
 * Turns colour pairs written as text into attribute bytes and back, and keeps the table of
 * schemes. A list is read by parse_color_list(), which calls parse_color_pair() once per position;
 * default_scheme() runs the texts delivered by source_ through the same path. Schemes are numbered
 * from 1 and stored at number - 1. store_scheme() reports its change through on_store, while
 * load_defaults() and load_color_set() write the table silently, so their caller must refresh what
 * depends on it.
 */
#include "ui/colors.h"

#include <cctype>

#include "language/errors.h"
#include "platform/bytes.h"

namespace tarnic::ui {

// Builds the attribute by OR-ing: bits 0-2 foreground, bit 3 bright, bits 4-6 background, bit 7
// blink. Letters add up, so "GR+/B" gives 2 | 4 | 08h | 10h = 1Eh. "+" and "*" set their bits on
// either side of the slash.
PairResult parse_color_pair(std::string_view text, int display_class) {
    PairResult r;
    uint8_t attr = 0;
    bool background = false;
    bool colors_locked = false;  // after I, X or -
    bool any = false;
    size_t i = 0;
    auto or_color = [&](int color) {
        if (colors_locked) return;
        attr |= static_cast<uint8_t>(background ? color << 4 : color);
    };
    for (; i < text.size(); ++i) {
        char c = platform::upper_ascii(text[i]);
        if (c == ',') break;
        // 8 and 9 are passed over like blanks and do not count as content, so "9" reads as an
        // empty pair.
        if (c == ' ' || c == '\t' || c == '8' || c == '9') continue;
        any = true;
        // Colours become white before the switch, so "W+/B" gives 7Fh here. U is not replaced and
        // keeps its own meaning.
        if (display_class == kMonochrome &&
            ((c >= '1' && c <= '6') || c == 'B' || c == 'R' || c == 'G'))
            c = 'W';
        switch (c) {
            case 'N':
            case '0':
                // Clears only the three colour bits of the side being read; bright, blink and the
                // other side survive.
                if (!colors_locked) attr &= background ? 0x8F : 0xF8;
                break;
            case 'B': or_color(1); break;
            case 'G': or_color(2); break;
            case 'R': or_color(4); break;
            case 'W': or_color(7); break;
            case '1': case '2': case '3': case '4': case '5': case '6': case '7':
                or_color(c - '0');
                break;
            case '/': background = true; break;
            case '+': attr |= 0x08; break;
            case '*': attr |= 0x80; break;
            case 'U':
                // Foreground 1 on black replaces the colours read so far; 88h keeps bright and
                // blink.
                if (!colors_locked) attr = static_cast<uint8_t>((attr & 0x88) | 0x01);
                break;
            case 'I':
                attr = static_cast<uint8_t>((attr & 0x88) | 0x70);
                colors_locked = true;
                break;
            case 'X':
                attr = 0;
                colors_locked = true;
                break;
            case '-':
                // FFh equals kShadowOff, which is how "-" in the eleventh position of a list turns
                // the shadow off.
                attr = 0xFF;
                colors_locked = true;
                break;
            default:
                r.consumed = i;
                r.valid = false;
                return r;
        }
    }
    r.consumed = i;
    r.valid = true;
    r.empty = !any;
    r.attr = attr;
    return r;
}

// Writes straight into target, so the positions before an invalid pair stay changed although
// reading stops there.
int parse_color_list(std::string_view text, uint8_t* target, int max_positions,
                     int display_class, bool shadow_rule, std::vector<bool>* listed) {
    if (listed) listed->assign(static_cast<size_t>(max_positions), false);
    size_t pos = 0;
    int n = 0;
    if (text.find_first_not_of(" \t") == std::string_view::npos) return 0;
    while (n < max_positions) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        PairResult p = parse_color_pair(text.substr(pos), display_class);
        if (!p.valid) break;
        if (!p.empty) {
            uint8_t v = p.attr;
            if (shadow_rule && n == 10 && v != kShadowOff) v = kShadowOn;
            target[n] = v;
            if (listed) (*listed)[static_cast<size_t>(n)] = true;
        }
        ++n;
        pos += p.consumed;
        // The test comes before the comma is skipped, so a comma at the end opens one more, empty
        // position: "W/B," returns 2.
        if (pos >= text.size()) break;
        ++pos;  // the comma
    }
    return n;
}

// 1Fh gives "W+/B". The blink bit is masked out of the background and written as a trailing "*":
// EEh gives "GR+/GR*".
std::string attribute_to_text(uint8_t attr, int display_class) {
    static const char* const names[8] = {"N", "B", "G", "BG", "R", "RB", "GR", "W"};
    std::string s;
    int fg = attr & 7;
    s += (display_class == kMonochrome && fg == 1) ? "U" : names[fg];
    if (attr & 0x08) s += '+';
    s += '/';
    s += names[(attr >> 4) & 7];
    if (attr & 0x80) s += '*';
    return s;
}

ColorTable::ColorTable() {
    // Until the defaults are loaded every pair is white on black.
    for (auto& s : table_) {
        s.fill(0x07);
        s[10] = kShadowOn;
    }
}

void ColorTable::set_display(int display_class, bool color_monitor) {
    display_class_ = display_class;
    color_monitor_ = color_monitor;
}

int ColorTable::default_block() const {
    // The lack of a colour monitor decides first, whatever the display class.
    if (!color_monitor_) return 12;
    return display_class_ >= kEga ? 0 : 24;
}

ColorScheme ColorTable::default_scheme(int n) const {
    ColorScheme s;
    s.fill(0x07);
    s[10] = kShadowOn;
    if (n < 1 || n > kSchemeCount) raise_error(err::SYNTAX_ERROR);
    int k = n <= 12 ? n - 1 : 0;
    // Without a source the scheme stays at 07h in all pairs with the shadow on; with one,
    // positions its list leaves empty keep those values.
    if (source_) {
        std::string list = source_(default_block() + k);
        parse_color_list(list, s.data(), 11, display_class_, true);
    }
    return s;
}

void ColorTable::load_defaults() {
    for (int n = 1; n <= 12; ++n) table_[static_cast<size_t>(n - 1)] = default_scheme(n);
    // Copies the stored scheme 1, so the loop above must have run first.
    for (int n = 13; n <= kSchemeCount; ++n) table_[static_cast<size_t>(n - 1)] = table_[0];
}

const ColorScheme& ColorTable::scheme(int n) const {
    if (n < 1 || n > kSchemeCount) raise_error(err::SYNTAX_ERROR);
    return table_[static_cast<size_t>(n - 1)];
}

void ColorTable::store_scheme(int n, const ColorScheme& s) {
    if (n < 1 || n > kSchemeCount) raise_error(err::SYNTAX_ERROR);
    table_[static_cast<size_t>(n - 1)] = s;
    // Called after the table is written, so the callback already reads the new scheme.
    if (on_store) on_store(n);
}

// Two flag bytes, then 24 slots of 20 bytes: 2 + 24 * 20 = 482. Scheme 2 starts at byte 22. A slot
// uses 11 bytes; the other nine keep 07h.
std::vector<uint8_t> ColorTable::save_color_set(bool shadows) const {
    std::vector<uint8_t> d(kColorSetBytes, 0x07);
    d[0] = blink_ ? 1 : 0;
    d[1] = shadows ? 1 : 0;
    for (int k = 0; k < kSchemeCount; ++k)
        for (int i = 0; i < 11; ++i) d[static_cast<size_t>(2 + 20 * k + i)] = table_[static_cast<size_t>(k)][static_cast<size_t>(i)];
    return d;
}

// A record shorter than two bytes changes nothing and returns the present blink with shadows on.
// Schemes beyond the last whole slot are kept: 45 bytes hold (45 - 2) / 20 = 2 slots.
ColorTable::SetFlags ColorTable::load_color_set(const std::vector<uint8_t>& data) {
    SetFlags f{blink_, true};
    if (data.size() < 2) return f;
    f.blink = data[0] == 1;
    f.shadows = data[1] == 1;
    size_t slots = (data.size() - 2) / 20;
    if (slots > kSchemeCount) slots = kSchemeCount;
    for (size_t k = 0; k < slots; ++k) {
        ColorScheme s;
        for (size_t i = 0; i < 11; ++i) s[i] = data[2 + 20 * k + i];
        // A shadow flag stored as 1 is turned into the 08h used in memory; other values are taken
        // as they are.
        if (s[10] == 1) s[10] = kShadowOn;
        table_[k] = s;
    }
    blink_ = f.blink;
    return f;
}

}  // namespace tarnic::ui
