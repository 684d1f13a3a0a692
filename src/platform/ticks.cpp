/*
 * Measures milliseconds on the steady clock from static initialisation and scales them to whole
 * ticks, cutting fractions: 1000 ms gives 18.
 */
#include "platform/ticks.h"

#include <chrono>

namespace tarnic::platform {
namespace {
const auto g_start = std::chrono::steady_clock::now();
}

int64_t monotonic_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_start)
        .count();
}

int64_t tick_count() { return static_cast<int64_t>(monotonic_ms() * kTicksPerSecond / 1000.0); }

}  // namespace tarnic::platform
