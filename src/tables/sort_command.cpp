#include "tables/sort_command.h"

#include "language/module.h"
#include "tables/external_sort.h"

namespace tarnic::tables {

void add_sort(Module& m) {
    // The report of an error frees every temporary block: the blocks of the
    // sorts it abandons go first, so that the sorts do not free them again
    // as they unwind.
    auto before = std::move(m.after_error);
    m.after_error = [before] {
        if (before) before();
        release_sort_blocks();
    };
}

}  // namespace tarnic::tables
