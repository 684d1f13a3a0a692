// The state of the language layer (the command language, programs and
// expressions), one part of the system's state (startup/system_state.h).
#pragma once
#include "expr/functions.h"
#include "platform/state.h"

namespace tarnic {

struct LanguageState;
// Makes `s` the language layer's current state (nullptr: none).
void make_current(LanguageState* s);

struct LanguageState {
    platform::BecomeCurrent<LanguageState, &make_current> current{this};
    expr::FunctionTable functions;

    LanguageState() = default;
    LanguageState(const LanguageState&) = delete;
    LanguageState& operator=(const LanguageState&) = delete;
};

namespace detail {
extern LanguageState* g_language;
}
inline LanguageState& language_state() { return *detail::g_language; }
inline LanguageState* current_language_state() { return detail::g_language; }

}  // namespace tarnic
