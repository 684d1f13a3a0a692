// Memo fields in commands: read as values, written by REPLACE, the memo
// forms of SAVE and RESTORE, a dBASE IV table converted by USE, and PACK
// MEMO of a work area.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/input.h"
#include "platform/keys.h"
#include "tables/file_layer.h"
#include "tables/memo.h"
#include "tables/memo_fields.h"
#include "tables/table_fixture.h"
#include "ui/ui_fixture.h"
#include "ui/window_verbs.h"

namespace tarnic::test {
namespace {

std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

class MemoFields : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        make_table("notes.dbf", {{"NAME", 'C', 4}, {"NOTES", 'M', 10}});
    }
};

TEST_F(MemoFields, ReadAsValuesAndWrittenByReplace) {
    EXPECT_EQ(run("SET TALK OFF\nUSE notes\nAPPEND BLANK\nREPLACE notes WITH 'hello'\n"
                  "? notes, LEN(notes), TYPE('notes'), SUBSTR(notes, 2, 3), notes + '!', 'ell' $ notes\n"
                  "x = notes\n? x\nAPPEND BLANK\n? LEN(notes), EMPTY(notes)\nGO 1\n"
                  "REPLACE notes WITH notes + ' world'\nREPLACE notes WITH '!' ADDITIVE\n? notes\n"
                  "REPLACE name WITH 'abc', notes WITH name\nGO 2\nREPLACE notes WITH REPLICATE('z', 60)\nUSE\n"),
              "hello 5 M ell hello! .T. hello 0 .T. hello world!");
    // Record 1 kept block 8 over its rewrites (12 bytes and the block
    // header fit one block of 64); record 2 took the blocks after it.
    const std::string dbf = read("notes.dbf"), tqt = read("notes.TQT");
    EXPECT_EQ(dbf.substr(97 + 1 + 4, 10), "         8");
    EXPECT_EQ(dbf.substr(97 + 15 + 1 + 4, 10), "         9");
    EXPECT_EQ(tqt.substr(0, 4), be32(11));
    EXPECT_EQ(tqt.substr(512, 12), be32(1) + be32(4) + "abc ");
    EXPECT_EQ(tqt.substr(576, 8), be32(1) + be32(60));
    // A memo takes only text; a table without a memo file has none to read.
    EXPECT_EQ(error_of("USE notes\nREPLACE notes WITH 5\n"), err::DATA_TYPE_MISMATCH);
    EXPECT_EQ(error_of("USE notes NOUPDATE\nREPLACE notes WITH 'x'\n"), err::READ_ONLY_FILE);
}

// Picture data carries block type 0 and copies byte for byte.
TEST_F(MemoFields, PictureFieldsKeepTheirBytes) {
    make_table("pics.dbf", {{"A", 'P', 10}, {"B", 'P', 10}});
    EXPECT_EQ(run("USE pics\nAPPEND BLANK\nREPLACE a WITH CHR(1) + CHR(26) + 'x'\nREPLACE b WITH a\nUSE\n"), "");
    const std::string tqt = read("pics.TQT");
    EXPECT_EQ(tqt.substr(512, 11), be32(0) + be32(3) + "\x01\x1Ax");
    EXPECT_EQ(tqt.substr(576, 11), be32(0) + be32(3) + "\x01\x1Ax");
}

TEST_F(MemoFields, OlderFormTableWritesDbtText) {
    make_table("old.dbf", {{"NOTES", 'M', 10}}, 64, true);
    EXPECT_EQ(run("USE old\nAPPEND BLANK\nREPLACE notes WITH 'abc'\n? notes, LEN(notes)\nUSE\n"), "abc 3");
    const std::string dbt = read("old.DBT");
    EXPECT_EQ(dbt.substr(0, 4), le32(2));
    EXPECT_EQ(dbt.substr(512), "abc\x1A");
}

// SAVE TO MEMO keeps the very bytes SAVE TO file writes; SAVE WINDOW TO
// MEMO those of the window file.
TEST_F(MemoFields, SaveAndRestoreKeepTheirBytesInAMemoField) {
    // The window commands act on a window system of the test's own.
    ui::WindowSystem windows{25, 80};
    ui::testing::attach_texts(windows);
    ui::set_command_windows(&windows);
    EXPECT_EQ(run("SET TALK OFF\nUSE notes\nAPPEND BLANK\na = 12\nb = 'some text'\nSAVE TO MEMO notes\n"
                  "SAVE TO vars\nRELEASE ALL\nRESTORE FROM MEMO notes\n? a, b\n"
                  "DEFINE WINDOW w FROM 2, 2 TO 8, 30\nAPPEND BLANK\nSAVE WINDOW w TO MEMO notes\nSAVE WINDOW w TO win\n"
                  "RELEASE WINDOW w\nRESTORE WINDOW w FROM MEMO notes\n? WEXIST('w')\nUSE\n"),
              "12 some text .T.");
    EXPECT_EQ(run("PUBLIC m1, m2\nUSE notes\nm1 = notes\nGO 2\nm2 = notes\nUSE\n", "u"), "");
    expr::Value v;
    vars::variables().read(vars::names().intern("M1"), v);
    EXPECT_EQ(v.text(), read("vars.MEM"));
    vars::variables().read(vars::names().intern("M2"), v);
    EXPECT_EQ(v.text(), read("win.WIN"));

    struct Case {
        const char* line;
        int error;
    } cases[] = {
        {"USE notes\nSAVE TO MEMO name\n", err::NOT_MEMO_FIELD},
        {"USE notes\nRESTORE FROM MEMO nosuch\n", err::VARIABLE_NOT_FOUND},
        {"USE notes\nSAVE WINDOW ALL TO MEMO name\n", err::NOT_MEMO_FIELD},
        {"SAVE TO MEMO notes\n", err::NO_DATABASE_IN_USE},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.line), c.error) << c.line;
    ui::set_command_windows(nullptr);
}

// A dBASE IV table: USE asks, converts its memo file into the native one
// and opens it; the table reads as before and stays converted.
TEST_F(MemoFields, UseConvertsADbase4Table) {
    std::string dbf(1, char(0x8B));
    dbf += std::string(3, '\x01') + le32(1) + char(65) + char(0) + char(11) + char(0) + std::string(20, '\0');
    std::string d("NOTES");
    d.resize(11, '\0');
    dbf += d + 'M' + std::string(4, '\0') + char(10) + std::string(15, '\0') + "\x0D" + "          1" + "\x1A";
    std::string dbt = le32(2) + std::string(16, '\0') + std::string("\x00\x02", 2);
    dbt.resize(512, '\0');
    dbt += std::string("\xFF\xFF\x08\x00", 4) + le32(8 + 11) + "from dBASE4";
    write("four.dbf", dbf);
    write("four.DBT", dbt);

    EXPECT_EQ(error_of("USE four NOUPDATE\n"), err::MEMO_CONVERT_READ_ONLY);
    EXPECT_TRUE(std::filesystem::exists("four.DBT"));
    const std::string out = run("USE four\n? notes\nAPPEND BLANK\nREPLACE notes WITH 'a new text'\nUSE\nUSE four\n"
                                "? notes\nGO 2\n? notes\nUSE\n");
    EXPECT_EQ(out.substr(0, 22), "Converting Memo File: ");
    EXPECT_NE(out.find("four.TQT from dBASE4 from dBASE4 a new text"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists("four.DBT"));
    EXPECT_EQ(uint8_t(read("four.dbf")[0]), 0xF5);
    const std::string tqt = read("four.TQT");
    EXPECT_EQ(tqt.substr(0, 8), be32(3) + std::string("\0\0\x02\0", 4));
    EXPECT_EQ(tqt.substr(512, 19), be32(1) + be32(11) + "from dBASE4");
    // The new memo went after the block that the converted memo partly
    // fills, not into it.
    EXPECT_EQ(tqt.substr(1024, 18), be32(1) + be32(10) + "a new text");
}

TEST_F(MemoFields, PackMemoOfAWorkArea) {
    EXPECT_EQ(run("SET TALK OFF\nUSE notes\nAPPEND BLANK\nREPLACE notes WITH 'one'\nAPPEND BLANK\n"
                  "REPLACE notes WITH 'two'\nGO 1\nREPLACE notes WITH REPLICATE('1', 100)\nGO 2\n"
                  "REPLACE notes WITH REPLICATE('2', 100)\nREPLACE name WITH 'edit'\nPACK MEMO\n"),
              "");
    EXPECT_EQ(run("USE notes\nGO 1\n? LEN(notes), LEFT(notes, 3)\nGO 2\n? LEN(notes), RIGHT(notes, 3), name\nUSE\n",
                  "u"),
              "100 111 100 222 edit");
    const std::string dbf = read("notes.dbf"), tqt = read("notes.TQT");
    // Record 2's memo (blocks 12-13) filled the dead blocks 8-9 in front of
    // record 1's at 10; the file ends after it.
    EXPECT_EQ(dbf.substr(97 + 1 + 4, 10), "        10");
    EXPECT_EQ(dbf.substr(97 + 15 + 1 + 4, 10), "         8");
    EXPECT_EQ(tqt.substr(0, 4), be32(12));
    EXPECT_EQ(tqt.size(), 12u * 64);
}

// ESC stops the pack between two memos: each memo is whole, where it was
// or where it went, and the header still covers them all.
TEST_F(MemoFields, EscapeStopsPackMemoWithEveryMemoWhole) {
    ASSERT_EQ(run("SET TALK OFF\nUSE notes\nFOR i = 1 TO 300\nAPPEND BLANK\nREPLACE notes WITH STR(i, 3)\nNEXT\n"
                  "GO 1\nREPLACE notes WITH REPLICATE('x', 200)\n"),
              "");
    tables::file_flush(tables::table_of(tables::area(1)).memo);
    const std::string before = read("notes.TQT").substr(0, 4);
    ASSERT_EQ(before, be32(8 + 300 + 4));
    platform::input().push_key(kKeyEsc);
    EXPECT_FALSE(tables::memo_pack_area(1));
    EXPECT_EQ(run("USE notes\nn = 0\nGO 2\nDO WHILE !EOF()\nn = n + IIF(notes == STR(RECNO(), 3), 1, 0)\nSKIP\nENDDO\n"
                  "GO 1\n? n, LEN(notes)\nUSE\n", "u"),
              "299 200");
    EXPECT_EQ(read("notes.TQT").substr(0, 4), before);
}

}  // namespace
}  // namespace tarnic::test
