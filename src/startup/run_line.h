// Where the main loop meets the command language.
#pragma once
#include <string>

#include "language/errors.h"

namespace tarnic {

// Compiles one command line typed at the Command window (or the start-up
// command) and runs it; verbs barred at the Command window raise 233.
void run_command_line(const std::string& line);

// After each interactive command: keys waiting are moved into the
// type-ahead buffer, and an Escape or Ctrl+C typed meanwhile interrupts,
// whatever keys wait before it.
void poll_keyboard_after_command();

// Runs lines of the current program while the interactive level is 0.
void run_program_lines();

// What the main loop does after an unwind to the top-level recovery point.
void after_unwind(const RecoveryUnwind& unwind);

}  // namespace tarnic
