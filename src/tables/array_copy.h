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

// Appends the lines of COPY and APPEND that name an array.
void add_array_copy(Module& m);

}  // namespace tarnic::tables
