// PACK MEMO: the memos moved down over the dead space, in three passes.
//
// Reading: one entry for every non-blank memo reference of every record,
// and one for the header, sorted by block number with the external sort
// into a temporary file. Analyzing: each entry's size in blocks from its
// block header; entries that overlap stop the pack before anything is
// written. Packing: the entries in block order; a gap is filled first with
// memos taken from the end of the file, then by moving the memo after it
// down.
#include <algorithm>
#include <cstring>

#include "language/errors.h"
#include "platform/input.h"
#include "startup/resources.h"
#include "startup/settings.h"
#include "tables/external_sort.h"
#include "tables/file_layer.h"
#include "tables/memo_maintenance.h"
#include "tables/record_counter.h"

namespace tarnic::tables {

namespace {

constexpr MessageId kMsgReading = msg_id(17, 61);
constexpr MessageId kMsgAnalyzing = msg_id(17, 62);
constexpr MessageId kMsgPacking = msg_id(17, 63);

// An entry: block number (big-endian, so that entries sort by block),
// record number, size in blocks, field number, type letter. The header's
// entry has block 0 and type 'H'; a moved entry has its letter in lower
// case.
constexpr uint32_t kEntrySize = 17;
// Candidates looked at from the end of the file for one gap, so that a
// file of many small gaps is packed in time proportional to its memos.
constexpr int kFillLooks = 1024;

struct Entry {
    uint32_t block = 0, record = 0, size = 0, field = 0;
    char type = 'M';
    bool moved() const { return type >= 'a'; }
};

uint32_t get_be(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
void set_be(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}
void encode(const Entry& e, uint8_t* p) {
    set_be(p, e.block);
    set_be(p + 4, e.record);
    set_be(p + 8, e.size);
    set_be(p + 12, e.field);
    p[16] = uint8_t(e.type);
}
Entry decode(const uint8_t* p) {
    return Entry{get_be(p), get_be(p + 4), get_be(p + 8), get_be(p + 12), char(p[16])};
}

// The sorted entries, kept in a temporary file of the file layer (deleted
// when closed), read and written by their index.
class EntryFile {
public:
    EntryFile() : file_(file_temp(settings().sortwork)) {}
    ~EntryFile() {
        try {
            file_close(file_);
        } catch (const TarnicError&) {
        }
    }
    EntryFile(const EntryFile&) = delete;
    EntryFile& operator=(const EntryFile&) = delete;

    void append(const uint8_t* entry) { file_write_at(file_, count_++ * kEntrySize, entry, kEntrySize); }
    uint32_t count() const { return count_; }
    Entry get(uint32_t i) const {
        uint8_t b[kEntrySize];
        if (file_read_at(file_, i * kEntrySize, b, kEntrySize) != kEntrySize) raise_error(err::FILE_READ_ERROR);
        return decode(b);
    }
    void put(uint32_t i, const Entry& e) {
        uint8_t b[kEntrySize];
        encode(e, b);
        file_write_at(file_, i * kEntrySize, b, kEntrySize);
    }

private:
    int file_;
    uint32_t count_ = 0;
};

bool escape_pressed() { return settings().escape && platform::input().take_break_key(); }

class Packer {
public:
    explicit Packer(MemoTable& t) : t_(t), block_size_(t.memo.block_size) {
        if (block_size_ == 0) raise_error(err::MEMO_FILE_MISSING_INVALID);
    }

    bool run() {
        RecordCounter& counter = record_counter();
        // The display ends on every way out.
        struct Ending {
            RecordCounter& c;
            ~Ending() {
                try {
                    c.finish();
                } catch (const TarnicError&) {
                }
            }
        } ending{counter};
        counter.show(message_text(kMsgReading));
        if (!read_entries()) return false;
        counter.show(message_text(kMsgAnalyzing));
        analyze();
        counter.show(message_text(kMsgPacking));
        uint64_t end = 0;
        if (!pack(end)) return false;
        finish(uint32_t(end));
        return true;
    }

private:
    uint64_t reference_position(uint32_t record, const MemoTable::Field& f) const {
        return t_.header_length + uint64_t(record - 1) * t_.record_length + f.displacement;
    }
    bool usable(const MemoTable::Field& f) const {
        return f.displacement >= 1 && f.displacement + kMemoReferenceWidth <= t_.record_length;
    }

    // Reading: the references of every record, and the header, sorted.
    bool read_entries() {
        SortDescriptor d;
        d.entry_size = kEntrySize;
        d.key_offset = 0;
        d.key_length = 4;
        const uint64_t expected = uint64_t(t_.record_count) * t_.memo_fields.size() + 1;
        d.expected = uint32_t(std::min<uint64_t>(expected, UINT32_MAX));
        bool header_done = false;
        uint32_t record = 1;
        std::size_t field = 0;
        const uint32_t dbf_length = file_length(t_.dbf);
        d.producer = [&](SortDescriptor&, uint8_t* slot) -> int {
            if (!header_done) {
                header_done = true;
                encode(Entry{0, 0, 0, 0, 'H'}, slot);
                return 0;
            }
            for (; record <= t_.record_count; ++record, field = 0, record_counter().tick()) {
                for (; field < t_.memo_fields.size(); ++field) {
                    const MemoTable::Field& f = t_.memo_fields[field];
                    if (!usable(f)) continue;
                    const uint64_t at = reference_position(record, f);
                    if (at + kMemoReferenceWidth > dbf_length) continue;
                    uint8_t ref[kMemoReferenceWidth];
                    file_read_at(t_.dbf, uint32_t(at), ref, kMemoReferenceWidth);
                    const uint32_t block = memo_reference_block(ref);
                    if (block == 0) continue;
                    encode(Entry{block, record, 0, uint32_t(f.number), f.type}, slot);
                    ++field;
                    return 0;
                }
            }
            return 1;
        };
        d.consumer = [&](SortDescriptor&, const uint8_t* entry) { entries_.append(entry); };
        return sort_entries(d);
    }

    // Analyzing: each entry's size; overlaps and references past the end
    // of the file make the file invalid.
    void analyze() {
        const uint32_t length = file_length(t_.memo.file);
        uint64_t previous_end = 0;
        for (uint32_t i = 0; i < entries_.count(); ++i) {
            record_counter().tick();
            Entry e = entries_.get(i);
            if (e.type == 'H') {
                e.size = memo_first_block(block_size_);
            } else {
                uint64_t offset = uint64_t(e.block) * block_size_;
                if (e.block < previous_end || offset >= length) raise_error(err::MEMO_FILE_MISSING_INVALID);
                const uint32_t data = memo_read_info(t_.memo.file, offset, e.type, t_.memo.dbase);
                const uint64_t taken = uint64_t(data) + (offset % block_size_ == 0 ? 1 : 8);
                e.size = uint32_t((taken + block_size_ - 1) / block_size_);
            }
            previous_end = uint64_t(e.block) + e.size;
            entries_.put(i, e);
        }
    }

    // Packing: `end` becomes the block after the last memo.
    bool pack(uint64_t& end) {
        const uint32_t n = entries_.count();
        end = memo_first_block(block_size_);
        uint32_t tail = n;  // entries from here on are all moved
        for (uint32_t i = 1; i < n; ++i) {
            if ((i & 255) == 0 && escape_pressed()) return false;
            record_counter().tick();
            Entry e = entries_.get(i);
            if (e.moved()) continue;
            if (e.block > end) {
                uint64_t room = e.block - end;
                int looks = 0;
                while (tail > i + 1 && entries_.get(tail - 1).moved()) --tail;
                for (uint32_t j = tail; j > i + 1 && room > 0 && looks < kFillLooks; ++looks) {
                    Entry last = entries_.get(--j);
                    if (last.moved() || last.size > room) continue;
                    move(last, end);
                    last.type = char(last.type | 0x20);
                    entries_.put(j, last);
                    end += last.size;
                    room -= last.size;
                }
                if (room > 0) {
                    move(e, end);
                    end += e.size;
                    continue;
                }
            }
            end = uint64_t(e.block) + e.size;
        }
        return true;
    }

    // Copies the memo's blocks down to `to` and points its record there.
    void move(const Entry& e, uint64_t to) {
        const uint32_t length = file_length(t_.memo.file);
        const uint64_t from = uint64_t(e.block) * block_size_;
        const uint64_t bytes = std::min<uint64_t>(uint64_t(e.size) * block_size_, length - from);
        uint8_t buffer[512];
        for (uint64_t done = 0; done < bytes;) {
            const uint32_t n = uint32_t(std::min<uint64_t>(sizeof buffer, bytes - done));
            file_read_at(t_.memo.file, uint32_t(from + done), buffer, n);
            file_write_at(t_.memo.file, uint32_t(to * block_size_ + done), buffer, n);
            done += n;
        }
        for (const MemoTable::Field& f : t_.memo_fields) {
            if (uint32_t(f.number) != e.field || !usable(f)) continue;
            uint8_t ref[kMemoReferenceWidth];
            memo_set_reference(ref, uint32_t(to));
            file_write_at(t_.dbf, uint32_t(reference_position(e.record, f)), ref, kMemoReferenceWidth);
        }
    }

    // The header and the length: the file ends with the last memo's block.
    void finish(uint32_t end) {
        memo_header_write(t_.memo, end);
        const uint64_t wanted = uint64_t(end) * block_size_;
        const uint32_t length = file_length(t_.memo.file);
        if (length > wanted) {
            file_truncate(t_.memo.file, uint32_t(wanted));
        } else if (length < wanted) {
            const std::string zeros(uint32_t(wanted - length), '\0');
            file_write_at(t_.memo.file, length, zeros.data(), uint32_t(zeros.size()));
        }
        file_commit(t_.memo.file);
        file_flush(t_.dbf);
    }

    MemoTable& t_;
    const uint32_t block_size_;
    EntryFile entries_;
};

}  // namespace

bool memo_pack(MemoTable& t) { return Packer(t).run(); }

}  // namespace tarnic::tables
