// The work on a whole memo file: converting the dBASE IV form into the
// native one when its table is opened, and PACK MEMO, which moves the
// memos down over the dead space that rewrites leave.
//
// Both walk the memo references of every record straight in the table
// file; the work-area side writes the current record back before and
// reads it again after.
#pragma once
#include <cstdint>
#include <vector>

#include "tables/memo.h"

namespace tarnic::tables {

// What the memo work needs of an open table.
struct MemoTable {
    struct Field {
        int number = 0;             // 1-based field number
        uint32_t displacement = 0;  // within the record (1 for the first field)
        char type = 'M';            // M or P
    };
    int dbf = -1;  // the table file
    uint32_t header_length = 0;
    uint32_t record_length = 0;
    uint32_t record_count = 0;
    std::vector<Field> memo_fields;
    MemoFile memo;
};

// Converts the memo file of a dBASE IV table (version 8B, its DBT file open
// in `t.memo`): the DBT file becomes the table's TQT file with a native
// header, every dBASE IV block header of an M field becomes a native one,
// and the table's version byte becomes F5. The next free block is the
// first one after the file's end, so the partly used last block is never
// written over. "MEMO file is missing/invalid." when the file's block size
// is outside 32 to 16384 (0 among them) or the moved file cannot be
// opened; `t.memo` then holds the file still open, or -1.
void memo_convert_dbase4(MemoTable& t);

// PACK MEMO over the table file: the memos are moved down over the dead
// space, the references in the records follow, the header's next free
// block becomes the end of the last memo and the file is cut (or filled
// with zeros) to that block. Two references to overlapping blocks, or one
// past the end of the file, stop the pack with "MEMO file is
// missing/invalid." before anything is written. False when ESC stopped the
// walk (the memos moved so far are in their new places, the rest where
// they were).
bool memo_pack(MemoTable& t);

}  // namespace tarnic::tables
