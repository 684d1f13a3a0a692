// The main loop: one interactive pass at a time (read a command line at
// the Command window, compile, run) while the interactive level is
// non-zero, and program lines otherwise.
#pragma once

namespace tarnic {

// Runs the main loop; its catch is the top-level recovery point. Ends
// only through QUIT, the end of standard input or a fatal error.
[[noreturn]] void run_main_loop();

// One pass of the main loop's interactive side: obtains a command line
// (the start-up command first), compiles and runs it.
void interactive_pass();

// Verbs that cannot be typed at the Command window raise 233.
void check_interactive_verb(int verb);

}  // namespace tarnic
