// The functions that report the running program: PROGRAM, LINENO,
// PARAMETERS and SYS(n), and the failing line that MESSAGE(1) shows. The
// rules are written down in docs/functions.md.
#pragma once
#include <string>

#include "expr/functions.h"
#include "language/programs.h"

namespace tarnic::interp {

expr::FunctionList program_functions();

// Notes where the error being reported struck while a program ran (run
// while the error is reported, before an ON ERROR routine).
void note_failing_line();
// The source text of the line that failed when the last error was
// reported while a program ran ("" when unknown): MESSAGE(1).
std::string failing_line_source();
// The program file and physical line of that line, the way compilers give
// a position: "TEST.PRG(2)"; "" when no program ran or the line is unknown.
std::string failing_line_position();
// Where the last error reported while a program ran struck; a part of the
// language layer's state (language/language_state.h).
struct FailingLine {
    prog::ProgramPtr program;
    int procedure = -1;
    uint32_t offset = 0;
};

}  // namespace tarnic::interp
