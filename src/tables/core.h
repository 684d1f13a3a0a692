// The table files, work areas and fields part of the tables' module: USE,
// SELECT, GO, SKIP, APPEND BLANK, DELETE, RECALL and REPLACE, the
// functions of tables and work areas (RECNO, RECCOUNT, EOF, ALIAS ...),
// the field layer of name resolution and the work areas of SCAN.
#pragma once
#include <cstddef>

namespace tarnic {
struct Module;
class ClauseReader;
}  // namespace tarnic

namespace tarnic::tables {

// Appends the verbs, functions, resolver and work areas of this part.
void add_core(Module& m);

// REPLACE's list (the clause at `position` of `r`: field WITH value
// [ADDITIVE], ...) stored into the current record of each field's area,
// and each such record written. The record loop of the scoped forms
// calls it once per record.
void replace_current(const ClauseReader& r, std::size_t position);

}  // namespace tarnic::tables
