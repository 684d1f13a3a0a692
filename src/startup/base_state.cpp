/*
 * Switches the base layer's two global pointers together, so both follow one BaseState.
 */
#include "startup/base_state.h"

namespace tarnic {

namespace detail {
BaseState* g_base = nullptr;
Settings* g_settings = nullptr;
}  // namespace detail

void make_current(BaseState* s) {
    detail::g_base = s;
    detail::g_settings = s ? &s->settings : nullptr;
}

}  // namespace tarnic
