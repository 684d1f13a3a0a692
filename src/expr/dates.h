// Dates as Julian day numbers, and their text forms under SET DATE,
// SET CENTURY and SET MARK.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "startup/settings.h"

namespace tarnic::expr {

// The day number of y-m-d, or 0 (the empty date) when the date does not
// exist or lies outside 1..5373484.
int32_t julian_day(int year, int month, int day);
struct YMD {
    int year = 0, month = 0, day = 0;
};
// The calendar date of day number j (j >= 1).
YMD calendar_date(int32_t j);
// 0 Sunday ... 6 Saturday.
inline int weekday(int32_t j) { return (j + 1) % 7; }

// DTOC: the date in `format` with the separator (`mark`, or the format's
// own when 0) and 2 or 4 digits of year; the empty date as the template
// with blanks for digits.
std::string date_text(int32_t j, DateFormat format, bool century, char mark);
std::string date_text(int32_t j);  // under the current settings
// CTOD under `format`: three numbers in the format's order; a year below
// 100 gets 1900 added; an impossible date gives 0.
int32_t parse_date(std::string_view s, DateFormat format);
int32_t parse_date(std::string_view s);  // under the current settings

}  // namespace tarnic::expr

namespace tarnic::expr {

// The date template of the current settings: "99%c99%c99", "9999%c99%c99"
// (year first, with century) or "99%c99%c9999", with the separator.
std::string date_template();
// The separator of the current settings (SET MARK, or the format's own).
char date_separator();
// DTOS: "%04d%02d%02d", eight blanks for the empty date.
std::string date_key(int32_t j);
// The day number of today from the host clock (its year in full).
int32_t today();

}  // namespace tarnic::expr
