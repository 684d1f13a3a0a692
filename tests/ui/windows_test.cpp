/*
 * Drives the window system directly, with no command lines, and compares the video cells with the
 * window records. Each test gets a fresh 25 x 80 system from the fixture, defines windows,
 * activates them to bring them to the screen, and then looks at characters, attributes and the map
 * that tells which window owns a cell. The groups cover shadows, frames and titles, parents and
 * children, errors, text output and the window commands. Expected positions follow from the
 * corners passed to define, which include the border.
 */
#include "ui_fixture.h"

using namespace tarnic::ui;
namespace err = tarnic::err;
using tarnic::ui::testing::error_of;
using tarnic::ui::testing::UiTest;

namespace {

DefineWindowArgs with_shadow() {
    DefineWindowArgs a;
    a.shadow = true;
    return a;
}

// ----- shadows -------------------------------------------------------------

class Shadows : public UiTest {};

TEST_F(Shadows, FallRightAndBelowWithPairEightOfTheWindowBelow) {
    // Filling 24 of the 25 rows gives the shadow cells a known character without writing to the
    // last row, where the text could scroll.
    ws.put_string(ws.screen_window(), std::string(80 * 24, 'x'));
    define("w", 5, 10, 9, 29, with_shadow());  // rows 5-9, columns 10-29
    activate("w");
    const uint8_t screen_shadow = ws.pair_attr(ws.screen_window(), 8);
    // Two columns right of the window, from its second row to the row below.
    for (int r = 6; r <= 10; ++r)
        for (int c = 30; c <= 31; ++c) {
            EXPECT_TRUE(ws.map_shadow(r, c)) << r << "," << c;
            EXPECT_EQ(at(r, c).attr, screen_shadow);
            EXPECT_EQ(at(r, c).ch, 'x');  // the character stays
        }
    EXPECT_FALSE(ws.map_shadow(5, 30));
    // The row below from the third column.
    EXPECT_FALSE(ws.map_shadow(10, 11));
    EXPECT_TRUE(ws.map_shadow(10, 12));
    EXPECT_EQ(at(10, 12).attr, screen_shadow);
    EXPECT_NE(at(10, 11).attr, screen_shadow);

    // Over another window the shadow takes that window's pair 8.
    DefineWindowArgs b;
    // The seven commas leave pairs 1 to 7 unset. Pair 8 is R/G, green behind red, which is 0x24.
    b.color_list = ",,,,,,,R/G";
    WindowHandle under = define("under", 8, 25, 14, 50, b);
    // The window is activated at the bottom so that w stays above it; at the top it would cover
    // the shadow that is to be examined. Cell (8,30) lies on its top border and in the shadow
    // column of w.
    ws.activate_window({"under"}, false, {}, Place::Bottom, false);
    ASSERT_EQ(ws.map_owner(8, 30), under);
    EXPECT_EQ(at(8, 30).attr, 0x24);
    EXPECT_EQ(at(8, 30).ch, 0xC4);  // its top border, darkened
    // Hiding the shadowed window gives the cells back their own colours.
    ws.hide_window({"w"}, false, {}, Place::Same, false);
    EXPECT_EQ(at(8, 30).attr, ws.pair_attr(under, 3));
}

TEST_F(Shadows, SwitchedOffByTheSchemeTheSettingAndTheBottomRow) {
    DefineWindowArgs a = with_shadow();
    // The eleventh entry of the colour list is the shadow switch of the scheme. With "-" there the
    // window casts no shadow, although its definition asks for one.
    a.color_list = ",,,,,,,,,,-";
    define("noflag", 2, 2, 6, 20, a);
    activate("noflag");
    // Column 21 is the first one right of the window, and row 3 is its second row, so this cell
    // would be in the shadow otherwise.
    EXPECT_FALSE(ws.map_shadow(3, 21));

    define("bottom", 20, 40, 24, 60, with_shadow());
    activate("bottom");
    EXPECT_TRUE(ws.map_shadow(22, 61));  // side shadow stays
    // No shadow row below the screen's last row; only the side columns.
    for (int c = 0; c < 80; ++c) EXPECT_EQ(ws.map_shadow(24, c), c == 61 || c == 62) << c;

    // The setting takes effect at once: the cell returns to the screen's own colour without a
    // repaint being asked for, and switching it on again brings the shadow back.
    ws.set_shadows(false);
    EXPECT_FALSE(ws.map_shadow(22, 61));
    EXPECT_EQ(at(22, 61).attr, ws.pair_attr(ws.screen_window(), 1));
    ws.set_shadows(true);
    EXPECT_TRUE(ws.map_shadow(22, 61));
    // Hiding the window takes the shadow away.
    ws.hide_window({"bottom"}, false, {}, Place::Same, false);
    EXPECT_FALSE(ws.map_shadow(22, 61));
}

// ----- frames and titles -----------------------------------------------------

class Frames : public UiTest {};

TEST_F(Frames, TitleCentredAndCut) {
    DefineWindowArgs a;
    a.title = "Accounts";
    a.footer = "F1";
    WindowHandle w = define("w", 2, 10, 8, 29, a);  // 20 wide
    activate("w");
    // (20 - 8) / 2 = 6
    EXPECT_EQ(row_text(2, 10, 20), std::string("\xDA\xC4\xC4\xC4\xC4\xC4") + "Accounts" + std::string(5, '\xC4') + "\xBF");
    // The title starts at column 10 + 6 = 16, so 15 is the last border cell before it. Title and
    // border use different pairs, 4 and 3.
    EXPECT_EQ(at(2, 16).attr, ws.pair_attr(w, 4));  // focused title
    EXPECT_EQ(at(2, 15).attr, ws.pair_attr(w, 3));
    EXPECT_EQ(row_text(8, 19, 2), "F1");  // (20 - 2) / 2 = 9
    a.title = "A very long title indeed";
    // Defining the name again replaces the window, and the new one has to be activated before it
    // shows.
    define("w", 2, 10, 8, 29, a);
    activate("w");
    // At most width - 6 = 14 characters, from column 3.
    EXPECT_EQ(row_text(2, 13, 14), "A very long ti");
    // The cut title covers columns 13 to 26, so 27 must be border again.
    EXPECT_EQ(at(2, 27).ch, 0xC4);
}

TEST_F(Frames, NarrowWindowAndImplicitTitleShowNoTitle) {
    DefineWindowArgs a;
    a.title = "Title";
    a.footer = "Foot";
    // With the limit of width - 6 characters a window of 5 columns has no room for a title or a
    // footer, and both borders stay unbroken.
    define("narrow", 2, 2, 6, 6, a);  // 5 columns
    activate("narrow");
    EXPECT_EQ(row_text(2, 2, 5), "\xDA\xC4\xC4\xC4\xBF");
    EXPECT_EQ(row_text(6, 2, 5), "\xC0\xC4\xC4\xC4\xD9");
    WindowHandle plain = define("plain", 10, 10, 14, 40);  // name is the title, not drawn
    activate("plain");
    // Without a TITLE the record takes the name in upper case, but neither the border nor wtitle
    // may show it.
    EXPECT_EQ(plain->title, "PLAIN");
    EXPECT_EQ(row_text(10, 11, 29), std::string(29, '\xC4'));
    EXPECT_EQ(ws.wtitle(std::string("plain")), "");
}

TEST_F(Frames, FocusedAndIdleHalvesAndSystemControls) {
    DefineWindowArgs a;
    a.border_keyword = "SYSTEM";
    a.zoom = a.grow = a.close = true;
    define("sys", 2, 2, 8, 30, a);
    activate("sys");
    // The controls stand in three corners of the frame while the window has the focus: top left,
    // top right and bottom right.
    EXPECT_EQ(at(2, 2).ch, 0xFE);
    EXPECT_EQ(at(2, 30).ch, 0xF0);
    EXPECT_EQ(at(8, 30).ch, 0xF9);
    define("other", 12, 40, 18, 70);
    activate("other");  // takes the focus: the SYSTEM window shows its idle half
    EXPECT_EQ(at(2, 2).ch, ' ');
    EXPECT_EQ(at(2, 30).ch, ' ');
    EXPECT_EQ(at(8, 30).ch, ' ');

    DefineWindowArgs b;
    b.border_keyword = "SYSTEM";
    // This window has the focus too, but none of zoom, grow and close, so its corners stay blank.
    // The blanks here come from the missing flags, while those of the idle window above come from
    // the lost focus.
    define("bare", 2, 2, 8, 30, b);
    activate("bare");
    EXPECT_EQ(at(2, 2).ch, ' ');
    EXPECT_EQ(at(2, 30).ch, ' ');
    EXPECT_EQ(at(8, 30).ch, ' ');
    // The masked value is compared with the whole mask, so the check also holds if the constant
    // covers more than one bit.
    EXPECT_EQ(ws.find_user_window("bare")->dflags & kDefSystemBorder, kDefSystemBorder);
}

TEST_F(Frames, MinimizedRowAndRestore) {
    DefineWindowArgs a;
    a.close = a.zoom = true;
    WindowHandle w = define("mini", 5, 5, 15, 45, a);
    activate("mini");
    ws.put_string(w, "kept");
    // Minimizing leaves one row of 18 columns at the old top left corner, so the right end is at 5
    // + 18 - 1 = 22. The name is shown there as a title, starting at column 5 + 7 = 12.
    ws.zoom_window("mini", WindowSystem::ZoomMode::Min, {});
    EXPECT_EQ(w->width, 18);
    EXPECT_EQ(w->height, 1);
    EXPECT_EQ(at(5, 5).ch, 0xFE);
    EXPECT_EQ(at(5, 22).ch, 0xF0);
    EXPECT_EQ(row_text(5, 12, 4), "MINI");  // (18 - 4) / 2 = 7
    EXPECT_EQ(at(6, 6).ch, ' ');            // the old interior is gone
    // The normal rectangle is remembered, and so is the text: the window returns to 41 x 11 with
    // its contents in the first interior row.
    ws.zoom_window("mini", WindowSystem::ZoomMode::Norm, {});
    EXPECT_EQ(w->width, 41);
    EXPECT_EQ(w->height, 11);
    EXPECT_EQ(row_text(6, 6, 4), "kept");
}

// ----- families ------------------------------------------------------------------

class Families : public UiTest {
protected:
    // Checks the rules of the window list, which runs from the back to the front. The screen
    // window is at place 0, each record knows its own place, and the top layer windows form the
    // end of the list. A family is one unbroken run: a window is followed directly by its
    // descendants, and the window after that run is not one of them. Call it after any operation
    // that changes the order, the parents or the number of windows.
    void expect_invariants() {
        const auto& l = ws.window_list();
        bool top_layer_seen = false;
        for (size_t i = 0; i < l.size(); ++i) {
            EXPECT_EQ(l[i]->stack_pos, static_cast<int>(i));
            if (l[i]->dflags & kDefTopLayer) {
                top_layer_seen = true;
            } else {
                EXPECT_FALSE(top_layer_seen) << "ordinary window above the top layer";
            }
            for (int k = 1; k <= l[i]->descendants; ++k)
                EXPECT_TRUE(ws.is_descendant(l[i + static_cast<size_t>(k)], l[i]));
            // The bound is tested first, because a family at the end of the list has no window
            // after it.
            if (i + l[i]->descendants + 1 < l.size()) {
                EXPECT_FALSE(ws.is_descendant(l[i + static_cast<size_t>(l[i]->descendants) + 1], l[i]));
            }
        }
        EXPECT_EQ(l[0], ws.screen_window());
    }
};

TEST_F(Families, ChildrenFollowTheirParentAndShareItsVisibility) {
    WindowHandle p = define("p", 2, 2, 20, 60);
    DefineWindowArgs in;
    in.in = "p";
    WindowHandle c1 = define("c1", 1, 1, 5, 20, in);
    WindowHandle c2 = define("c2", 7, 1, 10, 20, in);
    in.in = "c1";
    WindowHandle g = define("g", 0, 0, 1, 5, in);
    define("q", 3, 40, 10, 70);
    expect_invariants();
    // The count covers all levels: c1, c2 and the grandchild g.
    EXPECT_EQ(p->descendants, 3);
    // The three terms are p's top row, its border and the row given for c1. For g the row given is
    // 0, so it starts at the first interior row of c1.
    EXPECT_EQ(c1->top, 2 + 1 + 1);  // relative to the parent's interior
    EXPECT_EQ(g->top, c1->itop);
    // The children are activated while p is still hidden. Once p has been activated as well, c1
    // must be visible.
    activate("c1");
    activate("c2");
    activate("g");
    activate("p");
    activate("q");
    EXPECT_TRUE(c1->sflags & kStVisible);
    expect_invariants();
    // Bringing a child to the front raises its family above q.
    activate("c2");
    EXPECT_GT(c2->stack_pos, ws.find_user_window("q")->stack_pos);
    EXPECT_GT(c2->stack_pos, c1->stack_pos);
    expect_invariants();
    // Hiding a parent hides the family; showing it brings back those not
    // hidden on their own.
    ws.hide_window({"c2"}, false, {}, Place::Same, false);
    ws.hide_window({"p"}, false, {}, Place::Same, false);
    EXPECT_FALSE(c1->sflags & kStVisible);
    EXPECT_FALSE(g->sflags & kStVisible);
    ws.show_window({"p"}, false, {}, Place::Same, false);
    EXPECT_TRUE(c1->sflags & kStVisible);
    EXPECT_TRUE(g->sflags & kStVisible);
    EXPECT_FALSE(c2->sflags & kStVisible);
    // A child is clipped to its parent's interior.
    ws.move_window("c1", false, 0, 50);
    EXPECT_EQ(c1->clip, p->interior());
    EXPECT_NE(ws.map_owner(c1->top, c1->left + c1->width - 1), c1);
    // Releasing the parent releases the family.
    ws.release_windows({"p"});
    EXPECT_FALSE(ws.wexist("c1"));
    EXPECT_FALSE(ws.wexist("g"));
    EXPECT_TRUE(ws.wexist("q"));
    expect_invariants();
}

TEST_F(Families, CyclesAreRefused) {
    define("a", 2, 2, 20, 60);
    DefineWindowArgs in;
    in.in = "a";
    define("b", 1, 1, 10, 40, in);
    in.in = "b";
    // a inside its own child b
    DefineWindowArgs again;
    again.in = "b";
    // The refusal has to come before the old window a is discarded, since redefining a name
    // replaces its window. Both windows must still exist afterwards.
    EXPECT_EQ(error_of([&] { define("a", 0, 0, 3, 3, again); }), err::CYCLIC_RELATION);
    EXPECT_TRUE(ws.wexist("a"));
    EXPECT_TRUE(ws.wexist("b"));
    // a inside itself
    again.in = "a";
    EXPECT_EQ(error_of([&] { define("a", 0, 0, 3, 3, again); }), err::CYCLIC_RELATION);
    EXPECT_TRUE(ws.wexist("b"));
    EXPECT_EQ(ws.find_user_window("b")->parent, ws.find_user_window("a"));
    // re-parenting by handle
    EXPECT_EQ(error_of([&] { ws.set_parent(ws.find_user_window("a"), ws.find_user_window("b"), true); }),
              err::CYCLIC_RELATION);
    expect_invariants();
}

TEST_F(Families, TopLayerStaysAbove) {
    WindowHandle d = ws.create_dialog_window(5, 10, 8, 40, false);
    EXPECT_TRUE(d->dflags & kDefTopLayer);
    EXPECT_FALSE(d->dflags & kDefScreen);
    EXPECT_TRUE(d->dflags & kDefDialog);
    // The dialog is shown before u, and u is activated over the same area later. An ordinary
    // window would end up behind u; the dialog must stay last in the list and own cell (7,20).
    ws.show(d);
    define("u", 4, 4, 20, 70);
    activate("u");
    expect_invariants();
    EXPECT_EQ(ws.window_list().back(), d);
    EXPECT_EQ(ws.map_owner(7, 20), d);
    // The bottom for a user window is place 1, because the screen window keeps place 0.
    ws.send_to_bottom(ws.find_user_window("u"));
    EXPECT_EQ(ws.window_list()[0], ws.screen_window());
    EXPECT_EQ(ws.window_list()[1], ws.find_user_window("u"));
    ws.release_window(d);
    expect_invariants();
}

// ----- errors -------------------------------------------------------------------

class WindowErrors : public UiTest {};

TEST_F(WindowErrors, DefineAndCommandErrors) {
    EXPECT_EQ(error_of([&] { define("w", 5, 5, 4, 10); }), err::ILLEGAL_VALUE);
    // A window of one cell would have no interior left inside its border. With NONE the same
    // corners are valid and give an interior of 1 x 1.
    EXPECT_EQ(error_of([&] { define("w", 0, 0, 0, 0); }), err::WINDOW_COORDINATES_INVALID);
    DefineWindowArgs none;
    none.border_keyword = "NONE";
    WindowHandle one = define("one", 0, 0, 0, 0, none);
    EXPECT_EQ(one->iwidth, 1);
    EXPECT_EQ(one->iheight, 1);
    EXPECT_EQ(error_of([&] { define("w", 0, 0, 10, 264); }), err::WINDOW_COORDINATES_INVALID);  // 265 wide
    EXPECT_EQ(error_of([&] { define("w", 0, 0, 120, 10); }), err::WINDOW_COORDINATES_INVALID);  // 121 high
    // The largest window allowed: 264 x 120 with no border.
    WindowHandle big = define("big", 0, 0, 119, 263, none);
    EXPECT_EQ(big->iwidth * big->iheight, 264 * 120);
    ws.release_window(big);
    // None of the refused definitions above may leave a window of that name behind.
    EXPECT_FALSE(ws.wexist("w"));
    DefineWindowArgs bad;
    bad.color_scheme = 25;
    EXPECT_EQ(error_of([&] { define("w", 1, 1, 5, 5, bad); }), err::SYNTAX_ERROR);
    EXPECT_EQ(error_of([&] { activate("nowhere"); }), err::WINDOW_NOT_DEFINED);
    DefineWindowArgs in;
    in.in = "nowhere";
    EXPECT_EQ(error_of([&] { define("w", 1, 1, 5, 5, in); }), err::WINDOW_NOT_DEFINED);
    // The rectangle runs from row 5 to row 4, so ZOOM must check its corners in the same way as
    // define.
    EXPECT_EQ(error_of([&] {
                  ws.zoom_window("one", WindowSystem::ZoomMode::Norm,
                                 WindowSystem::ZoomRect{5, 5, std::make_pair(4.0, 10.0), {}});
              }),
              err::ILLEGAL_VALUE);
    EXPECT_EQ(error_of([&] { ws.set_display("VGA99"); }), err::DISPLAY_MODE_NOT_AVAILABLE);
    EXPECT_EQ(error_of([&] { border_from_list({BorderItem{false, 0, "ab"}}); }), err::SYNTAX_ERROR);
    // A handle that names no record.
    Window fake;
    EXPECT_EQ(error_of([&] { ws.put_char(&fake, 'x'); }), err::INTERNAL_CONSISTENCY);
    // A released handle gives the same error as one that was never known. Tests and callers must
    // fetch a new handle after a release.
    WindowHandle gone = define("gone", 1, 1, 3, 3);
    ws.release_window(gone);
    EXPECT_EQ(error_of([&] { ws.show(gone); }), err::INTERNAL_CONSISTENCY);
}

TEST_F(WindowErrors, DisplayModesByAdapter) {
    // The adapter decides which modes can be set. With kCga the 50 row mode is refused, while
    // VGA25 is accepted and leaves the 25 rows as they are.
    ws.colors().set_display(kCga, true);
    EXPECT_EQ(error_of([&] { ws.set_display("VGA50"); }), err::DISPLAY_MODE_NOT_AVAILABLE);
    ws.set_display("VGA25");  // nothing happens
    EXPECT_EQ(ws.rows(), 25);
    ws.colors().set_display(kVga, true);
    // Rows 30 to 40 lie below a screen of 25 rows. The window can be defined there all the same,
    // and the change to 50 rows must not move it.
    define("keep", 30, 2, 40, 20);
    ws.set_display("VGA50");
    EXPECT_EQ(ws.srows(), 50);
    EXPECT_EQ(ws.screen_window()->height, 50);
    EXPECT_EQ(ws.find_user_window("keep")->top, 30);
    ws.colors().set_display(kEga, true);
    ws.set_display("MONO43");
    EXPECT_EQ(ws.srows(), 43);
    ws.set_display("EGA25");
    EXPECT_EQ(ws.srows(), 25);
}

// ----- output ---------------------------------------------------------------------

class Output : public UiTest {};

TEST_F(Output, WrapScrollAndControlCharacters) {
    WindowHandle w = define("w", 2, 2, 6, 11);  // interior 8 x 3 at (3,3)
    activate("w");
    // Eight characters fill the row and the other two wrap to the next one.
    ws.put_string(w, "abcdefghij");
    EXPECT_EQ(row_text(3, 3, 8), "abcdefgh");
    EXPECT_EQ(row_text(4, 3, 2), "ij");
    // The carriage return goes to the start of the current row, so XY replaces ij. The line feed
    // moves down and back to the first column, which is why line3 starts at the left edge.
    ws.put_string(w, "\rXY\nline3");
    EXPECT_EQ(row_text(4, 3, 2), "XY");
    EXPECT_EQ(row_text(5, 3, 5), "line3");
    ws.put_char(w, '\n');
    // The LF on the last row scrolled: the first row is gone.
    EXPECT_EQ(row_text(3, 3, 8), "XY      ");
    EXPECT_EQ(row_text(4, 3, 5), "line3");
    EXPECT_EQ(row_text(5, 3, 8), "        ");
    // After the scroll the cursor stays on the last interior row, counted from 0.
    EXPECT_EQ(w->cur_row, 2);
    int bells = 0;
    ws.on_bell = [&] { ++bells; };
    // Character 7 calls on_bell and is not written, so the cursor does not move.
    ws.put_char(w, 0x07);
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(w->cur_col, 0);
    // Cursor moves: columns beyond the width continue on the next row.
    ws.set_cursor(w, 0, 10);
    EXPECT_EQ(w->cur_row, 1);
    EXPECT_EQ(w->cur_col, 2);
    ws.set_cursor(w, 1, -1);
    EXPECT_EQ(w->cur_row, 0);
    EXPECT_EQ(w->cur_col, 7);
    ws.set_cursor(w, -5, 0);
    EXPECT_EQ(w->cur_row, 0);
}

TEST_F(Output, ScreenStatusBarRowsAreNeverScrolledInto) {
    WindowHandle s = ws.screen_window();
    ws.set_status_bar(true);
    // Rows 22 to 24 are reserved while the status bar is on, so a cursor sent there is held on row
    // 21.
    for (int r = 22; r < 25; ++r) {
        ws.set_cursor(s, r, 0);
    }
    EXPECT_EQ(s->cur_row, 21);
    ws.set_cursor(s, 0, 0);
    for (int i = 0; i < 30; ++i) ws.put_string(s, "line " + std::to_string(i) + "\n");
    EXPECT_EQ(s->cur_row, 21);
    EXPECT_EQ(row_text(20, 0, 7), "line 29");
    EXPECT_EQ(row_text(22, 0, 4), "    ");
}

TEST_F(Output, HiddenWindowNeverPaintsOverShownWindows) {
    WindowHandle back = define("back", 2, 2, 12, 40);
    activate("back");
    WindowHandle front = define("front", 4, 4, 10, 30);
    activate("front");
    ws.put_string(front, "front text");
    ws.hide_window({"front"}, false, {}, Place::Same, false);
    ws.put_string(back, "back");
    // A copy of the whole screen is compared, so a stray cell anywhere would fail the test, not
    // just one in the area of the hidden window.
    std::vector<tarnic::platform::Cell> before = ws.video().cells();
    // Output to the hidden window goes to its contents only.
    ws.put_string(front, "\rSECRET SECRET SECRET");
    ws.put_char(front, 'Z');
    EXPECT_EQ(ws.video().cells(), before);
    // ... and shows when the window is shown again.
    ws.show_window({"front"}, false, {}, Place::Same, false);
    EXPECT_EQ(row_text(5, 5, 6), "SECRET");
    // Obscured output goes through the map: nothing leaks over the front.
    ws.put_string(back, std::string(400, '#'));
    EXPECT_EQ(row_text(5, 5, 6), "SECRET");
    EXPECT_EQ(at(3, 3).ch, '#');
}

TEST_F(Output, DeferredPaintingCatchesUp) {
    WindowHandle w = define("w", 2, 2, 6, 20);
    activate("w");
    // While painting is deferred the text goes to the window's contents only, so the screen still
    // shows blanks. Resuming paints what was missed.
    ws.defer_painting(w);
    ws.put_string(w, "later");
    EXPECT_EQ(row_text(3, 3, 5), "     ");
    ws.resume_painting(w);
    EXPECT_EQ(row_text(3, 3, 5), "later");
}

// ----- commands --------------------------------------------------------------------

class Commands : public UiTest {};

TEST_F(Commands, OutputWindowChoices) {
    define("a", 2, 2, 8, 30);
    define("b", 10, 2, 16, 30);
    // Defining a window does not make it the output window; activating it does, even with NOSHOW,
    // which leaves it hidden.
    EXPECT_EQ(ws.woutput(), "");
    ws.activate_window({"a"}, false, {}, Place::Top, true);  // NOSHOW
    EXPECT_EQ(ws.woutput(), "A");
    EXPECT_FALSE(ws.wvisible("a"));
    activate("a");
    activate("b");
    EXPECT_EQ(ws.wontop(), "B");
    EXPECT_TRUE(ws.wontop("b"));
    EXPECT_EQ(ws.wlast(), "A");
    // When the output window is deactivated, the role goes to a, which is still on the screen.
    // Window b keeps its definition.
    ws.deactivate_window({"b"}, false);
    EXPECT_EQ(ws.woutput(), "A");
    EXPECT_TRUE(ws.wexist("b"));
    // With no names the output window is released, here a. Window b is hidden and does not take
    // its place, so there is no output window until the next activation.
    ws.release_windows({});
    EXPECT_FALSE(ws.wexist("a"));
    EXPECT_EQ(ws.woutput(), "");
    ws.activate_window({}, true, {}, Place::Top, false);
    EXPECT_EQ(ws.woutput(), "B");
    ws.clear_windows();
    EXPECT_FALSE(ws.wexist("b"));
    // After clearing, output goes to the screen window, the one record left in the list.
    EXPECT_EQ(ws.output_window(), ws.screen_window());
    EXPECT_EQ(ws.window_list().size(), 1u);
}

TEST_F(Commands, MoveSizeZoomAndFunctions) {
    WindowHandle w = define("w", 2, 3, 8, 30);
    activate("w");
    // The window covers 7 rows and 28 columns, which leaves 5 and 26 inside the border.
    EXPECT_EQ(ws.wrows(), 5);
    EXPECT_EQ(ws.wcols(), 26);
    // With true the numbers are added to the position, so the corner goes from (2,3) to (3,5).
    // With false, as in the next move, they are the new position.
    ws.move_window("w", true, 1, 2);
    EXPECT_EQ(ws.wlrow(), 3);
    EXPECT_EQ(ws.wlcol(), 5);
    EXPECT_EQ(ws.map_owner(3, 5), w);
    EXPECT_NE(ws.map_owner(2, 3), w);
    ws.move_window("w", false, 15, 50);  // far away: hidden and shown again
    EXPECT_EQ(ws.map_owner(15, 50), w);
    // This cell was inside the window before the second move and must have been given up in the
    // map.
    EXPECT_NE(ws.map_owner(4, 6), w);
    ws.size_window("w", false, 4, 10);
    EXPECT_EQ(w->height, 4);
    EXPECT_EQ(w->width, 10);
    EXPECT_EQ(ws.wrows(std::string("w")), 2);
    ws.zoom_window("w", WindowSystem::ZoomMode::Max, {});
    EXPECT_EQ(w->width, 80);
    EXPECT_EQ(w->height, 25);
    // NORM without a rectangle goes back to the place and size from before the maximizing, not to
    // those of the definition.
    ws.zoom_window("w", WindowSystem::ZoomMode::Norm, {});
    EXPECT_EQ(w->top, 15);
    EXPECT_EQ(w->width, 10);
    EXPECT_EQ(ws.srows(), 25);
    EXPECT_EQ(ws.scols(), 80);
    EXPECT_TRUE(ws.wborder());
}

TEST_F(Commands, ScreenImages) {
    WindowHandle s = ws.screen_window();
    ws.restore_screen();  // nothing saved yet: nothing happens
    ws.set_cursor(s, 0, 0);
    ws.put_string(s, "saved");
    ws.save_screen();
    ws.clear_window(s);
    ws.restore_screen();
    EXPECT_EQ(row_text(0, 0, 5), "saved");
    // The first restore used up the saved image, so the cleared screen must stay blank after the
    // second.
    ws.clear_window(s);
    ws.restore_screen();  // only once
    EXPECT_EQ(row_text(0, 0, 5), "     ");

    ws.put_string(s, "0123456789");
    ScreenImage img = ws.capture_screen_image();
    EXPECT_EQ(img.width(), 80);
    EXPECT_EQ(img.height(), 25);
    DefineWindowArgs none;
    none.border_keyword = "NONE";
    define("narrow", 5, 5, 7, 8, none);  // 4 x 3
    activate("narrow");
    // The image goes to the output window, which is now narrow with its 4 columns and 3 rows. Of
    // the 80 x 25 image its top left part is used, so the row shows the first four digits.
    ws.restore_screen_image(img);
    EXPECT_EQ(row_text(5, 5, 4), "0123");
    // Same width, fewer rows: the top rows take the image.
    ScreenImage small;
    // The width is in the high byte and the height in the low one: 4 columns by 1 row. The bytes
    // are pairs of character and attribute, so four cells take eight bytes.
    small.dims = (4 << 8) | 1;
    small.bytes = {'a', 7, 'b', 7, 'c', 7, 'd', 7};
    ws.put_string(ws.output_window(), "\r\nrow2");
    ws.restore_screen_image(small);
    EXPECT_EQ(row_text(5, 5, 4), "abcd");
    EXPECT_EQ(row_text(6, 5, 4), "row2");
}

}  // namespace
