// Indexes over a table of 1,000,000 records (NAME C(20), N N(8)): INDEX ON
// the C(20) field, 100,000 SEEKs of random keys that are all present, and
// a SKIP through every record in index order; each timed in this process
// on the system's own paths (the command for INDEX ON, the seek and the
// work area's skip for the others, without the interpreter around them).
//
// Beside them stands python3's sqlite3 in the same run: CREATE INDEX on
// the same million keys, 100,000 lookups of the same keys, and a walk in
// index order (SELECT ... ORDER BY over the index).
//
//   bench_indexes [container] [arena MiB]   (default: the tarnic executable
//   beside it, and the default arena of 16 MiB)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "expr/value.h"
#include "indexes/indexes.h"
#include "listings/output.h"
#include "startup/settings.h"
#include "startup/system_state.h"
#include "support/program_host.h"
#include "tables/work_area.h"
#include "bench_support.h"

namespace {

// The python script repeats this count, the seek count and the key width as literals; keep them in
// step.
constexpr long kRecords = 1000000;
constexpr int kSeeks = 100000;
constexpr int kKey = 20;

// Builds the key of record i: 3 to 10 scattered capitals, then i in base 26 as small letters,
// lowest digit first, so 27 ends in "bb". Because that tail spells out i, no two records share a
// key. At most 10 + 5 letters are used for a million records, so the resize only pads with blanks
// and never cuts.
std::string key_of(long i) {
    uint64_t x = uint64_t(i) * 0x9E3779B97F4A7C15ull;
    std::string k;
    const int letters = 3 + int(x % 8);
    for (int j = 0; j < letters; ++j) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        // The shift leaves the top five bits, 0 to 31, which are better mixed than the low bits of
        // such a multiply-and-add step; the modulus folds them into A to Z.
        k += char('A' + (x >> 59) % 26);
    }
    for (long n = i; n > 0; n /= 26) k += char('a' + n % 26);
    k.resize(kKey, ' ');
    return k;
}

void write_table(const std::string& path) {
    std::string h(32, '\0');
    // A record is the deletion byte plus both fields, 29 bytes; the header is 32 bytes, two
    // descriptors of 32 and the closing 0Dh, 97 bytes. These must agree with what is written
    // below, since readers find records by them.
    const int record = 1 + 20 + 8, header = 32 + 2 * 32 + 1;
    h[0] = 0x03, h[1] = 27, h[2] = 1, h[3] = 1;
    // The count is stored low byte first: 1,000,000 is F4240h, giving 40 42 0F 00.
    for (int i = 0; i < 4; ++i) h[4 + i] = char(kRecords >> (8 * i) & 0xFF);
    h[8] = char(header & 0xFF), h[9] = char(header >> 8);
    h[10] = char(record & 0xFF), h[11] = char(record >> 8);
    const char* names[] = {"NAME", "N"};
    const char types[] = {'C', 'N'};
    const int lengths[] = {20, 8};
    // Field offsets start after the deletion byte, which puts NAME at 1 and N at 21.
    int offset = 1;
    for (int f = 0; f < 2; ++f) {
        std::string d(32, '\0');
        std::memcpy(&d[0], names[f], std::strlen(names[f]));
        d[11] = types[f];
        d[12] = char(offset);
        d[16] = char(lengths[f]);
        offset += lengths[f];
        h += d;
    }
    h += '\x0D';
    std::ofstream out(path, std::ios::binary);
    out << h;
    char n[16];
    for (long i = 1; i <= kRecords; ++i) {
        std::snprintf(n, sizeof n, "%8ld", i);
        // The leading blank marks the record as not deleted. The number is padded to exactly the 8
        // bytes of field N, so every record keeps its length.
        out << ' ' << key_of(i) << n;
    }
    out << '\x1A';
}

// key_of here must follow the C++ one step by step; the masks with 2**64 - 1 stand in for the
// wraparound of uint64_t. Inserting the rows and making the lookup keys stay outside the timed
// parts.
const char* kPython = R"(
import sqlite3, time, random, sys
def key_of(i):
    x = (i * 0x9E3779B97F4A7C15) & (2**64 - 1)
    k = ''
    letters = 3 + x % 8
    for j in range(letters):
        x = (x * 6364136223846793005 + 1442695040888963407) & (2**64 - 1)
        k += chr(ord('A') + (x >> 59) % 26)
    n = i
    while n > 0:
        k += chr(ord('a') + n % 26); n //= 26
    return k.ljust(20)
db = sqlite3.connect(':memory:')
db.execute('CREATE TABLE t (name TEXT, n INTEGER)')
db.executemany('INSERT INTO t VALUES (?, ?)', ((key_of(i), i) for i in range(1, 1000001)))
db.commit()
t0 = time.perf_counter(); db.execute('CREATE INDEX tn ON t (name)'); build = time.perf_counter() - t0
r = random.Random(14); keys = [key_of(r.randrange(1, 1000001)) for _ in range(100000)]
t0 = time.perf_counter()
for k in keys: db.execute('SELECT rowid FROM t WHERE name = ?', (k,)).fetchone()
seeks = time.perf_counter() - t0
t0 = time.perf_counter(); c = 0
for row in db.execute('SELECT rowid FROM t INDEXED BY tn ORDER BY name'): c += 1
walk = time.perf_counter() - t0
print('%.3f %.3f %.3f' % (build, seeks, walk))
)";

}  // namespace

int main(int argc, char** argv) {
    std::string self = std::filesystem::absolute(argv[0]).string();
    std::string container = argc > 1 ? std::filesystem::absolute(argv[1]).string()
                                     : (std::filesystem::path(self).parent_path() / "tarnic").string();
    const std::size_t arena = (argc > 2 ? std::size_t(std::atol(argv[2])) : 16) << 20;
    char tmpl[] = "/tmp/tarnic-bench-indexes-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    std::filesystem::current_path(tmpl);
    write_table("big.dbf");
    std::ofstream("ref.py") << kPython;

    double build = 0, seeks = 0, walk = 0;
    long found = 0, walked = 0;
    bool ordered = true;
    {
        tarnic::SystemState state;
        tarnic::listings::StringSink sink;
        if (!tarnic::test::host_language(container, &sink, arena)) {
            std::fprintf(stderr, "cannot open the resource container %s\n", container.c_str());
            return 1;
        }
        std::ofstream("open.prg") << "SET TALK OFF\nSET SAFETY OFF\nUSE big\n";
        std::ofstream("build.prg") << "INDEX ON name TO big\n";
        tarnic::test::host_run("open");
        // The build is timed around the whole run of the one-line program, while the seeks and the
        // walk below call the system directly.
        auto t0 = std::chrono::steady_clock::now();
        tarnic::test::host_run("build");
        build = bench::seconds_since(t0);
        // The fixed seed gives the same keys on every run. The remainder plus 1 lies in 1 to
        // 1,000,000, the numbers write_table used, so each key is present, though one may be drawn
        // twice. The keys are built before the clock starts.
        std::mt19937 rng(14);
        std::vector<tarnic::expr::Value> keys;
        for (int i = 0; i < kSeeks; ++i)
            keys.push_back(tarnic::expr::Value::string(key_of(long(rng() % kRecords) + 1)));
        t0 = std::chrono::steady_clock::now();
        // Each result is added to found, which must equal kSeeks for the benchmark to succeed.
        for (const auto& k : keys) found += tarnic::indexes::seek_value(1, k);
        seeks = bench::seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        tarnic::tables::WorkArea& a = tarnic::tables::area(1);
        // The seeks leave the area at some record in the middle, so the walk first returns to the
        // top of the index order.
        tarnic::tables::go_top(1);
        std::string last;
        while (!a.eof) {
            ++walked;
            // The first byte of the record is the deletion mark; NAME is the first field and
            // follows it.
            std::string k(reinterpret_cast<const char*>(a.record + 1), kKey);
            // Only a step backwards counts as disorder; equal neighbours would pass, and so does
            // the first record, compared with the empty string.
            if (k < last) ordered = false;
            last = std::move(k);
            tarnic::tables::skip(1, 1);
        }
        walk = bench::seconds_since(t0);
        // The table and its index are closed while the language is still hosted, and before the
        // directory is removed below.
        tarnic::tables::close_all_areas();
        tarnic::test::unhost_language();
    }
    std::printf("Indexes over %ld records, key C(20), arena %zu MiB\n", kRecords, arena >> 20);
    std::printf("  tarnic:  INDEX ON %.3f s, %d SEEKs %.3f s (found %ld), SKIP through all %.3f s (%ld records, %s)\n",
                build, kSeeks, seeks, found, walk, walked, ordered ? "in order" : "OUT OF ORDER");
    FILE* p = popen("python3 ref.py 2>/dev/null", "r");
    double pb = 0, ps = 0, pw = 0;
    char line[128] = {};
    // The chain stops at the first failure: no pipe, no line, or fewer than three figures.
    bool py = p && std::fgets(line, sizeof line, p) && std::sscanf(line, "%lf %lf %lf", &pb, &ps, &pw) == 3;
    if (p) pclose(p);
    if (py) std::printf("  sqlite3: CREATE INDEX %.3f s, %d lookups %.3f s, walk in index order %.3f s\n", pb, kSeeks, ps, pw);
    else std::printf("  sqlite3: failed or not available\n");
    // Step out of the temporary directory before deleting it.
    std::filesystem::current_path("/");
    std::filesystem::remove_all(tmpl);
    // Success needs every seek found, every record visited and the keys in order; a failed python
    // run does not affect it.
    return found == kSeeks && walked == kRecords && ordered ? 0 : 1;
}
