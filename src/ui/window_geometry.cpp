// Moving, resizing, zooming and minimizing windows.
#include <algorithm>
#include <cstdlib>

#include "language/errors.h"
#include "ui/windows.h"

namespace tarnic::ui {

// Relies on list_ holding a window's descendants directly after it: a window at position 4 with 2
// descendants moves entries 4, 5 and 6. Outer and inner origins move together. The clips are not
// touched here, so a caller has to run recompute_clips afterwards.
void WindowSystem::shift_window(Window* w, int dr, int dc) {
    size_t at = static_cast<size_t>(w->stack_pos);
    for (size_t i = at; i <= at + static_cast<size_t>(w->descendants); ++i) {
        Window* d = list_[i];
        d->top += dr;
        d->left += dc;
        d->itop += dr;
        d->ileft += dc;
        sync_cursor(d);
    }
}

void WindowSystem::move_by(WindowHandle w, int dr, int dc) {
    check(w);
    if (dr == 0 && dc == 0) return;
    const bool visible = (w->sflags & kStVisible) != 0;
    // Compares the box that encloses the old and new places with twice the window's area. A 10 by
    // 5 window moved 3 columns gives 13 * 5 = 65 against 100 and is composed in one pass; moved 20
    // columns it gives 150 and, without descendants, is hidden and shown again.
    const long span = static_cast<long>(w->width + std::abs(dc)) * (w->height + std::abs(dr));
    const long area2 = 2L * w->width * w->height;
    // A real move ends the maximized state. For a minimized window it also records the new place
    // relative to the parent's interior, which minimize uses the next time.
    auto finish = [&] {
        w->sflags &= ~kStMaximized;
        recompute_clips(w);
        if (w->sflags & kStMinimized) {
            int pt = w->parent ? w->parent->itop : 0, pl = w->parent ? w->parent->ileft : 0;
            w->min_row = w->top - pt;
            w->min_col = w->left - pl;
            w->sflags |= kStMinPosSet;
        }
    };
    if (visible && w->descendants == 0 && span > area2) {
        hide(w, false);
        shift_window(w, dr, dc);
        finish();
        show(w);
        return;
    }
    // Taken before the shift, because the shift overwrites the coordinates of the place that must
    // be repainted.
    Rect old = visible ? dirty_area(w) : Rect{};
    shift_window(w, dr, dc);
    finish();
    if (visible) compose(unite(old, dirty_area(w)));
}

void WindowSystem::move_to(WindowHandle w, int r, int c) {
    check(w);
    int pt = w->parent ? w->parent->itop : 0, pl = w->parent ? w->parent->ileft : 0;
    // The target is relative to the parent's interior. With pt = 5, top = 8 and r = 2 the step is
    // 2 - 8 + 5 = -1, which puts the window on row 7.
    move_by(w, r - w->top + pt, c - w->left + pl);
}

// New outer size with the top-left corner kept; the contents are kept
// where old and new interiors overlap.
void WindowSystem::do_resize(Window* w, int height, int width) {
    height = std::clamp(height, 0, 2 * rows_);
    width = std::clamp(width, 0, 2 * cols_);
    if (height == w->height && width == w->width) return;
    const bool visible = (w->sflags & kStVisible) != 0;
    Rect old = visible ? dirty_area(w) : Rect{};
    const int oh = w->height, ow = w->width;
    std::vector<Cell> keep = w->contents;
    const int kiw = w->iwidth, kih = w->iheight;
    const BorderString border = w->border;
    w->height = height;
    w->width = width;
    // If the border cannot be set up for the new size, the old size, border and cells are put back
    // before the error goes on to the caller.
    try {
        setup_border(w, border);
    } catch (...) {
        w->height = oh;
        w->width = ow;
        setup_border(w, border);
        w->contents = keep;
        throw;
    }
    // Both arrays are stored row by row but with different widths: going from 10 to 8 columns, row
    // 1 column 2 moves from index 12 to index 10.
    for (int r = 0; r < std::min(kih, w->iheight); ++r)
        for (int c = 0; c < std::min(kiw, w->iwidth); ++c)
            w->contents[static_cast<size_t>(r * w->iwidth + c)] = keep[static_cast<size_t>(r * kiw + c)];
    recompute_clips(w);
    if (visible) compose(unite(old, dirty_area(w)));
}

void WindowSystem::resize(WindowHandle w, int height, int width) {
    check(w);
    // Width goes in the high 16 bits and height in the low 16; 20 rows by 80 columns give
    // 00500014h. The clamp keeps one from spilling into the other.
    send_message(w, kMsgResize, (static_cast<uint32_t>(std::clamp(width, 0, 0xFFFF)) << 16) |
                                    static_cast<uint32_t>(std::clamp(height, 0, 0xFFFF)));
}

void WindowSystem::do_maximize(Window* w, bool on) {
    int pt = w->parent ? w->parent->itop : 0, pl = w->parent ? w->parent->ileft : 0;
    if (on) {
        if (w->sflags & kStMaximized) return;
        if (w->sflags & kStMinimized) restore_normal(w);
        // Kept relative to the parent's interior, so the way back is right even if the parent has
        // moved meanwhile.
        w->ntop = w->top - pt;
        w->nleft = w->left - pl;
        w->nheight = w->height;
        w->nwidth = w->width;
        Rect area = w->parent ? w->parent->interior() : Rect{0, 0, rows_, cols_};
        do_resize(w, area.bottom - area.top, area.right - area.left);
        move_by(w, area.top - w->top, area.left - w->left);
        // Set only after move_by, which clears this flag whenever the window really moves.
        w->sflags |= kStMaximized;
        if (w->sflags & kStVisible) compose(dirty_area(w));
    } else {
        if (!(w->sflags & kStMaximized)) return;
        do_resize(w, w->nheight, w->nwidth);
        move_by(w, w->ntop + pt - w->top, w->nleft + pl - w->left);
        w->sflags &= ~kStMaximized;
    }
}

void WindowSystem::maximize(WindowHandle w) {
    check(w);
    if (!(w->sflags & kStMaximized)) send_message(w, kMsgZoom, 1);
}

void WindowSystem::minimize(WindowHandle w) {
    check(w);
    const bool was_visible = (w->sflags & kStVisible) != 0;
    int pt = w->parent ? w->parent->itop : 0, pl = w->parent ? w->parent->ileft : 0;
    if (w->sflags & kStMinimized) {
        // A window that is already minimized only returns to its remembered place.
        if (w->sflags & kStMinPosSet) move_to(w, w->min_row, w->min_col);
        return;
    }
    if (was_visible) hide(w, true);
    if (w->sflags & kStMaximized) send_message(w, kMsgZoom, 0);
    w->ntop = w->top - pt;
    w->nleft = w->left - pl;
    w->nheight = w->height;
    w->nwidth = w->width;
    // Only the outer size shrinks; iwidth, iheight and the cells stay, so restore_normal can
    // usually take them over unchanged.
    w->width = 18;
    w->height = 1;
    if (!has_border(w->border)) {
        w->border = BorderString{};
        w->border[0] = 0xFF;  // marker: no real border
    }
    w->itop = w->top + 1;
    w->ileft = w->left + 1;
    sync_cursor(w);
    w->sflags |= kStMinimized;
    // Without a remembered place the window stays at its own corner and kStMinPosSet stays clear;
    // a move made while minimized sets it.
    if (w->sflags & kStMinPosSet) {
        move_by(w, w->min_row + pt - w->top, w->min_col + pl - w->left);
    } else {
        w->min_row = w->top - pt;
        w->min_col = w->left - pl;
    }
    recompute_clips(w);
    if (was_visible) show(w);
}

void WindowSystem::restore_normal(WindowHandle w) {
    check(w);
    if (!(w->sflags & kStMinimized)) return;
    const bool was_visible = (w->sflags & kStVisible) != 0;
    if (was_visible) hide(w, true);
    int pt = w->parent ? w->parent->itop : 0, pl = w->parent ? w->parent->ileft : 0;
    w->sflags &= ~kStMinimized;
    bool marker = w->border[0] == 0xFF && w->border[1] == 0;
    if (marker) w->border = BorderString{};
    int bw = has_border(w->border) ? 1 : 0;
    int dr = w->ntop + pt - w->top, dc = w->nleft + pl - w->left;
    w->height = w->nheight;
    w->width = w->nwidth;
    w->itop = w->top + bw;
    w->ileft = w->left + bw;
    // Rebuilds the cells only when the interior no longer fits the normal size: a bordered window
    // 20 wide needs iwidth 18.
    if (w->iwidth != w->width - 2 * bw || w->iheight != w->height - 2 * bw) {
        std::vector<Cell> keep = w->contents;
        int kiw = w->iwidth, kih = w->iheight;
        setup_border(w, w->border);
        for (int r = 0; r < std::min(kih, w->iheight); ++r)
            for (int c = 0; c < std::min(kiw, w->iwidth); ++c)
                w->contents[static_cast<size_t>(r * w->iwidth + c)] = keep[static_cast<size_t>(r * kiw + c)];
    }
    shift_window(w, dr, dc);
    recompute_clips(w);
    if (was_visible) show(w);
}

}  // namespace tarnic::ui
