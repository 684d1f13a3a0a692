#include "tables/table_file.h"

#include <cstring>

#include "expr/dates.h"
#include "language/error_numbers.h"
#include "language/errors.h"
#include "language/variables.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "tables/file_layer.h"
#include "tables/file_types.h"
#include "tables/tables_state.h"
#include "tables/work_area.h"

namespace tarnic::tables {

TableFiles& table_files() { return tables_state().table_files; }
TableDescriptor& table(int descriptor) { return table_files().tables[descriptor]; }
MemoConversion& memo_conversion() { return tables_state().memo_conversion; }

int free_descriptor() {
    for (int i = 0; i < kMaxTables; ++i)
        if (!table(i).in_use) return i;
    return -1;
}

namespace {

bool name_start(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// The name of a descriptor: its bytes up to the first NUL.
std::string descriptor_name(const uint8_t* p, std::size_t max) {
    std::size_t n = 0;
    while (n < max && p[n] != 0) ++n;
    return platform::upper_ascii(std::string_view(reinterpret_cast<const char*>(p), n));
}

void build_name_map(TableDescriptor& t) {
    uint32_t top = 0;
    for (const FieldEntry& f : t.fields) top = std::max(top, f.name);
    t.name_map.assign(std::size_t(top) + 1, 0);
    // A name given twice: the first field of that name is the one found.
    for (int i = t.field_count; i >= 1; --i) t.name_map[t.fields[std::size_t(i - 1)].name] = uint8_t(i);
}

void reset_descriptor(TableDescriptor& t) { t = TableDescriptor{}; }

// Closes what an open that failed had opened, frees the descriptor and
// raises (or returns) the error.
struct OpenFailure {
    int number;
};

void close_quietly(int file) {
    if (file >= 0) with_error_frame([&] { file_close(file); });
}

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Reads the Corvane II header and descriptors.
void read_corvane(TableDescriptor& t, const uint8_t* head, int file) {
    t.family = 2;
    t.header_length = head[0] == kVersionCorvaneShort ? 521 : 777;
    int16_t count = int16_t(platform::get16(head + 1));
    if (count < 0) throw OpenFailure{err::NOT_DATABASE_FILE};
    t.record_count = uint32_t(count);
    t.month = head[3];
    t.day = head[4];
    t.year = head[5];
    t.read_only = true;
    t.dbase_memo = false;
    uint32_t length = 1;
    std::vector<uint8_t> area(t.header_length);
    uint32_t got = file_read_at(file, 0, area.data(), t.header_length);
    for (uint32_t pos = 8; t.fields.size() < std::size_t(kMaxFields) && pos + 16 <= t.header_length; pos += 16) {
        if (pos + 16 > got) throw OpenFailure{err::NOT_DATABASE_FILE};
        const uint8_t* d = area.data() + pos;
        if (!name_start(d[0])) break;
        std::string name = descriptor_name(d, 11);
        for (char& c : name)
            if (c == ':') c = '_';
        FieldEntry f;
        f.name = vars::names().intern(name);
        f.type = char(platform::upper_ascii(char(d[11])));
        f.length = d[12];
        f.decimals = d[15];
        f.offset = uint16_t(length);
        length += f.length;
        if (length > kMaxRecordLength) throw OpenFailure{err::NOT_DATABASE_FILE};
        t.fields.push_back(f);
    }
    t.field_count = int(t.fields.size());
    t.record_length = length;
    if (t.field_count == 0) throw OpenFailure{err::NOT_DATABASE_FILE};
}

// Reads the field descriptors of a table with the 32-byte header; the
// widths must add up to the record length and every descriptor must lie
// inside the header.
void read_fields(TableDescriptor& t, int file) {
    std::vector<uint8_t> area(t.header_length);
    uint32_t got = file_read_at(file, 0, area.data(), t.header_length);
    uint32_t length = 1;
    for (uint32_t pos = kTableHeaderSize; t.fields.size() < std::size_t(kMaxFields); pos += kFieldDescriptorSize) {
        if (pos >= t.header_length || pos >= got) break;
        const uint8_t* d = area.data() + pos;
        if (!name_start(d[0])) break;
        if (pos + kFieldDescriptorSize > t.header_length || pos + kFieldDescriptorSize > got)
            throw OpenFailure{err::NOT_DATABASE_FILE};
        FieldEntry f;
        f.name = vars::names().intern(descriptor_name(d, 11));
        f.type = char(platform::upper_ascii(char(d[11])));
        f.length = d[16];
        f.decimals = d[17];
        f.offset = uint16_t(length);
        length += f.length;
        if (length > kMaxRecordLength) throw OpenFailure{err::NOT_DATABASE_FILE};
        t.fields.push_back(f);
    }
    t.field_count = int(t.fields.size());
    if (t.field_count == 0 || length != t.record_length) throw OpenFailure{err::NOT_DATABASE_FILE};
}

}  // namespace

bool check_native_memo_header(TableDescriptor& t, int memo) {
    uint8_t h[8] = {};
    uint64_t length = file_length(memo);
    if (length < kMemoHeaderSize || file_read_at(memo, 0, h, 8) != 8) return false;
    uint32_t next_free = be32(h);
    uint32_t block = uint32_t(h[6]) << 8 | h[7];
    if (block < 32 || block > 16384) return false;
    if (uint64_t(next_free) * block > length + block) return false;
    t.memo_block_size = block;
    return true;
}

int open_table(std::string_view name, int file, unsigned mode) {
    int number = free_descriptor();
    if (number < 0) {
        close_quietly(file);
        if (mode & kTableNoRaise) return -err::TOO_MANY_FILES;
        raise_error(err::TOO_MANY_FILES);
    }
    TableDescriptor& t = table(number);
    reset_descriptor(t);
    t.dbf = file;
    int memo = -1;
    try {
        uint8_t head[kTableHeaderSize] = {};
        uint32_t got = file_read_at(file, 0, head, kTableHeaderSize);
        t.version = head[0];
        const bool corvane = head[0] == kVersionCorvaneShort || head[0] == kVersionCorvaneLong;
        if (corvane) {
            if (got < 8) throw OpenFailure{err::NOT_DATABASE_FILE};
            read_corvane(t, head, file);
        } else {
            if (got < kTableHeaderSize) throw OpenFailure{err::NOT_DATABASE_FILE};
            bool has_memo = false;
            switch (head[0]) {
                case kVersionPlain: break;
                case kVersionDbaseMemo:
                case kVersionNativeMemo: has_memo = true; break;
                case kVersionDbase4Memo: {
                    const MemoConversion& c = memo_conversion();
                    if (!c.ask || !c.convert || !c.ask()) throw OpenFailure{err::NOT_DATABASE_FILE};
                    has_memo = true;
                    break;
                }
                default: throw OpenFailure{err::NOT_DATABASE_FILE};
            }
            t.dbase_memo = head[0] != kVersionNativeMemo;
            if (has_memo) {
                unsigned memo_mode = kFileNoRaise;
                if (mode & kTableReadOnly) memo_mode |= kFileReadOnly;
                if (mode & kTableExclusive) memo_mode |= kFileExclusive;
                memo = file_open(memo_file_name(name, t.dbase_memo), memo_mode);
                if (memo < 0) {
                    int why = platform::last_error();
                    throw OpenFailure{why == err::TOO_MANY_FILES ? err::TOO_MANY_FILES
                                                                 : err::MEMO_FILE_MISSING_INVALID};
                }
                t.memo = memo;
                if (head[0] == kVersionNativeMemo && !check_native_memo_header(t, memo))
                    throw OpenFailure{err::MEMO_FILE_MISSING_INVALID};
            }
            int32_t count = int32_t(platform::get32(head + 4));
            t.header_length = platform::get16(head + 8);
            t.record_length = platform::get16(head + 10);
            t.has_cdx = head[28] != 0;
            t.year = head[1];
            t.month = head[2];
            t.day = head[3];
            t.family = 3;
            uint32_t descriptors = t.header_length >= kTableHeaderSize
                                       ? (t.header_length - kTableHeaderSize) / kFieldDescriptorSize
                                       : 0;
            if (t.record_length <= 1 || t.record_length > kMaxRecordLength || descriptors < 1 ||
                descriptors > uint32_t(kMaxFields) || count < 0)
                throw OpenFailure{err::NOT_DATABASE_FILE};
            t.record_count = uint32_t(count);
            if (mode & kTableReadOnly) t.read_only = true;
            read_fields(t, file);
        }
        if (uint64_t(t.header_length) + uint64_t(t.record_count) * t.record_length > file_length(file))
            throw OpenFailure{err::NOT_DATABASE_FILE};
        build_name_map(t);
        t.in_use = true;
        t.use_count = 0;
        if (t.version == kVersionDbase4Memo) {
            if (t.read_only) throw OpenFailure{err::MEMO_CONVERT_READ_ONLY};
            memo_conversion().convert(number);
            t.version = kVersionNativeMemo;
            t.dbase_memo = false;
        }
    } catch (const OpenFailure& f) {
        close_quietly(t.memo);
        close_quietly(file);
        reset_descriptor(t);
        if (mode & kTableNoRaise) return -f.number;
        raise_error(f.number);
    } catch (...) {
        close_quietly(t.memo);
        close_quietly(file);
        reset_descriptor(t);
        throw;
    }
    return number;
}

void create_table(int descriptor, std::string_view name, uint32_t memo_block_size, bool replace_cdx,
                  bool dbase_memo) {
    TableDescriptor& t = table(descriptor);
    if (t.fields.size() > std::size_t(kMaxFields) || t.fields.empty()) raise_error(err::STRUCTURE_INVALID);
    uint32_t length = 1;
    bool memo_field = false;
    for (const FieldEntry& f : t.fields) {
        length += f.length;
        if (f.type == 'M' || f.type == 'P') memo_field = true;
    }
    if (length > kMaxRecordLength) raise_error(err::STRUCTURE_INVALID);

    const bool temporary = name.empty() || platform::is_separator(name.back());
    int file;
    if (temporary) {
        file = file_temp(name);
    } else {
        if (file_is_open(name)) raise_error(err::FILE_IN_USE);
        file = file_create(name, kFileExclusive);
    }
    std::string full = file_name(file);
    int memo = -1;
    try {
        if (replace_cdx && !temporary) {
            platform::NameParts parts = platform::split_name(full);
            if (platform::upper_ascii(parts.ext) == ".DBF") {
                std::string cdx = platform::force_extension(full, file_type_extension(kTypeCDX));
                if (platform::file_exists(cdx)) platform::delete_file(cdx);
            }
        }
        t.in_use = true;
        t.modified = true;
        t.read_only = false;
        t.dbase_memo = dbase_memo;
        t.record_count = 0;
        t.count_changed = false;
        t.use_count = 0;
        t.family = 3;
        t.dbf = file;
        t.field_count = int(t.fields.size());
        uint8_t version = memo_field ? (dbase_memo ? kVersionDbaseMemo : kVersionNativeMemo) : kVersionPlain;
        std::vector<uint8_t> bytes(kTableHeaderSize, 0);
        uint32_t offset = 1;
        for (FieldEntry& f : t.fields) {
            if (dbase_memo && f.type == 'F') f.type = 'N';
            uint8_t d[kFieldDescriptorSize] = {};
            const std::string& text = vars::names().text(uint16_t(f.name));
            std::memcpy(d, text.data(), std::min<std::size_t>(text.size(), 10));
            d[11] = uint8_t(f.type);
            d[12] = uint8_t(offset);
            d[13] = uint8_t(offset >> 8);
            f.offset = uint16_t(offset);
            d[16] = f.length;
            d[17] = f.decimals;
            f.flags = 3;
            offset += f.length;
            bytes.insert(bytes.end(), d, d + kFieldDescriptorSize);
        }
        bytes.push_back(kHeaderTerminator);
        t.header_length = uint32_t(bytes.size());
        t.record_length = offset;
        t.version = version;
        bytes[0] = version;
        bytes[8] = uint8_t(t.header_length);
        bytes[9] = uint8_t(t.header_length >> 8);
        bytes[10] = uint8_t(t.record_length);
        bytes[11] = uint8_t(t.record_length >> 8);
        file_write_at(file, 0, bytes.data(), uint32_t(bytes.size()));
        file_truncate(file, t.header_length);
        t.memo = -1;
        if (memo_field) {
            uint32_t block = dbase_memo ? kDbaseMemoBlock : memo_block_size;
            if (block < 32 || block > 16384) block = 64;
            memo = temporary ? file_temp(name) : file_create(memo_file_name(full, dbase_memo), kFileExclusive);
            std::vector<uint8_t> head(kMemoHeaderSize, 0);
            uint32_t first = (kMemoHeaderSize + block - 1) / block;
            if (dbase_memo) {
                head[0] = uint8_t(first);
            } else {
                head[0] = uint8_t(first >> 24);
                head[1] = uint8_t(first >> 16);
                head[2] = uint8_t(first >> 8);
                head[3] = uint8_t(first);
                head[6] = uint8_t(block >> 8);
                head[7] = uint8_t(block);
            }
            file_write_at(memo, 0, head.data(), kMemoHeaderSize);
            t.memo = memo;
            t.memo_block_size = block;
        }
        build_name_map(t);
    } catch (...) {
        close_quietly(memo);
        close_quietly(file);
        if (!temporary) {
            platform::delete_file(full);
            if (memo >= 0) platform::delete_file(memo_file_name(full, dbase_memo));
        }
        reset_descriptor(t);
        throw;
    }
}

void flush_count(int descriptor) {
    TableDescriptor& t = table(descriptor);
    if (!t.count_changed || t.family != 3) {
        t.count_changed = false;
        return;
    }
    t.count_changed = false;
    uint64_t end = uint64_t(t.header_length) + uint64_t(t.record_count) * t.record_length;
    if (end > 0xFFFFFFFFu) raise_error(err::OUT_OF_DISK);
    const uint8_t marker = kEndMarker;
    file_write_at(t.dbf, uint32_t(end), &marker, 1);
    if (!file_flush(t.dbf)) return;
    uint8_t count[4] = {uint8_t(t.record_count), uint8_t(t.record_count >> 8), uint8_t(t.record_count >> 16),
                        uint8_t(t.record_count >> 24)};
    file_write_at(t.dbf, 4, count, 4);
}

void stamp_date(int descriptor) {
    TableDescriptor& t = table(descriptor);
    if (!t.modified) return;
    t.modified = false;
    if (t.read_only || t.family != 3) return;
    expr::YMD d = expr::calendar_date(expr::today());
    uint8_t now[3] = {uint8_t(d.year % 100), uint8_t(d.month), uint8_t(d.day)};
    uint8_t head[3] = {};
    file_read_at(t.dbf, 1, head, 3);
    if (std::memcmp(head, now, 3) != 0) file_write_at(t.dbf, 1, now, 3);
    t.year = now[0];
    t.month = now[1];
    t.day = now[2];
}

void set_structural_flag(int n, bool on) {
    TableDescriptor& t = table_of(table_area(n));
    if (t.family == 3 && !t.read_only) {
        uint8_t b = 0;
        file_read_at(t.dbf, 28, &b, 1);
        if ((b != 0) != on) {
            uint8_t v = on ? 1 : 0;
            file_write_at(t.dbf, 28, &v, 1);
        }
    }
    t.has_cdx = on;
    if (!on) t.cdx = -1;
}

void close_table(int descriptor) {
    TableDescriptor& t = table(descriptor);
    if (!t.in_use) return;
    int first = 0;
    first = with_error_frame([&] { flush_count(descriptor); });
    t.in_use = false;
    int memo = t.memo;
    int dbf = t.dbf;
    if (memo >= 0) {
        int e = with_error_frame([&] { file_close(memo); });
        if (!first) first = e;
    }
    int e = with_error_frame([&] { file_close(dbf); });
    if (!first) first = e;
    reset_descriptor(t);
    if (first) raise_error(first);
}

int update_year(const TableDescriptor& t) {
    if (t.year >= 100) return 1900 + t.year;
    int this_year = expr::calendar_date(expr::today()).year;
    int y = this_year / 100 * 100 + t.year;
    return y > this_year ? y - 100 : y;
}

}  // namespace tarnic::tables
