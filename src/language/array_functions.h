// The array functions, through the public interface of the memory
// variables: ALEN, AELEMENT, ASUBSCRIPT, ACOPY, ADEL, AINS, ASCAN, ASORT
// and ADIR (docs/functions.md).
#pragma once
#include "expr/functions.h"

namespace tarnic::vars {

expr::FunctionList array_functions();

}  // namespace tarnic::vars
