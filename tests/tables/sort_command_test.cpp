// SORT: the order of the target's records for each kind of key, the
// records it takes, the target's structure, the question of SAFETY, the
// progress line, and what ESC and errors leave behind.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "expr/dates.h"
#include "language/error_numbers.h"
#include "platform/bytes.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "tables/memo_text_support.h"
#include "tables/table_fixture.h"

namespace tarnic::test {
namespace {

class Sort : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        make_table("fruit.dbf", {{"NAME", 'C', 8}, {"N", 'N', 5, 1}, {"GRP", 'C', 1}});
        std::string fill = "SET TALK OFF\nUSE fruit\n";
        for (const auto& [name, n, grp] : kFruit)
            fill += "APPEND BLANK\nREPLACE name WITH '" + name + "', n WITH " + n + ", grp WITH '" + grp + "'\n";
        run(fill + "USE\n");
    }
    // One field of every record of a table, read from its bytes, blanks
    // trimmed on the right; "*" marks a deleted record.
    // The file of that name in the scratch directory, whatever its case.
    static std::filesystem::path find(const std::string& name) {
        for (auto& e : std::filesystem::directory_iterator("."))
            if (platform::upper_ascii(e.path().filename().string()) == platform::upper_ascii(name)) return e.path();
        return {};
    }
    static bool exists(const std::string& name) { return !find(name).empty(); }
    static void remove(const std::string& name) { std::filesystem::remove(find(name)); }
    std::vector<std::string> column(const std::string& file, int offset, int length) {
        std::string b = read(find(file).string());
        if (b.size() < 32) return {"no table"};
        const int header = uint8_t(b[8]) | uint8_t(b[9]) << 8;
        const int size = uint8_t(b[10]) | uint8_t(b[11]) << 8;
        const int count = uint8_t(b[4]) | uint8_t(b[5]) << 8;
        std::vector<std::string> v;
        for (int i = 0; i < count; ++i) {
            std::string f = b.substr(size_t(header + i * size + offset), size_t(length));
            f.erase(f.find_last_not_of(' ') + 1);
            f.erase(0, f.find_first_not_of(' ') == std::string::npos ? f.size() : f.find_first_not_of(' '));
            if (b[size_t(header + i * size)] == '*') f = "*" + f;
            v.push_back(f);
        }
        return v;
    }
    std::vector<std::string> names(const std::string& file = "s.dbf") { return column(file, 1, 8); }

    struct Fruit {
        std::string name, n, grp;
    };
    const std::vector<Fruit> kFruit = {{"apple", "3", "b"},   {"Cherry", "-10", "a"}, {"APPLE", "25", "b"},
                                       {"banana", "0", "a"},  {"Apple", "-2", "b"},   {"cherry", "3", "a"},
                                       {"Banana", "-0.5", "c"}};
};

using Strings = std::vector<std::string>;

TEST_F(Sort, OrdersByEachKindOfKey) {
    struct Case {
        const char* command;
        Strings names;
    };
    const Case cases[] = {
        // Numbers by value; /D reverses; equal keys keep the table's order.
        {"SORT TO s ON n", {"Cherry", "Apple", "Banana", "banana", "apple", "cherry", "APPLE"}},
        {"SORT TO s ON n /D", {"APPLE", "apple", "cherry", "banana", "Banana", "Apple", "Cherry"}},
        // Characters by their bytes: every capital before every small letter.
        {"SORT TO s ON name", {"APPLE", "Apple", "Banana", "Cherry", "apple", "banana", "cherry"}},
        // /C: apple and APPLE side by side, in the table's order.
        {"SORT TO s ON name /C", {"apple", "APPLE", "Apple", "banana", "Banana", "Cherry", "cherry"}},
        {"SORT TO s ON name DESCENDING", {"cherry", "banana", "apple", "Cherry", "Banana", "Apple", "APPLE"}},
        {"SORT TO s ON name /A DESCENDING", {"APPLE", "Apple", "Banana", "Cherry", "apple", "banana", "cherry"}},
        {"SORT TO s ON name /C/D", {"Cherry", "cherry", "banana", "Banana", "apple", "APPLE", "Apple"}},
        // Two keys, the second descending; the key field named with the alias.
        {"SORT TO s ON grp, n /D", {"cherry", "banana", "Cherry", "APPLE", "apple", "Apple", "Banana"}},
        {"SORT TO s ON fruit->grp /D, fruit.name", {"Banana", "APPLE", "Apple", "apple", "Cherry", "banana", "cherry"}},
        // The records it takes: FOR, and a scope from the current record.
        {"SORT TO s ON n FOR grp = 'b'", {"Apple", "apple", "APPLE"}},
        {"GO 2\nSORT TO s ON name NEXT 3", {"APPLE", "Cherry", "banana"}},
        {"GO 3\nSORT TO s ON name REST WHILE grp <> 'c'", {"APPLE", "Apple", "banana", "cherry"}},
        {"SORT TO s ON name RECORD 4", {"banana"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        run(std::string("SET TALK OFF\nUSE fruit\n") + c.command + "\n");
        EXPECT_EQ(names(), c.names);
        remove("s.dbf");
    }
}

TEST_F(Sort, FieldsGiveTheTargetsStructureAndDeletedRecordsKeepTheirMark) {
    run("SET TALK OFF\nUSE fruit\nGO 4\nDELETE\nSORT TO s ON n FIELDS grp, name\nUSE s\n"
        "? FCOUNT(), FIELD(1), FIELD(2), RECSIZE(), RECCOUNT()\n");
    EXPECT_EQ(words(out_.text()), "2 GRP NAME 10 7");
    EXPECT_EQ(column("s.dbf", 2, 8), (Strings{"Cherry", "Apple", "Banana", "*banana", "apple", "cherry", "APPLE"}));
    EXPECT_EQ(column("s.dbf", 1, 1), (Strings{"a", "b", "c", "*a", "b", "a", "b"}));
    // The header: the count and today's date.
    const std::string b = read(find("s.dbf").string());
    const expr::YMD today = expr::calendar_date(expr::today());
    EXPECT_EQ(uint8_t(b[4]), 7);
    EXPECT_EQ(uint8_t(b[1]), today.year % 100);
    EXPECT_EQ(uint8_t(b[2]), today.month);
    EXPECT_EQ(uint8_t(b[3]), today.day);
}

TEST_F(Sort, MemoFieldsAreCopiedIntoTheTargetsMemoFile) {
    make_table("notes.dbf", {{"NAME", 'C', 8}, {"NOTE", 'M', 10}});
    const char* rows[][2] = {{"b", "second"}, {"c", ""}, {"a", nullptr}};
    const std::string long_note(300, 'x');
    for (auto& row : rows) {
        run(std::string("SET TALK OFF\nUSE notes\nGO BOTTOM\nAPPEND BLANK\nREPLACE name WITH '") + row[0] + "'\n");
        tables::WorkArea& a = tables::area(1);
        const tables::TableDescriptor& t = tables::table_of(a);
        const std::string text = row[1] ? row[1] : long_note;
        if (!text.empty()) put_memo_text(t.memo, t.memo_block_size, t.dbase_memo, a.record + 9, text);
        tables::mark_dirty(1);
        tables::flush_record(1);
    }
    ASSERT_EQ(error_of("SET TALK OFF\nUSE notes\nSORT TO s ON name\nUSE\n"), 0);
    // Each target record names its copy in the target's own memo file
    // (blocks of 64 bytes, an 8-byte header of type and length each).
    EXPECT_EQ(names(), (Strings{"a", "b", "c"}));
    const std::string memo = read(find("s.tqt").string());
    std::vector<std::string> notes;
    for (const std::string& ref : column("s.dbf", 9, 10)) {
        if (ref.empty()) {
            notes.push_back("");
            continue;
        }
        const size_t at = size_t(std::stoul(ref)) * 64;
        ASSERT_LE(at + 8, memo.size());
        const size_t length = size_t(uint8_t(memo[at + 4])) << 24 | size_t(uint8_t(memo[at + 5])) << 16 |
                              size_t(uint8_t(memo[at + 6])) << 8 | uint8_t(memo[at + 7]);
        notes.push_back(memo.substr(at + 8, length));
    }
    EXPECT_EQ(notes, (Strings{long_note, "second", ""}));
    EXPECT_EQ(error_of("SET TALK OFF\nSET SAFETY OFF\nUSE notes\nSORT TO s ON note\n"), err::MEMO_FIELD_OPERATION);
}

TEST_F(Sort, SyntaxAndFieldErrors) {
    struct Case {
        const char* command;
        int error;
    };
    const Case cases[] = {
        {"SORT TO s", err::SYNTAX_ERROR},
        {"SORT ON name", err::SYNTAX_ERROR},
        {"SORT TO s ON name /X", err::SYNTAX_ERROR},
        {"SORT TO s ON name /", err::SYNTAX_ERROR},
        {"SORT TO s ON", err::SYNTAX_ERROR},
        {"SORT TO s ON weight", err::VARIABLE_NOT_FOUND},
        {"SORT TO s ON name FIELDS weight", err::VARIABLE_NOT_FOUND},
        {"SORT TO s ON name FOR n", err::FOR_WHILE_NOT_LOGICAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(error_of(std::string("SET TALK OFF\nUSE fruit\n") + c.command + "\n"), c.error);
        EXPECT_FALSE(exists("s.dbf"));
    }
    EXPECT_EQ(error_of("SET TALK OFF\nSORT TO s ON name\n"), err::NO_DATABASE_IN_USE);
}

TEST_F(Sort, AnExistingTargetIsReplacedOnlyWhenSafetyAllows) {
    make_table("s.dbf", {{"X", 'C', 3}});
    const std::string before = read(find("s.dbf").string());
    // SAFETY ON asks; plain mode takes the answer no.
    run("SET TALK OFF\nUSE fruit\nSORT TO s ON name\n");
    EXPECT_EQ(read(find("s.dbf").string()), before);
    run("SET TALK OFF\nSET SAFETY OFF\nUSE fruit\nSORT TO s ON name\n");
    EXPECT_EQ(names().size(), 7u);
    // A target that is open: with SAFETY ON a message and nothing done,
    // with SAFETY OFF the error.
    out_.clear();
    run("SET TALK OFF\nSET SAFETY ON\nUSE fruit\nSELECT 2\nUSE s\nSELECT 1\nSORT TO s ON n\n");
    EXPECT_EQ(words(out_.text()), "File is in use.");
    EXPECT_EQ(error_of("SET TALK OFF\nSET SAFETY OFF\nUSE fruit\nSELECT 2\nUSE s\nSELECT 1\nSORT TO s ON n\n"),
              err::FILE_IN_USE);
    EXPECT_EQ(names().size(), 7u);
}

TEST_F(Sort, TalkShowsTheFinalCountOnceInPlainMode) {
    run("SET TALK ON\nUSE fruit\nSET ODOMETER TO 1\nSORT TO s ON name FOR grp <> 'c'\n");
    EXPECT_EQ(out_.text(), "\n      6 record sort complete.");
    // An empty scope: no sort, an empty target.
    out_.clear();
    run("SET TALK OFF\nSET SAFETY OFF\nUSE fruit\nSORT TO s ON name FOR grp = 'x'\nUSE s\n? RECCOUNT()\n");
    EXPECT_EQ(words(out_.text()), "0");
}

// ESC while the records are read, and an error raised inside the sort,
// leave neither the target nor a work file.
TEST_F(Sort, EscAndErrorsLeaveNoTarget) {
    // A table long enough for the keyboard to be looked at while it is
    // read (once a clock tick): written straight, N N(8) counting up.
    constexpr int kCount = 500000;
    {
        std::string h(32, '\0');
        h[0] = 3, h[1] = 27, h[2] = 1, h[3] = 1;
        for (int i = 0; i < 4; ++i) h[size_t(4 + i)] = char(kCount >> (8 * i) & 0xFF);
        h[8] = 65, h[10] = 9;
        std::string d(32, '\0');
        d[0] = 'N', d[11] = 'N', d[12] = 1, d[16] = 8;
        std::string records;
        char n[16];
        for (int i = 1; i <= kCount; ++i) {
            std::snprintf(n, sizeof n, " %8d", i);
            records += n;
        }
        write("big.dbf", h + d + "\r" + records + "\x1A");
    }
    auto no_files = [&] {
        EXPECT_FALSE(exists("s.dbf"));
        for (auto& e : std::filesystem::directory_iterator("."))
            EXPECT_NE(e.path().extension(), ".TMP") << e.path();
    };
    // ESC typed while SORT reads: it interrupts the program as ESC does
    // elsewhere, and the target goes (it would be there otherwise). The
    // condition takes its time, so that clock ticks pass while it reads.
    try {
        run("SET TALK OFF\nUSE big\nSORT TO s ON n /D FOR IIF(n = 300, esc(), .T.) .AND. LEN(LTRIM(STR(n * 3))) > 0\n"
            "FUNCTION esc\nKEYBOARD CHR(27)\nRETURN .T.\n");
    } catch (...) {
    }
    no_files();
    EXPECT_EQ(error_of("SET TALK OFF\nUSE big\nSORT TO s ON n FOR IIF(n = 250000, nothing, .T.)\n"),
              err::VARIABLE_NOT_FOUND);
    no_files();
}

// In the running system an error inside the sort is reported before the
// stack unwinds, and the report frees every temporary block: the sort's
// blocks must be given up first, not freed a second time.
TEST_F(Sort, AnErrorReportedInsideTheSortEndsOnlyTheCommand) {
    std::ofstream("in.txt") << "SET TALK OFF\nUSE fruit\nSORT TO s ON name FOR IIF(n = 0, nothing, .T.)\n? 'alive'\n";
    const std::string cmd = "env -u TARNICCFG '" + std::string(TARNIC_EXE) + "' < in.txt > out.txt 2> err.txt";
    const int rc = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << rc;
    EXPECT_NE(read("out.txt").find("alive"), std::string::npos) << read("out.txt");
    EXPECT_NE(read("err.txt").find("Variable not found."), std::string::npos) << read("err.txt");
    EXPECT_FALSE(exists("s.dbf"));
}

}  // namespace
}  // namespace tarnic::test
