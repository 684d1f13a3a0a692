// The aggregate commands: COUNT, SUM, AVERAGE and CALCULATE reduce the
// records of a scope of the current table to a few numbers, which are
// shown under SET TALK ON (a heading line of the items' texts, then the
// results) and stored TO memory variables or TO ARRAY.
//
// Every running sum is a double, so no total is bound by the width of the
// fields it adds up; a field that holds an overflow mark (asterisks) adds
// nothing. A plain field operand is read in place from the record bytes;
// over every record of a table that nothing hides, they are read straight
// from the file layer's cache without moving the area record by record.
#pragma once

namespace tarnic {
struct Module;
}

namespace tarnic::tables {

// Appends the aggregate verbs.
void add_aggregates(Module& m);

}  // namespace tarnic::tables
