// PACK [MEMO] [DBF], ZAP and FLUSH.
#pragma once

namespace tarnic {
struct Module;
}

namespace tarnic::tables {

// FLUSH: for every area in use, the update date, the current record, the
// count and end marker, then the table, memo and index files to the disk.
void flush_all_areas();
// The automatic flush, after commands: every time with SET AUTOSAVE ON,
// else once 5461 clock ticks (about five minutes) have passed since the
// last one.
void automatic_flush();

void add_pack(Module& m);

}  // namespace tarnic::tables
