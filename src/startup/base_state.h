// The state of the base layer (settings, messages, errors), one part of
// the system's state (startup/system_state.h).
#pragma once
#include "language/errors.h"
#include "listings/output.h"
#include "platform/state.h"
#include "startup/resources.h"
#include "startup/settings.h"

namespace tarnic {

struct BaseState;
// Makes `s` the base layer's current state (nullptr: none).
void make_current(BaseState* s);

struct BaseState {
    platform::BecomeCurrent<BaseState, &make_current> current{this};
    Settings settings;
    ErrorState errors;
    ResourceContainer resources;
    // The sink of each output stream (nullptr: the stream goes nowhere).
    std::array<listings::OutputSink*, listings::kStreamCount> output_sinks{};
    listings::OutputWatch* output_watch = nullptr;

    BaseState() = default;
    BaseState(const BaseState&) = delete;
    BaseState& operator=(const BaseState&) = delete;
};

namespace detail {
extern BaseState* g_base;
}
inline BaseState& base_state() { return *detail::g_base; }
inline BaseState* current_base_state() { return detail::g_base; }

}  // namespace tarnic
