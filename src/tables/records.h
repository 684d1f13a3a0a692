// The records part of the tables' module: deleted records and filters,
// relations and one-to-many skipping, the record loop of every command that
// walks records, PACK, ZAP and FLUSH, the structure tables and the
// statements of shared use.
#pragma once

namespace tarnic {
struct Module;
}

namespace tarnic::tables {

// Appends the verbs, functions and SET keywords of the records part.
void add_records(Module& m);

}  // namespace tarnic::tables
