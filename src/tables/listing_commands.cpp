// The listing verbs of the tables: DIR (and DIRECTORY), and the forms of
// DISPLAY and LIST that list files, a structure, the status, or records.
// DISPLAY MEMORY and LIST MEMORY are the program module's.
#include "language/clause_codes.h"
#include "language/clauses.h"
#include "language/errors.h"
#include "language/listing.h"
#include "language/module.h"
#include "language/verbs.h"
#include "tables/listings.h"
#include "tables/record_loop.h"
#include "tables/work_area.h"

namespace tarnic::tables {

namespace {

// Positions of the DISPLAY and LIST template, and of DIR's.
enum : std::size_t { kSubject = 0, kTo = 6, kNoConsole = 7, kIn = 8 };
enum : std::size_t { kDirDirectory = 0, kDirTo = 1 };

const uint8_t* end_of(const ClauseReader& r, std::size_t position) {
    return r.has(position) ? r.clause(position) + r.length(position) : nullptr;
}

// The lines whose subject is FILES, STRUCTURE, STATUS or HISTORY.
bool lists_a_subject(const uint8_t* line) {
    ClauseReader r(line);
    if (!r.has(kSubject)) return false;
    uint8_t s = r.clause(kSubject)[0];
    return s == clause::byte_of(clause::FILES) || s == clause::byte_of(clause::STRUCTURE) ||
           s == clause::byte_of(clause::STATUS) || s == clause::byte_of(clause::HISTORY) ||
           s == clause::byte_of(clause::USERS);
}

void subject_listing(const uint8_t* line) {
    ClauseReader r(line);
    const uint8_t subject = r.clause(kSubject)[0];
    // Accepted; a single-user system has nothing to list.
    if (subject == clause::byte_of(clause::HISTORY) || subject == clause::byte_of(clause::USERS)) return;
    const bool pausing = r.verb() == verb::DISPLAY;
    // IN selects the area for the listing, and the area selected before
    // is selected again however the listing ends.
    InClause in(r, kIn);
    interp::ListingOutput output(r.has(kTo) ? r.clause(kTo) : nullptr, end_of(r, kTo), r.has(kNoConsole));
    if (subject == clause::byte_of(clause::STRUCTURE)) structure_listing(current_area(), pausing);
    else if (subject == clause::byte_of(clause::STATUS)) status_listing(pausing);
    else directory_listing(r.clause(kSubject) + 1, end_of(r, kSubject), pausing);
    output.finish();
}

void dir(const uint8_t* line) {
    ClauseReader r(line);
    interp::ListingOutput output(r.has(kDirTo) ? r.clause(kDirTo) : nullptr, end_of(r, kDirTo));
    directory_listing(r.has(kDirDirectory) ? r.clause(kDirDirectory) : nullptr, end_of(r, kDirDirectory), true);
    output.finish();
}

}  // namespace

void add_listings(Module& m) {
    m.verbs.push_back({verb::DIR, dir});
    m.verbs.push_back({verb::DISPLAY, subject_listing, lists_a_subject});
    m.verbs.push_back({verb::LIST, subject_listing, lists_a_subject});
    m.verbs.push_back({verb::DISPLAY, record_listing});
    m.verbs.push_back({verb::LIST, record_listing});
}

}  // namespace tarnic::tables
