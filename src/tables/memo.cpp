/*
 * Stores and fetches the data of memo fields, which lies in blocks of a separate file. The field
 * in the record holds only a block number as text; that number times the block size is where the
 * data starts, behind an eight-byte header or, for text of the dbase form, bare and ended by a
 * terminator. memo_store() lets memo_write() choose the blocks and update the field, then writes
 * the data. Reading goes in two steps: memo_value() makes a value of position, length and source,
 * and memo_text() fetches the bytes when they are wanted.
 */
#include "tables/memo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "language/errors.h"
#include "tables/file_layer.h"

namespace tarnic::tables {

namespace {

constexpr uint8_t kTerminator = 0x1A;

// Numbers are written high byte first in the ordinary form and low byte first in the dbase form;
// read in the wrong order, 1 becomes 16777216.
uint32_t get_be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
void set_be32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}
uint32_t get_le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void set_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Rounds up: with blocks of 512, 512 bytes take one block and 513 take two.
uint64_t blocks_for(uint64_t bytes, uint32_t block_size) { return (bytes + block_size - 1) / block_size; }

// A block size that no division can fail on; the header checks of the
// open keep real files inside the range.
uint32_t checked_block_size(const MemoFile& memo) {
    if (memo.block_size == 0) raise_error(err::MEMO_FILE_MISSING_INVALID);
    return memo.block_size;
}

// Reads up to `count` bytes at `offset`; what lies past the end of the
// file reads as the terminator.
void read_padded(int file, uint64_t offset, uint8_t* buffer, uint32_t count) {
    // Filled before the read, so a partial read leaves terminators behind the bytes it got.
    std::memset(buffer, kTerminator, count);
    const uint32_t size = file_length(file);
    if (offset >= size) return;
    file_read_at(file, uint32_t(offset), buffer, std::min<uint32_t>(count, size - uint32_t(offset)));
}

// A position the file layer can take; past 4 GiB a memo file cannot grow.
uint32_t file_position(uint64_t offset) {
    if (offset > UINT32_MAX) raise_error(err::OUT_OF_DISK);
    return uint32_t(offset);
}

// The source a memo value carries: the file number and the form.
constexpr int32_t kSourceDbase = 0x100;
// The low byte holds the file number plus one, so 0 stands for no file. File 4 of the dbase form
// gives 0x105, and file_of_source() turns that back into 4.
int32_t source_of(const MemoFile& memo) { return (memo.file + 1) | (memo.dbase ? kSourceDbase : 0); }
int file_of_source(int32_t source) { return (source & 0xFF) - 1; }

}  // namespace

// Blanks and zero bytes may surround the digits; anything else, such as "12 3", makes the
// reference invalid. Invalid and empty fields both give 0, which means no memo.
uint32_t memo_reference_block(const uint8_t* field) {
    int i = 0;
    while (i < kMemoReferenceWidth && (field[i] == ' ' || field[i] == 0)) ++i;
    // Ten digits can exceed 32 bits, so the sum is kept in 64 and a number too large is refused
    // below.
    uint64_t n = 0;
    int digits = 0;
    for (; i < kMemoReferenceWidth && field[i] >= '0' && field[i] <= '9'; ++i, ++digits) n = n * 10 + (field[i] - '0');
    while (i < kMemoReferenceWidth && (field[i] == ' ' || field[i] == 0)) ++i;
    if (i < kMemoReferenceWidth || digits == 0 || n > UINT32_MAX) return 0;
    return uint32_t(n);
}

void memo_set_reference(uint8_t* field, uint32_t block) {
    if (block == 0) {
        std::memset(field, ' ', kMemoReferenceWidth);
        return;
    }
    // The largest block number has ten digits and just fills the field; the extra byte is for the
    // terminating zero, which is not copied.
    char text[kMemoReferenceWidth + 1];
    std::snprintf(text, sizeof text, "%10u", block);
    std::memcpy(field, text, kMemoReferenceWidth);
}

bool memo_read_header(int file, MemoFile& out) {
    const uint32_t size = file_length(file);
    if (size < kMemoHeaderSize) return false;
    uint8_t h[8];
    if (file_read_at(file, 0, h, 8) != 8) return false;
    const uint32_t block_size = (uint32_t(h[6]) << 8) | h[7];
    if (block_size < kMinMemoBlockSize || block_size > kMaxMemoBlockSize) return false;
    // The next free block may lie at most one block past the end, since the last block need not be
    // full. With blocks of 512 and 1000 bytes, 2 passes (1024 against 1512) and 3 does not (1536).
    if (uint64_t(get_be32(h)) * block_size > uint64_t(size) + block_size) return false;
    out.block_size = block_size;
    return true;
}

// Writes the header of the whole file, whereas memo_write_header() writes that of one memo. Bytes
// not set here become zero, and the next free block is never placed inside the header.
void memo_header_write(const MemoFile& memo, uint32_t next_free) {
    const uint32_t block_size = checked_block_size(memo);
    next_free = std::max(next_free, memo_first_block(block_size));
    uint8_t h[kMemoHeaderSize] = {};
    if (memo.dbase) {
        set_le32(h, next_free);
    } else {
        set_be32(h, next_free);
        h[6] = uint8_t(block_size >> 8);
        h[7] = uint8_t(block_size);
    }
    file_write_at(memo.file, 0, h, kMemoHeaderSize);
}

uint32_t memo_next_free(const MemoFile& memo) {
    const uint32_t block_size = checked_block_size(memo);
    uint8_t h[4];
    read_padded(memo.file, 0, h, 4);
    const uint64_t stated = memo.dbase ? get_le32(h) : get_be32(h);
    const uint64_t end = blocks_for(file_length(memo.file), block_size);
    // A stated number past the end of the file is brought back to it: 50 in a file of 5000 bytes
    // with blocks of 512 becomes 10. An empty file gives the first block after the header.
    return uint32_t(std::max<uint64_t>(std::min(stated, end), memo_first_block(block_size)));
}

// Takes in `offset` the start of the memo's first block and leaves there the position of its data:
// 8 further on when a header was found, unchanged for bare text. memo_write() relies on this
// difference.
uint32_t memo_read_info(int file, uint64_t& offset, char type_letter, bool dbase) {
    uint8_t h[8];
    read_padded(file, offset, h, 8);
    uint64_t length;
    // Here the length comes before the type, as memo_write_header() writes it for this form.
    if (type_letter == 'P' && dbase) {
        length = get_le32(h);
        offset += 8;
    } else if (uint32_t first = get_be32(h); first == kMemoPicture || first == kMemoText) {
        length = get_be32(h + 4);
        offset += 8;
    } else {
        // Text of the older form: up to the first terminator, or the end.
        const uint32_t size = file_length(file);
        length = 0;
        uint8_t buffer[512];
        for (uint64_t at = offset; at < size;) {
            const uint32_t n = file_read_at(file, uint32_t(at), buffer, uint32_t(std::min<uint64_t>(512, size - at)));
            if (n == 0) break;
            const uint8_t* end = static_cast<const uint8_t*>(std::memchr(buffer, kTerminator, n));
            if (end) {
                length += uint32_t(end - buffer);
                break;
            }
            length += n;
            at += n;
        }
    }
    const uint32_t size = file_length(file);
    const uint64_t available = offset < size ? size - offset : 0;
    // A damaged length cannot reach past the file: 9000 stated at offset 1000 of a 1500-byte file
    // gives 500. The last limit is there because a value keeps its length as an int32_t.
    return uint32_t(std::min<uint64_t>({length, available, uint64_t(INT32_MAX)}));
}

void memo_write_header(const MemoFile& memo, uint64_t offset, uint32_t type, uint32_t length) {
    // Bare text has no header; its terminator goes right behind the place where the data will
    // stand.
    if (memo.dbase && type == kMemoText) {
        const uint8_t end = kTerminator;
        file_write_at(memo.file, file_position(offset + length), &end, 1);
        return;
    }
    uint8_t h[8];
    if (memo.dbase) {
        set_le32(h, length);
        set_le32(h + 4, type);
    } else {
        set_be32(h, type);
        set_be32(h + 4, length);
    }
    file_write_at(memo.file, file_position(offset), h, 8);
}

// Prepares the place for `length` bytes and returns where the data goes; writing the data is left
// to the caller. A length of 0 only blanks the field.
uint64_t memo_write(const MemoFile& memo, uint8_t* field, uint32_t length, uint32_t type) {
    if (length == 0) {
        memo_set_reference(field, 0);
        return 0;
    }
    const uint32_t block_size = checked_block_size(memo);
    const bool bare_text = memo.dbase && type == kMemoText;
    // The header adds 8 bytes and the terminator of bare text 1. With blocks of 512, 504 bytes
    // behind a header fit one block and 505 need two.
    const uint64_t needed = blocks_for(uint64_t(length) + (bare_text ? 1 : 8), block_size);
    const uint32_t next_free = memo_next_free(memo);

    // The blocks the old data takes: only data between the header and the
    // next free block counts, so that a damaged reference never has data
    // written over the header or far past the end of the file.
    const uint32_t old = memo_reference_block(field);
    uint64_t old_blocks = 0;
    if (old >= memo_first_block(block_size) && old < next_free) {
        uint64_t offset = uint64_t(old) * block_size;
        const uint32_t old_length = memo_read_info(memo.file, offset, type == kMemoPicture ? 'P' : 'M', memo.dbase);
        // An offset still on a block boundary means that no header was found, so only the
        // terminator is added.
        const uint64_t taken = old_length + (offset % block_size == 0 ? 1 : 8);
        old_blocks = std::min<uint64_t>(blocks_for(taken, block_size), next_free - old);
    }

    uint64_t start;
    if (needed <= old_blocks) {
        // The new data fits in the old blocks, so the field keeps its reference.
        start = old;
    } else {
        start = next_free;
        const uint64_t grown = start + needed;
        // Called only for its check: a file that would grow too large raises the error before the
        // header or the field is changed.
        file_position(grown * block_size);
        uint8_t h[4];
        if (memo.dbase) set_le32(h, uint32_t(grown));
        else set_be32(h, uint32_t(grown));
        // Only the next free block is rewritten; the rest of the file header, with the block size,
        // stays.
        file_write_at(memo.file, 0, h, 4);
        memo_set_reference(field, uint32_t(start));
    }
    const uint64_t offset = start * block_size;
    memo_write_header(memo, offset, type, length);
    return bare_text ? offset : offset + 8;
}

void memo_store(const MemoFile& memo, uint8_t* field, std::string_view data, char type_letter) {
    if (data.size() > INT32_MAX) raise_error(err::STRING_TOO_LONG);
    const uint32_t type = type_letter == 'P' ? kMemoPicture : kMemoText;
    const uint64_t offset = memo_write(memo, field, uint32_t(data.size()), type);
    if (data.empty()) return;
    file_position(offset + data.size());
    file_write_at(memo.file, uint32_t(offset), data.data(), uint32_t(data.size()));
}

// Reads no data. Without a reference or a memo file the length stays 0, and memo_text() then gives
// an empty string.
expr::Value memo_value(const MemoFile& memo, const uint8_t* field, char type_letter) {
    uint64_t offset = 0;
    uint32_t length = 0;
    if (const uint32_t block = memo_reference_block(field); block != 0 && memo.file >= 0) {
        offset = uint64_t(block) * checked_block_size(memo);
        length = memo_read_info(memo.file, offset, type_letter, memo.dbase);
    }
    expr::Value v = expr::Value::memo(double(offset), int32_t(length), source_of(memo));
    if (type_letter == 'P') v.set_type(expr::Type::P);
    return v;
}

std::string memo_text(const expr::Value& v) {
    const int file = file_of_source(v.memo_source());
    // Tested before the file, so an empty memo needs no open file.
    if (v.memo_length() <= 0) return {};
    if (file < 0 || file >= kFileSlots || !file_in_use(file)) raise_error(err::MEMO_FILE_MISSING_INVALID);
    const double position = v.memo_position();
    const uint32_t size = file_length(file);
    // Written as a negation so that a position that is not a number is refused as well.
    if (!(position >= 0) || position >= double(size)) return {};
    const uint32_t at = uint32_t(position);
    std::string text(std::min<uint32_t>(uint32_t(v.memo_length()), size - at), '\0');
    text.resize(file_read_at(file, at, text.data(), uint32_t(text.size())));
    return text;
}

// The text is fetched in full before it replaces the position and source it was read by.
void memo_read_value(expr::Value& v) { v.set_string(memo_text(v)); }

}  // namespace tarnic::tables
