// The executable as users start it: from the shell, in plain mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Starts the real executable through the shell and checks its exit status, standard output and
// standard error. Each test has a scratch directory, where run places the input, redirects the
// output and reads it back into an Outcome. Configuration files are written there before the start
// and reach the program through TARNICCFG or -c. DamagedContainer adds copies of the executable
// with a byte changed or the end cut off, to check that startup refuses them.
struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string slurp(const fs::path& p) {
    // Binary mode keeps carriage returns and the bell byte as the program wrote them.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class RunSystem : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's files.
        dir_ = fs::temp_directory_path() /
               ("tarnic-run-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier process with the same id may have left files behind, which would upset the
        // checks on directory contents.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs `exe` in the scratch directory with `input` on standard input.
    Outcome run(const std::string& input, const std::string& args = "", const std::string& env = "",
            const std::string& exe = TARNIC_EXE) {
        write("stdin.txt", input);
        // TARNICCFG from the caller's environment is removed first, then env may set it again for
        // this run. The arguments stand unquoted, so the shell splits them into words.
        std::string cmd = "cd '" + dir_.string() + "' && env -u TARNICCFG " + env + " '" + exe + "' " + args +
                          " < stdin.txt > stdout.txt 2> stderr.txt";
        int rc = std::system(cmd.c_str());
        Outcome r;
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = slurp(dir_ / "stdout.txt");
        r.err = slurp(dir_ / "stderr.txt");
        return r;
    }
    void write(const std::string& name, const std::string& text) {
        fs::create_directories((dir_ / name).parent_path());
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a command reads it.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    fs::path dir_;
};

TEST_F(RunSystem, QuitAndTheEndOfInput) {
    Outcome quit = run("QUIT\n");
    EXPECT_EQ(quit.status, 0);
    EXPECT_EQ(quit.out, "");
    EXPECT_EQ(run("").status, 0);  // the end of input acts as QUIT
    // IF x would print an error if it were still read, so the empty standard error below proves
    // that it was not.
    Outcome after = run("QUIT\nIF x\n");
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(after.err, "");  // nothing after QUIT runs
}

TEST_F(RunSystem, BarredVerbsAndAnErrorStatusAtTheEndOfInput) {
    Outcome r = run("IF .T.\nENDDO\nRETURN\n");
    // The input ends without QUIT, and the errors before it turn the status into 1.
    EXPECT_EQ(r.status, 1);
    std::string line = "Statement not allowed in interactive mode.\n";
    EXPECT_EQ(r.err, line + line + line);
    // An error followed by QUIT still ends with 0: QUIT says so.
    EXPECT_EQ(run("ENDIF\nQUIT\n").status, 0);
}

// In plain mode an error that a program line raised names the program file
// and the line before its message; a typed line has no position to give.
// A program that compiles with errors shows the lines of its error log on
// standard error and ends with status 1, even when it runs to its end.
TEST_F(RunSystem, ErrorsNameTheirPlaceInPlainMode) {
    write("test.prg", "? 'one'\nx = = 1\nDO sub\nPROCEDURE sub\n? 'two'\n? 1 + 'a'\n");
    Outcome r = run("", "test");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "x = = 1\nError in line 2: Syntax error.\nTEST.PRG(2): Syntax error.\n");
    Outcome runtime = run("DO test\n? 1 +\n");
    EXPECT_EQ(runtime.err, "TEST.PRG(2): Syntax error.\nMissing operand.\n");
    write("sub.prg", "? 'one'\nDO inner\nPROCEDURE inner\n? 'in'\n? 1 + 'a'\n");
    Outcome mismatch = run("DO sub\n");
    EXPECT_EQ(mismatch.err, "SUB.PRG(5): Operator/operand type mismatch.\n");
    write("open.prg", "? 'x'\nIF .T.\n? 'y'\n");
    Outcome open = run("", "open");
    EXPECT_EQ(open.status, 1);
    EXPECT_EQ(open.err, "\nError in line 3: If/else/endif mismatch.\n");
    EXPECT_NE(open.out.find("y"), std::string::npos);
}

TEST_F(RunSystem, ProgramTailWinsOverCommand) {
    // ENDIF is barred at the command window, so its error message is the sign that the COMMAND
    // line has run.
    write("config.tq", "COMMAND = ENDIF\n");
    // TARNICCFG names the directory: its config.tq is read.
    Outcome cmd = run("", "", "TARNICCFG=" + dir_.string());
    EXPECT_EQ(cmd.err, "Statement not allowed in interactive mode.\n");
    Outcome tail = run("", "prog x y", "TARNICCFG=" + dir_.string());
    // DO prog x y runs instead (the program cannot run yet in this build,
    // but it is DO that answers, not the COMMAND line).
    EXPECT_EQ(tail.err.find("Statement not allowed"), std::string::npos);
    EXPECT_NE(tail.err, "");
}

TEST_F(RunSystem, DashCSelectsTheConfigurationFile) {
    write("sub/other.tq", "COMMAND = TEXT\n");
    // The path follows -c directly, without a blank. The file lies in a subdirectory under another
    // name, so it cannot be found by chance as config.tq.
    Outcome r = run("", "-c" + (dir_ / "sub" / "other.tq").string() + " -X");
    EXPECT_EQ(r.err, "Statement not allowed in interactive mode.\n");
    Outcome missing = run("", "-cnothere");  // no such file: the defaults
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.err, "");
}

TEST_F(RunSystem, TheConfiguredAlternateFileOpensAtStart) {
    write("config.tq", "ALTERNATE = conf\n");
    Outcome r = run("? SET('ALTERNATE')\nSET ALTERNATE ON\n? 'kept'\nSET ALTERNATE TO\nQUIT\n",
                    "-c" + (dir_ / "config.tq").string());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("OFF") != std::string::npos, true) << r.out;
    EXPECT_EQ(slurp(dir_ / "conf.TXT"), "\r\nkept");
}

TEST_F(RunSystem, WorkspaceThatCannotBeCreatedEndsWithAnErrorStatus) {
    // The parent directories do not exist either, so no file can be created there.
    write("config.tq", "PROGWORK = " + (dir_ / "no" / "such" / "dir").string() + "\n");
    Outcome r = run("QUIT\n", "-c" + (dir_ / "config.tq").string());
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("Cannot create program workspace: "), std::string::npos) << r.out;
}

TEST_F(RunSystem, WorkspaceFilesAreRemovedAtQuit) {
    // Puts the workspace into the scratch directory, where a file left behind is easy to find.
    write("config.tq", "PROGWORK = " + dir_.string() + "\n");
    Outcome r = run("QUIT\n", "-c" + (dir_ / "config.tq").string());
    EXPECT_EQ(r.status, 0);
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_NE(entry.path().extension(), ".TMP") << entry.path();
}

// SIGTERM and SIGHUP end the system as QUIT does, while a program runs and
// while the system waits for a line: status 0, the output written, the
// workspace files removed.
TEST_F(RunSystem, TerminationSignalsEndTheSystemAsQuitDoes) {
    write("config.tq", "PROGWORK = " + dir_.string() + "\n");
    write("loop.prg", "? 'ready'\nDO WHILE .T.\nENDDO\n");
    struct Case {
        int signal;
        const char* input;
    } cases[] = {{SIGTERM, "DO loop\n"}, {SIGHUP, "DO loop\n"}, {SIGTERM, "? 'ready'\n"}};
    auto workspace_files = [&] {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(dir_)) n += entry.path().extension() == ".TMP";
        return n;
    };
    using Clock = std::chrono::steady_clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + " after " + c.input);
        int in[2];
        ASSERT_EQ(pipe(in), 0);
        const std::string out = (dir_ / "stdout.txt").string(), config = (dir_ / "config.tq").string();
        fs::remove(out);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Standard input stays open: the system never sees its end.
            if (chdir(dir_.c_str()) != 0) _exit(127);
            dup2(in[0], 0);
            close(in[1]);
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            unsetenv("TARNICCFG");
            execl(TARNIC_EXE, TARNIC_EXE, ("-c" + config).c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        ASSERT_EQ(::write(in[1], c.input, std::strlen(c.input)), static_cast<ssize_t>(std::strlen(c.input)));
        auto until = [](auto done) {
            for (auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end;) {
                if (done()) return true;
                usleep(10000);
            }
            return false;
        };
        EXPECT_TRUE(until([&] { return slurp(out).find("ready") != std::string::npos; })) << slurp(out);
        EXPECT_GT(workspace_files(), 0);
        kill(pid, c.signal);
        int status = 0;
        bool ended = until([&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        close(in[1]);
        EXPECT_TRUE(ended);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << std::hex << status;
        EXPECT_EQ(workspace_files(), 0);
        EXPECT_NE(slurp(out).find("ready"), std::string::npos);
    }
}

TEST_F(RunSystem, OverlayCopyIsMadeOnceAndAMismatchIsAskedAbout) {
    // The file itself does not matter: writing it creates the directory ov, into which the program
    // copies itself.
    write("ov/keep", "");
    write("config.tq", "OVERLAY = " + (dir_ / "ov").string() + "\n");
    std::string args = "-c" + (dir_ / "config.tq").string();
    fs::path copy = dir_ / "ov" / fs::path(TARNIC_EXE).filename();
    Outcome first = run("QUIT\n", args);
    EXPECT_EQ(first.status, 0);
    // The notice appears when a copy is made, so its absence on the next start shows that the copy
    // was reused.
    EXPECT_EQ(first.out, "Copying");
    EXPECT_EQ(fs::file_size(copy), fs::file_size(TARNIC_EXE));
    EXPECT_EQ(run("QUIT\n", args).out, "");  // same size: used as it is
    // A copy of another size: the question, answered No by default, keeps it.
    std::ofstream(copy, std::ios::binary | std::ios::app) << "x";
    Outcome asked = run("QUIT\n", args);
    EXPECT_NE(asked.err.find("Overwrite mismatched"), std::string::npos) << asked.err;
    // Still one byte longer than the executable, so the copy was neither replaced nor cut.
    EXPECT_EQ(fs::file_size(copy), fs::file_size(TARNIC_EXE) + 1);
    // With OVERWRITE the copy is replaced without asking.
    write("config.tq", "OVERLAY = " + (dir_ / "ov").string() + " OVERWRITE\n");
    Outcome replaced = run("QUIT\n", args);
    EXPECT_EQ(replaced.err, "");
    EXPECT_EQ(fs::file_size(copy), fs::file_size(TARNIC_EXE));
}

// --help and --version answer and end with status 0: no sign-on, no
// configuration, nothing read from standard input, no program run.
TEST_F(RunSystem, HelpAndVersion) {
    write("p.prg", "? 'ran'\n");
    Outcome v = run("? 'typed'\n", "--version p");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "Tarnic Version 1.0\n");
    EXPECT_EQ(v.err, "");
    Outcome h = run("? 'typed'\n", "--help");
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out.rfind("Tarnic Version 1.0\n", 0), 0u) << h.out;
    for (const char* part : {"Usage: tarnic", "-Cfile", "-T ", "-K ", "-E ", "--version", "Plain mode", "TARNICCFG",
                             "TARNIC_MEMORY", "TARNIC_DRIVE_A", "TARNIC_PRN", "COMSPEC"})
        EXPECT_NE(h.out.find(part), std::string::npos) << part;
    EXPECT_EQ(h.out.find("typed"), std::string::npos);
}

// Copies the executable and damages its container at `offset_from_start`
// (relative to the container's first byte) or cuts it.
class DamagedContainer : public RunSystem {
protected:
    // A negative offset leaves the bytes alone, and cut removes that many from the end; with -1
    // and 0 the copy is identical. The change is made before the cut, so the offset refers to the
    // full container.
    std::string damaged_copy(long offset, char value, long cut = 0) {
        std::string image = slurp(TARNIC_EXE);
        std::string container = slurp(TARNIC_CONTAINER);
        EXPECT_GT(image.size(), container.size());
        std::size_t start = image.size() - container.size();
        // Makes sure that the container really ends the file, as the offsets would otherwise
        // damage program code.
        EXPECT_EQ(image.compare(start, container.size(), container), 0);
        if (offset >= 0) image[start + static_cast<std::size_t>(offset)] = value;
        if (cut) image.resize(image.size() - static_cast<std::size_t>(cut));
        fs::path copy = dir_ / "tarnic-copy";
        std::ofstream(copy, std::ios::binary) << image;
        // A newly written file has no execute permission, and the shell could not start it.
        fs::permissions(copy, fs::perms::owner_all);
        return copy.string();
    }
};

TEST_F(DamagedContainer, RefusedWithTheExactTextAndStatus1) {
    const std::string expected = "\r\n\x07Invalid or missing .EXE file\r\n";
    // Each case changes one byte. Numbers are stored low byte first, so 0x28 at offset 8 turns the
    // build stamp 0x0129 into 0x0128, and 33 at offset 10 replaces the group count of 31. Cutting
    // 14 bytes removes exactly the trailer.
    struct Case {
        const char* what;
        long offset;
        char value;
        long cut;
    } cases[] = {
        {"signature", 0, 0x00, 0},
        {"magic", 3, 'x', 0},
        {"version", 6, 2, 0},
        {"build stamp", 8, 0x28, 0},
        {"33 groups", 10, 33, 0},
        {"too many templates", 12, 111, 0},
        {"trailer cut off", -1, 0, 14},
    };
    for (const Case& c : cases) {
        Outcome r = run("QUIT\n", "", "", damaged_copy(c.offset, c.value, c.cut));
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, expected) << c.what;
    }
    // The undamaged copy starts.
    EXPECT_EQ(run("QUIT\n", "", "", damaged_copy(-1, 0, 0)).status, 0);
}

// Damage in any group is found when the container opens, not at the first
// text fetched from it: the last data byte of a group made not zero, an
// index past its group's data, and keyword groups that lost strings.
TEST_F(DamagedContainer, EveryGroupIsCheckedAtStart) {
    const std::string expected = "\r\n\x07Invalid or missing .EXE file\r\n";
    const std::string container = slurp(TARNIC_CONTAINER);
    auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(container[at]) |
                                     static_cast<unsigned char>(container[at + 1]) << 8);
    };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    auto entry = [](unsigned g) { return 18 + 12 * static_cast<long>(g); };
    struct Case {
        std::string what;
        std::vector<std::pair<long, char>> patches;
    };
    std::vector<Case> cases;
    for (unsigned g : {1u, 6u, 7u, 10u, 12u, 21u, 24u}) {
        const long last = static_cast<long>(u32(entry(g) + 8) + u16(entry(g) + 6)) - 1;
        cases.push_back({"last byte of group " + std::to_string(g), {{last, 'x'}}});
    }
    cases.push_back({"index of group 12", {{static_cast<long>(u32(entry(12) + 2)) + 1, '\x7F'}}});
    cases.push_back({"no keywords", {{entry(6), 0}, {entry(6) + 1, 0}}});
    cases.push_back({"fewer keywords", {{entry(6) + 1, 0}}});
    cases.push_back({"fewer function names", {{entry(7) + 1, 0}}});
    for (const Case& c : cases) {
        std::string image = slurp(TARNIC_EXE);
        const std::size_t start = image.size() - container.size();
        for (auto [offset, value] : c.patches) {
            ASSERT_LT(static_cast<std::size_t>(offset), container.size()) << c.what;
            image[start + static_cast<std::size_t>(offset)] = value;
        }
        fs::path copy = dir_ / "tarnic-copy";
        std::ofstream(copy, std::ios::binary | std::ios::trunc) << image;
        fs::permissions(copy, fs::perms::owner_all);
        Outcome r = run("? 1 +\nQUIT\n", "", "", copy.string());
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, expected) << c.what;
    }
}

}  // namespace

// One session, so settings carry over from line to line: CTOD reads day.month.year because SET
// DATE TO GERMAN came before it. The picture 99,999.99 has nine places, so 1234.5 prints as
// 1,234.50 with a blank in front. SET DECIMALS TO 19 is refused as a syntax error, and the setting
// asked for next is still 2.
TEST_F(RunSystem, FunctionsSetAndPicturesAtTheCommandWindow) {
    Outcome o = run("? \"x\" PICTURE \"@!\"\nSET DATE TO GERMAN\nSET CENTURY ON\n? CTOD(\"24.12.1999\")\n"
                    "? TRANSFORM(1234.5, \"99,999.99\")\n? SET(\"DATE\")\nSET DECIMALS TO 19\n? SET(\"DECIMALS\")\n");
    EXPECT_NE(o.out.find("\nX\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("24.12.1999"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(" 1,234.50"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("GERMAN"), std::string::npos) << o.out;
    EXPECT_NE(o.err.find("Syntax error."), std::string::npos) << o.err;
    EXPECT_NE(o.out.find("         2"), std::string::npos) << o.out;
}
