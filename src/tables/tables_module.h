// The tables' module: the verbs, functions, SET keywords, field names and
// work areas of the tables subsystem.
#pragma once
#include "language/module.h"

namespace tarnic::tables {

const Module& tables_module();

}  // namespace tarnic::tables
