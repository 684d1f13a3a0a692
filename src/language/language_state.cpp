/*
 * Holds the language layer's global pointers and switches them together. make_current points them
 * into one LanguageState or, given nullptr, clears them; language_state() dereferences its pointer
 * unchecked, so a state must be current before the layer is used.
 */
#include "language/language_state.h"

namespace tarnic {

namespace detail {
LanguageState* g_language = nullptr;
int* g_interactive_level = nullptr;
}  // namespace detail
namespace vars::detail {
Variables* g_variables = nullptr;
}
namespace expr::detail {
Evaluator* g_evaluator = nullptr;
NameResolution* g_resolution = nullptr;
NameResolver* g_top_resolver = nullptr;
NameResolver::QuickFetch g_quick_fetch = nullptr;
}

void make_current(LanguageState* s) {
    detail::g_language = s;
    detail::g_interactive_level = s ? &s->interactive_level : nullptr;
    // The accessors on the hottest paths reach their object in one load.
    vars::detail::g_variables = s ? &s->variables : nullptr;
    expr::detail::g_evaluator = s ? &s->evaluator : nullptr;
    expr::detail::g_resolution = s ? &s->resolution : nullptr;
    // These two copy the values the resolution holds at this call; the others are addresses inside
    // the state.
    expr::detail::g_top_resolver = s ? s->resolution.top : nullptr;
    expr::detail::g_quick_fetch = s ? s->resolution.quick : nullptr;
}

}  // namespace tarnic
