// The clock: timer ticks at the PC rate of 18.2064819336 per second, the
// time of day, the local date and time, and pauses.
//
// Two counts of ticks exist: ticks() counts from the start of the process
// on a monotonic clock (for pauses, time-outs and key polling: it never
// jumps), ticks_since_midnight() is the tick counter of the time of day
// (0 to 1573039, back to 0 at midnight).
//
// Everything reads one ClockSource. The system source reads the host's
// monotonic and local wall clocks; tests install a TestClock whose time
// they set and advance, and whose sleeps advance it instead of waiting.
#pragma once
#include <cstdint>

namespace tarnic::platform {

constexpr double kTicksPerSecond = 18.2064819336;
constexpr uint32_t kTicksPerDay = 1573040;  // ticks from midnight to midnight

struct LocalTime {
    int year = 1970, month = 1, day = 1;   // month 1-12, day 1-31
    int hour = 0, minute = 0, second = 0;  // 0-23, 0-59, 0-59
    int millisecond = 0;
    int weekday = 4;  // 0 Sunday ... 6 Saturday
};

class ClockSource {
public:
    virtual ~ClockSource() = default;
    // Nanoseconds on a clock that never goes back (any origin).
    virtual int64_t monotonic_ns() = 0;
    // The local civil time as nanoseconds since 1970-01-01 00:00 local
    // (the time zone already applied).
    virtual int64_t local_ns() = 0;
    virtual void sleep_ns(int64_t ns) = 0;
};

// A clock for tests: it starts at the given local time with the monotonic
// count at 0; sleep_ns() and advance() move both forward.
class TestClock : public ClockSource {
public:
    TestClock(int year = 2024, int month = 1, int day = 1, int hour = 0, int minute = 0,
              int second = 0, int millisecond = 0);
    int64_t monotonic_ns() override { return mono_; }
    int64_t local_ns() override { return local_; }
    void sleep_ns(int64_t ns) override { advance(ns); }
    void advance(int64_t ns) {
        if (ns <= 0) return;
        mono_ += ns;
        local_ += ns;
    }
    void advance_seconds(double s) { advance(static_cast<int64_t>(s * 1e9)); }
    // Sets the wall clock (the monotonic count keeps running on).
    void set_local(int year, int month, int day, int hour, int minute, int second,
                   int millisecond = 0);
    int64_t slept_total() const { return mono_; }

private:
    int64_t mono_ = 0;
    int64_t local_ = 0;
};

// Installs a clock source (nullptr: the system clock again). The source
// must outlive its use. Returns the previous one (nullptr for the system
// clock). Re-bases ticks() so that it counts from the moment of the change.
ClockSource* set_clock_source(ClockSource* source);
ClockSource& clock_source();
// The host's own clock, the source of a fresh state.
ClockSource& system_clock();

// Nanoseconds since the process started (or since the clock source
// changed), and the same time in ticks, wrapping at 2^32.
int64_t elapsed_ns();
uint32_t ticks();
// The tick counter of the time of day.
uint32_t ticks_since_midnight();
// Seconds since midnight with millisecond resolution (as SECONDS()).
double seconds();
LocalTime local_time();
// The local civil nanoseconds of a date and time (for file stamps, tests).
int64_t local_ns_of(int year, int month, int day, int hour, int minute, int second,
                    int millisecond = 0);
LocalTime local_time_of(int64_t local_ns);
// A file's time stamp (seconds since the epoch, UTC) in the host's local
// time (whatever clock source is installed); the millisecond is 0.
LocalTime local_time_of_stamp(int64_t stamp);

// The longest wait a time argument can ask for, about seven and a half
// years: a longer one waits this long.
constexpr int64_t kMaxWaitTicks = 0xFFFFFFFF;
// A time argument in seconds as ticks, rounded up (`round_up`) or to the
// nearest tick, and clamped to 0..kMaxWaitTicks; NaN gives 0.
int64_t wait_ticks_of_seconds(double seconds, bool round_up);

// Pauses for the given ticks, or milliseconds.
void sleep_ticks(uint32_t count);
void sleep_ms(int64_t ms);

// Ticks in a duration and back: seconds × 18.2064819336, truncated.
uint32_t ticks_of_ns(int64_t ns);
int64_t ns_of_ticks(uint32_t count);

}  // namespace tarnic::platform
