/*
 * Checks printer name classification, the default port targets and PrinterPort output, using real
 * files and shell commands. A name is first classified into a kind and a number; an environment
 * variable or a default turns these into a target, and open, write and close carry the bytes
 * there. A target that starts with a bar is run as a command, another is a file that is appended
 * to. The tests close the port before they read the output back and compare it.
 */
#include "platform/printer.h"

#include <string>

#include "host_fixture.h"
#include "language/error_numbers.h"
#include "platform/files.h"
#include "support/faulty_files.h"

using namespace tarnic::platform;
namespace err = tarnic::err;

namespace {

class Printer : public tarnic_test::HostTest {
protected:
    // Drops port settings inherited from the shell that runs the tests, since one of them would
    // replace the defaults and targets expected below.
    void SetUp() override {
        HostTest::SetUp();
        for (const char* v : {"TARNIC_PRN", "TARNIC_LPT1", "TARNIC_LPT2", "TARNIC_LPT3", "TARNIC_COM1",
                              "TARNIC_COM2", "TARNIC_COM3"})
            env_.unset(v);
    }
};

TEST(PrinterNames, Classification) {
    // Case and a trailing colon make no difference, and PRN is parallel port 1. Near misses such
    // as LPT4, COM0, a bare LPT or LPT1.TXT count as file names with number 0.
    struct Case {
        const char* name;
        PortKind kind;
        int number;
    } cases[] = {
        {"PRN", PortKind::Parallel, 1},  {"prn:", PortKind::Parallel, 1}, {"LPT2", PortKind::Parallel, 2},
        {"lpt3:", PortKind::Parallel, 3}, {"LPT4", PortKind::File, 0},    {"LPT", PortKind::File, 0},
        {"com1", PortKind::Serial, 1},   {"COM3:", PortKind::Serial, 3},  {"COM0", PortKind::File, 0},
        {"LPT1.TXT", PortKind::File, 0}, {"report.prt", PortKind::File, 0}, {"", PortKind::File, 0},
    };
    for (const auto& c : cases) {
        PortName p = classify_printer_name(c.name);
        EXPECT_EQ(p.kind, c.kind) << c.name;
        EXPECT_EQ(p.number, c.number) << c.name;
    }
    EXPECT_EQ(port_label({PortKind::Serial, 2}), "COM2");
}

TEST_F(Printer, FileTargetIsAppended) {
    env_.set("TARNIC_LPT2", path("lpt2.out"));
    touch("lpt2.out", "before\n");
    int open_before = open_file_count();
    // Each pass is a whole job with its own open and close, so the second must append to the
    // first. Nothing is added between jobs: the form feed in the result is the one written here.
    for (const char* text : {"AB\r\n", "\fC"}) {
        auto port = PrinterPort::open(classify_printer_name("LPT2:"));
        ASSERT_TRUE(port) << last_error();
        EXPECT_TRUE(port->ready());
        EXPECT_TRUE(port->write(text, std::string(text).size()));
        EXPECT_TRUE(port->close());
    }
    // Closed ports leave nothing for shutdown to close: a stale number
    // there could close a file opened later under the same number.
    EXPECT_EQ(open_file_count(), open_before);
    EXPECT_EQ(slurp(path("lpt2.out")), "before\nAB\r\n\fC");

    env_.set("TARNIC_LPT2", path("no/such/dir/x"));
    EXPECT_FALSE(PrinterPort::open({PortKind::Parallel, 2}));
    EXPECT_EQ(last_error(), err::PRINTER_NOT_READY);
}

TEST_F(Printer, CommandTargetGetsTheBytes) {
    // The single quotes keep the path one shell word even if it contains spaces.
    env_.set("TARNIC_PRN", "|cat > '" + path("job.out") + "'");  // PRN stands in for LPT1
    auto port = PrinterPort::open(classify_printer_name("prn"));
    ASSERT_TRUE(port);
    // More than the 65,536 bytes a Linux pipe holds by default, so the write can finish only while
    // the command is reading.
    std::string data(100000, 'x');
    EXPECT_TRUE(port->write(data.data(), data.size()));
    EXPECT_TRUE(port->write_byte('\n'));
    EXPECT_TRUE(port->close());  // waits for the job to finish
    EXPECT_EQ(slurp(path("job.out")), data + "\n");

    // A print command that ends without reading: writing fails, the
    // system lives on.
    env_.set("TARNIC_LPT1", "|exit 3");
    // TARNIC_PRN is still set from above, so the failures below also show that TARNIC_LPT1 wins
    // over it. Opening succeeds because the early end of the command shows only in later writes.
    port = PrinterPort::open({PortKind::Parallel, 1});
    ASSERT_TRUE(port);
    bool ok = true;
    // The command may still be starting, and the pipe can take some bytes before it ends, so
    // writing repeats until it fails. The limit of 50 keeps the loop finite.
    for (int i = 0; i < 50 && ok; ++i) ok = port->write(data.data(), data.size());
    EXPECT_FALSE(ok);
    EXPECT_FALSE(port->ready());
    EXPECT_FALSE(port->close());
}

// Every write to a file target that fails is reported, by the write and
// again when the job ends; what the file held before stays, and a short
// write is finished. The closed job leaves no descriptor open.
TEST_F(Printer, WriteFaultsOnAFileTarget) {
    using tarnic_test::Fault;
    using tarnic_test::FileCall;
    env_.set("TARNIC_LPT2", path("lpt2.out"));
    const char* chunks[] = {"one\r\n", "two\r\n", "\fend"};
    tarnic_test::FaultyFiles faults;
    faults.only("lpt2.out");
    int before = open_file_count();
    for (Fault fault : {Fault::DiskFull, Fault::IoError, Fault::Short}) {
        int written = 0;
        bool closed = false;
        int calls = faults.sweep(
            FileCall::Write, fault, [&] { touch("lpt2.out", "before\n"); },
            [&] {
                auto port = PrinterPort::open({PortKind::Parallel, 2});
                ASSERT_TRUE(port);
                // The variable outlives each run of the sweep, so the count has to start again.
                written = 0;
                for (const char* c : chunks) {
                    if (!port->write(c, std::string(c).size())) break;
                    ++written;
                }
                closed = port->close();
            },
            [&](int n) {
                bool fails = n > 0 && fault != Fault::Short;
                // A fault on write 2 leaves one chunk written. With n at 0, or after a short
                // write, all 3 get through.
                EXPECT_EQ(written, fails ? n - 1 : 3) << n;
                EXPECT_EQ(closed, !fails) << n;
                std::string all = "before\n";
                for (int i = 0; i < 3; ++i) all += chunks[i];
                std::string got = slurp(path("lpt2.out"));
                // Comparing only as many bytes as the file holds accepts a stop at any point, but
                // not changed or reordered bytes.
                if (fails) EXPECT_EQ(got, all.substr(0, got.size())) << n;
                else EXPECT_EQ(got, all) << n;
                EXPECT_EQ(open_file_count(), before) << n;
            });
        EXPECT_EQ(calls, 3);
    }
}

TEST_F(Printer, Defaults) {
    // No lpr exists in this directory yet, so the parallel ports fall back to files.
    env_.set("PATH", path("bin"));
    EXPECT_EQ(port_target({PortKind::Parallel, 1}), "LPT1.PRN");
    EXPECT_EQ(port_target({PortKind::Parallel, 3}), "LPT3.PRN");
    // Serial devices count from 0 and ports from 1, hence COM2 is ttyS1.
    EXPECT_EQ(port_target({PortKind::Serial, 2}), "/dev/ttyS1");
    touch("bin/lpr", "#!/bin/sh\nexec /bin/cat > '" + path("spooled") + "'\n");  // PATH holds only bin/
    chmod(path("bin/lpr").c_str(), 0755);
    // The same port gave LPT1.PRN above, so the search for lpr must be made anew and not
    // remembered.
    EXPECT_EQ(port_target({PortKind::Parallel, 1}), "|lpr");
    auto port = PrinterPort::open({PortKind::Parallel, 1});
    ASSERT_TRUE(port);
    EXPECT_TRUE(port->write("page", 4));
    EXPECT_TRUE(port->close());
    EXPECT_EQ(slurp(path("spooled")), "page");
    EXPECT_EQ(port_target({}), "");
}

}  // namespace
