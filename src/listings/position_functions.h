// The printer positions PROW() and PCOL() (ROW() and COL() of the output
// window are the window module's).
#pragma once
#include "expr/functions.h"

namespace tarnic::listings {

expr::FunctionList position_functions();

}  // namespace tarnic::listings
