// The clock tick: the system measures pauses and timeouts in ticks of the
// PC's timer, 18.2064819336 a second.
#pragma once
#include <cstdint>

namespace tarnic::platform {

constexpr double kTicksPerSecond = 18.2064819336;

// Ticks since the process started.
int64_t tick_count();
// Milliseconds since the process started (steady clock).
int64_t monotonic_ms();

constexpr int64_t ticks_to_ms(int64_t ticks) {
    return static_cast<int64_t>(ticks * 1000.0 / kTicksPerSecond + 0.5);
}
constexpr int64_t seconds_to_ticks(double seconds) {
    return static_cast<int64_t>(seconds * kTicksPerSecond + 0.5);
}

}  // namespace tarnic::platform
