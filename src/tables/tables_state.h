// The state of the tables subsystem (the file layer, the table
// descriptors, the work areas and relations), one part of the system's
// state (startup/system_state.h).
#pragma once
#include "platform/state.h"
#include "tables/fields.h"
#include "tables/file_table.h"
#include "tables/low_level_files.h"
#include "tables/records_state.h"
#include "tables/table_file.h"
#include "tables/work_area.h"
#include "tables/external_sort.h"
#include "tables/record_counter.h"
#include "tables/store_commands.h"

namespace tarnic::tables {

struct TablesState;
// Makes `s` the tables' current state (nullptr: none).
void make_current(TablesState* s);

struct TablesState {
    platform::BecomeCurrent<TablesState, &make_current> current{this};
    FileTable files;  // the file layer (file_layer.h)
    LowLevelFiles low_level;  // FOPEN and the other functions of files by number
    // The sorts in progress, and the progress line of record commands.
    SortState sort;
    RecordCounter record_counter;

    // Table files, work areas and fields (table_file.h, work_area.h,
    // fields.h).
    TableFiles table_files;
    MemoConversion memo_conversion;
    WorkAreaTable work_areas;
    FieldResolver field_resolver;
    bool numeric_overflow = false;  // a numeric store did not fit
    RecordsState records;           // filters, relations, skip lists (records_state.h)
    // The saved LOCATEs and the record entry of INSERT (store_commands.h).
    StoreState store;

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
