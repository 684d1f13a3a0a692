// DISPLAY STATUS and LIST STATUS: the open tables, the files and values
// of the settings, the handlers, and the table of ON/OFF settings.
#include "tables/table_fixture.h"

#include "platform/input.h"
#include "platform/paths.h"
#include "startup/console.h"

namespace tarnic::test {
namespace {

using StatusListing = TableTest;

TEST_F(StatusListing, TablesValuesHandlersAndTheSettingsTable) {
    // The memo field gives PEOPLE a memo file to list; OTHER has none, so its entry goes without
    // that line.
    make_table("people.dbf", {{"NAME", 'C', 10}, {"NOTE", 'M', 10}});
    make_table("other.dbf", {{"X", 'C', 1}});
    // The filter and the relation belong to the area selected when they are set, so SELECT 1 comes
    // before them; the last SELECT 3 makes OTH the current database.
    run("USE people\nSELECT 3\nUSE other ALIAS oth NOUPDATE\nSELECT 1\nSET FILTER TO name > 'B'\n"
        "SET RELATION TO RECNO() INTO oth\nSELECT 3\nON ERROR DO fix\nSET MARGIN TO 4\n"
        "SET DATE GERMAN\nSET PATH TO data\nSET EXACT ON\nLIST STATUS\n");
    const std::string out = out_.text();
    auto has = [&](const std::string& part) {
        EXPECT_NE(out.find(part), std::string::npos) << "missing:\n" << part << "\nin:\n" << out;
    };
    // One unbroken string, so order and adjacency are tested too: area 2, not in use, adds no
    // line, and the filter typed as name > 'B' is listed as NAME>"B".
    has("\n\nProcessor is INTEL 80486"
        "\nSelect area:  1, Database in Use: " + platform::full_dos_name("people.dbf") + "    Alias: PEOPLE"
        "\n           Memo file:   " + platform::full_dos_name("people.TQT") +
        "\n              Filter:   NAME>\"B\""
        "\n        Related into:   OTH"
        "\n            Relation:   RECNO()\n"
        "\nCurrently Selected Database:"
        "\nSelect area:  3, Database in Use: " + platform::full_dos_name("other.dbf") +
        "     (Readonly) Alias: OTH\n");
    has("\nFile search path: DATA\nDefault disk drive: C:\nPrint file/device:  PRN:"
        "\nWork area =   3\nMargin    =   4\nDecimals  =   2\nMemowidth =  50\nTypeahead =  20\nBlocksize =  64"
        "\nNo EMS\n\nDate format: German\nMacro Hot Key = SHIFT+F10\nUDF parameters are passed by: VALUE"
        "\nOn Error:      DO fix\nTextmerge Options\n          Delimiters:  Left = <<  Right = >>\n          Show");
    // 40 settings in 4 columns of 10 rows on an 80-column window, sorted
    // by name down the columns.
    has("\n\nAlternate  - off   Confirm    - off   Fields     - off   Safety     - on    \n");
    // The tenth and last row: Compatible is 10th by name and Confirm, 11th, heads the second
    // column; Exact is 20th, Print 30th, Unique 40th.
    has("\nCompatible - off   Exact      - on    Print      - off   Unique     - off   \n\n\n");
}

TEST_F(StatusListing, DisplayWaitsOnAFullScreenAndListNever) {
    console_open(ConsoleMode::Headless, 25, 80, "");
    // One scripted key to answer the prompt.
    platform::input().set_source(platform::ScriptSource::from_labels("x"));
    run("DISPLAY STATUS\n");
    EXPECT_NE(out_.text().find("Press any key to continue ..."), std::string::npos);
    // Unique is the last setting listed, so finding it shows that the listing ran on to its end
    // after the wait.
    EXPECT_NE(out_.text().find("Unique     - off"), std::string::npos);
    run("LIST STATUS\n", "t2");
    EXPECT_EQ(out_.text().find("Press any key"), std::string::npos);
    // Reached even when a check above fails, since EXPECT does not leave the test.
    console_close();
}

TEST_F(StatusListing, HistoryAndUsersAreAcceptedAndListNothing) {
    for (const char* line : {"DISPLAY HISTORY\n", "LIST HISTORY\n", "DISPLAY USERS\n", "LIST USERS\n"}) {
        EXPECT_EQ(error_of(line), 0) << line;
        EXPECT_EQ(out_.text(), "") << line;
    }
}

}  // namespace
}  // namespace tarnic::test
