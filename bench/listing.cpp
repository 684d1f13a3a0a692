// LIST TO FILE of a table of 1,000,000 records (four fields: C(20), N(3),
// D, N(8,2)), with the console off, and the peak resident memory of the
// process that ran it.
//
// Beside it stands python3 writing the same lines from the same DBF file
// in the same run (reading it in large pieces, timed inside python), with
// its own peak resident memory, and whether the two files are the same.
// Each side runs in a process of its own, so that each peak is its own.
//
//   bench_listing [container]   (default: the tarnic executable beside it)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "listings/output.h"
#include "startup/settings.h"
#include "startup/system_state.h"
#include "support/program_host.h"
#include "bench_support.h"

namespace {

using bench::peak_kib;
using bench::same_file;

constexpr long kRecords = 1000000;

// The table, written directly: header, four descriptors, the records.
void write_table(const std::string& path) {
    const std::string h = bench::dbf_header(
        {{"NAME", 'C', 20}, {"AGE", 'N', 3}, {"BORN", 'D', 8}, {"PAY", 'N', 8, 2}}, kRecords, 27, 1, 1);
    const int record = 1 + 20 + 3 + 8 + 8;
    std::ofstream out(path, std::ios::binary);
    out << h;
    std::string rec(std::size_t(record), ' ');
    char buf[64];
    for (long i = 1; i <= kRecords; ++i) {
        std::snprintf(buf, sizeof buf, "%c%-20s%3ld%04ld%02ld%02ld%8.2f", i % 97 ? ' ' : '*',
                      ("NAME" + std::to_string(i)).c_str(), i % 1000, 1950 + i % 50, 1 + i % 12, 1 + i % 28,
                      double(i % 100000) / 100);
        rec.assign(buf, std::size_t(record));
        out << rec;
    }
    out << '\x1A';
}

// The listing in this process: prints "seconds peak".
int run_listing(const std::string& container) {
    tarnic::SystemState state;
    // The console as the system has it: it takes output while CONSOLE is
    // in force.
    struct Console : tarnic::listings::StringSink {
        bool active() const override { return tarnic::settings().console_in_force; }
    } sink;
    if (!tarnic::test::host_language(container, &sink)) {
        std::fprintf(stderr, "cannot open the resource container %s\n", container.c_str());
        return 1;
    }
    std::ofstream("list.prg") << "SET TALK OFF\nSET CONSOLE OFF\nUSE big\nLIST TO FILE big.txt\nUSE\n";
    auto t0 = std::chrono::steady_clock::now();
    tarnic::test::host_run("list");
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%.3f %ld\n", s, peak_kib());
    tarnic::test::unhost_language();
    return 0;
}

// The same lines written by python3: prints "seconds peak".
const char* kPython = R"(
import resource, sys, time
t0 = time.perf_counter()
with open('big.dbf', 'rb') as f:
    head = f.read(32)
    count = int.from_bytes(head[4:8], 'little')
    hlen = int.from_bytes(head[8:10], 'little')
    rlen = int.from_bytes(head[10:12], 'little')
    f.seek(hlen)
    with open('ref.txt', 'wb', buffering=1 << 16) as out:
        out.write(b'\r\nRecord#  ' + b'NAME'.ljust(20) + b' AGE ' + b'BORN'.ljust(8) + b' ' + b'PAY'.rjust(8))
        n = 0
        while n < count:
            chunk = f.read(rlen * min(8192, count - n))
            lines = []
            for k in range(0, len(chunk), rlen):
                n += 1
                r = chunk[k:k + rlen]
                d = r[24:32]
                born = d[4:6] + b'/' + d[6:8] + b'/' + d[2:4] if d.strip() else b'  /  /  '
                lines.append(b'\r\n%7d ' % n + r[0:21] + b' ' + r[21:24] + b' ' + born + b' ' + r[32:40])
            out.write(b''.join(lines))
        out.write(b'\r\n')
print('%.3f %d' % (time.perf_counter() - t0, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))
)";

// Runs `command` and reads its "seconds peak" line.
bool measure(const std::string& command, double& seconds, long& peak) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return false;
    char line[128] = {};
    bool ok = std::fgets(line, sizeof line, p) && std::sscanf(line, "%lf %ld", &seconds, &peak) == 2;
    return pclose(p) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string self = std::filesystem::absolute(argv[0]).string();
    if (argc > 2 && std::string(argv[1]) == "--list") return run_listing(argv[2]);
    std::string container = argc > 1 ? std::filesystem::absolute(argv[1]).string()
                                     : (std::filesystem::path(self).parent_path() / "tarnic").string();
    char tmpl[] = "/tmp/tarnic-bench-listing-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    std::filesystem::current_path(tmpl);
    write_table("big.dbf");
    std::ofstream("ref.py") << kPython;

    double ours = 0, theirs = 0;
    long our_peak = 0, their_peak = 0;
    bool ok = measure("'" + self + "' --list '" + container + "'", ours, our_peak);
    bool py = measure("python3 ref.py 2>/dev/null", theirs, their_peak);
    std::printf("LIST TO FILE of %ld records (%ld bytes of listing)\n", kRecords,
                ok ? long(std::filesystem::file_size("big.txt")) : 0L);
    if (ok) std::printf("  tarnic:  %.3f s, peak resident %ld KiB\n", ours, our_peak);
    else std::printf("  tarnic:  failed\n");
    if (py) std::printf("  python3: %.3f s, peak resident %ld KiB (same lines: %s)\n", theirs, their_peak,
                        ok && same_file("big.txt", "ref.txt") ? "yes" : "no");
    else std::printf("  python3: not available\n");
    std::filesystem::current_path("/");
    std::filesystem::remove_all(tmpl);
    return ok ? 0 : 1;
}
