// The array functions, and ADIR filling an array with a directory listing.
#include "language/error_numbers.h"
#include "language/program_fixture.h"

namespace tarnic::test {

// The program host installs every module of the system.
using ArrayFunctions = ProgramTest;

// The printed numbers depend on order, since each call works on the array the one before it left.
// After ASORT a holds 1 to 5; ADEL(a, 2) closes the gap to 1 3 4 5 .F., and AINS(a, 1) pushes that
// up to .F. 1 3 4 5. ACOPY(a, b, 2, 2, 4) then copies two elements from a(2) to b(4), so 1 and 3
// are printed.
TEST_F(ArrayFunctions, ArrayFunctions) {
    std::string got = run(
        "DIMENSION a(5)\n"
        "FOR i = 1 TO 5\n"
        "a(i) = 6 - i\n"
        "ENDFOR\n"
        "? ALEN(@a), ALEN(a, 1), ALEN(a, 2)\n"
        "=ASORT(a)\n"
        "? a(1), a(2), a(5)\n"
        "? ASCAN(a, 4), ASCAN(a, 9), ASCAN(a, 4, 5), ASCAN(a, 'x')\n"
        "=ADEL(a, 2)\n"
        "? a(1), a(2), a(5)\n"
        "=AINS(a, 1)\n"
        "? a(1), a(2), a(3)\n"
        "? ACOPY(a, b), ALEN(b), b(2)\n"
        "? ACOPY(a, b, 2, 2, 4), b(4), b(5)\n"
        "DIMENSION m(3, 2)\n"
        "m(1,1) = 'c'\nm(1,2) = 1\nm(2,1) = 'a'\nm(2,2) = 2\nm(3,1) = 'b'\nm(3,2) = 3\n"
        "? AELEMENT(m, 3, 1), AELEMENT(m, 4), ASUBSCRIPT(m, 6, 1), ASUBSCRIPT(m, 5, 2), ALEN(m, 2)\n"
        "=ASORT(m)\n"
        "? m(1,1), m(1,2), m(3,1), m(3,2)\n"
        "=ASORT(m, 2, -1, 1)\n"
        "? m(1,2), m(2,2), m(3,2)\n"
        "=AINS(m, 2, 2)\n"
        "? m(1,1), m(1,2)\n"
        "=ADEL(m, 1)\n"
        "? m(1,1), m(3,1)\n");
    EXPECT_EQ(got,
              "5 5 0 1 2 5 4 0 0 0 1 3 .F. .F. 1 3 5 5 1 2 1 3 "
              "5 4 3 1 2 a 2 c 1 3 2 1 b .F. a .F.");
    // 232 is for an argument that is no array, 234 for an element past the end, and 224 for a
    // second subscript asked of a one-dimensional array.
    struct Case {
        const char* source;
        int error;
    } cases[] = {
        {"x = 1\n? ALEN(x)\n", 232},
        {"? ALEN(1 + 2)\n", 232},
        {"DIMENSION a(3)\n? AELEMENT(a, 4)\n", 234},
        {"DIMENSION a(3)\n? AELEMENT(a, 1, 1)\n", 224},
        {"DIMENSION a(3)\n? ASUBSCRIPT(a, 2, 2)\n", 224},
        {"DIMENSION a(3)\n? ADEL(a, 4)\n", 234},
        {"DIMENSION a(3)\n? ALEN(a, 3)\n", 901},
    };
    int n = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(c.source, "e" + std::to_string(n++)), c.error) << c.source;
        interp::interpreter().cancel_all();
    }
}

// The upper-case pattern matches lower-case file names, and c.dat stays out of the count. Without
// a match ADIR gives 0 and leaves e undefined, hence the type U.
TEST_F(ArrayFunctions, AdirListsMatchingFiles) {
    write("b.txt", "abc");
    write("a.txt", "");
    write("c.dat", "x");
    EXPECT_EQ(run("n = ADIR(d, '*.TXT')\n"
                  "? n, ALEN(d, 1), ALEN(d, 2), d(1,1), d(2,1), d(2,2), d(1,5), TYPE('d(1,3)'), d(1,3) = DATE()\n"
                  "? LEN(d(1,4)), ADIR(e, '*.none'), TYPE('e')\n"),
              "2 2 5 A.TXT B.TXT 3 ....A D .T. 8 0 U");
}

}  // namespace tarnic::test
