// The screen and its windows.
//
// Every text output goes through a window. The window list keeps the
// z-order (index 0 at the bottom, the screen window there); the compositor
// decides from it which window owns each screen cell, records that in the
// screen map, and paints frames, interiors and shadows into the video
// buffer. Windows are named by handles; every operation checks the handle
// against the record it names.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "language/error_numbers.h"
#include "platform/screen.h"
#include "ui/colors.h"

namespace tarnic::ui {

using platform::Cell;


// Definition flags.
constexpr uint32_t kDefUser = 0x0001;
constexpr uint32_t kDefScreen = 0x0002;
constexpr uint32_t kDefZoom = 0x0004;
constexpr uint32_t kDefGrow = 0x0008;
constexpr uint32_t kDefClose = 0x0010;
constexpr uint32_t kDefFloat = 0x0020;
constexpr uint32_t kDefHScroll = 0x0040;
constexpr uint32_t kDefVScroll = 0x0080;
constexpr uint32_t kDefSystemBorder = 0x00C0;
constexpr uint32_t kDefScroll = 0x0100;
constexpr uint32_t kDefTopLayer = 0x0200;
constexpr uint32_t kDefFocus = 0x0400;
constexpr uint32_t kDefShadow = 0x0800;
constexpr uint32_t kDefDialog = 0x1000;
constexpr uint32_t kDefMinimize = 0x2000;
constexpr uint32_t kUserWindowFlags = 0x0501;
constexpr uint32_t kScreenWindowFlags = 0x0502;
// Dialog windows: dialog, shadow, focus, top layer, FLOAT.
constexpr uint32_t kDialogWindowFlags = 0x1E20;

// State flags.
constexpr uint32_t kStVisible = 0x0001;
constexpr uint32_t kStDeferred = 0x0002;
constexpr uint32_t kStObscured = 0x0004;
constexpr uint32_t kStMaximized = 0x0008;
constexpr uint32_t kStRepaint = 0x0010;
constexpr uint32_t kStShown = 0x0040;
constexpr uint32_t kStMinimized = 0x0100;
constexpr uint32_t kStMinPosSet = 0x0200;
constexpr uint32_t kStTitleShown = 0x0400;

// Window types.
constexpr int kTypeEditor = 2;
constexpr int kTypeCommand = 3;
constexpr int kTypeUser = 4;
constexpr int kTypeTrace = 5;
constexpr int kTypeDebug = 6;
constexpr int kTypeScreen = 18;

// Window messages.
constexpr int kMsgRelease = 8;
constexpr int kMsgHide = 9;
constexpr int kMsgShow = 10;
constexpr int kMsgResize = 12;
constexpr int kMsgZoom = 13;

constexpr int kMaxWidth = 264;
constexpr int kMaxHeight = 120;
constexpr int kMaxInteriorCells = 32700;
constexpr int kMaxSavedWidth = 197;

// Top, left, bottom, right; bottom and right exclusive.
struct Rect {
    int top = 0, left = 0, bottom = 0, right = 0;
    bool empty() const { return top >= bottom || left >= right; }
    bool operator==(const Rect&) const = default;
};
Rect intersect(const Rect& a, const Rect& b);
Rect unite(const Rect& a, const Rect& b);  // empty rectangles are ignored

// A border string: 8 box characters for the focused state, 8 for the idle
// state (all zero: the focused half is used), NUL. Empty: no border.
using BorderString = std::array<uint8_t, 17>;
BorderString make_border(const std::string& focused, const std::string& idle = "");
inline bool has_border(const BorderString& b) { return b[0] != 0; }

struct Window {
    Window* own = nullptr;
    Window* check = nullptr;
    Window* parent = nullptr;
    int descendants = 0;
    Rect clip, visible;
    std::string name;
    int type = 0;
    uint32_t dflags = 0, sflags = 0;
    int stack_pos = 0;
    void* type_data = nullptr;
    int hscroll_pos = 0, vscroll_pos = 0, hscroll_range = 0, vscroll_range = 0;
    int cur_col = 0, cur_row = 0, cur_row_offset = 0, interior_origin = 0;
    int top = 0, left = 0, width = 0, height = 0;
    int itop = 0, ileft = 0, iwidth = 0, iheight = 0;
    int ntop = 0, nleft = 0, nwidth = 0, nheight = 0;
    int scheme_no = 1;
    ColorScheme priv{};
    uint8_t text_attr = 0x07;
    uint8_t fill = ' ';
    BorderString border{};
    std::string title;   // empty: none
    std::string footer;  // empty: none
    std::vector<Cell> contents;
    void* controls = nullptr;
    Rect child_clip;
    int min_row = 0, min_col = 0;

    Rect outer() const { return {top, left, top + height, left + width}; }
    Rect interior() const { return {itop, ileft, itop + iheight, ileft + iwidth}; }
};
using WindowHandle = Window*;

// Where a command puts a window in its layer.
enum class Place { Top, Bottom, Same };

// The parsed arguments of DEFINE WINDOW.
struct DefineWindowArgs {
    std::string name;
    double r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    std::optional<int> color_scheme;          // COLOR SCHEME n
    std::optional<std::string> color_list;    // COLOR pair list
    bool grow = false, float_ = false, close = false, zoom = false, shadow = false,
         minimize = false;
    std::optional<std::string> title, footer, fill;
    std::optional<std::string> in;  // a window name or "SCREEN"
    // Border: a keyword (SINGLE, DOUBLE, PANEL, NONE, SYSTEM) or a list.
    std::optional<std::string> border_keyword;
    std::optional<BorderString> border_list;
};

// One element of a border list: a number (character code) or a one-
// character string.
struct BorderItem {
    bool is_number = false;
    double number = 0;
    std::string text;
};
// Builds a border string from list elements (raises "Syntax error." for
// an element that is neither a number nor one character).
BorderString border_from_list(const std::vector<BorderItem>& items);

// Texts of group 24 (box-drawing sets), by index: 0 single, 1 double,
// 2 panel, 3 and 4 the two halves of the SYSTEM border, 5 the scroll bar
// characters (left, right, thumb, up, down).
using BoxTextSource = std::function<std::string(int index)>;

class WindowSystem;
// Handler of a system window type: returns true when it handled the
// message itself.
using WindowTypeHandler = std::function<bool(WindowSystem&, WindowHandle, int msg, uint32_t arg)>;

// A screen image: the interior cells of a window, 2 bytes each (character,
// attribute), row by row; `dims` holds the width in the high byte and the
// height in the low byte.
struct ScreenImage {
    std::vector<uint8_t> bytes;
    uint16_t dims = 0;
    int width() const { return dims >> 8; }
    int height() const { return dims & 0xFF; }
};

class WindowSystem {
public:
    WindowSystem(int rows = 25, int cols = 80);
    ~WindowSystem();
    WindowSystem(const WindowSystem&) = delete;
    WindowSystem& operator=(const WindowSystem&) = delete;

    // --- screen ---------------------------------------------------------
    platform::VideoBuffer& video() { return video_; }
    const platform::VideoBuffer& video() const { return video_; }
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    bool standard_screen() const { return rows_ == 25 && cols_ == 80; }
    // Rebuilds the screen window and the screen map for a new geometry
    // (columns at most 132, rows at most 60) and recomposes everything.
    void set_geometry(int rows, int cols);
    void set_backend(platform::ScreenBackend* b) { backend_ = b; }
    ColorTable& colors() { return colors_; }
    // The window owning a screen cell, and whether the cell lies in a shadow.
    WindowHandle map_owner(int r, int c) const;
    bool map_shadow(int r, int c) const;

    void set_box_source(BoxTextSource s);
    std::string box_text(int index) const;
    BorderString border_keyword(const std::string& keyword) const;  // raises 200 for others

    // --- global settings ------------------------------------------------
    bool shadows() const { return shadows_; }
    void set_shadows(bool on);                    // SET SHADOWS
    const BorderString& default_border() const { return default_border_; }
    void set_default_border(const BorderString& b) { default_border_ = b; }  // SET BORDER
    void set_border(const std::string& keyword);  // SET BORDER TO keyword
    void set_status_bar(bool shown) { status_bar_ = shown; }
    bool status_bar() const { return status_bar_; }

    // --- operations on windows --------------------------------------------
    WindowHandle screen_window() const { return screen_; }
    WindowHandle output_window() const { return output_; }
    void set_output_window(WindowHandle w);
    WindowHandle focus_window() const { return focus_; }
    WindowHandle previous_focus_window() const { return prev_focus_; }
    const std::vector<WindowHandle>& window_list() const { return list_; }

    // Raises "Internal consistency error." when `w` names no window record.
    void check(WindowHandle w) const;
    bool alive(WindowHandle w) const { return w && live_.count(w) != 0; }

    // Creates a hidden window; scheme_no -1 takes `priv` as private scheme.
    WindowHandle create_window(int top, int left, int bottom, int right, uint32_t dflags,
                               const BorderString& border, int scheme_no, const ColorScheme* priv,
                               uint8_t fill);
    // A dialog window: always top layer, never flagged as screen window.
    WindowHandle create_dialog_window(int top, int left, int height, int width, bool alert);
    void release_window(WindowHandle w);
    void show(WindowHandle w);
    void hide(WindowHandle w, bool new_focus = true);
    void bring_to_front(WindowHandle w);
    void send_to_bottom(WindowHandle w);
    void set_parent(WindowHandle w, WindowHandle parent, bool relative);
    uint8_t pair_attr(WindowHandle w, int pair) const;  // pair 1..10
    const ColorScheme& window_scheme(WindowHandle w) const;
    void set_text_attr(WindowHandle w, uint8_t attr);
    void put_char(WindowHandle w, uint8_t ch);
    void put_char(WindowHandle w, uint8_t ch, uint8_t attr);
    void put_string(WindowHandle w, const std::string& s);
    void put_string(WindowHandle w, const std::string& s, uint8_t attr);
    void set_cursor(WindowHandle w, int row, int col);
    void move_by(WindowHandle w, int dr, int dc);
    void move_to(WindowHandle w, int r, int c);
    void resize(WindowHandle w, int height, int width);
    void maximize(WindowHandle w);
    void minimize(WindowHandle w);
    void restore_normal(WindowHandle w);
    void set_title(WindowHandle w, const std::string& title);
    const std::string& title(WindowHandle w) const;
    void set_footer(WindowHandle w, const std::string& footer);
    const std::string& footer(WindowHandle w) const;
    void set_window_border(WindowHandle w, const BorderString& b);
    void defer_painting(WindowHandle w);
    void resume_painting(WindowHandle w);
    // Clears the interior with the fill character and the text attribute,
    // cursor to the top left.
    void clear_window(WindowHandle w);
    void send_message(WindowHandle w, int msg, uint32_t arg);
    void register_type_handler(int type, WindowTypeHandler h);
    // Bell hook for BEL; the backend's bell is used when none is set.
    std::function<void()> on_bell;

    // Recomposes a screen area (dirty rectangle) or the whole screen.
    void compose(const Rect& dirty);
    void redraw_all();
    // Repaints a window's interior from its contents buffer.
    void paint_interior(WindowHandle w);

    // Finding windows by name (user windows first, then titles).
    WindowHandle find_user_window(const std::string& name) const;
    WindowHandle find_window(const std::string& name) const;  // nullptr when none
    WindowHandle lookup_window(const std::string& name) const;  // raises 636
    bool is_descendant(WindowHandle w, WindowHandle ancestor) const;
    // Output window after DEACTIVATE or RELEASE: topmost visible user
    // window, or the screen.
    void choose_output_window();
    WindowHandle topmost_visible() const;

    // --- commands -----------------------------------------------------------
    WindowHandle define_window(const DefineWindowArgs& a);
    void activate_window(const std::vector<std::string>& names, bool all,
                         const std::optional<std::string>& in, Place place, bool noshow);
    void activate_screen();
    void deactivate_window(const std::vector<std::string>& names, bool all);
    void show_window(const std::vector<std::string>& names, bool all,
                     const std::optional<std::string>& in, Place place, bool save);
    void hide_window(const std::vector<std::string>& names, bool all,
                     const std::optional<std::string>& in, Place place, bool save);
    void release_windows(const std::vector<std::string>& names);
    void clear_windows();
    void move_window(const std::string& name, bool by, double r, double c);
    void size_window(const std::string& name, bool by, double rows, double cols);
    enum class ZoomMode { Min, Max, Norm };
    struct ZoomRect {
        double r1 = 0, c1 = 0;
        std::optional<std::pair<double, double>> to;    // TO r2, c2
        std::optional<std::pair<double, double>> size;  // SIZE rows, cols
    };
    void zoom_window(const std::string& name, ZoomMode mode, const std::optional<ZoomRect>& at);
    // SAVE WINDOW: the bytes of the window file. The names that are not user
    // windows are reported (error 636) after the others are written: the
    // caller writes the bytes first and then raises.
    struct SaveResult {
        std::vector<uint8_t> bytes;
        int error = 0;  // 0, 636, or 635 for a window too wide for the file
    };
    SaveResult save_window_bytes(const std::vector<std::string>& names, bool all) const;
    void save_window_file(const std::vector<std::string>& names, bool all, const std::string& file) const;
    void restore_window_bytes(const std::vector<std::string>& names, bool all,
                              const std::vector<uint8_t>& bytes);
    void restore_window_file(const std::vector<std::string>& names, bool all, const std::string& file);
    // SET DISPLAY TO keyword.
    void set_display(const std::string& keyword);
    // Asked by SET DISPLAY for the number of rows a mode gives; the backend
    // answers with the rows it can show (default: what was asked).
    std::function<int(int rows)> display_mode_hook;

    // --- colour commands --------------------------------------------------
    void set_color_to(const std::optional<std::string>& list, bool dbase4_compatible = false);
    void set_color_of(const std::string& area, const std::string& pair);
    void set_color_of_scheme(int n, const std::optional<int>& from_scheme,
                             const std::optional<std::string>& list);
    // SET COLOR SET TO [name]; `lookup` gives the 482 bytes of a colour set.
    using ColorSetLookup = std::function<std::optional<std::vector<uint8_t>>(const std::string&)>;
    void set_color_set(const std::optional<std::string>& name, const ColorSetLookup& lookup);
    void set_blink(bool on);
    bool iscolor() const { return colors_.color_monitor(); }
    // Parses a COLOR clause into a scheme (a copy of `base` edited by the list).
    ColorScheme color_clause(const ColorScheme& base, const std::string& list, bool short_rule) const;

    // --- screen images ------------------------------------------------------
    ScreenImage capture_screen_image() const;             // SAVE SCREEN TO
    void restore_screen_image(const ScreenImage& image);  // RESTORE SCREEN FROM
    void save_screen();                                   // SAVE SCREEN
    void restore_screen();                                // RESTORE SCREEN
    bool has_unnamed_image() const { return unnamed_image_.has_value(); }

    // --- functions --------------------------------------------------------
    // A missing name means the output window.
    int wrows(const std::optional<std::string>& name = {}) const;
    int wcols(const std::optional<std::string>& name = {}) const;
    bool wexist(const std::string& name) const;
    std::string wontop() const;
    bool wontop(const std::string& name) const;
    std::string woutput() const;
    bool woutput(const std::string& name) const;
    bool wvisible(const std::string& name) const;
    std::string wlast() const;
    bool wlast(const std::string& name) const;
    std::string wparent(const std::optional<std::string>& name = {}) const;
    int wchild_count(const std::optional<std::string>& name = {}) const;
    std::string wchild(const std::optional<std::string>& name, int n) const;
    int wlrow(const std::optional<std::string>& name = {}) const;
    int wlcol(const std::optional<std::string>& name = {}) const;
    std::string wtitle(const std::optional<std::string>& name = {}) const;
    bool wborder(const std::optional<std::string>& name = {}) const;
    int srows() const { return rows_; }
    int scols() const { return cols_; }

private:
    void setup_border(Window* w, const BorderString& b);
    void renumber(size_t from = 0);
    void insert_in_list(Window* w);
    void remove_from_list(Window* w);
    size_t layer_end(const Window* w) const;  // index after the last slot of w's layer
    void move_block(size_t from, size_t count, size_t to_end);
    void compute_clip(Window* w);
    void recompute_clips(Window* w);
    void shift_window(Window* w, int dr, int dc);
    void make_visible(Window* w);
    void choose_focus();
    void redraw_frames_of(Window* w);
    bool casts_shadow(const Window* w) const;
    Rect dirty_area(const Window* w) const;
    void draw_frame(Window* w, const Rect& dirty);
    void paint_cell(int r, int c, Cell cell, Window* w);
    void paint_interior_part(Window* w, const Rect& dirty);
    bool frame_focused(const Window* w) const;
    int scroll_limit(const Window* w) const;
    void scroll_up(Window* w, int n);
    void advance_row(Window* w);
    void sync_cursor(Window* w);
    void write_cell(Window* w, uint8_t ch, uint8_t attr);
    bool paints(const Window* w) const;
    void default_message(Window* w, int msg, uint32_t arg);
    void do_resize(Window* w, int height, int width);
    void do_maximize(Window* w, bool on);
    Window* parent_for(const std::optional<std::string>& in) const;
    std::vector<Window*> named_windows(const std::vector<std::string>& names, bool all,
                                       bool skip_system) const;
    void apply_place(Window* w, Place p);
    void copy_image_into_output(Window* w);
    void build_screen_window();
    Window* the_screen() const { return screen_; }

    int rows_, cols_;
    platform::VideoBuffer video_;
    std::vector<uintptr_t> map_;  // window address | 1 for shadow; rows*cols + 1
    std::vector<Window*> list_;
    std::unordered_set<const Window*> live_;
    std::vector<std::unique_ptr<Window>> owned_;
    Window* screen_ = nullptr;
    Window* output_ = nullptr;
    Window* focus_ = nullptr;
    Window* prev_focus_ = nullptr;
    bool shadows_ = true;
    bool status_bar_ = false;
    BorderString default_border_{};
    BoxTextSource box_source_;
    ColorTable colors_;
    platform::ScreenBackend* backend_ = nullptr;
    std::vector<std::pair<int, WindowTypeHandler>> handlers_;
    std::optional<ScreenImage> unnamed_image_;
};

}  // namespace tarnic::ui
