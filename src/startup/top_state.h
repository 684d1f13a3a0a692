// The state of the top layer (start-up, the main loop, the Command
// window), one part of the system's state (startup/system_state.h).
#pragma once
#include <functional>
#include <map>

#include "language/compiler.h"
#include "platform/state.h"
#include "startup/console_sink.h"
#include "startup/startup.h"

namespace tarnic {

struct TopState;
// Makes `s` the top layer's current state (nullptr: none).
void make_current(TopState* s);

struct TopState {
    platform::BecomeCurrent<TopState, &make_current> current{this};
    System system;
    // Shutdown steps by id; the last registered runs first.
    std::map<int, std::function<void()>> shutdown_steps;
    int next_shutdown_step = 1;
    bool screen_up = false;  // the console is open
    ConsoleSink console_sink;
    // The compile state of the command lines typed at the Command window.
    CompileState command_line_state;

    TopState() = default;
    TopState(const TopState&) = delete;
    TopState& operator=(const TopState&) = delete;
};

namespace detail {
extern TopState* g_top;
}
inline TopState& top_state() { return *detail::g_top; }
inline TopState* current_top_state() { return detail::g_top; }

}  // namespace tarnic
