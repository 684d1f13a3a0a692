// The sort part of the tables' module: the SORT command, and the clean-up
// of the external sort while an error is reported.
#pragma once

namespace tarnic {
struct Module;
}

namespace tarnic::tables {

// Appends the verbs and steps of the sort part.
void add_sort(Module& m);

}  // namespace tarnic::tables
