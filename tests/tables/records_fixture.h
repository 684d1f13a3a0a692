// Tables for the tests of records: a table written byte for byte from its
// fields and its records (each record's text begins with its deletion
// flag), and programs run over them in a scratch directory.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tables/table_fixture.h"
#include "tables/work_area.h"

namespace tarnic::test {

using Column = FieldSpec;

// The bytes of a table without memo fields holding `records`.
inline std::string table_bytes(const std::vector<Column>& columns, const std::vector<std::string>& records) {
    std::string h(32, '\0');
    h[0] = 0x03;
    int length = 1;
    for (const Column& c : columns) {
        std::string d(32, '\0');
        d.replace(0, c.name.size(), c.name);
        d[11] = c.type;
        d[16] = char(c.length);
        d[17] = char(c.decimals);
        h += d;
        length += c.length;
    }
    h += '\x0D';
    const uint32_t n = uint32_t(records.size());
    for (int i = 0; i < 4; ++i) h[std::size_t(4 + i)] = char(n >> (8 * i));
    h[8] = char(h.size() & 0xFF);
    h[9] = char(h.size() >> 8);
    h[10] = char(length & 0xFF);
    h[11] = char(length >> 8);
    for (const std::string& r : records) {
        EXPECT_EQ(int(r.size()), length) << r;
        h += r;
    }
    return h + '\x1A';
}

class RecordsTest : public TableTest {
protected:
    // A program that goes on from where the one before left the areas.
    std::string run_on(const std::string& source) { return ProgramTest::run(source); }
    void table(const std::string& name, const std::vector<Column>& columns, const std::vector<std::string>& records) {
        write(name, table_bytes(columns, records));
    }
    // PEOPLE.DBF: NAME C 6 and AGE N 3, five records, the third deleted.
    void people() {
        table("people.dbf", {{"NAME", 'C', 6}, {"AGE", 'N', 3}},
              {" Ann    31", " Bob    42", "*Cid    17", " Dee    25", " Eve    58"});
    }
};

// Programs over PEOPLE.DBF, opened with TALK off.
class PeopleTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        people();  // Ann 31, Bob 42, *Cid 17, Dee 25, Eve 58
    }
    std::string prg(const std::string& body) { return run("SET TALK OFF\nUSE people\n" + body); }
    int prg_error(const std::string& body) { return error_of("SET TALK OFF\nUSE people\n" + body); }
};

}  // namespace tarnic::test
