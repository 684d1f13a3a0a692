// The indexes of the open tables: the index list of each table, the
// controlling index of each work area, the keys of records, and the upkeep
// of every index when records change.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "expr/value.h"
#include "indexes/index_file.h"

namespace tarnic::indexes {

// The table's index list, by descriptor.
std::vector<std::unique_ptr<IndexBlock>>& index_list(int descriptor);
// The controlling index of an area in use, nullptr for record order.
IndexBlock* master_of(int area);
void set_master(int area, IndexBlock* b);

// The key of the current record of `area` under `b` (key-length bytes):
// an evaluation error is shown and gives an all-blank key.
void key_of_record(int area, IndexBlock& b, uint8_t* out);

// Compiles the key and FOR texts of `b` against the table of `area`,
// checks their sizes, finds the key's type (and, unless `keep_length`, its
// length) from the current record. Expressions read from a file header
// (`from_header`) may call neither user-defined functions nor functions
// that change files.
void compile_block(int area, IndexBlock& b, bool from_header, bool keep_length);

// Opens the index file `name` (its extension decides nothing: the header
// tells the format) for the table of `area` and enters it in the list.
IndexBlock& index_attach(int area, const std::string& name);
// Creates a new, empty index file for `b` (key and FOR texts filled,
// compiled), attaches it and returns it.
IndexBlock& index_create(int area, std::unique_ptr<IndexBlock> b, bool compact);
// Fills a new empty index from the records; false when ESC stopped it.
bool index_build(int area, IndexBlock& b);
// Closes the indexes of the table in `area` (all of them, or all but the
// structural compound file's tags).
void close_indexes_of(int descriptor, bool keep_structural);

// What the work areas call (tables/work_area.h IndexHooks).
void save_old_keys(int area);
void index_update(int area);

// SEEK: the key of `v` sought in the controlling index of `area`.
// Returns FOUND.
bool seek_value(int area, const expr::Value& v, bool last = false);

// Enters the hooks into the tables (work areas, relations, PACK).
void install_hooks();

}  // namespace tarnic::indexes
