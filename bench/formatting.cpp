// Formatting rates: TRANSFORM and STR of 1,000,000 numbers, DTOC and CTOD
// of 1,000,000 dates, under the default settings.
#include <chrono>
#include <cstdio>
#include <string>

#include "expr/dates.h"
#include "expr/numbers.h"
#include "expr/picture.h"
#include "expr/texts.h"
#include "startup/system_state.h"

using namespace tarnic::expr;

// Calls body(i) for i from 0 to n - 1 and adds up what it returns; printing that sum as "check"
// keeps the calls from being optimized away.
template <class F>
void measure(const char* what, int n, F&& body) {
    auto t0 = std::chrono::steady_clock::now();
    std::size_t sink = 0;
    for (int i = 0; i < n; ++i) sink += body(i);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%-34s %9.0f per second  (%.3f s, check %zu)\n", what, n / s, s, sink);
}

int main() {
    tarnic::SystemState state;
    set_text_source([](unsigned, unsigned) { return std::string(); });
    const int n = 1000000;
    // Values run from -5000.00 to 1364998.63, so from i = 733577 on they exceed the six integer
    // digits of the picture.
    measure("TRANSFORM(x, \"999,999.99\")", n, [](int i) {
        return transform(Value::number(i * 1.37 - 5000.0, 10, 2), "999,999.99").size();
    });
    measure("STR(x, 12, 2)", n, [](int i) { return str_text(i * 1.37 - 5000.0, 12, 2).size(); });
    const int32_t base = julian_day(1900, 1, 1);
    // With n at 1,000,000 the modulus never wraps: the dates are consecutive days over some 2,700
    // years.
    measure("DTOC(d)", n, [&](int i) { return date_text(base + i % 2900000).size(); });
    std::string texts[1000];
    // The texts are made before the timing starts, so only parsing is measured.
    for (int i = 0; i < 1000; ++i) texts[i] = date_text(base + i * 997);
    measure("CTOD(s)", n, [&](int i) { return std::size_t(parse_date(texts[i % 1000]) & 1); });
    return 0;
}
