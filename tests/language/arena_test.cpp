// Memory variables and program code in the memory arena: the table's
// bound, running out of arena, purged code read again, and values that
// survive blocks moving under them.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "expr/builtins.h"
#include "memory/handles.h"
#include "program_fixture.h"

namespace tarnic::test {
namespace {

using expr::Value;
using vars::variables;

class Arena : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        expr::install_builtin_functions();
    }
    uint16_t n(const char* name) { return vars::names().intern(name); }
    Value get(const char* name) {
        Value v;
        variables().read(n(name), v);
        return v;
    }
};

TEST_F(Arena, TableOfMvcountRecordsFillsUpWith203) {
    ASSERT_TRUE(variables().reset(128));
    mem::Handle table = variables().table_block();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(mem::handle_flags(table) & mem::kOwnerMask, mem::kOwnerVariables);
    EXPECT_GE(mem::handle_size(table), 128u * 22u);
    EXPECT_LT(mem::handle_size(table), 128u * 22u + 32u);
    // Every slot holds a long string, so each has a block of its own.
    int error = 0;
    for (int i = 1; i <= 129 && !error; ++i) {
        try {
            variables().assign(n(("V" + std::to_string(i)).c_str()), Value::string(std::string(20 + i, 'v')));
        } catch (const TarnicError& e) {
            error = e.number();
            EXPECT_EQ(i, 129);
        }
    }
    EXPECT_EQ(error, 203);
    EXPECT_EQ(get("V1").text(), std::string(21, 'v'));
    EXPECT_EQ(get("V128").text(), std::string(148, 'v'));
    // Released slots are taken again.
    const std::string skeleton = "V1*";
    variables().release_all(&skeleton, true);
    EXPECT_EQ(run("x = 'fits'\n? x, LEN(v2)\n"), "fits 22");
    mem::heap_check();
}

TEST_F(Arena, StringLargerThanTheArenaGives182AndKeepsTheOthers) {
    EXPECT_EQ(error_of("PUBLIC a, b, c, big\na = 'short'\nb = REPLICATE('b', 5000)\nDIMENSION c(3)\nc(2) = REPLICATE('c', 300)\n"
                       "big = 'before'\nbig = REPLICATE('x', 16777000)\n"),
              182);
    EXPECT_EQ(get("A").text(), "short");
    EXPECT_EQ(get("B").text(), std::string(5000, 'b'));
    EXPECT_EQ(get("BIG").text(), "before");
    // An element that cannot take the string keeps its value too.
    EXPECT_EQ(error_of("i = 2\nc(i) = REPLICATE('x', 16777000)\n", "t1"), 182);
    Value e;
    variables().read_element(n("C"), std::array<Value, 1>{Value::integer(2)}.data(), 1, e);
    EXPECT_EQ(e.text(), std::string(300, 'c'));
    mem::heap_check();
    // The arena still serves ordinary strings.
    EXPECT_EQ(run("? LEN(b + REPLICATE('d', 100))\n"), "5100");
}

TEST_F(Arena, IdleCodeIsPurgedUnderPressureAndReadAgain) {
    const std::string source =
        "? 'start'\nDO twice WITH 21\n? 'end'\nRETURN\n\nPROCEDURE twice\nPARAMETERS k\n? k * 2\nRETURN\n";
    EXPECT_EQ(run(source), "start 42 end");
    ASSERT_GT(prog::cached_code_bytes(), 0u);
    // Fill the arena: the purge passes take the idle code first.
    std::vector<mem::Handle> filler;
    while (mem::Handle h = mem::handle_alloc(64 * 1024, mem::kOwnerTemp)) filler.push_back(h);
    EXPECT_EQ(prog::cached_code_bytes(), 0u);
    EXPECT_EQ(prog::cached_programs(), 1u);
    for (mem::Handle h : filler) mem::handle_free(h);
    out_.clear();
    host_run("t");
    EXPECT_EQ(words(out_.text()), "start 42 end");
    EXPECT_GT(prog::cached_code_bytes(), 0u);
}

TEST_F(Arena, StructuresRunAgainAfterTheirIdleCodeMovedOrWasPurged) {
    // The procedure's lines are decoded on their first run; between the
    // calls its idle code moves (every allocation compacts), and at the
    // end it is purged and read again.
    const std::string source =
        "DO walk WITH 3\nFOR j = 1 TO 20\n  x = REPLICATE(CHR(64 + j), 100 * j)\nENDFOR\nDO walk WITH 4\nRETURN\n\n"
        "PROCEDURE walk\nPARAMETERS k\nn = 0\ns = ''\nDO WHILE n < k\n  n = n + 1\n"
        "  IF MOD(n, 2) = 0\n    s = s + 'e'\n  ELSE\n    s = s + 'o'\n  ENDIF\n"
        "  DO CASE\n  CASE n = 1\n    s = s + '1'\n  OTHERWISE\n    s = s + '.'\n  ENDCASE\nENDDO\n"
        "? s\nRETURN\n";
    mem::diagnostic_mode(1);
    const uint32_t moved = mem::memory_stat(3);
    std::string out = run(source);
    mem::diagnostic_mode(0);
    EXPECT_GT(mem::memory_stat(3), moved);
    EXPECT_EQ(out, "o1e.o. o1e.o.e.");
    std::vector<mem::Handle> filler;
    while (mem::Handle h = mem::handle_alloc(64 * 1024, mem::kOwnerTemp)) filler.push_back(h);
    EXPECT_EQ(prog::cached_code_bytes(), 0u);
    for (mem::Handle h : filler) mem::handle_free(h);
    out_.clear();
    host_run("t");
    EXPECT_EQ(words(out_.text()), "o1e.o. o1e.o.e.");
    mem::heap_check();
}

TEST_F(Arena, RunningCodeStaysLockedWhileBlocksMove) {
    // Every allocation compacts the whole arena: the table, the strings and
    // the elements move all the time, the running code must not.
    mem::diagnostic_mode(1);
    const uint32_t moved = mem::memory_stat(3);
    std::string out = run(
        "DIMENSION a(7)\nFOR i = 1 TO 300\n  k = MOD(i, 7) + 1\n"
        "  a(k) = REPLICATE(CHR(65 + MOD(i, 26)), 10 + MOD(i * 7, 50))\n"
        "  s = REPLICATE('z', MOD(i, 13))\n  t = s + 'x'\n  RELEASE t\nENDFOR\n"
        "DO show\nRETURN\n\nPROCEDURE show\n? LEN(s)\nFOR k = 1 TO 7\n  ? a(k)\nENDFOR\nRETURN\n");
    mem::diagnostic_mode(0);
    EXPECT_GT(mem::memory_stat(3), moved);
    auto expect = [](int i) { return std::string(std::size_t(10 + (i * 7) % 50), char(65 + i % 26)); };
    std::string want = std::to_string(300 % 13);
    for (int k = 1; k <= 7; ++k) {
        int last = 300;  // the last i that wrote a(k)
        while ((last % 7) + 1 != k) --last;
        want += " " + expect(last);
    }
    EXPECT_EQ(out, want);
    mem::heap_check();
}

TEST_F(Arena, AppendingGrowsTheBlockGeometricallyWhileBlocksMove) {
    // A run of appends takes a few blocks, not one for each line.
    const uint32_t allocations = mem::memory_stat(5);
    EXPECT_EQ(run("x = 'abcdefghijk'\nFOR i = 1 TO 3000\n  x = x + 'a'\nENDFOR\n? LEN(x)\n"), "3011");
    EXPECT_LT(mem::memory_stat(5) - allocations, 300u);
    // Every allocation compacts the arena: the block of x moves between
    // appends and keeps its bytes.
    mem::diagnostic_mode(1);
    std::string out = run(
        "x = ''\nFOR i = 1 TO 400\n  y = REPLICATE('y', MOD(i, 40) + 10)\n  x = x + CHR(65 + MOD(i, 26)) + ''\n"
        "  x = x + LEFT(y, 1)\nENDFOR\n? LEN(x), LEN(y)\n? x\n");
    mem::diagnostic_mode(0);
    std::string want;
    for (int i = 1; i <= 400; ++i) want += std::string(1, char(65 + i % 26)) + "y";
    std::erase(out, ' ');  // the long line wraps
    EXPECT_EQ(out, "800" + std::to_string(400 % 40 + 10) + want);
    mem::heap_check();
}

TEST_F(Arena, AppendThatCannotGrowGives182AndKeepsTheValue) {
    run("PUBLIC x\nx = REPLICATE('x', 1000)\n");
    std::vector<mem::Handle> filler;
    for (uint32_t size = 64 * 1024; size >= 16; size /= 2)
        while (mem::Handle h = mem::handle_alloc(size, mem::kOwnerTemp)) filler.push_back(h);
    std::size_t appended = 0;
    int error = 0;
    while (!error && appended < 1000000) {
        error = test::error_of([&] { variables().append(n("X"), std::string(100, 'a')); });
        if (!error) appended += 100;
    }
    EXPECT_EQ(error, 182);
    EXPECT_EQ(get("X").text(), std::string(1000, 'x') + std::string(appended, 'a'));
    mem::heap_check();
    for (mem::Handle h : filler) mem::handle_free(h);
    EXPECT_EQ(test::error_of([&] { variables().append(n("X"), "b"); }), 0);
    EXPECT_EQ(get("X").length(), 1000 + appended + 1);
}

}  // namespace
}  // namespace tarnic::test
