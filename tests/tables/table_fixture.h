// Tables in tests: programs run in a scratch directory (ProgramTest), and
// tables made there from a list of fields.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/program_fixture.h"
#include "language/variables.h"
#include "tables/table_file.h"
#include "tables/work_area.h"

namespace tarnic::test {

struct FieldSpec {
    std::string name;
    char type;
    int length;
    int decimals = 0;
};

// Creates the table `name` with `fields` and closes it again, as CREATE
// does, the update date stamped.
inline void make_table(const std::string& name, const std::vector<FieldSpec>& fields, uint32_t block = 64,
                       bool dbase_memo = false) {
    int d = tables::free_descriptor();
    ASSERT_GE(d, 0);
    tables::TableDescriptor& t = tables::table(d);
    t = tables::TableDescriptor{};
    for (const FieldSpec& f : fields) {
        tables::FieldEntry e;
        e.name = vars::names().intern(f.name);
        e.type = f.type;
        e.length = uint8_t(f.length);
        e.decimals = uint8_t(f.decimals);
        t.fields.push_back(e);
    }
    tables::create_table(d, name, block, true, dbase_memo);
    tables::stamp_date(d);
    tables::close_table(d);
}

class TableTest : public ProgramTest {
protected:
    // Each program starts with every area closed and area 1 selected.
    std::string run(const std::string& source, const std::string& name = "t") {
        tables::close_all_areas();
        tables::select_area(1);
        return ProgramTest::run(source, name);
    }
    int error_of(const std::string& source, const std::string& name = "t") {
        return test::error_of([&] { run(source, name); });
    }
    void TearDown() override {
        tables::close_all_areas();
        ProgramTest::TearDown();
    }
};

}  // namespace tarnic::test
