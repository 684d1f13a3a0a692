// The state of the indexes subsystem: each table's index list, each work
// area's controlling index, and the index formats that plug in. A part of
// the system's state (startup/system_state.h).
#pragma once
#include <memory>
#include <vector>

#include "indexes/index_file.h"
#include "platform/state.h"
#include "tables/table_file.h"
#include "tables/work_area.h"

namespace tarnic::indexes {

// Another index format: `accepts` tells from the header's first 1024
// bytes whether the file is its own; `make` gives the tree for a block.
struct IndexFormat {
    bool (*accepts)(const uint8_t* header) = nullptr;
    std::unique_ptr<IndexTree> (*make)(IndexBlock& b) = nullptr;
};

struct IndexesState;
void make_current(IndexesState* s);

struct IndexesState {
    platform::BecomeCurrent<IndexesState, &make_current> current{this};
    // Each table's open indexes, in list order (single-index files in the
    // order they were opened, then the tags of compound files).
    std::vector<std::unique_ptr<IndexBlock>> lists[tables::kMaxTables];
    // Each area's controlling index, nullptr for record order.
    IndexBlock* master[tables::kWorkAreaCount] = {};
    // The record numbers at which each area's last SEEK stopped (RECNO(0)).
    uint32_t near_record[tables::kWorkAreaCount] = {};
    // Formats other than the standard one; asked in order.
    std::vector<IndexFormat> formats;
    // The maker of a new compact index (INDEX ON ... COMPACT), when one is in.
    std::unique_ptr<IndexTree> (*make_compact)(IndexBlock& b) = nullptr;

    IndexesState() = default;
    IndexesState(const IndexesState&) = delete;
    IndexesState& operator=(const IndexesState&) = delete;
};

namespace detail {
extern IndexesState* g_indexes;
}
inline IndexesState& indexes_state() { return *detail::g_indexes; }
inline IndexesState* current_indexes_state() { return detail::g_indexes; }

}  // namespace tarnic::indexes
