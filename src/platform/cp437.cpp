/*
 * Translates text between code page 437 bytes and UTF-8. One compile-time table gives the
 * character for each byte, and a sorted reverse table, built from it on first use, is searched for
 * the way back. The string functions work one character at a time and don't fail: what can't be
 * mapped or decoded becomes a question mark. decode_utf8() moves its position forward on every
 * call, which is what ends the loop in utf8_to_cp437().
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tarnic::platform {
namespace {

constexpr std::array<char32_t, 256> kTable = [] {
    std::array<char32_t, 256> t{};
    constexpr char32_t low[32] = {
        0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
        0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
        0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
        0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
    constexpr char32_t high[128] = {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
        0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
        0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
        0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
        0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
        0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
        0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
        0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
        0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
        0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
        0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
        0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
        0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
        0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
        0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
        0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
    for (int i = 0; i < 32; ++i) t[i] = low[i];
    for (int i = 32; i < 127; ++i) t[i] = static_cast<char32_t>(i);
    // 7Fh lies outside both lists: low ends at 1Fh and high starts at 80h.
    t[127] = 0x2302;
    for (int i = 0; i < 128; ++i) t[128 + i] = high[i];
    return t;
}();

// Reverse map: sorted (unicode, byte) pairs, plus a few look-alikes that
// keyboards and fonts produce for the same letters.
struct Reverse {
    // 255 table entries and 8 aliases are stored, 263 of the 264 places. A new alias needs the
    // size checked, as nothing tests count against it.
    std::array<std::pair<char32_t, uint8_t>, 256 + 8> pairs{};
    size_t count = 0;
};

const Reverse& reverse() {
    static const Reverse r = [] {
        Reverse r;
        // Byte 00h is left out because it shows as a blank and would be a second entry for U+0020.
        for (int b = 1; b < 256; ++b) r.pairs[r.count++] = {kTable[b], static_cast<uint8_t>(b)};
        const std::pair<char32_t, uint8_t> aliases[] = {
            {0x03B2, 0xE1},  // Greek beta for sharp s
            {0x03BC, 0xE6},  // Greek mu for the micro sign
            {0x2126, 0xEA},  // ohm sign
            {0x2205, 0xED},  // empty set
            {0x03D5, 0xED},  // phi symbol
            {0x2208, 0xEE},  // element of
            {0x25B6, 0x10},  // right-pointing triangle
            {0x25C0, 0x11},  // left-pointing triangle
        };
        for (auto& a : aliases) r.pairs[r.count++] = a;
        // Only the filled part is sorted; the unused zero entry would otherwise move to the front.
        // The binary search in unicode_to_cp437() depends on this order.
        std::sort(r.pairs.begin(), r.pairs.begin() + r.count);
        return r;
    }();
    return r;
}

}  // namespace

char32_t cp437_to_unicode(uint8_t byte) { return kTable[byte]; }

int unicode_to_cp437(char32_t ch) {
    // Controls are returned before the table is asked, so U+000A gives 0Ah directly, while the
    // glyph U+25D9 reaches the same byte through the search.
    if (ch < 0x20 || ch == 0x7F) return static_cast<int>(ch);
    if (ch < 0x7F) return static_cast<int>(ch);
    const Reverse& r = reverse();
    auto end = r.pairs.begin() + r.count;
    // Pairs compare by character first, and 0 is the lowest byte, so the search stops at the first
    // pair for ch if there is one.
    auto it = std::lower_bound(r.pairs.begin(), end, std::pair<char32_t, uint8_t>{ch, 0});
    if (it != end && it->first == ch) return it->second;
    return -1;
}

// The lead byte carries the length and the top bits, each further byte six more. U+2302 becomes E2
// 8C 82.
void append_utf8(std::string& out, char32_t ch) {
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

int utf8_sequence_length(uint8_t lead) {
    if (lead < 0x80) return 1;
    // C0 and C1 could only start overlong forms, and leads above F4 would pass U+10FFFF, so both
    // get 0.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

char32_t decode_utf8(std::string_view text, size_t& pos) {
    const auto lead = static_cast<uint8_t>(text[pos]);
    const int len = utf8_sequence_length(lead);
    if (len == 1) return text[pos++];
    // The caller must make sure that pos is inside the text; only the bytes after the lead are
    // checked against the end.
    if (len == 0 || pos + len > text.size()) {
        ++pos;
        return 0xFFFD;
    }
    // The mask keeps the payload of the lead byte: 1Fh for two bytes, 0Fh for three, 07h for four.
    char32_t ch = lead & (0xFF >> (len + 1));
    for (int i = 1; i < len; ++i) {
        const auto b = static_cast<uint8_t>(text[pos + i]);
        if ((b & 0xC0) != 0x80) {
            // Skipping just the lead lets the byte that broke the sequence be read afresh: E2 41
            // 42 gives U+FFFD, then "A" and "B".
            ++pos;
            return 0xFFFD;
        }
        ch = (ch << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are malformed.
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // E0 80 80 has the right shape but decodes to 0, below the minimum of 800h for three bytes.
    if (ch < kMin[len] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += len;
    return ch;
}

std::string cp437_to_utf8(std::string_view text, Cp437Mode mode) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (char c : text) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x80 && b >= 0x20 && b != 0x7F) {
            out += c;
        } else if (mode == Cp437Mode::Plain && (b == '\r' || b == '\n' || b == '\t' || b == 7)) {
            out += c;
        } else {
            // Plain mode also sends its other controls here: 1Bh leaves as the arrow U+2190, not
            // as an escape.
            append_utf8(out, kTable[b]);
        }
    }
    return out;
}

std::string utf8_to_cp437(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const char32_t ch = decode_utf8(text, pos);
        const int b = unicode_to_cp437(ch);
        // U+FFFD has no entry in the table, so malformed input takes the same path as an unknown
        // character. A lone E2 8C at the end gives two question marks, one for each byte.
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

}  // namespace tarnic::platform
