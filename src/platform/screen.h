// The video buffer and the screen backends that show it.
//
// The system draws into a video buffer of character and attribute cells,
// like the text video memory of a PC: the character is a code page 437
// byte, the attribute holds the foreground colour in bits 0-3 (bit 3 is
// intensity) and the background in bits 4-6, with bit 7 meaning blink (or
// bright background when blinking is off). A backend shows the buffer:
// the terminal backend through ncursesw, the plain backend not at all (its
// output is the text stream of plain mode), the headless backend keeps it
// for screen dumps in tests.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnic::platform {

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

class VideoBuffer {
public:
    VideoBuffer(int rows = 25, int cols = 80) { resize(rows, cols); }
    void resize(int rows, int cols) {
        rows_ = rows;
        cols_ = cols;
        cells_.assign(static_cast<size_t>(rows) * cols, Cell{});
    }
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    Cell& at(int row, int col) { return cells_[static_cast<size_t>(row) * cols_ + col]; }
    const Cell& at(int row, int col) const { return cells_[static_cast<size_t>(row) * cols_ + col]; }
    Cell* row(int r) { return &cells_[static_cast<size_t>(r) * cols_]; }
    std::vector<Cell>& cells() { return cells_; }
    const std::vector<Cell>& cells() const { return cells_; }

private:
    int rows_ = 0, cols_ = 0;
    std::vector<Cell> cells_;
};

enum class CursorShape : uint8_t { Hidden, Underline, Block };

// One backend: terminal, plain or headless.
class ScreenBackend {
public:
    virtual ~ScreenBackend() = default;
    virtual const char* name() const = 0;
    // Rows and columns that the device offers now (a terminal may resize).
    virtual int device_rows() const = 0;
    virtual int device_cols() const = 0;
    // Shows the buffer; only cells changed since the last call need be
    // written.
    virtual void present(const VideoBuffer& buffer) = 0;
    virtual void set_cursor(int row, int col, CursorShape shape) = 0;
    virtual void bell(int frequency, int duration_ticks) = 0;
    // Blinking attribute bit: blink (true) or bright background (false).
    virtual void set_blink(bool blink) = 0;
    // Leaves the device as it was found (end of run, RUN, abnormal end).
    virtual void suspend() = 0;
    virtual void resume() = 0;
    // True when a real full screen is shown (terminal backend).
    virtual bool full_screen() const = 0;
    // True once after the device changed its size (a terminal window was
    // resized); the backend has already redrawn the last buffer, clipped to
    // the new size, and the caller may rebuild its screen for it.
    virtual bool poll_resize() { return false; }
};

}  // namespace tarnic::platform
