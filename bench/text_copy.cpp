// COPY TO ... DELIMITED and APPEND FROM ... DELIMITED of a table of
// 1,000,000 records of 47 bytes (five fields: C(20), N(3), D, N(8,2),
// C(7)), each timed inside the process that runs it.
//
// Beside them, in the same run and on the same data: python3's csv module
// writing the same records (read from the same table file) and reading the
// file that COPY TO wrote back into rows with the number parsed (timed
// inside python).
//
//   bench_text_copy [container]   (default: the tarnic executable beside it)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "expr/value.h"
#include "language/variables.h"
#include "listings/output.h"
#include "startup/system_state.h"
#include "support/program_host.h"

namespace {

// Kept as long because the loop counter, the printf format and the byte shifts in write_table all
// use it as one.
constexpr long kRecords = 1000000;
// The record is one leading flag byte plus the five field lengths, 47 in all. The header is a
// 32-byte block, five 32-byte field descriptors and one end byte, 193 in all.
constexpr int kRecord = 1 + 20 + 3 + 8 + 8 + 7, kHeader = 32 + 5 * 32 + 1;

void write_table(const std::string& path) {
    std::string h(32, '\0');
    const char* names[] = {"NAME", "AGE", "BORN", "PAY", "CODE"};
    const char types[] = {'C', 'N', 'D', 'N', 'C'};
    const int lengths[] = {20, 3, 8, 8, 7}, decimals[] = {0, 0, 0, 2, 0};
    h[0] = 0x03, h[1] = 27, h[2] = 1, h[3] = 1;
    // The count is stored low byte first: 1,000,000 is 0xF4240, so the bytes are 40 42 0F 00.
    for (int i = 0; i < 4; ++i) h[4 + i] = char(kRecords >> (8 * i) & 0xFF);
    h[8] = char(kHeader & 0xFF), h[9] = char(kHeader >> 8);
    h[10] = char(kRecord & 0xFF), h[11] = char(kRecord >> 8);
    int offset = 1;
    for (int f = 0; f < 5; ++f) {
        std::string d(32, '\0');
        std::memcpy(&d[0], names[f], std::strlen(names[f]));
        d[11] = types[f];
        // Offsets count from 1 because byte 0 of a record is its flag: 1, 21, 24, 32 and 40. All
        // fit the single byte written.
        d[12] = char(offset);
        d[16] = char(lengths[f]);
        d[17] = char(decimals[f]);
        offset += lengths[f];
        h += d;
    }
    h += '\x0D';
    std::ofstream out(path, std::ios::binary);
    out << h;
    std::string rec;
    char buf[64];
    for (long i = 1; i <= kRecords; ++i) {
        // The widths add up to exactly 47: 1 + 20 + 3 + 4 + 2 + 2 + 8 + 7. Record 1 gets NAME1, 1,
        // 19510202, -299.99 and 1. The day stays within 1 to 28, so the date is valid in every
        // month, and the amount runs from -300.00 to 699.99, within its 8 places.
        std::snprintf(buf, sizeof buf, " %-20s%3ld%04ld%02ld%02ld%8.2f%-7ld", ("NAME" + std::to_string(i)).c_str(),
                      i % 1000, 1950 + i % 50, 1 + i % 12, 1 + i % 28, double(i % 100000) / 100 - 300, i % 9999999);
        // Takes the 47 bytes by count, leaving out the terminating NUL that snprintf adds.
        rec.assign(buf, std::size_t(kRecord));
        out << rec;
    }
    out << '\x1A';
}

// Prints "copy-seconds append-seconds records".
int run_ours(const std::string& container) {
    tarnic::SystemState state;
    tarnic::listings::StringSink sink;
    if (!tarnic::test::host_language(container, &sink)) {
        std::fprintf(stderr, "cannot open the resource container %s\n", container.c_str());
        return 1;
    }
    // n is PUBLIC so that it still exists after append.prg has ended, when its value is read
    // below. Opening the table has its own program to keep it out of the timed copy.
    std::ofstream("open.prg") << "SET TALK OFF\nSET SAFETY OFF\nPUBLIC n\nUSE big\n";
    std::ofstream("copy.prg") << "COPY TO out DELIMITED\n";
    std::ofstream("empty.prg") << "COPY STRUCTURE TO back\nUSE back\n";
    std::ofstream("append.prg") << "APPEND FROM out DELIMITED\nn = RECCOUNT()\n";
    tarnic::test::host_run("open");
    auto t0 = std::chrono::steady_clock::now();
    tarnic::test::host_run("copy");
    const double copy = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Creates the empty table and makes it the current one, so it has to run between the copy and
    // the append, outside both timings.
    tarnic::test::host_run("empty");
    t0 = std::chrono::steady_clock::now();
    tarnic::test::host_run("append");
    const double append = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    tarnic::expr::Value v;
    tarnic::vars::variables().read(tarnic::vars::names().intern("N"), v);
    std::printf("%.4f %.4f %ld\n", copy, append, long(v.as_double()));
    tarnic::test::unhost_language();
    return 0;
}

// Reads the table in blocks of 16384 records (770,048 bytes) and cuts each record at the offsets
// that write_table laid down. The second half needs OUT.TXT, so this script can only run after the
// COPY TO.
const char* kPython = R"(
import csv, sys, time
t0 = time.perf_counter()
with open('big.dbf', 'rb') as f, open('py.csv', 'w', newline='') as out:
    head = f.read(32)
    count = int.from_bytes(head[4:8], 'little')
    hlen = int.from_bytes(head[8:10], 'little')
    rlen = int.from_bytes(head[10:12], 'little')
    f.seek(hlen)
    w = csv.writer(out, lineterminator='\r\n')
    n = 0
    while n < count:
        k = min(16384, count - n)
        chunk = f.read(rlen * k)
        rows = []
        for i in range(0, rlen * k, rlen):
            r = chunk[i:i + rlen].decode('latin-1')
            rows.append((r[1:21].rstrip(), r[21:24].strip(), r[24:32], r[32:40].strip(), r[40:47].rstrip()))
        w.writerows(rows)
        n += k
write = time.perf_counter() - t0
t0 = time.perf_counter()
rows = 0
total = 0.0
with open('OUT.TXT', newline='', encoding='latin-1') as f:
    for row in csv.reader(f):
        if len(row) == 5:
            total += float(row[3])
            rows += 1
print('%.4f %.4f %d' % (write, time.perf_counter() - t0, rows))
)";

bool measure(const std::string& command, double& a, double& b, long& n) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return false;
    char line[160] = {};
    bool ok = std::fgets(line, sizeof line, p) && std::sscanf(line, "%lf %lf %ld", &a, &b, &n) == 3;
    // pclose stands first so that the pipe is closed and the child reaped even when no line could
    // be parsed. Success needs both three parsed numbers and a zero exit status.
    return pclose(p) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Both paths are made absolute before the working directory changes, since a relative one
    // would then point into the temporary directory.
    std::string self = std::filesystem::absolute(argv[0]).string();
    // The program starts itself again with --ours. That child does the timed work in its own
    // process and reports back through one line on standard output.
    if (argc > 2 && std::string(argv[1]) == "--ours") return run_ours(argv[2]);
    std::string container = argc > 1 ? std::filesystem::absolute(argv[1]).string()
                                     : (std::filesystem::path(self).parent_path() / "tarnic").string();
    char tmpl[] = "/tmp/tarnic-bench-text-copy-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    std::filesystem::current_path(tmpl);
    std::ofstream("ref.py") << kPython;
    write_table("big.dbf");
    double copy = 0, append = 0;
    long records = 0;
    const bool ok = measure("'" + self + "' --ours '" + container + "'", copy, append, records);
    // The python script reads only big.dbf and OUT.TXT, so the appended table can go before it
    // runs.
    std::filesystem::remove("BACK.DBF");
    double their_write = 0, their_read = 0;
    long their_rows = 0;
    // A failure here changes only the python line of the report; the exit status depends on ok
    // alone.
    const bool py = measure("python3 ref.py 2>/dev/null", their_write, their_read, their_rows);
    const long text = std::filesystem::exists("OUT.TXT") ? long(std::filesystem::file_size("OUT.TXT")) : 0;
    std::printf("DELIMITED text of %ld records (%ld bytes of text)\n", kRecords, text);
    if (ok) std::printf("  tarnic:  COPY TO %.4f s, APPEND FROM %.4f s, %ld records appended\n", copy, append, records);
    else std::printf("  tarnic:  failed\n");
    if (py) std::printf("  python3 csv: writing %.4f s, reading %.4f s, %ld rows\n", their_write, their_read, their_rows);
    else std::printf("  python3 csv: not available\n");
    // Steps out of the temporary directory before deleting it.
    std::filesystem::current_path("/");
    std::filesystem::remove_all(tmpl);
    return ok ? 0 : 1;
}
