// The output in force: the streams that ?, ??, the listings and the text
// commands write to. Each stream is an OutputSink with its own current
// column; the console, printer, alternate file and device file are
// installed by their owners (the window manager, the print streams) and
// are active as CONSOLE, PRINTER, ALTERNATE and DEVICE direct.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace tarnic::listings {

class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Whether the stream takes output now.
    virtual bool active() const = 0;
    // Writes bytes (code page 437) at the current column.
    virtual void write(std::string_view bytes) = 0;
    // Ends the current line.
    virtual void new_line() = 0;
    virtual int column() const = 0;
    // The line on the page (the printer's PROW()); 0 for a stream without
    // pages.
    virtual int row() const { return 0; }
    // Makes what was written visible (the screen presented, standard
    // output flushed); a stream that buffers nothing does nothing.
    virtual void flush() {}
    // Moves to `col` on the current line by writing blanks; a column
    // already passed is left as it is.
    virtual void move_to(int col) {
        if (col > column()) write(std::string(static_cast<std::size_t>(col - column()), ' '));
    }
};

// Listing: the file of a listing's TO FILE clause, while the listing runs.
enum class Stream { Console = 0, Printer = 1, Alternate = 2, Device = 3, Listing = 4 };
constexpr int kStreamCount = 5;

// Installs the sink of a stream (nullptr: the stream does not exist).
void set_output_sink(Stream s, OutputSink* sink);
OutputSink* output_sink(Stream s);

// What keeps the print position while text is delivered: the page
// accounting (_PCOLNO, _PLINENO, _PAGENO), the line spacing, the tab stops,
// the ON PAGE routine and the page range of a print job. Installed by the
// print streams; without one, text goes to the streams as it is.
class OutputWatch {
public:
    virtual ~OutputWatch() = default;
    // Line feeds for each line end (_PSPACING).
    virtual int line_feeds() = 0;
    // The column of the next tab stop after `col`.
    virtual int tab_stop(int col) = 0;
    // Before each line feed (runs the ON PAGE routine when its line is
    // reached).
    virtual void before_line_feed() = 0;
    // After text of `columns` columns, or a line feed, was delivered.
    virtual void advanced(int columns) = 0;
    virtual void line_fed() = 0;
    // Whether output is held back (a page outside a print job's range).
    virtual bool held_back() = 0;
};
void set_output_watch(OutputWatch* watch);
OutputWatch* output_watch();

// Writing to every active stream at once.
bool any_output_active();
void output_write(std::string_view bytes);
void output_new_line();
void output_move_to(int col);
// Every stream shows what was written to it so far: while a program runs
// (at least every 50 ms of running time) and before the system waits.
void output_flush();
// The column where output continues: the console's when it is active,
// else the printer's, else the alternate file's, else 0.
int output_column();

// A sink that keeps its text in memory (tests, and capture of output).
class StringSink : public OutputSink {
public:
    bool active() const override { return active_; }
    void write(std::string_view b) override {
        text_ += b;
        col_ += static_cast<int>(b.size());
    }
    void new_line() override {
        text_ += '\n';
        col_ = 0;
    }
    int column() const override { return col_; }
    void set_active(bool a) { active_ = a; }
    const std::string& text() const { return text_; }
    void clear() {
        text_.clear();
        col_ = 0;
    }

private:
    bool active_ = true;
    std::string text_;
    int col_ = 0;
};

}  // namespace tarnic::listings
