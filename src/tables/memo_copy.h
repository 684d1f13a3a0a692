// Copying a memo from one memo file to another, for commands that write
// records of one table into another (SORT, and the copying commands).
// Kept apart from the memo files' own header so that a command can use it
// beside the table headers.
#pragma once
#include <cstdint>

namespace tarnic::tables {

// Where a table's memo data lives: the file number, the block size and
// whether the file has the older form.
struct MemoPlace {
    int file = -1;
    uint32_t block_size = 512;
    bool dbase = false;
};

// The memo that the 10-byte reference `ref` names in `from` is written
// into `to`, and `ref` is made to name the copy (blanks for no data).
// `type` is the field's letter ('P' for picture data).
void copy_memo(const MemoPlace& from, const MemoPlace& to, uint8_t* ref, char type);

}  // namespace tarnic::tables
