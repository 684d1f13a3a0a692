/*
 * Turns the nanosecond readings of one clock source into ticks, times of day and calendar dates.
 * Readings go through the source pointer in the shared state, which must be set before any of
 * them. The monotonic reading less a stored base gives the tick count; the local reading is split
 * into whole days and the rest of a day. Pauses go to the same source, so they agree with the
 * counts.
 */
#include "platform/clock.h"

#include <time.h>

#include <cerrno>
#include <cmath>
#include <chrono>

#include "platform/state.h"

namespace tarnic::platform {

namespace {

constexpr int64_t kNsPerSecond = 1000000000;
constexpr int64_t kNsPerDay = 86400 * kNsPerSecond;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t days_from_civil(int y, int m, int d) {
    // Years are counted from March, so a leap day falls at the end of its year. 1970-01-01 becomes
    // year 1969, era 4, yoe 369, doy 306, doe 135080, and the result is 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. For doe 1460, a 29 February, 1459 / 365
    // gives year 3; without the correction it would give 4.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Rounds down where C++ division rounds toward zero: 1 ns before 1970 belongs to day -1, not day
// 0. Callers rely on this for a remainder that is never negative.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

class SystemClock : public ClockSource {
public:
    int64_t monotonic_ns() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    int64_t local_ns() override {
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        struct tm tm;
        time_t secs = ts.tv_sec;
        localtime_r(&secs, &tm);
        return (static_cast<int64_t>(secs) + tm.tm_gmtoff) * kNsPerSecond + ts.tv_nsec;
    }
    void sleep_ns(int64_t ns) override {
        if (ns <= 0) return;
        struct timespec ts{static_cast<time_t>(ns / kNsPerSecond), static_cast<long>(ns % kNsPerSecond)};
        // A signal can end the sleep early; nanosleep then leaves the remaining time in ts, and
        // the loop sleeps that.
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }
};

SystemClock g_system;

}  // namespace

TestClock::TestClock(int year, int month, int day, int hour, int minute, int second, int millisecond)
    : local_(local_ns_of(year, month, day, hour, minute, second, millisecond)) {}

void TestClock::set_local(int year, int month, int day, int hour, int minute, int second,
                          int millisecond) {
    local_ = local_ns_of(year, month, day, hour, minute, second, millisecond);
}

ClockSource* set_clock_source(ClockSource* source) {
    // The system clock is reported as nullptr, so the result can be passed back to restore it.
    ClockSource* prev = state().clock == &g_system ? nullptr : state().clock;
    state().clock = source ? source : &g_system;
    // Sources have different origins, so the base must come from the new one.
    state().clock_base = state().clock->monotonic_ns();
    return prev;
}

ClockSource& clock_source() { return *state().clock; }
ClockSource& system_clock() { return g_system; }

uint32_t ticks_of_ns(int64_t ns) {
    if (ns <= 0) return 0;
    // Exact in integers: ticks = ns × 18.2064819336 / 1e9.
    const __int128 t = static_cast<__int128>(ns) * 182064819336LL / (static_cast<__int128>(kNsPerSecond) * 10000000000LL);
    // Keeps the low 32 bits, which makes the count wrap.
    return static_cast<uint32_t>(static_cast<uint64_t>(t));
}

int64_t ns_of_ticks(uint32_t count) {
    // Rounded up, so that waiting that long always reaches the tick.
    const __int128 num = static_cast<__int128>(count) * kNsPerSecond * 10000000000LL;
    // Adding the divisor less one rounds up; the excess is under 1 ns, so ticks_of_ns() gives back
    // the same count.
    return static_cast<int64_t>((num + 182064819336LL - 1) / 182064819336LL);
}

int64_t elapsed_ns() { return state().clock->monotonic_ns() - state().clock_base; }

uint32_t ticks() { return ticks_of_ns(elapsed_ns()); }

uint32_t ticks_since_midnight() {
    int64_t in_day = state().clock->local_ns() - floor_div(state().clock->local_ns(), kNsPerDay) * kNsPerDay;
    uint32_t t = ticks_of_ns(in_day);
    // A day holds about 1573040.04 ticks, so its last two milliseconds or so would otherwise give
    // 1573040.
    return t >= kTicksPerDay ? kTicksPerDay - 1 : t;
}

double seconds() {
    int64_t l = state().clock->local_ns();
    int64_t in_day = l - floor_div(l, kNsPerDay) * kNsPerDay;
    return static_cast<double>(in_day / 1000000) / 1000.0;
}

int64_t local_ns_of(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    return (days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second) * kNsPerSecond +
           static_cast<int64_t>(millisecond) * 1000000;
}

LocalTime local_time_of(int64_t l) {
    LocalTime t;
    int64_t days = floor_div(l, kNsPerDay);
    int64_t in_day = l - days * kNsPerDay;
    civil_from_days(days, t.year, t.month, t.day);
    int64_t secs = in_day / kNsPerSecond;
    t.hour = static_cast<int>(secs / 3600);
    t.minute = static_cast<int>(secs / 60 % 60);
    t.second = static_cast<int>(secs % 60);
    t.millisecond = static_cast<int>(in_day % kNsPerSecond / 1000000);
    // The remainder is -6 to 6, and adding 11 keeps it positive: day 0 gives 4, day -1 gives 3.
    t.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    return t;
}

LocalTime local_time() { return local_time_of(state().clock->local_ns()); }

LocalTime local_time_of_stamp(int64_t stamp) {
    struct tm tm{};
    time_t secs = static_cast<time_t>(stamp);
    localtime_r(&secs, &tm);
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.weekday = tm.tm_wday;
    return t;
}

int64_t wait_ticks_of_seconds(double seconds, bool round_up) {
    const double t = seconds * kTicksPerSecond;
    // One second is 18.2 ticks: 19 rounded up, 18 to the nearest.
    const double whole = round_up ? std::ceil(t) : std::round(t);
    if (!(whole > 0)) return 0;  // NaN too
    // Compared as a double before the cast, because converting an infinite or too large value
    // would be undefined.
    return whole < static_cast<double>(kMaxWaitTicks) ? static_cast<int64_t>(whole) : kMaxWaitTicks;
}

void sleep_ticks(uint32_t count) { state().clock->sleep_ns(ns_of_ticks(count)); }

void sleep_ms(int64_t ms) { state().clock->sleep_ns(ms * 1000000); }

}  // namespace tarnic::platform
