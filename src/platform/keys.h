// Key codes. A key code is 16 bits: a character (00h-FFh), or 0100h plus
// the PC keyboard scan code of an extended key; 1000h marks Shift, 2000h
// Ctrl and 4000h Alt. A modified extended key carries the scan code that the
// PC keyboard gives for that combination (Ctrl+F1 is 2000h + 0100h + 5Eh).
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
constexpr KeyCode kKeyBackTab = 0x110F;  // Shift+Tab

// Ctrl+letter: 2000h + 1..26 (Ctrl+J and Ctrl+Enter are both 200Ah).
constexpr KeyCode ctrl_letter(char letter) {
    return static_cast<KeyCode>(kCtrl | ((letter | 0x20) - 'a' + 1));
}
constexpr KeyCode kKeyCtrlEnter = 0x200A;
constexpr KeyCode kKeyCtrlTab = 0x2194;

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

// True for key codes that are mouse events.
constexpr bool is_mouse_key(KeyCode k) {
    return k == kKeyLeftMouse || k == kKeyRightMouse || k == kKeyMouse;
}

}  // namespace tarnic
