// DISPLAY and LIST of records: every field or a list of expressions,
// record numbers and deletion marks, headings, OFF, scopes with FOR and
// WHILE, SET POINT, TO FILE, and the pause of DISPLAY.
#include "tables/table_fixture.h"

#include "language/error_numbers.h"
#include "platform/input.h"
#include "startup/console.h"
#include "startup/settings.h"

namespace tarnic::test {
namespace {

// Each test builds its table through list() or make_table, runs a small program and compares the
// captured text exactly, spaces included.
class RecordListing : public TableTest {
protected:
    // Three people, Bob deleted, Ann with a note; the listing of `lines`
    // after them, from record 2.
    std::string list(const std::string& lines) {
        // The program run last leaves people.dbf in use, so the areas are closed before a repeated
        // call builds the table anew.
        tables::close_all_areas();
        make_table("people.dbf", {{"NAME", 'C', 10}, {"AGE", 'N', 3}, {"BORN", 'D', 8}, {"OK", 'L', 1},
                                  {"PAY", 'N', 8, 2}, {"NOTE", 'M', 10}});
        run("SET TALK OFF\nUSE people\n"
            "APPEND BLANK\nREPLACE name WITH 'Ann', age WITH 42, born WITH {03/04/2001}, ok WITH .T., pay WITH 12.345\n"
            "REPLACE note WITH 'a note'\n"
            "APPEND BLANK\nREPLACE name WITH 'Bob', age WITH 7, pay WITH -0.5\nDELETE\n"
            "APPEND BLANK\nREPLACE name WITH 'Cy', age WITH 100, born WITH {12/31/1999}\nUSE\n");
        // A second program opens the table afresh and stands on record 2, which is where REST,
        // NEXT and a plain DISPLAY begin.
        run("USE people\nGO 2\n" + lines, "t2");
        return out_.text();
    }
};

TEST_F(RecordListing, EveryFieldByteForByte) {
    // A row is a record number seven wide, a space, the deletion mark, then the fields at their
    // own widths with a space between.
    const std::string heading = "\nRecord#  NAME       AGE BORN     OK       PAY NOTE";
    // 12.345 is stored in a field with two decimals and so shows as 12.35. Memo has a capital when
    // the record holds a note and is lower case when it is empty.
    const std::string ann = "      1  Ann         42 03/04/01 .T.    12.35 Memo";
    const std::string bob = "      2 *Bob          7   /  /   .F.    -0.50 memo";  // the empty date
    const std::string cy = "      3  Cy         100 12/31/99 .F.          memo";
    // Plain LIST covers the whole table, DISPLAY the current record alone. WHILE stops at the
    // first failure: from the top, Ann's 42 passes and Bob's 7 ends the listing, though Cy's 100
    // would pass. For OFF, substr(8) cuts the number and its space, so the row starts at the
    // deletion mark.
    struct Case {
        const char* lines;
        std::string expected;
    } cases[] = {
        {"LIST\n", heading + "\n" + ann + "\n" + bob + "\n" + cy + "\n"},
        {"DISPLAY\n", heading + "\n" + bob + "\n"},
        {"LIST NEXT 2\n", heading + "\n" + bob + "\n" + cy + "\n"},
        {"LIST RECORD 1\n", heading + "\n" + ann + "\n"},
        {"LIST FOR age < 50\n", heading + "\n" + ann + "\n" + bob + "\n"},
        {"GO TOP\nLIST WHILE age > 10\n", heading + "\n" + ann + "\n"},
        {"LIST REST OFF\n", "\n NAME       AGE BORN     OK       PAY NOTE\n" + bob.substr(8) + "\n" + cy.substr(8) + "\n"},
        {"SET HEADING OFF\nLIST FOR name = 'C'\n", "\n" + cy + "\n"},
        {"SET POINT TO ','\nDISPLAY RECORD 1\n",
         heading + "\n      1  Ann         42 03/04/01 .T.    12,35 Memo\n"},
        {"SET DELETED ON\nGO TOP\nLIST\n", heading + "\n" + ann + "\n" + cy + "\n"},
        {"SET CENTURY ON\nDISPLAY RECORD 3 OFF\n",
         "\n NAME       AGE BORN       OK       PAY NOTE\n Cy         100 12/31/1999 .F.          memo\n"},
    };
    for (const Case& c : cases) {
        // Every setting that a case changes is set back first, so the cases do not depend on their
        // order.
        std::string got = list(std::string("SET POINT TO '.'\nSET CENTURY OFF\nSET HEADING ON\nSET DELETED OFF\n") + c.lines);
        EXPECT_EQ(got, c.expected) << c.lines;
    }
}

// Rows of an expression list begin with a newline and end without one, unlike those of the full
// listing. In the second case the width is taken at record 2, where 'Bob!' is four wide, so 'Cy!'
// from record 3 gets one space of padding.
TEST_F(RecordListing, ExpressionLists) {
    // The heading is the expression as listed back; a column is as wide as
    // its value or its heading, numbers on the right.
    EXPECT_EQ(list("LIST FIELDS name, age * 2, ok FOR age < 50\n"),
              "\nRecord#  NAME       AGE*2 OK "
              "\n      1  Ann           84 .T."
              "\n      2 *Bob           14 .F.");
    // The width is the value's at the record the listing starts from.
    EXPECT_EQ(list("SET HEADING OFF\nLIST OFF TRIM(name) + '!' RECORD 3\n"), "\n Cy! ");
    // A memo takes the memo width; the item writer lays out such a row.
    EXPECT_EQ(list("SET HEADING ON\nSET MEMOWIDTH TO 8\nLIST name, note, age FOR age < 50\n"),
              "\nRecord#  NAME       NOTE     AGE"
              "\n      1  Ann        a note    42"
              "\n      2 *Bob                   7");
    // name is a character field, so it cannot serve as a condition.
    EXPECT_EQ(error_of("USE people\nLIST FOR name\n"), err::FOR_WHILE_NOT_LOGICAL);
    EXPECT_EQ(error_of("USE\nLIST\n"), err::NO_DATABASE_IN_USE);
}

TEST_F(RecordListing, ToFileWritesWhatTheScreenShows) {
    const std::string shown = list("SET MARGIN TO 0\nLIST FIELDS name TO FILE names\n");
    std::string file = read("names.TXT");
    std::string lines;
    // The file ends its lines with CR LF and the captured screen with LF alone, so the CRs are
    // dropped before comparing.
    for (char ch : file)
        if (ch != '\r') lines += ch;
    EXPECT_EQ(lines, shown);
    // A field of the list is as wide as its value.
    EXPECT_EQ(shown, "\nRecord#  NAME      \n      1  Ann       \n      2 *Bob       \n      3  Cy        ");
    // NOCONSOLE: the file only.
    struct Console : listings::StringSink {
        // Asking the setting on each call lets the sink follow NOCONSOLE while the command runs.
        bool active() const override { return settings().console_in_force; }
    } console;
    listings::set_output_sink(listings::Stream::Console, &console);
    list("LIST FIELDS age NOCONSOLE TO FILE ages.txt\n? 'after'\n");
    // The local sink dies with this test, so out_ takes its place again.
    listings::set_output_sink(listings::Stream::Console, &out_);
    // The text ends with 'after', so the console is back on once the NOCONSOLE listing is done.
    EXPECT_EQ(console.text().substr(console.text().rfind("\nafter")), "\nafter");
    EXPECT_EQ(console.text().find("Record#"), std::string::npos) << console.text();
    EXPECT_NE(read("ages.txt").find("\r\n      3  100"), std::string::npos) << read("ages.txt");
}

TEST_F(RecordListing, ToPrinterForTheListingOnly) {
    struct Printer : listings::StringSink {
        // The sink counts as active only while printer output is in force, so it collects just
        // what TO PRINTER sends.
        bool active() const override { return settings().printer_in_force; }
    } printer;
    listings::set_output_sink(listings::Stream::Printer, &printer);
    const std::string shown = list("LIST OFF FIELDS age TO PRINTER\n? 'after'\n");
    listings::set_output_sink(listings::Stream::Printer, nullptr);
    // OFF drops the record number but keeps the deletion mark, hence the star before Bob's 7.
    EXPECT_EQ(printer.text(), "\n AGE\n  42\n*  7\n 100");
    // The screen gets the listing as well, and 'after' only there.
    EXPECT_EQ(shown, printer.text() + "\nafter");
    EXPECT_FALSE(settings().printer_in_force);
}

TEST_F(RecordListing, AnEscapeTypedAheadEndsTheListingAtOnce) {
    make_table("people.dbf", {{"NAME", 'C', 10}});
    run("USE people\nAPPEND BLANK\nAPPEND BLANK\nUSE\n");
    // The key is queued after the setup program, so the listing is the first to meet it. The
    // heading still comes out, no record does, and the program goes on to its next line.
    platform::input().push_key(kKeyEsc);
    run("USE people\nLIST\n? 'after'\n", "t2");
    EXPECT_EQ(out_.text(), "\nRecord#  NAME      \nafter");
}

TEST_F(RecordListing, DisplayWritesTheHeadingAgainAfterEachWait) {
    std::string appends;
    // Sixty records on top of the three make 63, the last with age 59.
    for (int i = 0; i < 60; ++i) appends += "APPEND BLANK\nREPLACE age WITH " + std::to_string(i) + "\n";
    console_open(ConsoleMode::Headless, 25, 80, "");
    // Two keys, one for each wait expected below.
    platform::input().set_source(platform::ScriptSource::from_labels("xy"));
    list(appends + "DISPLAY ALL FIELDS age\n");
    const std::string out = out_.text();
    std::size_t prompts = 0, headings = 0;
    for (std::size_t p = out.find("Press any key"); p != std::string::npos; p = out.find("Press any key", p + 1)) ++prompts;
    for (std::size_t p = out.find("Record#"); p != std::string::npos; p = out.find("Record#", p + 1)) ++headings;
    EXPECT_EQ(prompts, 2u);
    // One heading at the start and one after each of the two waits.
    EXPECT_EQ(headings, 3u);
    EXPECT_NE(out.find("\n     63   59"), std::string::npos);
    // The table is built again with the same 63 records, so only the verb differs: LIST runs
    // through without a prompt.
    list(appends + "LIST FIELDS age\n");
    EXPECT_EQ(out_.text().find("Press any key"), std::string::npos);
    console_close();
}

}  // namespace
}  // namespace tarnic::test
