#include "tables/records.h"

#include "language/module.h"
#include "tables/locking.h"

namespace tarnic::tables {

void add_records(Module& m) {
    add_locking(m);
}

}  // namespace tarnic::tables
