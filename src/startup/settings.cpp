#include "startup/settings.h"

namespace tarnic {

void reset_settings() { settings() = Settings(); }

}  // namespace tarnic
