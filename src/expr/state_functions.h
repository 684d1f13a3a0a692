// The functions that report the state of the running system: the program
// (PROGRAM, LINENO, PARAMETERS), the keyboard (INKEY, LASTKEY, CHRSAW,
// INSMODE, CAPSLOCK, NUMLOCK, FKLABEL, FKMAX), the printer positions (PROW,
// PCOL), the array functions (ALEN ... ADIR) and SYS(n). The rules are
// written down in docs/functions.md.
#pragma once
#include <functional>
#include <string>

namespace tarnic {
struct Module;
}

namespace tarnic::expr {

const Module& state_functions_module();
// Installs that module alone (tests).
void install_state_functions();

// The insert mode that INSMODE() reports and sets; editors read it.
bool insert_mode();
void set_insert_mode(bool on);

// The source text of the line that failed when the last error was
// reported while a program ran ("" when unknown): MESSAGE(1).
std::string failing_line_source();

// The printer's line counter for PROW(), set by the print streams; PROW()
// is 0 while none is set.
std::function<int()>& printer_row_hook();

// The number of programmable function keys and the label of key n
// (0 .. count - 1): F1 to F12, then SHIFT+, CTRL+ and ALT+ F1 to F12.
int function_key_count();
std::string function_key_label_of(int n);

}  // namespace tarnic::expr
