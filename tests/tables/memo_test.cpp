// Memo files: the bytes of the native and the older form after writes and
// rewrites, reading them back, damaged references, and the conversion of
// the dBASE IV form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "language/program_fixture.h"
#include "tables/file_layer.h"
#include "tables/memo.h"
#include "tables/memo_maintenance.h"

namespace tarnic::test {
namespace {

using namespace tables;

std::string be32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string le32(uint32_t v) {
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

class Memo : public ProgramTest {
protected:
    // A new memo file of the given form with its header written.
    MemoFile create(const char* name, uint32_t block_size, bool dbase) {
        MemoFile m{file_create(name), block_size, dbase};
        memo_header_write(m, 1);
        return m;
    }
    std::string bytes(int file, uint32_t at, uint32_t count) {
        std::string s(count, '\0');
        s.resize(file_read_at(file, at, s.data(), count));
        return s;
    }
    std::string field_text(const uint8_t* f) { return std::string(reinterpret_cast<const char*>(f), 10); }
    std::string store(const MemoFile& m, uint8_t* field, const std::string& data, char type = 'M') {
        memo_store(m, field, data, type);
        return field_text(field);
    }
    std::string text_of(const MemoFile& m, const uint8_t* field, char type = 'M') {
        return memo_text(memo_value(m, field, type));
    }
};

TEST_F(Memo, NativeHeaderAndFirstBlockFollowTheBlockSize) {
    struct Case {
        uint32_t block_size;
        uint32_t first;
    } cases[] = {{64, 8}, {1024, 1}, {512, 1}, {33, 16}, {16384, 1}, {32, 16}};
    for (const Case& c : cases) {
        MemoFile m = create("H.TQT", c.block_size, false);
        EXPECT_EQ(file_length(m.file), 512u) << c.block_size;
        std::string expected = be32(c.first) + std::string(2, '\0') + char(c.block_size >> 8) + char(c.block_size);
        EXPECT_EQ(bytes(m.file, 0, 8), expected) << c.block_size;
        EXPECT_EQ(bytes(m.file, 8, 504), std::string(504, '\0'));
        MemoFile read;
        EXPECT_TRUE(memo_read_header(m.file, read));
        EXPECT_EQ(read.block_size, c.block_size);
        file_close(m.file);
    }
}

// The bytes of the native file after a write, a rewrite that fits, one
// that needs one byte more, and a picture.
TEST_F(Memo, NativeWritesRewriteInPlaceOrMoveToTheEnd) {
    MemoFile m = create("N.TQT", 64, false);
    uint8_t field[10];
    std::memset(field, ' ', 10);
    EXPECT_EQ(store(m, field, "hello"), "         8");
    EXPECT_EQ(bytes(m.file, 0, 4), be32(9));
    EXPECT_EQ(bytes(m.file, 512, 13), be32(1) + be32(5) + "hello");
    EXPECT_EQ(text_of(m, field), "hello");

    // 56 bytes and the header fill the one block: same place.
    const std::string fits(56, 'a');
    EXPECT_EQ(store(m, field, fits), "         8");
    EXPECT_EQ(bytes(m.file, 0, 4), be32(9));
    EXPECT_EQ(bytes(m.file, 512, 8), be32(1) + be32(56));
    EXPECT_EQ(text_of(m, field), fits);

    // One more byte needs two blocks: they are taken at the end, and the
    // old block stays as it was (dead space).
    const std::string longer(57, 'b');
    EXPECT_EQ(store(m, field, longer), "         9");
    EXPECT_EQ(bytes(m.file, 0, 4), be32(11));
    EXPECT_EQ(bytes(m.file, 576, 8 + 57), be32(1) + be32(57) + longer);
    EXPECT_EQ(bytes(m.file, 512, 8), be32(1) + be32(56));
    EXPECT_EQ(text_of(m, field), longer);

    // A shorter text goes back into the two blocks it has.
    EXPECT_EQ(store(m, field, "short"), "         9");
    EXPECT_EQ(text_of(m, field), "short");
    EXPECT_EQ(bytes(m.file, 0, 4), be32(11));

    // Picture data carries type 0.
    uint8_t picture[10];
    std::memset(picture, ' ', 10);
    EXPECT_EQ(store(m, picture, std::string("\x01\x02\x1A", 3), 'P'), "        11");
    EXPECT_EQ(bytes(m.file, 704, 11), be32(0) + be32(3) + std::string("\x01\x02\x1A", 3));
    expr::Value v = memo_value(m, picture, 'P');
    EXPECT_EQ(v.type(), expr::Type::P);
    EXPECT_EQ(v.memo_length(), 3);
    EXPECT_EQ(memo_text(v), std::string("\x01\x02\x1A", 3));

    // Length 0 blanks the field and leaves the file alone.
    const uint32_t before = file_length(m.file);
    EXPECT_EQ(store(m, field, ""), "          ");
    EXPECT_EQ(file_length(m.file), before);
    EXPECT_EQ(bytes(m.file, 0, 4), be32(12));
    EXPECT_EQ(text_of(m, field), "");
    file_close(m.file);
}

TEST_F(Memo, OlderFormTextEndsWithTheTerminator) {
    MemoFile m = create("D.DBT", 512, true);
    EXPECT_EQ(bytes(m.file, 0, 8), le32(1) + std::string(4, '\0'));
    uint8_t field[10];
    std::memset(field, ' ', 10);
    EXPECT_EQ(store(m, field, "abc"), "         1");
    EXPECT_EQ(bytes(m.file, 0, 4), le32(2));
    EXPECT_EQ(bytes(m.file, 512, 4), "abc\x1A");
    EXPECT_EQ(text_of(m, field), "abc");
    // 511 bytes and the terminator fill the block; 512 need two.
    EXPECT_EQ(store(m, field, std::string(511, 'x')), "         1");
    EXPECT_EQ(bytes(m.file, 0, 4), le32(2));
    EXPECT_EQ(store(m, field, std::string(512, 'y')), "         2");
    EXPECT_EQ(bytes(m.file, 0, 4), le32(4));
    EXPECT_EQ(bytes(m.file, 1024 + 510, 3), "yy\x1A");
    EXPECT_EQ(text_of(m, field), std::string(512, 'y'));
    // Picture data in this form: little-endian length, then the type.
    uint8_t picture[10];
    std::memset(picture, ' ', 10);
    EXPECT_EQ(store(m, picture, "pq", 'P'), "         4");
    EXPECT_EQ(bytes(m.file, 2048, 10), le32(2) + le32(0) + "pq");
    EXPECT_EQ(text_of(m, picture, 'P'), "pq");
    file_close(m.file);
}

// Text of the older form runs to the first 1A, over block and read-piece
// boundaries, or to the end of the file when there is none.
TEST_F(Memo, OlderFormTextIsReadUpToTheFirstTerminator) {
    std::string file = le32(3) + std::string(508, '\0');
    file += std::string(700, 'k') + "\x1A" + "tail\x1A";
    write("R.DBT", file + "unended");
    int f = file_open("R.DBT", 0);
    MemoFile m{f, 512, true};
    uint8_t field[11] = "         1";
    EXPECT_EQ(text_of(m, field), std::string(700, 'k'));
    uint64_t offset = 512 + 701;
    EXPECT_EQ(memo_read_info(f, offset, 'M', true), 4u);
    EXPECT_EQ(offset, 512u + 701);
    offset = 512 + 706;
    EXPECT_EQ(memo_read_info(f, offset, 'M', true), 7u);
    file_close(f);
}

// References and headers from a damaged file: nothing is read or written
// outside the memo file's used blocks.
TEST_F(Memo, DamagedReferencesAndHeadersStayInsideTheFile) {
    MemoFile m = create("B.TQT", 64, false);
    struct Reference {
        const char* bytes;
        uint32_t block;
    } refs[] = {{"         8", 8}, {"8         ", 8}, {"  12   ", 12}, {"          ", 0}, {"      0000", 0},
                {"     -   8", 0}, {"    1 2   ", 0}, {"9999999999", 0}, {"4294967295", 4294967295u}};
    for (const Reference& r : refs) {
        uint8_t f[10];
        std::memset(f, ' ', 10);
        std::memcpy(f, r.bytes, std::strlen(r.bytes));
        EXPECT_EQ(memo_reference_block(f), r.block) << r.bytes;
    }
    // A block past the end reads as an empty memo.
    uint8_t far[11] = "4294967295";
    EXPECT_EQ(memo_value(m, far, 'M').memo_length(), 0);
    EXPECT_EQ(text_of(m, far), "");
    // Writing over a reference that points past the next free block (or
    // into the header) takes new blocks at the end instead.
    uint8_t into_header[11] = "         2";
    EXPECT_EQ(store(m, into_header, "x"), "         8");
    EXPECT_EQ(store(m, far, "y"), "         9");
    EXPECT_EQ(bytes(m.file, 0, 4), be32(10));
    EXPECT_EQ(file_length(m.file), 576u + 9);
    // A header length past the end is cut at the end of the file.
    uint8_t field[11] = "         8";
    file_write_at(m.file, 512, (be32(1) + be32(100000)).data(), 8);
    EXPECT_EQ(memo_value(m, field, 'M').memo_length(), int(file_length(m.file) - 520));
    file_close(m.file);

    // The older form's header may say anything: block 0 would be the header.
    std::string dbt = le32(0) + std::string(508, '\0');
    write("Z.DBT", dbt);
    MemoFile z{file_open("Z.DBT", 0), 512, true};
    uint8_t blank[11] = "          ";
    EXPECT_EQ(store(z, blank, "data"), "         1");
    EXPECT_EQ(bytes(z.file, 0, 4), le32(2));
    // ... or a block far past the end: the next block after the end.
    file_write_at(z.file, 0, le32(4000000).data(), 4);
    EXPECT_EQ(store(z, blank, std::string(600, 'q')), "         2");
    file_close(z.file);

    // Headers that opening a table refuses.
    struct Header {
        uint32_t next_free;
        uint32_t block_size;
        uint32_t length;
        bool valid;
    } headers[] = {{8, 64, 512, true},   {9, 64, 512, true},   {10, 64, 512, false}, {1, 16, 512, false},
                   {1, 16385, 512, false}, {1, 32, 511, false}, {1, 16384, 512, true}, {0, 0, 512, false}};
    for (const Header& h : headers) {
        std::string head = be32(h.next_free) + std::string(2, '\0') + char(h.block_size >> 8) + char(h.block_size);
        write("V.TQT", head + std::string(h.length - 8, '\0'));
        int f = file_open("V.TQT", 0);
        MemoFile got;
        EXPECT_EQ(memo_read_header(f, got), h.valid) << h.next_free << " " << h.block_size << " " << h.length;
        file_close(f);
    }
}

// A dBASE IV table: version 8B, a DBT file whose block size stands at
// offset 20 and whose blocks start FF FF 08 00 with a length that counts
// those 8 bytes.
class MemoConversion : public Memo {
protected:
    // Two records of fields C(3) and M(10); the memo file has one memo, at
    // offset 512, which fills a part of its block only.
    void write_table(uint16_t block_size) {
        std::string dbf(1, char(0x8B));
        dbf += std::string(3, '\x01') + le32(2) + char(97) + char(0) + char(14) + char(0) + std::string(20, '\0');
        auto descriptor = [](const char* name, char type, int length) {
            std::string d(name);
            d.resize(11, '\0');
            d += type;
            d += std::string(4, '\0');
            d += char(length);
            d += std::string(15, '\0');
            return d;
        };
        dbf += descriptor("CODE", 'C', 3) + descriptor("NOTES", 'M', 10) + "\x0D";
        dbf += std::string(" one         1") + " two          " + "\x1A";
        write("OLD.DBF", dbf);
        std::string dbt = le32(3) + std::string(16, '\0') + char(block_size) + char(block_size >> 8);
        dbt.resize(512, '\0');
        std::string memo = "the first memo";
        dbt += std::string("\xFF\xFF\x08\x00", 4) + le32(uint32_t(memo.size() + 8)) + memo;
        write("OLD.DBT", dbt);
        write("OLD.TQT", "stale");
    }
    MemoTable open_table() {
        MemoTable t;
        t.dbf = file_open("OLD.DBF", kFileExclusive);
        t.header_length = 97;
        t.record_length = 14;
        t.record_count = 2;
        t.memo_fields = {{2, 4, 'M'}};
        t.memo = MemoFile{file_open("OLD.DBT", kFileExclusive), 512, true};
        return t;
    }
};

TEST_F(MemoConversion, TheFileBecomesNativeAndItsLastBlockIsNotReused) {
    write_table(512);
    MemoTable t = open_table();
    memo_convert_dbase4(t);
    EXPECT_FALSE(t.memo.dbase);
    EXPECT_EQ(t.memo.block_size, 512u);
    EXPECT_EQ(bytes(t.dbf, 0, 1), "\xF5");
    // 512 + 22 bytes: the next free block is 2, not 1.
    EXPECT_EQ(bytes(t.memo.file, 0, 8), be32(2) + std::string(2, '\0') + "\x02" + std::string(1, '\0'));
    EXPECT_EQ(bytes(t.memo.file, 512, 8), be32(1) + be32(14));
    uint8_t field[11] = "         1";
    EXPECT_EQ(text_of(t.memo, field), "the first memo");
    // A new memo goes after it.
    EXPECT_EQ(store(t.memo, field, std::string(600, 'n')), "         2");
    EXPECT_EQ(text_of(t.memo, field), std::string(600, 'n'));
    file_close(t.memo.file);
    file_close(t.dbf);
    EXPECT_FALSE(std::filesystem::exists("OLD.DBT"));
    EXPECT_EQ(read("OLD.TQT").substr(512, 22), be32(1) + be32(14) + "the first memo");
}

TEST_F(MemoConversion, ABlockSizeOutsideTheRangeIsRefusedBeforeAnythingMoves) {
    for (uint16_t size : {0, 16, 16385}) {
        write_table(size);
        MemoTable t = open_table();
        EXPECT_EQ(test::error_of([&] { memo_convert_dbase4(t); }), err::MEMO_FILE_MISSING_INVALID) << size;
        EXPECT_EQ(bytes(t.dbf, 0, 1), "\x8B");
        file_close(t.memo.file);
        file_close(t.dbf);
        EXPECT_TRUE(std::filesystem::exists("OLD.DBT"));
        EXPECT_EQ(read("OLD.TQT"), "stale");
    }
}

}  // namespace
}  // namespace tarnic::test

namespace tarnic::test {
namespace {

using namespace tables;

// A table of three records with two memo fields (A at 4, B at 14) over a
// native memo file of 64-byte blocks, written the way rewrites leave one:
// memos moved to the end with dead blocks behind them.
class MemoPack : public Memo {
protected:
    static constexpr uint32_t kHeader = 32 + 3 * 32 + 1, kRecord = 24;

    void SetUp() override {
        Memo::SetUp();
        std::string dbf(1, char(0xF5));
        dbf += std::string(3, '\x01') + le32(3) + char(kHeader) + char(0) + char(kRecord) + char(0) +
               std::string(20, '\0');
        for (auto [name, type, width] : {std::tuple{"CODE", 'C', 3}, {"A", 'M', 10}, {"B", 'M', 10}}) {
            std::string d(name);
            d.resize(11, '\0');
            d += type;
            d += std::string(4, '\0');
            d += char(width);
            d += std::string(15, '\0');
            dbf += d;
        }
        dbf += "\x0D" + std::string(3 * kRecord, ' ') + "\x1A";
        write("P.DBF", dbf);
        t.dbf = file_open("P.DBF", kFileExclusive);
        t.header_length = kHeader;
        t.record_length = kRecord;
        t.record_count = 3;
        t.memo_fields = {{2, 4, 'M'}, {3, 14, 'M'}};
        t.memo = create("P.TQT", 64, false);
    }
    void TearDown() override {
        file_close(t.memo.file);
        file_close(t.dbf);
        Memo::TearDown();
    }
    uint32_t at(int record, int field) { return kHeader + (record - 1) * kRecord + (field == 0 ? 4 : 14); }
    void put(int record, int field, const std::string& text) {
        uint8_t ref[10];
        file_read_at(t.dbf, at(record, field), ref, 10);
        memo_store(t.memo, ref, text, 'M');
        file_write_at(t.dbf, at(record, field), ref, 10);
    }
    std::string ref(int record, int field) { return bytes(t.dbf, at(record, field), 10); }
    std::string text(int record, int field) {
        uint8_t r[10];
        file_read_at(t.dbf, at(record, field), r, 10);
        return text_of(t.memo, r);
    }

    MemoTable t;
};

TEST_F(MemoPack, MemosMoveDownOverTheDeadSpace) {
    put(1, 0, std::string(10, 'a'));   // 8
    put(2, 0, std::string(100, 'b'));  // 9-10
    put(3, 0, std::string(10, 'c'));   // 11
    put(1, 1, std::string(200, 'd'));  // 12-15
    put(2, 0, std::string(150, 'B'));  // 16-18, 9-10 dead
    put(1, 0, std::string(130, 'A'));  // 19-21, 8 dead
    put(3, 1, std::string(60, 'e'));   // 22-23
    ASSERT_EQ(bytes(t.memo.file, 0, 4), be32(24));
    // The last memo fills two of the three dead blocks; the one left makes
    // every memo after it move down.
    ASSERT_TRUE(memo_pack(t));

    // Every memo is where the one before it ends, from the first block on,
    // and the file ends with the last one.
    struct Expected {
        int record, field;
        std::string text;
    } memos[] = {{1, 0, std::string(130, 'A')}, {2, 0, std::string(150, 'B')}, {3, 0, std::string(10, 'c')},
                 {1, 1, std::string(200, 'd')}, {3, 1, std::string(60, 'e')}};
    std::vector<std::pair<uint32_t, uint32_t>> placed;
    for (const Expected& m : memos) {
        EXPECT_EQ(text(m.record, m.field), m.text) << m.record << " " << m.field;
        uint8_t r[10];
        file_read_at(t.dbf, at(m.record, m.field), r, 10);
        const uint32_t block = memo_reference_block(r);
        EXPECT_EQ(bytes(t.memo.file, block * 64, 8), be32(1) + be32(uint32_t(m.text.size())));
        placed.push_back({block, uint32_t(m.text.size() + 8 + 63) / 64});
    }
    std::sort(placed.begin(), placed.end());
    uint32_t end = 8;
    for (auto [block, size] : placed) {
        EXPECT_EQ(block, end);
        end = block + size;
    }
    EXPECT_EQ(end, 8u + 3 + 3 + 1 + 4 + 2);
    EXPECT_EQ(bytes(t.memo.file, 0, 4), be32(end));
    EXPECT_EQ(file_length(t.memo.file), end * 64);
    MemoFile checked;
    EXPECT_TRUE(memo_read_header(t.memo.file, checked));
}

TEST_F(MemoPack, SharedBlocksStopThePackAndLeaveBothFilesAsTheyWere) {
    put(1, 0, "first");
    put(2, 0, std::string(100, 'x'));
    put(1, 0, std::string(80, 'y'));
    file_write_at(t.dbf, at(3, 1), ref(2, 0).data(), 10);  // two records, one block
    const std::string memo_before = bytes(t.memo.file, 0, file_length(t.memo.file));
    const std::string table_before = bytes(t.dbf, 0, file_length(t.dbf));
    EXPECT_EQ(test::error_of([&] { memo_pack(t); }), err::MEMO_FILE_MISSING_INVALID);
    EXPECT_EQ(bytes(t.memo.file, 0, file_length(t.memo.file)), memo_before);
    EXPECT_EQ(bytes(t.dbf, 0, file_length(t.dbf)), table_before);
    // So does a reference into the header, or past the end of the file.
    for (const char* bad : {"         3", "       900"}) {
        file_write_at(t.dbf, at(3, 1), bad, 10);
        EXPECT_EQ(test::error_of([&] { memo_pack(t); }), err::MEMO_FILE_MISSING_INVALID) << bad;
        EXPECT_EQ(bytes(t.memo.file, 0, file_length(t.memo.file)), memo_before);
    }
}

}  // namespace
}  // namespace tarnic::test
