/*
 * Turns terminal bytes into key codes and mouse events, one item at a time from the front of a
 * string. decode_key() looks at the first bytes and hands them to the CSI, SS3 or character
 * decoder; these find the key in the scan code tables and answer with the number of bytes used. A
 * partial item consumes nothing and is decoded again from its first byte once more bytes or the
 * timeout have come. decode_all() and KeyDecoder::next() drop the used bytes and repeat. The state
 * kept between calls is in KeyDecoder: its buffer and the time of the last feed.
 */
#include "platform/keydecoder.h"

#include <cctype>

#include "platform/cp437.h"

namespace tarnic::platform {
namespace {

constexpr uint8_t ESC = 0x1B;

// Extended keys with the PC scan codes of their combinations (0: the PC
// has no code of its own, the modifier flag goes on the plain code).
struct ExtKey {
    uint8_t plain, shift, ctrl, alt;
};
constexpr ExtKey kF[12] = {
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C}};
// Shift is 0 in all these rows, so Shift+Home keeps the plain code 47h and differs from Home by
// the kShift flag alone. Center has no Alt code either.
constexpr ExtKey kHome{0x47, 0, 0x77, 0x97}, kUp{0x48, 0, 0x8D, 0x98}, kPgUp{0x49, 0, 0x84, 0x99},
    kLeft{0x4B, 0, 0x73, 0x9B}, kCenter{0x4C, 0, 0x8F, 0}, kRight{0x4D, 0, 0x74, 0x9D},
    kEnd{0x4F, 0, 0x75, 0x9F}, kDown{0x50, 0, 0x91, 0xA0}, kPgDn{0x51, 0, 0x76, 0xA1},
    kIns{0x52, 0, 0x92, 0xA2}, kDel{0x53, 0, 0x93, 0xA3};

// Modifier bits of the xterm parameter (value - 1): 1 Shift, 2 Alt, 4 Ctrl,
// 8 Meta (taken as Alt).
KeyCode xterm_modifiers(int param) {
    // A missing parameter arrives here as 1 or 0 and means no modifier. A value of 6 gives bits 5,
    // Shift and Ctrl together; ext_key() then settles on one of them.
    if (param < 2) return 0;
    const int bits = param - 1;
    KeyCode m = 0;
    if (bits & 1) m |= kShift;
    if (bits & (2 | 8)) m |= kAlt;
    if (bits & 4) m |= kCtrl;
    return m;
}

// Keeps one modifier: the order of the tests puts Alt over Ctrl over Shift. A table entry of 0
// falls back to the plain code but keeps the flag, so Alt+Center gives 414Ch.
KeyCode ext_key(const ExtKey& k, KeyCode mods) {
    if (mods & kAlt) return static_cast<KeyCode>(kAlt | kExtended | (k.alt ? k.alt : k.plain));
    if (mods & kCtrl) return static_cast<KeyCode>(kCtrl | kExtended | (k.ctrl ? k.ctrl : k.plain));
    if (mods & kShift) return static_cast<KeyCode>(kShift | kExtended | (k.shift ? k.shift : k.plain));
    return static_cast<KeyCode>(kExtended | k.plain);
}

// Alt with a character key; 0 when the PC has no Alt code for it.
KeyCode alt_char(uint8_t c) {
    if (std::isalpha(c)) return alt_letter(static_cast<char>(c));
    if (c >= '0' && c <= '9') return alt_digit(static_cast<char>(c));
    // A control byte after ESC counts as its letter, and the Ctrl is lost: 01h gives Alt+A.
    // Backspace, Tab and Enter are left to the switch because they are keys of their own.
    if (c >= 1 && c <= 26 && c != 8 && c != 9 && c != 13) return alt_letter(static_cast<char>('A' + c - 1));
    uint8_t scan = 0;
    switch (c) {
        case '-': scan = 0x82; break;
        case '=': scan = 0x83; break;
        case '[': scan = 0x1A; break;
        case ']': scan = 0x1B; break;
        case ';': scan = 0x27; break;
        case '\'': scan = 0x28; break;
        case '`': scan = 0x29; break;
        case '\\': scan = 0x2B; break;
        case ',': scan = 0x33; break;
        case '.': scan = 0x34; break;
        case '/': scan = 0x35; break;
        case 0x7F:
        case 0x08: scan = 0x0E; break;
        case 0x0D: scan = 0x1C; break;
        case 0x09: scan = 0xA5; break;
        case ESC: scan = 0x01; break;
        default: return 0;
    }
    return static_cast<KeyCode>(kAlt | kExtended | scan);
}

KeyCode control_byte(uint8_t b, const DecoderOptions& o) {
    // Tested before the switch because the erase byte may be 7Fh or 08h, and both have another
    // meaning below when they are not the erase byte.
    if (b == o.erase_byte) return kKeyBackspace;
    switch (b) {
        case 0x00: return static_cast<KeyCode>(kCtrl | kExtended | 0x03);
        case 0x09: return kKeyTab;
        case 0x0D: return kKeyEnter;
        case 0x0A: return kKeyCtrlEnter;
        case 0x1B: return kKeyEsc;
        case 0x7F: return 0x7F;
        default: return static_cast<KeyCode>(kCtrl | b);
    }
}

// A character key with modifiers, as the CSI u and modifyOtherKeys forms
// report it (the code is a Unicode character).
KeyCode modified_char(uint32_t code, KeyCode mods, const DecoderOptions& o) {
    if (mods & kAlt) {
        // Codes from 128 up become 0, for which alt_char() has no key. Such a character goes on to
        // the tests below and comes out without its Alt.
        const uint8_t c = code == 127 ? 0x7F : code < 128 ? static_cast<uint8_t>(code) : 0;
        if (KeyCode k = alt_char(c)) return k;
    }
    // Reached with Alt held too when alt_char() knew no code. A character that has no Ctrl code
    // here falls through and is returned plain.
    if (mods & kCtrl) {
        if (code < 128 && std::isalpha(static_cast<int>(code))) return ctrl_letter(static_cast<char>(code));
        switch (code) {
            case 13: return kKeyCtrlEnter;
            case 9: return kKeyCtrlTab;
            case 127: case 8: return 0x7F;
            case '[': return 0x201B;
            case '\\': return 0x201C;
            case ']': return 0x201D;
            case '^': case '6': return 0x201E;
            case '-': case '_': return 0x201F;
            case '@': case '2': case ' ': return static_cast<KeyCode>(kCtrl | kExtended | 0x03);
            default: break;
        }
    }
    if ((mods & kShift) && code == 9) return kKeyBackTab;
    // The report names the key itself, so 127 is Backspace whatever erase byte is set; a raw 7Fh
    // byte goes through control_byte() instead.
    if (code == 127) return kKeyBackspace;
    if (code < 0x20) return control_byte(static_cast<uint8_t>(code), o);
    const int b = unicode_to_cp437(code);
    return static_cast<KeyCode>(b < 0 ? '?' : b);
}

InputEvent key_event(KeyCode k) { return InputEvent{k, false, {}}; }

// The callers' loops remove n bytes and go on, so n must be above 0 for a finished step; a 0 would
// make them decode the same bytes forever.
DecodeStep done(size_t n, KeyCode k) { return DecodeStep{n, false, key_event(k)}; }
DecodeStep nothing(size_t n) { return DecodeStep{n, false, std::nullopt}; }
DecodeStep incomplete() { return DecodeStep{0, true, std::nullopt}; }

// Decodes the character at the front (ASCII, control or UTF-8).
DecodeStep decode_char(std::string_view s, bool at_end, const DecoderOptions& o) {
    const auto b = static_cast<uint8_t>(s[0]);
    if (b < 0x20 || b == 0x7F) return done(1, control_byte(b, o));
    if (b < 0x80) return done(1, b);
    const int len = utf8_sequence_length(b);
    // A character may be split between two reads. With the first byte of a two-byte character
    // alone in the buffer this waits; once a byte that is no continuation follows, waiting cannot
    // help and the decoding goes ahead.
    if (len > 1 && static_cast<int>(s.size()) < len && !at_end) {
        // Wait only while the bytes so far are valid continuations.
        bool ok = true;
        for (size_t i = 1; i < s.size(); ++i) ok = ok && (static_cast<uint8_t>(s[i]) & 0xC0) == 0x80;
        if (ok) return incomplete();
    }
    size_t pos = 0;
    const char32_t ch = decode_utf8(s, pos);
    const int c = unicode_to_cp437(ch);
    return done(pos, static_cast<KeyCode>(c < 0 ? '?' : c));
}

struct Csi {
    char prefix = 0;  // '<', '?' or '>' before the parameters
    int params[8] = {0};
    int count = 0;
    char final = 0;
    size_t length = 0;  // bytes from the ESC to the final byte
};

// An empty parameter is stored as 0 and takes the default just as a missing one does.
int param(const Csi& c, int i, int dflt) { return i < c.count && c.params[i] > 0 ? c.params[i] : dflt; }

// Parses the CSI sequence starting at s[0] = ESC, s[1] = '['. Returns 1 for
// a complete sequence, 0 for one cut short, -1 for malformed bytes.
int parse_csi(std::string_view s, Csi& c) {
    size_t i = 2;
    if (i < s.size() && (s[i] == '<' || s[i] == '?' || s[i] == '>' || s[i] == '=')) c.prefix = s[i++];
    // True while the digits of a parameter are being read. The first digit opens a new slot, a
    // separator closes it.
    bool any = false;
    for (; i < s.size(); ++i) {
        const auto b = static_cast<uint8_t>(s[i]);
        if (b >= '0' && b <= '9') {
            if (!any) {
                if (c.count == 8) return -1;
                ++c.count;
                any = true;
            }
            int& p = c.params[c.count - 1];
            // The bound stops the value at six digits, so a long run of digits cannot overflow the
            // int; further digits are read and ignored.
            if (p < 100000) p = p * 10 + (b - '0');
        } else if (b == ';' || b == ':') {
            // A separator with no digits before it still takes a slot, which keeps the later ones
            // in place: ";5A" gives the parameters 0 and 5, and the 5 is still the modifier.
            if (!any) {
                if (c.count == 8) return -1;
                ++c.count;
            }
            any = false;
        } else if (b == '$' || (b >= 0x40 && b <= 0x7E)) {  // '$' ends the rxvt shifted forms
            c.final = static_cast<char>(b);
            c.length = i + 1;
            return 1;
        } else if (b >= 0x20 && b <= 0x2F) {
            // intermediates: kept out of the key, the final byte decides
        } else {
            return -1;
        }
    }
    return 0;
}

KeyCode tilde_key(int n, KeyCode mods) {
    switch (n) {
        case 1: case 7: return ext_key(kHome, mods);
        case 2: return ext_key(kIns, mods);
        case 3: return ext_key(kDel, mods);
        case 4: case 8: return ext_key(kEnd, mods);
        case 5: return ext_key(kPgUp, mods);
        case 6: return ext_key(kPgDn, mods);
        // The numbers have gaps at 16 and 22, hence the changing offset: 15 - 11 = 4 is F5, 17 -
        // 12 = 5 is F6, 23 - 13 = 10 is F11.
        case 11: case 12: case 13: case 14: case 15: return ext_key(kF[n - 11], mods);
        case 17: case 18: case 19: case 20: case 21: return ext_key(kF[n - 12], mods);
        case 23: case 24: return ext_key(kF[n - 13], mods);
        // F13-F20 of VT terminals are Shift+F3 ... Shift+F10 on PC-style
        // keyboards (rxvt sends them so).
        case 25: case 26: return ext_key(kF[n - 23], mods | kShift);
        case 28: case 29: return ext_key(kF[n - 24], mods | kShift);
        case 31: case 32: case 33: case 34: return ext_key(kF[n - 25], mods | kShift);
        default: return 0;
    }
}

const ExtKey* letter_key(char f) {
    switch (f) {
        case 'A': return &kUp;
        case 'B': return &kDown;
        case 'C': return &kRight;
        case 'D': return &kLeft;
        case 'E': return &kCenter;
        case 'F': return &kEnd;
        case 'H': return &kHome;
        case 'P': return &kF[0];
        case 'Q': return &kF[1];
        case 'R': return &kF[2];
        case 'S': return &kF[3];
        default: return nullptr;
    }
}

DecodeStep mouse_step(size_t n, int b, int x, int y, bool release, const DecoderOptions& o) {
    InputEvent e;
    e.is_mouse = true;
    MouseEvent& m = e.mouse;
    // Reports count cells from 1, MouseEvent from 0: column 10, row 5 becomes col 9, row 4. A
    // report of 0 is held at 0.
    m.col = x - 1;
    m.row = y - 1;
    if (m.col < 0) m.col = 0;
    if (m.row < 0) m.row = 0;
    if (b & 4) m.modifiers |= kShift;
    if (b & 8) m.modifiers |= kAlt;
    if (b & 16) m.modifiers |= kCtrl;
    const int button = b & 3;
    // Indexed by the two low bits of the report, whose order is left, middle, right; the Button
    // flags are numbered differently, so the bits cannot be used directly.
    static constexpr uint8_t kButtons[4] = {MouseEvent::Left, MouseEvent::Middle, MouseEvent::Right,
                                            MouseEvent::None};
    // The wheel is tested first because its low bits are a direction, not a button. With
    // wheel_as_keys off the event is still returned, with no key in it.
    if (b & 64) {
        if (release || button > 1) return nothing(n);  // horizontal wheel
        m.kind = button == 0 ? MouseEvent::Kind::WheelUp : MouseEvent::Kind::WheelDown;
        if (o.wheel_as_keys) e.key = button == 0 ? kKeyUp : kKeyDown;
    } else if (b & 32) {
        m.kind = MouseEvent::Kind::Move;
        m.button = kButtons[button];
    } else if (release || button == 3) {
        m.kind = MouseEvent::Kind::Release;
        m.button = kButtons[button];
    } else {
        m.kind = MouseEvent::Kind::Press;
        m.button = kButtons[button];
        e.key = button == 0 ? kKeyLeftMouse : button == 2 ? kKeyRightMouse : kKeyMouse;
    }
    return DecodeStep{n, false, e};
}

DecodeStep decode_csi(std::string_view s, bool at_end, const DecoderOptions& o) {
    // ESC [ M b x y: the old mouse report, three bytes offset by 32.
    if (s.size() >= 3 && s[2] == 'M') {
        if (s.size() < 6) return at_end ? done(2, alt_char('[')) : incomplete();
        const int b = static_cast<uint8_t>(s[3]) - 32;
        return mouse_step(6, b, static_cast<uint8_t>(s[4]) - 32, static_cast<uint8_t>(s[5]) - 32,
                          false, o);
    }
    // ESC [ [ A ... E: F1-F5 of the Linux console.
    if (s.size() >= 3 && s[2] == '[') {
        if (s.size() < 4) return at_end ? done(2, alt_char('[')) : incomplete();
        if (s[3] >= 'A' && s[3] <= 'E') return done(4, ext_key(kF[s[3] - 'A'], 0));
        return nothing(4);
    }
    Csi c;
    const int r = parse_csi(s, c);
    if (r == 0) return at_end ? done(2, alt_char('[')) : incomplete();
    // Takes ESC and '[' alone as Alt+[ and leaves the rest for the next step. ESC [ 1 ESC [ A thus
    // gives Alt+[, the character 1 and Up: the second sequence survives.
    if (r < 0) return done(2, alt_char('['));
    const size_t n = c.length;
    if (c.prefix == '<') {
        if ((c.final != 'M' && c.final != 'm') || c.count < 3) return nothing(n);
        return mouse_step(n, c.params[0], c.params[1], c.params[2], c.final == 'm', o);
    }
    if (c.prefix) return nothing(n);  // replies to queries
    // The modifier is the second parameter: ESC [ 1;5A has 5, bits 4, so Ctrl+Up, 218Dh. ESC [ A
    // has none and stays plain.
    const KeyCode mods = xterm_modifiers(param(c, 1, 1));
    KeyCode k = 0;
    switch (c.final) {
        case '~': {
            const int p = param(c, 0, 0);
            // Here the second parameter is the modifier and the third the character: 27;5;9~ is
            // Ctrl+Tab. With fewer parameters tilde_key() gets the 27, knows no such key, and the
            // sequence yields nothing.
            if (p == 27 && c.count >= 3) {  // modifyOtherKeys: 27;mods;code~
                k = modified_char(static_cast<uint32_t>(c.params[2]), xterm_modifiers(c.params[1]), o);
            } else {
                k = tilde_key(p, mods);
            }
            break;
        }
        case '$': k = tilde_key(param(c, 0, 0), kShift); break;
        case '^': k = tilde_key(param(c, 0, 0), kCtrl); break;
        case '@': k = tilde_key(param(c, 0, 0), kCtrl); break;
        case 'u': k = modified_char(static_cast<uint32_t>(param(c, 0, 0)), mods, o); break;
        case 'Z': k = kKeyBackTab; break;
        case 'a': k = ext_key(kUp, kShift); break;  // rxvt Shift+arrows
        case 'b': k = ext_key(kDown, kShift); break;
        case 'c': k = ext_key(kRight, kShift); break;
        case 'd': k = ext_key(kLeft, kShift); break;
        default:
            if (const ExtKey* e = letter_key(c.final)) k = ext_key(*e, mods);
            break;
    }
    // An unknown but complete sequence is consumed whole without an event, so its bytes do not
    // show up as typed text.
    return k ? done(n, k) : nothing(n);
}

DecodeStep decode_ss3(std::string_view s, bool at_end, const DecoderOptions& o) {
    // ESC O [digits] final
    size_t i = 2;
    int mod = 0;
    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) {
        if (s[i] != ';') mod = mod * 10 + (s[i] - '0');
        // Keeps mod from overflowing. The digit that passes the bound is then taken as the final
        // byte, matches no key, and the sequence is dropped up to there.
        if (mod > 1000) break;
        ++i;
    }
    // ESC O is also what Alt+O sends, so that key is held back until another byte or the timeout
    // decides.
    if (i >= s.size()) return at_end ? done(2, alt_char('O')) : incomplete();
    const char f = s[i];
    const size_t n = i + 1;
    const KeyCode mods = xterm_modifiers(mod);
    if (const ExtKey* e = letter_key(f)) return done(n, ext_key(*e, mods));
    switch (f) {
        case 'a': return done(n, ext_key(kUp, kCtrl));  // rxvt Ctrl+arrows
        case 'b': return done(n, ext_key(kDown, kCtrl));
        case 'c': return done(n, ext_key(kRight, kCtrl));
        case 'd': return done(n, ext_key(kLeft, kCtrl));
        case 'M': return done(n, kKeyEnter);  // keypad in application mode
        case 'X': return done(n, '=');
        case 'j': return done(n, '*');
        case 'k': return done(n, '+');
        case 'l': return done(n, ',');
        case 'm': return done(n, '-');
        case 'n': return done(n, '.');
        case 'o': return done(n, '/');
        default:
            if (f >= 'p' && f <= 'y') return done(n, static_cast<KeyCode>('0' + (f - 'p')));
            // A control byte cannot end the sequence. Two bytes are used as Alt+O and the control
            // byte stays in front for the next step, which matters when it is the ESC of another
            // key.
            if (static_cast<uint8_t>(f) < 0x20) return done(2, alt_char('O'));
            return nothing(n);
    }
}

KeyCode add_alt(KeyCode k) {
    if (k & kExtended) {
        // Re-derive Alt for the cursor and function keys from their plain code.
        const uint8_t scan = k & 0xFF;
        // The inner sequence may carry a modifier already, so its Ctrl and Alt codes are compared
        // as well: 8Dh from Ctrl+Up finds the row of Up and gives 4198h.
        for (const ExtKey* e : {&kHome, &kUp, &kPgUp, &kLeft, &kCenter, &kRight, &kEnd, &kDown, &kPgDn,
                                &kIns, &kDel})
            if (e->plain == scan || e->ctrl == scan || e->alt == scan) return ext_key(*e, kAlt);
        for (const ExtKey& e : kF)
            if (e.plain == scan || e.shift == scan || e.ctrl == scan || e.alt == scan)
                return ext_key(e, kAlt);
        // Codes outside the tables stay as they are, such as the Alt+[ that a cut sequence falls
        // back to.
        return k;
    }
    if (k == kKeyBackTab) return kKeyAltTab;
    return k;
}

}  // namespace

DecodeStep decode_key(std::string_view s, bool at_end, const DecoderOptions& o) {
    const auto b0 = static_cast<uint8_t>(s[0]);
    if (b0 != ESC) return decode_char(s, at_end, o);
    if (s.size() == 1) return at_end ? done(1, kKeyEsc) : incomplete();
    const auto b1 = static_cast<uint8_t>(s[1]);
    if (b1 == '[') return decode_csi(s, at_end, o);
    if (b1 == 'O') return decode_ss3(s, at_end, o);
    if (b1 == ESC) {
        // ESC ESC [ ...: some terminals send Alt with a cursor key so.
        if (s.size() == 2) return at_end ? done(1, kKeyEsc) : incomplete();
        if (s[2] == '[' || s[2] == 'O') {
            // The inner call starts at the second ESC, with '[' or 'O' behind it, so it does not
            // recurse again. ESC ESC [ A uses 3 bytes there and 4 in all, and gives Alt+Up.
            DecodeStep inner = decode_key(s.substr(1), at_end, o);
            if (inner.incomplete) return inner;
            if (inner.event && !inner.event->is_mouse && (inner.event->key & kExtended)) {
                inner.consumed += 1;
                inner.event->key = add_alt(inner.event->key);
                return inner;
            }
        }
        // The inner result is discarded if it was a mouse event, no event or no extended key. The
        // first ESC becomes Escape and the sequence behind it is decoded afresh in the next step.
        return done(1, kKeyEsc);
    }
    // ESC + character: Alt.
    if (b1 < 0x80) {
        if (KeyCode k = alt_char(b1)) return done(2, k);
        // Without an Alt code the character comes through alone: ESC ! gives '!'. Both bytes are
        // used, so no stray Escape is left behind.
        return done(2, b1 < 0x20 ? control_byte(b1, o) : b1);
    }
    // A character beyond ASCII loses its Alt; the one byte added below accounts for the ESC.
    DecodeStep ch = decode_char(s.substr(1), at_end, o);
    if (ch.incomplete) return ch;
    ch.consumed += 1;
    return ch;
}

std::vector<InputEvent> decode_all(std::string_view bytes, const DecoderOptions& options) {
    std::vector<InputEvent> out;
    while (!bytes.empty()) {
        // at_end is true because no more bytes will follow; no step is then incomplete, and the
        // loop can rely on progress.
        DecodeStep st = decode_key(bytes, true, options);
        if (st.event) out.push_back(*st.event);
        bytes.remove_prefix(st.consumed);
    }
    return out;
}

std::vector<KeyCode> decode_keys(std::string_view bytes, const DecoderOptions& options) {
    std::vector<KeyCode> out;
    for (const InputEvent& e : decode_all(bytes, options))
        if (e.key != kKeyNone) out.push_back(e.key);
    return out;
}

void KeyDecoder::feed(std::string_view bytes, int64_t now_ms) {
    // An empty read must not restart the timeout, or a lone ESC could wait without end.
    if (bytes.empty()) return;
    buffer_.append(bytes);
    last_feed_ms_ = now_ms;
}

std::optional<InputEvent> KeyDecoder::next(int64_t now_ms) {
    // Measured from the latest feed, not from the first byte of the tail. With 50 ms and a feed at
    // 1000, an ESC is still held at 1030 and becomes Escape at 1050.
    const bool at_end = now_ms - last_feed_ms_ >= timeout_ms_;
    while (!buffer_.empty()) {
        DecodeStep st = decode_key(buffer_, at_end, options_);
        // The tail stays in the buffer, so the next feed completes it.
        if (st.incomplete) return std::nullopt;
        buffer_.erase(0, st.consumed);
        // Sequences without an event are skipped here, so an empty result means that the buffer is
        // empty or a tail is waiting; ms_until_flush() tells which.
        if (st.event) return st.event;
    }
    return std::nullopt;
}

int KeyDecoder::ms_until_flush(int64_t now_ms) const {
    // Looks at the age of the buffer, not at its contents: complete items not yet taken count as a
    // tail too, so next() should be drained first.
    if (buffer_.empty()) return -1;
    const int64_t left = last_feed_ms_ + timeout_ms_ - now_ms;
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace tarnic::platform
