/*
 * Holds the pointer behind screen_state(); make_current() replaces it without taking ownership.
 */
#include "ui/screen_state.h"

namespace tarnic {

namespace detail {
ScreenState* g_screen = nullptr;
}

void make_current(ScreenState* s) { detail::g_screen = s; }

}  // namespace tarnic
