// The memo file reader and writer over a damaged file: the header check of
// the open, reading the memos that four record references point to,
// storing over two of them, the conversion of the dBASE IV form, and
// PACK MEMO.
//
// Input: one byte of choices (bit 0 the older form, bit 1 convert as a
// dBASE IV file, bit 2 the lengths stored, bit 3 pack), 40 bytes of four
// references, then the memo file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "language/errors.h"
#include "tables/file_layer.h"
#include "tables/memo.h"
#include "tables/memo_maintenance.h"

using namespace tarnic;
using namespace tarnic::tables;

namespace {

constexpr size_t kPrefix = 1 + 4 * kMemoReferenceWidth;

void fail(const char* what) {
    std::fprintf(stderr, "memo file: %s\n", what);
    std::abort();
}

// Closes what an input left open, errors and all.
struct OpenFiles {
    int files[2] = {-1, -1};
    ~OpenFiles() {
        for (int f : files) {
            try {
                if (f >= 0 && file_in_use(f)) file_close(f);
            } catch (const TarnicError&) {
            }
        }
    }
};

std::string header_rest(int file) {
    std::string s(kMemoHeaderSize - 8, '\0');
    s.resize(file_read_at(file, 8, s.data(), uint32_t(s.size())));
    return s;
}

// Reads every reference; a memo's text has the length its value says.
void read_all(const MemoFile& m, uint8_t refs[4][kMemoReferenceWidth]) {
    for (int i = 0; i < 4; ++i) {
        try {
            expr::Value v = memo_value(m, refs[i], i == 3 ? 'P' : 'M');
            if (memo_text(v).size() != size_t(v.memo_length())) fail("text shorter than its length");
        } catch (const TarnicError&) {
        }
    }
}

void write_and_read(const MemoFile& m, uint8_t refs[4][kMemoReferenceWidth], uint8_t choices) {
    const std::string before = header_rest(m.file);
    const size_t lengths[2] = {size_t(choices & 4 ? 700 : 5), size_t(choices & 4 ? 40 : 1200)};
    for (int i = 0; i < 2; ++i) {
        const std::string data(lengths[i], char('a' + i));
        const uint64_t old_length = file_length(m.file);
        try {
            memo_store(m, refs[i], data, 'M');
        } catch (const TarnicError&) {
            continue;
        }
        // The memo lands over its old blocks or at the first block after
        // the end of the file, nowhere else.
        const uint64_t end_block =
            std::max<uint64_t>((old_length + m.block_size - 1) / m.block_size, memo_first_block(m.block_size));
        const uint64_t room = (data.size() + 8 + m.block_size - 1) / m.block_size;
        if (file_length(m.file) > std::max<uint64_t>(old_length, (end_block + room) * m.block_size))
            fail("a store wrote past the end");
        if (!m.dbase && header_rest(m.file) != before) fail("a store wrote into the header");
        if (memo_text(memo_value(m, refs[i], 'M')) != data) fail("a stored memo reads back otherwise");
    }
}

// A table of four records, one memo field each, the references of the
// input in its records.
std::string table_bytes(uint8_t version, uint8_t refs[4][kMemoReferenceWidth]) {
    std::string dbf(1, char(version));
    dbf += std::string("\x7D\x01\x01", 3) + std::string("\x04\0\0\0", 4) + std::string("\x41\0\x0B\0", 4);
    dbf += std::string(20, '\0');
    std::string d("NOTES");
    d.resize(11, '\0');
    d += 'M';
    d += std::string(4, '\0');
    d += char(10);
    d += std::string(15, '\0');
    dbf += d + "\x0D";
    for (int i = 0; i < 4; ++i) dbf += " " + std::string(reinterpret_cast<const char*>(refs[i]), kMemoReferenceWidth);
    dbf += "\x1A";
    return dbf;
}

MemoTable table_over(int dbf, int memo, bool dbase) {
    MemoTable t;
    t.dbf = dbf;
    t.header_length = 65;
    t.record_length = 11;
    t.record_count = 4;
    t.memo_fields = {{1, 1, 'M'}};
    t.memo = MemoFile{memo, kDbaseMemoBlock, dbase};
    return t;
}

std::string whole(int file) {
    std::string s(file_length(file), '\0');
    s.resize(file_read_at(file, 0, s.data(), uint32_t(s.size())));
    return s;
}

// A dBASE IV table beside the memo file: converted, then read.
void convert(const std::string& memo_bytes, uint8_t refs[4][kMemoReferenceWidth]) {
    const std::string dbf = table_bytes(0x8B, refs);
    const std::string dbf_path = fuzz::write_scratch("C.DBF", dbf);
    fuzz::write_scratch("C.DBT", memo_bytes);
    OpenFiles open;
    MemoTable t;
    try {
        open.files[0] = file_open(dbf_path, kFileExclusive);
        t = table_over(open.files[0], file_open(dbf_path.substr(0, dbf_path.size() - 3) + "DBT", kFileExclusive), true);
        const uint32_t old_length = file_length(t.memo.file);
        memo_convert_dbase4(t);
        if (file_length(t.memo.file) > std::max<uint32_t>(old_length, kMemoHeaderSize)) fail("conversion grew the file");
        if (file_length(t.dbf) != dbf.size()) fail("conversion changed the table's length");
        MemoFile read;
        if (!memo_read_header(t.memo.file, read)) fail("a converted file fails the header check");
        read_all(t.memo, refs);
    } catch (const TarnicError&) {
    }
    // The memo file the conversion left open, whichever it is.
    open.files[1] = t.memo.file;
}

// PACK MEMO over a table whose references are the input's: refused with
// both files as they were, or done with every memo readable after it and
// the file ending at its next free block.
void pack(const MemoFile& m, uint8_t refs[4][kMemoReferenceWidth]) {
    const std::string dbf = table_bytes(m.dbase ? 0x83 : 0xF5, refs);
    const std::string dbf_path = fuzz::write_scratch("K.DBF", dbf);
    OpenFiles open;
    open.files[0] = file_open(dbf_path, kFileExclusive);
    MemoTable t = table_over(open.files[0], m.file, m.dbase);
    t.memo.block_size = m.block_size;
    const std::string memo_before = whole(m.file);
    try {
        memo_pack(t);
    } catch (const TarnicError& e) {
        if (e.number() == err::MEMO_FILE_MISSING_INVALID &&
            (whole(m.file) != memo_before || whole(t.dbf) != dbf))
            fail("a refused pack changed a file");
        return;
    }
    if (uint64_t(memo_next_free(m)) * m.block_size != file_length(m.file)) fail("a packed file ends elsewhere");
    for (int i = 0; i < 4; ++i) {
        uint8_t ref[kMemoReferenceWidth];
        file_read_at(t.dbf, 65 + i * 11 + 1, ref, kMemoReferenceWidth);
        const uint32_t block = memo_reference_block(ref);
        if (block != 0 && uint64_t(block) * m.block_size >= file_length(m.file)) fail("a reference past the end");
        expr::Value v = memo_value(m, ref, 'M');
        if (memo_text(v).size() != size_t(v.memo_length())) fail("text shorter than its length");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::host_once();
    if (size < kPrefix) return 0;
    const uint8_t choices = data[0];
    uint8_t refs[4][kMemoReferenceWidth];
    std::memcpy(refs, data + 1, sizeof refs);
    const std::string memo_bytes(reinterpret_cast<const char*>(data + kPrefix), size - kPrefix);
    if (choices & 2) {
        convert(memo_bytes, refs);
        return 0;
    }
    const bool dbase = choices & 1;
    const std::string path = fuzz::write_scratch(dbase ? "F.DBT" : "F.TQT", memo_bytes);
    OpenFiles open;
    try {
        MemoFile m{open.files[0] = file_open(path, kFileExclusive), kDbaseMemoBlock, dbase};
        // The open's check: a native file whose header fails it is refused
        // ("MEMO file is missing/invalid.") and never read.
        if (!dbase && !memo_read_header(m.file, m)) return 0;
        if (choices & 8) {
            pack(m, refs);
            return 0;
        }
        read_all(m, refs);
        write_and_read(m, refs, choices);
        read_all(m, refs);
    } catch (const TarnicError&) {
    }
    return 0;
}
