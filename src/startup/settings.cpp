#include "startup/settings.h"

namespace tarnic {

namespace {
Settings g_settings;
}

Settings& settings() { return g_settings; }
void reset_settings() { g_settings = Settings(); }

}  // namespace tarnic
