/*
 * Checks that two forms of a key code are reduced to one, and that a window being moved follows
 * the arrow keys. Ctrl+F7 is tried in both forms as the key that ends a move.
 */
#include "ui/window_keys.h"
#include "ui_fixture.h"

using namespace tarnic;
using namespace tarnic::ui;

TEST(WindowKeys, OneCodePerKey) {
    const struct { KeyCode in, out; } cases[] = {
        {0x0017, 0x2017}, {0x2017, 0x2017},  // Ctrl+W
        {0x000A, 0x200A}, {0x200A, 0x200A},  // Ctrl+Enter
        {0x010F, 0x110F}, {0x110F, 0x110F},  // Shift+Tab
        {0x0164, 0x2164}, {0x2164, 0x2164},  // Ctrl+F7
        {'w', 'w'}, {kKeyF7, kKeyF7},
    };
    for (const auto& c : cases) EXPECT_EQ(normalise_key(c.in), c.out) << std::hex << c.in;
    EXPECT_EQ(kKeyMoveWindow, 0x2164);
    EXPECT_EQ(ctrl_letter('w'), 0x2017);
}

class WindowKeyMove : public ui::testing::UiTest {};

TEST_F(WindowKeyMove, ArrowsMoveUntilCtrlF7InEitherForm) {
    WindowHandle w = define("m", 5, 5, 10, 20);
    activate("m");
    EXPECT_TRUE(window_move_key(ws, w, kKeyDown));
    EXPECT_TRUE(window_move_key(ws, w, kKeyRight));
    // A key with no meaning here still returns true and moves nothing, so the move goes on.
    EXPECT_TRUE(window_move_key(ws, w, 'x'));
    EXPECT_EQ(w->top, 6);
    EXPECT_EQ(w->left, 6);
    EXPECT_EQ(ws.map_owner(6, 6), w);
    EXPECT_FALSE(window_move_key(ws, w, 0x0164));
    EXPECT_FALSE(window_move_key(ws, w, 0x2164));
}
