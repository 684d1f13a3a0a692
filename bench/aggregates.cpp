// SUM of a numeric field over a table of 1,000,000 records of 47 bytes
// (five fields: C(20), N(3), D, N(8,2), C(7); 47 MB), and the peak
// resident memory of the process that ran it.
//
// Beside it, in the same run and each in a process of its own: a plain C++
// reader that only reads the file in large pieces and parses that field of
// every record (the floor any SUM stands on), and python3 doing the same
// (timed inside python), with the totals they found.
//
//   bench_aggregates [container]   (default: the tarnic executable beside it)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "expr/value.h"
#include "language/variables.h"
#include "listings/output.h"
#include "startup/system_state.h"
#include "support/program_host.h"
#include "bench_support.h"

namespace {

using bench::peak_kib;

constexpr long kRecords = 1000000;
constexpr int kRecord = 1 + 20 + 3 + 8 + 8 + 7, kHeader = 32 + 5 * 32 + 1;
constexpr int kPayOffset = 1 + 20 + 3 + 8;

void write_table(const std::string& path) {
    const std::string h = bench::dbf_header(
        {{"NAME", 'C', 20}, {"AGE", 'N', 3}, {"BORN", 'D', 8}, {"PAY", 'N', 8, 2}, {"CODE", 'C', 7}}, kRecords,
        27, 1, 1);
    std::ofstream out(path, std::ios::binary);
    out << h;
    std::string rec;
    char buf[64];
    for (long i = 1; i <= kRecords; ++i) {
        std::snprintf(buf, sizeof buf, " %-20s%3ld%04ld%02ld%02ld%8.2f%-7ld", ("NAME" + std::to_string(i)).c_str(),
                      i % 1000, 1950 + i % 50, 1 + i % 12, 1 + i % 28, double(i % 100000) / 100 - 300, i % 9999999);
        rec.assign(buf, std::size_t(kRecord));
        out << rec;
    }
    out << '\x1A';
}

// SUM in this process: prints "seconds peak total", then the seconds of
// the same SUM through the record loop (a FOR every record passes).
int run_sum(const std::string& container) {
    tarnic::SystemState state;
    tarnic::listings::StringSink sink;
    if (!tarnic::test::host_language(container, &sink)) {
        std::fprintf(stderr, "cannot open the resource container %s\n", container.c_str());
        return 1;
    }
    std::ofstream("open.prg") << "SET TALK OFF\nPUBLIC total\nUSE big\n";
    std::ofstream("sum.prg") << "SUM pay TO total\n";
    tarnic::test::host_run("open");
    auto t0 = std::chrono::steady_clock::now();
    tarnic::test::host_run("sum");
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    tarnic::expr::Value v;
    tarnic::vars::variables().read(tarnic::vars::names().intern("TOTAL"), v);
    std::printf("%.4f %ld %.2f\n", s, peak_kib(), v.as_double());
    std::ofstream("loop.prg") << "SUM pay FOR age >= 0 TO total\n";
    t0 = std::chrono::steady_clock::now();
    tarnic::test::host_run("loop");
    s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    tarnic::vars::variables().read(tarnic::vars::names().intern("TOTAL"), v);
    std::printf("%.4f %.2f\n", s, v.as_double());
    tarnic::test::unhost_language();
    return 0;
}

// Only reading the file and parsing the field: prints "seconds peak total".
int run_floor() {
    auto t0 = std::chrono::steady_clock::now();
    FILE* f = std::fopen("big.dbf", "rb");
    if (!f) return 1;
    std::fseek(f, kHeader, SEEK_SET);
    std::vector<char> chunk(std::size_t(kRecord) * 16384);
    double total = 0;
    for (long left = kRecords; left > 0;) {
        const long n = std::min<long>(left, 16384);
        if (std::fread(chunk.data(), std::size_t(kRecord), std::size_t(n), f) != std::size_t(n)) return 1;
        for (long k = 0; k < n; ++k) {
            char field[9];
            std::memcpy(field, chunk.data() + k * kRecord + kPayOffset, 8);
            field[8] = 0;
            total += std::strtod(field, nullptr);
        }
        left -= n;
    }
    std::fclose(f);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%.4f %ld %.2f\n", s, peak_kib(), total);
    return 0;
}

const char* kPython = R"(
import resource, time
t0 = time.perf_counter()
total = 0.0
with open('big.dbf', 'rb') as f:
    head = f.read(32)
    count = int.from_bytes(head[4:8], 'little')
    hlen = int.from_bytes(head[8:10], 'little')
    rlen = int.from_bytes(head[10:12], 'little')
    f.seek(hlen)
    n = 0
    while n < count:
        k = min(16384, count - n)
        chunk = f.read(rlen * k)
        total += sum(float(chunk[i:i + 8]) for i in range(32, rlen * k, rlen))
        n += k
print('%.4f %d %.2f' % (time.perf_counter() - t0, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, total))
)";

bool measure(const std::string& command, double& seconds, long& peak, double& total, double* loop = nullptr,
             double* loop_total = nullptr) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return false;
    char line[160] = {};
    bool ok = std::fgets(line, sizeof line, p) && std::sscanf(line, "%lf %ld %lf", &seconds, &peak, &total) == 3;
    if (ok && loop) ok = std::fgets(line, sizeof line, p) && std::sscanf(line, "%lf %lf", loop, loop_total) == 2;
    return pclose(p) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string self = std::filesystem::absolute(argv[0]).string();
    if (argc > 2 && std::string(argv[1]) == "--sum") return run_sum(argv[2]);
    if (argc > 1 && std::string(argv[1]) == "--floor") return run_floor();
    std::string container = argc > 1 ? std::filesystem::absolute(argv[1]).string()
                                     : (std::filesystem::path(self).parent_path() / "tarnic").string();
    char tmpl[] = "/tmp/tarnic-bench-aggregates-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    std::filesystem::current_path(tmpl);
    write_table("big.dbf");
    std::ofstream("ref.py") << kPython;

    double ours = 0, floor = 0, theirs = 0, our_total = 0, floor_total = 0, their_total = 0;
    long our_peak = 0, floor_peak = 0, their_peak = 0;
    double loop = 0, loop_total = 0;
    bool ok = measure("'" + self + "' --sum '" + container + "'", ours, our_peak, our_total, &loop, &loop_total);
    bool fl = measure("'" + self + "' --floor", floor, floor_peak, floor_total);
    bool py = measure("python3 ref.py 2>/dev/null", theirs, their_peak, their_total);
    std::printf("SUM of an N(8,2) field over %ld records (%ld bytes of table)\n", kRecords,
                long(std::filesystem::file_size("big.dbf")));
    if (ok) std::printf("  tarnic:            %.4f s, peak resident %ld KiB, total %.2f\n", ours, our_peak, our_total);
    else std::printf("  tarnic:            failed\n");
    if (ok) std::printf("  tarnic, FOR:       %.4f s (the record loop), total %.2f\n", loop, loop_total);
    if (fl) std::printf("  read + parse only: %.4f s, peak resident %ld KiB, total %.2f\n", floor, floor_peak, floor_total);
    if (py) std::printf("  python3:           %.4f s, peak resident %ld KiB, total %.2f\n", theirs, their_peak, their_total);
    else std::printf("  python3:           not available\n");
    std::filesystem::current_path("/");
    std::filesystem::remove_all(tmpl);
    return ok ? 0 : 1;
}
