// Requests to end the system from outside: SIGTERM and SIGHUP.
//
// The handler only records the request. The interpreter notices it between
// program lines and the input pipeline while it waits for a key or a line;
// the system then ends as QUIT ends it (files written back and closed, the
// workspace files removed, the terminal restored), outside the handler. A
// second request while the first is still pending ends the process at once,
// with the signal's default action.
#pragma once

namespace tarnic::platform {

// Installs the handlers of SIGTERM and SIGHUP.
void install_termination_handlers();
// Whether one of them has arrived.
bool termination_requested();
// Forgets a request (tests).
void clear_termination_request();

}  // namespace tarnic::platform
