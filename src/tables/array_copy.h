// Copies between the current table and a memory-variable array: COPY TO
// ARRAY fills an existing array with field values of the records of a
// scope, and APPEND FROM ARRAY adds a record for each row of one.
//
// The array's shape decides the copy: a two-dimensional array holds one
// record a row and one field a column, a one-dimensional array the fields
// of one record. The fields are those of the FIELDS list, or all of the
// table's, memo and picture fields passed over.
#pragma once

namespace tarnic {
struct Module;
}

namespace tarnic::tables {

// The record just appended in area n is taken back before it was ever
// written: the count and the table's change marks are as they were before
// it (`modified`, `count_changed`), and no index saw it.
void discard_appended(int n, bool modified, bool count_changed);

// Appends the lines of COPY and APPEND that name an array.
void add_array_copy(Module& m);

}  // namespace tarnic::tables
