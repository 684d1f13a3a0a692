// The item writer of ?, ?? and the record listings, and the ??? command.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "expr/value.h"

namespace tarnic {
struct Module;
}

namespace tarnic::listings {

constexpr int kMaxItems = 127;

// Writes the items of a compiled item list (expression [FUNCTION e]
// [PICTURE e] [AT e] [STYLE e], separated by 07) to the output in force,
// starting at `start_column`. `listing` is set for the rows of DISPLAY and
// LIST (a blank between items whatever SPACE says, plain display always).
void write_items(const uint8_t* items, std::size_t length, int start_column, bool listing);

// The bytes that a ??? text stands for: {NAME} and {n} are single bytes,
// {{} is "{" and {} is "}". Returns false for a malformed text.
bool printer_codes(std::string_view text, std::string& out);

// The module of ? (2), ?? (3), ??? (121) and the printer positions; the
// call installs it alone.
const Module& output_module();
void install_output_commands();

}  // namespace tarnic::listings
