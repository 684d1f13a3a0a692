#include "tables/records.h"

#include "language/module.h"
#include "tables/filters.h"
#include "tables/locking.h"
#include "tables/pack.h"
#include "tables/relations.h"
#include "tables/structure_tables.h"

namespace tarnic::tables {

void add_records(Module& m) {
    add_filters(m);
    add_relations(m);
    add_pack(m);
    add_structure_tables(m);
    add_locking(m);
}

}  // namespace tarnic::tables
