// Relations: a child that follows its parent by record number, the rules
// of SET RELATION, and one-to-many skipping through SET SKIP over a keyed
// child (the index files' part is played here by a key lookup in record
// order).
#include <gtest/gtest.h>

#include <string>

#include "language/error_numbers.h"
#include "tables/fields.h"
#include "tables/records_fixture.h"
#include "tables/records_state.h"
#include "tables/work_area.h"

namespace tarnic::test {
namespace {

using tables::area;
using tables::table_of;

class Relations : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        table("orders.dbf", {{"CUST", 'N', 2}, {"ITEM", 'C', 4}},
              {"  1pen ", "  1ink ", "  3cup ", "  3nib ", "  3box "});
        table("cust.dbf", {{"ID", 'N', 2}, {"NAME", 'C', 4}}, {"  1ann ", "  2bob ", "  3cy  "});
    }
    std::string prg(const std::string& body) {
        return run("SET TALK OFF\nSELECT 1\nUSE orders\nSELECT 2\nUSE cust\nSELECT 1\n" + body);
    }
    int prg_error(const std::string& body) {
        return error_of("SET TALK OFF\nSELECT 1\nUSE orders\nSELECT 2\nUSE cust\nSELECT 1\n" + body);
    }

    // The keyed part: ORDERS is "indexed" on CUST, its records being in
    // key order already.
    static bool indexed(int n) { return tables::alias_text(area(n)) == "ORDERS"; }
    static std::string key_of(int n) {
        expr::Value v;
        tables::read_field(n, 0, v);
        return std::to_string(int(v.as_double()));
    }
    static void seek(int n, const expr::Value& key, bool last) {
        const std::string want = std::to_string(int(key.as_double()));
        const uint32_t count = table_of(area(n)).record_count;
        uint32_t found = 0;
        for (uint32_t r = 1; r <= count; ++r) {
            tables::go_record(n, r);
            if (key_of(n) == want) {
                found = r;
                if (!last) break;
            }
        }
        tables::go_record(n, found ? found : count + 1);
        area(n).found = found != 0;
    }
    void keyed() {
        tables::RecordsIndexHooks& h = tables::records_index_hooks();
        h.indexed = indexed;
        h.seek = seek;
        h.current_key = key_of;
    }
};

TEST_F(Relations, AChildFollowsItsParentByRecordNumber) {
    // Orders name their customer by record number; 9 and 0 are past it.
    table("orders.dbf", {{"CUST", 'N', 2}, {"ITEM", 'C', 4}}, {"  2pen ", "  9ink ", "  1cup ", "  0nib "});
    EXPECT_EQ(prg("SET RELATION TO cust INTO cust\nSCAN\n  ? item, cust->name, RECNO(2), EOF(2), FOUND(2)\n"
                  "ENDSCAN\n"),
              "pen bob 2 .F. .T. ink 4 .T. .F. cup ann 1 .F. .T. nib 4 .T. .F.");
    // The child is repositioned when it is next used, not when the parent
    // moves; a move of its own holds until the parent moves again.
    EXPECT_EQ(prg("SET RELATION TO cust INTO cust\nGO 3\nSKIP 1 IN cust\n? RECNO(2)\nSKIP -1\n? RECNO(2)\n"
                  "SELECT 2\n? RECNO()\n"),
              "2 4 4");
    EXPECT_EQ(prg("SET RELATION TO cust INTO cust\n? RELATION(1), TARGET(1), '[' + RELATION(2) + ']'\n"
                  "SET RELATION TO\n? '[' + RELATION(1) + ']'\n"),
              "CUST CUST [] []");
}

TEST_F(Relations, TheRulesOfSetRelation) {
    std::string long_expression = "cust";
    while (long_expression.size() < 80) long_expression += " + 0";
    struct Case {
        const char* name;
        std::string body;
        int error;
    };
    const Case cases[] = {
        {"a character key needs an index", "SET RELATION TO item INTO cust\n", err::DATABASE_NOT_INDEXED},
        {"a logical key", "SET RELATION TO .T. INTO cust\n", err::DATA_TYPE_MISMATCH},
        {"an area not in use", "SET RELATION TO cust INTO nosuch\n", err::ALIAS_NOT_FOUND},
        {"into itself", "SET RELATION TO cust INTO orders\n", err::CYCLIC_RELATION},
        {"back to its parent", "SET RELATION TO cust INTO cust\nSELECT 2\nSET RELATION TO id INTO orders\n",
         err::CYCLIC_RELATION},
        {"too long", "SET RELATION TO " + long_expression + " INTO cust\n", err::RELATIONAL_EXPRESSION_TOO_LONG},
        {"a child with two parents",
         "SELECT 3\nUSE cust AGAIN ALIAS c2\nSELECT 1\nSET RELATION TO cust INTO cust\nSELECT 2\n"
         "SET RELATION TO id INTO c2\nSELECT 1\nSET RELATION TO cust INTO c2 ADDITIVE\n",
         err::TARGET_IN_RELATION},
        {"more than 25",
         "FOR i = 3 TO 25\n  SELECT (i)\n  USE cust AGAIN\nENDFOR\nSELECT 1\nFOR i = 2 TO 25\n"
         "  SET RELATION TO 1 INTO (i) ADDITIVE\nENDFOR\nSELECT 2\nSET RELATION TO 1 INTO 3\n"
         "SET RELATION TO 1 INTO 4 ADDITIVE\n",
         err::TOO_MANY_RELATIONSHIPS},
    };
    for (const Case& c : cases) EXPECT_EQ(prg_error(c.body), c.error) << c.name;
    // A refused relation leaves the others as they were; without ADDITIVE
    // the area's relations are replaced.
    EXPECT_EQ(prg_error("SELECT 3\nUSE cust AGAIN ALIAS c2\nSELECT 1\nSET RELATION TO cust INTO cust\n"
                        "SET RELATION TO 1 INTO c2, .T. INTO c2 ADDITIVE\n"),
              err::DATA_TYPE_MISMATCH);
    EXPECT_EQ(run_on("? RELATION(1), RELATION(2), '[' + RELATION(3) + ']'\nSET RELATION TO 2 INTO cust\n"
                     "? RELATION(1), '[' + RELATION(2) + ']'\n"),
              "CUST 1 [] 2 []");
}

// A relation whose expression fails is broken: it goes, and its error
// goes on.
TEST_F(Relations, ABrokenRelationIsRemoved) {
    EXPECT_EQ(prg_error("PUBLIC k\nk = 0\nSET RELATION TO cust + k INTO cust\nRELEASE k\nSKIP\n? cust->name\n"),
              err::VARIABLE_NOT_FOUND);
    EXPECT_NE(out_.text().find("Relation broken"), std::string::npos) << out_.text();
    EXPECT_EQ(run_on("? '[' + RELATION(1) + ']'\nSKIP\n? RECNO(), RECNO(2)\n"), "[] 3 1");
}

// SET SKIP TO: the parent is visited once for every matching record of
// its child, forward and back.
TEST_F(Relations, OneToMany) {
    keyed();
    const std::string setup = "SELECT 2\nSET RELATION TO id INTO orders\nSET SKIP TO orders\n";
    EXPECT_EQ(prg(setup + "SCAN\n  ?? TRIM(name) + '-' + IIF(EOF(1), '', TRIM(orders->item)) + ' '\nENDSCAN\n"),
              "ann-pen ann-ink bob- cy-cup cy-nib cy-box");
    EXPECT_EQ(prg(setup + "GO BOTTOM\nDO WHILE .NOT. BOF()\n"
                          "  ?? TRIM(name) + '-' + IIF(EOF(1), '', TRIM(orders->item)) + ' '\n  SKIP -1\nENDDO\n"),
              "cy-cup bob- ann-ink ann-pen");
}

TEST_F(Relations, SetSkipNamesKeyedChildrenBelow) {
    EXPECT_EQ(prg_error("SELECT 2\nSET RELATION TO id INTO orders\nSET SKIP TO orders\n"), err::ALIAS_NOT_FOUND);
    keyed();
    EXPECT_EQ(prg_error("SET SKIP TO cust\n"), err::ALIAS_NOT_FOUND);  // not below the current area
    EXPECT_EQ(prg_error("SELECT 2\nSET SKIP TO nosuch\n"), err::ALIAS_NOT_FOUND);
    EXPECT_EQ(prg("SELECT 2\nSET RELATION TO id INTO orders\nSET SKIP TO orders\nSET SKIP TO\nSCAN\n"
                  "  ?? TRIM(name) + ' '\nENDSCAN\n"),
              "ann bob cy");
}

}  // namespace
}  // namespace tarnic::test
