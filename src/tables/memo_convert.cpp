// The dBASE IV memo file turned into the native form, in place.
#include <algorithm>
#include <cstring>
#include <string>

#include "language/errors.h"
#include "listings/output.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "startup/resources.h"
#include "startup/settings.h"
#include "tables/file_layer.h"
#include "tables/memo_maintenance.h"

namespace tarnic::tables {

namespace {

constexpr MessageId kMsgConverting = msg_id(17, 60);

// The block header of a dBASE IV memo: FF FF 08 00, then the length of the
// block header and the data together.
constexpr uint8_t kDbase4Mark[4] = {0xFF, 0xFF, 0x08, 0x00};

}  // namespace

void memo_convert_dbase4(MemoTable& t) {
    // The block size is checked before anything is moved, so that a file
    // refused here is still the table's DBT file.
    uint8_t size_bytes[2] = {0, 0};
    if (file_length(t.memo.file) >= 22) file_read_at(t.memo.file, 20, size_bytes, 2);
    const uint32_t block_size = platform::get16(size_bytes);
    if (block_size < kMinMemoBlockSize || block_size > kMaxMemoBlockSize)
        raise_error(err::MEMO_FILE_MISSING_INVALID);

    const std::string old_name = file_name(t.memo.file);
    const std::string new_name = platform::force_extension(file_name(t.dbf), kNativeMemoExtension);
    const int old_file = t.memo.file;
    t.memo.file = -1;
    file_close(old_file);
    if (!platform::equal_ignore_case(old_name, new_name)) {
        platform::delete_file(new_name);
        platform::rename_file(old_name, new_name);
    }
    const int file = file_open(new_name, kFileExclusive | kFileNoRaise);
    if (file < 0) raise_error(err::MEMO_FILE_MISSING_INVALID);
    t.memo = MemoFile{file, block_size, false};

    if (settings().talk) {
        listings::output_new_line();
        listings::output_write(message_text(kMsgConverting));
        listings::output_write(new_name);
    }
    // The next free block follows the end of the file, the last block
    // counted whole even when its memo fills only a part of it.
    const uint32_t length = file_length(file);
    memo_header_write(t.memo, uint32_t((uint64_t(length) + block_size - 1) / block_size));
    const uint8_t version = 0xF5;
    file_write_at(t.dbf, 0, &version, 1);

    for (uint32_t record = 0; record < t.record_count; ++record) {
        const uint64_t start = t.header_length + uint64_t(record) * t.record_length;
        for (const MemoTable::Field& f : t.memo_fields) {
            if (f.type != 'M' || f.displacement + kMemoReferenceWidth > t.record_length) continue;
            uint8_t field[kMemoReferenceWidth];
            const uint64_t at = start + f.displacement;
            if (at + kMemoReferenceWidth > file_length(t.dbf)) continue;
            file_read_at(t.dbf, uint32_t(at), field, kMemoReferenceWidth);
            const uint32_t block = memo_reference_block(field);
            const uint64_t offset = uint64_t(block) * block_size;
            if (block == 0 || offset + 8 > length) continue;
            uint8_t h[8];
            file_read_at(file, uint32_t(offset), h, 8);
            if (std::memcmp(h, kDbase4Mark, 4) != 0) continue;
            const uint32_t stated = platform::get32(h + 4);
            memo_write_header(t.memo, offset, kMemoText, stated > 8 ? stated - 8 : 0);
        }
    }
}

}  // namespace tarnic::tables
