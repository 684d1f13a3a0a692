/*
 * Hands each raised error number to one process-wide callback; when none is installed, or it
 * returns, the process aborts with "error N" on standard error.
 */
#include "platform/failure.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tarnic::platform {

namespace {
ErrorRaiser g_raiser = nullptr;
}

void set_error_raiser(ErrorRaiser raiser) { g_raiser = raiser; }

void raise(int number) {
    if (g_raiser) g_raiser(number);
    abort_with("error " + std::to_string(number));
}

void abort_with(std::string_view text) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::abort();
}

}  // namespace tarnic::platform
