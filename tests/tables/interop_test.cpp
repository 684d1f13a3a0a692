// Tables that other programs read and write: a table written here reads
// back the same through Python's dbfread and GDAL's ogrinfo, and a table
// that ogr2ogr writes opens here. The tools are installed by the test
// script where it can; without them the checks are skipped.
#include "tables/table_fixture.h"

#include <cstdio>

namespace tarnic::test {
namespace {

using Interop = TableTest;

// What a shell command writes on its standard output; false when it fails.
bool command_output(const std::string& command, std::string& out) {
    out.clear();
    // The command goes to a shell, so callers may pass quoted arguments. Its error text is thrown
    // away and only the exit status tells of a failure.
    FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
    // A null here means that no shell could be started. A program that is not installed still
    // gives a pipe, and shows up as a nonzero status at pclose.
    if (!p) return false;
    char buf[4096];
    // Reads until the pipe ends, so that the child can finish writing before pclose waits for it.
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    return pclose(p) == 0;
}

// A Python that has dbfread, or "".
std::string dbfread_python() {
    std::string out;
    // The import alone is the test: it exits nonzero where the module is missing. The system's
    // Python is tried first, since the first python3 on the PATH may be another one with its own
    // set of packages.
    for (const char* py : {"/usr/bin/python3", "python3"})
        if (command_output(std::string(py) + " -c 'import dbfread'", out)) return py;
    return {};
}

void write_people(Interop& t) {
    // Names, widths and decimals appear again in the field list that the dbfread test expects, so
    // a change here must be made there too.
    make_table("people.dbf", {{"NAME", 'C', 10}, {"AGE", 'N', 3}, {"PAY", 'N', 9, 2}, {"BORN", 'D', 8},
                              {"OK", 'L', 1}});
}

TEST_F(Interop, DbfreadReadsATableWrittenHere) {
    std::string py = dbfread_python();
    if (py.empty()) GTEST_SKIP() << "python3-dbfread is not installed";
    write_people(*this);
    // Three records: one full, one deleted with negative numbers and no date, one left blank. The
    // closing USE closes the table before another process reads it.
    ASSERT_EQ(run("SET TALK OFF\nUSE people\nAPPEND BLANK\n"
                  "REPLACE name WITH 'Ann', age WITH 42, pay WITH 1234.5, born WITH {12/31/1999}, ok WITH .T.\n"
                  "APPEND BLANK\nREPLACE name WITH 'Bob', age WITH -7, pay WITH -0.25, ok WITH .F.\nDELETE\n"
                  "APPEND BLANK\nUSE\n"),
              "");
    std::string out;
    // The script stands in double quotes for the shell, so its own strings use single quotes. The
    // line breaks are real ones, because each Python for statement needs its own line.
    ASSERT_TRUE(command_output(py + " -c \"import dbfread\n"
                                    "t = dbfread.DBF('people.dbf', load=True)\n"
                                    "print([(f.name, f.type, f.length, f.decimal_count) for f in t.fields])\n"
                                    "for r in t.records: print(list(r.values()))\n"
                                    "for r in t.deleted: print('deleted', list(r.values()))\"",
                               out));
    // Live records are printed before deleted ones, so Bob, second in the file, comes last. Blank
    // number, date and logical fields read as None, a blank character field as ''.
    EXPECT_EQ(out,
              "[('NAME', 'C', 10, 0), ('AGE', 'N', 3, 0), ('PAY', 'N', 9, 2), ('BORN', 'D', 8, 0), "
              "('OK', 'L', 1, 0)]\n"
              "['Ann', 42, 1234.5, datetime.date(1999, 12, 31), True]\n"
              "['', None, None, None, None]\n"
              "deleted ['Bob', -7, -0.25, None, False]\n");
}

TEST_F(Interop, DbfreadReadsADbaseMemoWrittenHere) {
    std::string py = dbfread_python();
    if (py.empty()) GTEST_SKIP() << "python3-dbfread is not installed";
    // The last argument asks for the older memo form, a DBT file whose text ends at a 1A byte.
    make_table("notes.dbf", {{"ID", 'N', 3}, {"TEXT", 'M', 10}}, 64, true);
    // The 1500 characters run over several 512-byte blocks. ADDITIVE joins 10 and 9 characters to
    // the 19 expected below, and record 3 never gets a memo.
    ASSERT_EQ(run("SET TALK OFF\nUSE notes\nAPPEND BLANK\nREPLACE id WITH 1, text WITH 'first memo'\n"
                  "APPEND BLANK\nREPLACE id WITH 2, text WITH REPLICATE('x', 1500)\n"
                  "APPEND BLANK\nREPLACE id WITH 3\nGO 1\nREPLACE text WITH 'rewritten' ADDITIVE\nUSE\n"),
              "");
    std::string out;
    // A missing memo may come back as None, which the "or ''" turns into length 0.
    ASSERT_TRUE(command_output(py + " -c \"import dbfread\n"
                                    "for r in dbfread.DBF('notes.dbf'): print(r['ID'], repr((r['TEXT'] or '')[:20]), "
                                    "len(r['TEXT'] or ''))\"",
                               out));
    EXPECT_EQ(out, "1 'first memorewritten' 19\n2 'xxxxxxxxxxxxxxxxxxxx' 1500\n3 '' 0\n");
    // ogrinfo lists the table too (it shows a memo field by its reference).
    if (command_output("ogrinfo -ro -al -q notes.dbf", out)) {
        for (const char* line : {"ID (Integer) = 1", "ID (Integer) = 2", "ID (Integer) = 3"})
            EXPECT_NE(out.find(line), std::string::npos) << line << " not in\n" << out;
    }
}

TEST_F(Interop, OgrinfoListsATableWrittenHere) {
    std::string out;
    if (!command_output("ogrinfo --version", out)) GTEST_SKIP() << "gdal-bin is not installed";
    write_people(*this);
    ASSERT_EQ(run("SET TALK OFF\nUSE people\nAPPEND BLANK\n"
                  "REPLACE name WITH 'Ann', age WITH 42, pay WITH 1234.5, born WITH {12/31/1999}, ok WITH .T.\nUSE\n"),
              "");
    ASSERT_TRUE(command_output("ogrinfo -ro -al -q people.dbf", out));
    // Each line is looked for on its own, so the order and the rest of the listing do not matter.
    for (const char* line : {"NAME (String) = Ann", "AGE (Integer) = 42", "PAY (Real) = 1234.50",
                             "BORN (Date) = 1999/12/31", "OK (String) = T"})
        EXPECT_NE(out.find(line), std::string::npos) << line << " not in\n" << out;
}

TEST_F(Interop, ATableThatOgr2ogrWritesOpensHere) {
    std::string out;
    if (!command_output("ogr2ogr --version", out)) GTEST_SKIP() << "gdal-bin is not installed";
    write("in.csv", "name,qty,price,day\nwidget,3,2.50,2024/02/29\ngadget,12,10.25,1999/01/01\n");
    // The csvt file beside the CSV gives the column types; without it the columns would be taken
    // as text.
    write("in.csvt", "String(12),Integer(4),Real(8.2),Date\n");
    ASSERT_TRUE(command_output("ogr2ogr -f 'ESRI Shapefile' out.dbf in.csv", out));
    // Doubling qty gives 24 from 12, which shows that the column arrived as a number. SET CENTURY
    // ON makes the years print with four digits.
    EXPECT_EQ(run("SET TALK OFF\nSET CENTURY ON\nUSE out\n? RECCOUNT(), FCOUNT(), FIELD(1), FIELD(4)\n"
                  "? name, qty, price, day\nSKIP\n? name, qty * 2, price, day\nUSE\n"),
              "2 4 NAME DAY widget 3 2.50 02/29/2024 gadget 24 10.25 01/01/1999");
}

}  // namespace
}  // namespace tarnic::test
