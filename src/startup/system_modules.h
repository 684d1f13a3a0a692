// The modules the system is made of, in the order they are installed.
// Start-up installs them; so do the test fixtures and the benchmarks that
// run programs in-process.
#pragma once
#include "language/module.h"

namespace tarnic {

const ModuleList& system_modules();

}  // namespace tarnic
