// The editing of one command line in the Command window: Left, Right,
// Home, End, Backspace, Del and Ins move and change the text; Up and Down
// recall earlier lines; Enter ends the line. A line holds at most 1024
// bytes.
#pragma once
#include <cstddef>
#include <deque>
#include <string>

#include "platform/keys.h"

namespace tarnic {

class CommandHistory {
public:
    explicit CommandHistory(std::size_t limit = 100) : limit_(limit) {}
    void add(const std::string& line);
    std::size_t size() const { return lines_.size(); }
    // 0 is the most recent line.
    const std::string& recent(std::size_t back) const { return lines_[lines_.size() - 1 - back]; }

private:
    std::size_t limit_;
    std::deque<std::string> lines_;
};

class LineEditor {
public:
    static constexpr std::size_t kMaxLine = 1024;

    explicit LineEditor(CommandHistory& history) : history_(history) {}

    enum class Outcome { Editing, Done, Cancelled };
    // Takes one key. Done: Enter was pressed and text() is the line (added
    // to the history when not empty). Cancelled: Escape emptied the line.
    Outcome key(KeyCode k);

    const std::string& text() const { return text_; }
    std::size_t cursor() const { return cursor_; }
    bool insert_mode() const { return insert_; }
    void reset();

private:
    void recall(std::size_t back);

    CommandHistory& history_;
    std::string text_;
    std::size_t cursor_ = 0;
    bool insert_ = true;
    std::size_t recall_ = 0;  // 0: not recalling; n: the nth latest line
};

}  // namespace tarnic
