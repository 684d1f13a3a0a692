// The state of the host layer, one part of the system's state. The layer
// reaches it through state(); the system's state object makes it current
// (see startup/system_state.h), and a test gets a fresh one.
#pragma once
#include <array>
#include <cstdint>
#include <set>
#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/input.h"
#include "platform/process.h"

namespace tarnic::platform {

// Built first among a layer's members: makes the layer's state current
// before the other members are constructed, so that their constructors
// already reach their own layer's state. Every layer's state uses it.
template <class LayerState, void (*MakeCurrent)(LayerState*)>
struct BecomeCurrent {
    explicit BecomeCurrent(LayerState* s) { MakeCurrent(s); }
};

struct State;
class ListingMemo;
// Makes `s` the host layer's current state (nullptr: none).
void make_current(State* s);

struct State {
    BecomeCurrent<State, &make_current> current{this};
    // The error number of the last failed file service, 0 after success.
    int last_error = 0;
    // Every descriptor the file layer opened and has not closed, so that
    // shutdown can write back and close whatever is still open.
    std::set<int> open_descriptors;
    // The directory last made current on each drive, by letter.
    std::array<std::string, 26> remembered_directories;
    // Where the time comes from, and its tick count's origin.
    ClockSource* clock = &system_clock();
    int64_t clock_base = clock->monotonic_ns();
    ProcessHooks process_hooks;
    // The file system that file services go through (nullptr: the host's);
    // a test puts one that injects faults in its place.
    FileSystem* file_system = nullptr;
    // The directory listings that case-blind lookups reuse while a
    // ListingMemo lives (nullptr: each lookup lists afresh).
    ListingMemo* listing_memo = nullptr;
    // The one input pipeline, with its type-ahead buffer.
    InputPipeline input;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
};

namespace detail {
extern State* g_state;
}
inline State& state() { return *detail::g_state; }
inline State* current_state() { return detail::g_state; }

}  // namespace tarnic::platform
