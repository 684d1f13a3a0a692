// The dispatch table: one handler per verb code, 0 to 149.
//
// run_line() takes a compiled line (its verb byte first) and calls the
// verb's handler. A code whose command has not been built yet, and the
// codes 0, 104 to 110, 112 to 114, 120, 124 and 145 to 149, raise error 1
// "Feature not available.".
#pragma once
#include <cstdint>
#include <functional>

namespace tarnic {

using VerbHandler = std::function<void(const uint8_t* line)>;

// Installs the handler of `code`; false (and nothing installed) for codes
// that are fixed to raise error 1 or are out of range.
bool register_verb_handler(uint8_t code, VerbHandler handler);
// Back to "Feature not available." for `code` (tests).
void unregister_verb_handler(uint8_t code);
bool verb_handler_registered(uint8_t code);
// A copy of the handler of `code` (empty when none), for a handler that
// takes over some forms of a shared verb and passes the others on.
VerbHandler verb_handler(uint8_t code);

// Runs one compiled line.
void run_line(const uint8_t* code);

// The handlers this subsystem owns: NOTE, LOGOUT (nothing), the macro line
// (verb 1). Installed on first use of run_line and by this call.
void install_language_handlers();

}  // namespace tarnic
