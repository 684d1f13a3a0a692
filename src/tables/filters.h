// Filters: SET FILTER TO keeps a compiled logical expression with a work
// area, and visible() asks it of every record a move may stop on. An error
// while the filter runs removes it from the area before the error goes on.
#pragma once
#include <string>

#include "tables/records_state.h"

namespace tarnic {
struct Module;
}

namespace tarnic::tables {

inline bool has_filter(int area) { return records_state().filter_length[area] != 0; }
// True when the area has no filter or its filter is true on the current
// record (evaluated with the area's fields).
bool filter_passes(int area);
void clear_filter(int area);
// The filter as text ("" when none).
std::string filter_text(int area);

// SET FILTER TO [expression] and FILTER([area]).
void add_filters(Module& m);

}  // namespace tarnic::tables
