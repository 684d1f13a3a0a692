// The console stream of ?, ?? and the listings.
#pragma once
#include "listings/output.h"

namespace tarnic {

// The output window, or standard output in plain mode; start-up makes it
// the console stream's sink.
listings::OutputSink& console_sink();

}  // namespace tarnic
