/*
 * Writes code-page bytes and colour attributes into a VideoBuffer, presents it to a
 * HeadlessBackend and compares the text and attribute dumps with literals. The device changes only
 * on present, so edits to the buffer show after the next one. The last test opens a headless
 * console, where the screen comes with a key script fed to the input pipeline.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/backends.h"
#include "platform/console.h"

using namespace tarnic::platform;
using tarnic::kKeyNone;

namespace {
// Stores one cell per byte, so `text` holds code-page bytes, not UTF-8. Nothing here clips: col
// plus the length has to fit the row.
void put(VideoBuffer& b, int row, int col, std::string_view text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) b.at(row, col + static_cast<int>(i)) = Cell{static_cast<uint8_t>(text[i]), attr};
}
}  // namespace

TEST(HeadlessBackend, DumpsTextAttributesAndCursor) {
    HeadlessBackend h(3, 6);
    VideoBuffer b(3, 6);
    put(b, 0, 0, "\xC9\xCD\xBB", 0x1F);
    put(b, 1, 1, "a\x01", 0x4E);
    h.present(b);
    h.set_cursor(2, 5, CursorShape::Block);
    // Trailing blanks are cut but leading ones stay; passing true keeps the full six columns.
    EXPECT_EQ(h.dump_text(), "╔═╗\n a☺\n\n");
    EXPECT_EQ(h.dump_text(true), "╔═╗   \n a☺   \n      \n");
    EXPECT_EQ(h.dump_attrs(), "1F1F1F070707\n074E4E070707\n070707070707\n");
    EXPECT_EQ(h.cursor_row(), 2);
    EXPECT_EQ(h.cursor_col(), 5);
    EXPECT_EQ(h.cursor_shape(), CursorShape::Block);
    // A later present replaces the screen; the dump shows the last one only.
    put(b, 0, 0, "xyz", 0x07);
    h.present(b);
    EXPECT_EQ(h.row_text(0), "xyz");
    EXPECT_EQ(h.presents(), 2);
}

TEST(HeadlessBackend, BufferLargerThanDeviceShowsTopLeft) {
    HeadlessBackend h(2, 3);
    VideoBuffer b(4, 5);
    put(b, 0, 0, "ABCDE", 0x07);
    put(b, 1, 0, "FGHIJ", 0x07);
    put(b, 3, 0, "KLMNO", 0x07);
    h.present(b);
    EXPECT_EQ(h.dump_text(), "ABC\nFGH\n");
    VideoBuffer small(1, 2);
    put(small, 0, 0, "zz", 0x70);
    // Cells outside a smaller buffer fall back to blanks in 07; nothing of ABC or FGH remains.
    h.present(small);
    EXPECT_EQ(h.dump_text(), "zz\n\n");
    EXPECT_EQ(h.dump_attrs(), "707007\n070707\n");
}


TEST(Console, HeadlessPairsTheScreenWithTheKeyScript) {
    InputPipeline in(20);
    Console c = open_console(in, ConsoleMode::Headless, "AB{ENTER}", 10, 40);
    EXPECT_EQ(c.mode, ConsoleMode::Headless);
    EXPECT_STREQ(c.screen->name(), "headless");
    EXPECT_EQ(c.screen->device_rows(), 10);
    EXPECT_EQ(c.screen->device_cols(), 40);
    EXPECT_EQ(in.read_line().text, "AB");
    // ENTER ends the line and is not part of its text. With the script used up, wait_key returns
    // kKeyNone instead of waiting.
    EXPECT_EQ(in.wait_key(), kKeyNone);
    EXPECT_TRUE(in.end_of_input());
    EXPECT_THROW(open_console(in, ConsoleMode::Headless, "{F1"), std::invalid_argument);
}
