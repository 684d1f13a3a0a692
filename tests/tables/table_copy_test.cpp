// COPY TO a table and a text file, COPY STRUCTURE TO, APPEND FROM a table
// and a text file: the exact bytes of the text forms, round trips, the
// field lists and conditions, memo texts, and files that must not be cut.
#include "tables/table_fixture.h"

#include <filesystem>

#include "language/error_numbers.h"
#include "tables/table_copy.h"

namespace tarnic::test {
namespace {

class TableCopy : public TableTest {
protected:
    // NAME C(10), PAY N(8,2), OK L, BORN D, NOTES M; three people.
    void people() {
        tables::close_all_areas();
        make_table("people.dbf", {{"NAME", 'C', 10}, {"PAY", 'N', 8, 2}, {"OK", 'L', 1}, {"BORN", 'D', 8},
                                  {"NOTES", 'M', 10}});
        run("SET TALK OFF\nUSE people\n"
            "APPEND BLANK\nREPLACE name WITH 'Alice', pay WITH 12.5, ok WITH .T., born WITH {03/01/1992}, notes WITH 'first'\n"
            "APPEND BLANK\nREPLACE name WITH 'Bob \"B\", Jr', pay WITH -3, ok WITH .F., born WITH {12/31/1899}\n"
            "APPEND BLANK\nREPLACE name WITH 'Cy', pay WITH 1000, ok WITH .T., born WITH {01/15/2031}, notes WITH 'third'\n"
            "DELETE\nUSE\n",
            "mk");
    }
};

TEST_F(TableCopy, TextFilesByteForByte) {
    people();
    struct Case {
        const char* command;
        const char* file;
        std::string bytes;
    } cases[] = {
        {"COPY TO out SDF", "OUT.TXT",
         std::string("Alice        12.50T19920301\r\nBob \"B\", J   -3.00F18991231\r\nCy         1000.00T20310115\r\n\x1A")},
        {"COPY TO out DELIMITED", "OUT.TXT",
         std::string("\"Alice\",12.50,T,19920301\r\n\"Bob \"\"B\"\", J\",-3.00,F,18991231\r\n"
                     "\"Cy\",1000.00,T,20310115\r\n\x1A")},
        {"COPY TO out.csv DELIMITED WITH BLANK FIELDS name, ok FOR pay > 0", "OUT.CSV",
         std::string("Alice T\r\nCy T\r\n\x1A")},
        {"COPY TO out DELIMITED WITH TAB FIELDS pay, name NEXT 1", "OUT.TXT", std::string("12.50\t\"Alice\"\r\n\x1A")},
        {"COPY TO out DELIMITED WITH ' FIELDS name WHILE ok", "OUT.TXT", std::string("'Alice'\r\n\x1A")},
        {"COPY TO out DELIMITED WITH '|' FIELDS name RECORD 2", "OUT.TXT", std::string("|Bob \"B\", J|\r\n\x1A")},
        {"COPY TO out TYPE SDF FIELDS ok FOR .F.", "OUT.TXT", std::string("\x1A")},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(c.file);
        ASSERT_EQ(error_of(std::string("SET SAFETY OFF\nUSE people\n") + c.command + "\n"), 0) << c.command;
        EXPECT_EQ(read(c.file), c.bytes) << c.command;
    }
    // With SET DELETED ON the deleted record is not written.
    run("SET SAFETY OFF\nSET DELETED ON\nUSE people\nCOPY TO out SDF FIELDS name\n");
    EXPECT_EQ(read("OUT.TXT"), std::string("Alice     \r\nBob \"B\", J\r\n\x1A"));
    EXPECT_EQ(error_of("USE people\nCOPY TO out DELIMITED FIELDS notes\n"), err::NO_FIELDS_TO_PROCESS);
    EXPECT_EQ(error_of("USE people\nCOPY TO out XLS\n"), err::FEATURE_NOT_AVAILABLE);
}

TEST_F(TableCopy, TextRoundTrips) {
    people();
    for (const char* form : {"SDF", "DELIMITED", "DELIMITED WITH TAB", "DELIMITED WITH |"}) {
        std::filesystem::remove("back.dbf");
        std::filesystem::remove("BACK.DBF");
        make_table("back.dbf", {{"NAME", 'C', 10}, {"PAY", 'N', 8, 2}, {"OK", 'L', 1}, {"BORN", 'D', 8}});
        const std::string lines = std::string("SET TALK OFF\nSET SAFETY OFF\nSET CENTURY ON\nUSE people\nCOPY TO out ") + form +
                                  "\nUSE back\nAPPEND FROM out " + form +
                                  "\nSCAN\n? '[' + name + ']', pay, ok, DTOC(born)\nENDSCAN\n? RECCOUNT()\n";
        ASSERT_EQ(error_of(lines), 0) << form;
        EXPECT_EQ(words(out_.text()), "[Alice ] 12.50 .T. 03/01/1992 [Bob \"B\", J] -3.00 .F. 12/31/1899 "
                              "[Cy ] 1000.00 .T. 01/15/2031 3")
            << form;
    }
}

TEST_F(TableCopy, AppendFromDelimitedItems) {
    make_table("t.dbf", {{"NAME", 'C', 6}, {"QTY", 'N', 6, 1}, {"WHEN", 'D', 8}, {"OK", 'L', 1}});
    write("in.txt",
          "\"Ann, B\",2.5,19990102,T\r\n"     // a separator inside the delimiters stays
          "Bob,  7,01/02/2003\n"              // a number written another way; a date in the SET DATE form
          "\"Long name here\",-001,,F,extra\n"  // cut to the field, converted; extra items ignored
          "Cy\n"                              // fewer items: the rest blank
          "\"q\"\"x\"\r\n"                    // a doubled delimiter is one
          "Di\x1A" "after\n");                // 1A ends the file after its line
    const std::string lines = "SET TALK OFF\nUSE t\nAPPEND FROM in DELIMITED\nSCAN\n? '[' + name + ']', qty, DTOS(when), ok\nENDSCAN\n";
    ASSERT_EQ(error_of(lines), 0);
    EXPECT_EQ(words(out_.text()), "[Ann, B] 2.5 19990102 .T. [Bob ] 7.0 20030102 .F. [Long n] -1.0 .F. "
                          "[Cy ] 0.0 .F. [q\"x ] 0.0 .F. [Di ] 0.0 .F.");
    // A number too wide for the field is asterisks; the file without a last
    // line feed still gives its last record; FOR and WHILE test the new
    // record.
    write("more.txt", "A,1\nB,12345678\nC,3\nD,4\nE,5");
    run("USE t\nZAP\nAPPEND FROM more DELIMITED WHILE name < 'D' FOR name <> 'C'\nSCAN\n? name, qty\nENDSCAN\n");
    EXPECT_EQ(words(out_.text()), "A 1.0 B ******");
    EXPECT_EQ(error_of("USE t\nAPPEND FROM nosuch DELIMITED\n"), err::CANNOT_OPEN_FILE);
    write("long.txt", "a\n" + std::string(5000, 'x') + "\n");
    EXPECT_EQ(error_of("USE t\nAPPEND FROM long SDF\n"), err::LINE_TOO_LONG);
}

TEST_F(TableCopy, CopyToTable) {
    people();
    struct Case {
        const char* command;
        const char* fields;
        const char* shown;
    } cases[] = {
        {"COPY TO out", "NAME PAY OK BORN NOTES", "Alice first .F. Bob \"B\", J .F. Cy third .T. 3"},
        {"COPY TO out FIELDS notes, name FOR ok", "NOTES NAME", "Alice first .F. Cy third .T. 2"},
        {"GO 2\nCOPY TO out REST WHILE pay < 100", "NAME PAY OK BORN NOTES", "Bob \"B\", J .F. 1"},
        {"COPY TO out TYPE WENPLUS FIELDS name, notes", "NAME NOTES", "Alice first .F. Bob \"B\", J .F. Cy third .T. 3"},
        {"COPY STRUCTURE TO out FIELDS pay, name", "PAY NAME", "0"},
    };
    for (const Case& c : cases) {
        const std::string lines = std::string("SET TALK OFF\nSET SAFETY OFF\nUSE people\n") + c.command +
                                  "\nUSE out\n? FIELD(1), FIELD(2), FIELD(3), FIELD(4), FIELD(5)\n"
                                  "SCAN\n? name, TRIM(notes), DELETED()\nENDSCAN\n? RECCOUNT()\n";
        const std::string fields = c.fields;
        ASSERT_EQ(error_of(lines), 0) << c.command;
        EXPECT_EQ(words(out_.text()), fields + " " + c.shown) << c.command;
    }
    // The structure keeps the definitions.
    run("SET SAFETY OFF\nUSE people\nCOPY STRUCTURE TO out FIELDS pay, name\nUSE out\nAPPEND BLANK\n"
        "REPLACE pay WITH 12345.678, name WITH REPLICATE('n', 12)\n? FCOUNT(), '[' + name + ']', pay\n");
    EXPECT_EQ(words(out_.text()), "2 [nnnnnnnnnn] 12345.68");
    // TYPE WENPLUS gives the older memo form.
    EXPECT_TRUE(std::filesystem::exists("OUT.DBT"));
}

TEST_F(TableCopy, OpenAndExistingFilesAreKept) {
    people();
    make_table("other.dbf", {{"X", 'C', 1}});
    // An open table is never the target, whatever SAFETY says.
    for (const char* safety : {"ON", "OFF"}) {
        for (const char* form : {"", " SDF", " DELIMITED"}) {
            const std::string lines = std::string("SET SAFETY ") + safety + "\nUSE people\nSELECT 2\nUSE other\n"
                                      "SELECT 1\nCOPY TO other.dbf" + form + "\n";
            EXPECT_EQ(error_of(lines), err::FILE_IN_USE) << safety << form;
            run("USE other\n? FCOUNT(), FIELD(1)\n");
            EXPECT_EQ(words(out_.text()), "1 X") << safety << form;
        }
    }
    // With SAFETY ON the plain answer to the question keeps the file.
    write("OUT.TXT", "keep");
    run("SET SAFETY ON\nUSE people\nCOPY TO out SDF\n");
    EXPECT_EQ(read("OUT.TXT"), "keep");
    run("SET SAFETY OFF\nUSE people\nCOPY TO out SDF FIELDS ok\n");
    EXPECT_EQ(read("OUT.TXT"), std::string("T\r\nF\r\nT\r\n\x1A"));
}

TEST_F(TableCopy, AppendFromTable) {
    people();
    // By field name, through the conversion of copies; a field of the
    // source missing here is left out, memo texts come with their records.
    make_table("t.dbf", {{"PAY", 'C', 8}, {"NAME", 'C', 4}, {"NOTES", 'M', 10}, {"EXTRA", 'N', 3}});
    const std::string lines = "SET TALK OFF\nUSE t\nAPPEND FROM people\nSCAN\n? '[' + pay + ']', name, notes, extra, DELETED()\n"
                              "ENDSCAN\n";
    ASSERT_EQ(error_of(lines), 0);
    EXPECT_EQ(words(out_.text()), "[ 12.50] Alic first 0 .F. [ -3.00] Bob 0 .F. [ 1000.00] Cy third 0 .F.");
    // SET DELETED ON leaves the deleted record out; FIELDS, FOR and WHILE.
    run("SET DELETED ON\nUSE t\nZAP\nAPPEND FROM people\n? RECCOUNT()\n");
    EXPECT_EQ(words(out_.text()), "2");
    run("SET DELETED OFF\nUSE t\nZAP\nAPPEND FROM people FIELDS name FOR name <> 'B'\nSCAN\n? name, pay\nENDSCAN\n");
    EXPECT_EQ(words(out_.text()), "Alic Cy");
    run("USE t\nZAP\nAPPEND FROM people WHILE name <> 'B'\n? RECCOUNT()\n");
    EXPECT_EQ(words(out_.text()), "1");
    EXPECT_EQ(error_of("USE t\nAPPEND FROM nosuch\n"), err::FILE_DOES_NOT_EXIST);
}

TEST(DelimitedItems, SplitsAndUndoesDoubling) {
    const tables::Delimiting d;
    struct Case {
        const char* line;
        std::vector<std::string> items;
    } cases[] = {
        {"\"a,b\",1,T", {"a,b", "1", "T"}},
        {"\"a\"\"b\"", {"a\"b"}},
        {"\"open,1", {"open,1"}},  // no closing delimiter: the rest of the line
        {"\"x\"junk,2", {"x", "2"}},
        {",,", {"", ""}},
        {"1,2,3,4", {"1", "2", "3"}},
    };
    for (const Case& c : cases) EXPECT_EQ(tables::delimited_items(c.line, d, 3), c.items) << c.line;
    EXPECT_EQ(tables::delimited_items("\"" + std::string(300, 'y') + "\"", d, 1)[0].size(), 256u);
}

}  // namespace
}  // namespace tarnic::test
