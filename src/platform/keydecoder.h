// The keyboard decoder: turns the bytes that a terminal sends (xterm and VT
// escape sequences, control bytes, ESC-prefixed Alt keys, UTF-8 text and
// SGR mouse reports) into key codes and mouse events.
//
// decode_key() is a pure function over a byte string; KeyDecoder adds the
// buffer and the short wait that tells a lone Escape from the start of a
// sequence.
//
// Control bytes: Tab 09h, Enter 0Dh, LF 0Ah is Ctrl+J (= Ctrl+Enter,
// 200Ah), the terminal's erase byte (7Fh or 08h) is Backspace 0008h (the
// other of the two gives Ctrl+H 2008h or the PC's Ctrl+Backspace 007Fh),
// 00h is Ctrl+2 (2103h), every other control byte c is Ctrl+key 2000h + c
// (Ctrl+C 2003h, Ctrl+S 2013h, Ctrl+Q 2011h, Ctrl+W 2017h, Ctrl+Z 201Ah).
//
// ESC + character is Alt: letters 4000h + 0100h + the letter key's scan
// code (Alt+Q 4110h), digits Alt+1 4178h ... Alt+0 4181h, Alt+- 4182h,
// Alt+= 4183h, the punctuation keys of the main block with their scan
// codes, Alt+Backspace 410Eh, Alt+Enter 411Ch, Alt+Tab 41A5h.
//
// Extended keys take the PC code of the combination, one modifier (Alt over
// Ctrl over Shift):
//
//   key    plain  Shift   Ctrl   Alt        key    plain  Shift  Ctrl   Alt
//   F1-F10 013B+  1154+   215E+  4168+      Home   0147   1147   2177   4197
//   F11    0185   1187    2189   418B       Up     0148   1148   218D   4198
//   F12    0186   1188    218A   418C       PgUp   0149   1149   2184   4199
//   Tab    0009   110F    2194   41A5       Left   014B   114B   2173   419B
//                                           Center 014C   114C   218F   414C
//                                           Right  014D   114D   2174   419D
//                                           End    014F   114F   2175   419F
//                                           Down   0150   1150   2191   41A0
//                                           PgDn   0151   1151   2176   41A1
//                                           Ins    0152   1152   2192   41A2
//                                           Del    0153   1153   2193   41A3
//
// (F1-F10 count up from the code shown: Ctrl+F7 is 2164h.) Mouse presses
// give LEFTMOUSE 0100h, RIGHTMOUSE 0101h and, for the middle button, MOUSE
// 0102h; releases and motion give mouse events without a key; the wheel
// gives Up and Down (unless turned off).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"

namespace tarnic::platform {

struct MouseEvent {
    enum class Kind : uint8_t { Press, Release, Move, WheelUp, WheelDown };
    Kind kind = Kind::Move;
    int row = 0, col = 0;  // screen cell, from 0 at the top left
    enum Button : uint8_t { None = 0, Left = 1, Right = 2, Middle = 4 };
    uint8_t button = None;  // the button pressed or released
    KeyCode modifiers = 0;  // kShift, kCtrl, kAlt held
    bool operator==(const MouseEvent&) const = default;
};

struct InputEvent {
    KeyCode key = kKeyNone;  // kKeyNone for a mouse event that is no key
    bool is_mouse = false;
    MouseEvent mouse;
    bool operator==(const InputEvent&) const = default;
};

struct DecoderOptions {
    uint8_t erase_byte = 0x7F;  // what the terminal's Backspace key sends
    bool wheel_as_keys = true;  // mouse wheel gives Up and Down
};

struct DecodeStep {
    size_t consumed = 0;  // 0 with incomplete: wait for more bytes
    bool incomplete = false;
    std::optional<InputEvent> event;  // none for a sequence that means nothing here
};

// Decodes the one item at the front of `bytes` (which must not be empty).
// With at_end false, an item that may go on in bytes still to come (an
// ESC, a partial sequence or UTF-8 character) is reported incomplete; with
// at_end true it is taken as it stands: a lone ESC is the Escape key, a cut
// sequence falls back to Alt and the characters.
DecodeStep decode_key(std::string_view bytes, bool at_end, const DecoderOptions& options = {});

// Every item of a complete byte string.
std::vector<InputEvent> decode_all(std::string_view bytes, const DecoderOptions& options = {});
// The key codes of decode_all, skipping mouse events without a key.
std::vector<KeyCode> decode_keys(std::string_view bytes, const DecoderOptions& options = {});

// The decoder over a byte stream: bytes are fed as they arrive, items are
// taken out when complete; an incomplete tail is taken as it stands once
// `escape_timeout_ms` have passed without new bytes.
class KeyDecoder {
public:
    explicit KeyDecoder(DecoderOptions options = {}, int escape_timeout_ms = 50)
        : options_(options), timeout_ms_(escape_timeout_ms) {}
    void feed(std::string_view bytes, int64_t now_ms);
    std::optional<InputEvent> next(int64_t now_ms);
    // Milliseconds until an incomplete tail will be taken as it stands; -1
    // when no tail waits.
    int ms_until_flush(int64_t now_ms) const;
    bool empty() const { return buffer_.empty(); }
    void clear() { buffer_.clear(); }
    void set_escape_timeout(int ms) { timeout_ms_ = ms; }
    int escape_timeout() const { return timeout_ms_; }
    DecoderOptions& options() { return options_; }

private:
    DecoderOptions options_;
    int timeout_ms_;
    std::string buffer_;
    int64_t last_feed_ms_ = 0;
};

}  // namespace tarnic::platform
