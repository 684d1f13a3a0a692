/*
 * Holds the top layer's two current-state pointers; make_current moves both together, or clears
 * both.
 */
#include "startup/top_state.h"

namespace tarnic {

namespace detail {
TopState* g_top = nullptr;
System* g_system = nullptr;
}  // namespace detail

void make_current(TopState* s) {
    detail::g_top = s;
    detail::g_system = s ? &s->system : nullptr;
}

}  // namespace tarnic
