/*
 * Keeps the pointer behind tables_state(), null until make_current() sets it.
 */
#include "tables/tables_state.h"

namespace tarnic::tables {

namespace detail {
TablesState* g_tables = nullptr;
}

void make_current(TablesState* s) { detail::g_tables = s; }

}  // namespace tarnic::tables
