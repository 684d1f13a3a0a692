// The records part of the tables' module: deleted records and filters,
// relations and one-to-many skipping, the record loop of every command that
// walks records, PACK, ZAP and FLUSH, the structure tables and the
// statements of shared use.
#pragma once
#include <cstddef>

namespace tarnic {
struct Module;
class ClauseReader;
struct ScanState;
}  // namespace tarnic

namespace tarnic::tables {

// Appends the verbs, functions and SET keywords of the records part.
void add_records(Module& m);

// SCAN ... ENDSCAN over the record loop, in the current area.
bool scan_first(ScanState& scan);
bool scan_next(ScanState& scan);

// The scoped forms of DELETE and RECALL (positions: 1 scope, 2 FOR,
// 3 WHILE) and of REPLACE (0 the list, 2 scope, 3 FOR, 4 WHILE), over the
// current area.
void change_deletion_in_scope(const ClauseReader& r, bool deleted);
void replace_in_scope(const ClauseReader& r);

}  // namespace tarnic::tables
