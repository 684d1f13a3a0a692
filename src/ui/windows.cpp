/*
 * Keeps a stack of overlapping character windows and composes them into one video buffer. list_
 * holds the windows from bottom to top, with a family stored as a parent directly followed by its
 * descendants, so stack_pos and descendants together give its range. Changes of order or
 * visibility pick the focus again and then call compose, which rebuilds map_, the record of which
 * window owns each screen cell, and repaints from the contents each window keeps. Text output
 * writes to those contents first and then to the screen, through the map when the window is
 * obscured. Clip rectangles and stack positions must be current before compose runs.
 */
#include "ui/windows.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "language/errors.h"
#include "platform/bytes.h"

namespace tarnic::ui {

// Bottom and right are exclusive. Rectangles that do not meet give the zero rectangle: rows 0 to 5
// against rows 7 to 9 would give top 7 and bottom 5.
Rect intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
           std::min(a.right, b.right)};
    if (r.empty()) return Rect{};
    return r;
}

// An empty side is ignored; a zero rectangle taken into the minimum would stretch the result to
// the screen's corner.
Rect unite(const Rect& a, const Rect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
            std::max(a.right, b.right)};
}

// An empty inner rectangle counts as contained, so a window without interior cells does not fail
// this test in compose.
static bool contains(const Rect& outer, const Rect& inner) {
    if (inner.empty()) return true;
    return inner.top >= outer.top && inner.left >= outer.left && inner.bottom <= outer.bottom &&
           inner.right <= outer.right;
}

// Bytes 0 to 7 are the focused frame and 8 to 15 the idle one, each in the order top, bottom,
// left, right, then the corners top left, top right, bottom left, bottom right. A short text
// repeats its last character: "ab" gives a, then b seven times. Without an idle text bytes 8 to 15
// stay 0, which draw_frame takes as a sign to use the focused half.
BorderString make_border(const std::string& focused, const std::string& idle) {
    BorderString b{};
    if (focused.empty()) return b;
    for (size_t i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(i < focused.size() ? focused[i] : focused.back());
    if (!idle.empty())
        for (size_t i = 0; i < 8; ++i) b[8 + i] = static_cast<uint8_t>(i < idle.size() ? idle[i] : idle.back());
    return b;
}

// Each item becomes one byte; a code outside 0 to 255 or a string that is not one character long
// raises a syntax error. With ten items the first eight form the focused half, and the ninth and
// tenth start the idle half, whose last six places repeat the tenth. Items after the sixteenth are
// ignored.
BorderString border_from_list(const std::vector<BorderItem>& items) {
    std::string chars;
    for (const auto& it : items) {
        if (it.is_number) {
            if (it.number < 0 || it.number > 255) raise_error(err::SYNTAX_ERROR);
            chars += static_cast<char>(static_cast<int>(it.number));
        } else {
            if (it.text.size() != 1) raise_error(err::SYNTAX_ERROR);
            chars += it.text[0];
        }
    }
    if (chars.empty()) return BorderString{};
    // A short list repeats its last character; a list of 16 gives both halves.
    std::string focused = chars.substr(0, std::min<size_t>(8, chars.size()));
    std::string idle = chars.size() > 8 ? chars.substr(8, 8) : "";
    return make_border(focused, idle);
}

// ---------------------------------------------------------------------------
// Set-up

WindowSystem::WindowSystem(int rows, int cols) : rows_(rows), cols_(cols) {
    // A changed colour scheme reaches the output window's text attribute at once; other windows
    // keep the attribute they took earlier. The lambda holds this object's address, so the object
    // must stay in place while the callback can run.
    colors_.on_store = [this](int n) {
        if (output_ && output_->scheme_no == n) output_->text_attr = pair_attr(output_, 1);
    };
    list_.reserve(20);
    set_geometry(rows, cols);
}

WindowSystem::~WindowSystem() = default;

// The keyword borders are made from the source's texts, so the default has to be built again here.
// This also replaces a default chosen earlier with set_border.
void WindowSystem::set_box_source(BoxTextSource s) {
    box_source_ = std::move(s);
    default_border_ = border_keyword("SINGLE");
}

// Texts 0 to 2 are the SINGLE, DOUBLE and PANEL frames, 3 and 4 the focused and idle SYSTEM
// frames, and 5 the scroll bar characters. Without a source each is empty.
std::string WindowSystem::box_text(int index) const {
    return box_source_ ? box_source_(index) : std::string();
}

BorderString WindowSystem::border_keyword(const std::string& keyword) const {
    std::string k = platform::upper_ascii(keyword);
    if (k == "SINGLE") return make_border(box_text(0));
    if (k == "DOUBLE") return make_border(box_text(1));
    if (k == "PANEL") return make_border(box_text(2));
    if (k == "NONE") return BorderString{};
    if (k == "SYSTEM") {
        std::string idle = box_text(4);
        // Eight blanks keep byte 8 of the border from being 0; with 0 there, draw_frame would show
        // the focused frame on an idle window as well.
        if (idle.empty()) idle = "        ";
        return make_border(box_text(3), idle);
    }
    raise_error(err::SYNTAX_ERROR);
}

void WindowSystem::set_border(const std::string& keyword) { default_border_ = border_keyword(keyword); }

// Shadows fall outside the windows that cast them, so a change needs the whole screen composed
// again.
void WindowSystem::set_shadows(bool on) {
    if (shadows_ == on) return;
    shadows_ = on;
    redraw_all();
}

// The first call creates the screen window; later calls resize the same record, so handles to it
// and its place in the list stay valid. setup_border refills the contents, which is why the old
// cells are saved first and their common top left part is copied back, each side with its own row
// width.
void WindowSystem::build_screen_window() {
    Window* old = screen_;
    std::vector<Cell> keep;
    int keep_w = 0, keep_h = 0;
    if (old) {
        keep = old->contents;
        keep_w = old->iwidth;
        keep_h = old->iheight;
    }
    if (!old) {
        screen_ = create_window(0, 0, rows_ - 1, cols_ - 1, kScreenWindowFlags, BorderString{}, 1,
                                nullptr, ' ');
        screen_->type = kTypeScreen;
        screen_->name = "SCREEN";
        screen_->sflags |= kStShown | kStVisible;
        output_ = screen_;
    } else {
        screen_->width = cols_;
        screen_->height = rows_;
        setup_border(screen_, BorderString{});
        for (int r = 0; r < std::min(keep_h, screen_->iheight); ++r)
            for (int c = 0; c < std::min(keep_w, screen_->iwidth); ++c)
                screen_->contents[static_cast<size_t>(r * screen_->iwidth + c)] =
                    keep[static_cast<size_t>(r * keep_w + c)];
    }
    screen_->clip = {0, 0, rows_, cols_};
    set_cursor(screen_, screen_->iheight - 1, 0);
}

// Sizes are held to 1 to 60 rows and 1 to 132 columns, so 70 by 200 becomes 60 by 132. The video
// buffer and the map are resized before the screen window is built, because placing its cursor can
// scroll and paint through both.
void WindowSystem::set_geometry(int rows, int cols) {
    if (cols > 132) cols = 132;
    if (rows > 60) rows = 60;
    if (rows < 1) rows = 1;
    if (cols < 1) cols = 1;
    rows_ = rows;
    cols_ = cols;
    video_.resize(rows, cols);
    map_.assign(static_cast<size_t>(rows) * cols + 1, 0);
    build_screen_window();
    // Parents come before their children in list_, so each child reads a parent clip that is
    // already renewed.
    for (Window* w : list_) compute_clip(w);
    choose_focus();
    redraw_all();
}

// An entry is the owner's address with bit 0 as the shadow mark. Window's alignment leaves that
// bit free, and it must be masked off before the address is used. A cell without an owner gives a
// null pointer. The row and column must lie on the screen, since nothing here checks them.
WindowHandle WindowSystem::map_owner(int r, int c) const {
    return reinterpret_cast<Window*>(map_[static_cast<size_t>(r) * cols_ + c] & ~uintptr_t{1});
}
bool WindowSystem::map_shadow(int r, int c) const {
    return (map_[static_cast<size_t>(r) * cols_ + c] & 1) != 0;
}

// ---------------------------------------------------------------------------
// Records and the window list

void WindowSystem::check(WindowHandle w) const {
    // The lookup in live_ comes before the record's own fields are read, so a handle to a freed
    // window raises the error without being followed.
    if (!w || live_.count(w) == 0 || w->own != w || w->check != w) raise_error(err::INTERNAL_CONSISTENCY);
}

// Derives the interior from the outer size: 10 by 4 with a border leaves 8 by 2. The limits are
// checked and the new cells allocated before the first field changes, so an error leaves the
// window's interior as it was. The contents come out blank; callers that want to keep text must
// copy it back themselves.
void WindowSystem::setup_border(Window* w, const BorderString& b) {
    int bw = has_border(b) ? 1 : 0;
    if (w->width - 2 * bw < 0 || w->height - 2 * bw < 0 || w->width > kMaxWidth ||
        w->height > kMaxHeight)
        raise_error(err::WINDOW_COORDINATES_INVALID);
    int iw = w->width - 2 * bw, ih = w->height - 2 * bw;
    if (iw * ih > kMaxInteriorCells) raise_error(err::INSUFFICIENT_MEMORY);
    std::vector<Cell> cells;
    try {
        cells.assign(static_cast<size_t>(iw) * ih, Cell{w->fill, w->text_attr});
    } catch (const std::bad_alloc&) {
        raise_error(err::INSUFFICIENT_MEMORY);
    }
    w->itop = w->top + bw;
    w->ileft = w->left + bw;
    w->iwidth = iw;
    w->iheight = ih;
    w->border = b;
    w->contents = std::move(cells);
    // A cursor that no longer fits goes back to 0, and the cached offsets depend on the new
    // interior width, so they are computed again.
    if (w->cur_col >= iw) w->cur_col = 0;
    if (w->cur_row >= ih) w->cur_row = 0;
    sync_cursor(w);
}

// stack_pos must equal the window's index in list_. Code that shifts windows has to call this from
// the first index that changed, because family ranges are computed from stack_pos.
void WindowSystem::renumber(size_t from) {
    for (size_t i = from; i < list_.size(); ++i) list_[i]->stack_pos = static_cast<int>(i);
}

// Top layer windows form one block at the end of the list, and an ordinary window goes just below
// it. With the screen, A and a top layer T in the list, a new ordinary B lands at index 2, between
// A and T.
void WindowSystem::insert_in_list(Window* w) {
    if (list_.size() == list_.capacity()) list_.reserve(list_.size() + 20);
    size_t at = list_.size();
    if (!(w->dflags & kDefTopLayer))
        while (at > 0 && (list_[at - 1]->dflags & kDefTopLayer)) --at;
    list_.insert(list_.begin() + static_cast<long>(at), w);
    renumber(at);
}

// Each ancestor's count drops by just one, so the window must have no descendants left;
// release_window sees to that before it calls this.
void WindowSystem::remove_from_list(Window* w) {
    size_t at = static_cast<size_t>(w->stack_pos);
    list_.erase(list_.begin() + static_cast<long>(at));
    for (Window* a = w->parent; a; a = a->parent) a->descendants -= 1;
    renumber(at);
}

// Gives the index after the last slot of the window's layer. This relies on the top layer windows
// standing together at the end of the list.
size_t WindowSystem::layer_end(const Window* w) const {
    if (w->dflags & kDefTopLayer) return list_.size();
    size_t at = list_.size();
    while (at > 0 && (list_[at - 1]->dflags & kDefTopLayer)) --at;
    return at;
}

// Moves list_[from .. from+count) so that the block ends just before index
// `to_end` (an index of the list as it is before the move).
void WindowSystem::move_block(size_t from, size_t count, size_t to_end) {
    std::vector<Window*> block(list_.begin() + static_cast<long>(from),
                               list_.begin() + static_cast<long>(from + count));
    list_.erase(list_.begin() + static_cast<long>(from), list_.begin() + static_cast<long>(from + count));
    // to_end counts positions before the block was taken out, so a move upwards subtracts the
    // block's length. In a list of 6, moving 2 windows from index 1 to end at 6 gives destination
    // 4, and they land at 4 and 5.
    size_t dest = to_end > from ? to_end - count : to_end;
    list_.insert(list_.begin() + static_cast<long>(dest), block.begin(), block.end());
    renumber(0);
}

// Bottom and right are inclusive here, so columns 0 to 79 give a width of 80. The new window has
// no parent, is hidden until show, and stands at the top of its layer. owned_ keeps the record;
// the handle returned is valid until release_window.
WindowHandle WindowSystem::create_window(int top, int left, int bottom, int right, uint32_t dflags,
                                         const BorderString& border, int scheme_no,
                                         const ColorScheme* priv, uint8_t fill) {
    auto rec = std::make_unique<Window>();
    Window* w = rec.get();
    w->own = w->check = w;
    w->scheme_no = scheme_no;
    if (scheme_no == -1 && priv) w->priv = *priv;
    w->dflags = dflags;
    w->top = top;
    w->left = left;
    w->width = right - left + 1;
    w->height = bottom - top + 1;
    w->fill = fill;
    w->clip = {0, 0, rows_, cols_};
    live_.insert(w);
    try {
        // The text attribute comes first because setup_border fills the new cells with it.
        w->text_attr = pair_attr(w, 1);
        setup_border(w, border);
    } catch (...) {
        // setup_border raises for bad coordinates or lack of memory. The record is freed as the
        // error leaves, so its address must not stay in live_.
        live_.erase(w);
        throw;
    }
    w->ntop = top;
    w->nleft = left;
    w->nwidth = w->width;
    w->nheight = w->height;
    w->sflags = kStObscured;
    owned_.push_back(std::move(rec));
    insert_in_list(w);
    return w;
}

// Height and width include the border: top 5 with height 10 covers rows 5 to 14. The window is
// returned hidden, so the caller has to show it.
WindowHandle WindowSystem::create_dialog_window(int top, int left, int height, int width, bool alert) {
    // Dialogs live in the top layer so that no ordinary window comes over
    // them; the screen-window bit is never part of their flags.
    uint32_t flags = kDialogWindowFlags & ~kDefScreen;
    WindowHandle w = create_window(top, left, top + height - 1, left + width - 1, flags,
                                   border_keyword("DOUBLE"), alert ? 7 : 5, nullptr, ' ');
    return w;
}

void WindowSystem::release_window(WindowHandle w) {
    check(w);
    // Descendants first, from the top of the family down.
    while (w->descendants > 0) {
        // The last entry of the family block has no descendants of its own, which makes it the one
        // that can go first.
        Window* d = list_[static_cast<size_t>(w->stack_pos + w->descendants)];
        int before = w->descendants;
        send_message(d, kMsgRelease, 0);
        // An unchanged count means the handler left the window in the family, so it is released by
        // force; otherwise the loop would not end. A handler that moved it to another parent has
        // changed the count, and then the window lives on.
        if (alive(d) && w->descendants == before) release_window(d);  // the type kept it
    }
    Rect area = (w->sflags & kStVisible) ? dirty_area(w) : Rect{};
    w->sflags &= ~(kStVisible | kStShown);
    remove_from_list(w);
    live_.erase(w);
    w->own = w->check = nullptr;
    // Pointers to the window are cleared before the record is freed. With focus_ already null,
    // choose_focus neither stores the freed window as the previous focus nor tries to redraw its
    // frame. The area was copied earlier because the record is gone by the time compose runs.
    if (output_ == w) output_ = nullptr;
    if (prev_focus_ == w) prev_focus_ = nullptr;
    if (focus_ == w) focus_ = nullptr;
    auto it = std::find_if(owned_.begin(), owned_.end(), [w](const auto& p) { return p.get() == w; });
    if (it != owned_.end()) owned_.erase(it);
    if (!output_) choose_output_window();
    choose_focus();
    if (!area.empty()) compose(area);
}

// Climbs the parent links, so a window is not its own descendant, and a null window gives false.
bool WindowSystem::is_descendant(WindowHandle w, WindowHandle ancestor) const {
    for (Window* a = w ? w->parent : nullptr; a; a = a->parent)
        if (a == ancestor) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Clip rectangles, show and hide, focus

void WindowSystem::compute_clip(Window* w) {
    // The clip is the part of the screen where the window may appear: all of it for a top-level
    // window, otherwise the parent's interior cut by the parent's own clip. The parent's clip must
    // therefore be current.
    Window* p = w->parent;
    if (!p) {
        w->clip = {0, 0, rows_, cols_};
        return;
    }
    if (p->sflags & kStMinimized) {
        w->clip = Rect{};
        return;
    }
    Rect c = intersect(p->interior(), p->clip);
    // An empty child_clip sets no further limit. Otherwise it counts from the parent's interior:
    // rows 1 to 4 with itop 5 become screen rows 6 to 9, the last one exclusive.
    if (p->child_clip.top < p->child_clip.bottom && p->child_clip.left < p->child_clip.right) {
        Rect cc{p->itop + p->child_clip.top, p->ileft + p->child_clip.left,
                p->itop + p->child_clip.bottom, p->ileft + p->child_clip.right};
        c = intersect(c, cc);
    }
    w->clip = c;
}

// Walking upwards from the window handles each parent before its children, as compute_clip needs.
void WindowSystem::recompute_clips(Window* w) {
    size_t at = static_cast<size_t>(w->stack_pos);
    for (size_t i = at; i <= at + static_cast<size_t>(w->descendants); ++i) compute_clip(list_[i]);
}

// kStShown records that a window is wanted, kStVisible that its ancestors are visible too. The
// walk passes visibility down the family, so a child hidden on its own also keeps its shown
// children off the screen.
void WindowSystem::make_visible(Window* w) {
    size_t at = static_cast<size_t>(w->stack_pos);
    w->sflags |= kStVisible;
    for (size_t i = at + 1; i <= at + static_cast<size_t>(w->descendants); ++i) {
        Window* d = list_[i];
        if ((d->sflags & kStShown) && d->parent && (d->parent->sflags & kStVisible))
            d->sflags |= kStVisible;
    }
}

// The shadow adds one row below and two columns to the right. The result may pass the screen's
// edge; compose cuts it.
Rect WindowSystem::dirty_area(const Window* w) const {
    Rect r = w->outer();
    if (casts_shadow(w)) {
        r.bottom += 1;
        r.right += 2;
    }
    return r;
}

void WindowSystem::show(WindowHandle w) {
    check(w);
    if (w->sflags & kStVisible) return;
    w->sflags |= kStShown;
    // Under a hidden parent only the wish is recorded, and make_visible acts on it when the parent
    // appears. The focus is chosen before compose, so the frames are painted in their final state.
    if (!w->parent || (w->parent->sflags & kStVisible)) {
        make_visible(w);
        choose_focus();
        compose(dirty_area(w));
    }
}

void WindowSystem::hide(WindowHandle w, bool new_focus) {
    check(w);
    // A window hidden on its own stays hidden when its parent comes back.
    w->sflags &= ~kStShown;
    if (!(w->sflags & kStVisible)) return;
    size_t at = static_cast<size_t>(w->stack_pos);
    // The descendants lose kStVisible but keep kStShown, so they return with this window. Their
    // cells lie inside its interior, so composing its own area is enough to clear them.
    for (size_t i = at; i <= at + static_cast<size_t>(w->descendants); ++i) list_[i]->sflags &= ~kStVisible;
    if (new_focus) choose_focus();
    compose(dirty_area(w));
}

// The ancestors of the focus window count as focused too, so the whole chain up to the top level
// has focused frames.
bool WindowSystem::frame_focused(const Window* w) const {
    if (!focus_) return false;
    if (focus_ == w) return true;
    return is_descendant(focus_, const_cast<Window*>(w));
}

void WindowSystem::redraw_frames_of(Window* w) {
    Rect all{0, 0, rows_, cols_};
    for (Window* a = w; a; a = a->parent)
        if (alive(a) && (a->sflags & kStVisible)) draw_frame(a, all);
}

// The topmost visible window that accepts focus gets it; there may be none. focus_ is set before
// the redraws because draw_frame reads it through frame_focused, and both the old and the new
// chain of ancestors can change their look.
void WindowSystem::choose_focus() {
    Window* f = nullptr;
    for (size_t i = list_.size(); i-- > 0;) {
        Window* w = list_[i];
        if ((w->sflags & kStVisible) && (w->dflags & kDefFocus)) {
            f = w;
            break;
        }
    }
    if (f == focus_) return;
    Window* old = focus_;
    if (old) prev_focus_ = old;
    focus_ = f;
    if (old && alive(old)) redraw_frames_of(old);
    if (f) redraw_frames_of(f);
}

WindowHandle WindowSystem::topmost_visible() const {
    for (size_t i = list_.size(); i-- > 0;)
        if (list_[i]->sflags & kStVisible) return list_[i];
    return nullptr;
}

void WindowSystem::set_output_window(WindowHandle w) {
    check(w);
    output_ = w;
}

// Takes the topmost visible user window, or the screen when there is none.
void WindowSystem::choose_output_window() {
    for (size_t i = list_.size(); i-- > 0;) {
        Window* w = list_[i];
        if ((w->sflags & kStVisible) && (w->dflags & kDefUser)) {
            output_ = w;
            return;
        }
    }
    output_ = screen_;
}

// ---------------------------------------------------------------------------
// Order

void WindowSystem::bring_to_front(WindowHandle w) {
    check(w);
    size_t target = layer_end(w);  // index after the layer's last slot
    size_t last = static_cast<size_t>(w->stack_pos + w->descendants);
    if (last + 1 == target) {
        // Already at the top of its layer, unless an ancestor's later
        // siblings lie above (then the family is raised below).
        bool top = true;
        for (Window* a = w->parent; a; a = a->parent)
            if (static_cast<size_t>(a->stack_pos + a->descendants) + 1 != target) top = false;
        if (top) return;
    }
    // The path from the top-level ancestor down to the window.
    std::vector<Window*> path;
    for (Window* a = w; a; a = a->parent) path.push_back(a);
    std::reverse(path.begin(), path.end());
    size_t end = target;
    // Each family on the path is moved to the end of the space its parent allows, outermost first.
    // Take S, P, C1, C2, Q, where C1 and C2 are children of P. Raising C1 first moves P's family
    // to give S, Q, P, C1, C2, then moves C1 within it to give S, Q, P, C2, C1.
    for (Window* a : path) {
        size_t from = static_cast<size_t>(a->stack_pos);
        size_t count = static_cast<size_t>(a->descendants) + 1;
        if (from + count != end) move_block(from, count, end);
        // The next level's block must end where this one ends.
        end = static_cast<size_t>(a->stack_pos + a->descendants) + 1;
    }
    choose_focus();
    if (w->sflags & kStVisible) compose(dirty_area(w));
}

void WindowSystem::send_to_bottom(WindowHandle w) {
    check(w);
    Rect area = (w->sflags & kStVisible) ? dirty_area(w) : Rect{};
    size_t from = static_cast<size_t>(w->stack_pos);
    size_t count = static_cast<size_t>(w->descendants) + 1;
    size_t lowest;
    // The lowest place is just above the parent for a child, the first top layer slot for a top
    // layer window, and just above the screen window for the others, provided the screen is at
    // index 0.
    if (w->parent) {
        lowest = static_cast<size_t>(w->parent->stack_pos) + 1;
    } else if (w->dflags & kDefTopLayer) {
        lowest = 0;
        while (lowest < list_.size() && !(list_[lowest]->dflags & kDefTopLayer)) ++lowest;
    } else {
        lowest = (screen_ && screen_ != w && screen_->stack_pos == 0)
                     ? static_cast<size_t>(screen_->descendants) + 1
                     : 0;
    }
    if (from != lowest) {
        std::vector<Window*> block(list_.begin() + static_cast<long>(from),
                                   list_.begin() + static_cast<long>(from + count));
        list_.erase(list_.begin() + static_cast<long>(from), list_.begin() + static_cast<long>(from + count));
        list_.insert(list_.begin() + static_cast<long>(lowest), block.begin(), block.end());
        renumber(0);
    }
    choose_focus();
    if (!area.empty()) compose(area);
}

// Naming the screen as parent makes the window top-level. A window cannot go under itself or one
// of its descendants, since climbing the parent links would then never end.
void WindowSystem::set_parent(WindowHandle w, WindowHandle parent, bool relative) {
    check(w);
    if (parent == screen_) parent = nullptr;
    if (parent) check(parent);
    if (parent == w->parent) return;
    if (parent && (parent == w || is_descendant(parent, w))) raise_error(err::CYCLIC_RELATION);
    bool was_visible = (w->sflags & kStVisible) != 0;
    // Hiding first clears the old place while its position is still known, and lets the steps
    // below move the family without painting. hide drops kStShown, so it is set again.
    if (was_visible) {
        hide(w, true);
        w->sflags |= kStShown;
    }
    Window* old = w->parent;
    if (old) {
        // The old ancestors give up the whole family, the window and its descendants, before the
        // link is cut. The family still lies among the old parent's entries until bring_to_front
        // moves it out and makes the ranges right again.
        for (Window* a = old; a; a = a->parent) a->descendants -= w->descendants + 1;
        w->parent = nullptr;
        // With relative set, the window keeps its place in relation to the parent's interior. From
        // an interior at row 5, column 10 to one at 1, 1 the two calls pass -5, -10 here and 1, 1
        // below.
        if (relative) shift_window(w, -old->itop, -old->ileft);
        recompute_clips(w);
    }
    bring_to_front(w);
    if (!parent) {
        recompute_clips(w);
    } else {
        size_t from = static_cast<size_t>(w->stack_pos);
        size_t count = static_cast<size_t>(w->descendants) + 1;
        // The parent's position is read only now because bring_to_front may have shifted it. The
        // counts of the new ancestors grow after the move, so this still marks the end of the
        // family without the newcomer.
        size_t after = static_cast<size_t>(parent->stack_pos + parent->descendants) + 1;
        if (from != after) move_block(from, count, after);
        w->parent = parent;
        for (Window* a = parent; a; a = a->parent) a->descendants += w->descendants + 1;
        if (relative) shift_window(w, parent->itop, parent->ileft);
        recompute_clips(w);
    }
    if (was_visible) {
        w->sflags &= ~kStShown;
        if (!parent || (parent->sflags & kStVisible)) show(w);
        else w->sflags |= kStShown;
    }
}

// ---------------------------------------------------------------------------
// Colours of a window

const ColorScheme& WindowSystem::window_scheme(WindowHandle w) const {
    // Scheme number -1 means the window's private copy. Other numbers read the shared table, so a
    // changed scheme shows in the frame the next time it is drawn.
    if (w->scheme_no == -1) return w->priv;
    return colors_.scheme(w->scheme_no);
}

// Pairs 1 to 10 are stored at index 0 to 9; other numbers give 0x07. In this code pair 1 is for
// text, 3 for the border, 4 and 5 for the focused and idle title, and 8 for cells under a shadow.
uint8_t WindowSystem::pair_attr(WindowHandle w, int pair) const {
    if (pair < 1 || pair > 10) return 0x07;
    return window_scheme(w)[static_cast<size_t>(pair - 1)];
}

// Cells already written keep their attribute; the new one serves later text and fills.
void WindowSystem::set_text_attr(WindowHandle w, uint8_t attr) {
    check(w);
    w->text_attr = attr;
}

// ---------------------------------------------------------------------------
// Composition and painting

bool WindowSystem::casts_shadow(const Window* w) const {
    // Index 10, after the ten colour pairs, is the scheme's shadow switch and not a colour.
    return shadows_ && (w->dflags & kDefShadow) && !(w->sflags & kStMinimized) &&
           window_scheme(const_cast<Window*>(w))[10] == kShadowOn;
}

void WindowSystem::redraw_all() { compose({0, 0, rows_, cols_}); }

// Works in passes over the part of the area that is on the screen: clear its map entries, let the
// visible windows claim their cells from the bottom up, drop those that own nothing there, paint
// the rest, and blank the cells without an owner.
void WindowSystem::compose(const Rect& dirty_in) {
    Rect screen{0, 0, rows_, cols_};
    Rect d = intersect(dirty_in, screen);
    if (d.empty()) return;
    for (int r = d.top; r < d.bottom; ++r)
        std::fill_n(map_.begin() + static_cast<long>(r) * cols_ + d.left, d.right - d.left, uintptr_t{0});
    size_t n = list_.size();
    for (size_t i = 0; i < n; ++i) {
        Window* w = list_[i];
        if (!(w->sflags & kStVisible)) continue;
        bool sh = casts_shadow(w);
        Rect vis = intersect(intersect(w->outer(), w->clip), screen);
        // The shadow is included so that a window of which only the shadow reaches the area is
        // still handled.
        Rect grown = vis;
        if (sh && !vis.empty()) {
            grown.bottom += 1;
            grown.right += 2;
        }
        if (intersect(grown, d).empty()) continue;
        w->sflags |= kStRepaint;
        w->visible = intersect(vis, d);
        auto me = reinterpret_cast<uintptr_t>(w);
        // Later windows overwrite the entries of lower ones. The plain address has bit 0 clear, so
        // this also removes a shadow that a lower window cast there.
        for (int r = w->visible.top; r < w->visible.bottom; ++r)
            std::fill_n(map_.begin() + static_cast<long>(r) * cols_ + w->visible.left,
                        w->visible.right - w->visible.left, me);
        if (sh) {
            Rect lim = intersect(intersect(w->clip, d), screen);
            int ob = w->top + w->height, orr = w->left + w->width;
            // A window at row 2, column 4 with 3 rows and 10 columns has its right strip on rows 3
            // and 4, columns 14 and 15, and its lower strip on row 5, columns 6 to 15.
            Rect s1 = intersect({w->top + 1, orr, ob, orr + 2}, lim);
            Rect s2{};
            if (ob <= w->clip.bottom) s2 = intersect({ob, w->left + 2, ob + 1, orr + 2}, lim);
            for (const Rect& s : {s1, s2})
                for (int r = s.top; r < s.bottom; ++r)
                    for (int c = s.left; c < s.right; ++c) {
                        uintptr_t& e = map_[static_cast<size_t>(r) * cols_ + c];
                        // A cell without an owner stays 0; with the mark alone it would look owned
                        // and miss the blanking at the end.
                        if (e) e |= 1;
                    }
        }
        // A clear kStObscured lets output skip the map and write straight to the video buffer.
        // That needs the whole interior inside the clip and the screen, and no visible window
        // above whose area, shadow included, touches it.
        bool obscured = !contains(intersect(w->clip, screen), w->interior());
        if (!obscured) {
            Rect in = w->interior();
            for (size_t j = i + 1; j < n && !obscured; ++j) {
                Window* o = list_[j];
                if (!(o->sflags & kStVisible)) continue;
                if (!intersect(dirty_area(o), in).empty()) obscured = true;
            }
        }
        if (obscured) w->sflags |= kStObscured;
        else w->sflags &= ~kStObscured;
    }
    // Windows that own no cell of the area need no painting.
    for (size_t i = n; i-- > 0;) {
        Window* w = list_[i];
        if (!(w->sflags & kStRepaint)) continue;
        bool owns = false;
        auto me = reinterpret_cast<uintptr_t>(w);
        for (int r = w->visible.top; r < w->visible.bottom && !owns; ++r)
            for (int c = w->visible.left; c < w->visible.right; ++c)
                if ((map_[static_cast<size_t>(r) * cols_ + c] & ~uintptr_t{1}) == me) {
                    owns = true;
                    break;
                }
        if (!owns) w->sflags &= ~kStRepaint;
    }
    for (size_t i = n; i-- > 0;) {
        Window* w = list_[i];
        if (!(w->sflags & kStRepaint)) continue;
        draw_frame(w, d);
        w->sflags &= ~kStRepaint;
        if (!(w->sflags & kStMinimized)) paint_interior_part(w, d);
    }
    // Cells that no window owns.
    for (int r = d.top; r < d.bottom; ++r)
        for (int c = d.left; c < d.right; ++c)
            if (!map_[static_cast<size_t>(r) * cols_ + c]) video_.at(r, c) = Cell{' ', 0x07};
}

// Drops cells that are off the screen or belong to another window, so callers may pass covered
// cells. A shadowed cell keeps its character but takes pair 8 of the window it belongs to, not of
// the one casting the shadow.
void WindowSystem::paint_cell(int r, int c, Cell cell, Window* w) {
    if (r < 0 || c < 0 || r >= rows_ || c >= cols_) return;
    uintptr_t e = map_[static_cast<size_t>(r) * cols_ + c];
    if ((e & ~uintptr_t{1}) != reinterpret_cast<uintptr_t>(w)) return;
    if (e & 1) cell.attr = pair_attr(w, 8);
    video_.at(r, c) = cell;
}

void WindowSystem::paint_interior_part(Window* w, const Rect& dirty) {
    Rect area = intersect(intersect(w->interior(), dirty), Rect{0, 0, rows_, cols_});
    if (area.empty()) return;
    const int iw = w->iwidth;
    // An obscured window goes cell by cell through the map. The index counts from the interior's
    // corner: with itop 5, ileft 10 and width 20, screen cell 7, 13 is 2 * 20 + 3 = 43.
    if (w->sflags & kStObscured) {
        for (int r = area.top; r < area.bottom; ++r)
            for (int c = area.left; c < area.right; ++c)
                paint_cell(r, c, w->contents[static_cast<size_t>((r - w->itop) * iw + (c - w->ileft))], w);
        return;
    }
    // An interior as wide as the screen has the same row length as the video buffer, so its rows
    // can be copied as one block.
    if (iw == cols_ && area.left == 0 && area.right == cols_) {
        std::copy_n(w->contents.begin() + static_cast<long>(area.top - w->itop) * iw,
                    static_cast<long>(area.bottom - area.top) * iw, video_.row(area.top));
        return;
    }
    for (int r = area.top; r < area.bottom; ++r)
        std::copy_n(w->contents.begin() + static_cast<long>((r - w->itop) * iw + (area.left - w->ileft)),
                    area.right - area.left, video_.row(r) + area.left);
}

void WindowSystem::paint_interior(WindowHandle w) {
    check(w);
    if (!paints(w)) return;
    paint_interior_part(w, {0, 0, rows_, cols_});
}

// put takes positions counted from the frame's corner and skips those outside the dirty area;
// paint_cell then skips covered ones. A caller can therefore pass the whole screen. A window
// without a border gets no title, footer or scroll marks.
void WindowSystem::draw_frame(Window* w, const Rect& dirty) {
    if (!has_border(w->border) || !(w->sflags & kStVisible)) return;
    const bool foc = frame_focused(w);
    const int W = w->width, H = w->height;
    auto put = [&](int fr, int fc, uint8_t ch, uint8_t attr) {
        int r = w->top + fr, c = w->left + fc;
        if (r < dirty.top || r >= dirty.bottom || c < dirty.left || c >= dirty.right) return;
        paint_cell(r, c, Cell{ch, attr}, w);
    };
    const uint8_t a3 = pair_attr(w, 3);
    const uint8_t at = foc ? pair_attr(w, 4) : pair_attr(w, 5);
    auto put_text = [&](int fr, const std::string& text) {
        if (text.empty() || W < 6) return;
        // At least three columns stay free on each side. With width 20, a text of 30 characters is
        // cut to 14 and starts at column 3, while one of 4 starts at column 8.
        int len = std::min<int>(static_cast<int>(text.size()), W - 6);
        int col = (W - len) / 2;
        for (int i = 0; i < len; ++i) put(fr, col + i, static_cast<uint8_t>(text[static_cast<size_t>(i)]), at);
    };
    if (w->sflags & kStMinimized) {
        std::string sys = box_text(3);
        // The fifth and sixth characters of the focused SYSTEM frame, its upper corners, serve as
        // the close and zoom boxes. The fixed codes are used when the text is too short.
        uint8_t close_box = sys.size() > 4 ? static_cast<uint8_t>(sys[4]) : 0xFE;
        uint8_t zoom_box = sys.size() > 5 ? static_cast<uint8_t>(sys[5]) : 0xF0;
        uint8_t row_attr = foc ? pair_attr(w, 4) : pair_attr(w, 5);
        for (int c = 0; c < W; ++c) put(0, c, ' ', row_attr);
        uint8_t end_attr = foc ? a3 : row_attr;
        put(0, 0, (w->dflags & kDefClose) ? close_box : ' ', end_attr);
        put(0, W - 1, (w->dflags & kDefZoom) ? zoom_box : ' ', end_attr);
        put_text(0, w->title);
        return;
    }
    const uint8_t* b = (foc || w->border[8] == 0) ? &w->border[0] : &w->border[8];
    std::string sb = box_text(5);
    auto sbc = [&](size_t i, uint8_t dflt) { return sb.size() > i ? static_cast<uint8_t>(sb[i]) : dflt; };
    // Top row.
    put(0, 0, b[4], a3);
    for (int c = 1; c < W - 1; ++c) put(0, c, b[0], a3);
    if (W > 1) put(0, W - 1, b[5], a3);
    if ((w->sflags & kStTitleShown)) put_text(0, w->title);
    // Bottom row.
    if (H > 1) {
        put(H - 1, 0, b[6], a3);
        for (int c = 1; c < W - 1; ++c) put(H - 1, c, b[1], a3);
        if (W > 1) put(H - 1, W - 1, b[7], a3);
        if (foc && (w->dflags & kDefHScroll) && w->hscroll_range) {
            put(H - 1, 1, sbc(0, 0x11), a3);
            put(H - 1, W - 2, sbc(1, 0x10), a3);
            // The marker runs from column 2 to W - 3, between the two arrows. With W 25 and range
            // 100, position 50 gives 20 * 50 / 100 = 10, so column 12; position 100 gives column
            // 22, next to the arrow at 23.
            int t = (W - 5) * w->hscroll_pos / std::max(w->hscroll_range, 1);
            if (t + 4 < W) put(H - 1, 2 + t, sbc(2, 0x04), a3);
        } else {
            put_text(H - 1, w->footer);
        }
    }
    // Sides.
    for (int r = 1; r < H - 1; ++r) {
        put(r, 0, b[2], a3);
        if (W > 1) put(r, W - 1, b[3], a3);
    }
    // Drawn after the sides because it replaces characters of the right edge. The marker runs from
    // row 2 to H - 3: with H 15, a position equal to the range gives row 12.
    if (foc && (w->dflags & kDefVScroll) && w->vscroll_range && W > 1) {
        put(1, W - 1, sbc(3, 0x1E), a3);
        put(H - 2, W - 1, sbc(4, 0x1F), a3);
        int t = (H - 5) * w->vscroll_pos / std::max(w->vscroll_range, 1);
        if (t + 4 < H) put(2 + t, W - 1, sbc(2, 0x04), a3);
    }
}

// ---------------------------------------------------------------------------
// Output

bool WindowSystem::paints(const Window* w) const {
    // Only a visible window reaches the screen: a hidden window's obscured
    // flag is stale, and its cells belong to the windows shown there.
    return (w->sflags & kStVisible) && !(w->sflags & (kStDeferred | kStMinimized));
}

// While the status bar is on, the last three rows of the screen window do not take part in
// scrolling: 25 rows leave 22. The result is at least 1, even for a smaller interior, so scroll_up
// also compares it with iheight.
int WindowSystem::scroll_limit(const Window* w) const {
    int limit = w->iheight;
    if (w == screen_ && status_bar_) limit -= 3;
    return std::max(limit, 1);
}

// Caches where the cursor's row starts in the contents: row 3 at width 80 gives 240. It must run
// after a change of cur_row, itop, ileft or iwidth; cur_col is added when a cell is written, so
// moving along the row needs no call.
void WindowSystem::sync_cursor(Window* w) {
    w->cur_row_offset = w->cur_row * w->iwidth;
    w->interior_origin = (w->itop + w->cur_row) * cols_ + w->ileft;
}

void WindowSystem::scroll_up(Window* w, int n) {
    int limit = std::min(scroll_limit(w), w->iheight);
    if (n <= 0) return;
    if (n > limit) n = limit;
    const size_t iw = static_cast<size_t>(w->iwidth);
    auto base = w->contents.begin();
    // The ranges overlap, which a forward copy allows because the target lies before the source.
    // With limit 22 and n 2, rows 2 to 21 move to 0 to 19, rows 20 and 21 are blanked, and rows
    // from 22 on stay.
    std::copy(base + static_cast<long>(n * iw), base + static_cast<long>(limit * iw), base);
    std::fill(base + static_cast<long>((limit - n) * iw), base + static_cast<long>(limit * iw),
              Cell{w->fill, w->text_attr});
    if (paints(w))
        paint_interior_part(w, {w->itop, w->ileft, w->itop + limit, w->ileft + w->iwidth});
}

void WindowSystem::advance_row(Window* w) {
    int limit = scroll_limit(w);
    w->cur_row += 1;
    if (w->cur_row >= limit) {
        // A window without kDefScroll keeps its text and the cursor stays on the last row, so
        // further output overwrites that row.
        if (w->dflags & kDefScroll) scroll_up(w, w->cur_row - limit + 1);
        w->cur_row = limit - 1;
    }
    sync_cursor(w);
}

void WindowSystem::set_cursor(WindowHandle w, int row, int col) {
    check(w);
    // Without interior cells there is no place for the cursor, and the division by the width below
    // would fail.
    if (w->iwidth <= 0 || w->iheight <= 0) return;
    const int iw = w->iwidth;
    // Columns outside the row wrap. At width 80, row 2 with column 165 becomes row 4, column 5,
    // and row 2 with column -1 becomes row 1, column 79.
    if (col >= iw) {
        row += col / iw;
        col %= iw;
    } else if (col < 0) {
        int k = (-col + iw - 1) / iw;
        row -= k;
        col += k * iw;
    }
    if (row < 0) row = 0;
    int limit = scroll_limit(w);
    if (row >= limit) {
        if (w->dflags & kDefScroll) scroll_up(w, row - limit + 1);
        row = limit - 1;
    }
    w->cur_row = row;
    w->cur_col = col;
    sync_cursor(w);
}

void WindowSystem::write_cell(Window* w, uint8_t ch, uint8_t attr) {
    Cell cell{ch, attr};
    w->contents[static_cast<size_t>(w->cur_row_offset + w->cur_col)] = cell;
    if (paints(w)) {
        int r = w->itop + w->cur_row, c = w->ileft + w->cur_col;
        if (w->sflags & kStObscured) paint_cell(r, c, cell, w);
        else video_.at(r, c) = cell;
    }
    // The wrap comes right after the last column is written, not with the next character, so
    // filling the last cell of the last row already scrolls a scrolling window.
    if (++w->cur_col >= w->iwidth) {
        w->cur_col = 0;
        advance_row(w);
    }
}

void WindowSystem::put_char(WindowHandle w, uint8_t ch) { put_char(w, ch, w->text_attr); }

void WindowSystem::put_char(WindowHandle w, uint8_t ch, uint8_t attr) {
    check(w);
    if (w->iwidth <= 0 || w->iheight <= 0) return;
    // The bell sounds only for the screen and user windows; in other types the code is written as
    // a character. An installed on_bell takes the place of the backend's bell.
    if (ch == 0x07 && (w == screen_ || w->type == kTypeUser)) {
        if (on_bell) on_bell();
        else if (backend_) backend_->bell(512, 2);
        return;
    }
    // A line feed also returns to column 0, while a carriage return stays on the same row.
    if (ch == 0x0A) {
        w->cur_col = 0;
        advance_row(w);
        return;
    }
    if (ch == 0x0D) {
        w->cur_col = 0;
        sync_cursor(w);
        return;
    }
    write_cell(w, ch, attr);
}

void WindowSystem::put_string(WindowHandle w, const std::string& s) { put_string(w, s, w->text_attr); }

void WindowSystem::put_string(WindowHandle w, const std::string& s, uint8_t attr) {
    check(w);
    if (w->iwidth <= 0 || w->iheight <= 0) return;
    size_t i = 0;
    while (i < s.size()) {
        auto ch = static_cast<uint8_t>(s[i]);
        if (ch == 0x07 || ch == 0x0A || ch == 0x0D) {
            put_char(w, ch, attr);
            ++i;
            continue;
        }
        // A run of ordinary characters up to the end of the row.
        size_t run = 0;
        // The cursor column is kept below the width, so there is room for at least one character
        // and each pass makes progress. Ending the run at the row's edge keeps dst within one row
        // and leaves the wrap and scroll to advance_row, as write_cell does.
        const size_t room = static_cast<size_t>(w->iwidth - w->cur_col);
        while (i + run < s.size() && run < room) {
            auto c = static_cast<uint8_t>(s[i + run]);
            if (c == 0x07 || c == 0x0A || c == 0x0D) break;
            ++run;
        }
        Cell* dst = &w->contents[static_cast<size_t>(w->cur_row_offset + w->cur_col)];
        for (size_t k = 0; k < run; ++k) dst[k] = Cell{static_cast<uint8_t>(s[i + k]), attr};
        if (paints(w)) {
            int r = w->itop + w->cur_row, c0 = w->ileft + w->cur_col;
            if (w->sflags & kStObscured) {
                for (size_t k = 0; k < run; ++k) paint_cell(r, c0 + static_cast<int>(k), dst[k], w);
            } else {
                std::copy_n(dst, run, video_.row(r) + c0);
            }
        }
        w->cur_col += static_cast<int>(run);
        i += run;
        if (w->cur_col >= w->iwidth) {
            w->cur_col = 0;
            advance_row(w);
        }
    }
}

void WindowSystem::clear_window(WindowHandle w) {
    check(w);
    std::fill(w->contents.begin(), w->contents.end(), Cell{w->fill, w->text_attr});
    w->cur_row = w->cur_col = 0;
    sync_cursor(w);
    paint_interior(w);
}

// Output now changes only the contents. The flag does not count calls, so one resume_painting ends
// several deferrals and then shows the collected output in one composition.
void WindowSystem::defer_painting(WindowHandle w) {
    check(w);
    w->sflags |= kStDeferred;
}

void WindowSystem::resume_painting(WindowHandle w) {
    check(w);
    if (!(w->sflags & kStDeferred)) return;
    w->sflags &= ~kStDeferred;
    if (w->sflags & kStVisible) compose(w->outer());
}

// ---------------------------------------------------------------------------
// Titles, footers, borders

void WindowSystem::set_title(WindowHandle w, const std::string& t) {
    check(w);
    w->title = t;
    // draw_frame writes the border row before the text, so a shorter title leaves nothing of a
    // longer one behind.
    redraw_frames_of(w);
}
const std::string& WindowSystem::title(WindowHandle w) const {
    check(w);
    return w->title;
}
void WindowSystem::set_footer(WindowHandle w, const std::string& f) {
    check(w);
    w->footer = f;
    redraw_frames_of(w);
}
const std::string& WindowSystem::footer(WindowHandle w) const {
    check(w);
    return w->footer;
}

void WindowSystem::set_window_border(WindowHandle w, const BorderString& b) {
    check(w);
    // The outer size stays, so the interior shrinks or grows with the border: a plain 10 by 10
    // window keeps the top left 8 by 8 cells when it gets one. The copy is needed because
    // setup_border blanks the contents. The clips follow since the children are cut to the
    // interior.
    std::vector<Cell> old = w->contents;
    int ow = w->iwidth, oh = w->iheight;
    Rect area = dirty_area(w);
    setup_border(w, b);
    for (int r = 0; r < std::min(oh, w->iheight); ++r)
        for (int c = 0; c < std::min(ow, w->iwidth); ++c)
            w->contents[static_cast<size_t>(r * w->iwidth + c)] = old[static_cast<size_t>(r * ow + c)];
    recompute_clips(w);
    if (w->sflags & kStVisible) compose(area);
}

// ---------------------------------------------------------------------------
// Window messages

void WindowSystem::register_type_handler(int type, WindowTypeHandler h) {
    // Each type has one handler; registering again replaces it.
    for (auto& p : handlers_)
        if (p.first == type) {
            p.second = std::move(h);
            return;
        }
    handlers_.emplace_back(type, std::move(h));
}

void WindowSystem::send_message(WindowHandle w, int msg, uint32_t arg) {
    check(w);
    // User windows and the screen go straight to the default action. For other types a handler
    // that returns true ends the message, and it may have released the window by then; after false
    // the default action still runs.
    if (w->type != kTypeUser && w->type != kTypeScreen)
        for (auto& p : handlers_)
            if (p.first == w->type && p.second && p.second(*this, w, msg, arg)) return;
    default_message(w, msg, arg);
}

void WindowSystem::default_message(Window* w, int msg, uint32_t arg) {
    switch (msg) {
        case kMsgRelease:
            // The screen window is not released by message, because output falls back to it.
            if (w != screen_) release_window(w);
            break;
        case kMsgHide: hide(w); break;
        case kMsgShow: show(w); break;
        // The argument packs two 16-bit numbers, the first in the low half: 0x0014000A passes 10
        // and then 20.
        case kMsgResize: do_resize(w, static_cast<int>(arg & 0xFFFF), static_cast<int>(arg >> 16)); break;
        case kMsgZoom: do_maximize(w, arg == 1); break;
        default: break;
    }
}

}  // namespace tarnic::ui
