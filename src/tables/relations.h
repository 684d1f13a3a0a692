// Relations: SET RELATION ties the record of a child area to its parent's
// through an expression evaluated in the parent, and SET SKIP makes the
// parent's steps visit it once for every matching record of its listed
// children (one-to-many).
//
// Relations act only below the current area: selecting an area rebuilds
// the relation tree from it, giving every area reached the relation that
// feeds it (WorkArea::relation) and every other area none. Repositioning
// is lazy: a move of an area marks the areas below it stale, and a stale
// child is repositioned when it is next used (a field of it is read, a
// command or function works on it, it is selected). Without an index the
// child is positioned by record number; keyed lookups go through the
// index files' hooks (records_index_hooks()).
#pragma once
#include <cstdint>

#include "tables/records_state.h"

namespace tarnic {
struct Module;
}

namespace tarnic::tables {

// A move of `area` makes the areas below it stale.
inline void note_moved(int area) {
    RecordsState& r = records_state();
    r.stale |= r.below[area];
}
// Before `area` is used: repositions it when it is stale.
void reposition_child(int area);
inline void reposition_if_stale(int area) {
    if (records_state().stale >> area & 1) reposition_child(area);
}
// Repositions every stale area (before another area is selected).
void reposition_stale_areas();
// Rebuilds the relation tree from the current area; an area no longer
// below it is no longer stale. False when an area is reached twice; the first relation that
// reaches it then feeds it.
bool recompute_relation_tree();
// An area closes: its relations, its place in skip lists and its filter go.
void forget_area(int area);

// True while `area` steps one-to-many: it has a skip list and is not
// itself a child.
bool one_to_many(int area);
// One step of `area` in direction `dir` (1 or -1) taken by a listed child
// when one can move to another record of the same key: true when a child
// moved, so that the parent stays; false when the parent must move (its
// children then land on their first matching record, or their last one
// after a step back).
bool one_to_many_step(int area, int dir);

// SET RELATION, SET SKIP, RELATION() and TARGET().
void add_relations(Module& m);

}  // namespace tarnic::tables
