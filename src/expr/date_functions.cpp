// The date and time functions: today and the clock, the parts and names
// of a date, its text forms and GOMONTH.
#include "expr/builtins.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "expr/dates.h"
#include "expr/evaluator.h"
#include "expr/functions.h"
#include "expr/texts.h"
#include "language/errors.h"
#include "platform/clock.h"
#include "startup/settings.h"

namespace tarnic::expr {

namespace {

// The shared argument check of the date functions: a value of any other type raises an error,
// while the empty date passes through as day 0.
int32_t day_of(CallArgs& a, int i) {
    if (a[i].type() != Type::D) raise_error(err::INVALID_FUNCTION_ARGUMENT);
    return int32_t(a[i].day());
}
}  // namespace

// Works on a running count of months and then looks for the last day that exists. For 31 January
// 2023 plus 1, total is 24277, giving year 2023 and month 2; days 31, 30 and 29 fail and the 28th
// is returned. The empty date, or a year outside 1753..9999, gives 0.
int32_t add_months(int32_t day, int32_t months) {
    if (day <= 0) return 0;
    YMD d = calendar_date(day);
    int64_t total = int64_t(d.year) * 12 + (d.month - 1) + months;
    // Rounds towards minus infinity so that the month stays in 1..12 for a negative total: -1
    // gives year -1 and month 12.
    int64_t y = total >= 0 ? total / 12 : (total - 11) / 12;
    int m = int(total - y * 12) + 1;
    if (y < 1753 || y > 9999) return 0;
    for (int dd = d.day; dd >= 28; --dd) {
        int32_t j = julian_day(int(y), m, dd);
        if (j) return j;
    }
    // Reached for days below 28, which skip the loop.
    return julian_day(int(y), m, std::min(d.day, 28));
}

void add_date_functions(FunctionList& fns) {
    fns.add("DATE", [](CallArgs& a) { a.result().set_date(today()); });
    fns.add("TIME", [](CallArgs& a) {
        platform::LocalTime t = platform::local_time();
        char buf[32];
        if (a.count() > 0)
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%02d", t.hour, t.minute, t.second, t.millisecond / 10);
        else
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
        a.set_string(std::string(buf));
    });
    fns.add("SECONDS", [](CallArgs& a) { a.result().set_number(platform::seconds(), 9, 3); });
    // One handler for four functions, told apart by the captured number. The empty date gives 0 in
    // the same width as a real one. weekday() counts from 0, so the 1 added makes Sunday 1.
    auto part = [](int which) {
        return [which](CallArgs& a) {
            int32_t j = day_of(a, 0);
            int v = 0;
            int w = which == 0 ? 3 : which == 1 ? 3 : which == 2 ? 5 : 2;
            if (j > 0) {
                YMD d = calendar_date(j);
                v = which == 0 ? d.day : which == 1 ? d.month : which == 2 ? d.year : weekday(j) + 1;
            }
            a.result().set_number(v, w, 0);
        };
    };
    fns.add("DAY", part(0));
    fns.add("MONTH", part(1));
    fns.add("YEAR", part(2));
    fns.add("DOW", part(3));
    fns.add("CDOW", [](CallArgs& a) {
        int32_t j = day_of(a, 0);
        a.set_string(j > 0 ? weekday_name(weekday(j)) : std::string());
    });
    fns.add("CMONTH", [](CallArgs& a) {
        int32_t j = day_of(a, 0);
        a.set_string(j > 0 ? month_name(calendar_date(j).month) : std::string());
    });
    fns.add("DMY", [](CallArgs& a) {
        int32_t j = day_of(a, 0);
        if (j <= 0) return a.set_string(std::string());
        YMD d = calendar_date(j);
        char buf[64];
        // Without SET CENTURY only the last two digits remain, so 2005 prints as 05; with it, %02d
        // leaves the four digits whole.
        int y = settings().century ? d.year : d.year % 100;
        std::snprintf(buf, sizeof buf, "%02d %s %02d", d.day, month_name(d.month).c_str(), y);
        a.set_string(std::string(buf));
    });
    fns.add("MDY", [](CallArgs& a) {
        int32_t j = day_of(a, 0);
        if (j <= 0) return a.set_string(std::string());
        YMD d = calendar_date(j);
        char buf[64];
        int y = settings().century ? d.year : d.year % 100;
        std::snprintf(buf, sizeof buf, "%s %02d, %02d", month_name(d.month).c_str(), d.day, y);
        a.set_string(std::string(buf));
    });
    fns.add("DTOC", [](CallArgs& a) {
        int32_t j = day_of(a, 0);
        if (a.count() > 1) {
            if (!a[1].is_numeric()) raise_error(err::INVALID_FUNCTION_ARGUMENT);
            // Only the value 1 selects the DTOS form; another number is accepted and gives the
            // ordinary text.
            if (a[1].as_double() == 1) return a.set_string(date_key(j));
        }
        a.set_string(date_text(j));
    });
    fns.add("DTOS", [](CallArgs& a) { a.set_string(date_key(day_of(a, 0))); });
    fns.add("CTOD", [](CallArgs& a) { a.result().set_date(parse_date(a.string_arg(0))); });
    fns.add("GOMONTH", [](CallArgs& a) {
        int32_t j = day_of(a, 0);
        // A huge count is clamped to int32 rather than refused. add_months sums in 64 bits, so it
        // then ends as the empty date.
        int32_t n = a.int_arg(1, INT32_MIN, INT32_MAX, 0);
        a.result().set_date(add_months(j, n));
    });
}

}  // namespace tarnic::expr
