// Index keys and the standard index file: key bytes, the bytes of a small
// file, the moves in key order, SEEK, UNIQUE, FOR, and the upkeep of an
// index through a long random sequence of changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "expr/value.h"
#include "indexes/index_key.h"
#include "indexes/index_checker.h"
#include "language/error_numbers.h"
#include "platform/paths.h"
#include "tables/records_fixture.h"

namespace tarnic::test {
namespace {

class Indexes : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        people();  // Ann 31, Bob 42, *Cid 17, Dee 25, Eve 58
    }
    std::string prg(const std::string& body) { return run("SET TALK OFF\nSET SAFETY OFF\nUSE people\n" + body); }
    int prg_error(const std::string& body) { return error_of("SET TALK OFF\nSET SAFETY OFF\nUSE people\n" + body); }
    // The bytes of a file of the scratch directory, whatever its case.
    std::string file(const std::string& name) {
        for (auto& e : std::filesystem::directory_iterator("."))
            if (platform::upper_ascii(e.path().filename().string()) == platform::upper_ascii(name))
                return read(e.path().string());
        return {};
    }
    // Every record number in the current order.
    static std::string walk() { return "GO TOP\nDO WHILE !EOF()\n?? RECNO()\nSKIP\nENDDO\n"; }
    static std::string walk_back() { return "GO BOTTOM\nDO WHILE !BOF()\n?? RECNO()\nSKIP -1\nENDDO\n"; }
};

std::string hex(const std::string& s) {
    std::string out;
    char b[4];
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02X", c);
        out += b;
    }
    return out;
}

TEST(IndexKey, NumbersInOrderAndMinusZero) {
    const double values[] = {-1, -0.5, 0, 0.5, 1};
    std::vector<std::string> keys;
    for (double v : values) {
        uint8_t k[8];
        ASSERT_EQ(indexes::make_key(expr::Value::number(v, 10, 1), k), 8);
        keys.emplace_back(reinterpret_cast<char*>(k), 8);
    }
    EXPECT_EQ(hex(keys[0]), "400FFFFFFFFFFFFF");
    EXPECT_EQ(hex(keys[2]), "8000000000000000");
    EXPECT_EQ(hex(keys[4]), "BFF0000000000000");
    for (std::size_t i = 1; i < keys.size(); ++i) EXPECT_LT(keys[i - 1], keys[i]) << values[i];
    uint8_t minus_zero[8];
    indexes::make_key(expr::Value::number(-0.0, 10, 1), minus_zero);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(minus_zero), 8), keys[2]);
}

TEST(IndexKey, EveryType) {
    uint8_t k[16];
    EXPECT_EQ(indexes::make_key(expr::Value::string("ab"), k), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(k), 2), "ab");
    EXPECT_EQ(indexes::make_key(expr::Value::logical(true), k), 1);
    EXPECT_EQ(k[0], 'T');
    uint8_t d[8], n[8];
    indexes::make_key(expr::Value::date(2451545), d);
    indexes::make_key(expr::Value::number(2451545, 10, 0), n);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(d), 8), std::string(reinterpret_cast<char*>(n), 8));
    EXPECT_EQ(test::error_of([&] { indexes::make_key(expr::Value::memo(0, 0), k); }), err::MEMO_FIELD_OPERATION);
}

// The header and the one leaf of a new index on NAME, byte for byte.
TEST_F(Indexes, StandardFileBytes) {
    prg("INDEX ON name TO pn\nUSE\n");
    const std::string f = file("pn.idx");
    ASSERT_EQ(f.size(), 1024u);
    EXPECT_EQ(hex(f.substr(0, 16)), "00020000FFFFFFFF0004000006000000");
    EXPECT_EQ(f.substr(16, 5), std::string("name\0", 5));
    EXPECT_EQ(f[236], '\0');
    const std::string node = f.substr(512);
    EXPECT_EQ(hex(node.substr(0, 12)), "03000500FFFFFFFFFFFFFFFF");
    const char* names[] = {"Ann   ", "Bob   ", "Cid   ", "Dee   ", "Eve   "};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(node.substr(std::size_t(12 + i * 10), 6), names[i]);
        EXPECT_EQ(hex(node.substr(std::size_t(18 + i * 10), 4)), "0000000" + std::to_string(i + 1));
    }
}

TEST_F(Indexes, OrderMovesAndReopening) {
    EXPECT_EQ(prg("INDEX ON age TO pa\n" + walk() + "?\n" + walk_back()), "3 4 1 2 5 5 2 1 4 3");
    EXPECT_EQ(prg("SET INDEX TO pa\n" + walk() + "\nSET ORDER TO\n" + walk()), "3 4 1 2 5 1 2 3 4 5");
    EXPECT_EQ(prg("SET INDEX TO pa\nSET DELETED ON\n" + walk() + "\nGO BOTTOM\nSKIP -2\n? RECNO()"), "4 1 2 5 1");
    EXPECT_EQ(prg("SET INDEX TO pa\nSET ORDER TO 1\n? ORDER(), KEY(1)"), "PA age");
    EXPECT_NE(prg("SET INDEX TO pa\n? NDX(1)").find("PA.IDX"), std::string::npos);
    EXPECT_EQ(prg_error("SET INDEX TO nothere\n"), err::CANNOT_OPEN_FILE);
    EXPECT_EQ(prg_error("SET ORDER TO 1\n"), err::DATABASE_NOT_INDEXED);
    EXPECT_EQ(prg_error("SET INDEX TO pa\nSET ORDER TO 2\n"), err::INDEX_TAG_NOT_FOUND);
}

TEST_F(Indexes, SeekExactAndNear) {
    table("w.dbf", {{"W", 'C', 5}}, {" apple", " apply", " bread", " crumb"});
    struct Case {
        const char* settings;
        const char* seek;
        const char* want;  // RECNO(), FOUND(), EOF(), RECNO(0)
    };
    const Case cases[] = {
        {"SET EXACT OFF\nSET NEAR OFF", "SEEK 'app'", "1 .T. .F."},
        {"SET EXACT ON\nSET NEAR OFF", "SEEK 'app'", "5 .F. .T."},
        {"SET EXACT ON\nSET NEAR OFF", "SEEK 'apply'", "2 .T. .F."},
        {"SET EXACT OFF\nSET NEAR OFF", "SEEK 'b'", "3 .T. .F."},
        {"SET EXACT OFF\nSET NEAR OFF", "SEEK 'bz'", "5 .F. .T."},
        {"SET EXACT OFF\nSET NEAR ON", "SEEK 'bz'", "4 .F. .F."},
        {"SET EXACT OFF\nSET NEAR ON", "SEEK 'zz'", "5 .F. .T."},
        {"SET EXACT OFF\nSET NEAR OFF", "FIND crumb", "4 .T. .F."},
    };
    run("SET TALK OFF\nSET SAFETY OFF\nUSE w\nINDEX ON w TO wi\n");
    for (const Case& c : cases)
        EXPECT_EQ(run(std::string("SET TALK OFF\nUSE w INDEX wi\n") + c.settings + "\n" + c.seek +
                      "\n? RECNO(), FOUND(), EOF()\n"),
                  c.want)
            << c.settings << " " << c.seek;
    EXPECT_EQ(run("SET TALK OFF\nSET SAFETY OFF\nUSE w INDEX wi\n? SEEK('crumb'), SEEK('x')"), ".T. .F.");
    EXPECT_EQ(error_of("SET TALK OFF\nSET SAFETY OFF\nUSE w INDEX wi\nSEEK 3\n"), err::DATA_TYPE_MISMATCH);
    EXPECT_EQ(error_of("SET TALK OFF\nSET SAFETY OFF\nUSE w\nSEEK 'a'\n"), err::DATABASE_NOT_INDEXED);
}

TEST_F(Indexes, SeekNumbersAndDeleted) {
    EXPECT_EQ(prg("INDEX ON age TO pa\nSEEK 25\n? RECNO(), FOUND()\nSEEK '42'\n? RECNO()\n"), "4 .T. 2");
    // The deleted record found is passed over to the next visible key.
    EXPECT_EQ(prg("INDEX ON age TO pa\nSET DELETED ON\nSEEK 17\n? RECNO(), FOUND()\n"), "4 .F.");
}

TEST_F(Indexes, UniqueAndFor) {
    table("d.dbf", {{"K", 'C', 1}, {"N", 'N', 2}}, {" a 1", " b 2", " a 3", " c 4", " b 5"});
    EXPECT_EQ(run("SET TALK OFF\nSET SAFETY OFF\nUSE d\nINDEX ON k TO du UNIQUE\n" + walk()), "1 2 4");
    // A record changed to a key already present stays out; appended keys
    // go in once.
    EXPECT_EQ(run("SET TALK OFF\nSET SAFETY OFF\nUSE d INDEX du\nGO 4\nREPLACE k WITH 'a'\nAPPEND BLANK\nREPLACE k WITH 'd'\n" + walk()),
              "1 2 6");
    EXPECT_EQ(run("SET TALK OFF\nSET SAFETY OFF\nUSE d\nINDEX ON k TO df FOR n > 2\n" + walk()), "3 4 5");
    // A change of the FOR condition's field takes a record in and out.
    EXPECT_EQ(run("SET TALK OFF\nSET SAFETY OFF\nUSE d INDEX df\nGO 1\nREPLACE n WITH 9\nGO 5\nREPLACE n WITH 0\n" + walk()), "3 4 1");
    EXPECT_EQ(index_contents(1, "DF").fault, "");
    EXPECT_EQ(error_of("SET TALK OFF\nSET SAFETY OFF\nUSE d\nINDEX ON k TO dx FOR n\n"), err::FOR_WHILE_NOT_LOGICAL);
    EXPECT_EQ(error_of("SET TALK OFF\nSET SAFETY OFF\nUSE d\nINDEX ON k TO dx DESCENDING\n"), err::DESCENDING_ON_IDX);
}

// SET ORDER ... DESCENDING reads a standard index backwards: the moves
// and SEEK, which finds the last of equal keys in file order.
TEST_F(Indexes, Descending) {
    table("e.dbf", {{"K", 'C', 1}}, {" b", " a", " b", " c", " a"});
    run("SET TALK OFF\nSET SAFETY OFF\nUSE e\nINDEX ON k TO ek\n");
    const std::string use = "SET TALK OFF\nUSE e INDEX ek\nSET ORDER TO 1 DESCENDING\n";
    EXPECT_EQ(run(use + walk()), "4 3 1 5 2");
    EXPECT_EQ(run(use + walk_back()), "2 5 1 3 4");
    EXPECT_EQ(run(use + "SEEK 'b'\n? RECNO(), FOUND()\nSEEK 'c'\n? RECNO()\nSEEK 'a'\n? RECNO()\n"), "3 .T. 4 5");
    EXPECT_EQ(run(use + "SET ORDER TO 1 ASCENDING\n" + walk()), "2 5 1 3 4");
}

// What an index file's header holds runs only as a key: one that calls a
// function changing files, or that does not fit the table, is refused, and
// nothing is written.
TEST_F(Indexes, HeadersFromElsewhere) {
    auto idx = [](const std::string& key) {
        std::string h(1024, '\0');
        h[1] = 2;          // root 512
        h[4] = h[5] = h[6] = h[7] = '\xFF';
        h[9] = 4;          // end of file 1024
        h[12] = 6;         // key length
        h.replace(16, key.size(), key);
        h[512] = 3;        // an empty root leaf
        for (int i = 516; i < 524; ++i) h[std::size_t(i)] = '\xFF';
        return h;
    };
    write("made.idx", idx("FCREATE('gotcha.txt') > 0 .OR. name"));
    EXPECT_EQ(prg_error("SET INDEX TO made.idx\n"), err::INDEX_MISMATCH_RECREATE);
    EXPECT_EQ(file("gotcha.txt"), "");
    EXPECT_FALSE(std::filesystem::exists("gotcha.txt") || std::filesystem::exists("GOTCHA.TXT"));
    write("udf.idx", idx("mine(name)"));
    EXPECT_EQ(prg_error("SET INDEX TO udf.idx\n"), err::INDEX_MISMATCH_RECREATE);
    write("other.idx", idx("nosuchfield"));
    EXPECT_EQ(prg_error("SET INDEX TO other.idx\n"), err::INDEX_MISMATCH_RECREATE);
    write("good.idx", idx("name"));
    EXPECT_EQ(prg("SET INDEX TO good.idx\nAPPEND BLANK\nREPLACE name WITH 'Abe'\n" + walk()), "6");
    std::string bad = idx("name");
    bad[0] = 7;  // a root that is no node
    write("bad.idx", bad);
    EXPECT_EQ(prg_error("SET INDEX TO bad.idx\n"), err::INDEX_MISMATCH_RECREATE);
}

// The texts are checked before any file is written; keys too long for two
// entries in a node are refused.
TEST_F(Indexes, RefusedBeforeWriting) {
    EXPECT_EQ(prg_error("INDEX ON nosuch TO bad\n"), err::VARIABLE_NOT_FOUND);
    EXPECT_EQ(prg_error("INDEX ON name TO bad FOR nosuch > 1\n"), err::VARIABLE_NOT_FOUND);
    EXPECT_EQ(prg_error("INDEX ON name + TO bad\n"), err::SYNTAX_ERROR);
    EXPECT_EQ(prg_error("INDEX ON SPACE(247) TO bad\n"), err::INVALID_KEY_LENGTH);
    EXPECT_EQ(prg_error("INDEX ON '' TO bad\n"), err::INVALID_KEY_LENGTH);
    EXPECT_EQ(prg_error("INDEX ON name + '" + std::string(215, 'x') + "' TO bad\n"), err::INDEX_EXPRESSION_TOO_BIG);
    EXPECT_EQ(file("bad.idx"), "");
    EXPECT_EQ(prg("INDEX ON SPACE(246) TO big\n" + walk()), "1 2 3 4 5");
}

// Ascending insertion fills the leaves; the root stays at 512; SKIP
// crosses every leaf boundary both ways; deleting every key leaves an
// empty root leaf whose nodes are reused.
TEST_F(Indexes, SplitsAndDeletion) {
    table("s.dbf", {{"K", 'C', 40}}, {});
    std::string fill = "SET TALK OFF\nSET SAFETY OFF\nUSE s\nINDEX ON k TO si\n";
    fill += "FOR i = 1 TO 300\nAPPEND BLANK\nREPLACE k WITH STR(i, 5)\nNEXT\n";
    run(fill);
    IndexContents c = index_contents(1, "SI");
    EXPECT_EQ(c.fault, "");
    EXPECT_EQ(c.entries.size(), 300u);
    tables::close_all_areas();
    const std::string f = file("si.idx");
    EXPECT_EQ(hex(f.substr(0, 4)), "00020000");
    std::string expect, expect_back;
    for (int i = 1; i <= 300; ++i) expect += (i > 1 ? " " : "") + std::to_string(i);
    for (int i = 300; i >= 1; --i) expect_back += (i < 300 ? " " : "") + std::to_string(i);
    EXPECT_EQ(run("SET TALK OFF\nUSE s INDEX si\n" + walk()), expect);
    EXPECT_EQ(run("SET TALK OFF\nUSE s INDEX si\n" + walk_back()), expect_back);
    // Leaves: every one but the last full or one entry short of full.
    uint32_t leaves = 0, short_leaves = 0;
    for (std::size_t off = 512; off + 512 <= f.size(); off += 512) {
        const uint8_t attr = uint8_t(f[off]);
        const int count = uint8_t(f[off + 2]) | uint8_t(f[off + 3]) << 8;
        const bool last = hex(f.substr(off + 8, 4)) == "FFFFFFFF";
        if (attr & 2) {
            ++leaves;
            if (!last && count < 10) ++short_leaves;
        }
    }
    EXPECT_GT(leaves, 20u);
    EXPECT_EQ(short_leaves, 0u);
    // Every entry deleted: an empty root leaf; the nodes freed are taken
    // again before the file grows.
    run("SET TALK OFF\nUSE s INDEX si\n");
    indexes::IndexBlock& b = *indexes::index_list(tables::area(1).table).front();
    for (const std::string& e : c.entries) {
        const auto* p = reinterpret_cast<const uint8_t*>(e.data());
        b.tree->remove(p, uint32_t(p[40]) << 24 | uint32_t(p[41]) << 16 | uint32_t(p[42]) << 8 | p[43]);
        ASSERT_EQ(b.tree->check(nullptr), "");
    }
    IndexContents empty = index_contents(1, "SI");
    EXPECT_EQ(empty.fault, "");
    EXPECT_TRUE(empty.entries.empty());
    EXPECT_EQ(b.tree->first(), 0u);
    EXPECT_TRUE(b.at_end);
    for (const std::string& e : c.entries) {
        const auto* p = reinterpret_cast<const uint8_t*>(e.data());
        b.tree->insert(p, uint32_t(p[43]));
    }
    EXPECT_EQ(index_contents(1, "SI").fault, "");
    tables::close_all_areas();
    EXPECT_EQ(file("si.idx").size(), f.size());
    std::string root = file("si.idx").substr(512, 2);
    EXPECT_EQ(root[0], '\x01');
}

// A long random sequence of APPEND, REPLACE, DELETE and PACK: after each
// step the index holds together and has the entries a fresh INDEX ON of
// the same data has.
TEST_F(Indexes, RandomChangesMatchAFreshIndex) {
    table("r.dbf", {{"K", 'C', 40}, {"N", 'N', 4}}, {});
    run("SET TALK OFF\nSET SAFETY OFF\nUSE r\nINDEX ON k TO rk\nINDEX ON n TO rn FOR MOD(n, 3) <> 0\nSET INDEX TO rk, rn\n");
    std::mt19937 rng(14);
    int count = 0;
    for (int step = 0; step < 160; ++step) {
        std::string body;
        const int what = int(rng() % 10);
        const std::string key = "'" + std::string(1, char('a' + rng() % 6)) + "'";
        if (what < 5 || count == 0) {
            const int k = 1 + int(rng() % 8);
            for (int i = 0; i < k; ++i)
                body += "APPEND BLANK\nREPLACE k WITH " + key + " + STR(" + std::to_string(rng() % 20) +
                        "), n WITH " + std::to_string(rng() % 50) + "\n";
            count += k;
        } else if (what < 8) {
            body += "GO " + std::to_string(1 + rng() % unsigned(count)) + "\nREPLACE k WITH " + key + ", n WITH " +
                    std::to_string(rng() % 50) + "\n";
        } else if (what < 9) {
            body += "GO " + std::to_string(1 + rng() % unsigned(count)) + "\nDELETE\n";
        } else {
            body += "PACK\n";
        }
        run_on("SET TALK OFF\nSELECT 1\n" + body);
        if (what == 9) count = int(tables::table(tables::area(1).table).record_count);
        for (const char* name : {"RK", "RN"}) {
            const IndexContents kept = index_contents(1, name);
            ASSERT_EQ(kept.fault, "") << "step " << step << " " << name;
            run_on(std::string("SET TALK OFF\nSELECT 1\nINDEX ON ") + (name[1] == 'K' ? "k" : "n") +
                   " TO fresh" + (name[1] == 'N' ? " FOR MOD(n, 3) <> 0" : "") + "\n");
            const IndexContents fresh = index_contents(1, "FRESH");
            ASSERT_EQ(fresh.fault, "");
            ASSERT_EQ(sorted(kept.entries), sorted(fresh.entries)) << "step " << step << " " << name;
            run_on("SET TALK OFF\nSELECT 1\nSET INDEX TO rk, rn\n");
        }
    }
}

}  // namespace
}  // namespace tarnic::test
