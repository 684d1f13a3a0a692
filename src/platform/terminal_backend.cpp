/*
 * Shows a buffer of character and attribute cells on a terminal through curses. The constructor
 * saves the terminal's modes, starts curses, installs the signal handlers and calls enter();
 * suspend() undoes enter() and resume() runs it again. present() and redraw_all() take each cell
 * from visible_cell(), pass it to write_cell() and record it as shown, so that later calls can
 * skip unchanged cells. While suspended, the setters just store their values, and enter() draws
 * from them. The variables shared with the signal handlers are global, so they describe one
 * terminal at a time.
 */
#include "platform/terminal_backend.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/cp437.h"

namespace tarnic::platform {
namespace {

constexpr const char* kMouseOn = "\033[?1000h\033[?1002h\033[?1006h";
constexpr const char* kMouseOff = "\033[?1006l\033[?1002l\033[?1000l";

// What the signal handlers need to leave the terminal as it was found.
struct termios g_saved_termios;
bool g_have_saved = false;
// Nonzero while the full screen is up, so the handlers leave a suspended terminal alone.
volatile sig_atomic_t g_active = 0;
char g_leave_seq[512];
size_t g_leave_len = 0;
int g_wake_pipe[2] = {-1, -1};
volatile sig_atomic_t g_resized = 0;

// SIGTERM and SIGHUP end the system as QUIT does (platform/signals.h).
constexpr int kFatalSignals[] = {SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL};
struct sigaction g_old_actions[sizeof kFatalSignals / sizeof kFatalSignals[0]];
struct sigaction g_old_winch;

// Runs inside signal handlers, so it sends bytes prepared beforehand instead of calling curses.
// The flag is cleared first, so a second fault or the exit handler does not repeat the work.
void restore_now() {
    if (!g_active) return;
    g_active = 0;
    if (g_leave_len) {
        ssize_t r = write(STDOUT_FILENO, g_leave_seq, g_leave_len);
        (void)r;
    }
    if (g_have_saved) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
}

// Restores the terminal, then lets the signal's default action end the process, so the parent
// still sees the real cause of death.
void on_fatal_signal(int sig) {
    restore_now();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Sets the flag before writing the byte, so a loop woken by the pipe finds the request. A full
// pipe loses the byte harmlessly, as it is already readable.
void on_winch(int) {
    g_resized = 1;
    if (g_wake_pipe[1] >= 0) {
        const char b = 1;
        ssize_t r = write(g_wake_pipe[1], &b, 1);
        (void)r;
    }
}

void at_exit_restore() { restore_now(); }

// PC colour (0-15, blue-green-red bit order) to a curses colour index.
int curses_colour(int pc, int colours) {
    static constexpr int k256[16] = {16, 19, 34, 37, 124, 127, 130, 248,
                                     240, 63, 83, 87, 203, 207, 227, 231};
    if (colours >= 256) return k256[pc & 15];
    // Swaps bits 0 and 2, because curses numbers red 1 and blue 4: PC 1 becomes 4 and PC 6 becomes
    // 3. With 16 colours the intensity bit stays, so PC 9 becomes 12.
    const int base = ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2);
    return colours >= 16 ? base + (pc & 8) : base;
}

// Skips a capability the terminal lacks (null or -1 from tigetstr) and drops a sequence that does
// not fit whole, since a cut one would garble the screen.
void append_leave(const char* s) {
    if (!s || s == reinterpret_cast<char*>(-1)) return;
    const size_t n = std::strlen(s);
    if (g_leave_len + n >= sizeof g_leave_seq) return;
    std::memcpy(g_leave_seq + g_leave_len, s, n);
    g_leave_len += n;
}

}  // namespace

struct TerminalBackend::State {
    SCREEN* screen = nullptr;
    VideoBuffer last{0, 0};    // the buffer last presented
    VideoBuffer shown{0, 0};   // what the terminal shows now, cell by cell
    // False makes the next present() repaint everything instead of comparing cells.
    bool shown_valid = false;
    // Indexed by pair number; write_cell() defines a pair when it is first used.
    std::vector<bool> pair_ready;
    bool linux_console = false;
    std::string notice;
};

bool TerminalBackend::available() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

TerminalBackend::TerminalBackend() : s_(std::make_unique<State>()) {
    if (!available()) throw std::runtime_error("standard input and output are not a terminal");
    // The glyphs are written as Unicode characters: the character type
    // locale must know UTF-8. Only LC_CTYPE is touched, so that number
    // formatting keeps the "C" conventions.
    if (!std::setlocale(LC_CTYPE, "") || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");

    // Must come before newterm(), which changes the modes that are to be restored later.
    if (tcgetattr(STDIN_FILENO, &g_saved_termios) == 0) {
        g_have_saved = true;
        const cc_t erase = g_saved_termios.c_cc[VERASE];
        erase_byte_ = erase == 0x08 ? 0x08 : 0x7F;
    }
    const char* term = std::getenv("TERM");
    s_->linux_console = term && std::strncmp(term, "linux", 5) == 0;

    if (pipe(g_wake_pipe) == 0) {
        for (int fd : g_wake_pipe) {
            // Non-blocking at both ends: the handler must not hang on a full pipe, and
            // poll_resize() reads until the pipe is empty.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    // Our own SIGWINCH handler, installed first so that curses leaves the
    // signal to us.
    struct sigaction sa {};
    sa.sa_handler = on_winch;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGWINCH, &sa, &g_old_winch);

    s_->screen = newterm(nullptr, stdout, stdin);
    if (!s_->screen) {
        // The destructor does not run when the constructor throws, so the handler and pipe are
        // undone here.
        sigaction(SIGWINCH, &g_old_winch, nullptr);
        for (int& fd : g_wake_pipe) {
            if (fd >= 0) close(fd);
            fd = -1;
        }
        throw std::runtime_error("cannot set up the terminal");
    }
    // The sequences that leave the full screen, for the signal handlers.
    g_leave_len = 0;
    // Needs newterm() to have loaded the terminal description that tigetstr() reads.
    append_leave(kMouseOff);
    append_leave("\033[0m");
    append_leave(tigetstr(const_cast<char*>("cnorm")));
    append_leave(tigetstr(const_cast<char*>("rmcup")));

    if (has_colors() && start_color() == OK) {
        // Pair 0 is reserved for the default colours, so 16 by 16 combinations use pairs 1 to 256
        // and need 257 in total; 8 by 8 need 65. A terminal with too few pairs falls to a smaller
        // mode, and colours_ stays 0 if none fits.
        if (COLORS >= 256 && COLOR_PAIRS >= 257) colours_ = 256;
        else if (COLORS >= 16 && COLOR_PAIRS >= 257) colours_ = 16;
        else if (COLORS >= 8 && COLOR_PAIRS >= 65) colours_ = 8;
    }
    s_->pair_ready.assign(257, false);

    struct sigaction fatal {};
    fatal.sa_handler = on_fatal_signal;
    sigemptyset(&fatal.sa_mask);
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) sigaction(kFatalSignals[i], &fatal, &g_old_actions[i]);
    static bool registered = false;
    if (!registered) {
        std::atexit(at_exit_restore);
        registered = true;
    }
    enter();
}

// Puts the terminal in the program's mode: raw bytes in, the full screen out.
void TerminalBackend::enter() {
    raw();
    noecho();
    nonl();
    keypad(stdscr, FALSE);
    intrflush(stdscr, FALSE);
    meta(stdscr, TRUE);
    leaveok(stdscr, FALSE);
    // With scrolling off, writing the bottom right cell does not move the screen up.
    scrollok(stdscr, FALSE);
    struct termios t;
    if (tcgetattr(STDIN_FILENO, &t) == 0) {
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
        t.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | IEXTEN);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &t);
        // Records these modes as the program's own, which reset_prog_mode() brings back in
        // resume().
        def_prog_mode();
    }
    // Both flags must be set before redraw_all(), which does nothing while active_ is false.
    g_active = 1;
    active_ = true;
    refresh();
    if (mouse_) {
        std::fputs(kMouseOn, stdout);
        std::fflush(stdout);
    }
    redraw_all();
}

TerminalBackend::~TerminalBackend() {
    // Gives the terminal back while the curses screen still exists; it does nothing if already
    // suspended.
    suspend();
    if (s_->screen) delscreen(s_->screen);
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) sigaction(kFatalSignals[i], &g_old_actions[i], nullptr);
    sigaction(SIGWINCH, &g_old_winch, nullptr);
    for (int& fd : g_wake_pipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

int TerminalBackend::device_rows() const { return LINES; }
int TerminalBackend::device_cols() const { return COLS; }
int TerminalBackend::wake_fd() const { return g_wake_pipe[0]; }

void TerminalBackend::write_cell(int row, int col, const Cell& cell) {
    const uint8_t a = cell.attr;
    int fg = a & 15, bg = (a >> 4) & 15;
    attr_t attrs = A_NORMAL;
    // Bit 7 is spent on blinking here, so it is taken out of the background; with blinking off it
    // stays as the bright bit.
    if (blink_ && (a & 0x80)) {
        attrs |= A_BLINK;
        bg &= 7;
    }
    short pair = 0;
    if (colours_ >= 16) {
        // Attribute 0x1E has foreground 14 and background 1, giving pair 1 + 14 + 16 = 31.
        pair = static_cast<short>(1 + fg + bg * 16);
    } else if (colours_ == 8) {
        if (fg & 8) attrs |= A_BOLD;
        fg &= 7;
        bg &= 7;
        // The same 0x1E becomes bold with foreground 6: 1 + 6 + 8 = 15.
        pair = static_cast<short>(1 + fg + bg * 8);
    } else {
        // Monochrome: a lit background is reverse video, blue the
        // underline of the PC's monochrome adapter.
        if (fg & 8) attrs |= A_BOLD;
        if ((bg & 7) != 0 && (fg & 7) == 0) attrs |= A_REVERSE;
        if ((fg & 7) == 1) attrs |= A_UNDERLINE;
    }
    if (pair && !s_->pair_ready[pair]) {
        init_pair(pair, static_cast<short>(curses_colour(fg, colours_)),
                  static_cast<short>(curses_colour(bg, colours_)));
        s_->pair_ready[pair] = true;
    }
    wchar_t wc[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.ch)), 0};
    cchar_t cc;
    setcchar(&cc, wc, attrs, pair, nullptr);
    mvadd_wch(row, col, &cc);
}

// Returns -1 when there is no notice or the buffer fits. For a 25 by 80 buffer, a 30 by 60
// terminal has the notice in row 25, a 20 by 80 one in its last row, 19.
int TerminalBackend::notice_row() const {
    const VideoBuffer& b = s_->last;
    if (s_->notice.empty() || (LINES >= b.rows() && COLS >= b.cols())) return -1;
    return LINES > b.rows() ? b.rows() : LINES - 1;
}

// The notice is tested first, so it covers a buffer row in the same place; text past its end is
// padded with blanks.
Cell TerminalBackend::visible_cell(int row, int col) const {
    if (row == notice_row()) {
        const std::string& n = s_->notice;
        return Cell{static_cast<uint8_t>(static_cast<size_t>(col) < n.size() ? n[col] : ' '), 0x70};
    }
    const VideoBuffer& b = s_->last;
    if (row < b.rows() && col < b.cols()) return b.at(row, col);
    return Cell{' ', 0x07};  // beyond the buffer: blank on black
}

void TerminalBackend::redraw_all() {
    if (!active_) return;
    s_->shown.resize(LINES, COLS);
    for (int r = 0; r < LINES; ++r)
        for (int c = 0; c < COLS; ++c) {
            const Cell cell = visible_cell(r, c);
            write_cell(r, c, cell);
            s_->shown.at(r, c) = cell;
        }
    s_->shown_valid = true;
    // Makes the next refresh() clear and repaint the whole terminal, even where curses believes
    // nothing changed.
    clearok(curscr, TRUE);
    apply_cursor();
    refresh();
}

void TerminalBackend::present(const VideoBuffer& buffer) {
    const bool same_size = buffer.rows() == s_->last.rows() && buffer.cols() == s_->last.cols();
    // Stored even while suspended, so that resume() shows the latest contents.
    s_->last = buffer;
    if (!active_) return;
    if (!same_size || !s_->shown_valid || s_->shown.rows() != LINES || s_->shown.cols() != COLS) {
        redraw_all();
        return;
    }
    // Only the cells that changed are handed to curses.
    for (int r = 0; r < LINES; ++r)
        for (int c = 0; c < COLS; ++c) {
            const Cell cell = visible_cell(r, c);
            Cell& old = s_->shown.at(r, c);
            if (cell == old) continue;
            write_cell(r, c, cell);
            old = cell;
        }
    apply_cursor();
    refresh();
}

// Draws nothing itself; the next present() sees the cleared flag and repaints.
void TerminalBackend::set_small_screen_notice(std::string text) {
    if (text == s_->notice) return;
    s_->notice = std::move(text);
    s_->shown_valid = false;
}

// A position outside the terminal, as when the buffer is clipped, hides the cursor rather than
// moving it to a wrong cell.
void TerminalBackend::apply_cursor() {
    const bool visible = cursor_shape_ != CursorShape::Hidden && cursor_row_ >= 0 && cursor_row_ < LINES &&
                         cursor_col_ >= 0 && cursor_col_ < COLS;
    if (!visible) {
        curs_set(0);
        return;
    }
    move(cursor_row_, cursor_col_);
    if (cursor_shape_ == CursorShape::Block) {
        // Terminals without a very visible cursor refuse 2 and get the normal one.
        if (curs_set(2) == ERR) curs_set(1);
    } else {
        curs_set(1);
    }
}

void TerminalBackend::set_cursor(int row, int col, CursorShape shape) {
    cursor_row_ = row;
    cursor_col_ = col;
    cursor_shape_ = shape;
    if (!active_) return;
    apply_cursor();
    refresh();
}

void TerminalBackend::bell(int frequency, int duration_ticks) {
    if (!active_) return;
    if (s_->linux_console && frequency > 0) {
        // The Linux console can set the tone of its bell.
        const int ms = static_cast<int>(duration_ticks * 1000 / 18.2064819336);
        std::fprintf(stdout, "\033[10;%d]\033[11;%d]", frequency, ms);
        std::fflush(stdout);
        beep();
        // Puts the console's default tone and length back, so later bells are not affected.
        std::fputs("\033[10]\033[11]", stdout);
        std::fflush(stdout);
        return;
    }
    beep();
}

void TerminalBackend::set_blink(bool blink) {
    if (blink == blink_) return;
    blink_ = blink;
    redraw_all();
}

void TerminalBackend::set_mouse(bool on) {
    if (on == mouse_) return;
    mouse_ = on;
    if (!active_) return;
    std::fputs(on ? kMouseOn : kMouseOff, stdout);
    std::fflush(stdout);
}

void TerminalBackend::suspend() {
    if (!active_) return;
    if (mouse_) {
        std::fputs(kMouseOff, stdout);
        std::fflush(stdout);
    }
    // The cursor may be hidden at this point and would stay so for the next program.
    curs_set(1);
    endwin();
    // Comes after endwin(), so the modes found at the start have the last word; TCSADRAIN lets
    // pending output leave first.
    if (g_have_saved) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_saved_termios);
    active_ = false;
    // Cleared last, so a fatal signal in the middle of suspending still restores the terminal.
    g_active = 0;
}

void TerminalBackend::resume() {
    if (active_) return;
    reset_prog_mode();
    enter();
}

// Empties the wake pipe even when no resize is pending, or its descriptor would stay readable and
// keep waking the input loop.
bool TerminalBackend::poll_resize() {
    if (g_wake_pipe[0] >= 0) {
        char buf[64];
        while (read(g_wake_pipe[0], buf, sizeof buf) > 0) {
        }
    }
    if (!g_resized) return false;
    // Cleared before the size is read, so a resize arriving during the work below is reported by
    // the next call.
    g_resized = 0;
    struct winsize ws {};
    // A failed query or a zero size leaves the curses dimensions as they are.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resize_term(ws.ws_row, ws.ws_col);
    s_->shown_valid = false;
    if (active_) {
        erase();
        redraw_all();
    }
    return true;
}

}  // namespace tarnic::platform
