// The state of the memory manager, one part of the system's state
// (startup/system_state.h): the arena's bookkeeping, the purge clients and
// the move listeners.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

#include "memory/handles.h"
#include "platform/state.h"

namespace tarnic::mem {

// The bookkeeping of one arena; memory_init() starts it afresh.
struct Arena {
    static constexpr int kCounters = 11;
    struct Area {
        uint32_t first = 0;      // paragraph
        uint32_t size = 0;       // paragraphs
        uint32_t allocated = 0;  // paragraphs
        uint32_t free_head = 0;  // paragraph, 0 for none
        uint32_t free_top = 0;
        uint32_t largest = 0;    // paragraphs, filled in by query 14
        uint32_t tree_root = 0;   // the free blocks' search tree (handles.cpp), 0 for none
        uint32_t tree_first = 0;  // its first node in order
        uint16_t flags = 0;
        uint32_t end() const { return first + size; }
    };
    enum class Direction { High, Low };

    uint8_t* base = nullptr;
    std::size_t region_bytes = 0;
    uint32_t region_paras = 0;
    Area areas[kMaxAreas];
    int area_count = 0;
    uint32_t counters[kCounters] = {};
    void** free_slots = nullptr;
    uint32_t free_slot_count = 0;
    uint32_t slots_total = 0;
    uint32_t tree_seed = 2463534242u;  // the tree's priorities
    // purge state
    uint8_t threshold = 0;
    uint8_t highest_age = 0;       // highest age met in the last pass
    uint8_t pass_highest = 0;
    uint64_t bytes_to_free = 0;
    uint32_t pass_visits = 0;
    uint32_t pass_offers = 0;      // visits answered "free it"
    bool in_pass = false;
    // diagnostic mode
    bool diagnostic = false;
    Direction diag_direction = Direction::High;
    bool moved_since_notice = false;
};

struct State;
// Makes `s` the memory manager's current state (nullptr: none).
void make_current(State* s);

struct State {
    platform::BecomeCurrent<State, &make_current> current{this};
    Arena arena;
    std::map<int, PurgeClient> purge_clients;
    std::map<int, std::function<void()>> move_listeners;
    int next_id = 1;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // Gives back an arena that was not shut down.
    ~State();
};

namespace detail {
extern State* g_state;
}
inline State& state() { return *detail::g_state; }
inline State* current_state() { return detail::g_state; }

}  // namespace tarnic::mem
