// The keyboard functions: INKEY, LASTKEY, CHRSAW, INSMODE, CAPSLOCK,
// NUMLOCK, FKMAX and FKLABEL (docs/functions.md).
#pragma once
#include <string>

#include "expr/functions.h"

namespace tarnic::interp {

expr::FunctionList keyboard_functions();

// The insert mode that INSMODE() reports and sets; editors read it.
bool insert_mode();
void set_insert_mode(bool on);

// The number of programmable function keys and the label of key n
// (0 .. count - 1): F1 to F12, then SHIFT+, CTRL+ and ALT+ F1 to F12.
int function_key_count();
std::string function_key_label_of(int n);

}  // namespace tarnic::interp
