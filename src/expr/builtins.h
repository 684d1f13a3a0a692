// The built-in functions: registers the handler of every function that
// this library implements (see docs/functions.md). Functions that belong
// to parts not built yet stay without a handler and raise "Feature not
// available." when called.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnic {
struct Module;
}

namespace tarnic::expr {

struct FunctionList;

// The module of these functions; it also sets the plain display and
// picture formatter of the ? item writer.
const Module& builtins_module();
// Installs that module alone (tests).
void install_builtin_functions();

// The functions of one subject each, added to the module's list.
void add_string_functions(FunctionList& fns);      // string_functions.cpp
void add_conversion_functions(FunctionList& fns);  // conversion_functions.cpp
void add_number_functions(FunctionList& fns);      // number_functions.cpp
void add_comparison_functions(FunctionList& fns);  // comparison_functions.cpp
void add_date_functions(FunctionList& fns);        // date_functions.cpp
void add_expression_functions(FunctionList& fns);  // expression_functions.cpp

// SOUNDEX and DIFFERENCE, for the index keys that use them too.
std::string soundex(std::string_view s);
int difference(std::string_view a, std::string_view b);
// GOMONTH of a day number; 0 when the target lies outside 1753..9999.
int32_t add_months(int32_t day, int32_t months);
// LIKE with "*" and "?" (SQL: "%" and "_" and an escape).
bool like_match(std::string_view pattern, std::string_view s);
// ROUND of a number to p places (p already truncated and limited).
double round_places(double x, int decimals_of_x, int p);

}  // namespace tarnic::expr
