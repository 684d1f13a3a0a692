// The record commands built on the field store: SCATTER and GATHER between
// a record and memory variables or an array, INSERT with its ripple of the
// records after it, COPY MEMO and APPEND MEMO between a memo field and a
// file, and the search pair LOCATE and CONTINUE.
#pragma once
#include <cstdint>
#include <string>

#include "tables/work_area.h"

namespace tarnic {
struct Module;
}

namespace tarnic::tables {

// A LOCATE kept for CONTINUE: the compiled line (its scope, FOR and WHILE)
// and the records its NEXT n still takes.
struct SavedLocate {
    std::string line;        // empty: no LOCATE in the area
    int64_t remaining = -1;  // -1: no limit
};

// The part of the tables' state that these commands keep.
struct StoreState {
    SavedLocate locates[kWorkAreaCount];
    // The record entry screen of INSERT without BLANK, lent by the editing
    // windows: the user fills the current record of `area` (without
    // writing it); false when the entry was cancelled. Until it is lent,
    // INSERT without BLANK is "Feature not available.".
    bool (*record_entry)(int area) = nullptr;
};

StoreState& store_state();

// The area's LOCATE is forgotten (the area closes).
void forget_locate(int area);

// Appends SCATTER, GATHER, INSERT, COPY MEMO, APPEND MEMO, LOCATE and
// CONTINUE.
void add_store(Module& m);
// LOCATE and CONTINUE (locate.cpp).
void add_locate(Module& m);

}  // namespace tarnic::tables
