/*
 * Converts between calendar dates and Julian day numbers, and between day numbers and text.
 * julian_day() and calendar_date() are inverses that the rest builds on: parsing ends in
 * julian_day(), formatting starts from calendar_date(). Day number 0 is the empty date throughout
 * and also the answer for an impossible one. The overloads without a format, the template and the
 * separator read the current settings at each call.
 */
#include "expr/dates.h"

#include <cstdio>

#include "expr/value.h"

namespace tarnic::expr {
namespace {

enum class Order { MDY, YMD, DMY };

Order order_of(DateFormat f) {
    switch (f) {
        case DateFormat::Ansi: case DateFormat::Japan: case DateFormat::Ymd: return Order::YMD;
        case DateFormat::British: case DateFormat::Italian: case DateFormat::French:
        case DateFormat::German: case DateFormat::Dmy: return Order::DMY;
        default: return Order::MDY;
    }
}

char separator_of(DateFormat f) {
    switch (f) {
        case DateFormat::Ansi: case DateFormat::German: return '.';
        case DateFormat::Italian: case DateFormat::Usa: return '-';
        default: return '/';
    }
}

}  // namespace

// Undoes julian_day() in steps: century, year of the century, then month and day, with March as
// month 0. For 2451545, n starts as 730426 and gives century 19, year 99, month 10 and day 1,
// still in the March-based year 1999.
YMD calendar_date(int32_t j) {
    // Inverse of the day-number formula (March-based years).
    int64_t n = int64_t(j) - 1721119;
    int64_t y = (4 * n - 1) / 146097;
    n = 4 * n - 1 - 146097 * y;
    int64_t d = n / 4;
    n = (4 * d + 3) / 1461;
    d = 4 * d + 3 - 1461 * n;
    d = (d + 4) / 4;
    int64_t m = (5 * d - 3) / 153;
    d = 5 * d - 3 - 153 * m;
    d = (d + 5) / 5;
    y = 100 * y + n;
    // Months 0..9 are March to December; 10 and 11 are January and February of the next calendar
    // year, so month 10 of 1999 becomes January 2000.
    if (m < 10) {
        m += 3;
    } else {
        m -= 9;
        ++y;
    }
    return {int(y), int(m), int(d)};
}

int32_t julian_day(int year, int month, int day) {
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0 || year > 9999) return 0;
    // February has 29 days here in every year. The round trip below sorts out common years: 29
    // February 1900 gets the same number as 1 March 1900, which does not read back as month 2.
    static const int kLength[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day > kLength[month]) return 0;
    int64_t mp = month > 2 ? month - 3 : month + 9;
    int64_t yp = month > 2 ? year : year - 1;
    // January and February of year 0 would fall in the March-based year -1, where the formula does
    // not hold.
    if (yp < 0) return 0;
    int64_t j = (153 * mp + 2) / 5 + ((yp % 100) * 1461) / 4 + ((yp / 100) * 146097) / 4 + day + 1721119;
    if (j < 1 || j > kLastDay) return 0;
    if (month == 2) {  // 29 February of a common year: converting back moves it
        YMD back = calendar_date(int32_t(j));
        if (back.month != 2 || back.day != day) return 0;
    }
    return int32_t(j);
}

std::string date_text(int32_t j, DateFormat format, bool century, char mark) {
    char sep = mark ? mark : separator_of(format);
    Order o = order_of(format);
    char buf[32];
    if (j <= 0) {
        if (!century) std::snprintf(buf, sizeof buf, "  %c  %c  ", sep, sep);
        else if (o == Order::YMD) std::snprintf(buf, sizeof buf, "    %c  %c  ", sep, sep);
        else std::snprintf(buf, sizeof buf, "  %c  %c    ", sep, sep);
        return buf;
    }
    YMD d = calendar_date(j);
    int y = century ? d.year : d.year % 100;
    int yw = century ? 4 : 2;
    switch (o) {
        case Order::MDY: std::snprintf(buf, sizeof buf, "%02d%c%02d%c%0*d", d.month, sep, d.day, sep, yw, y); break;
        case Order::DMY: std::snprintf(buf, sizeof buf, "%02d%c%02d%c%0*d", d.day, sep, d.month, sep, yw, y); break;
        case Order::YMD: std::snprintf(buf, sizeof buf, "%0*d%c%02d%c%02d", yw, y, sep, d.month, sep, d.day); break;
    }
    return buf;
}

std::string date_text(int32_t j) {
    const Settings& s = settings();
    return date_text(j, s.date, s.century, s.mark);
}

int32_t parse_date(std::string_view s, DateFormat format) {
    std::size_t p = 0;
    int v[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        while (p < s.size() && s[p] == ' ') ++p;
        if (k == 2) {
            // After the second number the next character must be a digit
            // or the end.
            if (p < s.size() && !(s[p] >= '0' && s[p] <= '9')) return 0;
        }
        long n = 0;
        int digits = 0;
        while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
            // Stops growing at six digits, so a long run of digits cannot overflow; a value that
            // large then fails the range checks of julian_day().
            if (n < 100000) n = n * 10 + (s[p] - '0');
            ++p, ++digits;
        }
        v[k] = int(n);
        if (p < s.size()) ++p;  // the separator
        // A number may be empty as long as text follows, so a blank template gets through as zeros
        // and ends as the empty date. "12/25" under MDY leaves the year 0, which becomes 1900.
        if (digits == 0 && k < 2 && p >= s.size()) return 0;
    }
    int y, m, d;
    switch (order_of(format)) {
        case Order::MDY: m = v[0], d = v[1], y = v[2]; break;
        case Order::DMY: d = v[0], m = v[1], y = v[2]; break;
        default: y = v[0], m = v[1], d = v[2]; break;
    }
    if (y < 100) y += 1900;
    return julian_day(y, m, d);
}

int32_t parse_date(std::string_view s) { return parse_date(s, settings().date); }

}  // namespace tarnic::expr

#include "platform/clock.h"

namespace tarnic::expr {

char date_separator() {
    const Settings& s = settings();
    if (s.mark) return s.mark;
    // Same choice as in separator_of(); the two must agree, or date_template() would not match
    // date_text().
    switch (s.date) {
        case DateFormat::Ansi: case DateFormat::German: return '.';
        case DateFormat::Italian: case DateFormat::Usa: return '-';
        default: return '/';
    }
}

std::string date_template() {
    const Settings& s = settings();
    char c = date_separator();
    bool year_first = s.date == DateFormat::Ansi || s.date == DateFormat::Japan || s.date == DateFormat::Ymd;
    char buf[16];
    if (!s.century) std::snprintf(buf, sizeof buf, "99%c99%c99", c, c);
    else if (year_first) std::snprintf(buf, sizeof buf, "9999%c99%c99", c, c);
    else std::snprintf(buf, sizeof buf, "99%c99%c9999", c, c);
    return buf;
}

std::string date_key(int32_t j) {
    if (j <= 0) return std::string(8, ' ');
    YMD d = calendar_date(j);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
    return buf;
}

int32_t today() {
    platform::LocalTime t = platform::local_time();
    return julian_day(t.year, t.month, t.day);
}

}  // namespace tarnic::expr
