/*
 * Checks the format that saves windows to bytes or to a file and builds them again from it. One
 * test fixes the layout of a record by offset: a header of 56 bytes, an image when the window is
 * visible, a block marked @WEN, a block marked @WN2, and a closing 0x1A after the records. Others
 * save, remove and restore windows and compare what comes back. The last two patch single fields
 * of a good record at those offsets, so a change to the layout must be carried through to them as
 * well.
 */
#include <cstdio>
#include <cstring>

#include "ui_fixture.h"

using namespace tarnic::ui;
namespace err = tarnic::err;
using tarnic::ui::testing::error_of;
using tarnic::ui::testing::UiTest;

namespace {

// Reads four bytes, lowest first. The top byte is cast before the shift, because a value of 0x80
// or more moved up 24 places would not fit a signed int.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Writes 0x80000000 with the lowest byte first, which is -2147483648 as a signed value. Computing
// a width or height from such a coordinate could overflow, so it must be refused by a range check.
void most_negative(std::vector<uint8_t>& b, size_t at) {
    b[at] = b[at + 1] = b[at + 2] = 0;
    b[at + 3] = 0x80;
}

class WindowFile : public UiTest {};

TEST_F(WindowFile, BytesOfAVisibleWindow) {
    DefineWindowArgs a;
    a.title = "Tt";
    a.footer = "Ff";
    a.fill = "."; 
    a.color_list = "W/B,N/W,R/W";
    WindowHandle w = define("box", 1, 2, 3, 6, a);  // 5 wide, 3 high, interior 3 x 1
    activate("box");
    ws.put_string(w, "ab");
    auto r = ws.save_window_bytes({"box"}, false);
    ASSERT_EQ(r.error, 0);
    const auto& b = r.bytes;
    // The part after the header is 30 bytes of image (15 cells of two bytes), 4 of box record, 12
    // zero bytes and the 107 of the first block: 153 in all. This fits one byte, so the header
    // below can hold it with a zero after it.
    const size_t follow = 5 * 3 * 2 + 4 + 12 + 107;
    ASSERT_EQ(b.size(), 56 + follow + 113 + 1);
    // The name is in upper case and padded with zeros to 11 bytes, from offset 4. The size of the
    // following part is at 15, and 0x80 at 17 marks a visible window.
    const uint8_t head[] = {0x4B, 0x0F, 0, 0, 'B', 'O', 'X', 0, 0, 0, 0, 0, 0, 0, 0,
                            static_cast<uint8_t>(follow), 0, 0x80, 0, 0};
    EXPECT_EQ(0, std::memcmp(b.data(), head, sizeof head));
    // The first three colour pairs, four bytes each: W/B is 0x17, N/W is 0x70 and R/W is 0x74.
    // Top, left, bottom and right follow from offset 32.
    EXPECT_EQ(u32(b, 20), 0x17u);
    EXPECT_EQ(u32(b, 24), 0x70u);
    EXPECT_EQ(u32(b, 28), 0x74u);
    EXPECT_EQ(u32(b, 32), 1u);
    EXPECT_EQ(u32(b, 36), 2u);
    EXPECT_EQ(u32(b, 40), 3u);
    EXPECT_EQ(u32(b, 44), 6u);
    // The order is top, bottom, left and right side, then the top left, top right, bottom left and
    // bottom right corners, as the image below confirms.
    const uint8_t single[] = {0xC4, 0xC4, 0xB3, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9};
    EXPECT_EQ(0, std::memcmp(b.data() + 48, single, 8));
    // Box record: left, top, bottom, width.
    EXPECT_EQ(b[56], 2);
    EXPECT_EQ(b[57], 1);
    EXPECT_EQ(b[58], 3);
    EXPECT_EQ(b[59], 5);
    // The image, frame included in pair 3.
    const uint8_t image[] = {0xDA, 0x74, 0xC4, 0x74, 0xC4, 0x74, 0xC4, 0x74, 0xBF, 0x74,
                             0xB3, 0x74, 'a',  0x17, 'b',  0x17, '.',  0x17, 0xB3, 0x74,
                             0xC0, 0x74, 0xC4, 0x74, 0xC4, 0x74, 0xC4, 0x74, 0xD9, 0x74};
    // The cells run row by row, the character before its attribute. The interior holds "ab" and
    // then the fill character in the cell that was not written.
    EXPECT_EQ(0, std::memcmp(b.data() + 60, image, sizeof image));
    size_t e1 = 60 + sizeof image;
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(b[e1 + i], 0);
    e1 += 12;
    EXPECT_EQ(0, std::memcmp(b.data() + e1, "@WEN", 4));
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(b[e1 + 4 + i], 0);  // no idle half
    // The first block holds 11 scheme bytes at 12, the definition flags at 23 and 80 bytes of
    // title at 27, which makes 107.
    EXPECT_EQ(0, std::memcmp(b.data() + e1 + 12, ws.window_scheme(w).data(), 11));
    EXPECT_EQ(u32(b, e1 + 23), w->dflags);
    EXPECT_EQ(0, std::memcmp(b.data() + e1 + 27, "Tt\0", 3));
    size_t e2 = e1 + 107;
    EXPECT_EQ(0, std::memcmp(b.data() + e2, "@WN2", 4));
    // The visible bit is taken out of the saved state, since the header already records it.
    EXPECT_EQ(u32(b, e2 + 4), w->sflags & ~kStVisible);
    EXPECT_EQ(u32(b, e2 + 8), 1u);
    EXPECT_EQ(u32(b, e2 + 12), 2u);
    EXPECT_EQ(u32(b, e2 + 16), 3u);
    EXPECT_EQ(u32(b, e2 + 20), 6u);
    // The fill character is at 32 and the footer takes the 80 bytes from 33, which ends the second
    // block at 113.
    EXPECT_EQ(b[e2 + 32], '.');
    EXPECT_EQ(0, std::memcmp(b.data() + e2 + 33, "Ff\0", 3));
    EXPECT_EQ(b.back(), 0x1A);
}

TEST_F(WindowFile, HiddenWindowHasNoImage) {
    define("h", 0, 0, 9, 9);
    auto r = ws.save_window_bytes({"h"}, false);
    // A hidden window has no box record, image or zero bytes, so the first block follows the
    // header directly and the size field is just 107.
    ASSERT_EQ(r.bytes.size(), 56u + 107 + 113 + 1);
    EXPECT_EQ(r.bytes[15], 107);
    EXPECT_EQ(r.bytes[17], 0);
    EXPECT_EQ(0, std::memcmp(r.bytes.data() + 56, "@WEN", 4));
}

TEST_F(WindowFile, SaveAllAndRestoreOneByName) {
    DefineWindowArgs a;
    a.title = "First";
    define("a", 1, 1, 5, 20, a);
    DefineWindowArgs b;
    b.title = "Second";
    b.footer = "foot";
    b.border_keyword = "DOUBLE";
    b.shadow = true;
    WindowHandle wb = define("b", 6, 30, 12, 60, b);
    activate("b");
    ws.put_string(wb, "hello there");
    ColorScheme scheme_b = ws.window_scheme(wb);
    auto bytes = ws.save_window_bytes({}, true).bytes;
    ws.clear_windows();
    ASSERT_FALSE(ws.wexist("b"));
    // Window a is in the bytes too and must be passed over. Window b was visible when saved, so it
    // must come back on the screen as the output window, with its text.
    ws.restore_window_bytes({"b"}, false, bytes);
    EXPECT_FALSE(ws.wexist("a"));
    ASSERT_TRUE(ws.wexist("b"));
    WindowHandle r = ws.find_user_window("b");
    EXPECT_EQ(ws.woutput(), "B");
    EXPECT_TRUE(ws.wvisible("b"));
    EXPECT_EQ(r->top, 6);
    EXPECT_EQ(r->width, 31);
    EXPECT_EQ(r->title, "Second");
    EXPECT_EQ(r->footer, "foot");
    EXPECT_EQ(ws.window_scheme(r), scheme_b);
    EXPECT_TRUE(r->dflags & kDefShadow);
    EXPECT_EQ(at(6, 30).ch, 0xC9);
    EXPECT_EQ(row_text(7, 31, 11), "hello there");
    // Restoring everything brings the hidden one back hidden.
    ws.restore_window_bytes({}, true, bytes);
    EXPECT_TRUE(ws.wexist("a"));
    EXPECT_FALSE(ws.wvisible("a"));
    EXPECT_EQ(ws.find_user_window("a")->title, "First");
}

TEST_F(WindowFile, FileOnDiskTakesTheDefaultExtension) {
    define("f", 2, 2, 6, 30);
    std::string base = ::testing::TempDir() + "tarnic_win_test";
    // The base name has no extension here or in the restore, so both calls must add .WIN for the
    // file to be found.
    ws.save_window_file({"f"}, false, base);
    std::FILE* fp = std::fopen((base + ".WIN").c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    std::fclose(fp);
    ws.release_windows({"f"});
    ws.restore_window_file({}, true, base);
    EXPECT_TRUE(ws.wexist("f"));
    std::remove((base + ".WIN").c_str());
}

TEST_F(WindowFile, MissingNameAndTooWideWindowRaiseAfterTheOthers) {
    define("ok", 1, 1, 4, 10);
    // The error is returned together with the bytes, so one bad name does not cost the caller the
    // windows that could be saved.
    auto r = ws.save_window_bytes({"ok", "ghost"}, false);
    EXPECT_EQ(r.error, err::WINDOW_NOT_DEFINED);
    EXPECT_EQ(r.bytes.size(), 56u + 107 + 113 + 1);  // "ok" is written
    ws.set_geometry(60, 132);
    define("wide", 0, 0, 3, 197);  // 198 columns: the file cannot hold it
    auto w = ws.save_window_bytes({"wide", "ok"}, false);
    EXPECT_EQ(w.error, err::WINDOW_COORDINATES_INVALID);
    EXPECT_EQ(w.bytes.size(), 56u + 107 + 113 + 1);
    // The name field of the first record shows that the wide window left nothing behind, not even
    // a header.
    EXPECT_EQ(0, std::memcmp(w.bytes.data() + 4, "OK", 2));
    define("fits", 0, 0, 3, 196);
    EXPECT_EQ(ws.save_window_bytes({"fits"}, false).error, 0);
}

// A window that RESTORE WINDOW accepts can be saved again: the widest
// window of a file is the widest that SAVE WINDOW writes (197 columns).
TEST_F(WindowFile, RestoredWindowsAreNoWiderThanASaveWrites) {
    define("h", 1, 1, 3, 10);  // not shown: its record has no image
    const auto good = ws.save_window_bytes({"h"}, false).bytes;
    for (int width : {197, 198}) {
        std::vector<uint8_t> b = good;
        // Offset 44 holds the right column. With the left at 1, a width of 197 puts it at 197 and
        // a width of 198 at 198, one column on each side of the limit. No image has to be made to
        // match, because the window is hidden.
        const uint32_t right = 1 + static_cast<uint32_t>(width) - 1;
        for (int i = 0; i < 4; ++i) b[44 + i] = static_cast<uint8_t>(right >> (8 * i));
        // A window h left from the definition or the previous round would let the save below
        // succeed even if the restore had created nothing.
        if (WindowHandle old = ws.find_user_window("h")) ws.release_window(old);
        const int error = error_of([&] { ws.restore_window_bytes({}, true, b); });
        EXPECT_EQ(error, width <= kMaxSavedWidth ? 0 : err::INVALID_WINDOW_FILE) << width;
        if (error == 0) {
            EXPECT_EQ(ws.save_window_bytes({"h"}, false).error, 0) << width;
        }
    }
}

// Damaged files: each edit of a good file must give "Invalid WINDOW file
// format." and leave an existing window of that name alone.
TEST_F(WindowFile, DamagedFilesAreRefused) {
    DefineWindowArgs a;
    a.title = "Keep";
    WindowHandle w = define("d", 2, 2, 6, 20, a);
    activate("d");
    const auto good = ws.save_window_bytes({"d"}, false).bytes;
    // The window is 19 columns by 5 rows, so its image takes 190 bytes and the blocks start at 56
    // + 190 + 16 = 262 and 369. The edits use these two offsets.
    const size_t e1 = 56 + 19 * 5 * 2 + 4 + 12, e2 = e1 + 107;
    struct Edit {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> apply;
    };
    // Each entry damages one thing in an otherwise good file, and its label is printed when a
    // check fails. Byte 21, for example, turns a colour attribute into a value above 255, and byte
    // 40 puts the bottom row at 1 while the top is 2.
    const Edit edits[] = {
        {"signature", [](auto& b) { b[0] = 0x4C; }},
        {"truncated header", [](auto& b) { b.resize(30); }},
        {"visible flag", [](auto& b) { b[17] = 0x41; }},
        {"attribute above a byte", [](auto& b) { b[21] = 1; }},
        {"bottom above top", [](auto& b) { b[40] = 1; }},
        {"198 wide", [](auto& b) { b[44] = 200; }},
        {"size field", [](auto& b) { b[15] ^= 0x10; }},
        {"box record", [](auto& b) { b[59] = 7; }},
        {"truncated image", [](auto& b) { b.resize(200); }},
        {"name not terminated", [](auto& b) { std::memset(b.data() + 4, 'A', 11); }},
        {"name not a name", [](auto& b) { b[4] = '1'; }},
        {"first block signature", [e1](auto& b) { b[e1] = 'X'; }},
        {"definition flags without user bit", [e1](auto& b) { b[e1 + 23] &= 0xFE; }},
        {"definition flags with screen bit", [e1](auto& b) { b[e1 + 23] |= 0x02; }},
        {"unknown definition flags", [e1](auto& b) { b[e1 + 26] = 0x80; }},
        {"shadow flag", [e1](auto& b) { b[e1 + 22] = 0x33; }},
        {"title not terminated", [e1](auto& b) { std::memset(b.data() + e1 + 27, 'x', 80); }},
        {"unknown state flags", [e2](auto& b) { b[e2 + 7] = 0x40; }},
        {"normal rectangle", [e2](auto& b) { b[e2 + 16] = 0; b[e2 + 8] = 9; }},
        {"footer not terminated", [e2](auto& b) { std::memset(b.data() + e2 + 33, 'x', 80); }},
        {"truncated second block", [e2](auto& b) { b.resize(e2 + 50); }},
        // The most negative 32-bit value in each coordinate field.
        {"top", [](auto& b) { most_negative(b, 32); }},
        {"left", [](auto& b) { most_negative(b, 36); }},
        {"normal top", [e2](auto& b) { most_negative(b, e2 + 8); }},
        {"normal left", [e2](auto& b) { most_negative(b, e2 + 12); }},
        {"minimized row", [e2](auto& b) { most_negative(b, e2 + 24); }},
        {"minimized column", [e2](auto& b) { most_negative(b, e2 + 28); }},
    };
    for (const auto& e : edits) {
        // Each edit starts from a fresh copy, so damage from an earlier entry cannot be the cause
        // of a later refusal.
        std::vector<uint8_t> bad = good;
        e.apply(bad);
        EXPECT_EQ(error_of([&] { ws.restore_window_bytes({}, true, bad); }), err::INVALID_WINDOW_FILE) << e.what;
        ASSERT_TRUE(ws.alive(w)) << e.what;
        // The handle is compared, not just the name: the old window must have been left in place,
        // not released and defined again.
        EXPECT_EQ(ws.find_user_window("d"), w) << e.what;
    }
    // The unedited bytes must be accepted, which shows that the refusals above came from the
    // edits.
    ws.restore_window_bytes({}, true, good);
    EXPECT_EQ(ws.find_user_window("d")->title, "Keep");
}

}  // namespace
