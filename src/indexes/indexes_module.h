// The indexes' module: INDEX ON, SET INDEX, SET ORDER, REINDEX, SEEK,
// FIND, the INDEX and ORDER clauses of USE, the functions KEY, ORDER, NDX
// and SEEK, and the hooks that put the indexes under the tables' moves
// and record changes.
#pragma once

namespace tarnic {
struct Module;
}

namespace tarnic::indexes {

const Module& indexes_module();

}  // namespace tarnic::indexes
