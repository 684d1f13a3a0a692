// The state of the tables subsystem (the file layer, the table
// descriptors, the work areas and relations), one part of the system's
// state (startup/system_state.h).
#pragma once
#include "platform/state.h"
#include "tables/file_table.h"

namespace tarnic::tables {

struct TablesState;
// Makes `s` the tables' current state (nullptr: none).
void make_current(TablesState* s);

struct TablesState {
    platform::BecomeCurrent<TablesState, &make_current> current{this};
    FileTable files;  // the file layer (file_layer.h)

    TablesState() = default;
    TablesState(const TablesState&) = delete;
    TablesState& operator=(const TablesState&) = delete;
};

namespace detail {
extern TablesState* g_tables;
}
inline TablesState& tables_state() { return *detail::g_tables; }
inline TablesState* current_tables_state() { return detail::g_tables; }

}  // namespace tarnic::tables
