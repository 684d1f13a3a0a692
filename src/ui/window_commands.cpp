// The window commands of the language and the W... functions.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "language/errors.h"
#include "platform/bytes.h"
#include "ui/windows.h"

namespace tarnic::ui {

namespace {

using platform::upper_ascii;

// The form in which names are stored and compared: outer blanks removed, upper case, ten
// characters. Names that agree in their first ten characters therefore mean the same window.
std::string trimmed_name(const std::string& s) { return upper_ascii(platform::trim(s, " ", " ")).substr(0, 10); }

// Cuts toward zero: 2.9 gives 2 and -0.5 gives 0.
int to_int(double v) { return static_cast<int>(std::trunc(v)); }

}  // namespace

// ---------------------------------------------------------------------------
// Finding windows

WindowHandle WindowSystem::find_user_window(const std::string& name) const {
    // Only windows made by DEFINE WINDOW carry kDefUser; an empty name matches none of them.
    std::string n = trimmed_name(name);
    if (n.empty()) return nullptr;
    for (Window* w : list_)
        if ((w->dflags & kDefUser) && w->name == n) return w;
    return nullptr;
}

// A user window wins over a system window of the same name. System windows are matched by their
// title, from the end of list_ backward; the screen's own window is never found this way.
WindowHandle WindowSystem::find_window(const std::string& name) const {
    if (Window* w = find_user_window(name)) return w;
    std::string n = trimmed_name(name);
    if (n.empty()) return nullptr;
    for (size_t i = list_.size(); i-- > 0;) {
        Window* w = list_[i];
        if ((w->dflags & kDefUser) || (w->dflags & kDefScreen)) continue;
        std::string t = upper_ascii(w->title);
        size_t p = t.find_first_not_of(' ');
        if (p == std::string::npos) continue;
        // The name is the title's first run of letters, at most ten: "Trace 2" is found as TRACE.
        // A title that starts with a digit gives no letters and cannot match.
        std::string letters;
        while (p < t.size() && letters.size() < 10 && t[p] >= 'A' && t[p] <= 'Z') letters += t[p++];
        if (!letters.empty() && letters == n) return w;
    }
    return nullptr;
}

// Raises an error where find_window() returns null, so callers use the result without a test.
WindowHandle WindowSystem::lookup_window(const std::string& name) const {
    Window* w = find_window(name);
    if (!w) raise_error(err::WINDOW_NOT_DEFINED);
    return w;
}

// Null stands both for no IN clause and for IN SCREEN. Callers that must tell them apart test the
// optional themselves: without the clause the parent stays, with SCREEN it is removed. Only user
// windows can be parents.
Window* WindowSystem::parent_for(const std::optional<std::string>& in) const {
    if (!in) return nullptr;
    if (upper_ascii(*in) == "SCREEN") return nullptr;
    Window* p = find_user_window(*in);
    if (!p) raise_error(err::WINDOW_NOT_DEFINED);
    return p;
}

// Resolves names before the caller touches a window, so one unknown name stops the command with
// nothing changed. The result is a copy, which stays usable while the caller restacks windows.
std::vector<Window*> WindowSystem::named_windows(const std::vector<std::string>& names, bool all,
                                                 bool skip_system) const {
    std::vector<Window*> out;
    if (all) {
        for (Window* w : list_) {
            if (!(w->dflags & kDefUser)) {
                // With ALL, false keeps the result to user windows. True also lets in system
                // windows, except the screen and the command, trace and debug windows. With a list
                // of names the flag has no effect.
                if (!skip_system || w == screen_) continue;
                if (w->type == kTypeCommand || w->type == kTypeTrace || w->type == kTypeDebug) continue;
                if (w->dflags & kDefScreen) continue;
            }
            out.push_back(w);
        }
        return out;
    }
    for (const auto& n : names) out.push_back(lookup_window(n));
    return out;
}

// ---------------------------------------------------------------------------
// DEFINE WINDOW

WindowHandle WindowSystem::define_window(const DefineWindowArgs& a) {
    // Corners are compared after truncation and are inclusive, so equal rows or columns are
    // accepted.
    int r1 = to_int(a.r1), c1 = to_int(a.c1), r2 = to_int(a.r2), c2 = to_int(a.c2);
    if (r2 < r1 || c2 < c1) raise_error(err::ILLEGAL_VALUE);
    // The colours are built in layers: scheme 1, or the scheme asked for, then the colour list
    // laid over it with the short rule.
    ColorScheme scheme = colors_.scheme(1);
    if (a.color_scheme) {
        if (*a.color_scheme < 1 || *a.color_scheme > kSchemeCount) raise_error(err::SYNTAX_ERROR);
        scheme = colors_.scheme(*a.color_scheme);
    }
    if (a.color_list) scheme = color_clause(scheme, *a.color_list, true);
    uint32_t flags = kUserWindowFlags;
    if (a.grow) flags |= kDefGrow;
    if (a.float_) flags |= kDefFloat;
    if (a.close) flags |= kDefClose;
    if (a.zoom) flags |= kDefZoom;
    if (a.shadow) flags |= kDefShadow;
    if (a.minimize) flags |= kDefMinimize;
    std::string name = trimmed_name(a.name);
    // The old window and the new parent are both looked up before anything is released, so an
    // error in these checks leaves the old definition in place.
    Window* old = find_user_window(name);
    Window* parent = parent_for(a.in);
    // A window cannot be defined inside itself or inside one of its own
    // descendants: those are released with the old definition.
    if (old && parent && (parent == old || is_descendant(parent, old))) raise_error(err::CYCLIC_RELATION);
    uint8_t fill = ' ';
    if (a.fill && !a.fill->empty()) fill = static_cast<uint8_t>((*a.fill)[0]);
    BorderString border = default_border_;
    // An explicit border string wins over a keyword, and the default border serves when neither is
    // given.
    if (a.border_list) border = *a.border_list;
    else if (a.border_keyword) border = border_keyword(*a.border_keyword);
    if (a.border_keyword && upper_ascii(*a.border_keyword) == "SYSTEM") {
        // The system border shows a control only where the window allows the action: positions 5,
        // 7 and 4 are blanked without ZOOM, GROW and CLOSE.
        flags |= kDefSystemBorder;
        if (!a.zoom) border[5] = ' ';
        if (!a.grow) border[7] = ' ';
        if (!a.close) border[4] = ' ';
    }
    if (old) {
        // Noted before the release, since old must not be used afterwards. A new output window is
        // chosen at once so that output_ does not keep pointing to the released one.
        bool was_output = old == output_;
        release_window(old);
        if (was_output) choose_output_window();
    }
    Window* w = create_window(r1, c1, r2, c2, flags, border, -1, &scheme, fill);
    w->name = name;
    w->type = kTypeUser;
    if (a.title) {
        w->title = *a.title;
        // The flag is set only for a title that was given. Otherwise the title field holds the
        // name, but wtitle() returns an empty text.
        w->sflags |= kStTitleShown;
    } else {
        w->title = name;
    }
    if (a.footer) w->footer = *a.footer;
    if (parent) set_parent(w, parent, true);
    // The normal position is kept relative to the parent's interior, so it is taken after
    // set_parent(): with top 8 and a parent whose interior starts at row 5, ntop is 3.
    // zoom_window() starts from these fields when the window is maximized or minimized.
    w->ntop = w->top - (parent ? parent->itop : 0);
    w->nleft = w->left - (parent ? parent->ileft : 0);
    return w;
}

// ---------------------------------------------------------------------------
// ACTIVATE, DEACTIVATE, SHOW, HIDE, RELEASE, CLEAR

void WindowSystem::apply_place(Window* w, Place p) {
    // Any other place leaves the stacking order as it is.
    if (p == Place::Bottom) send_to_bottom(w);
    else if (p == Place::Top) bring_to_front(w);
}

// Makes windows the target of output and, unless noshow is set, shows them. The windows are
// collected before the loop because showing and placing them can reorder list_.
void WindowSystem::activate_window(const std::vector<std::string>& names, bool all,
                                   const std::optional<std::string>& in, Place place, bool noshow) {
    std::vector<Window*> ws;
    if (all) {
        for (Window* w : list_)
            if (w->dflags & kDefUser) ws.push_back(w);
    } else {
        ws = named_windows(names, false, false);
    }
    Window* parent = in ? parent_for(in) : nullptr;
    for (Window* w : ws) {
        if (in) set_parent(w, parent, true);
        // Each named window takes the output in turn, so the last one named keeps it, even with
        // noshow.
        if (!all) output_ = w;
        if (!noshow) show(w);
        apply_place(w, place);
    }
    if (all) {
        // With ALL the output goes to the last visible user window in list_, looked up after the
        // loop when the order is final. If none is visible, as can happen with noshow, output_
        // stays.
        Window* top = nullptr;
        for (Window* w : list_)
            if ((w->dflags & kDefUser) && (w->sflags & kStVisible)) top = w;
        if (top) output_ = top;
    }
}

void WindowSystem::activate_screen() { output_ = screen_; }

// Hides the windows but keeps their definitions, so they can be activated again.
void WindowSystem::deactivate_window(const std::vector<std::string>& names, bool all) {
    std::vector<Window*> ws;
    if (all) {
        for (Window* w : list_)
            if (w->dflags & kDefUser) ws.push_back(w);
    } else {
        ws = named_windows(names, false, false);
    }
    for (Window* w : ws) send_message(w, kMsgHide, 0);
    // alive() is asked before the flags are read, because output_ may no longer point to an
    // existing window. An output window that is still visible keeps its role.
    if (output_ != screen_ && (!alive(output_) || !(output_->sflags & kStVisible))) choose_output_window();
}

// Copies what is visible of w into the output window's contents, so that the picture remains there
// when w goes. It reads the screen, so w must be showing: show_window() calls it after the show,
// hide_window() before the hide.
void WindowSystem::copy_image_into_output(Window* w) {
    Window* o = output_;
    if (!o || o == w || !alive(o)) return;
    // The window's image as it shows on the screen now.
    Rect area = intersect(intersect(w->outer(), o->interior()), Rect{0, 0, rows_, cols_});
    for (int r = area.top; r < area.bottom; ++r)
        for (int c = area.left; c < area.right; ++c) {
            // Cells covered by another window are left out, or that window's text would be copied
            // too.
            if (map_owner(r, c) != w) continue;
            // Turns a screen position into an index of the interior: with itop 2, ileft 10 and
            // iwidth 60, row 3 column 15 is 1 * 60 + 5 = 65.
            o->contents[static_cast<size_t>((r - o->itop) * o->iwidth + (c - o->ileft))] = video_.at(r, c);
        }
}

// Shows windows without assigning output_, unlike activate_window(). With ALL it takes system
// windows as well.
void WindowSystem::show_window(const std::vector<std::string>& names, bool all,
                               const std::optional<std::string>& in, Place place, bool save) {
    std::vector<Window*> ws = named_windows(names, all, true);
    Window* parent = in ? parent_for(in) : nullptr;
    for (Window* w : ws) {
        if (in) set_parent(w, parent, true);
        send_message(w, kMsgShow, 0);
        apply_place(w, place);
        if (save) {
            copy_image_into_output(w);
            if (output_ && output_ != w) paint_interior(output_);
        }
    }
}

void WindowSystem::hide_window(const std::vector<std::string>& names, bool all,
                               const std::optional<std::string>& in, Place place, bool save) {
    std::vector<Window*> ws;
    // Without names the command means the output window, and nothing when that is the screen.
    if (!all && names.empty()) {
        if (output_ && output_ != screen_) ws.push_back(output_);
    } else {
        ws = named_windows(names, all, true);
    }
    Window* parent = in ? parent_for(in) : nullptr;
    for (Window* w : ws) {
        // The image is taken first, while w still stands at its old place and level; reparenting,
        // restacking or hiding would change what the screen shows of it.
        if (save) copy_image_into_output(w);
        if (in) set_parent(w, parent, true);
        apply_place(w, place);
        send_message(w, kMsgHide, 0);
        if (save && output_ && output_ != w) paint_interior(output_);
    }
}

void WindowSystem::release_windows(const std::vector<std::string>& names) {
    std::vector<Window*> ws;
    if (names.empty()) {
        if (output_ && output_ != screen_) ws.push_back(output_);
    } else {
        ws = named_windows(names, false, false);
    }
    // Kept so that the end of the method can tell whether the releases removed or replaced the
    // output window.
    Window* before = output_;
    // A release also takes the window's descendants, so a later entry of ws may already be gone;
    // alive() keeps it from being used.
    for (Window* w : ws)
        if (alive(w) && w != screen_) send_message(w, kMsgRelease, 0);
    if (!alive(before) || before != output_) choose_output_window();
}

void WindowSystem::clear_windows() {
    // Walks backward by index, since releasing a window can remove several entries. The others
    // only shift to lower indexes, which the walk still reaches; the size test skips indexes now
    // past the end.
    for (size_t i = list_.size(); i-- > 0;) {
        if (i >= list_.size()) continue;
        Window* w = list_[i];
        if (w->dflags & kDefUser) release_window(w);
    }
    choose_output_window();
}

// ---------------------------------------------------------------------------
// MOVE, SIZE, ZOOM

void WindowSystem::move_window(const std::string& name, bool by, double r, double c) {
    Window* w = lookup_window(name);
    if (by) move_by(w, to_int(r), to_int(c));
    else move_to(w, to_int(r), to_int(c));
}

void WindowSystem::size_window(const std::string& name, bool by, double rows, double cols) {
    Window* w = lookup_window(name);
    // BY adds to the present outer size, otherwise the value is the new size. The limits are 0 and
    // twice the screen: with 25 rows a request for 60 becomes 50.
    int h = by ? w->height + to_int(rows) : to_int(rows);
    int wd = by ? w->width + to_int(cols) : to_int(cols);
    h = std::clamp(h, 0, 2 * rows_);
    wd = std::clamp(wd, 0, 2 * cols_);
    resize(w, h, wd);
}

void WindowSystem::zoom_window(const std::string& name, ZoomMode mode, const std::optional<ZoomRect>& at) {
    Window* w = lookup_window(name);
    int pt = w->parent ? w->parent->itop : 0, pl = w->parent ? w->parent->ileft : 0;
    // The rectangle, relative to the parent's interior.
    int top, left, height, width;
    // A maximized or minimized window's current bounds are not its normal ones, so the saved
    // normal rectangle is the starting point. That one is already relative to the parent; the
    // current bounds need the parent's origin subtracted.
    if (w->sflags & (kStMaximized | kStMinimized)) {
        top = w->ntop;
        left = w->nleft;
        height = w->nheight;
        width = w->nwidth;
    } else {
        top = w->top - pt;
        left = w->left - pl;
        height = w->height;
        width = w->width;
    }
    if (at) {
        top = to_int(at->r1);
        left = to_int(at->c1);
        // A second corner is inclusive: rows 5 to 14 give height 10. With neither corner nor size
        // only the position changes.
        if (at->to) {
            int r2 = to_int(at->to->first), c2 = to_int(at->to->second);
            if (r2 < top || c2 < left) raise_error(err::ILLEGAL_VALUE);
            height = r2 - top + 1;
            width = c2 - left + 1;
        } else if (at->size) {
            height = to_int(at->size->first);
            width = to_int(at->size->second);
        }
    }
    switch (mode) {
        case ZoomMode::Min:
            // Minimizing uses just the position. It is stored and flagged before minimize() is
            // called; height and width are ignored.
            w->min_row = top;
            w->min_col = left;
            w->sflags |= kStMinPosSet;
            minimize(w);
            break;
        case ZoomMode::Max:
            // The rectangle has no effect here, and a window already maximized is left alone.
            if (!(w->sflags & kStMaximized)) send_message(w, kMsgZoom, 1);
            break;
        case ZoomMode::Norm: {
            // A visible window is hidden during the change, so the steps between do not show. The
            // maximized and minimized states are undone first, because the comparisons below need
            // the normal bounds.
            const bool was_visible = (w->sflags & kStVisible) != 0;
            if (was_visible) hide(w, true);
            if (w->sflags & kStMaximized) send_message(w, kMsgZoom, 0);
            if (w->sflags & kStMinimized) restore_normal(w);
            if (height != w->height || width != w->width) resize(w, height, width);
            // The window's own position counts from the screen, the target from the parent: with
            // pt = 3, target row 2 matches w->top 5.
            if (top + pt != w->top || left + pl != w->left) move_to(w, top, left);
            if (was_visible) show(w);
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// SET DISPLAY

void WindowSystem::set_display(const std::string& keyword) {
    std::string k = upper_ascii(keyword);
    int cls = colors_.display_class();
    int want;
    if (k == "CGA" || k == "EGA25" || k == "VGA25") {
        // A request for 25 lines returns without error or change when the display class is below
        // EGA or the screen is already standard.
        if (cls < kEga || standard_screen()) return;
        want = 25;
    } else if (k == "EGA43" || k == "VGA50" || k == "MONO43") {
        if (cls < kEga) raise_error(err::DISPLAY_MODE_NOT_AVAILABLE);
        // The adapter decides, not the keyword: EGA43 on a VGA gives 50 lines.
        want = cls == kEga ? 43 : 50;
    } else {
        raise_error(err::DISPLAY_MODE_NOT_AVAILABLE);
    }
    // The hook answers with the number of lines obtained, which need not be the number wanted;
    // zero or less means refusal. The geometry changes only after success, and the columns stay.
    int got = display_mode_hook ? display_mode_hook(want) : want;
    if (got <= 0) raise_error(err::DISPLAY_MODE_NOT_AVAILABLE);
    set_geometry(got, cols_);
}

// ---------------------------------------------------------------------------
// Functions

namespace {
// The screen and the absence of a window both read as an empty name.
std::string fn_name(const WindowSystem& ws, const Window* w) {
    if (!w || w == ws.screen_window()) return "";
    return w->name;
}
}  // namespace

// An absent or blank name means the output window. An unknown name gives null, which callers turn
// into 0, false or an empty text. System windows are found by title too.
static const Window* pick(const WindowSystem& ws, const std::optional<std::string>& name) {
    if (!name || name->find_first_not_of(' ') == std::string::npos) return ws.output_window();
    return ws.find_window(*name);
}

int WindowSystem::wrows(const std::optional<std::string>& name) const {
    const Window* w = pick(*this, name);
    return w ? w->iheight : 0;
}
int WindowSystem::wcols(const std::optional<std::string>& name) const {
    const Window* w = pick(*this, name);
    return w ? w->iwidth : 0;
}
// Knows user windows only, as does wvisible(), so the name of a system window gives false.
bool WindowSystem::wexist(const std::string& name) const { return find_user_window(name) != nullptr; }

std::string WindowSystem::wontop() const { return fn_name(*this, topmost_visible()); }
bool WindowSystem::wontop(const std::string& name) const {
    const Window* w = find_window(name);
    return w && w == topmost_visible();
}
std::string WindowSystem::woutput() const { return fn_name(*this, output_); }
bool WindowSystem::woutput(const std::string& name) const {
    const Window* w = find_window(name);
    return w && w == output_;
}
bool WindowSystem::wvisible(const std::string& name) const {
    const Window* w = find_user_window(name);
    return w && (w->sflags & kStVisible);
}
std::string WindowSystem::wlast() const {
    // The window that had the focus may have been released since, so it is checked before its name
    // is read.
    return alive(prev_focus_) ? fn_name(*this, prev_focus_) : std::string();
}
bool WindowSystem::wlast(const std::string& name) const {
    const Window* w = find_window(name);
    return w && w == prev_focus_;
}
std::string WindowSystem::wparent(const std::optional<std::string>& name) const {
    const Window* w = pick(*this, name);
    return w ? fn_name(*this, w->parent) : std::string();
}
int WindowSystem::wchild_count(const std::optional<std::string>& name) const {
    // Without a name w is null, and the user windows that have no parent are counted. For a given
    // window its children of every kind count.
    const Window* w = name ? find_window(*name) : nullptr;
    int n = 0;
    for (Window* c : list_)
        if (c->parent == w && c != screen_ && (w || (c->dflags & kDefUser))) ++n;
    return n;
}
std::string WindowSystem::wchild(const std::optional<std::string>& name, int n) const {
    const Window* w = name ? find_window(*name) : nullptr;
    // Uses the same test and order as wchild_count(), so n runs from 0 to that count less one;
    // beyond it the result is empty.
    int k = 0;
    for (Window* c : list_)
        if (c->parent == w && c != screen_ && (w || (c->dflags & kDefUser)))
            if (k++ == n) return fn_name(*this, c);
    return "";
}
int WindowSystem::wlrow(const std::optional<std::string>& name) const {
    const Window* w = pick(*this, name);
    if (!w) return 0;
    // Relative to the parent's interior, or to the screen for a window without a parent, as in
    // zoom_window().
    return w->top - (w->parent ? w->parent->itop : 0);
}
int WindowSystem::wlcol(const std::optional<std::string>& name) const {
    const Window* w = pick(*this, name);
    if (!w) return 0;
    return w->left - (w->parent ? w->parent->ileft : 0);
}
std::string WindowSystem::wtitle(const std::optional<std::string>& name) const {
    const Window* w = pick(*this, name);
    if (!w || !(w->sflags & kStTitleShown)) return "";
    return w->title;
}
bool WindowSystem::wborder(const std::optional<std::string>& name) const {
    const Window* w = pick(*this, name);
    // A border string that starts with FFh and then 0 counts as no border.
    return w && has_border(w->border) && !(w->border[0] == 0xFF && w->border[1] == 0);
}

}  // namespace tarnic::ui
