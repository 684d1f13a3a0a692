/*
 * Checks how raw terminal bytes become key codes and mouse events, at three levels. Whole strings
 * go through decode_keys and decode_all, which treat the end of the input as final. decode_key
 * takes one item and can report that more bytes are needed. KeyDecoder keeps bytes between calls
 * and uses the times passed to feed and next to decide when an unfinished item is given up. The
 * times are plain numbers, so the tests neither sleep nor read a clock.
 */
#include <gtest/gtest.h>

#include "platform/keydecoder.h"

using namespace tarnic::platform;
using namespace tarnic;

namespace {
struct Case {
    const char* name;
    // A std::string rather than a C string, because the Ctrl+2 row consists of a single zero byte.
    std::string bytes;
    std::vector<KeyCode> keys;
};
}  // namespace

TEST(KeyDecoder, ByteSequencesGiveKeyCodes) {
    // Codes carry 0x1000 for Shift, 0x2000 for Ctrl and 0x4000 for Alt, but the low part may
    // change as well: F1 is 0x013B, with Ctrl 0x215E, while the up arrow 0x0148 becomes 0x1148
    // with Shift. In the sequences the modifier parameter is one more than a sum of Shift 1, Alt
    // 2, Ctrl 4 and Meta 8, so 5 means Ctrl and 6 means Ctrl+Shift. Literals such as "\x1b" "a"
    // are split because a hex escape would otherwise take in the following hex digit.
    const Case cases[] = {
        // characters and control bytes
        {"text", "aZ9 ~", {'a', 'Z', '9', ' ', '~'}},
        {"enter", "\r", {0x000D}},
        {"ctrl+j is ctrl+enter", "\n", {0x200A}},
        {"tab", "\t", {0x0009}},
        {"backspace 7f", "\x7f", {0x0008}},
        {"ctrl+h", "\x08", {0x2008}},
        {"ctrl+c s q z w a", "\x03\x13\x11\x1a\x17\x01", {0x2003, 0x2013, 0x2011, 0x201A, 0x2017, 0x2001}},
        {"ctrl+backslash ] ^ _", "\x1c\x1d\x1e\x1f", {0x201C, 0x201D, 0x201E, 0x201F}},
        {"ctrl+2", std::string(1, '\0'), {0x2103}},
        {"utf8", "é€☺", {0x82, '?', 0x01}},
        {"lone esc", "\x1b", {0x001B}},
        {"esc esc", "\x1b\x1b", {0x001B, 0x001B}},
        // Alt as an ESC prefix
        {"alt+q", "\x1bq", {0x4110}},
        {"alt+Q", "\x1bQ", {0x4110}},
        {"alt+a m", "\x1b" "a\x1bm", {0x411E, 0x4132}},
        {"alt+digits", "\x1b" "1\x1b" "9\x1b" "0", {0x4178, 0x4180, 0x4181}},
        {"alt+- =", "\x1b-\x1b=", {0x4182, 0x4183}},
        {"alt+backspace enter tab", "\x1b\x7f\x1b\r\x1b\t", {0x410E, 0x411C, 0x41A5}},
        {"alt+O at the end", "\x1bO", {0x4118}},
        {"alt+[ at the end", "\x1b[", {0x411A}},
        // function keys
        {"f1-f4 ss3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0x013B, 0x013C, 0x013D, 0x013E}},
        {"f5-f12", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
         {0x013F, 0x0140, 0x0141, 0x0142, 0x0143, 0x0144, 0x0185, 0x0186}},
        {"f1-f4 old xterm", "\x1b[11~\x1b[14~", {0x013B, 0x013E}},
        {"f1 linux console", "\x1b[[A\x1b[[E", {0x013B, 0x013F}},
        {"shift+f1", "\x1b[1;2P", {0x1154}},
        {"ctrl+f1", "\x1b[1;5P", {0x215E}},
        {"alt+f1", "\x1b[1;3P", {0x4168}},
        {"ctrl+f7", "\x1b[18;5~", {0x2164}},
        {"shift+f10 ctrl+f10 alt+f10", "\x1b[21;2~\x1b[21;5~\x1b[21;3~", {0x115D, 0x2167, 0x4171}},
        {"shift ctrl alt f11", "\x1b[23;2~\x1b[23;5~\x1b[23;3~", {0x1187, 0x2189, 0x418B}},
        {"shift ctrl alt f12", "\x1b[24;2~\x1b[24;5~\x1b[24;3~", {0x1188, 0x218A, 0x418C}},
        {"ctrl+shift+f3: ctrl wins", "\x1b[13;6~", {0x2160}},
        {"rxvt shift+f3 (f13)", "\x1b[25~", {0x1156}},
        {"rxvt ctrl+f1", "\x1b[11^", {0x215E}},
        // cursor keys
        {"arrows csi", "\x1b[A\x1b[B\x1b[C\x1b[D", {0x0148, 0x0150, 0x014D, 0x014B}},
        {"arrows ss3", "\x1bOA\x1bOD", {0x0148, 0x014B}},
        {"home end csi ss3 tilde", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
         {0x0147, 0x014F, 0x0147, 0x014F, 0x0147, 0x014F, 0x0147, 0x014F}},
        {"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0x0152, 0x0153, 0x0149, 0x0151}},
        {"ctrl+arrows", "\x1b[1;5A\x1b[1;5B\x1b[1;5C\x1b[1;5D", {0x218D, 0x2191, 0x2174, 0x2173}},
        {"ctrl home end pgup pgdn ins del", "\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~\x1b[2;5~\x1b[3;5~",
         {0x2177, 0x2175, 0x2184, 0x2176, 0x2192, 0x2193}},
        {"alt cursor keys", "\x1b[1;3H\x1b[1;3A\x1b[5;3~\x1b[1;3D\x1b[1;3C\x1b[1;3F\x1b[1;3B\x1b[6;3~\x1b[2;3~\x1b[3;3~",
         {0x4197, 0x4198, 0x4199, 0x419B, 0x419D, 0x419F, 0x41A0, 0x41A1, 0x41A2, 0x41A3}},
        {"shift+arrow", "\x1b[1;2A\x1b[1;2D", {0x1148, 0x114B}},
        {"meta arrow as alt", "\x1b[1;9A", {0x4198}},
        {"esc-prefixed arrow is alt", "\x1b\x1b[A", {0x4198}},
        {"rxvt shift/ctrl arrows", "\x1b[a\x1bOd", {0x1148, 0x2173}},
        {"keypad 5", "\x1b[E", {0x014C}},
        {"back tab", "\x1b[Z", {0x110F}},
        // CSI u and modifyOtherKeys
        {"csi u ctrl+enter", "\x1b[13;5u", {0x200A}},
        {"csi u ctrl+tab shift+tab", "\x1b[9;5u\x1b[9;2u", {0x2194, 0x110F}},
        {"csi u alt+x", "\x1b[120;3u", {0x412D}},
        {"modifyOtherKeys ctrl+enter", "\x1b[27;5;13~", {0x200A}},
        // sequences that are no keys vanish whole
        {"focus and paste markers", "\x1b[I\x1b[O\x1b[200~x\x1b[201~", {'x'}},
        {"device reply", "\x1b[?1;2c", {}},
        {"unknown csi", "\x1b[99~y", {'y'}},
        // a cut sequence falls back to Alt+[ and the characters
        {"cut csi", "\x1b[1;", {0x411A, '1', ';'}},
    };
    // Nothing follows the given bytes, so a lone ESC comes out as Escape and a cut sequence as
    // separate keys. The row's name identifies a failure, and the remaining rows still run.
    for (const Case& c : cases) EXPECT_EQ(decode_keys(c.bytes), c.keys) << c.name;
}

// The byte set as erase_byte gives Backspace. With 0x08 chosen, 0x7F passes through as 0x007F; by
// default 0x7F is Backspace and 0x08 is Ctrl+H.
TEST(KeyDecoder, EraseByteOfTheTerminalDecidesBackspace) {
    DecoderOptions o;
    o.erase_byte = 0x08;
    EXPECT_EQ(decode_keys("\x08\x7f", o), (std::vector<KeyCode>{0x0008, 0x007F}));
    EXPECT_EQ(decode_keys("\x08\x7f"), (std::vector<KeyCode>{0x2008, 0x0008}));
}

TEST(KeyDecoder, SgrMouseReports) {
    // Each report reads button;column;row and ends in M for a press or m for a release. Adding 32
    // to the button marks motion, 16 marks Ctrl, and 64 and 65 are the wheel.
    const auto ev = decode_all("\x1b[<0;10;5M\x1b[<32;11;5M\x1b[<0;11;5m\x1b[<2;1;1M\x1b[<18;3;4M\x1b[<65;2;2M");
    // Fatal on a mismatch, since the lines below index all six events.
    ASSERT_EQ(ev.size(), 6u);
    EXPECT_EQ(ev[0].key, kKeyLeftMouse);
    EXPECT_TRUE(ev[0].is_mouse);
    EXPECT_EQ(ev[0].mouse.kind, MouseEvent::Kind::Press);
    // Reports count from 1 and events from 0: column 10, row 5 becomes col 9, row 4.
    EXPECT_EQ(ev[0].mouse.row, 4);
    EXPECT_EQ(ev[0].mouse.col, 9);
    EXPECT_EQ(ev[0].mouse.button, MouseEvent::Left);
    EXPECT_EQ(ev[1].key, kKeyNone);  // drag
    EXPECT_EQ(ev[1].mouse.kind, MouseEvent::Kind::Move);
    EXPECT_EQ(ev[1].mouse.col, 10);
    EXPECT_EQ(ev[2].key, kKeyNone);  // release
    EXPECT_EQ(ev[2].mouse.kind, MouseEvent::Kind::Release);
    EXPECT_EQ(ev[3].key, kKeyRightMouse);
    EXPECT_EQ(ev[3].mouse.row, 0);
    EXPECT_EQ(ev[4].key, kKeyRightMouse);
    // Button 18 is 16 for Ctrl plus 2 for the right button; the modifier goes into the mouse event
    // and leaves the key code unchanged.
    EXPECT_EQ(ev[4].mouse.modifiers, kCtrl);
    EXPECT_EQ(ev[5].key, kKeyDown);  // wheel
    EXPECT_EQ(ev[5].mouse.kind, MouseEvent::Kind::WheelDown);
    DecoderOptions o;
    // With this off, a wheel step no longer yields an arrow key.
    o.wheel_as_keys = false;
    EXPECT_TRUE(decode_keys("\x1b[<64;2;2M", o).empty());
}

TEST(KeyDecoder, IncompleteItemsWaitForMoreBytes) {
    // Two ESC bytes must wait as well, because "[A" could still follow and make them Alt+Up. The
    // bytes C3 and E2 98 are the beginnings of two-byte and three-byte UTF-8 characters.
    const char* partial[] = {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\x1b[<0;10;5", "\xC3", "\xE2\x98",
                             "\x1b\x1b", "\x1b[M!"};
    for (const char* p : partial) {
        // The false argument says that more bytes may still arrive.
        const DecodeStep st = decode_key(p, false);
        EXPECT_TRUE(st.incomplete) << testing::PrintToString(std::string(p));
        // Nothing is consumed, so the caller can keep the bytes and try again with a longer
        // buffer.
        EXPECT_EQ(st.consumed, 0u);
    }
    // A malformed UTF-8 byte does not wait.
    const DecodeStep bad = decode_key("\xC3x", false);
    // C3 needs a continuation byte from 80 to BF; x is not one, so waiting could not complete the
    // character.
    EXPECT_FALSE(bad.incomplete);
    EXPECT_EQ(bad.event->key, '?');
}

TEST(KeyDecoder, StreamTellsLoneEscapeFromASequenceByTime) {
    KeyDecoder d({}, 50);
    d.feed("\x1b", 1000);
    EXPECT_FALSE(d.next(1010));
    // Fed at 1000 with a timeout of 50, the ESC is due at 1050, which is 40 after 1010.
    EXPECT_EQ(d.ms_until_flush(1010), 40);
    d.feed("[1;5", 1020);  // the rest of Ctrl+F1 arrives in pieces
    // The wait restarts with each feed: the bytes from 1020 are held until 1070, although the ESC
    // itself is already 60 old.
    EXPECT_FALSE(d.next(1060));
    d.feed("P\x1b", 1065);
    EXPECT_EQ(d.next(1065)->key, 0x215E);
    EXPECT_FALSE(d.next(1100));   // the new ESC waits ...
    // 1065 plus 50 is exactly 1115, so the limit itself counts as expired.
    EXPECT_EQ(d.next(1115)->key, kKeyEsc);  // ... and is Escape once the time is up
    EXPECT_TRUE(d.empty());
    // With no bytes held there is no deadline, which is reported as -1.
    EXPECT_EQ(d.ms_until_flush(1115), -1);
}
