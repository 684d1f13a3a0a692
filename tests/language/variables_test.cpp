// Memory variables: scoping, arrays, the table's compaction, memory
// variable files and the memory listing.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "program_fixture.h"

namespace tarnic::test {
namespace {

using expr::Value;
using vars::variables;

// Gives tests direct access to the variable table, next to the programs they run, to check values
// without printing them.
class Variables : public ProgramTest {
protected:
    // The table is addressed by name numbers. Names are passed in upper case, as those created by
    // programs are stored.
    uint16_t n(const char* name) { return vars::names().intern(name); }
    Value get(const char* name) {
        Value v;
        variables().read(n(name), v);
        return v;
    }
};

TEST_F(Variables, Arrays) {
    EXPECT_EQ(run("DIMENSION a(3, 2)\na(3, 1) = 'e5'\n? a(1, 5)\nDIMENSION b(2)\nb(1) = 7\nb(2) = 8\n"
                  "DIMENSION b(5)\n? b(1), b(2), b(5)\nb = 0\n? b(4)\n"),
              "e5 7 8 .F. 0");
    // Subscripts are truncated; an element takes any type, and a long
    // string.
    EXPECT_EQ(run("DIMENSION a(3, 2)\na(2.7, 1.9) = 'x'\ni = 3\nj = 2\na(i, j) = a(2, 1) + REPLICATE('y', 20)\n"
                  "a(1) = .T.\na(j) = 5\n? a(2.2, 1), LEN(a(6)), a(1), TYPE('a(6)'), a(i - 1, j - 1), a(1, j)\n", "t2"),
              "x 21 .T. C x 5");
    struct Case {
        const char* source;
        int error;
    } cases[] = {
        {"DIMENSION a(3, 2)\n? a(4, 1)\n", 234},
        {"DIMENSION a(3)\n? a(1, 1)\n", 224},
        {"DIMENSION a(3)\n? a(0)\n", 224},
        {"DIMENSION a(3)\n? a('x')\n", 224},
        {"DIMENSION a(61, 60)\n", 203},
        {"x = 1\nx(1) = 2\n", 224},
        // An element as the target: the value first, then the array, then
        // its subscripts, checked before the array is looked at again.
        {"DIMENSION a(3)\na(4) = 1\n", 234},
        {"DIMENSION a(2, 2)\na(3, 1) = 1\n", 234},
        {"DIMENSION a(3)\na(0) = 1\n", 224},
        {"DIMENSION a(3)\na(3601) = 1\n", 224},
        {"DIMENSION a(3)\na('x') = 1\n", 224},
        {"DIMENSION a(3)\na(1, 1) = 1\n", 224},
        {"DIMENSION a(3)\na(1, 1, 1) = 1\n", 224},
        {"b(1) = 2\n", err::VARIABLE_NOT_FOUND},
        {"DIMENSION a(3)\na(0) = nosuch\n", err::VARIABLE_NOT_FOUND},
        {"x = 1\nx(nosuch) = 2\n", 224},
        {"DIMENSION a(3)\na(nosuch) = 1\n", err::VARIABLE_NOT_FOUND},
        {"DIMENSION a(3)\na(f(0)) = 1\nFUNCTION f\nPARAMETERS k\nRELEASE a\nRETURN k\n", 224},
        {"DIMENSION a(3)\na(f(2)) = 1\nFUNCTION f\nPARAMETERS k\nRELEASE a\nRETURN k\n", err::VARIABLE_NOT_FOUND},
        // Variables passed by reference are no subscripts of a target.
        {"SET UDFPARMS TO REFERENCE\nDIMENSION a(3)\ni = 2\na(i) = 1\n", 224},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(c.source), c.error) << c.source;
        interp::interpreter().cancel_all();
        prog::clear_program_cache();
    }
    // An element read takes them.
    EXPECT_EQ(run("SET UDFPARMS TO REFERENCE\nDIMENSION a(3)\na(2) = 7\ni = 2\n? a(i)\n", "t3"), "7");
}

// Compaction squeezes released slots out of both regions; a reference
// slot and the owners of array elements follow their slots.
TEST_F(Variables, CompactionKeepsReferencesAndOwners) {
    auto& V = variables();
    V.reset(8);
    V.set_level(0);
    V.assign(n("A"), Value::integer(1));
    V.assign(n("B"), Value::integer(2));
    V.dimension(n("ARR"), 2, 0);
    V.assign_element(n("ARR"), std::array<Value, 1>{Value::integer(2)}.data(), 1, Value::string("two"));
    V.release(n("A"));  // a hole at the bottom
    V.set_level(1);
    V.create_reference(n("R"), V.find(n("B")));
    V.assign(n("P1"), Value::integer(11));
    V.assign(n("P2"), Value::integer(12));
    V.release(n("P1"));  // a hole in the top region
    // Fill the table until it must compact.
    for (const char* name : {"Q1", "Q2", "Q3", "Q4"}) V.assign(n(name), Value::integer(5));
    EXPECT_EQ(V.used_slots(), 8);
    EXPECT_EQ(get("R").as_double(), 2);
    V.assign(n("R"), Value::integer(20));
    EXPECT_EQ(get("B").as_double(), 20);
    int arr = V.find(n("ARR"));
    for (int k = 0; k < V.slot(arr)->count(); ++k) EXPECT_EQ(V.element(arr, k).previous, arr);
    Value e;
    V.read_element(n("ARR"), std::array<Value, 1>{Value::integer(2)}.data(), 1, e);
    EXPECT_EQ(e.text(), "two");
    EXPECT_EQ(get("P2").as_double(), 12);
    EXPECT_EQ(test::error_of([&] { V.assign(n("ONEMORE"), Value::integer(1)); }), 203);
    V.end_level(1);
    V.set_level(0);
    EXPECT_EQ(V.used_slots(), 2);
    EXPECT_EQ(get("B").as_double(), 20);
}

// A hidden mark moves with its slot when the table is compacted, and
// ending a level clears only the marks set at that level or above.
TEST_F(Variables, HiddenMarksFollowCompactionAndTheirLevel) {
    auto& V = variables();
    V.reset(8);
    V.set_level(0);
    V.assign(n("A"), Value::integer(1));
    V.assign(n("C"), Value::integer(3));
    V.release(n("A"));  // a hole below C: compaction moves C down
    V.set_level(1);
    V.create_parameter(n("C"), Value::integer(10));
    V.set_level(2);
    V.make_private(n("C"));  // hides the parameter; the public C stays hidden
    V.assign(n("C"), Value::integer(20));
    for (const char* name : {"Q1", "Q2", "Q3", "Q4", "Q5"}) V.assign(n(name), Value::integer(5));
    EXPECT_EQ(V.used_slots(), 8);  // the last one came from a compaction
    EXPECT_EQ(get("C").as_double(), 20);
    V.end_level(2);
    V.set_level(1);
    EXPECT_EQ(get("C").as_double(), 10);
    V.end_level(1);
    V.set_level(0);
    EXPECT_EQ(get("C").as_double(), 3);
    EXPECT_EQ(V.used_slots(), 1);
}

// Ending a level releases its private variables and clears its hidden
// marks even where a lower level made some after them.
TEST_F(Variables, EndingALevelReleasesItsPrivatesWhereverTheyLie) {
    auto& V = variables();
    V.reset(8);
    V.set_level(0);
    V.assign(n("A"), Value::integer(10));
    V.assign(n("B"), Value::integer(20));
    V.set_level(2);
    V.make_private(n("A"));
    V.set_level(1);
    V.make_private(n("B"));
    V.set_level(2);
    V.assign(n("X2"), Value::integer(2));
    V.set_level(1);
    V.assign(n("Y1"), Value::integer(1));
    V.set_level(2);
    V.assign(n("Z2"), Value::integer(3));
    V.end_level(2);
    V.set_level(2);
    EXPECT_FALSE(V.exists(n("X2")));
    EXPECT_FALSE(V.exists(n("Z2")));
    EXPECT_EQ(get("Y1").as_double(), 1);
    EXPECT_EQ(get("A").as_double(), 10);
    EXPECT_FALSE(V.exists(n("B")));
    EXPECT_EQ(V.used_slots(), 3);
}

TEST_F(Variables, MemoryFileBytesAndRoundTrip) {
    run("s = 'ab'\nt = .T.\nSAVE TO f\n");
    std::string b = read("f.MEM");
    std::string expected;
    auto header = [&](const char* name, char type, uint8_t b16) {
        std::string h(32, '\0');
        std::memcpy(h.data(), name, std::strlen(name));
        h[11] = type;
        h[16] = char(b16);
        expected += h;
    };
    header("S", 'C', 3);
    expected += std::string("ab\0", 3);
    header("T", 'L', 1);
    expected += '\x01';
    expected += '\x1A';
    EXPECT_EQ(b, expected);

    std::string long_text(300, 'x');
    variables().assign(n("LONG"), Value::string(long_text));
    EXPECT_EQ(run("i = 7\nd = 5 / 4\nDIMENSION a(2, 2)\na(2, 1) = 'el'\nSAVE TO g ALL EXCEPT s*\nRELEASE ALL\n"
                  "RESTORE FROM g\n? i, a(2, 1)\n", "t2").substr(0, 4), "7 el");
    variables().clear_memory();
    variables().restore_bytes(read("g.MEM"), false);
    EXPECT_EQ(get("LONG").text(), long_text);
    // The file may be given by an expression; ADDITIVE keeps the others.
    EXPECT_EQ(run("k = 1\nfn = 'g' + '3'\nSAVE TO (fn) ALL LIKE k\nk = 2\nj = 5\nRESTORE FROM (fn) ADDITIVE\n? k, j\n", "t3"),
              "1 5");
    // SAVE names no variables but ALL ...; the memo field forms need a table.
    EXPECT_EQ(error_of("SAVE TO h k\n"), err::SYNTAX_ERROR);
    EXPECT_EQ(error_of("SAVE TO MEMO notes\n"), err::NO_DATABASE_IN_USE);
    EXPECT_EQ(error_of("fn = 3\nRESTORE FROM (fn)\n"), err::SYNTAX_ERROR);
    EXPECT_EQ(get("I").type(), expr::Type::N);  // an integer comes back as a number
    EXPECT_EQ(get("I").as_double(), 7);
    EXPECT_EQ(get("D").as_double(), 1.25);
    Value el;
    variables().read_element(n("A"), std::array<Value, 2>{Value::integer(2), Value::integer(1)}.data(), 2, el);
    EXPECT_EQ(el.text(), "el");
    EXPECT_FALSE(variables().exists(n("S")));
    // The 300-byte string is an H record with 301 in the length field.
    std::string g = read("g.MEM");
    std::size_t at = g.find(std::string("LONG\0\0\0\0\0\0\0H", 12));
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(uint8_t(g[at + 12]) | uint8_t(g[at + 13]) << 8, 301);
}

// Every length is checked against the file; a record of a system
// variable's name leaves the system variable alone.
TEST_F(Variables, MemoryFileReaderIsSafe) {
    run("a = 'hello'\nDIMENSION b(2)\nb(1) = 'xy'\nn = 3\nSAVE TO f\n");
    variables().clear_memory();
    std::string good = read("f.MEM");
    for (std::size_t cut = 1; cut < good.size() - 1; ++cut) {
        variables().clear_memory();
        int error = test::error_of([&] { variables().restore_bytes(std::string_view(good).substr(0, cut), false); });
        EXPECT_TRUE(error == 0 || error == 237) << cut;
        bool boundary = cut % 32 == 0;  // not exact: records carry data
        (void)boundary;
    }
    std::string big = good;
    big[12] = '\x7F';  // an H length far past the end
    big[11] = 'H';
    EXPECT_THROW(variables().restore_bytes(big, false), TarnicError);
    std::string bad = good;
    bad[0] = '1';
    EXPECT_THROW(variables().restore_bytes(bad, false), TarnicError);

    std::string sys(32, '\0');
    std::memcpy(sys.data(), "_PAGENO", 7);
    sys[11] = 'N';
    sys[16] = 10;
    double v = 99;
    sys.append(reinterpret_cast<const char*>(&v), 8);
    variables().restore_bytes(sys, true);
    EXPECT_EQ(get("_PAGENO").as_double(), 1);
    // A file without the end mark restores all its records.
    variables().restore_bytes(std::string_view(good).substr(0, good.size() - 1), false);
    EXPECT_EQ(get("A").text(), "hello");
}

// A date record holds a day number in a real: only the empty date and the
// days of the calendar are dates; anything else makes the file invalid.
// Numbers of any value restore and show.
TEST_F(Variables, MemoryFileValuesOutsideTheirRange) {
    auto record = [](char type, double v) {
        std::string r(32, '\0');
        r[0] = 'X';
        r[11] = type;
        r[16] = type == 'N' ? 10 : 8;
        r.append(reinterpret_cast<const char*>(&v), 8);
        return r + '\x1A';
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        char type;
        double value;
        int error;
    } cases[] = {
        {'D', 1e300, 237}, {'D', nan, 237}, {'D', -inf, 237}, {'D', -1, 237},
        {'D', 0.5, 237},   {'D', 5373485, 237}, {'D', 0, 0}, {'D', 1, 0},
        {'D', 2451545, 0}, {'D', 5373484, 0},
        {'N', 1e300, 0},   {'N', nan, 0}, {'N', -inf, 0},
    };
    for (const Case& c : cases) {
        variables().clear_memory();
        const int error = test::error_of([&] { variables().restore_bytes(record(c.type, c.value), false); });
        EXPECT_EQ(error, c.error) << c.type << ' ' << c.value;
        if (error == 0) {
            const char* show = c.type == 'D' ? "? x, DTOS(x), x + 1\n" : "? x, STR(x), SUBSTR('abc', 2, x)\n";
            EXPECT_EQ(error_of(show), 0) << c.type << ' ' << c.value;
        }
    }
    variables().clear_memory();
    variables().restore_bytes(record('D', 2451545), false);
    EXPECT_EQ(run("? DTOS(x)\n"), "20000101");
}

TEST_F(Variables, MemoryListing) {
    run("PUBLIC g\ng = 'text'\nDO p\nPROCEDURE p\nq = 12.5\nDISPLAY MEMORY\n");
    std::string text = out_.text();
    EXPECT_NE(text.find("G           Pub    C  \"text\""), std::string::npos) << text;
    std::size_t q = text.find("\nQ           Priv   N  12.5  (        12.50000000)");
    ASSERT_NE(q, std::string::npos) << text;
    // The match begins at the line feed before the row, so offset 62 is column 61 counted from 0.
    EXPECT_EQ(text.substr(q + 62, 2), "P\n");  // the owning procedure at column 61
    EXPECT_NE(text.find("    2 variables defined,    11 bytes used"), std::string::npos) << text;
    EXPECT_NE(text.find("  254 variables available"), std::string::npos) << text;
    EXPECT_NE(text.find("_ALIGNMENT  Pub    C  \"LEFT\""), std::string::npos) << text;
    EXPECT_NE(text.find("   34 System Variables Defined"), std::string::npos) << text;
}

TEST_F(Variables, Skeletons) {
    // A star ends the comparison, so A*B matches AXY. A question mark may also stand for no
    // character at the end, as in A? with A; without wildcards the lengths must agree.
    struct Case {
        const char* skeleton;
        const char* name;
        bool match;
    } cases[] = {
        {"A*", "ABC", true}, {"A*B", "AXY", true}, {"A?C", "ABC", true}, {"A?", "A", true},
        {"AB", "ABC", false}, {"B*", "ABC", false}, {"*", "X", true}, {"a*", "AZ", true},
    };
    for (const Case& c : cases) EXPECT_EQ(vars::skeleton_match(c.skeleton, c.name), c.match) << c.skeleton;
}

}  // namespace
}  // namespace tarnic::test

namespace tarnic::test {
namespace {

TEST_F(Variables, MemoryListingLikeListsOnlyMatchingNames) {
    std::string out = run("PUBLIC ab, abc, xy\nab = 1\nxy = 2\nabc = 'x'\nDISPLAY MEMORY LIKE A*\n? '|'\n"
                          "k = '?Y'\nLIST MEMORY LIKE (k)\n");
    EXPECT_EQ(out, "AB Pub N 1 ( 1.00000000) ABC Pub C \"x\" | XY Pub N 2 ( 2.00000000)");
    // Each line begins with its line break; no empty line comes between.
    run("PUBLIC ab, abc\nab = 1\nabc = 'x'\nLIST MEMORY LIKE A*\n");
    EXPECT_EQ(out_.text(), "\nAB          Pub    N  1  (         1.00000000)\nABC         Pub    C  \"x\"\n");
}

}  // namespace
}  // namespace tarnic::test
