/*
 * Looks up month, weekday and date format names by group and index through text(), which asks the
 * source held in the language state or, when that is empty, the message texts. Numbers out of
 * range give an empty string without a lookup.
 */
#include "expr/texts.h"

#include "language/language_state.h"
#include "startup/resources.h"

namespace tarnic::expr {
namespace {
TextSource& source() { return language_state().text_source; }
}  // namespace

void set_text_source(TextSource s) { source() = std::move(s); }

std::string text(unsigned group, unsigned index) {
    if (source()) return source()(group, index);
    return message_text(msg_id(group, index));
}

std::string month_name(int month) {
    if (month < 1 || month > 12) return std::string();
    return text(0, txt::kMonthFirst + unsigned(month - 1));
}

std::string weekday_name(int weekday) {
    if (weekday < 0 || weekday > 6) return std::string();
    return text(0, txt::kWeekdayFirst + unsigned(weekday));
}

std::string date_format_name(int code) {
    // The indexes are not contiguous: code 5 is 76, code 6 is 92.
    static const unsigned kIndex[11] = {71, 72, 73, 74, 75, 76, 92, 93, 94, 95, 96};
    if (code < 0 || code > 10) return std::string();
    return text(8, kIndex[code]);
}

}  // namespace tarnic::expr
