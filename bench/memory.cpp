// The handle heap against malloc/realloc/free on one and the same sequence:
// 1,000,000 allocations of mixed sizes, with resizes and frees in between,
// over a working set large enough for the heap to compact along the way.
//
//   bench_memory [allocations] [arena MiB] [slots]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "memory/handles.h"
#include "startup/system_state.h"

using namespace tarnic::mem;

namespace {

// A block's life in the sequence is one kAlloc, then zero or more kResize, then one kFree, all on
// the same slot.
enum Kind : uint8_t { kAlloc, kResize, kFree };
// One step of the replayed sequence. The slot indexes the runner's own table of blocks, so the
// same list can drive either allocator; size is 0 for kFree and is not read there.
struct Op {
    Kind kind;
    uint32_t slot;
    uint32_t size;
};

// Draws twice from rng per call. The classes are 8 to 127 bytes (60%), 128 to 2047 (30%) and 2048
// to 16383 (10%), which averages about 1290 bytes. No size is below 8, so touch always has a first
// and a last byte to write.
uint32_t mixed_size(std::mt19937& rng) {
    uint32_t r = rng() % 100;
    if (r < 60) return 8 + rng() % 120;       // small records and strings
    if (r < 90) return 128 + rng() % 1920;    // lines, keys, buffers
    return 2048 + rng() % 14336;              // pages and larger arrays
}

// Picks slots at random: an empty one is allocated, a live one is resized one time in three and
// otherwise freed. That settles near 60% of the slots live, so 14000 slots hold about 8400 blocks,
// or some 11 million bytes.
std::vector<Op> make_sequence(uint32_t allocations, uint32_t slots) {
    // The fixed seed makes every run replay the same operations, so figures from different runs
    // can be compared.
    std::mt19937 rng(20240601);
    std::vector<Op> ops;
    // A block sees half a resize on average before its free, so about 2.5 operations per
    // allocation are expected and 3 leaves room.
    ops.reserve(allocations * 3);
    std::vector<bool> live(slots);
    uint32_t made = 0;
    while (made < allocations) {
        uint32_t s = rng() % slots;
        if (!live[s]) {
            ops.push_back({kAlloc, s, mixed_size(rng)});
            live[s] = true;
            ++made;
        } else if (rng() % 3 == 0) {
            ops.push_back({kResize, s, mixed_size(rng)});
        } else {
            ops.push_back({kFree, s, 0});
            live[s] = false;
        }
    }
    // Frees what is still live, so that every allocation has its free and enters the checksum.
    for (uint32_t s = 0; s < slots; ++s)
        if (live[s]) ops.push_back({kFree, s, 0});
    return ops;
}

// Writes both ends of the block. The first byte carries the low byte of the slot, which the
// checksum reads back: slot 300 stores 44 in front and 1 at the end.
inline void touch(void* p, uint32_t size, uint32_t seed) {
    auto* b = static_cast<uint8_t*>(p);
    b[0] = static_cast<uint8_t>(seed);
    b[size - 1] = static_cast<uint8_t>(seed >> 8);
}

// The time covers the operation loop alone. Without failures the checksum depends only on the
// sequence, so both runners must arrive at the same one.
struct Result {
    double seconds;
    uint32_t failures;
    uint64_t checksum;
};

// Sets up and shuts down the heap on each call, so every round starts with a fresh arena.
Result run_handles(const std::vector<Op>& ops, uint32_t slots, std::size_t arena) {
    if (!memory_init(arena)) {
        std::fprintf(stderr, "cannot set up a heap of %zu bytes\n", arena);
        std::exit(1);
    }
    std::vector<Handle> h(slots, nullptr);
    std::vector<uint32_t> n(slots, 0);
    uint32_t failures = 0;
    uint64_t sum = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (const Op& op : ops) {
        switch (op.kind) {
        case kAlloc:
            h[op.slot] = handle_alloc(op.size, 0);
            if (!h[op.slot]) {
                ++failures;
                // The slot stays null, so its later resize and free are skipped until the next
                // allocation there.
                break;
            }
            n[op.slot] = op.size;
            touch(handle_deref(h[op.slot]), op.size, op.slot);
            break;
        case kResize:
            if (!h[op.slot]) break;
            if (handle_resize(h[op.slot], op.size)) n[op.slot] = op.size;
            else ++failures;
            // Dereferenced anew at each use, since compaction may have moved the block. After a
            // failed resize n still holds the old size, which keeps the write inside the block.
            touch(handle_deref(h[op.slot]), n[op.slot], op.slot);
            break;
        case kFree:
            if (!h[op.slot]) break;
            sum += static_cast<uint8_t*>(handle_deref(h[op.slot]))[0];
            handle_free(h[op.slot]);
            h[op.slot] = nullptr;
            break;
        }
    }
    auto t1 = std::chrono::steady_clock::now();
    // The statistics are read after the clock stops and before the shutdown.
    std::printf("  heap: %u compactions, %u blocks moved by compaction, peak %u live handles\n",
                memory_stat(2), memory_stat(3), memory_stat(8));
    heap_check();
    memory_shutdown();
    return {std::chrono::duration<double>(t1 - t0).count(), failures, sum};
}

Result run_malloc(const std::vector<Op>& ops, uint32_t slots) {
    std::vector<void*> p(slots, nullptr);
    std::vector<uint32_t> n(slots, 0);
    uint32_t failures = 0;
    uint64_t sum = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (const Op& op : ops) {
        switch (op.kind) {
        case kAlloc:
            p[op.slot] = std::malloc(op.size);
            if (!p[op.slot]) {
                ++failures;
                break;
            }
            n[op.slot] = op.size;
            touch(p[op.slot], op.size, op.slot);
            break;
        case kResize:
            if (!p[op.slot]) break;
            // A failed realloc leaves the old block valid, so p is replaced only on success.
            if (void* q = std::realloc(p[op.slot], op.size)) {
                p[op.slot] = q;
                n[op.slot] = op.size;
            } else {
                ++failures;
            }
            touch(p[op.slot], n[op.slot], op.slot);
            break;
        case kFree:
            if (!p[op.slot]) break;
            sum += static_cast<uint8_t*>(p[op.slot])[0];
            std::free(p[op.slot]);
            p[op.slot] = nullptr;
            break;
        }
    }
    auto t1 = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(t1 - t0).count(), failures, sum};
}

}  // namespace

int main(int argc, char** argv) {
    tarnic::SystemState state;
    uint32_t allocations = argc > 1 ? static_cast<uint32_t>(std::atol(argv[1])) : 1000000;
    // The argument is in MiB: 16 becomes 16777216 bytes.
    std::size_t arena = argc > 2 ? static_cast<std::size_t>(std::atol(argv[2])) << 20 : kDefaultArenaBytes;
    const uint32_t slots = argc > 3 ? static_cast<uint32_t>(std::atol(argv[3])) : 14000;
    std::vector<Op> ops = make_sequence(allocations, slots);
    std::printf("%u allocations, %zu operations, %u live slots at most, arena %zu MiB\n",
                allocations, ops.size(), slots, arena >> 20);

    double best_h = 1e30, best_m = 1e30;
    for (int round = 0; round < 3; ++round) {
        Result h = run_handles(ops, slots, arena);
        Result m = run_malloc(ops, slots);
        if (h.failures) std::printf("  heap: %u requests could not be met\n", h.failures);
        // A failed heap allocation drops its block from the sum, so the checksums are compared
        // only when the heap met every request.
        if (h.checksum != m.checksum && !h.failures) std::printf("  checksums differ!\n");
        // The fastest of three rounds is kept, being the least disturbed by other load.
        best_h = std::min(best_h, h.seconds);
        best_m = std::min(best_m, m.seconds);
    }
    std::printf("handle heap:         %.3f s\n", best_h);
    std::printf("malloc/realloc/free: %.3f s\n", best_m);
    std::printf("ratio (heap/malloc): %.2f\n", best_h / best_m);
    return 0;
}
