// LOCATE and CONTINUE: the search for the next record that meets a
// condition, resumed where the last search of the area stopped.
#include "language/clauses.h"
#include "language/error_numbers.h"
#include "language/errors.h"
#include "language/interpreter.h"
#include "language/module.h"
#include "language/verbs.h"
#include "listings/output.h"
#include "startup/format.h"
#include "startup/resources.h"
#include "startup/settings.h"
#include "tables/record_loop.h"
#include "tables/store_commands.h"
#include "tables/work_area.h"

namespace tarnic::tables {

namespace {

constexpr MessageId kLocatedRecord = msg_id(27, 92);  // "\nRecord = %ld"
constexpr MessageId kEndOfLocate = msg_id(27, 93);    // "\nEnd of Locate scope."
constexpr std::size_t kMaxLocateClause = 200;

// LOCATE's positions: optimisation, scope, FOR, WHILE.
ScopeClauses scope_of(const ClauseReader& r) { return ScopeClauses::read(r, 1, 2, 3); }

void report(int n, bool found) {
    WorkArea& a = area(n);
    a.found = found;
    if (!settings().talk) return;
    if (found)
        listings::output_write(format_message(message_text(kLocatedRecord), {long(a.recno)}));
    else
        listings::output_write(message_text(kEndOfLocate));
}

// LOCATE [scope] [FOR cond] [WHILE cond]: the scope is ALL unless given.
void locate_verb(const uint8_t* line) {
    const int n = current_area();
    current_table_area();
    const ClauseReader& r = interp::interpreter().reader(line);
    // The verb byte and the end byte are not the clause's.
    if (r.line_length() - 2 > kMaxLocateClause) raise_error(err::LINE_TOO_LONG);
    // The loop reads its own copy, so that a LOCATE run by the condition
    // itself cannot pull the clauses from under it.
    const std::string copy(reinterpret_cast<const char*>(line), r.line_length());
    store_state().locates[n] = SavedLocate{copy, -1};
    const ClauseReader kept(reinterpret_cast<const uint8_t*>(copy.data()));
    RecordLoop loop(n, scope_of(kept));
    const bool found = loop.scope_begin(ScopeDefault::All);
    SavedLocate& saved = store_state().locates[n];
    if (saved.line == copy) saved.remaining = loop.remaining();
    report(n, found);
}

// CONTINUE: the area's LOCATE from the record after the current one.
void continue_verb(const uint8_t*) {
    const int n = current_area();
    current_table_area();
    const SavedLocate start = store_state().locates[n];
    if (start.line.empty()) raise_error(err::CONTINUE_WITHOUT_LOCATE);
    const ClauseReader kept(reinterpret_cast<const uint8_t*>(start.line.data()));
    RecordLoop loop(n, scope_of(kept));
    loop.resume(start.remaining);
    const bool found = loop.scope_next();
    SavedLocate& saved = store_state().locates[n];
    if (saved.line == start.line) saved.remaining = loop.remaining();
    report(n, found);
}

}  // namespace

void add_locate(Module& m) {
    m.verbs.push_back({verb::LOCATE, locate_verb});
    m.verbs.push_back({verb::CONTINUE, continue_verb});
}

}  // namespace tarnic::tables
