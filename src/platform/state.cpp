/*
 * Holds the pointer behind state(), null until make_current() sets it.
 */
#include "platform/state.h"

namespace tarnic::platform {

namespace detail {
State* g_state = nullptr;
}

void make_current(State* s) { detail::g_state = s; }

}  // namespace tarnic::platform
