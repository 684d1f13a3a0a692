// Code page 437, the character set of the system's bytes, and its mapping to
// Unicode. Inside the system every character is one code page 437 byte; only
// the terminal and the plain text streams translate to and from UTF-8.
//
// On the screen the control bytes 01h-1Fh and 7Fh show as the PC's glyphs
// (a smiling face for 01h, a house for 7Fh ...) and 00h shows as a blank.
// In plain text output (standard output that is not a terminal) CR, LF, TAB
// and BEL keep their control meaning instead.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnic::platform {

enum class Cp437Mode : uint8_t {
    Glyphs,  // every byte is a visible character (00h a blank)
    Plain,   // CR, LF, TAB and BEL pass through as controls
};

// The Unicode character shown for a code page 437 byte (glyph form).
char32_t cp437_to_unicode(uint8_t byte);
// The code page 437 byte for a Unicode character, or -1 when there is none.
// ASCII controls (00h-1Fh, 7Fh) map to themselves; the glyphs of the control
// bytes map back to those bytes.
int unicode_to_cp437(char32_t ch);

std::string cp437_to_utf8(std::string_view text, Cp437Mode mode = Cp437Mode::Glyphs);
// Unknown characters and malformed UTF-8 become '?'.
std::string utf8_to_cp437(std::string_view text);

// UTF-8 helpers shared with the keyboard decoder.
void append_utf8(std::string& out, char32_t ch);
// Length of the sequence that starts with `lead` (1-4), or 0 for a byte that
// cannot start one.
int utf8_sequence_length(uint8_t lead);
// Decodes the sequence at text[pos]; advances pos. Returns U+FFFD for a
// malformed or truncated sequence (pos then advances by one byte).
char32_t decode_utf8(std::string_view text, size_t& pos);

}  // namespace tarnic::platform
