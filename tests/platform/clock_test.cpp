#include "platform/clock.h"

#include <gtest/gtest.h>

using namespace tarnic::platform;

namespace {

// Installs a test clock for one test and puts the system clock back.
class TestClockScope {
public:
    explicit TestClockScope(TestClock& c) { set_clock_source(&c); }
    ~TestClockScope() { set_clock_source(nullptr); }
};

TEST(Clock, TickCounterOfTheDay) {
    TestClock c(2024, 3, 5, 0, 0, 0);
    TestClockScope scope(c);
    struct Case {
        int h, m, s, ms;
        uint32_t ticks;
    } cases[] = {
        {0, 0, 0, 0, 0},
        {0, 0, 1, 0, 18},
        {0, 0, 0, 55, 1},       // one tick is 54.9 ms
        {1, 0, 0, 0, 65543},    // ticks in an hour
        {12, 0, 0, 0, 786520},  // noon is half the day's count
        {23, 59, 59, 999, 1573039},
    };
    for (const auto& k : cases) {
        c.set_local(2024, 3, 5, k.h, k.m, k.s, k.ms);
        EXPECT_EQ(ticks_since_midnight(), k.ticks) << k.h << ":" << k.m << ":" << k.s;
    }
    c.set_local(2024, 3, 5, 10, 0, 0, 250);
    EXPECT_DOUBLE_EQ(seconds(), 36000.25);
    LocalTime t = local_time();
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.month, 3);
    EXPECT_EQ(t.day, 5);
    EXPECT_EQ(t.weekday, 2);  // a Tuesday
    EXPECT_EQ(t.millisecond, 250);

    // Across midnight (and a leap day) the day count starts again.
    c.set_local(2024, 2, 28, 23, 59, 59, 500);
    c.advance_seconds(1.0);
    t = local_time();
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.day, 29);
    EXPECT_EQ(t.weekday, 4);
    EXPECT_DOUBLE_EQ(seconds(), 0.5);
    EXPECT_EQ(ticks_since_midnight(), 9u);
}

TEST(Clock, TicksSinceStartAndSleep) {
    TestClock c;
    TestClockScope scope(c);
    EXPECT_EQ(ticks(), 0u);
    c.advance_seconds(1.0);
    EXPECT_EQ(ticks(), 18u);
    sleep_ticks(18);  // sleeping a number of ticks reaches exactly that tick
    EXPECT_EQ(ticks(), 36u);
    sleep_ticks(1);
    EXPECT_EQ(ticks(), 37u);
    sleep_ms(1000);
    EXPECT_EQ(ticks(), ticks_of_ns(c.monotonic_ns()));
    // Changing the wall clock does not move the monotonic count.
    uint32_t before = ticks();
    c.set_local(2000, 1, 1, 0, 0, 0);
    EXPECT_EQ(ticks(), before);
    EXPECT_EQ(ticks_of_ns(ns_of_ticks(1000000)), 1000000u);
    EXPECT_EQ(ticks_of_ns(ns_of_ticks(1000000) - 1), 999999u);
}

TEST(Clock, SystemClockRuns) {
    uint32_t a = ticks();
    sleep_ms(120);  // a little more than two ticks
    uint32_t b = ticks();
    EXPECT_GE(b - a, 2u);
    EXPECT_LT(b - a, 200u);
    EXPECT_LT(ticks_since_midnight(), kTicksPerDay);
    double s = seconds();
    EXPECT_GE(s, 0.0);
    EXPECT_LT(s, 86400.0);
    LocalTime t = local_time();
    EXPECT_GE(t.year, 2020);
}

}  // namespace
