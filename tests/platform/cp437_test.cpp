/*
 * Converts strings between code page 437 and UTF-8 in both directions and compares them with
 * literal glyphs. Bytes below 20h are pictures in the default mode, while Plain mode keeps tab,
 * line ends and bell as controls. Input that has no byte in the code page becomes question marks.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/cp437.h"

using namespace tarnic::platform;

TEST(Cp437, EveryByteButNulRoundTripsThroughUtf8) {
    // NUL stays out because it decodes to a blank, which encodes back to 20h, not 00h.
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    const std::string utf8 = cp437_to_utf8(all);
    EXPECT_EQ(utf8_to_cp437(utf8), all);
    // Distinct bytes give distinct characters (no two bytes share a glyph).
    std::set<char32_t> seen;
    for (int b = 0; b < 256; ++b) seen.insert(cp437_to_unicode(static_cast<uint8_t>(b)));
    EXPECT_EQ(seen.size(), 255u);  // 00h and 20h are both a blank
}

TEST(Cp437, ControlBytesShowAsPcGlyphs) {
    EXPECT_EQ(cp437_to_utf8(std::string("\x01\x02\x03\x0D\x0A\x1A\x1B\x7F", 8)), "☺☻♥♪◙→←⌂");
    const std::string glyphs = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
    std::string bytes;
    for (int b = 1; b < 32; ++b) bytes += static_cast<char>(b);
    EXPECT_EQ(cp437_to_utf8(bytes), glyphs);
    EXPECT_EQ(utf8_to_cp437(glyphs), bytes);
    EXPECT_EQ(cp437_to_utf8(std::string(1, '\0')), " ");
    EXPECT_EQ(cp437_to_utf8("\xC9\xCD\xBB\xB0\xDB\xE1\xFB\xFD"), "╔═╗░█ß√²");
}

TEST(Cp437, PlainModeKeepsLineControls) {
    // Plain mode still draws 01h as a face; only some control bytes pass through.
    const std::string text("A\tB\r\nC\x07\x01", 8);
    EXPECT_EQ(cp437_to_utf8(text, Cp437Mode::Plain), "A\tB\r\nC\x07☺");
    EXPECT_EQ(cp437_to_utf8(text, Cp437Mode::Glyphs), "A○B♪◙C•☺");
}

TEST(Cp437, KeyboardTextMapsUnknownAndMalformedToQuestionMark) {
    // The literal is split after \xE1 because the following e would be read as another hex digit.
    EXPECT_EQ(utf8_to_cp437("Grüße €"), "Gr\x81\xE1" "e ?");
    EXPECT_EQ(utf8_to_cp437("a\xC3"), "a?");           // cut sequence
    // A malformed sequence costs one question mark per byte, whereas the well-formed four-byte
    // character below costs one in total.
    EXPECT_EQ(utf8_to_cp437("\xC0\xAF" "b"), "??b");   // overlong form
    EXPECT_EQ(utf8_to_cp437("\xED\xA0\x80"), "???");   // surrogate
    EXPECT_EQ(utf8_to_cp437("\xF0\x9F\x98\x80"), "?");  // outside the code page
    // Greek beta lands on E1, the byte that decodes to ß, so this mapping does not round-trip.
    EXPECT_EQ(utf8_to_cp437("μβ"), "\xE6\xE1");         // look-alike Greek letters
}
