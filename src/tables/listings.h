// The listings of the tables' module: DIR, DISPLAY and LIST of FILES,
// STRUCTURE and STATUS, and of records.
#pragma once
#include <cstdint>

namespace tarnic {
struct Module;
}

namespace tarnic::tables {

// Appends the listing verbs to the tables' module.
void add_listings(Module& m);

// The directory listing of a directory clause ([ON drive] [LIKE
// skeleton], or nullptr for none): the tables of a pattern without an
// extension, else the files. `pausing` waits after each screenful.
void directory_listing(const uint8_t* clause, const uint8_t* end, bool pausing);


// The structure of the table in work area `area` ("No database is in
// USE." when it has none).
void structure_listing(int area, bool pausing);

// The status of the system: open tables, files, settings, handlers.
void status_listing(bool pausing);

// DISPLAY and LIST of records: the lines that name no subject.
void record_listing(const uint8_t* line);

}  // namespace tarnic::tables
