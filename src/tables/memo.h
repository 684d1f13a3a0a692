// Memo files: the data of memo (M) and picture (P) fields, kept outside the
// fixed-length records in a file beside the table.
//
// A memo field is 10 bytes of the record: the number of the first block of
// its data, right-justified with leading blanks; blanks (or 0) mean no
// data. Blocks are counted from the start of the file, so the byte offset
// of a block is its number times the block size, and the 512-byte header
// covers the first blocks.
//
// The native file (TQT): header with the next free block (big-endian 32
// bits at 0) and the block size (big-endian 16 bits at 6); each memo starts
// on a block with an 8-byte header, big-endian type (1 text, 0 picture) and
// length, and runs over as many blocks as it needs.
//
// The older form (DBT): block size 512, next free block little-endian at
// 0; text has no block header and ends with one byte 1A hex; picture data
// has a little-endian header, length first and type second.
//
// Every offset, length and block number read from a memo file or a record
// is treated as hostile: reads past the end of the file see 1A hex, and no
// write lands outside the stretch between the header and the next free
// block, or at the end of the file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "expr/value.h"
#include "tables/file_types.h"
#include "tables/table_file.h"

namespace tarnic::tables {

// kMemoHeaderSize, kDbaseMemoBlock (table_file.h) and kNativeMemoExtension
// (file_types.h) are the tables' own.
constexpr int kMemoReferenceWidth = 10;
constexpr uint32_t kMinMemoBlockSize = 32;
constexpr uint32_t kMaxMemoBlockSize = 16384;

// The block types of the native block header.
enum : uint32_t { kMemoPicture = 0, kMemoText = 1 };

// An open memo file as its table descriptor knows it.
struct MemoFile {
    int file = -1;                     // file-layer number, -1: none
    uint32_t block_size = kDbaseMemoBlock;
    bool dbase = false;                // the older form (DBT)
};

// The first data block: the first block after the 512-byte header.
constexpr uint32_t memo_first_block(uint32_t block_size) {
    return (kMemoHeaderSize + block_size - 1) / block_size;
}

// The block number a memo field's 10 bytes hold: 0 for blanks, and for
// anything that is not a number right-justified in blanks.
uint32_t memo_reference_block(const uint8_t* field);
// Writes `block` right-justified into the 10 bytes, blanks for 0.
void memo_set_reference(uint8_t* field, uint32_t block);

// The native header of an open file, checked as opening a table checks it:
// the file holds at least the header, 32 <= block size <= 16384, and the
// next free block lies at most one block past the end. False when it does
// not; `out.block_size` is set when it does.
bool memo_read_header(int file, MemoFile& out);

// Writes the 512-byte header with next free block = the larger of
// `next_free` and the first data block.
void memo_header_write(const MemoFile& memo, uint32_t next_free);
// The header's next free block, brought inside the file: never inside the
// header, never past the first block that starts at or after the end of
// the file (blocks from there on hold nothing).
uint32_t memo_next_free(const MemoFile& memo);

// The length of the memo whose block starts at `offset`; `offset` advances
// past the block header (`type_letter` 'P' for a picture field). A length
// that runs past the end of the file is cut at the end.
uint32_t memo_read_info(int file, uint64_t& offset, char type_letter, bool dbase);

// Makes room for `length` bytes in the field whose 10 bytes `field`
// points to: over the old data when it needs no more blocks than they
// take, else at the end of the file (the field gets the new block number).
// Returns the byte offset at which the caller writes the data; a length of
// 0 blanks the field, writes nothing and returns 0.
uint64_t memo_write(const MemoFile& memo, uint8_t* field, uint32_t length, uint32_t type);
// The block header at `offset` (the block start), or for text in the older
// form the terminator after the data.
void memo_write_header(const MemoFile& memo, uint64_t offset, uint32_t type, uint32_t length);

// The whole store: `data` written into the field (type from the field's
// letter, 'P' for picture data).
void memo_store(const MemoFile& memo, uint8_t* field, std::string_view data, char type_letter);

// The value of a memo or picture field: type M (P for a picture) with the
// data's offset and length; nothing but the block header is read.
expr::Value memo_value(const MemoFile& memo, const uint8_t* field, char type_letter);
// The text of a memo value; "MEMO file is missing/invalid." when the file
// it came from is no longer open.
std::string memo_text(const expr::Value& v);
// Reads a memo value into a string (H) in place.
void memo_read_value(expr::Value& v);

}  // namespace tarnic::tables
