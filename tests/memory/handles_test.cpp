#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "language/errors.h"
#include "memory/handles.h"
#include "support/lines.h"

using namespace tarnic::mem;
namespace err = tarnic::err;

namespace {

// The guard check raises error 0, so no error is -1 here.
template <class F>
int error_of(F&& f) {
    return tarnic::test::error_of(f, -1);
}

uint8_t* bytes(Handle h) { return static_cast<uint8_t*>(handle_deref(h)); }
uint8_t* header_of(Handle h) { return bytes(h) - 16; }

void stamp(Handle h, uint32_t seed) {
    uint8_t* p = bytes(h);
    uint32_t n = handle_size(h);
    for (uint32_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(seed * 31 + i * 7);
}

bool stamped(Handle h, uint32_t seed, uint32_t n) {
    const uint8_t* p = bytes(h);
    for (uint32_t i = 0; i < n; ++i)
        if (p[i] != static_cast<uint8_t>(seed * 31 + i * 7)) return false;
    return true;
}

class Heap : public ::testing::Test {
protected:
    static constexpr std::size_t kArena = 256 * 1024;
    void SetUp() override { ASSERT_TRUE(memory_init(kArena)); }
    void TearDown() override {
        for (int id : clients_) unregister_purge_client(id);
        for (int id : listeners_) unregister_move_listener(id);
        memory_shutdown();
    }
    // Allocates blocks of `size` until the heap refuses.
    std::vector<Handle> fill_heap(uint32_t size, uint16_t flags = 0) {
        std::vector<Handle> hs;
        while (Handle h = handle_alloc(size, flags)) hs.push_back(h);
        return hs;
    }
    std::vector<int> clients_, listeners_;
};

}  // namespace

TEST(HeapSizes, RequestsRoundToPairsOfParagraphs) {
    ASSERT_TRUE(memory_init(kDefaultArenaBytes + (std::size_t{2} << 20)));
    struct Case {
        uint32_t request, usable;
    } cases[] = {{0, 12}, {12, 12}, {13, 44}, {44, 44}, {45, 76}, {kLargestRequest, kLargestRequest + 12}};
    for (const Case& c : cases) {
        Handle h = handle_alloc(c.request, 0);
        ASSERT_NE(h, nullptr) << c.request;
        EXPECT_EQ(handle_size(h), c.usable) << c.request;
        EXPECT_EQ(block_bytes(c.request), c.usable + 20) << c.request;
        handle_free(h);
    }
    // One byte above the largest request fails without an error.
    EXPECT_EQ(handle_alloc(kLargestRequest + 1, 0), nullptr);
    EXPECT_EQ(error_of([] { handle_alloc_or_fail(kLargestRequest + 1, 0); }), err::INSUFFICIENT_MEMORY);
    heap_check();
    memory_shutdown();
}

TEST(HeapInit, RefusesTooSmallAndSecondInit) {
    EXPECT_FALSE(memory_init(32 * 1024));
    EXPECT_FALSE(memory_ready());
    ASSERT_TRUE(memory_init(128 * 1024));
    EXPECT_FALSE(memory_init(128 * 1024));
    EXPECT_EQ(memory_stat(0), 1u);
    EXPECT_GT(memory_stat(1), 32768u);
    memory_shutdown();
}

TEST_F(Heap, FreeMergesWithBothNeighbours) {
    // Unlocked blocks are carved from the high end: a lies highest, e lowest.
    Handle a = handle_alloc(1004, 0), b = handle_alloc(1004, 0), c = handle_alloc(1004, 0),
           d = handle_alloc(1004, 0), e = handle_alloc(1004, 0);
    (void)a;
    (void)e;
    uint8_t* d_addr = bytes(d);
    handle_free(b);
    handle_free(d);
    handle_free(c);  // between two free blocks
    heap_check();
    // b, c and d are one free block at the head of the free list: a request
    // of exactly their size takes it whole and lands where d began.
    Handle f = handle_alloc(3 * 1024 - 20, 0);
    EXPECT_EQ(bytes(f), d_addr);
    heap_check();
}

TEST_F(Heap, CompactionReclaimsFragmentedSpace) {
    std::vector<Handle> hs = fill_heap(1004);
    ASSERT_GT(hs.size(), 100u);
    for (std::size_t i = 0; i < hs.size(); ++i) stamp(hs[i], static_cast<uint32_t>(i));
    for (std::size_t i = 0; i < hs.size(); i += 2) {
        handle_free(hs[i]);
        hs[i] = nullptr;
    }
    // Half the heap is free, but only in 1 KiB holes.
    EXPECT_LT(memory_stat(14), 2048u);
    uint32_t compactions = memory_stat(2);
    int moved_notices = 0;
    listeners_.push_back(register_move_listener([&] { ++moved_notices; }));
    Handle big = handle_alloc(40 * 1024, 0);
    ASSERT_NE(big, nullptr);
    EXPECT_GT(memory_stat(2), compactions);
    EXPECT_GT(memory_stat(3), 0u);
    EXPECT_GT(moved_notices, 0);
    for (std::size_t i = 1; i < hs.size(); i += 2)
        EXPECT_TRUE(stamped(hs[i], static_cast<uint32_t>(i), 1004)) << i;
    heap_check();
    // After compaction the free space is one block: the largest free block
    // is all the free space.
    handle_free(big);
    purge_all_and_compact();
    EXPECT_EQ(memory_stat(14), memory_stat(13));
    heap_check();
}

TEST_F(Heap, LockedBlocksStayPutAndOthersJumpOverThem) {
    // Addresses ascending: b[7] ... b[0]; lock one in the middle, free the
    // top three: compaction slides b[3] up and moves the lower blocks past
    // the locked one into the gap.
    Handle b[8];
    for (int i = 0; i < 8; ++i) {
        b[i] = handle_alloc(1004, 0);
        stamp(b[i], i);
    }
    void* locked_at = handle_lock(b[4]);
    for (int i = 0; i < 3; ++i) handle_free(b[i]);
    uint32_t moves = memory_stat(3);
    purge_all_and_compact();
    EXPECT_EQ(memory_stat(3) - moves, 4u);  // b[3], b[5], b[6], b[7]
    EXPECT_EQ(handle_deref(b[4]), locked_at);
    for (int i = 3; i < 8; ++i) EXPECT_TRUE(stamped(b[i], i, 1004)) << i;
    EXPECT_GT(bytes(b[7]), static_cast<uint8_t*>(locked_at));
    EXPECT_EQ(memory_stat(14), memory_stat(13));
    heap_check();

    // The locked block also survives other blocks' resizes and a shortage,
    // and may shrink but not grow.
    std::vector<Handle> rest = fill_heap(2000);
    for (std::size_t i = 0; i < rest.size(); i += 2) handle_free(rest[i]);
    ASSERT_TRUE(handle_resize(b[3], 8000));
    EXPECT_EQ(handle_deref(b[4]), locked_at);
    EXPECT_EQ(error_of([&] { handle_resize(b[4], 3000); }), err::FEATURE_NOT_AVAILABLE);
    EXPECT_TRUE(handle_resize(b[4], 100));
    EXPECT_EQ(handle_deref(b[4]), locked_at);
    EXPECT_TRUE(stamped(b[4], 4, 100));
    heap_check();
}

TEST_F(Heap, LockedRequestsGatherAtTheLowEnd) {
    Handle u = handle_alloc(100, 0);
    Handle l1 = handle_alloc(100, kLocked);
    Handle l2 = handle_alloc(100, kLocked);
    EXPECT_LT(bytes(l1), bytes(l2));
    EXPECT_LT(bytes(l2), bytes(u));
    EXPECT_TRUE(handle_flags(l1) & kLocked);
    handle_unlock(l1);
    EXPECT_EQ(handle_flags(l1), kAllocated);
    handle_set_flags(l1, 0x1FFF);  // only owner, locked and temporary bits stay
    EXPECT_EQ(handle_flags(l1), kAllocated | kOwnerMask);
}

TEST_F(Heap, ResizeGrowsInPlaceDownwardOrMoves) {
    Handle top = handle_alloc(1004, 0), mid = handle_alloc(1004, 0), low = handle_alloc(1004, 0);
    Handle floor = handle_alloc(1004, 0), ground = handle_alloc(1004, 0);
    (void)ground;
    stamp(mid, 1);
    uint8_t* mid_addr = bytes(mid);
    int notices = 0;
    listeners_.push_back(register_move_listener([&] { ++notices; }));

    // The block above is free: grow upward in place.
    handle_free(top);
    ASSERT_TRUE(handle_resize(mid, 2000));
    EXPECT_EQ(bytes(mid), mid_addr);
    EXPECT_TRUE(stamped(mid, 1, 1004));
    EXPECT_EQ(notices, 0);

    // Shrinking by less than 3 paragraphs changes nothing; by more it frees
    // the cut-off part.
    uint32_t size = handle_size(mid);
    ASSERT_TRUE(handle_resize(mid, size - 40));
    EXPECT_EQ(handle_size(mid), size);
    uint32_t free_before = memory_stat(13);
    ASSERT_TRUE(handle_resize(mid, 1004));
    EXPECT_EQ(handle_size(mid), 1004u);
    EXPECT_EQ(memory_stat(13), free_before + 1024);
    heap_check();

    // Only the block below is free: grow downward, the data slides down.
    Handle cap = handle_alloc(1004, 0);  // fills the space above mid again
    (void)cap;
    stamp(mid, 2);
    handle_free(low);
    ASSERT_TRUE(handle_resize(mid, 2000));
    EXPECT_EQ(bytes(mid), mid_addr - 1024);
    EXPECT_TRUE(stamped(mid, 2, 1004));
    EXPECT_EQ(notices, 1);
    heap_check();

    // No free neighbour: the block moves elsewhere, the handle stays.
    stamp(floor, 3);
    uint8_t* floor_addr = bytes(floor);
    ASSERT_TRUE(handle_resize(floor, 30000));
    EXPECT_NE(bytes(floor), floor_addr);
    EXPECT_TRUE(stamped(floor, 3, 1004));
    EXPECT_EQ(handle_size(floor), block_bytes(30000) - 20);
    heap_check();
}

TEST_F(Heap, InsufficientMemoryWhenNothingCanBeReclaimed) {
    std::vector<Handle> hs = fill_heap(1004);
    ASSERT_FALSE(hs.empty());
    EXPECT_EQ(handle_alloc(4000, 0), nullptr);
    EXPECT_EQ(error_of([] { handle_alloc_or_fail(4000, 0); }), err::INSUFFICIENT_MEMORY);
    stamp(hs[0], 9);
    uint8_t* at = bytes(hs[0]);
    EXPECT_FALSE(handle_resize(hs[0], 8000));
    EXPECT_EQ(error_of([&] { handle_resize_or_fail(hs[0], 8000); }), err::INSUFFICIENT_MEMORY);
    // The block is unchanged.
    EXPECT_EQ(bytes(hs[0]), at);
    EXPECT_EQ(handle_size(hs[0]), 1004u);
    EXPECT_TRUE(stamped(hs[0], 9, 1004));
    EXPECT_FALSE(memory_available(4000));
    EXPECT_FALSE(memory_available(0));  // the heap is full to the last byte
    heap_check();
}

// A cache whose blocks a purge pass may free, visited in a fixed order.
struct FakeCache {
    std::vector<Handle> blocks;
    std::vector<int> freed;
    bool refuse = false;  // answers "keep" even when told to free
    PurgeClient client() {
        return {[this] {
                    for (std::size_t i = 0; i < blocks.size(); ++i) {
                        if (!blocks[i]) continue;
                        if (handle_age(blocks[i]) && !refuse) {
                            handle_free(blocks[i]);
                            blocks[i] = nullptr;
                            freed.push_back(static_cast<int>(i));
                        }
                    }
                },
                [this] {
                    uint32_t n = 0;
                    for (Handle h : blocks)
                        if (h) n += handle_size(h) + 20;
                    return n;
                }};
    }
};

TEST_F(Heap, PurgeFreesCacheBlocksByAge) {
    FakeCache cache;
    for (int i = 0; i < 4; ++i) cache.blocks.push_back(handle_alloc(1004, kOwnerFileCache));
    std::vector<Handle> filler = fill_heap(1004);
    clients_.push_back(register_purge_client(cache.client()));

    // First shortage: the threshold left from earlier passes is 0, so the
    // first block visited goes; every visit ages the others.
    ASSERT_NE(handle_alloc(1004, 0), nullptr);
    EXPECT_EQ(cache.freed, std::vector<int>({0}));
    // Second: threshold 1 (the highest age met last time).
    ASSERT_NE(handle_alloc(1004, 0), nullptr);
    EXPECT_EQ(cache.freed, std::vector<int>({0, 1}));
    // Block 2 was just used (age back to 0): block 3, older, goes instead.
    handle_deref(cache.blocks[2]);
    ASSERT_NE(handle_alloc(1004, 0), nullptr);
    EXPECT_EQ(cache.freed, std::vector<int>({0, 1, 3}));
    heap_check();

    // Nothing left to purge once the cache is empty.
    ASSERT_NE(handle_alloc(1004, 0), nullptr);
    EXPECT_EQ(handle_alloc(1004, 0), nullptr);
    EXPECT_EQ(error_of([] { handle_alloc_or_fail(1004, 0); }), err::INSUFFICIENT_MEMORY);
}

TEST_F(Heap, PurgeWantsAnEighthOfThePool) {
    FakeCache cache;
    for (int i = 0; i < 16; ++i) cache.blocks.push_back(handle_alloc(1004, kOwnerFileCache));
    std::vector<Handle> filler = fill_heap(1004);
    clients_.push_back(register_purge_client(cache.client()));
    // 16 KiB in the pool: a small request frees 2 KiB of it.
    ASSERT_NE(handle_alloc(16, 0), nullptr);
    EXPECT_EQ(cache.freed.size(), 2u);
    // memory_available counts the pool as available.
    EXPECT_TRUE(memory_available(8000));
    // purge all frees every purgeable block.
    purge_all_and_compact();
    EXPECT_EQ(cache.freed.size(), 16u);
    EXPECT_EQ(memory_stat(14), memory_stat(13));
    heap_check();
}

TEST_F(Heap, PurgeGivesUpWhenTheCacheKeepsItsBlocks) {
    FakeCache cache;
    cache.refuse = true;
    for (int i = 0; i < 4; ++i) cache.blocks.push_back(handle_alloc(1004, kOwnerFileCache));
    std::vector<Handle> filler = fill_heap(1004);
    clients_.push_back(register_purge_client(cache.client()));
    EXPECT_EQ(handle_alloc(1004, 0), nullptr);
    EXPECT_TRUE(cache.freed.empty());
}

TEST_F(Heap, TemporaryBlocksAreFreedTogether) {
    std::vector<Handle> kept;
    std::vector<uint16_t> pattern = {kTemporary, kTemporary, 0, kTemporary | kLocked, 0,
                                     kTemporary, kTemporary, kTemporary, 0};
    uint32_t live = memory_stat(11);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        Handle h = handle_alloc(200 + 100 * static_cast<uint32_t>(i), pattern[i]);
        if (!(pattern[i] & kTemporary)) {
            stamp(h, static_cast<uint32_t>(i));
            kept.push_back(h);
        }
    }
    free_temporary_blocks();
    EXPECT_EQ(memory_stat(11), live + kept.size());
    EXPECT_TRUE(stamped(kept[0], 2, 400));
    EXPECT_TRUE(stamped(kept[1], 4, 600));
    EXPECT_TRUE(stamped(kept[2], 8, 1000));
    heap_check();
}

TEST_F(Heap, NewSlotGroupBeforeTheLastSlotGoes) {
    std::vector<Handle> hs;
    EXPECT_EQ(memory_stat(12), 500u);
    for (int i = 0; i < 499; ++i) hs.push_back(handle_alloc(0, 0));
    EXPECT_EQ(memory_stat(12), 1u);
    hs.push_back(handle_alloc(0, 0));
    // 500 new slots; the group block took the last old one.
    EXPECT_EQ(memory_stat(11), 501u);
    EXPECT_EQ(memory_stat(12), 499u);
    for (Handle h : hs) handle_free(h);
    EXPECT_EQ(memory_stat(12), 999u);
    EXPECT_EQ(memory_stat(8), 501u);  // peak of live handles
    heap_check();
}

TEST_F(Heap, StatisticsCountAndLeaveOutCaches) {
    Handle cache = handle_alloc(1004, kOwnerFileCache);
    Handle code = handle_alloc(1004, kOwnerCode);
    EXPECT_EQ(memory_stat(4), 2048u);
    EXPECT_EQ(memory_stat(16), 1024u);
    EXPECT_EQ(memory_stat(5), 2u);
    handle_deref(code);
    handle_deref(code);
    EXPECT_EQ(memory_stat(7), 2u);
    handle_free(cache);
    EXPECT_EQ(memory_stat(6), 1u);
    EXPECT_EQ(memory_stat(13), memory_stat(1) - 1024 - 32);
    EXPECT_EQ(memory_stat(17), 0u);
    EXPECT_EQ(memory_stat(-1), 0u);
    // Query 15 compacts toward the low end: the free run ends the area.
    EXPECT_EQ(memory_stat(15), memory_stat(1) - 1024);
}

// Corruption of the heap, and how each kind is reported. Three blocks in a
// fresh heap: `top` (the first handle, which is the first slot of the
// static group, right after the guard paragraph), `victim` below it and
// `below` below that.
struct Trio {
    Handle top, victim, below;
};

TEST_F(Heap, CorruptionIsDetected) {
    auto check = [] { return error_of([] { heap_check(); }); };
    struct Case {
        const char* name;
        void (*damage)(const Trio&);
        int (*detect)(const Trio&);
        int error;
    };
    const Case cases[] = {
        {"size check of a header", [](const Trio& t) { header_of(t.victim)[8] ^= 0xFF; },
         [](const Trio&) { return error_of([] { heap_check(); }); }, 7},
        {"size check, on dereference", [](const Trio& t) { header_of(t.victim)[8] ^= 0xFF; },
         [](const Trio& t) { return error_of([&] { handle_deref(t.victim); }); }, 6},
        {"trailer, then the next block freed",
         [](const Trio& t) { std::memset(bytes(t.below) + handle_size(t.below), 0x55, 4); },
         [](const Trio& t) { return error_of([&] { handle_free(t.victim); }); }, 6},
        {"area number", [](const Trio& t) { header_of(t.victim)[2] = 3; },
         [](const Trio&) { return error_of([] { heap_check(); }); }, 8},
        {"slot moved off its block", [](const Trio& t) { *t.victim = bytes(t.victim) + 32; },
         [](const Trio&) { return error_of([] { heap_check(); }); }, 9},
        {"allocated block marked free",
         [](const Trio& t) {
             uint8_t* h = header_of(t.victim);
             h[0] = h[1] = 0;
         },
         [](const Trio&) { return error_of([] { heap_check(); }); }, 10},
        {"free-list back link",
         [](const Trio& t) {
             uint8_t* h = header_of(t.top);
             handle_free(t.top);  // free on its own: both neighbours are allocated
             h[12] ^= 0x40;
         },
         [](const Trio&) { return error_of([] { heap_check(); }); }, 11},
        {"guard area", [](const Trio& t) { reinterpret_cast<uint8_t*>(t.top)[-16 + 5] = 1; },
         [](const Trio&) { return error_of([] { guard_check(); }); }, 0},
    };
    for (const Case& c : cases) {
        memory_shutdown();
        ASSERT_TRUE(memory_init(kArena));
        Trio t;
        t.top = handle_alloc(100, 0);
        t.victim = handle_alloc(100, 0);
        t.below = handle_alloc(100, 0);
        EXPECT_EQ(check(), -1) << c.name;
        EXPECT_EQ(error_of([] { guard_check(); }), -1) << c.name;
        c.damage(t);
        EXPECT_EQ(c.detect(t), c.error) << c.name;
    }
}

TEST_F(Heap, FreedHandleIsRejected) {
    Handle h = handle_alloc(100, 0);
    handle_free(h);
    EXPECT_EQ(error_of([&] { handle_deref(h); }), err::USE_TRANSGRESSED_HANDLE);
    EXPECT_EQ(error_of([&] { handle_free(h); }), err::USE_TRANSGRESSED_HANDLE);
    EXPECT_EQ(error_of([] { handle_deref(nullptr); }), err::USE_TRANSGRESSED_HANDLE);
}

TEST(HeapAreas, MoveAndEvacuate) {
    ASSERT_TRUE(memory_init(256 * 1024, 4096));  // 64 KiB areas
    ASSERT_GE(area_count(), 3);
    Handle a = handle_alloc(1004, 0), b = handle_alloc(1004, 0), l = handle_alloc(1004, kLocked);
    stamp(a, 1);
    stamp(b, 2);
    EXPECT_EQ(block_area(a), 0);
    ASSERT_TRUE(move_block_to_area(a, 1));
    EXPECT_EQ(block_area(a), 1);
    EXPECT_TRUE(stamped(a, 1, 1004));
    EXPECT_FALSE(move_block_to_area(l, 1));
    EXPECT_EQ(memory_stat(9), 1u);
    heap_check();
    // Area 0 keeps its locked block; once unlocked it empties.
    EXPECT_FALSE(evacuate_area(0));
    EXPECT_NE(block_area(b), 0);
    EXPECT_TRUE(stamped(b, 2, 1004));
    handle_unlock(l);
    EXPECT_TRUE(evacuate_area(0));
    EXPECT_EQ(memory_stat(10), 2u);
    heap_check();
    memory_shutdown();
}

// Random allocations, resizes and frees against a model of the contents,
// with locked blocks in the way, checking the heap as it goes.
class HeapStress : public ::testing::TestWithParam<bool> {};

TEST_P(HeapStress, ContentsSurviveEverything) {
    ASSERT_TRUE(memory_init(512 * 1024, 8192));
    diagnostic_mode(GetParam() ? 1 : 0);
    EXPECT_EQ(diagnostic_mode(2), GetParam() ? 1 : 0);
    struct Live {
        Handle h;
        uint32_t seed, n;
        bool locked;
        void* at;
    };
    std::vector<Live> live;
    std::mt19937 rng(1234);
    uint32_t failures = 0;
    for (int step = 0; step < (GetParam() ? 3000 : 30000); ++step) {
        uint32_t op = rng() % 10;
        if (op < 5 || live.empty()) {
            uint32_t n = rng() % 4 == 0 ? rng() % 20000 : rng() % 600;
            bool locked = rng() % 25 == 0;
            Handle h = handle_alloc(n, locked ? kLocked : 0);
            if (!h) {
                ++failures;
                continue;
            }
            Live l{h, static_cast<uint32_t>(step), n, locked, bytes(h)};
            stamp(h, l.seed);
            live.push_back(l);
        } else if (op < 8) {
            Live& l = live[rng() % live.size()];
            uint32_t n = rng() % 3 == 0 ? rng() % 30000 : rng() % 800;
            if (l.locked && n > handle_size(l.h)) continue;
            if (handle_resize(l.h, n)) {
                uint32_t keep = std::min(n, l.n);
                ASSERT_TRUE(stamped(l.h, l.seed, keep)) << step;
                l.n = n;
                stamp(l.h, l.seed);
            } else {
                ++failures;
                ASSERT_TRUE(stamped(l.h, l.seed, l.n)) << step;
            }
        } else {
            std::size_t i = rng() % live.size();
            ASSERT_TRUE(stamped(live[i].h, live[i].seed, live[i].n)) << step;
            handle_free(live[i].h);
            live[i] = live.back();
            live.pop_back();
        }
        if (step % 500 == 0) {
            heap_check();
            guard_check();
            for (const Live& l : live) {
                ASSERT_TRUE(stamped(l.h, l.seed, l.n)) << step;
                if (l.locked) {
                    ASSERT_EQ(handle_deref(l.h), l.at) << step;
                }
            }
        }
    }
    EXPECT_GT(memory_stat(2), 0u);  // compaction happened along the way
    EXPECT_GT(failures, 0u);        // and the heap ran full at times
    heap_check();
    diagnostic_mode(0);
    memory_shutdown();
}

INSTANTIATE_TEST_SUITE_P(Modes, HeapStress, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Diagnostic" : "Plain"; });

TEST_F(Heap, BlockAndLockHelpers) {
    uint32_t live = memory_stat(11);
    {
        Block a = Block::allocate(100);
        Block b = std::move(a);
        EXPECT_FALSE(a);
        EXPECT_EQ(memory_stat(11), live + 1);
        {
            Lock lock(b.get());
            EXPECT_TRUE(handle_flags(b.get()) & kLocked);
            {
                Lock again(b.get());
            }
            EXPECT_TRUE(handle_flags(b.get()) & kLocked);  // the outer lock holds
            EXPECT_EQ(lock.get(), b.data());
        }
        EXPECT_FALSE(handle_flags(b.get()) & kLocked);
        b.resize(5000);
        EXPECT_EQ(b.size(), block_bytes(5000) - 20);
        Handle raw = b.release();
        EXPECT_EQ(memory_stat(11), live + 1);
        b.reset(raw);
    }
    EXPECT_EQ(memory_stat(11), live);
}

TEST_F(Heap, AllocationEpochMarksStaleAddresses) {
    Block moving = Block::allocate(100), fixed = Block::allocate(100, kLocked);
    Pinned<uint8_t, true> loose(moving.get()), stable(fixed.get());
    loose[0] = 1;
    EXPECT_FALSE(loose.stale());
    uint64_t epoch = allocation_epoch();
    handle_deref(moving.get());  // cannot move anything
    handle_free(handle_alloc(10, 0));
    EXPECT_GT(allocation_epoch(), epoch);
    EXPECT_TRUE(loose.stale());
    EXPECT_FALSE(stable.stale());
    stable[0] = 2;  // a locked block's address stays good
    EXPECT_DEATH(loose[0] = 3, "stale block address");
    // Taken again, the address is good.
    Pinned<uint8_t, true> fresh(moving.get());
    EXPECT_EQ(fresh[0], 1);
}

// The block every allocation takes, against a plain first-fit reference that
// reads the heap through the block layout of handles.h: an unlocked request
// walks the free list from its head and takes the high end of the first
// block that fits, a locked one the low end of the lowest fitting free
// block. A long random sequence of allocations, resizes and frees (with
// compactions and frees pushed at the head in between) must place every
// block exactly there.
namespace {
struct ReferenceHeap {
    uint8_t* base = static_cast<uint8_t*>(static_cast<void*>(handle_at(16))) - 16;
    uint32_t first = 256, end = 0;  // the one area, in paragraphs
    uint32_t size(uint32_t p) const { return word(p, 4); }
    uint16_t flags(uint32_t p) const {
        uint16_t f;
        std::memcpy(&f, base + std::size_t{p} * 16, 2);
        return f;
    }
    uint32_t word(uint32_t p, uint32_t at) const {
        uint32_t w;
        std::memcpy(&w, base + std::size_t{p} * 16 + at, 4);
        return w;
    }
    // The paragraph of the first fitting free block, 0 for none.
    uint32_t first_fit(uint32_t need, bool locked) const {
        uint32_t head = 0;
        for (uint32_t p = first; p < end; p += size(p)) {
            if (flags(p) != 0) continue;
            if (locked && size(p) >= need) return p;
            if (word(p, 12) == 0) head = p;  // no previous block on the list
        }
        if (locked) return 0;
        for (uint32_t p = head; p; p = word(p, 16))
            if (size(p) >= need) return p;
        return 0;
    }
    // Where the data of a block of `need` paragraphs carved from free block p lands.
    uint8_t* placed(uint32_t p, uint32_t need, bool locked) const {
        uint32_t block = p;
        if (!locked && size(p) - need > 2) block = p + size(p) - need;
        return base + std::size_t{block} * 16 + 16;
    }
};
}  // namespace

TEST(HeapPlacement, EveryBlockLandsOnTheFirstFit) {
    constexpr std::size_t kBytes = 384 * 1024;
    ASSERT_TRUE(memory_init(kBytes));
    ASSERT_EQ(area_count(), 1);
    ReferenceHeap ref;
    ref.end = ref.first + ((kBytes / 16 - ref.first) & ~std::size_t{1});
    std::mt19937 rng(777);
    std::vector<Handle> live;
    uint32_t placed = 0, placed_past_head = 0, placed_locked = 0, compacting = 0;
    for (int step = 0; step < 40000; ++step) {
        uint32_t op = rng() % 10;
        if (op < 5 || live.empty()) {
            uint32_t r = rng() % 10;
            uint32_t n = r < 3 ? rng() % 13 : r < 8 ? rng() % 700 : rng() % 12000;
            bool locked = rng() % 40 == 0;
            uint32_t need = block_bytes(n) / 16;
            bool spare_slot = memory_stat(12) > 1;  // else a slot group is carved first
            uint32_t fit = ref.first_fit(need, locked);
            uint32_t head = ref.first_fit(2, false);
            uint8_t* expect = fit ? ref.placed(fit, need, locked) : nullptr;
            uint32_t compactions = memory_stat(2);
            Handle h = handle_alloc(n, locked ? kLocked : 0);
            if (spare_slot && fit) {
                ASSERT_NE(h, nullptr) << step;
                ASSERT_EQ(static_cast<uint8_t*>(*h), expect) << step;
                ASSERT_EQ(memory_stat(2), compactions) << step;
                ++placed;
                if (locked) ++placed_locked;
                else if (fit != head) ++placed_past_head;
            } else if (spare_slot) {
                // Nothing fits: compaction, or failure when the room is not there.
                ASSERT_TRUE(h == nullptr || memory_stat(2) > compactions) << step;
                if (h) ++compacting;
            }
            if (h) live.push_back(h);
        } else if (op < 8) {
            Handle h = live[rng() % live.size()];
            uint32_t n = rng() % 3 == 0 ? rng() % 16000 : rng() % 900;
            if ((handle_flags(h) & kLocked) && n > handle_size(h)) continue;
            handle_resize(h, n);
        } else {
            std::size_t i = rng() % live.size();
            handle_free(live[i]);
            live[i] = live.back();
            live.pop_back();
        }
        if (step % 1000 == 0) heap_check();
    }
    // The sequence went through every kind of placement.
    EXPECT_GT(placed, 5000u);
    EXPECT_GT(placed_past_head, 1000u);
    EXPECT_GT(placed_locked, 100u);
    EXPECT_GT(compacting, 100u);
    heap_check();
    memory_shutdown();
}
