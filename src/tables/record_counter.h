// The record counter display: the progress line of commands that walk or
// sort many records ("   1200 records read").
//
// show() starts a text with a running count right-justified in 7
// characters before it. A text beginning with "+" or "-" is shown without
// that character at the start of the current line instead of on a new
// one; one beginning with "-" also goes on with the running count instead
// of starting again from 0. tick() advances the count, and the line is
// drawn again every SET ODOMETER ticks. Nothing is shown unless SET TALK
// and SET CONSOLE are ON when the text starts.
//
// The line goes to the console stream only. On the screen it is redrawn in
// place, and the screen is brought up to date at most every 50 ms. In plain
// mode, where lines cannot be redrawn, nothing is written while the count
// runs: the line as it stands is written once when a text on a new line
// replaces it, or when finish() ends the display.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnic::tables {

class RecordCounter {
public:
    void show(std::string_view text);
    void tick() {
        ++count_;
        if (++since_ >= interval_) redraw();
    }
    // Ends the display: the line is drawn with the final count.
    void finish();
    uint32_t count() const { return count_; }
    bool showing() const { return on_; }

private:
    void redraw();
    void write_line(bool at_line_start);
    std::string line() const;

    bool on_ = false;
    bool plain_ = false;
    bool pending_ = false;  // plain mode: a line waits to be written
    std::string text_;
    uint32_t count_ = 0;
    uint32_t since_ = 0;
    uint32_t interval_ = UINT32_MAX;
    std::size_t shown_ = 0;  // length of the line on the screen
    int64_t flushed_ns_ = 0;
};

// The display of the current system state.
RecordCounter& record_counter();

}  // namespace tarnic::tables
