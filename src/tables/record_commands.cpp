// The record loop's commands: SCAN, and the scoped forms of DELETE, RECALL
// and REPLACE.
#include <optional>
#include <string>

#include "language/errors.h"
#include "language/work_areas.h"
#include "startup/resources.h"
#include "startup/settings.h"
#include "tables/core.h"
#include "tables/record_counter.h"
#include "tables/record_loop.h"
#include "tables/records.h"
#include "tables/records_texts.h"
#include "tables/tables_state.h"
#include "tables/work_area.h"

namespace tarnic::tables {

bool scan_first(ScanState& scan) {
    RecordLoop loop(current_area(), {scan.scope, scan.for_code, scan.while_code});
    const bool more = loop.scope_begin(ScopeDefault::All);
    scan.remaining = loop.remaining();
    return more;
}

bool scan_next(ScanState& scan) {
    RecordLoop loop(current_area(), {scan.scope, scan.for_code, scan.while_code});
    loop.resume(scan.remaining);
    const bool more = loop.scope_next();
    scan.remaining = loop.remaining();
    return more;
}

namespace {

// SET DELETED as OFF for the scope of a RECALL, so that deleted records
// are reached.
class DeletedShown {
public:
    DeletedShown() : saved_(settings().deleted) { settings().deleted = false; }
    ~DeletedShown() { settings().deleted = saved_; }

private:
    bool saved_;
};

}  // namespace

void change_deletion_in_scope(const ClauseReader& r, bool deleted) {
    const int n = current_area();
    WorkArea& a = current_table_area();
    if (table_of(a).read_only) raise_error(err::READ_ONLY_FILE);
    const uint8_t flag = deleted ? '*' : ' ';
    std::optional<DeletedShown> shown;
    if (!deleted) shown.emplace();
    RecordCounter& counter = record_counter();
    counter.show(message_text(deleted ? kMsgRecordsDeleted : kMsgRecordsRecalled));
    RecordLoop loop(n, ScopeClauses::read(r, 1, 2, 3));
    for (bool more = loop.scope_begin(ScopeDefault::Current); more; more = loop.scope_next()) {
        if (a.record[0] == flag) continue;
        set_deletion(n, deleted);
        counter.tick();
    }
    counter.finish();
}

void replace_in_scope(const ClauseReader& r) {
    const int n = current_area();
    WorkArea& a = current_table_area();
    if (table_of(a).read_only) raise_error(err::READ_ONLY_FILE);
    tables_state().numeric_overflow = false;
    const ScopeClauses scope = ScopeClauses::read(r, 2, 3, 4);
    // The progress line is that of a walk over records: the current record
    // alone shows none.
    const bool walks = scope.scope || scope.for_code || scope.while_code;
    RecordCounter& counter = record_counter();
    if (walks) counter.show(message_text(kMsgReplacements));
    RecordLoop loop(n, scope);
    for (bool more = loop.scope_begin(ScopeDefault::Current); more; more = loop.scope_next()) {
        replace_current(r, 0);
        if (walks) counter.tick();
    }
    if (walks) counter.finish();
    if (tables_state().numeric_overflow) raise_error(err::NUMERIC_OVERFLOW);
}

}  // namespace tarnic::tables
