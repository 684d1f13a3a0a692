/*
 * Turns a value into plain text according to its type and keeps the replaceable formatter in the
 * language state. Numbers are set to the right in their own width, while strings come out as they
 * are and memos as a fixed word.
 */
#include "expr/value_display.h"

#include <cstdio>

#include "expr/dates.h"
#include "language/language_state.h"

namespace tarnic::expr {

namespace {
}

void set_value_formatter(ValueFormatter f) { language_state().value_formatter = std::move(f); }

const ValueFormatter& value_formatter() { return language_state().value_formatter; }

std::string default_plain_display(const Value& v) {
    using T = Type;
    switch (v.type()) {
        case T::I: {
            std::string s = std::to_string(v.int_value());
            int w = v.width();
            // A number wider than its field shows as stars: 12345 in width 4 gives "****".
            if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
            return std::string(static_cast<std::size_t>(w - static_cast<int>(s.size())), ' ') + s;
        }
        case T::N: {
            char buf[400];
            std::snprintf(buf, sizeof buf, "%.*f", v.decimals(), v.real());
            std::string s = buf;
            // Rounding can leave a minus before nothing but zeros: -0.004 with 2 decimals prints
            // as "-0.00" and becomes "0.00".
            if (s == "-0" || (s.size() > 1 && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos))
                s.erase(0, 1);
            int w = v.width();
            if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
            return std::string(static_cast<std::size_t>(w - static_cast<int>(s.size())), ' ') + s;
        }
        case T::D: return date_text(static_cast<int32_t>(v.day()));
        case T::L: return v.truth() ? ".T." : ".F.";
        case T::C: case T::H: return std::string(v.text());
        case T::M: return "memo";
        default: return std::string();
    }
}

}  // namespace tarnic::expr
