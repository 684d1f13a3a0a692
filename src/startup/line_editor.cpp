/*
 * Edits one command line key by key and keeps the list of past lines. The key method changes text,
 * cursor and recall depth and reports whether the line is done; drawing is left to the caller. A
 * depth of 0 means the line was not recalled.
 */
#include "startup/line_editor.h"

namespace tarnic {

void CommandHistory::add(const std::string& line) {
    // Only a repeat of the latest line is dropped; the same command further back is stored again.
    if (!lines_.empty() && lines_.back() == line) return;
    lines_.push_back(line);
    while (lines_.size() > limit_) lines_.pop_front();
}

void LineEditor::reset() {
    text_.clear();
    cursor_ = 0;
    recall_ = 0;
}

void LineEditor::recall(std::size_t back) {
    recall_ = back;
    // Typed text is not saved: Up and then Down leaves an empty line.
    text_ = back == 0 ? std::string() : history_.recent(back - 1);
    cursor_ = text_.size();
}

LineEditor::Outcome LineEditor::key(KeyCode k) {
    switch (k) {
    case kKeyEnter: {
        // The text itself stays, since the caller reads it after Done.
        if (!text_.empty()) history_.add(text_);
        recall_ = 0;
        return Outcome::Done;
    }
    case kKeyEsc:
        reset();
        return Outcome::Cancelled;
    case kKeyLeft:
        if (cursor_ > 0) --cursor_;
        return Outcome::Editing;
    case kKeyRight:
        if (cursor_ < text_.size()) ++cursor_;
        return Outcome::Editing;
    case kKeyHome:
        cursor_ = 0;
        return Outcome::Editing;
    case kKeyEnd:
        cursor_ = text_.size();
        return Outcome::Editing;
    case kKeyBackspace:
        if (cursor_ > 0) text_.erase(--cursor_, 1);
        return Outcome::Editing;
    case kKeyDel:
        if (cursor_ < text_.size()) text_.erase(cursor_, 1);
        return Outcome::Editing;
    case kKeyIns:
        insert_ = !insert_;
        return Outcome::Editing;
    case kKeyUp:
        if (recall_ < history_.size()) recall(recall_ + 1);
        return Outcome::Editing;
    case kKeyDown:
        if (recall_ > 0) recall(recall_ - 1);
        return Outcome::Editing;
    default: break;
    }
    if (k >= 0x20 && k <= 0xFF && k != 0x7F) {
        char c = static_cast<char>(k);
        if (insert_ || cursor_ == text_.size()) {
            // Only growth is limited; overwriting still works on a full line.
            if (text_.size() >= kMaxLine) return Outcome::Editing;
            text_.insert(cursor_, 1, c);
        } else {
            text_[cursor_] = c;
        }
        ++cursor_;
    }
    return Outcome::Editing;
}

}  // namespace tarnic
