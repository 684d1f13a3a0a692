// COPY STRUCTURE EXTENDED writes a table's fields as records; CREATE FROM
// makes a table from such records, or says which one it cannot take.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "language/error_numbers.h"
#include "tables/records_fixture.h"

namespace tarnic::test {
namespace {

// CREATE FROM takes a table as a structure only when its fields have these types and widths. A
// record is 1 + 10 + 1 + 3 + 3 = 18 bytes, the first being the deletion flag, so row() has to
// change with these widths.
const std::vector<Column> kStructure = {
    {"FIELD_NAME", 'C', 10}, {"FIELD_TYPE", 'C', 1}, {"FIELD_LEN", 'N', 3}, {"FIELD_DEC", 'N', 3}};

// One record of a structure table.
std::string row(const std::string& name, char type, int length, int decimals) {
    // The leading space is the flag of a record that is not deleted. Resizing to 11 pads or cuts
    // the name to its ten places, so the type lands at byte 11. A length or decimals above 999
    // would overflow its three places and make the record longer than 18 bytes.
    std::string r = " " + name;
    r.resize(11, ' ');
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%3d%3d", type, length, decimals);
    return r + buf;
}

class StructureTables : public RecordsTest {};

TEST_F(StructureTables, CopyStructureExtendedWritesOneRecordPerField) {
    table("items.dbf", {{"CODE", 'C', 6}, {"PRICE", 'N', 8, 2}, {"SOLD", 'D', 8}, {"OK", 'L', 1}}, {});
    EXPECT_EQ(run("SET TALK OFF\nUSE items\nCOPY STRUCTURE EXTENDED TO stru\nUSE stru\n"
                  "? RECCOUNT(), FCOUNT(), FIELD(1), FIELD(4)\n"),
              "4 4 FIELD_NAME FIELD_DEC");
    tables::close_all_areas();
    const std::string t = read("STRU.DBF");
    // 32 bytes of header, a 32-byte descriptor for each of the four fields and one end byte make
    // 161. The records after it have their numbers filled with zeros, where row() fills with
    // spaces.
    const std::size_t head = 32 + 4 * 32 + 1;
    EXPECT_EQ(t.substr(head), " CODE      C006000 PRICE     N008002 SOLD      D008000 OK        L001000\x1A");
    EXPECT_EQ(t.substr(32, 11), std::string("FIELD_NAME\0", 11));
    EXPECT_EQ(line_error("COPY STRUCTURE TO x"), err::NO_DATABASE_IN_USE);  // the plain form, with no table
}

TEST_F(StructureTables, CreateFromBuildsTheTable) {
    // D, L and M get their fixed widths whatever the record says: D 3.1 becomes 8, L 9 becomes 1
    // and M 4 becomes 10. That gives the record size 1 + 6 + 8 + 8 + 1 + 10 = 34.
    table("stru.dbf", kStructure,
          {row("code", 'c', 6, 2), row("price", 'N', 8, 2), row("sold", 'd', 3, 1), row("ok", 'L', 9, 0),
           row("note", 'M', 4, 0)});
    EXPECT_EQ(run("SET TALK OFF\nSELECT 3\nCREATE items FROM stru\n"
                  "? SELECT(), ALIAS(), FCOUNT(), RECSIZE(), RECCOUNT(), FIELD(1)\n"),
              "3 ITEMS 5 34 0 CODE");
    tables::close_all_areas();
    const std::string t = read("ITEMS.DBF");
    // Stops the test before the loop can index past a short file; the highest byte it reads is 32
    // + 32 * 4 + 17 = 177.
    ASSERT_GE(t.size(), 32u + 5 * 32 + 1);
    EXPECT_EQ(uint8_t(t[0]), 0xF5);  // a memo field: the native memo file
    // C 6 (decimals dropped), N 8.2, D 8, L 1, M 10.
    const int widths[5][2] = {{6, 0}, {8, 2}, {8, 0}, {1, 0}, {10, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(uint8_t(t[std::size_t(32 + 32 * i + 16)]), widths[i][0]) << i;
        EXPECT_EQ(uint8_t(t[std::size_t(32 + 32 * i + 17)]), widths[i][1]) << i;
    }
    EXPECT_TRUE(std::filesystem::exists("ITEMS.TQT"));
}

TEST_F(StructureTables, CreateFromNamesTheFieldItCannotTake) {
    struct Case {
        std::string bad;
        const char* message;
    };
    // Length is judged before decimals: N 20.19 passes the first check and fails the second, while
    // N 21 fails the first. Decimals may be at most the length less two, so N 5.4 is refused.
    const Case cases[] = {
        {row("x", 'C', 0, 0), "Illegal field length"},
        {row("x", 'C', 255, 0), "Illegal field length"},
        {row("x", 'N', 21, 0), "Illegal field length"},
        {row("x", 'F', 0, 0), "Illegal field length"},
        {row("x", 'N', 20, 19), "Illegal decimal length"},
        {row("x", 'N', 5, 4), "Illegal decimal length"},
        {row("x", 'Q', 5, 0), "Illegal field type"},
        {row("first", 'L', 1, 0), "Field name already in use"},
    };
    for (const Case& c : cases) {
        // The bad record stands second between two good ones, so the message has to count to field
        // 2, and the duplicate name has an earlier field to clash with.
        table("stru.dbf", kStructure, {row("first", 'C', 5, 0), c.bad, row("last", 'C', 5, 0)});
        EXPECT_EQ(run("SET TALK OFF\nCREATE bad FROM stru\n? USED()\n"),
                  std::string(c.message) + " ... detected on field 2 .F.")
            << c.bad;
        // A refused structure leaves no table file behind, although field 1 was acceptable.
        EXPECT_FALSE(std::filesystem::exists("BAD.DBF")) << c.bad;
    }
    // N 5.3 is the widest decimal part of five places.
    table("stru.dbf", kStructure, {row("x", 'N', 5, 3)});
    EXPECT_EQ(run("SET TALK OFF\nCREATE good FROM stru\n? RECSIZE()\n"), "6");
}

TEST_F(StructureTables, CreateFromNeedsAStructureTable) {
    // Differs from kStructure only in FIELD_LEN, 4 wide instead of 3. The table has no records, so
    // the refusal comes from the layout alone.
    table("plain.dbf", {{"FIELD_NAME", 'C', 10}, {"FIELD_TYPE", 'C', 1}, {"FIELD_LEN", 'N', 4}, {"FIELD_DEC", 'N', 3}},
          {});
    EXPECT_EQ(error_of("CREATE x FROM plain\n"), err::STRUCTURE_INVALID);
    table("short.dbf", {{"FIELD_NAME", 'C', 10}}, {});
    EXPECT_EQ(error_of("CREATE x FROM short\n"), err::STRUCTURE_INVALID);
    EXPECT_EQ(error_of("CREATE x FROM nosuch\n"), err::CANNOT_OPEN_FILE);
    EXPECT_FALSE(std::filesystem::exists("X.DBF"));
}

}  // namespace
}  // namespace tarnic::test
