#include "language/language_state.h"

namespace tarnic {

namespace detail {
LanguageState* g_language = nullptr;
}

void make_current(LanguageState* s) { detail::g_language = s; }

}  // namespace tarnic
