// Window command lines through the line compiler, the handlers and a
// headless console: what the screen shows afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "expr/functions.h"
#include "language/compiler.h"
#include "language/dispatch.h"
#include "language/errors.h"
#include "expr/expr_fixture.h"
#include "platform/backends.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "startup/settings.h"
#include "support/lines.h"
#include "startup/console.h"
#include "language/error_numbers.h"
#include "support/faulty_files.h"
#include "ui/window_verbs.h"
#include "ui_fixture.h"

namespace tarnic {
namespace {

using test::compile_and_run;
using test::line_error;

class WindowCommands : public test::ExprTest {
protected:
    // The console has to be open before ws() is called, because ws() dereferences
    // console_windows(). The texts are attached before any command runs, so windows defined by a
    // test find their borders and colours.
    void SetUp() override {
        ExprTest::SetUp();
        console_open(ConsoleMode::Headless, 25, 80);
        ui::testing::attach_texts(ws());
        ui::install_window_commands();
    }
    // The console closes before the base fixture is torn down, the reverse of SetUp.
    void TearDown() override {
        console_close();
        ExprTest::TearDown();
    }
    ui::WindowSystem& ws() { return *console_windows(); }
    expr::Value value(const std::string& text) { return eval(text); }
    // The result of the read is ignored; a caller that needs the contents checks that the string
    // is not empty.
    static std::string read_host(const std::string& path) {
        std::string bytes;
        platform::read_whole_host_file(path, bytes);
        return bytes;
    }
    // Output reaches the backend at a flush, so the flush comes before the dump. The cast relies
    // on SetUp having opened the console in Headless mode.
    std::string screen() {
        console_flush();
        return static_cast<platform::HeadlessBackend*>(console_backend())->dump_text();
    }
    std::string row(int r) {
        console_flush();
        return static_cast<platform::HeadlessBackend*>(console_backend())->row_text(r);
    }
};

// Expected rows are written as CP437 bytes, while the backend returns UTF-8 text, so the frame
// characters are converted before the comparison.
std::string utf8(const std::string& cp437) { return platform::cp437_to_utf8(cp437, platform::Cp437Mode::Glyphs); }

TEST_F(WindowCommands, DefineActivateAndOutputDrawTheWindowInItsColours) {
    // Columns 2 to 30 make the window 29 wide. The title starts at (29 - 2) / 2 = 13, which gives
    // the corner, 12 line characters, "hi", 13 line characters and the other corner.
    compile_and_run("DEFINE WINDOW a FROM 12,2 TO 16,30 TITLE \"hi\" DOUBLE COLOR W+/R,N/W");
    EXPECT_EQ(row(12), "");  // defined hidden
    compile_and_run("ACTIVATE WINDOW a");
    // The window's top border is on row 12 and its first interior row is 13, so the line feed puts
    // "hello" on row 14. The interior has 27 columns, hence the 22 blanks after the five letters.
    console_write("\r\nhello");  // where ? and the listings write
    EXPECT_EQ(row(12), "  " + utf8("\xC9" + std::string(12, '\xCD') + "hi" + std::string(13, '\xCD') + "\xBB"));
    EXPECT_EQ(row(14), "  " + utf8("\xBA") + "hello" + std::string(22, ' ') + utf8("\xBA"));
    const auto& cells = static_cast<platform::HeadlessBackend*>(console_backend())->screen();
    // The high digit is the background and the low digit the foreground: red is 4 and bright white
    // is F, so W+/R gives 0x4F.
    EXPECT_EQ(cells.at(14, 3).attr, 0x4F);   // pair 1 W+/R
    EXPECT_EQ(cells.at(12, 2).attr, 0x4F);   // border: pair 1 when fewer than three pairs
    EXPECT_EQ(value("WOUTPUT()").text(), "A");
    // Rows 12 to 16 are five, less two for the border; the 29 columns likewise leave 27.
    EXPECT_EQ(value("WROWS()").as_double(), 3);
    EXPECT_EQ(value("WCOLS('a')").as_double(), 27);
    EXPECT_TRUE(value("WVISIBLE('A')").truth());
    EXPECT_EQ(value("WONTOP()").text(), "A");
    // Deactivating takes the window off the screen and ends its role as output window but keeps
    // the definition. RELEASE is what removes it.
    compile_and_run("DEACTIVATE WINDOW a");
    EXPECT_EQ(row(14), "");
    EXPECT_EQ(value("WOUTPUT()").text(), "");
    EXPECT_TRUE(value("WEXIST('a')").truth());
    compile_and_run("RELEASE WINDOWS a");
    EXPECT_FALSE(value("WEXIST('a')").truth());
}

TEST_F(WindowCommands, ClausesInAnyOrderCompileToTheSameLine) {
    // Compiles without running. The check inside the lambda names the source line that failed,
    // which a bare comparison of two byte strings would not show.
    auto bytes = [](const std::string& src) {
        ByteSink out;
        CompileState st;
        EXPECT_GT(compile_line(src, out, st), 0) << src;
        return out.bytes();
    };
    // The second line also shortens the verb and the keyword to four letters, so abbreviations
    // must leave no trace in the compiled bytes either.
    EXPECT_EQ(bytes("DEFINE WINDOW w FROM 1,1 TO 5,20 SHADOW TITLE 'x' PANEL"),
              bytes("DEFI WIND w PANEL TITLE 'x' TO 5,20 SHADOW FROM 1,1"));
    EXPECT_EQ(bytes("ACTIVATE WINDOW a, b IN SCREEN NOSHOW BOTTOM"),
              bytes("ACTIVATE WINDOW a, b BOTTOM NOSHOW IN WINDOW SCREEN"));
}

TEST_F(WindowCommands, Errors) {
    // An error of 0 means that the line runs. The cases share one console and run in order, so
    // earlier lines affect later ones: CLEAR WINDOWS comes before the MOVE, SIZE and ZOOM lines
    // that name w. Their 221 and 200 are therefore reported for the line itself, although w no
    // longer exists at that point.
    struct Case {
        const char* line;
        int error;
    } cases[] = {
        {"DEFINE WINDOW w FROM 5,5 TO 4,10", 305},
        {"DEFINE WINDOW w FROM 0,0 TO 0,0", 635},
        {"DEFINE WINDOW w FROM 0,0 TO 0,0 NONE", 0},
        {"DEFINE WINDOW w FROM 0,0 TO 2,264", 635},
        {"DEFINE WINDOW w FROM 0,0 TO 10,10 COLOR SCHEME 25", 200},
        {"DEFINE WINDOW w FROM 0,0 TO 10,10 IN nowhere", 636},
        {"DEFINE WINDOW w FROM 0,0", 221},
        {"DEFINE WINDOW w FROM 0,0 TO 10,10 TITLE", 227},
        {"DEFINE WINDOW w FROM 0,0 TO 10,10 FOO", 129},  // a border list: FOO is a variable
        {"DEFINE WINDOW w FROM 0,0 TO 10,10 GROW NOGROW", 219},
        {"DEFINE WINDOW", 221},
        {"DEFINE", 221},
        {"DEFINE MENU m", 1},
        {"DEFINE POPUP p FROM 1,1", 1},
        {"ACTIVATE WINDOW", 221},
        {"ACTIVATE WINDOW nowhere", 636},
        {"ACTIVATE POPUP p", 1},
        {"ACTIVATE SCREEN", 0},
        {"DEACTIVATE WINDOW", 221},
        {"DEACTIVATE MENU m", 1},
        {"SHOW WINDOW", 221},
        {"HIDE WINDOW", 0},
        {"RELEASE WINDOWS", 0},
        {"RELEASE a, b", 1},
        {"CLEAR WINDOWS", 0},
        {"CLEAR", 1},
        {"MOVE WINDOW nowhere TO 1,1", 636},
        {"MOVE WINDOW w", 221},
        {"MOVE WINDOW w TO 1", 200},
        {"SIZE WINDOW w", 221},
        {"ZOOM WINDOW w", 221},
        {"ZOOM WINDOW nowhere MAX", 636},
        {"SAVE WINDOW ALL", 221},
        {"SAVE WINDOW ALL TO MEMO notes", 1},
        {"SAVE TO vars", 1},
        {"RESTORE WINDOW ALL FROM nofile", 1},  // the error of the file layer
        {"SAVE SCREEN TO v", 1},                // memory variables are not built yet
        {"RESTORE SCREEN", 0},
    };
    for (const Case& c : cases) {
        int got = line_error(c.line);
        // For the line with "nofile" the number in the table is not compared; any error passes.
        if (std::string(c.line).find("nofile") != std::string::npos) EXPECT_NE(got, 0) << c.line;
        else EXPECT_EQ(got, c.error) << c.line;
    }
}

TEST_F(WindowCommands, WindowsInWindowsAndTheCyclicRelation) {
    compile_and_run("DEFINE WINDOW b FROM 2,2 TO 20,60");
    compile_and_run("DEFINE WINDOW a FROM 1,1 TO 5,20 IN b");
    // Window a already lies in b, so putting b into a would close a loop. The next line tries the
    // shortest loop, a window inside itself.
    EXPECT_EQ(line_error("DEFINE WINDOW b FROM 2,2 TO 20,60 IN a"), err::CYCLIC_RELATION);
    EXPECT_EQ(line_error("DEFINE WINDOW a FROM 2,2 TO 20,60 IN a"), err::CYCLIC_RELATION);
    compile_and_run("ACTIVATE WINDOW ALL");
    EXPECT_EQ(value("WPARENT('a')").text(), "B");
    EXPECT_EQ(value("WCHILD('b')").as_double(), 1);
    EXPECT_EQ(value("WCHILD('b', 0)").text(), "A");
    // WLROW gives the row within the parent's interior, while the record holds the screen row: 2
    // for b's top, 1 for its border and 1 for a's own row make 4.
    EXPECT_EQ(value("WLROW('a')").as_double(), 1);
    EXPECT_EQ(ws().find_user_window("a")->top, 4);  // relative to b's interior
    // A child travels with its parent. Its top goes from 4 to 6, and its left from 2 + 1 + 1 = 4
    // to 7.
    compile_and_run("MOVE WINDOW b BY 2,3");
    EXPECT_EQ(ws().find_user_window("a")->top, 6);
    EXPECT_EQ(ws().find_user_window("a")->left, 7);
    // Window a is not named in either command; its visibility follows that of b.
    compile_and_run("HIDE WINDOW b");
    EXPECT_FALSE(value("WVISIBLE('a')").truth());
    compile_and_run("SHOW WINDOW b");
    EXPECT_TRUE(value("WVISIBLE('a')").truth());
    compile_and_run("MOVE WINDOW b CENTER");
    // Window b covers rows 2 to 20 and columns 2 to 60, so it is 19 high and 59 wide. Integer
    // division gives row 3 and column 10.
    EXPECT_EQ(ws().find_user_window("b")->top, (25 - 19) / 2);
    EXPECT_EQ(ws().find_user_window("b")->left, (80 - 59) / 2);
    // SIZE takes outer measures, border included: 10 rows leave 8 inside. In the same way the
    // zoomed window has 80 - 2 = 78 columns, and the SIZE 6,20 below leaves 18.
    compile_and_run("SIZE WINDOW b TO 10, 30");
    EXPECT_EQ(value("WROWS('b')").as_double(), 8);
    compile_and_run("ZOOM WINDOW b MAX");
    EXPECT_EQ(value("WCOLS('b')").as_double(), 78);
    compile_and_run("ZOOM WINDOW b NORM FROM 3,4 SIZE 6,20");
    EXPECT_EQ(value("WLROW('b')").as_double(), 3);
    EXPECT_EQ(value("WCOLS('b')").as_double(), 18);
    compile_and_run("CLEAR WINDOWS");
    EXPECT_FALSE(value("WEXIST('b')").truth());
    EXPECT_EQ(value("SROWS()").as_double(), 25);
    EXPECT_EQ(value("SCOLS()").as_double(), 80);
    EXPECT_TRUE(value("ISCOLOR()").truth());
}

// Each failing call under SAVE WINDOW and RESTORE WINDOW gives the file
// error it met; a short transfer is finished; a window file that cannot be
// read changes no window.
TEST_F(WindowCommands, WindowFilesWithTheHostFailing) {
    using tarnic_test::Fault;
    using tarnic_test::FileCall;
    std::string file = ::testing::TempDir() + "wincmd_faults";
    compile_and_run("DEFINE WINDOW a FROM 3,3 TO 8,30 TITLE 'first'");
    compile_and_run("SAVE WINDOW ALL TO \"" + file + "\"");
    // These bytes, saved before the fault object exists, are the reference for the later saves. An
    // empty reference would prove nothing, so the test stops here in that case.
    std::string clean = read_host(file + ".WIN");
    ASSERT_FALSE(clean.empty());
    tarnic_test::FaultyFiles faults;
    faults.only(".WIN");
    struct Sweep {
        FileCall call;
        Fault fault;
        int error;
    };
    // Each row pairs a failing host call with the error the command must give. Fault::Short
    // expects 0, because the rest of the data must follow in further calls and the file must come
    // out whole.
    const Sweep saving[] = {
        {FileCall::Open, Fault::DiskFull, err::OUT_OF_DISK},
        {FileCall::Write, Fault::DiskFull, err::OUT_OF_DISK},
        {FileCall::Write, Fault::IoError, err::FILE_WRITE_ERROR},
        {FileCall::Write, Fault::Short, 0},
        {FileCall::Close, Fault::IoError, err::FILE_CLOSE_ERROR},
    };
    for (const Sweep& s : saving) {
        int error = 0;
        // The first callback removes the old file, so a file found afterwards comes from this run.
        // The second runs the command, and the third checks it; its n is 0 for the run where no
        // error is expected.
        int calls = faults.sweep(
            s.call, s.fault, [&] { std::remove((file + ".WIN").c_str()); },
            [&] { error = line_error("SAVE WINDOW ALL TO \"" + file + "\""); },
            [&](int n) {
                EXPECT_EQ(error, n ? s.error : 0) << n;
                // The contents are compared after a successful save; what a failed one leaves on
                // disk is not tested.
                if (!error) {
                    EXPECT_EQ(read_host(file + ".WIN"), clean) << n;
                }
            });
        // At least one call of this kind must have been met, or the sweep would pass without
        // testing anything.
        EXPECT_GE(calls, 1);
    }
    const Sweep restoring[] = {
        {FileCall::Read, Fault::IoError, err::FILE_READ_ERROR},
        {FileCall::Read, Fault::Short, 0},
        {FileCall::Open, Fault::IoError, err::FILE_IN_USE_BY_ANOTHER},
    };
    for (const Sweep& s : restoring) {
        int error = 0;
        // These sweeps read the file that the saving sweeps left. Clearing the windows before each
        // run means that window a can exist afterwards only through the restore, so its existence
        // must agree with the absence of an error.
        int calls = faults.sweep(
            s.call, s.fault, [&] { compile_and_run("CLEAR WINDOWS"); },
            [&] { error = line_error("RESTORE WINDOW ALL FROM \"" + file + "\""); },
            [&](int n) {
                EXPECT_EQ(error, n ? s.error : 0) << n;
                EXPECT_EQ(value("WEXIST('a')").truth(), error == 0) << n;
            });
        EXPECT_GE(calls, 1);
    }
    std::remove((file + ".WIN").c_str());
}

TEST_F(WindowCommands, WindowFilesAndScreenImagesRoundTrip) {
    std::string file = ::testing::TempDir() + "wincmd_test";
    compile_and_run("DEFINE WINDOW a FROM 3,3 TO 8,30 TITLE 'first'");
    compile_and_run("DEFINE WINDOW b FROM 10,3 TO 14,30");
    compile_and_run("ACTIVATE WINDOW b");
    console_write("in b");
    compile_and_run("SAVE WINDOW ALL TO \"" + file + "\"");
    compile_and_run("CLEAR WINDOWS");
    // The file holds both windows, but one is asked for, so a must stay undefined. The name has
    // its extension here and none in the later commands; both must reach the same file.
    compile_and_run("RESTORE WINDOW b FROM \"" + file + ".WIN\"");
    EXPECT_FALSE(value("WEXIST('a')").truth());
    EXPECT_EQ(value("WOUTPUT()").text(), "B");  // saved visible: shown and the output window
    // Window b has its border on row 10, so its first interior row is 11. The text shows that the
    // contents came back along with the frame.
    EXPECT_NE(row(11).find("in b"), std::string::npos);
    // A name that is no window is reported after the others are written.
    EXPECT_EQ(line_error("SAVE WINDOW b, nowhere TO \"" + file + "\""), err::WINDOW_NOT_DEFINED);
    compile_and_run("RESTORE WINDOW ALL FROM \"" + file + "\"");
    // The valid file is overwritten with plain text, so the next restore finds the file and must
    // refuse it for its contents.
    std::FILE* f = std::fopen((file + ".WIN").c_str(), "wb");
    std::fputs("not a window file", f);
    std::fclose(f);
    EXPECT_EQ(line_error("RESTORE WINDOW ALL FROM \"" + file + "\""), err::INVALID_WINDOW_FILE);
    std::remove((file + ".WIN").c_str());

    // SAVE SCREEN, then RESTORE SCREEN twice: the second does nothing.
    compile_and_run("ACTIVATE SCREEN");
    // The text goes to the start of the last row, and each later string begins with a carriage
    // return, so it overprints the same row and nothing scrolls. The three words have six
    // characters each, so no remainder of a longer one can spoil the comparison.
    ws().set_cursor(ws().screen_window(), 24, 0);
    console_write("before");
    compile_and_run("SAVE SCREEN");
    console_write("\rafter!");
    compile_and_run("RESTORE SCREEN");
    EXPECT_EQ(row(24), "before");
    console_write("\ragain!");
    compile_and_run("RESTORE SCREEN");
    EXPECT_EQ(row(24), "again!");
}

TEST_F(WindowCommands, ConfigurationColoursAndBorder) {
    // The entry with the empty name sets scheme 1. W/B is 0x17 (background 1, foreground 7), GR+/R
    // is 0x4E and N/W is 0x70. The SCHEME 99 entry must not raise an error.
    settings().color_lines = {{"", "W/B,GR+/R"}, {"SCHEME 5", "N/W"}, {"MESSAGES", "W/B"}, {"SCHEME 99", "x"}};
    settings().border = "DOUBLE";
    settings().shadows = false;
    ui::apply_window_configuration();
    EXPECT_EQ(ws().colors().scheme(1)[0], 0x17);
    EXPECT_EQ(ws().colors().scheme(1)[1], 0x4E);
    EXPECT_EQ(ws().colors().scheme(5)[0], 0x70);
    EXPECT_EQ(ws().colors().scheme(2)[0], 0x17);
    // 0xCD is the double horizontal line in CP437, which shows that the DOUBLE setting has
    // replaced the single border.
    EXPECT_EQ(ws().default_border()[0], 0xCD);
    EXPECT_FALSE(ws().shadows());
    // An item of a border list is a character code or a string of one character. Here 65 fills
    // place 0 and 'b' place 1; a string of two characters is refused with error 200.
    EXPECT_EQ(ui::border_from_text(ws(), "65, 'b'")[1], 'b');
    EXPECT_EQ(test::error_of([&] { ui::border_from_text(ws(), "65, 'bc'"); }), 200);
}

}  // namespace
}  // namespace tarnic
