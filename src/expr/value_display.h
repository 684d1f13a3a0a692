// How values are shown by ?, ?? and the listings: the plain display, and
// the picture formatter in output mode (at most 2000 characters). The
// built-in functions install both; until then the built-in plain display
// below is used, and without a picture formatter a picture is ignored.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "expr/value.h"

namespace tarnic::expr {

struct ValueFormatter {
    std::function<std::string(const Value&)> plain;
    std::function<std::string(const Value&, std::string_view picture)> picture;
};
void set_value_formatter(ValueFormatter f);
const ValueFormatter& value_formatter();

// The built-in plain display: numbers right-aligned in their width with
// their decimals (asterisks when they do not fit), dates in the SET DATE
// form, logicals .T. and .F., strings as they are, "memo" for a memo.
std::string default_plain_display(const Value& v);

}  // namespace tarnic::expr
