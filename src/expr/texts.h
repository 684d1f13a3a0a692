// Texts of the resource container as the expression side uses them: month
// and weekday names, the words of pictures and SET(). They are fetched by
// group and index through one source, the container by default; tests put
// a source over the message files in its place.
#pragma once
#include <functional>
#include <string>

namespace tarnic::expr {

using TextSource = std::function<std::string(unsigned group, unsigned index)>;
// Installs a source (an empty one: the resource container again).
void set_text_source(TextSource source);
std::string text(unsigned group, unsigned index);

// Indexes of the texts used here.
namespace txt {
constexpr unsigned kMonthFirst = 17;    // group 0: January .. December
constexpr unsigned kWeekdayFirst = 29;  // group 0: Sunday .. Saturday
constexpr unsigned kNationalUpper = 53, kNationalLower = 54;  // group 0
constexpr unsigned kMemo = 49, kDebit = 78, kCredit = 79, kLogicalTemplate = 80;  // group 8
constexpr unsigned kYes = 81, kNo = 82, kTrue = 83, kFalse = 84, kPict = 165;     // group 8
constexpr unsigned kDateNameFirst = 71;  // group 8: AMERICAN .. GERMAN; 92..96 the rest
// Group 18: the words that SET() returns.
constexpr unsigned kOn = 0, kOff = 1, kLeft = 2, kRight = 3, kPrinterWord = 4, kScreenWord = 5,
                   kValueWord = 6, kReferenceWord = 7;
}  // namespace txt

std::string month_name(int month);      // 1..12
std::string weekday_name(int weekday);  // 0 Sunday .. 6
// The name of SET DATE format `code` (0..10).
std::string date_format_name(int code);

}  // namespace tarnic::expr
