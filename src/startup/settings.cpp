/*
 * Holds the one settings record; resetting assigns a freshly built one.
 */
#include "startup/settings.h"

namespace tarnic {

namespace detail {
Settings g_settings;
}

using detail::g_settings;
void reset_settings() { g_settings = Settings(); }

}  // namespace tarnic
