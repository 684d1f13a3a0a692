// The handle memory manager: one heap of movable blocks named by handles.
//
// A handle is the address of a slot that holds the address of its block's
// data. A data address obtained from a handle is valid only until the next
// call that may allocate, resize, purge or compact, unless the block is
// locked. Use the RAII helpers at the end of this file rather than raw
// addresses wherever a block is held across such calls.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

namespace tarnic::mem {

using Handle = void**;  // nullptr means "no handle"

// Flags word of a block.
constexpr uint16_t kOwnerMask = 0x003F;  // owner type, bits 0 to 5
constexpr uint16_t kLocked = 0x2000;
constexpr uint16_t kAllocated = 0x4000;
constexpr uint16_t kTemporary = 0x8000;

constexpr uint32_t kLargestRequest = 16777184;  // 0xFFFFE0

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

// Start-up: takes `arena_bytes` from the host as the heap. False when the
// host refuses or the total is not above 32768 bytes.
bool memory_init(std::size_t arena_bytes);
// Releases the arena (tests and shutdown only).
void memory_shutdown();
bool memory_ready();

Handle handle_alloc(uint32_t size, uint16_t flags);
Handle handle_alloc_or_fail(uint32_t size, uint16_t flags);  // raises 182
void handle_free(Handle h);
bool handle_resize(Handle h, uint32_t size);
void handle_resize_or_fail(Handle h, uint32_t size);  // raises 182
void* handle_deref(Handle h);
void* handle_lock(Handle h);
void handle_unlock(Handle h);
uint16_t handle_flags(Handle h);
void handle_set_flags(Handle h, uint16_t flags);
uint32_t handle_size(Handle h);
// Ages a purgeable block by one and tells whether the current purge pass
// should free it.
bool handle_age(Handle h);

bool memory_available(uint32_t n);
uint32_t memory_stat(int query);
void purge_all_and_compact();
void free_temporary_blocks();
void heap_check();
void guard_check();
int diagnostic_mode(int mode);  // 0 off, 1 on, other: query

// Caches whose blocks a purge pass may free. `visit` is called once per pass;
// it calls handle_age() on each of its blocks and frees (after writing back,
// where that applies) those for which it answers true. `pool_bytes` tells how
// many bytes the cache holds now.
struct PurgeClient {
    std::function<void()> visit;
    std::function<uint32_t()> pool_bytes;
};
int register_purge_client(PurgeClient client);  // returns an id
void unregister_purge_client(int id);

// Called after any block moved, so caches of data addresses can refresh.
int register_move_listener(std::function<void()> listener);
void unregister_move_listener(int id);

}  // namespace tarnic::mem
