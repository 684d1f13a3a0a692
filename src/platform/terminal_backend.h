// The terminal backend: shows the video buffer on the terminal through
// ncursesw, in the terminal's alternate screen.
//
// Input is not read through curses: the terminal is put in raw mode (no
// echo, no signals from Ctrl+C or Ctrl+Z, no flow control from Ctrl+S and
// Ctrl+Q, no CR/LF translation) with the keypad mode off, and the input
// pipeline reads the bytes itself (see input.h). The mouse is reported in
// the xterm SGR form.
//
// Colours: the PC's 16 colours (order blue-green-red in the attribute
// bits) map to the terminal's colours: on a 256-colour terminal to the
// indexes closest to the PC palette, on a 16-colour one to its 16 colours,
// on an 8-colour one to 8 colours with bold for intensity. The attribute's
// bit 7 blinks when blinking is on, else it brightens the background.
//
// A terminal smaller than the buffer shows its top left part and says so
// on one line in black on white (the notice text is set by the console):
// the row just below the buffer when the terminal has one to spare, else
// its own last row, which then hides that row of the buffer. A larger
// terminal shows the buffer at the top left, the rest blank.
//
// Only the cells that differ from what the terminal shows are written.
#pragma once
#include <termios.h>

#include <memory>
#include <string>

#include "platform/screen.h"

namespace tarnic::platform {

class TerminalBackend : public ScreenBackend {
public:
    // Standard input and output must be a terminal; throws
    // std::runtime_error when the terminal cannot be set up.
    TerminalBackend();
    ~TerminalBackend() override;
    TerminalBackend(const TerminalBackend&) = delete;
    TerminalBackend& operator=(const TerminalBackend&) = delete;

    // True when standard input and output are terminals.
    static bool available();

    const char* name() const override { return "terminal"; }
    int device_rows() const override;
    int device_cols() const override;
    void present(const VideoBuffer& buffer) override;
    void set_cursor(int row, int col, CursorShape shape) override;
    void bell(int frequency, int duration_ticks) override;
    void set_blink(bool blink) override;
    void suspend() override;
    void resume() override;
    bool full_screen() const override { return true; }
    bool poll_resize() override;

    // Mouse reports on or off (SET MOUSE).
    void set_mouse(bool on);
    // The byte that the terminal's Backspace key sends (its erase character).
    uint8_t erase_byte() const { return erase_byte_; }
    // A descriptor that becomes readable when the terminal was resized, for
    // the input loop to wake up on (drained by poll_resize()).
    int wake_fd() const;
    // Number of colours in use: 256, 16, 8 or 0 (monochrome).
    int colours() const { return colours_; }
    // The notice shown while the terminal is smaller than the buffer (code
    // page 437; empty: none).
    void set_small_screen_notice(std::string text);

private:
    struct State;
    void write_cell(int row, int col, const struct Cell& cell);
    // What the terminal should show at (row, col): the buffer, the notice
    // row, or blank.
    Cell visible_cell(int row, int col) const;
    int notice_row() const;
    void redraw_all();
    void apply_cursor();
    void enter();

    std::unique_ptr<State> s_;
    uint8_t erase_byte_ = 0x7F;
    int colours_ = 0;
    bool blink_ = true;
    bool mouse_ = true;
    bool active_ = false;
    int cursor_row_ = 0, cursor_col_ = 0;
    CursorShape cursor_shape_ = CursorShape::Underline;
};

}  // namespace tarnic::platform
