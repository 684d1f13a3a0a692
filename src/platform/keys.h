// Key codes. A key code is 16 bits: a character (00h-FFh), or 0100h plus
// the PC keyboard scan code of an extended key; 1000h marks Shift, 2000h
// Ctrl and 4000h Alt. A modified extended key carries the scan code that the
// PC keyboard gives for that combination (Ctrl+F1 is 2000h + 0100h + 5Eh)
// and the flag of that one modifier; where the PC has no code of its own
// for a combination (Shift+Up) the flag goes on the plain key's code
// (1000h + 0148h). When several modifiers are held, Alt wins over Ctrl and
// Ctrl over Shift.
//
// Ctrl+letter is 2000h plus the control character (Ctrl+A 2001h, Ctrl+W
// 2017h); Ctrl+J and Ctrl+Enter are both 200Ah. Alt+letter is 4000h + 0100h
// plus the scan code of the letter's key (Alt+Q 4110h, Alt+A 411Eh).
#pragma once
#include <cstdint>

namespace tarnic {

using KeyCode = uint16_t;

constexpr KeyCode kKeyNone = 0;  // no key (timeout, end of input)

constexpr KeyCode kExtended = 0x0100;
constexpr KeyCode kShift = 0x1000;
constexpr KeyCode kCtrl = 0x2000;
constexpr KeyCode kAlt = 0x4000;
constexpr KeyCode kPlainKey = 0x8000;  // KEYBOARD ... PLAIN marks its keys so

// Codes reserved inside keyboard macros.
constexpr KeyCode kKeyMacroPause = 0xFFFF;  // wait for the macro key
constexpr KeyCode kKeyMacroTimedPause = 0xFFFE;  // next code: hundredths of a second

// Keys that are characters.
constexpr KeyCode kKeyBackspace = 8;
constexpr KeyCode kKeyTab = 9;
constexpr KeyCode kKeyEnter = 13;
constexpr KeyCode kKeyEsc = 27;
constexpr KeyCode kKeySpace = 32;

// Mouse events.
constexpr KeyCode kKeyLeftMouse = 0x0100;
constexpr KeyCode kKeyRightMouse = 0x0101;
constexpr KeyCode kKeyMouse = 0x0102;

// Extended keys without modifiers.
constexpr KeyCode kKeyF1 = 0x013B;
constexpr KeyCode kKeyF2 = 0x013C;
constexpr KeyCode kKeyF3 = 0x013D;
constexpr KeyCode kKeyF4 = 0x013E;
constexpr KeyCode kKeyF5 = 0x013F;
constexpr KeyCode kKeyF6 = 0x0140;
constexpr KeyCode kKeyF7 = 0x0141;
constexpr KeyCode kKeyF8 = 0x0142;
constexpr KeyCode kKeyF9 = 0x0143;
constexpr KeyCode kKeyF10 = 0x0144;
constexpr KeyCode kKeyF11 = 0x0185;
constexpr KeyCode kKeyF12 = 0x0186;
constexpr KeyCode kKeyHome = 0x0147;
constexpr KeyCode kKeyUp = 0x0148;
constexpr KeyCode kKeyPgUp = 0x0149;
constexpr KeyCode kKeyLeft = 0x014B;
constexpr KeyCode kKeyRight = 0x014D;
constexpr KeyCode kKeyEnd = 0x014F;
constexpr KeyCode kKeyDown = 0x0150;
constexpr KeyCode kKeyPgDn = 0x0151;
constexpr KeyCode kKeyIns = 0x0152;
constexpr KeyCode kKeyDel = 0x0153;
constexpr KeyCode kKeyCenter = 0x014C;  // keypad 5
constexpr KeyCode kKeyBackTab = 0x110F;  // Shift+Tab

// Ctrl and Alt with the cursor keys: the PC's own scan codes.
constexpr KeyCode kKeyCtrlLeft = 0x2173;
constexpr KeyCode kKeyCtrlRight = 0x2174;
constexpr KeyCode kKeyCtrlEnd = 0x2175;
constexpr KeyCode kKeyCtrlPgDn = 0x2176;
constexpr KeyCode kKeyCtrlHome = 0x2177;
constexpr KeyCode kKeyCtrlPgUp = 0x2184;
constexpr KeyCode kKeyCtrlUp = 0x218D;
constexpr KeyCode kKeyCtrlDown = 0x2191;
constexpr KeyCode kKeyCtrlIns = 0x2192;
constexpr KeyCode kKeyCtrlDel = 0x2193;
constexpr KeyCode kKeyAltHome = 0x4197;
constexpr KeyCode kKeyAltUp = 0x4198;
constexpr KeyCode kKeyAltPgUp = 0x4199;
constexpr KeyCode kKeyAltLeft = 0x419B;
constexpr KeyCode kKeyAltRight = 0x419D;
constexpr KeyCode kKeyAltEnd = 0x419F;
constexpr KeyCode kKeyAltDown = 0x41A0;
constexpr KeyCode kKeyAltPgDn = 0x41A1;
constexpr KeyCode kKeyAltIns = 0x41A2;
constexpr KeyCode kKeyAltDel = 0x41A3;
constexpr KeyCode kKeyAltEsc = 0x4101;
constexpr KeyCode kKeyAltBackspace = 0x410E;
constexpr KeyCode kKeyAltEnter = 0x411C;
constexpr KeyCode kKeyAltTab = 0x41A5;

// Ctrl+letter: 2000h + 1..26 (Ctrl+J and Ctrl+Enter are both 200Ah).
constexpr KeyCode ctrl_letter(char letter) {
    return static_cast<KeyCode>(kCtrl | ((letter | 0x20) - 'a' + 1));
}
constexpr KeyCode kKeyCtrlEnter = 0x200A;
constexpr KeyCode kKeyCtrlTab = 0x2194;

// PC scan code of the key that carries a letter A-Z (either case), or 0.
constexpr uint8_t letter_scan_code(char letter) {
    constexpr uint8_t scan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                  0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                  0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    const char up = static_cast<char>(letter & ~0x20);
    return up >= 'A' && up <= 'Z' ? scan[up - 'A'] : 0;
}
// Alt+letter: 4000h + 0100h + the letter key's scan code (Alt+Q 4110h).
constexpr KeyCode alt_letter(char letter) {
    return static_cast<KeyCode>(kAlt | kExtended | letter_scan_code(letter));
}
// Alt+digit: Alt+1 4178h ... Alt+9 4180h, Alt+0 4181h.
constexpr KeyCode alt_digit(char digit) {
    return static_cast<KeyCode>(kAlt | kExtended | (digit == '0' ? 0x81 : 0x78 + (digit - '1')));
}

// Function keys by number 1..12 with an optional modifier (0, kShift,
// kCtrl or kAlt); 0 for numbers out of range.
constexpr KeyCode function_key(int n, KeyCode modifier = 0) {
    if (n < 1 || n > 12) return 0;
    int base;
    if (n <= 10) {
        base = modifier == kShift ? 0x54 : modifier == kCtrl ? 0x5E : modifier == kAlt ? 0x68 : 0x3B;
        base += n - 1;
    } else {
        base = modifier == kShift ? 0x87 : modifier == kCtrl ? 0x89 : modifier == kAlt ? 0x8B : 0x85;
        base += n - 11;
    }
    return static_cast<KeyCode>(modifier | kExtended | base);
}

// The key without its Shift flag, for code that treats Shift+Up as Up.
constexpr KeyCode without_shift(KeyCode k) {
    return (k & kExtended) && (k & kShift) && k != kKeyBackTab && !(k >= 0x1154 && k <= 0x115D) &&
                   k != 0x1187 && k != 0x1188
               ? static_cast<KeyCode>(k & ~kShift)
               : k;
}

// True for key codes that are mouse events.
constexpr bool is_mouse_key(KeyCode k) {
    return k == kKeyLeftMouse || k == kKeyRightMouse || k == kKeyMouse;
}

}  // namespace tarnic
