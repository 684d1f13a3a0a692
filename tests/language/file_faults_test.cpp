// The files the language writes and reads, with the host failing under
// them: each failing call gives the command's error, a short transfer is
// finished, and what the command promises about the files on disk holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "language/programs.h"
#include "program_fixture.h"
#include "language/error_numbers.h"
#include "support/faulty_files.h"
#include "support/lines.h"

namespace tarnic::test {
namespace {

using expr::Value;
using tarnic_test::Fault;
using tarnic_test::FaultyFiles;
using tarnic_test::FileCall;
using vars::variables;

struct Sweep {
    FileCall call;
    Fault fault;
    int error;  // raised for every failing call; 0: the command succeeds
};

// For a writer that reports each failure as "Cannot create file.".
const Sweep kCreateFaults[] = {
    {FileCall::Open, Fault::DiskFull, err::CANNOT_CREATE_FILE},
    {FileCall::Write, Fault::DiskFull, err::CANNOT_CREATE_FILE},
    {FileCall::Write, Fault::IoError, err::CANNOT_CREATE_FILE},
    {FileCall::Write, Fault::Short, 0},
    {FileCall::Close, Fault::IoError, err::CANNOT_CREATE_FILE},
};

class FileFaults : public ProgramTest {
protected:
    // Compiles the program now, so that running it later writes no object file.
    void prepare_program(const std::string& source, const std::string& name) {
        EXPECT_EQ(error_of(source, name), 0);
    }
    Value get(const char* name) {
        Value v;
        variables().read(vars::names().intern(name), v);
        return v;
    }
    static int error_of_compile(const prog::CompileOptions& o) {
        return test::error_of([&] { prog::compile_file(o); });
    }
    // Sweeps kCreateFaults over the compile, failing calls on the files
    // that end in `suffix`; `check` sees each outcome.
    static void sweep_compile(const prog::CompileOptions& o, const char* suffix,
                              const std::function<void(const Sweep&, int error)>& check) {
        FaultyFiles faults;
        faults.only(suffix);
        for (const Sweep& s : kCreateFaults) {
            int error = 0;
            int calls = faults.sweep(
                s.call, s.fault, [] {}, [&] { error = error_of_compile(o); },
                [&](int n) {
                    SCOPED_TRACE(n);
                    EXPECT_EQ(error, n ? s.error : 0);
                    check(s, error);
                });
            EXPECT_GE(calls, 1);
        }
    }
    // Runs a program compiled before.
    int error_of_compiled(const std::string& name) {
        out_.clear();
        return test::error_of([&] { host_run(name); });
    }
};

TEST_F(FileFaults, SaveToAMemoryVariableFile) {
    const std::string program = "a = 'alpha'\nn = 42\nSAVE TO vars\n";
    prepare_program(program, "s");
    std::string clean = read("vars.MEM");
    ASSERT_FALSE(clean.empty());
    FaultyFiles faults;
    faults.only(".MEM");
    for (Sweep s : kCreateFaults) {
        int error = 0;
        int calls = faults.sweep(
            s.call, s.fault, [&] { std::filesystem::remove("vars.MEM"); }, [&] { error = error_of_compiled("s"); },
            [&](int n) {
                EXPECT_EQ(error, n ? s.error : 0) << n;
                if (error == 0) {
                    EXPECT_EQ(read("vars.MEM"), clean) << n;
                }
            });
        EXPECT_GE(calls, 1);
    }
}

// A file that cannot be read in full changes no variable; a short read
// still restores everything.
TEST_F(FileFaults, RestoreFromAMemoryVariableFile) {
    prepare_program("a = 'alpha'\nn = 42\nSAVE TO vars\n", "s");
    FaultyFiles faults;
    faults.only(".MEM");
    for (Sweep s : {Sweep{FileCall::Read, Fault::IoError, err::FILE_READ_ERROR}, Sweep{FileCall::Read, Fault::Short, 0},
                    Sweep{FileCall::Open, Fault::IoError, err::FILE_DOES_NOT_EXIST}}) {
        int error = 0;
        int calls = faults.sweep(
            s.call, s.fault,
            [&] {
                variables().clear_memory();
                variables().assign(vars::names().intern("A"), Value::string("kept"));
            },
            [&] { error = line_error("RESTORE FROM vars"); },
            [&](int n) {
                EXPECT_EQ(error, n ? s.error : 0) << n;
                EXPECT_EQ(get("A").text(), error ? "kept" : "alpha") << n;
                if (!error) {
                    EXPECT_EQ(get("N").as_double(), 42) << n;
                }
            });
        EXPECT_GE(calls, 1);
    }
}

// DISPLAY MEMORY TO FILE writes through the same writer.
TEST_F(FileFaults, DisplayMemoryToFile) {
    prepare_program("x = 1\nDISPLAY MEMORY TO FILE list\n", "d");
    FaultyFiles faults;
    faults.only(".TXT");
    for (Fault fault : {Fault::DiskFull, Fault::IoError}) {
        int error = 0;
        faults.sweep(
            FileCall::Write, fault, [] {}, [&] { error = error_of_compiled("d"); },
            [&](int n) { EXPECT_EQ(error, n ? err::CANNOT_CREATE_FILE : 0) << n; });
    }
}

// A compile whose object file cannot be written in full raises "Cannot
// create file." and leaves no object file behind (one that cannot be
// created at all is left as it was); DO compiles again and runs the
// program.
TEST_F(FileFaults, TheObjectFileOfACompile) {
    write("c.prg", "? 'main'\nDO two\nPROCEDURE one\n? 'one'\nPROCEDURE two\n? 'two'\n");
    prog::CompileOptions o;
    o.source = "c.prg";
    o.object = "c.TQX";
    prog::compile_file(o);
    std::string clean = read("c.TQX");
    sweep_compile(o, ".TQX", [&](const Sweep& s, int error) {
        if (error && s.call != FileCall::Open) {
            EXPECT_FALSE(std::filesystem::exists("c.TQX"));
        } else {
            EXPECT_EQ(read("c.TQX"), clean);
        }
    });
    FaultyFiles faults;
    faults.only(".TQX");
    faults.fail(FileCall::Write, 1, Fault::DiskFull);
    EXPECT_EQ(error_of_compile(o), err::CANNOT_CREATE_FILE);
    faults.clear();
    ASSERT_FALSE(std::filesystem::exists("c.TQX"));
    EXPECT_EQ(error_of_compiled("c"), 0);
    EXPECT_EQ(words(out_.text()), "main two");
    EXPECT_EQ(read("c.TQX"), clean);
}

// The compile error log: written in full or not at all, and a log that
// cannot be written is reported.
TEST_F(FileFaults, TheCompileErrorLog) {
    write("p.prg", "IF .T.\nENDIF\nENDIF\n");
    prog::CompileOptions o;
    o.source = "p.prg";
    o.object = "p.tqx";
    sweep_compile(o, ".ERR", [&](const Sweep&, int error) {
        if (error) {
            EXPECT_FALSE(std::filesystem::exists("p.ERR"));
        } else {
            EXPECT_EQ(read("p.ERR"), "ENDIF\r\nError in line 3: If/else/endif mismatch.\r\n");
        }
    });
}

}  // namespace
}  // namespace tarnic::test
