// The screen backends that need no terminal: plain mode, where standard
// output is a text stream and nothing is drawn, and headless mode, which
// keeps the last buffer shown for tests and screen dumps.
#pragma once
#include <string>

#include "platform/screen.h"

namespace tarnic::platform {

class PlainBackend : public ScreenBackend {
public:
    PlainBackend(int rows = 25, int cols = 80) : rows_(rows), cols_(cols) {}
    const char* name() const override { return "plain"; }
    int device_rows() const override { return rows_; }
    int device_cols() const override { return cols_; }
    void present(const VideoBuffer&) override {}
    void set_cursor(int, int, CursorShape) override {}
    void bell(int, int) override {}
    void set_blink(bool) override {}
    void suspend() override {}
    void resume() override {}
    bool full_screen() const override { return false; }

private:
    int rows_, cols_;
};

class HeadlessBackend : public ScreenBackend {
public:
    HeadlessBackend(int rows = 25, int cols = 80);
    const char* name() const override { return "headless"; }
    int device_rows() const override { return rows_; }
    int device_cols() const override { return cols_; }
    void present(const VideoBuffer& buffer) override;
    void set_cursor(int row, int col, CursorShape shape) override;
    void bell(int frequency, int duration_ticks) override { ++bells_; }
    void set_blink(bool blink) override { blink_ = blink; }
    void suspend() override { suspended_ = true; }
    void resume() override { suspended_ = false; }
    bool full_screen() const override { return true; }

    // The last buffer presented (a blank screen before the first).
    const VideoBuffer& screen() const { return screen_; }
    // One line per row, each ending in "\n": the characters as UTF-8 (the
    // control bytes as their glyphs), trailing blanks cut unless keep_blanks.
    std::string dump_text(bool keep_blanks = false) const;
    // One line per row, each ending in "\n": two upper-case hex digits per
    // cell with the attribute byte ("07071F...").
    std::string dump_attrs() const;
    // The text of one row, trailing blanks cut.
    std::string row_text(int row) const;
    int cursor_row() const { return cursor_row_; }
    int cursor_col() const { return cursor_col_; }
    CursorShape cursor_shape() const { return cursor_shape_; }
    int bells() const { return bells_; }
    int presents() const { return presents_; }
    bool blink() const { return blink_; }
    bool suspended() const { return suspended_; }

private:
    int rows_, cols_;
    VideoBuffer screen_;
    int cursor_row_ = 0, cursor_col_ = 0;
    CursorShape cursor_shape_ = CursorShape::Underline;
    int bells_ = 0, presents_ = 0;
    bool blink_ = false, suspended_ = false;
};

}  // namespace tarnic::platform
