// WAIT, ACCEPT, INPUT and KEYBOARD: the commands that prompt at the screen
// and read what the user types.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace tarnic {
struct Module;
}

namespace tarnic::interp {

// The module of WAIT, ACCEPT, INPUT and KEYBOARD, with the keyboard
// functions.
const Module& prompted_input_module();
// The line editor of ACCEPT and INPUT: at most size - 1 characters; returns
// the key that ended the line. `escaped` tells whether Escape ended it.
int line_input(std::string& buffer, std::size_t size, bool& escaped);
// The lines of a wait window's prompt: split at CR, LF or CR LF, each
// wrapped at blanks to at most `width` characters; at most `max_lines`.
std::vector<std::string> wait_window_lines(const std::string& text, int width, int max_lines);

}  // namespace tarnic::interp
