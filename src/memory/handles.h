// The handle memory manager: one heap of movable blocks named by handles.
//
// A handle is the address of a slot that holds the address of its block's
// data. A data address obtained from a handle is valid only until the next
// call that may allocate, resize, purge or compact, unless the block is
// locked. Use the RAII helpers at the end of this file rather than raw
// addresses wherever a block is held across such calls.
//
// Layout. memory_init() takes one region from the host. Its first paragraph
// (16 bytes) is the guard area, which must stay zero: a free-list link of 0
// or a stray write through a "null" paragraph lands there and guard_check()
// reports it. Then comes the static group of 500 handle slots, then the
// areas (at most 10, each at most 16384000 paragraphs). Positions are
// paragraph numbers counted from the start of the region, so 0 is never a
// block and serves as "none" in the free lists.
//
// Blocks. Every block, free or allocated, is an even number of paragraphs
// (at least 2): a 16-byte header, the data, and a 4-byte trailer that repeats
// the size. n requested bytes take n + 20 rounded up to a multiple of 32.
// The header:
//   offset 0  flags   16 bits  owner type (bits 0-5), locked, allocated,
//                              temporary; 0 for a free block
//   offset 2  area     8 bits  allocated: number of the block's area
//   offset 3  age      8 bits  allocated: purge age, 0 to 255
//   offset 4  size    32 bits  whole block in paragraphs
//   offset 8  check   32 bits  complement of size
//   offset 12 link    32 bits  allocated: byte offset of the handle slot
//                              from the region start; free: previous block
//                              on the area's free list
// A free block keeps the next block on its free list in the first word of
// its data; one of 4 paragraphs or more keeps its node of the area's search
// tree (handles.cpp) in the 20 bytes after that. A header is valid when check = ~size, size >= 2, the block lies
// inside the region and its trailer equals size.
//
// Slot groups. Free slots are chained through their own contents, most
// recently freed first. When an allocation finds only one free slot left, it
// first allocates a locked block of owner type 32 holding 500 new slots,
// using that last slot as the group's own handle; groups are never freed.
//
// Placement. An unlocked request takes the high end of the first fitting
// block on the free list; a locked request takes the low end of the lowest
// fitting free block. Locked blocks thus gather low, movable ones high.
// Each area's free blocks also form a tree in list order that knows the
// largest block of every subtree, so the first fit on the list is found in
// logarithmic time instead of by walking the list; heap_check() checks the
// tree against the list.
// When no free block fits, the areas with enough free paragraphs are
// compacted toward their high end: unlocked blocks slide up over the gaps
// (a block next to a gap always moves; past a locked block, a block moves
// only when the gap can take it whole) and the free list is rebuilt in
// address order. Locked blocks never move. Move listeners are told after
// any block moved.
//
// Purging. When compaction is not enough, the manager runs purge passes over
// the registered purge clients (caches that can rebuild their blocks). A
// pass has an age threshold: each visit ages a block by one, and the block
// is freed when its age reached the threshold and bytes are still wanted.
// Each further pass halves the threshold (half the highest age met); the
// manager stops as soon as a block was freed, or fails when no client
// offers a block or nothing can be freed even at threshold 0.
//
// Errors: a handle whose header fails its check is error 6; the heap
// walks report errors 7 to 11; a corrupted guard area is error 0; growing
// a locked block is error 1. Running out of memory is not an error:
// handle_alloc() gives nullptr and handle_resize() false; the _or_fail
// variants raise error 182 "Insufficient memory.".
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace tarnic::mem {

using Handle = void**;  // nullptr means "no handle"

// Flags word of a block.
constexpr uint16_t kOwnerMask = 0x003F;  // owner type, bits 0 to 5
constexpr uint16_t kLocked = 0x2000;
constexpr uint16_t kAllocated = 0x4000;
constexpr uint16_t kTemporary = 0x8000;

constexpr uint32_t kLargestRequest = 16777184;  // 0xFFFFE0
constexpr uint32_t kParagraph = 16;
constexpr uint32_t kBlockOverhead = 20;         // header and trailer
constexpr uint32_t kSlotsPerGroup = 500;
constexpr int kMaxAreas = 10;
constexpr uint32_t kMaxAreaParagraphs = 16384000;
constexpr std::size_t kMinimumHeapBytes = 32768;  // the heap must exceed this
constexpr std::size_t kDefaultArenaBytes = std::size_t{16} << 20;

// Owner types used by the system. Statistics query 16 leaves out 0, 5, 8 and 27.
enum Owner : uint16_t {
    kOwnerNone = 0,
    kOwnerMessages = 1,    // cached message groups (purgeable)
    kOwnerScreen = 2,      // screen map and window cells
    kOwnerNames = 3,       // name table
    kOwnerVariables = 4,   // memory variable table and values
    kOwnerFileCache = 5,   // buffer pool of the file layer (purgeable)
    kOwnerCode = 6,        // compiled code, program cache
    kOwnerTemp = 8,        // scratch blocks of a command
    kOwnerSlots = 32,      // handle slot groups
};

// Bytes of heap a request of `size` bytes occupies (block header and
// trailer included).
constexpr uint32_t block_bytes(uint32_t size) { return (size + kBlockOverhead + 31) / 32 * 32; }

// Start-up: takes `arena_bytes` from the host as the heap and divides it
// into areas of at most `max_area_paragraphs`. False when the host refuses
// or the heap would not exceed 32768 bytes. A second call without
// memory_shutdown() in between is refused.
bool memory_init(std::size_t arena_bytes = kDefaultArenaBytes,
                 uint32_t max_area_paragraphs = kMaxAreaParagraphs);
// Releases the arena (tests and shutdown only). Every handle becomes invalid.
void memory_shutdown();
bool memory_ready();
// Counts memory_init() calls: a holder of handles that outlives an arena
// compares it to know whether its handles still belong to the live one.
uint32_t memory_generation();
// A handle as a 32-bit number (its slot's byte offset from the region
// start; 0 for nullptr), for records that keep a block in 32 bits.
uint32_t handle_offset(Handle h);
Handle handle_at(uint32_t offset);

// `flags`: owner type plus kLocked and kTemporary; other bits are ignored.
// nullptr when the memory cannot be found, even after compaction and purging.
Handle handle_alloc(uint32_t size, uint16_t flags);
Handle handle_alloc_or_fail(uint32_t size, uint16_t flags);  // raises 182
void handle_free(Handle h);
// False when the memory cannot be found; the block is then unchanged.
// Growing a locked block raises error 1.
bool handle_resize(Handle h, uint32_t size);
void handle_resize_or_fail(Handle h, uint32_t size);  // raises 182
// The data address; counts a dereference and resets the purge age.
void* handle_deref(Handle h);
void* handle_lock(Handle h);  // sets the locked bit, gives the data address
void handle_unlock(Handle h);
uint16_t handle_flags(Handle h);
// Keeps the owner type, locked and temporary bits; sets the allocated bit.
void handle_set_flags(Handle h, uint16_t flags);
uint32_t handle_size(Handle h);  // usable bytes: paragraphs * 16 - 20
// Ages a purgeable block by one and tells whether the current purge pass
// should free it (always false outside a pass).
bool handle_age(Handle h);

// True when n + 1024 bytes can be had (may purge and compact).
bool memory_available(uint32_t n);
// Statistics 0 to 16 (0 for other numbers):
//  0 areas, 1 bytes managed, 2 compactions, 3 blocks moved by compaction,
//  4 bytes allocated, 5 allocations, 6 frees, 7 dereferences, 8 peak of live
//  handles, 9 blocks moved between areas, 10 area evacuations, 11 live
//  handles, 12 free handle slots, 13 free bytes, 14 largest free block,
//  15 largest free run after purging everything and compacting low,
//  16 bytes allocated less those of owner types 0, 5, 8 and 27.
uint32_t memory_stat(int query);
// The bytes the purge clients' caches hold now (the file cache above all):
// memory that a purge pass can give back.
uint64_t purgeable_bytes();
// Frees every purgeable block and compacts every area toward its high end.
void purge_all_and_compact();
void free_temporary_blocks();
void heap_check();   // raises errors 7 to 11 on any inconsistency
void guard_check();  // raises 7 for a bad header, 0 for a written guard area
int diagnostic_mode(int mode);  // 0 off, 1 on, other: query

// Moves an unlocked block into area `area` (compacting that area toward its
// low end when needed). False when the block is locked or does not fit.
bool move_block_to_area(Handle h, int area);
// Moves every unlocked block of `area` into the other areas. True when the
// area holds no allocated block afterwards.
bool evacuate_area(int area);
int area_count();
int block_area(Handle h);  // the area number a block lives in

// Caches whose blocks a purge pass may free. `visit` is called once per pass;
// it calls handle_age() on each of its blocks and frees (after writing back,
// where that applies) those for which it answers true. `pool_bytes` tells how
// many bytes the cache holds now. Clients are visited in registration order.
struct PurgeClient {
    std::function<void()> visit;
    std::function<uint32_t()> pool_bytes;
};
int register_purge_client(PurgeClient client);  // returns an id
void unregister_purge_client(int id);

// Called after any block moved, so caches of data addresses can refresh.
int register_move_listener(std::function<void()> listener);
void unregister_move_listener(int id);

// ---------------------------------------------------------------------------
// Address checks. Every call that may move blocks bumps the allocation
// epoch. A Pinned<T> taken from an unlocked block remembers the epoch and,
// when checking is on (debug builds by default), aborts with a message if it
// is used after the epoch changed: the address may be stale.

namespace detail {
extern uint64_t g_allocation_epoch;
[[noreturn]] void report_stale_address(uint64_t taken, uint64_t now);
}  // namespace detail

inline uint64_t allocation_epoch() { return detail::g_allocation_epoch; }

#ifdef NDEBUG
constexpr bool kAddressChecks = false;
#else
constexpr bool kAddressChecks = true;
#endif

template <class T, bool Checked = kAddressChecks>
class Pinned {
public:
    Pinned() = default;
    explicit Pinned(Handle h)
        : stable_((handle_flags(h) & kLocked) != 0),
          epoch_(allocation_epoch()),
          p_(static_cast<T*>(handle_deref(h))) {}
    // An object `byte_offset` bytes into the block, read straight from the
    // handle's slot (no dereference is counted and the purge age stays).
    Pinned(Handle h, std::size_t byte_offset)
        : stable_(Checked ? (handle_flags(h) & kLocked) != 0 : true),
          epoch_(allocation_epoch()),
          p_(reinterpret_cast<T*>(static_cast<char*>(*h) + byte_offset)) {}

    T* get() const {
        if constexpr (Checked) {
            if (!stable_ && epoch_ != allocation_epoch())
                detail::report_stale_address(epoch_, allocation_epoch());
        }
        return p_;
    }
    T& operator*() const { return *get(); }
    T* operator->() const { return get(); }
    T& operator[](std::size_t i) const { return get()[i]; }
    // True when a call that may move blocks ran since the address was taken
    // from an unlocked block.
    bool stale() const { return !stable_ && epoch_ != allocation_epoch(); }

private:
    bool stable_ = true;
    uint64_t epoch_ = 0;
    T* p_ = nullptr;
};

// Owns a handle and frees it on destruction. Blocks with the temporary bit
// are freed by free_temporary_blocks(); release() them from a Block first.
class Block {
public:
    Block() = default;
    explicit Block(Handle h) : h_(h) {}
    // Allocates or raises error 182.
    static Block allocate(uint32_t size, uint16_t flags = 0) {
        return Block(handle_alloc_or_fail(size, flags));
    }
    Block(Block&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    Block& operator=(Block&& o) noexcept {
        if (this != &o) reset(std::exchange(o.h_, nullptr));
        return *this;
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() { reset(); }

    Handle get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    Handle release() { return std::exchange(h_, nullptr); }
    void reset(Handle h = nullptr) {
        Handle old = std::exchange(h_, h);
        if (old && memory_ready()) handle_free(old);
    }
    uint32_t size() const { return handle_size(h_); }
    bool try_resize(uint32_t size) { return handle_resize(h_, size); }
    void resize(uint32_t size) { handle_resize_or_fail(h_, size); }
    void* data() const { return handle_deref(h_); }
    template <class T>
    Pinned<T> pin() const { return Pinned<T>(h_); }

private:
    Handle h_ = nullptr;
};

// Locks a block for its lifetime; its address stays valid meanwhile. A
// block that was locked already stays locked afterwards.
class Lock {
public:
    explicit Lock(Handle h)
        : h_(h), was_locked_((handle_flags(h) & kLocked) != 0), p_(handle_lock(h)) {}
    ~Lock() {
        if (!was_locked_ && memory_ready()) handle_unlock(h_);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void* get() const { return p_; }
    template <class T>
    T* as() const { return static_cast<T*>(p_); }
    // The block is gone with its arena: the destructor leaves it alone.
    void forget() { was_locked_ = true; }

private:
    Handle h_;
    bool was_locked_;
    void* p_;
};

}  // namespace tarnic::mem
