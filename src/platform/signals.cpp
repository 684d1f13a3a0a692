#include "platform/signals.h"

#include <signal.h>

#include <initializer_list>

namespace tarnic::platform {

namespace {

volatile sig_atomic_t g_requested = 0;

// Only async-signal-safe work here.
void on_termination(int sig) {
    if (g_requested) {
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    g_requested = sig;
}

}  // namespace

void install_termination_handlers() {
    struct sigaction sa {};
    sa.sa_handler = on_termination;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a blocking wait returns, so that the request is seen.
    sa.sa_flags = 0;
    for (int sig : {SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

bool termination_requested() { return g_requested != 0; }

void clear_termination_request() { g_requested = 0; }

}  // namespace tarnic::platform
