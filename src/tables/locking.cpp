#include "tables/locking.h"

#include "language/clauses.h"
#include "language/module.h"
#include "language/verbs.h"

namespace tarnic::tables {

void add_locking(Module& m) {
    // RLOCK([records, area]), LOCK([records, area]), FLOCK([area]): the
    // arguments are evaluated by the caller and there is nothing to lock.
    for (const char* name : {"RLOCK", "LOCK", "FLOCK"})
        m.functions.add(name, [](expr::CallArgs& a) { a.result().set_logical(true); });
    Module::Verb unlock{verb::UNLOCK, [](const uint8_t*) {}};
    VerbTemplate syntax;
    syntax.clauses = make_template({kClauseFlagAll});
    unlock.syntax = syntax;
    m.verbs.push_back(unlock);
}

}  // namespace tarnic::tables
