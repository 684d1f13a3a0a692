// Memo fields in the work areas: the values that reading a memo or picture
// field gives, the store of text into one, the dBASE IV conversion when a
// table opens, PACK MEMO of a work area, and the memo field forms of SAVE
// and RESTORE (memory variables and windows).
#pragma once
#include <string>
#include <string_view>

#include "expr/value.h"
#include "tables/memo.h"
#include "tables/memo_maintenance.h"
#include "tables/table_file.h"
#include "tables/work_area.h"

namespace tarnic {
struct Module;
}

namespace tarnic::tables {

// The memo file of an open table, and what the whole-file work needs.
MemoFile memo_file_of(const TableDescriptor& t);
MemoTable memo_table_of(const TableDescriptor& t);

// The value of a memo or picture field of the current record (type M, or P
// for a picture): "MEMO file is missing/invalid." for a reference in a
// table without a memo file.
void memo_field_value(const WorkArea& a, const FieldEntry& f, expr::Value& out);
// Stores a string (or the data of another memo or picture) into memo or
// picture field `field` (0-based) of the current record of `area`; with
// `additive` the text goes after the field's own. The record is marked
// changed.
void memo_field_store(int area, int field, const expr::Value& v, bool additive);

// memo_convert_dbase4() for the table of descriptor `descriptor`: its memo
// file number, block size and form follow the converted file.
void memo_convert_descriptor(int descriptor);
// PACK MEMO of the table in `area`: the current record is written first and
// read again after. False when ESC stopped it.
bool memo_pack_area(int area);

// Appends PACK MEMO and installs the memo services the other modules wait
// for (the conversion of the table opener, SAVE and RESTORE ... MEMO).
void add_memo(Module& m);

}  // namespace tarnic::tables
