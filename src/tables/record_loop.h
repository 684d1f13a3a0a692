// The record loop: the one walk over records of every command that takes
// a scope and FOR and WHILE conditions (DELETE, RECALL, REPLACE, the
// listings, the aggregates, SORT, SCAN ... ENDSCAN).
//
//     RecordLoop loop(area, ScopeClauses::read(r, 1, 2, 3));
//     for (bool more = loop.scope_begin(ScopeDefault::Current); more; more = loop.scope_next())
//         ... the current record of `area` is in scope and passes FOR ...
//
// The scopes: ALL starts at the top and has no limit; NEXT n takes n
// records from the current one; RECORD n goes to record n and takes only
// it; REST goes from the current record to the end. Without a scope
// clause a FOR clause means ALL and a WHILE clause REST; otherwise the
// command's default applies (Current: the current record alone, unless at
// end of file). Each step takes the next visible record (SET DELETED, the
// filter, one-to-many relations: skip() decides) and counts it against
// NEXT n; the loop ends at end of file, when NEXT n is used up or when
// WHILE is false (the area stays on that record); a record on which FOR
// is false is passed over. FOR and WHILE must be logical ("For/while need
// logical expressions."). Escape is polled while SET ESCAPE is ON.
//
// The loop keeps no pointer into a record and allocates nothing per
// record; the body may move the area (the next step starts from where it
// stands).
#pragma once
#include <cstddef>
#include <cstdint>

#include "language/clauses.h"
#include "language/work_areas.h"

namespace tarnic::tables {

enum class ScopeDefault : uint8_t { All, Rest, Current };

// A command's scope clauses as compiled, each nullptr when absent: the
// scope clause from its first byte (ALL, REST, NEXT expr, RECORD expr),
// the FOR and WHILE conditions from their expression code (FC ... FD).
struct ScopeClauses {
    const uint8_t* scope = nullptr;
    const uint8_t* for_code = nullptr;
    const uint8_t* while_code = nullptr;
    // From the positions of a line's clauses (a position of -1: none).
    static ScopeClauses read(const ClauseReader& r, int scope, int for_position, int while_position);
};

class RecordLoop {
public:
    RecordLoop(int area, const ScopeClauses& clauses);
    // Positions on the first record of the scope; false when there is none.
    bool scope_begin(ScopeDefault default_scope);
    // Moves on to the next record of the scope; false at the end.
    bool scope_next();
    // The records NEXT n has still to take (-1: no limit), for a loop that
    // goes on in another call (SCAN ... ENDSCAN).
    int64_t remaining() const { return remaining_; }
    void resume(int64_t remaining) { remaining_ = remaining; }

private:
    // Takes the current record or the first one after it that the
    // conditions let through.
    bool settle();
    bool holds(const uint8_t* code, std::size_t length);

    int area_;
    ScopeClauses clauses_;
    std::size_t for_length_ = 0, while_length_ = 0;
    int64_t remaining_ = -1;
    uint32_t polls_ = 0;
};

// Escape with SET ESCAPE ON interrupts: looked at once a clock tick, by
// every loop over records.
void poll_escape();

// The IN clause of a command: the area it designates is selected for the
// command, and the area selected before is selected again at the end of
// the scope, also after an error.
class InClause {
public:
    // The clause at `position` of the line (none: nothing changes).
    InClause(const ClauseReader& r, std::size_t position);
    ~InClause() noexcept(false);
    InClause(const InClause&) = delete;
    InClause& operator=(const InClause&) = delete;

private:
    int saved_ = -1;
};

}  // namespace tarnic::tables
