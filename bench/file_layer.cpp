// The file layer against stdio on one and the same work: appending
// 1,000,000 records of 30 bytes at the end of a new file, then reading
// them back one by one (the way a table is appended to and scanned),
// through the segment cache and through a FILE* with a 64 KiB buffer.
//
//   bench_file_layer [records] [record bytes] [arena MiB]
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "language/module.h"
#include "memory/handles.h"
#include "startup/system_state.h"
#include "tables/file_layer.h"

using namespace tarnic;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Times in seconds for the two phases, and a sum over one byte of each record read back, by which
// main checks that both sides read the same data.
struct Result {
    double append = 0;
    double scan = 0;
    uint64_t sum = 0;
};

// Byte k of record i is (i + 7k) mod 256, so record 300 starts 44, 51, 58. Neighbouring records
// differ in every byte, and the pattern repeats after 256 records.
void fill(std::vector<uint8_t>& rec, uint32_t i) {
    for (size_t k = 0; k < rec.size(); ++k) rec[k] = static_cast<uint8_t>(i + k * 7);
}

// Each phase is timed from create or open through close, as in run_stdio, so work left until
// closing counts on both sides. Offsets are 32-bit products, so records times width must stay
// below 4 GiB; the defaults reach 30,000,000.
Result run_layer(uint32_t records, uint32_t width) {
    Result r;
    std::vector<uint8_t> rec(width);
    auto t = Clock::now();
    int n = tables::file_create("LAYER.DAT");
    for (uint32_t i = 0; i < records; ++i) {
        fill(rec, i);
        tables::file_write_at(n, i * width, rec.data(), width);
    }
    tables::file_close(n);
    r.append = since(t);

    t = Clock::now();
    n = tables::file_open("LAYER.DAT", tables::kFileExclusive);
    for (uint32_t i = 0; i < records; ++i) {
        tables::file_read_at(n, i * width, rec.data(), width);
        // One byte from the middle of the record: for a width of 30 it is byte 15, which holds (i
        // + 105) mod 256.
        r.sum += rec[width / 2];
    }
    tables::file_close(n);
    r.scan = since(t);
    return r;
}

Result run_stdio(uint32_t records, uint32_t width) {
    Result r;
    std::vector<uint8_t> rec(width);
    // The stream uses this memory until fclose, so it has to outlive both opens. setvbuf must also
    // come before the first read or write on each stream.
    std::vector<char> buffer(65536);
    auto t = Clock::now();
    FILE* f = std::fopen("STDIO.DAT", "w+b");
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    for (uint32_t i = 0; i < records; ++i) {
        fill(rec, i);
        std::fwrite(rec.data(), 1, width, f);
    }
    std::fclose(f);
    r.append = since(t);

    t = Clock::now();
    f = std::fopen("STDIO.DAT", "rb");
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    for (uint32_t i = 0; i < records; ++i) {
        // A short read ends the scan early and leaves the sum incomplete, which main then sees as
        // a difference.
        if (std::fread(rec.data(), 1, width, f) != width) break;
        r.sum += rec[width / 2];
    }
    std::fclose(f);
    r.scan = since(t);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t records = argc > 1 ? static_cast<uint32_t>(std::atol(argv[1])) : 1000000;
    uint32_t width = argc > 2 ? static_cast<uint32_t>(std::atol(argv[2])) : 30;
    // The argument is in MiB; the shift by 20 turns the default 16 into 16,777,216 bytes.
    std::size_t arena = (argc > 3 ? static_cast<std::size_t>(std::atol(argv[3])) : 16) << 20;

    char dir[] = "/tmp/tarnic-bench-XXXXXX";
    // Both runs use bare file names, so the process must be inside the new directory before either
    // starts.
    if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
    SystemState state;
    if (!mem::memory_init(arena)) return 1;
    // add_files fills the module's list of purge clients, and the loop hands them to the memory
    // manager, which has to be initialized by then.
    Module m;
    tables::add_files(m);
    for (auto& c : m.purge_clients) mem::register_purge_client(c);

    Result layer = run_layer(records, width);
    Result ref = run_stdio(records, width);
    std::printf("%u records of %u bytes, arena %zu MiB\n", records, width, arena >> 20);
    std::printf("append: file layer %.3f s, stdio %.3f s\n", layer.append, ref.append);
    std::printf("scan:   file layer %.3f s, stdio %.3f s\n", layer.scan, ref.scan);
    // Differing sums also make the exit status 1, so a wrong read cannot pass as a fast one.
    if (layer.sum != ref.sum) std::printf("sums differ: %llu %llu\n", (unsigned long long)layer.sum, (unsigned long long)ref.sum);

    mem::memory_shutdown();
    std::filesystem::remove_all(dir);
    return layer.sum == ref.sum ? 0 : 1;
}
