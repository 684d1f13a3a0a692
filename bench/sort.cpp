// SORT of a table of 1,000,000 records (NAME C(20), N N(8)) on the C(20)
// key, in a system with the default 16 MB arena, and the sort engine alone
// ordering 1,000,000 entries of a 20-byte key and a big-endian record
// number; each with the peak resident memory of the process that ran it.
//
// Beside them stands python3 in the same run, each in a process of its
// own: sorting the same table's records by the same key and writing them
// as a table, and sorting the same million (key, record number) pairs; the
// tables written by both are compared byte for byte after the header.
//
//   bench_sort [container]   (default: the tarnic executable beside it)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "listings/output.h"
#include "startup/settings.h"
#include "startup/system_state.h"
#include "support/program_host.h"
#include "tables/external_sort.h"
#include "bench_support.h"

namespace {

using bench::peak_kib;

constexpr long kRecords = 1000000;
constexpr int kKey = 20;

// A key of 8 to 20 letters, unique: pseudo-random letters, then the record
// number in base 26.
std::string key_of(long i) {
    uint64_t x = uint64_t(i) * 0x9E3779B97F4A7C15ull;
    std::string k;
    const int letters = 3 + int(x % 8);
    for (int j = 0; j < letters; ++j) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        k += char('A' + (x >> 59) % 26);
    }
    for (long n = i; n > 0; n /= 26) k += char('a' + n % 26);
    k.resize(kKey, ' ');
    return k;
}

void write_table(const std::string& path) {
    const std::string h = bench::dbf_header({{"NAME", 'C', 20}, {"N", 'N', 8}}, kRecords, 27, 1, 1);
    std::ofstream out(path, std::ios::binary);
    out << h;
    char n[16];
    for (long i = 1; i <= kRecords; ++i) {
        std::snprintf(n, sizeof n, "%8ld", i);
        out << ' ' << key_of(i) << n;
    }
    out << '\x1A';
}

// SORT in this process: prints "seconds peak".
int run_sort(const std::string& container) {
    tarnic::SystemState state;
    tarnic::listings::StringSink sink;
    if (!tarnic::test::host_language(container, &sink)) {
        std::fprintf(stderr, "cannot open the resource container %s\n", container.c_str());
        return 1;
    }
    std::ofstream("sort.prg") << "SET TALK OFF\nUSE big\nSORT TO sorted ON name\nUSE\n";
    auto t0 = std::chrono::steady_clock::now();
    tarnic::test::host_run("sort");
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%.3f %ld\n", s, peak_kib());
    tarnic::test::unhost_language();
    return 0;
}

// The engine alone over (key, big-endian record number) entries made on
// the fly: prints "seconds peak", or fails when the order is wrong.
int run_engine(const std::string& container) {
    tarnic::SystemState state;
    tarnic::listings::StringSink sink;
    if (!tarnic::test::host_language(container, &sink)) return 1;
    tarnic::settings().talk = false;
    // The keys, made before the clock starts: 20 MB, one after another.
    std::vector<char> keys(size_t(kRecords) * kKey);
    for (long i = 0; i < kRecords; ++i) std::memcpy(&keys[size_t(i) * kKey], key_of(i + 1).data(), kKey);
    long next = 0, got = 0;
    bool ordered = true;
    uint8_t last[kKey + 4] = {};
    tarnic::tables::SortDescriptor d;
    d.entry_size = kKey + 4;
    d.key_length = kKey + 4;
    d.expected = kRecords;
    d.producer = [&](tarnic::tables::SortDescriptor&, uint8_t* slot) {
        if (next == kRecords) return 1;
        std::memcpy(slot, &keys[size_t(next) * kKey], kKey);
        const uint32_t n = uint32_t(++next);
        slot[kKey] = uint8_t(n >> 24), slot[kKey + 1] = uint8_t(n >> 16);
        slot[kKey + 2] = uint8_t(n >> 8), slot[kKey + 3] = uint8_t(n);
        return 0;
    };
    d.consumer = [&](tarnic::tables::SortDescriptor&, const uint8_t* e) {
        if (got++ && std::memcmp(last, e, kKey + 4) >= 0) ordered = false;
        std::memcpy(last, e, kKey + 4);
    };
    auto t0 = std::chrono::steady_clock::now();
    tarnic::tables::sort_entries(d);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    tarnic::test::unhost_language();
    if (!ordered || got != kRecords) return 1;
    std::printf("%.3f %ld\n", s, peak_kib());
    return 0;
}

// The same table sorted by python3: its records by the key, written after
// the same header; prints "seconds peak".
const char* kPythonTable = R"(
import resource, time
t0 = time.perf_counter()
with open('big.dbf', 'rb') as f:
    data = f.read()
count = int.from_bytes(data[4:8], 'little')
hlen = int.from_bytes(data[8:10], 'little')
rlen = int.from_bytes(data[10:12], 'little')
records = [data[hlen + i * rlen: hlen + (i + 1) * rlen] for i in range(count)]
records.sort(key=lambda r: r[1:21])
with open('ref.dbf', 'wb') as out:
    out.write(data[:hlen])
    out.write(b''.join(records))
    out.write(b'\x1a')
print('%.3f %d' % (time.perf_counter() - t0, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))
)";

// The million (key, record number) pairs sorted by python3 (the keys made
// before the clock starts, as the engine's are).
const char* kPythonPairs = R"(
import resource, time
with open('big.dbf', 'rb') as f:
    data = f.read()
hlen = int.from_bytes(data[8:10], 'little')
rlen = int.from_bytes(data[10:12], 'little')
count = int.from_bytes(data[4:8], 'little')
keys = [data[hlen + i * rlen + 1: hlen + i * rlen + 21] for i in range(count)]
t0 = time.perf_counter()
pairs = sorted(zip(keys, range(1, count + 1)))
print('%.3f %d' % (time.perf_counter() - t0, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))
)";

bool measure(const std::string& command, double& seconds, long& peak) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return false;
    char line[128] = {};
    bool ok = std::fgets(line, sizeof line, p) && std::sscanf(line, "%lf %ld", &seconds, &peak) == 2;
    return pclose(p) == 0 && ok;
}

// The records of two tables, after their headers, are the same.
bool same_records(const std::string& a, const std::string& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::string s(std::istreambuf_iterator<char>(x), {}), t(std::istreambuf_iterator<char>(y), {});
    if (s.size() < 32 || t.size() < 32) return false;
    const size_t hs = uint8_t(s[8]) | uint8_t(s[9]) << 8, ht = uint8_t(t[8]) | uint8_t(t[9]) << 8;
    return s.substr(4, 4) == t.substr(4, 4) && s.substr(hs) == t.substr(ht);
}

void report(const char* who, bool ok, double s, long peak, const std::string& note = "") {
    if (ok) std::printf("  %-8s %.3f s, peak resident %ld KiB%s\n", who, s, peak, note.c_str());
    else std::printf("  %-8s %s\n", who, "failed or not available");
}

}  // namespace

int main(int argc, char** argv) {
    std::string self = std::filesystem::absolute(argv[0]).string();
    if (argc > 2 && std::string(argv[1]) == "--sort") return run_sort(argv[2]);
    if (argc > 2 && std::string(argv[1]) == "--engine") return run_engine(argv[2]);
    std::string container = argc > 1 ? std::filesystem::absolute(argv[1]).string()
                                     : (std::filesystem::path(self).parent_path() / "tarnic").string();
    char tmpl[] = "/tmp/tarnic-bench-sort-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    std::filesystem::current_path(tmpl);
    write_table("big.dbf");
    std::ofstream("table.py") << kPythonTable;
    std::ofstream("pairs.py") << kPythonPairs;

    double ours = 0, theirs = 0, engine = 0, pairs = 0;
    long our_peak = 0, their_peak = 0, engine_peak = 0, pairs_peak = 0;
    bool ok = measure("'" + self + "' --sort '" + container + "'", ours, our_peak);
    bool py = measure("python3 table.py 2>/dev/null", theirs, their_peak);
    std::printf("SORT TO sorted ON name (C(20)) of %ld records, 16 MB arena\n", kRecords);
    report("tarnic:", ok, ours, our_peak);
    report("python3:", py, theirs, their_peak,
           std::string(" (same records: ") + (ok && same_records("SORTED.DBF", "ref.dbf") ? "yes" : "no") + ")");
    bool e = measure("'" + self + "' --engine '" + container + "'", engine, engine_peak);
    bool pp = measure("python3 pairs.py 2>/dev/null", pairs, pairs_peak);
    std::printf("The sort engine alone: %ld entries of a 20-byte key and a record number\n", kRecords);
    report("tarnic:", e, engine, engine_peak);
    report("python3:", pp, pairs, pairs_peak);
    std::filesystem::current_path("/");
    std::filesystem::remove_all(tmpl);
    return ok && e ? 0 : 1;
}
