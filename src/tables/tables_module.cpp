/*
 * Builds the Module of the tables subsystem on the first call of tables_module(): one new object
 * is passed through the add functions in the order written, and each fills in its own part. Later
 * calls return a reference to the same constant object.
 */
#include "tables/tables_module.h"

#include "tables/aggregates.h"
#include "tables/array_copy.h"
#include "tables/table_copy.h"
#include "tables/core.h"
#include "tables/file_commands.h"
#include "tables/file_layer.h"
#include "tables/listings.h"
#include "tables/low_level_files.h"
#include "tables/memo_fields.h"
#include "tables/records.h"
#include "tables/sort_command.h"
#include "tables/store_commands.h"
#include "tables/text_merge.h"

namespace tarnic::tables {

const Module& tables_module() {
    static const Module m = [] {
        Module m;
        m.name = "tables";
        add_files(m);
        add_core(m);
        add_records(m);
        add_listings(m);
        add_sort(m);
        add_memo(m);
        add_store(m);
        add_aggregates(m);
        add_array_copy(m);
        add_low_level_files(m);
        add_text_merge(m);
        add_file_commands(m);
        add_table_copy(m);
        return m;
    }();
    return m;
}

}  // namespace tarnic::tables
