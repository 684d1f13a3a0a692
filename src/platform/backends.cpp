/*
 * Holds a screen in memory in place of a device. present() copies cells into screen_, and the text
 * and attribute dumps read only that copy, so later edits to the caller's buffer don't show until
 * it is presented again. Cursor calls are merely recorded for the accessors.
 */
#include "platform/backends.h"

#include <algorithm>

#include "platform/cp437.h"

namespace tarnic::platform {

HeadlessBackend::HeadlessBackend(int rows, int cols) : rows_(rows), cols_(cols), screen_(rows, cols) {}

void HeadlessBackend::present(const VideoBuffer& buffer) {
    // The device has a fixed size: the buffer is shown from the top left,
    // clipped to it, the rest blank.
    screen_.resize(rows_, cols_);
    const int rows = std::min(rows_, buffer.rows()), cols = std::min(cols_, buffer.cols());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) screen_.at(r, c) = buffer.at(r, c);
    ++presents_;
}

void HeadlessBackend::set_cursor(int row, int col, CursorShape shape) {
    cursor_row_ = row;
    cursor_col_ = col;
    cursor_shape_ = shape;
}

std::string HeadlessBackend::row_text(int row) const {
    std::string bytes;
    bytes.reserve(cols_);
    for (int c = 0; c < cols_; ++c) bytes += static_cast<char>(screen_.at(row, c).ch);
    // Converting comes before trimming: Glyphs mode turns a 00h cell into a space, so trailing 00h
    // cells are cut like blanks.
    std::string text = cp437_to_utf8(bytes, Cp437Mode::Glyphs);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string HeadlessBackend::dump_text(bool keep_blanks) const {
    std::string out;
    for (int r = 0; r < rows_; ++r) {
        if (keep_blanks) {
            std::string bytes;
            for (int c = 0; c < cols_; ++c) bytes += static_cast<char>(screen_.at(r, c).ch);
            out += cp437_to_utf8(bytes, Cp437Mode::Glyphs);
        } else {
            out += row_text(r);
        }
        out += '\n';
    }
    return out;
}

std::string HeadlessBackend::dump_attrs() const {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Each row takes two digits per cell and a newline: 25 × 80 needs 25 × 161 = 4025 bytes.
    out.reserve(static_cast<size_t>(rows_) * (cols_ * 2 + 1));
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < cols_; ++c) {
            const uint8_t a = screen_.at(r, c).attr;
            // High nibble first: attribute 1Fh is written as "1", then "F".
            out += hex[a >> 4];
            out += hex[a & 15];
        }
        out += '\n';
    }
    return out;
}

}  // namespace tarnic::platform
