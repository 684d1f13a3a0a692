// The handle memory manager. See handles.h for the layout of the region,
// the block header and the placement rules.
#include "memory/handles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "language/error_numbers.h"
#include "memory/state.h"
#include "platform/failure.h"
#include "platform/host_memory.h"

namespace tarnic::mem {

namespace detail {
State* g_state = nullptr;
// Process-wide, not a part of the state: an address taken under one
// state must never pass the check under another.
uint64_t g_allocation_epoch = 0;

void report_stale_address(uint64_t taken, uint64_t now) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "tarnic: stale block address: taken at allocation epoch %llu, used at %llu "
                  "(lock the block or dereference its handle again)",
                  static_cast<unsigned long long>(taken), static_cast<unsigned long long>(now));
    platform::abort_with(text);
}
}  // namespace detail

namespace {

constexpr uint32_t kGuardBytes = 11;
constexpr uint32_t kSlotBytes = sizeof(void*);
constexpr uint32_t kGroupBytes = kSlotsPerGroup * kSlotBytes;
// Paragraph 0: guard area; then the static slot group; areas start here.
constexpr uint32_t kFirstAreaParagraph = 1 + (kGroupBytes + 15) / 16 + 5;  // 256
constexpr uint32_t kReserveBytes = 1024;  // memory_available() margin

// The order is part of the interface: memory_stat uses the query number as the index. The counters
// take 0 to 10 and the computed queries start at 11, so a new counter here would hide query 11.
enum Counter {
    kAreas, kBytesManaged, kCompactions, kCompactionMoves, kBytesAllocated, kAllocations,
    kFrees, kDerefs, kPeakLive, kAreaMoves, kEvacuations, kCounterCount
};

// Starts every block, free or allocated; sizes are in paragraphs of 16 bytes. Flags of 0 mean
// free, and check is the complement of size. In an allocated block link is the byte offset of its
// slot from the base; in a free one it is the paragraph of the previous free block, or 0. The size
// is repeated in the last four bytes of the block, which lets a walk go downward too.
struct Header {
    uint16_t flags;
    uint8_t area;
    uint8_t age;
    uint32_t size;
    uint32_t check;
    uint32_t link;
};
// data_of and the paragraph arithmetic count on a header of exactly one paragraph.
static_assert(sizeof(Header) == 16);

static_assert(kCounterCount == Arena::kCounters);
using Area = Arena::Area;

// Counts the arenas begun in the process, not in one state: a handle kept
// from another state's arena is a dead number here too.
uint32_t g_generation = 0;
using Direction = Arena::Direction;

// The arena of the current memory state.
inline Arena& arena() { return state().arena; }

// --- addressing -----------------------------------------------------------

inline uint8_t* addr(uint32_t para) { return arena().base + std::size_t{para} * 16; }
inline Header* hdr(uint32_t para) { return reinterpret_cast<Header*>(addr(para)); }
inline void* data_of(uint32_t para) { return addr(para) + sizeof(Header); }
inline uint32_t& trailer_at_end(uint32_t end_para) {
    return *reinterpret_cast<uint32_t*>(addr(end_para) - 4);
}
inline uint32_t& free_next(uint32_t para) {
    return *reinterpret_cast<uint32_t*>(addr(para) + sizeof(Header));
}
inline uint32_t paras_for(uint32_t size) { return block_bytes(size) / 16; }

inline bool header_valid(uint32_t para) {
    if (para == 0 || para + 2 > arena().region_paras) return false;
    const Header* h = hdr(para);
    if (h->check != ~h->size || h->size < 2) return false;
    if (h->size > arena().region_paras - para) return false;
    return trailer_at_end(para + h->size) == h->size;
}

inline uint32_t slot_offset(Handle h) {
    return static_cast<uint32_t>(reinterpret_cast<uint8_t*>(h) - arena().base);
}

void write_header(uint32_t para, uint32_t size, uint16_t flags) {
    if (size < 2) platform::raise(err::INTERNAL_CONSISTENCY);
    Header* h = hdr(para);
    h->flags = flags;
    h->size = size;
    h->check = ~size;
    trailer_at_end(para + size) = size;
}

// The paragraph of the block a handle names; error 6 when the handle or its
// header does not check out.
uint32_t block_of(Handle h) {
    // Every dereference comes here: the arena is read once, and the checks
    // are those of header_valid() with the slot's own: inside the region,
    // past its first paragraph, aligned for a pointer.
    const Arena& ar = arena();
    const uintptr_t base = reinterpret_cast<uintptr_t>(ar.base);
    const uintptr_t slot = reinterpret_cast<uintptr_t>(h) - base;  // wraps below the region
    if (!h || !base || slot < 16 || slot > ar.region_bytes - kSlotBytes ||
        reinterpret_cast<uintptr_t>(h) % alignof(void*) != 0)
        platform::raise(err::USE_TRANSGRESSED_HANDLE);
    const uintptr_t d = reinterpret_cast<uintptr_t>(*h) - base;
    if (d < 16 * (kFirstAreaParagraph + 1) || d >= ar.region_bytes || d % 16 != 0)
        platform::raise(err::USE_TRANSGRESSED_HANDLE);
    const uint32_t para = static_cast<uint32_t>(d / 16) - 1;
    const Header* hd = reinterpret_cast<const Header*>(ar.base + d - sizeof(Header));
    const uint32_t size = hd->size;
    if (hd->check != ~size || size < 2 || size > ar.region_paras - para ||
        *reinterpret_cast<const uint32_t*>(ar.base + (std::size_t{para} + size) * 16 - 4) != size)
        platform::raise(err::USE_TRANSGRESSED_HANDLE);
    if (!(hd->flags & kAllocated) || hd->link != slot || hd->area >= ar.area_count)
        platform::raise(err::USE_TRANSGRESSED_HANDLE);
    return para;
}

void notify_moved() {
    if (!arena().moved_since_notice) return;
    arena().moved_since_notice = false;
    auto listeners = state().move_listeners;  // a listener may unregister itself
    for (auto& [id, fn] : listeners) fn();
}

// --- free lists -----------------------------------------------------------
//
// Each area's free list is mirrored by a tree that finds the first fit
// without walking the list. Its in-order sequence is the free list itself,
// less the blocks of 2 paragraphs: those fit only a request of 2 paragraphs,
// and every free block fits that, so such a request takes the list's head.
// The tree is a treap (a search tree that is a heap by random priority, so
// its depth stays logarithmic) in which each node also keeps the largest
// block size of its subtree. The node lives in the free block's data,
// behind the link to the next block; a block of 4 paragraphs has room for it.

constexpr uint32_t kTreeMinimum = 4;  // paragraphs; smaller free blocks stay off the tree

struct Node {
    uint32_t largest;  // the largest block size in this subtree
    uint32_t priority;
    uint32_t left, right, parent;  // paragraphs, 0 for none
};
static_assert(sizeof(Header) + 4 + sizeof(Node) <= kTreeMinimum * 16 - 4);

inline Node& node(uint32_t para) { return *reinterpret_cast<Node*>(addr(para) + sizeof(Header) + 4); }
inline uint32_t size_of(uint32_t para) { return hdr(para)->size; }
inline uint32_t largest_of(uint32_t para) { return para ? node(para).largest : 0; }

uint32_t next_priority(Arena& ar) {
    uint32_t x = ar.tree_seed;  // xorshift
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return ar.tree_seed = x;
}

inline void pull(uint32_t x) {
    Node& n = node(x);
    n.largest = std::max({size_of(x), largest_of(n.left), largest_of(n.right)});
}

// The largest sizes from x up to the root, after a block of `old` paragraphs
// in x's subtree became `now` paragraphs (0: left the tree). Stops where
// nothing changes any more; a node whose largest is another block's is not
// even opened.
void resized_below(uint32_t x, uint32_t old, uint32_t now) {
    if (now > old) {
        for (; x && node(x).largest < now; x = node(x).parent) node(x).largest = now;
        return;
    }
    for (; x && node(x).largest == old; x = node(x).parent) {
        pull(x);
        if (node(x).largest == old) return;  // another block as large
    }
}

// Points x's parent p (or the root) at y instead of x.
inline void reparent(Area& a, uint32_t p, uint32_t x, uint32_t y) {
    if (!p) a.tree_root = y;
    else if (node(p).left == x) node(p).left = y;
    else node(p).right = y;
}

// x takes its parent's place.
void rotate_up(Area& a, uint32_t x) {
    Node& n = node(x);
    uint32_t p = n.parent;
    Node& pn = node(p);
    reparent(a, pn.parent, p, x);
    n.parent = pn.parent;
    if (pn.left == x) {
        pn.left = n.right;
        if (n.right) node(n.right).parent = p;
        n.right = p;
    } else {
        pn.right = n.left;
        if (n.left) node(n.left).parent = p;
        n.left = p;
    }
    pn.parent = x;
    n.largest = pn.largest;  // x's subtree is the one p had
    pull(p);
}

// x goes in front of every block on the tree.
void tree_push(Area& a, uint32_t x) {
    Node& n = node(x);
    n.priority = next_priority(arena());
    n.left = n.right = 0;
    n.largest = size_of(x);
    uint32_t y = a.tree_first;
    a.tree_first = x;
    if (!y) {
        n.parent = 0;
        a.tree_root = x;
        return;
    }
    node(y).left = x;
    n.parent = y;
    for (uint32_t z = y; z && node(z).largest < n.largest; z = node(z).parent) node(z).largest = n.largest;
    while (n.parent && node(n.parent).priority < n.priority) rotate_up(a, x);
}

void tree_erase(Area& a, uint32_t x) {
    Node& n = node(x);
    if (x == a.tree_first) {
        // The first node has no left subtree; the next in order follows.
        uint32_t next = n.parent;
        if (n.right)
            for (next = n.right; node(next).left;) next = node(next).left;
        a.tree_first = next;
    }
    while (n.left && n.right)
        rotate_up(a, node(n.left).priority > node(n.right).priority ? n.left : n.right);
    uint32_t child = n.left ? n.left : n.right;
    uint32_t p = n.parent;
    reparent(a, p, x, child);
    if (child) node(child).parent = p;
    resized_below(p, size_of(x), 0);
}

// A node on the way of a search; one that fails its check is error 6.
inline const Header* visited(const Area& a, uint32_t x) {
    const Header* h = hdr(x);
    if (x < a.first || x >= a.end() || h->check != ~h->size || h->size < kTreeMinimum || h->flags != 0)
        platform::raise(err::USE_TRANSGRESSED_HANDLE);
    return h;
}

// The first block on the tree of at least `need` paragraphs, 0 for none.
// Fits are mostly near the front of the list, so the search climbs from the
// first node, looking at each node on the way and the subtree to its right,
// and goes down into the first subtree that holds a fit.
uint32_t tree_first_fit(const Area& a, uint32_t need) {
    uint32_t x = a.tree_first;
    if (!x || node(a.tree_root).largest < need) return 0;
    for (;;) {
        if (visited(a, x)->size >= need) return x;
        uint32_t r = node(x).right;
        if (r && node(r).largest >= need) {
            x = r;
            break;
        }
        x = node(x).parent;  // the root holds a fit, so there is one further up
        if (!x) platform::raise(err::USE_TRANSGRESSED_HANDLE);
    }
    for (;;) {
        const Header* h = visited(a, x);
        const Node& n = node(x);
        if (n.left && node(n.left).largest >= need) x = n.left;
        else if (h->size >= need) return x;
        else x = n.right;
    }
}

void list_unlink(Area& a, uint32_t p) {
    uint32_t prev = hdr(p)->link, next = free_next(p);
    if (prev) free_next(prev) = next; else a.free_head = next;
    if (next) hdr(next)->link = prev;
    if (size_of(p) >= kTreeMinimum) tree_erase(a, p);
}

void list_push(Area& a, uint32_t p) {
    hdr(p)->link = 0;
    free_next(p) = a.free_head;
    if (a.free_head) hdr(a.free_head)->link = p;
    a.free_head = p;
    if (size_of(p) >= kTreeMinimum) tree_push(a, p);
}

// A free block of r_size paragraphs at r, inside free block p, takes p's
// place on the free list. Both are larger than 2 paragraphs.
void list_replace(Area& a, uint32_t p, uint32_t r, uint32_t r_size);

// Free block p keeps its place and shrinks to `size` paragraphs (more than 2).
void shrink_free(Area& a, uint32_t p, uint32_t size) {
    uint32_t link = hdr(p)->link, old = hdr(p)->size;
    write_header(p, size, 0);
    hdr(p)->link = link;
    resized_below(p, old, size);
}

// Does not set the links. The caller must put the block on the free list, or let rebuild_free_list
// do so after a compaction.
void write_free(uint32_t para, uint32_t size) {
    write_header(para, size, 0);
    hdr(para)->area = 0;
    hdr(para)->age = 0;
}

void list_replace(Area& a, uint32_t p, uint32_t r, uint32_t r_size) {
    // r's header may cover p's node: read p first.
    const uint32_t prev = hdr(p)->link, next = free_next(p);
    const Node n = node(p);
    const uint32_t p_size = hdr(p)->size;
    write_free(r, r_size);
    hdr(r)->link = prev;
    free_next(r) = next;
    if (prev) free_next(prev) = r; else a.free_head = r;
    if (next) hdr(next)->link = r;
    node(r) = n;
    reparent(a, n.parent, p, r);
    if (a.tree_first == p) a.tree_first = r;
    if (n.left) node(n.left).parent = r;
    if (n.right) node(n.right).parent = r;
    resized_below(r, p_size, r_size);
}

// --- verification used by compaction and the checks -----------------------

void verify_allocated(int area, uint32_t p) {
    const Header* h = hdr(p);
    if (h->area != area) platform::raise(err::FOREIGN_NODE);
    uint32_t off = h->link;
    if (off < 16 || off + kSlotBytes > arena().region_bytes || off % alignof(void*) != 0)
        platform::raise(err::INCORRECT_HANDLE);
    if (*reinterpret_cast<void**>(arena().base + off) != data_of(p)) platform::raise(err::INCORRECT_HANDLE);
}

// The block that ends at paragraph `end` of area a (walking down).
uint32_t block_before(const Area& a, uint32_t end) {
    uint32_t s = trailer_at_end(end);
    if (s < 2 || s > end - a.first) platform::raise(err::AREA_SIZE_EXCEEDED);
    uint32_t b = end - s;
    if (!header_valid(b) || hdr(b)->size != s) platform::raise(err::TRANSGRESSED_NODE);
    return b;
}

// The size of the block at p (walking up).
uint32_t block_size_up(const Area& a, uint32_t p) {
    if (p + 2 > a.end()) platform::raise(err::AREA_SIZE_EXCEEDED);
    uint32_t s = hdr(p)->size;
    if (hdr(p)->check == ~s && s >= 2 && s > a.end() - p) platform::raise(err::AREA_SIZE_EXCEEDED);
    if (!header_valid(p)) platform::raise(err::TRANSGRESSED_NODE);
    return s;
}

void move_block(uint32_t from, uint32_t to, uint32_t size) {
    std::memmove(addr(to), addr(from), std::size_t{size} * 16);
    *reinterpret_cast<void**>(arena().base + hdr(to)->link) = data_of(to);
    ++arena().counters[kCompactionMoves];
    arena().moved_since_notice = true;
}

// --- compaction -----------------------------------------------------------

// Builds the free list again from the low end up, merging neighbours.
void rebuild_free_list(Area& a) {
    uint32_t p = a.first, prev = 0;
    // The tree is built in list order with its right edge as the stack of
    // nodes still open: one that a node of higher priority passes becomes
    // part of that node's left subtree, complete.
    uint32_t open = 0;  // the lowest node of the right edge
    a.tree_root = a.tree_first = 0;
    a.free_head = 0;
    a.free_top = a.end();
    a.largest = 0;
    while (p < a.end()) {
        uint32_t s = block_size_up(a, p);
        if (hdr(p)->flags != 0) {
            p += s;
            continue;
        }
        uint32_t q = p + s;
        while (q < a.end() && hdr(q)->flags == 0) q += block_size_up(a, q);
        write_free(p, q - p);
        hdr(p)->link = prev;
        free_next(p) = 0;
        if (prev) free_next(prev) = p; else a.free_head = p;
        prev = p;
        if (q - p >= kTreeMinimum) {
            Node& n = node(p);
            n.priority = next_priority(arena());
            n.right = 0;
            uint32_t passed = 0;
            while (open && node(open).priority < n.priority) {
                pull(open);
                passed = open;
                open = node(open).parent;
            }
            n.left = passed;
            if (passed) node(passed).parent = p;
            n.parent = open;
            if (open) node(open).right = p; else a.tree_root = p;
            if (!a.tree_first) a.tree_first = p;
            open = p;
        }
        a.largest = std::max(a.largest, q - p);
        if (q == a.end()) a.free_top = p;
        p = q;
    }
    for (; open; open = node(open).parent) pull(open);
}

// Packs unlocked blocks toward the end of the area. Each round finds the topmost gap and walks
// down from it. Blocks next to the gap slide up through it; once a locked block is in the way,
// lower blocks are copied into the gap if they fit. The first that does not fit makes another
// round start below the last locked block met before it.
void compact_high(Area& a, int ai) {
    const uint32_t S = a.first, E = a.end();
    uint32_t pos = E;
    while (pos > S) {
        uint32_t c = pos;
        // Allocated blocks against the packed side stay where they are.
        while (c > S) {
            uint32_t b = block_before(a, c);
            if (hdr(b)->flags == 0) break;
            verify_allocated(ai, b);
            c = b;
        }
        if (c <= S) break;
        uint32_t g_lo = c, g_hi = c;  // the gap; its far side is g_hi
        bool far = false;
        uint32_t remembered = 0, restart = 0, last_locked = 0;
        while (c > S) {
            uint32_t b = block_before(a, c);
            uint32_t s = hdr(b)->size;
            uint16_t f = hdr(b)->flags;
            if (f == 0) {
                // A free block that touches the gap widens it, as long as no locked block lies
                // between.
                if (!far && c == g_lo) g_lo = b;
                c = b;
                continue;
            }
            verify_allocated(ai, b);
            if (f & kLocked) {
                far = true;
                last_locked = b;
            } else if (!far) {
                // Next to the gap: slide it up; the gap moves past it.
                move_block(b, g_hi - s, s);
                // With a gap from 90 to 100, a block of 4 at 86 moves to 96 and the gap becomes 86
                // to 96: it keeps its size and travels down.
                g_hi -= s;
                g_lo = b;
            } else if (s <= g_hi - g_lo) {
                move_block(b, g_hi - s, s);
                g_hi -= s;
                // The copied block leaves a hole inside the area, which needs a valid header for
                // the walks that follow.
                write_free(b, s);
            } else if (!remembered) {
                remembered = b;
                restart = last_locked;
            }
            c = b;
        }
        if (g_hi > g_lo) write_free(g_lo, g_hi - g_lo);
        if (!remembered) break;
        // The restart point lies below the old one in each round, so the loop ends.
        pos = restart;
    }
}

// Mirror image of compact_high: it walks up and packs unlocked blocks toward the start of the
// area, using the headers instead of the trailers to step.
void compact_low(Area& a, int ai) {
    const uint32_t S = a.first, E = a.end();
    uint32_t pos = S;
    while (pos < E) {
        uint32_t c = pos;
        while (c < E) {
            uint32_t s = block_size_up(a, c);
            if (hdr(c)->flags == 0) break;
            verify_allocated(ai, c);
            c += s;
        }
        if (c >= E) break;
        uint32_t g_lo = c, g_hi = c;  // the gap; its far side is g_lo
        bool far = false;
        uint32_t remembered = 0, restart = 0, last_locked_end = 0;
        while (c < E) {
            uint32_t b = c;
            uint32_t s = block_size_up(a, b);
            uint16_t f = hdr(b)->flags;
            // Stepped on before the move, because sliding the block down can overwrite the header
            // at b.
            c = b + s;
            if (f == 0) {
                if (!far && b == g_hi) g_hi = c;
                continue;
            }
            verify_allocated(ai, b);
            if (f & kLocked) {
                far = true;
                last_locked_end = c;
            } else if (!far) {
                move_block(b, g_lo, s);
                // With a gap from 10 to 20, a block of 4 at 20 moves to 10 and the gap becomes 14
                // to 24.
                g_lo += s;
                g_hi = c;
            } else if (s <= g_hi - g_lo) {
                move_block(b, g_lo, s);
                g_lo += s;
                write_free(b, s);
            } else if (!remembered) {
                remembered = b;
                restart = last_locked_end;
            }
        }
        if (g_hi > g_lo) write_free(g_lo, g_hi - g_lo);
        if (!remembered) break;
        pos = restart;
    }
}

void compact_area(int ai, Direction d) {
    Area& a = arena().areas[ai];
    ++detail::g_allocation_epoch;
    if (a.allocated == a.size) {
        a.free_top = a.end();
        return;
    }
    if (d == Direction::High) compact_high(a, ai); else compact_low(a, ai);
    rebuild_free_list(a);
    ++arena().counters[kCompactions];
    notify_moved();
}

// --- finding and carving --------------------------------------------------

struct Place {
    int area = -1;
    uint32_t para = 0;
    explicit operator bool() const { return area >= 0; }
};

uint32_t find_in_area(int ai, uint32_t need, bool locked) {
    Area& a = arena().areas[ai];
    if (!a.free_head || (need > 2 && largest_of(a.tree_root) < need)) return 0;
    if (locked) {
        for (uint32_t p = a.first; p < a.end();) {
            if (!header_valid(p)) platform::raise(err::USE_TRANSGRESSED_HANDLE);
            const Header* h = hdr(p);
            if (h->flags == 0 && h->size >= need) return p;
            p += h->size;
        }
        return 0;
    }
    // Every free block fits 2 paragraphs: the head of the list is the first fit.
    uint32_t p = need > 2 ? tree_first_fit(a, need) : a.free_head;
    if (!p) return 0;
    if (!header_valid(p) || hdr(p)->flags != 0) platform::raise(err::USE_TRANSGRESSED_HANDLE);
    return p;
}

// Compares the total free space, which may lie in pieces. It rules an area out but does not
// promise a fit.
bool has_room(const Area& a, uint32_t need) { return a.size - a.allocated >= need; }

Place search(uint32_t need, bool locked) {
    for (int i = 0; i < arena().area_count; ++i)
        if (has_room(arena().areas[i], need))
            if (uint32_t p = find_in_area(i, need, locked)) return {i, p};
    return {};
}

Place search_compacting(uint32_t need, bool locked) {
    for (int i = 0; i < arena().area_count; ++i) {
        if (!has_room(arena().areas[i], need)) continue;
        compact_area(i, Direction::High);
        if (uint32_t p = find_in_area(i, need, locked)) return {i, p};
    }
    return {};
}

// Carves `need` paragraphs out of free block `p` of area ai; returns the
// paragraph of the new allocated block (header written, link not yet set).
uint32_t carve(int ai, uint32_t p, uint32_t need, uint16_t flags) {
    Area& a = arena().areas[ai];
    uint32_t fsize = hdr(p)->size;
    uint32_t block = p;
    if (fsize - need <= 2) {
        list_unlink(a, p);
        need = fsize;
    } else if (flags & kLocked) {
        list_replace(a, p, p + need, fsize - need);
    } else {
        uint32_t keep = fsize - need;
        shrink_free(a, p, keep);
        block = p + keep;
    }
    write_header(block, need, flags);
    hdr(block)->area = static_cast<uint8_t>(ai);
    hdr(block)->age = 0;
    hdr(block)->link = 0;
    a.allocated += need;
    arena().counters[kBytesAllocated] += need * 16;
    return block;
}

// Releases the block at p (not its slot). Returns the paragraph of the free
// block that now covers it.
uint32_t release_block(uint32_t p) {
    Header* h = hdr(p);
    Area& a = arena().areas[h->area];
    const uint32_t size = h->size;
    // Both neighbours are checked before anything changes.
    uint32_t q = 0, n = p + size;
    if (p > a.first) {
        uint32_t ps = trailer_at_end(p);
        if (ps < 2 || ps > p - a.first) platform::raise(err::USE_TRANSGRESSED_HANDLE);
        q = p - ps;
        if (!header_valid(q) || hdr(q)->size != ps) platform::raise(err::USE_TRANSGRESSED_HANDLE);
    }
    if (n < a.end() && !header_valid(n)) platform::raise(err::USE_TRANSGRESSED_HANDLE);
    a.allocated -= size;
    arena().counters[kBytesAllocated] -= size * 16;
    uint32_t start = p, merged = size;
    if (q && hdr(q)->flags == 0) {
        list_unlink(a, q);
        start = q;
        merged += hdr(q)->size;
    }
    if (n < a.end() && hdr(n)->flags == 0) {
        list_unlink(a, n);
        merged += hdr(n)->size;
    }
    write_free(start, merged);
    list_push(a, start);
    return start;
}

// --- purging --------------------------------------------------------------

uint64_t pool_bytes() {
    uint64_t total = 0;
    auto clients = state().purge_clients;
    for (auto& [id, c] : clients)
        if (c.pool_bytes) total += c.pool_bytes();
    return total;
}

// One pass over the clients; returns the number of blocks visited.
uint32_t purge_pass(uint8_t threshold, uint64_t bytes) {
    struct PassGuard {
        ~PassGuard() {
            arena().in_pass = false;
            arena().bytes_to_free = 0;
            arena().highest_age = arena().pass_highest;
        }
    } guard;
    ++detail::g_allocation_epoch;
    arena().threshold = threshold;
    arena().bytes_to_free = bytes;
    arena().pass_highest = 0;
    arena().pass_visits = 0;
    arena().pass_offers = 0;
    arena().in_pass = true;
    auto clients = state().purge_clients;  // a client may unregister during its visit
    for (auto& [id, c] : clients)
        if (c.visit) c.visit();
    return arena().pass_visits;
}

// Memory is short: frees cache blocks until at least one went.
bool purge_for(uint64_t request_bytes) {
    if (arena().in_pass) return false;  // a client allocating while it is visited
    uint64_t bytes = std::max<uint64_t>(request_bytes, pool_bytes() / 8);
    uint8_t threshold = arena().highest_age;
    for (;;) {
        uint32_t frees = arena().counters[kFrees];
        uint32_t met = purge_pass(threshold, bytes);
        if (arena().counters[kFrees] != frees) return true;
        // No cache holds a block, or the caches kept what they were offered.
        if (met == 0 || arena().pass_offers > 0 || threshold == 0) return false;
        threshold = arena().highest_age / 2;
    }
}

// --- slots ----------------------------------------------------------------

void push_slot(void** slot) {
    *slot = arena().free_slots;
    arena().free_slots = slot;
    ++arena().free_slot_count;
}

void** pop_slot() {
    void** s = arena().free_slots;
    arena().free_slots = static_cast<void**>(*s);
    --arena().free_slot_count;
    return s;
}

void count_allocation() {
    ++arena().counters[kAllocations];
    uint32_t live = arena().counters[kAllocations] - arena().counters[kFrees];
    arena().counters[kPeakLive] = std::max(arena().counters[kPeakLive], live);
}

// Ties slot and block together in both directions. Only from here on does the handle pass
// block_of.
Handle attach_slot(uint32_t block) {
    void** slot = pop_slot();
    *slot = data_of(block);
    hdr(block)->link = slot_offset(slot);
    count_allocation();
    return slot;
}

// Tries the cheapest means first: a plain search, then compaction, then a purge. Each purge that
// freed something starts the sequence again.
Place find_memory(uint32_t need, bool locked) {
    for (;;) {
        if (Place pl = search(need, locked)) return pl;
        if (Place pl = search_compacting(need, locked)) return pl;
        if (!purge_for(uint64_t{need} * 16)) return {};
    }
}

// Keeps at least two free slots: the last one becomes the handle of a new
// group of 500.
bool ensure_spare_slot() {
    if (arena().free_slot_count > 1) return true;
    uint32_t need = paras_for(kGroupBytes);
    Place pl = find_memory(need, true);
    if (!pl) return false;
    if (arena().free_slot_count > 1) return true;  // a purge freed handles meanwhile
    uint32_t b = carve(pl.area, pl.para, need, kLocked | kAllocated | kOwnerSlots);
    attach_slot(b);
    auto* slots = static_cast<void**>(data_of(b));
    for (uint32_t i = kSlotsPerGroup; i-- > 0;) push_slot(&slots[i]);
    arena().slots_total += kSlotsPerGroup;
    return true;
}

void diagnostic_step() {
    arena().diag_direction = arena().diag_direction == Direction::High ? Direction::Low : Direction::High;
    heap_check();
    for (int i = 0; i < arena().area_count; ++i) compact_area(i, arena().diag_direction);
    heap_check();
}

bool add_area(uint32_t first, uint32_t paras, uint16_t flag) {
    if (arena().area_count >= kMaxAreas) return false;
    Area& a = arena().areas[arena().area_count];
    a = Area{};
    a.first = first;
    a.size = paras;
    a.flags = flag & 1;
    a.free_top = first;
    write_free(first, paras);
    list_push(a, first);
    a.largest = paras;
    ++arena().area_count;
    ++arena().counters[kAreas];
    arena().counters[kBytesManaged] += paras * 16;
    return true;
}

bool owner_left_out(uint16_t owner) { return owner == 0 || owner == 5 || owner == 8 || owner == 27; }

}  // namespace

// ---------------------------------------------------------------------------

bool memory_init(std::size_t arena_bytes, uint32_t max_area_paragraphs) {
    if (arena().base) return false;
    // Paragraph numbers and slot offsets are 32-bit.
    arena_bytes = std::min<std::size_t>(arena_bytes, std::size_t{0xFFFFFFF0u});
    arena_bytes &= ~std::size_t{15};
    if (arena_bytes <= std::size_t{kFirstAreaParagraph} * 16 + kMinimumHeapBytes) return false;
    void* region = platform::acquire_memory(arena_bytes);
    if (!region) return false;
    arena() = Arena{};
    ++g_generation;
    arena().base = static_cast<uint8_t*>(region);
    arena().region_bytes = arena_bytes;
    arena().region_paras = static_cast<uint32_t>(arena_bytes / 16);
    std::memset(arena().base, 0, 16);  // the guard area
    auto* slots = reinterpret_cast<void**>(arena().base + 16);
    for (uint32_t i = kSlotsPerGroup; i-- > 0;) push_slot(&slots[i]);
    arena().slots_total = kSlotsPerGroup;

    max_area_paragraphs = std::clamp<uint32_t>(max_area_paragraphs, 16, kMaxAreaParagraphs) & ~1u;
    uint32_t p = kFirstAreaParagraph;
    while (arena().region_paras - p > 10 && arena().area_count < kMaxAreas) {
        uint32_t n = std::min(arena().region_paras - p, max_area_paragraphs) & ~1u;
        add_area(p, n, 0);
        p += n;
    }
    if (arena().counters[kBytesManaged] <= kMinimumHeapBytes) {
        memory_shutdown();
        return false;
    }
    return true;
}

void memory_shutdown() {
    if (arena().base) platform::release_memory(arena().base, arena().region_bytes);
    arena() = Arena{};
    ++detail::g_allocation_epoch;
}

void make_current(State* s) { detail::g_state = s; }

State::~State() {
    if (arena.base) platform::release_memory(arena.base, arena.region_bytes);
}

bool memory_ready() { return arena().base != nullptr; }

uint32_t memory_generation() { return g_generation; }

uint32_t handle_offset(Handle h) {
    return h ? static_cast<uint32_t>(reinterpret_cast<uint8_t*>(h) - arena().base) : 0;
}

Handle handle_at(uint32_t offset) { return offset ? reinterpret_cast<Handle>(arena().base + offset) : nullptr; }

Handle handle_alloc(uint32_t size, uint16_t flags) {
    ++detail::g_allocation_epoch;
    if (!arena().base) return nullptr;
    if (arena().diagnostic) diagnostic_step();
    if (size > kLargestRequest) return nullptr;
    flags = (flags & (kOwnerMask | kLocked | kTemporary)) | kAllocated;
    uint32_t need = paras_for(size);
    for (;;) {
        if (!ensure_spare_slot()) return nullptr;
        Place pl = search(need, flags & kLocked);
        if (!pl) pl = search_compacting(need, flags & kLocked);
        if (pl) {
            uint32_t b = carve(pl.area, pl.para, need, flags);
            return attach_slot(b);
        }
        if (!purge_for(uint64_t{need} * 16)) return nullptr;
    }
}

Handle handle_alloc_or_fail(uint32_t size, uint16_t flags) {
    Handle h = handle_alloc(size, flags);
    if (!h) platform::raise(err::INSUFFICIENT_MEMORY);
    return h;
}

void handle_free(Handle h) {
    uint32_t p = block_of(h);
    release_block(p);
    push_slot(h);
    ++arena().counters[kFrees];
}

bool handle_resize(Handle h, uint32_t size) {
    ++detail::g_allocation_epoch;
    if (arena().diagnostic) diagnostic_step();
    uint32_t p = block_of(h);
    if (size > kLargestRequest) return false;
    const uint32_t need = paras_for(size);
    const uint32_t old = hdr(p)->size;
    if (need == old) return true;
    Area& a = arena().areas[hdr(p)->area];
    if (need < old) {
        if (need + 2 >= old) return true;
        uint16_t flags = hdr(p)->flags;
        write_header(p, need, flags);
        a.allocated -= old - need;
        arena().counters[kBytesAllocated] -= (old - need) * 16;
        uint32_t cut = p + need, cut_size = old - need;
        uint32_t n = p + old;
        if (n < a.end()) {
            if (!header_valid(n)) platform::raise(err::USE_TRANSGRESSED_HANDLE);
            if (hdr(n)->flags == 0) {
                list_unlink(a, n);
                cut_size += hdr(n)->size;
            }
        }
        write_free(cut, cut_size);
        list_push(a, cut);
        return true;
    }
    if (hdr(p)->flags & kLocked) platform::raise(err::FEATURE_NOT_AVAILABLE);
    const uint32_t more = need - old;

    // The following block is free and large enough: grow in place.
    uint32_t n = p + old;
    if (n < a.end()) {
        if (!header_valid(n)) platform::raise(err::USE_TRANSGRESSED_HANDLE);
        uint32_t ns = hdr(n)->size;
        if (hdr(n)->flags == 0 && ns >= more) {
            uint32_t grown = need;
            if (ns - more <= 2) {
                list_unlink(a, n);
                grown = old + ns;
            } else {
                list_replace(a, n, n + more, ns - more);
            }
            write_header(p, grown, hdr(p)->flags);
            a.allocated += grown - old;
            arena().counters[kBytesAllocated] += (grown - old) * 16;
            return true;
        }
    }
    // The preceding block is free and large enough: grow downward.
    if (p > a.first) {
        uint32_t ps = trailer_at_end(p);
        if (ps < 2 || ps > p - a.first) platform::raise(err::USE_TRANSGRESSED_HANDLE);
        uint32_t q = p - ps;
        if (!header_valid(q) || hdr(q)->size != ps) platform::raise(err::USE_TRANSGRESSED_HANDLE);
        if (hdr(q)->flags == 0 && ps >= more) {
            uint32_t start, grown;
            if (ps - more <= 2) {
                list_unlink(a, q);
                start = q;
                grown = old + ps;
            } else {
                shrink_free(a, q, ps - more);
                start = q + ps - more;
                grown = need;
            }
            std::memmove(addr(start), addr(p), std::size_t{old} * 16);
            write_header(start, grown, hdr(start)->flags);
            *h = data_of(start);
            a.allocated += grown - old;
            arena().counters[kBytesAllocated] += (grown - old) * 16;
            arena().moved_since_notice = true;
            notify_moved();
            return true;
        }
    }
    // Elsewhere: a new block, the data copied over.
    uint16_t flags = hdr(p)->flags;
    Place pl;
    for (;;) {
        pl = search(need, false);
        if (!pl) pl = search_compacting(need, false);
        if (pl) break;
        if (!purge_for(uint64_t{need} * 16)) return false;
    }
    p = block_of(h);  // a compaction may have moved it
    uint32_t b = carve(pl.area, pl.para, need, flags);
    hdr(b)->age = hdr(p)->age;
    hdr(b)->link = slot_offset(h);
    std::memcpy(data_of(b), data_of(p), std::size_t{hdr(p)->size} * 16 - kBlockOverhead);
    release_block(p);
    *h = data_of(b);
    arena().moved_since_notice = true;
    notify_moved();
    return true;
}

void handle_resize_or_fail(Handle h, uint32_t size) {
    if (!handle_resize(h, size)) platform::raise(err::INSUFFICIENT_MEMORY);
}

void* handle_deref(Handle h) {
    uint32_t p = block_of(h);
    Arena& ar = arena();
    ++ar.counters[kDerefs];
    uint8_t* block = ar.base + std::size_t{p} * 16;
    reinterpret_cast<Header*>(block)->age = 0;
    return block + sizeof(Header);
}

// The lock is a flag, not a count: one handle_unlock undoes several locks.
void* handle_lock(Handle h) {
    uint32_t p = block_of(h);
    hdr(p)->flags |= kLocked;
    return data_of(p);
}

void handle_unlock(Handle h) { hdr(block_of(h))->flags &= ~kLocked; }

uint16_t handle_flags(Handle h) { return hdr(block_of(h))->flags; }

void handle_set_flags(Handle h, uint16_t flags) {
    // Replaces the whole set, so a call without kLocked unlocks the block.
    hdr(block_of(h))->flags = (flags & (kOwnerMask | kLocked | kTemporary)) | kAllocated;
}

// The usable size, which rounding and carving can make larger than the size requested.
uint32_t handle_size(Handle h) { return hdr(block_of(h))->size * 16 - kBlockOverhead; }

bool handle_age(Handle h) {
    Header* hd = hdr(block_of(h));
    if (hd->age < 255) ++hd->age;
    if (!arena().in_pass) return false;
    ++arena().pass_visits;
    arena().pass_highest = std::max(arena().pass_highest, hd->age);
    if (hd->age >= arena().threshold && arena().bytes_to_free > 0) {
        arena().bytes_to_free -= std::min<uint64_t>(arena().bytes_to_free, uint64_t{hd->size} * 16);
        ++arena().pass_offers;
        return true;
    }
    return false;
}

// Counts cached blocks as available, since a purge can free them. The first two tests only compare
// totals; if they fail, a trial allocation decides, which may compact and purge.
bool memory_available(uint32_t n) {
    ++detail::g_allocation_epoch;
    uint64_t r = uint64_t{n} + kReserveBytes;
    uint64_t pool = pool_bytes();
    if (r < pool) return true;
    if (uint64_t{memory_stat(13)} + pool > r) return true;
    if (r > kLargestRequest) return false;
    Handle h = handle_alloc(static_cast<uint32_t>(r), 0);
    if (!h) return false;
    handle_free(h);
    return true;
}

uint32_t memory_stat(int query) {
    if (!arena().base) return 0;
    if (query >= 0 && query < kCounterCount) return arena().counters[query];
    switch (query) {
    case 11:
        return arena().counters[kAllocations] - arena().counters[kFrees];
    case 12:
        return arena().slots_total - (arena().counters[kAllocations] - arena().counters[kFrees]);
    case 13: {
        uint64_t total = 0;
        for (int i = 0; i < arena().area_count; ++i) {
            const Area& a = arena().areas[i];
            uint64_t free_bytes = uint64_t{a.size - a.allocated} * 16;
            if (a.size && free_bytes > 32) total += free_bytes - 32;
        }
        return static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
    }
    case 14: {
        uint32_t largest = 0;
        for (int i = 0; i < arena().area_count; ++i) {
            Area& a = arena().areas[i];
            a.largest = 0;
            for (uint32_t p = a.free_head; p; p = free_next(p)) {
                if (!header_valid(p) || hdr(p)->flags != 0) platform::raise(err::USE_TRANSGRESSED_HANDLE);
                a.largest = std::max(a.largest, hdr(p)->size);
            }
            largest = std::max(largest, a.largest);
        }
        if (largest == 0) return 0;
        return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{largest} * 16 - 32, kLargestRequest));
    }
    case 15: {
        purge_pass(0, UINT64_MAX);
        uint64_t best = 0;
        for (int i = 0; i < arena().area_count; ++i) {
            compact_area(i, Direction::Low);
            const Area& a = arena().areas[i];
            if (a.allocated > 0) best = std::max<uint64_t>(best, uint64_t{a.end() - a.free_top} * 16);
        }
        return static_cast<uint32_t>(std::min<uint64_t>(best, UINT32_MAX));
    }
    case 16: {
        uint64_t left_out = 0;
        for (int i = 0; i < arena().area_count; ++i) {
            const Area& a = arena().areas[i];
            for (uint32_t p = a.first; p < a.end();) {
                uint32_t s = block_size_up(a, p);
                uint16_t f = hdr(p)->flags;
                if (f != 0 && owner_left_out(f & kOwnerMask)) left_out += uint64_t{s} * 16;
                p += s;
            }
        }
        return arena().counters[kBytesAllocated] - static_cast<uint32_t>(left_out);
    }
    default:
        return 0;
    }
}

uint64_t purgeable_bytes() { return arena().base ? pool_bytes() : 0; }

void purge_all_and_compact() {
    if (!arena().base) return;
    purge_pass(0, UINT64_MAX);
    for (int i = 0; i < arena().area_count; ++i) compact_area(i, Direction::High);
}

void free_temporary_blocks() {
    for (int i = 0; i < arena().area_count; ++i) {
        const Area& a = arena().areas[i];
        for (uint32_t p = a.first; p < a.end();) {
            uint32_t s = block_size_up(a, p);
            if ((hdr(p)->flags & (kAllocated | kTemporary)) == (kAllocated | kTemporary)) {
                Handle h = reinterpret_cast<Handle>(arena().base + hdr(p)->link);
                handle_free(h);
                uint32_t covering = a.free_head;  // the merged block was pushed at the head
                p = covering + hdr(covering)->size;
                continue;
            }
            p += s;
        }
    }
}

namespace {
// The tree holds exactly the list's blocks of 4 paragraphs or more, in list
// order, with its links, priorities and largest sizes in order; error 11
// otherwise. The list itself has been checked.
void check_tree(const Area& a, uint32_t listed_blocks) {
    // An in-order walk crosses each link at most twice; more steps mean a cycle.
    uint64_t budget = uint64_t{listed_blocks} * 4 + 4;
    auto step = [&](uint32_t p) {
        if (budget-- == 0 || (p && (p < a.first || p >= a.end() || hdr(p)->flags != 0)))
            platform::raise(err::AREA_CANNOT_CONTAIN_HANDLE);
        return p;
    };
    uint32_t x = step(a.tree_root);
    if (x && node(x).parent != 0) platform::raise(err::AREA_CANNOT_CONTAIN_HANDLE);
    if (x)
        while (node(x).left) x = step(node(x).left);
    if (x != a.tree_first) platform::raise(err::AREA_CANNOT_CONTAIN_HANDLE);
    for (uint32_t p = a.free_head; p; p = free_next(p)) {
        if (size_of(p) < kTreeMinimum) continue;
        if (x != p) platform::raise(err::AREA_CANNOT_CONTAIN_HANDLE);
        const Node& n = node(p);
        uint32_t largest = size_of(p);
        for (uint32_t c : {n.left, n.right}) {
            if (!c) continue;
            if (step(c) != c || node(c).parent != p || node(c).priority > n.priority)
                platform::raise(err::AREA_CANNOT_CONTAIN_HANDLE);
            largest = std::max(largest, node(c).largest);
        }
        if (n.largest != largest) platform::raise(err::AREA_CANNOT_CONTAIN_HANDLE);
        // The next node in order: the leftmost of the right subtree, or the
        // first ancestor reached from its left.
        if (n.right) {
            x = n.right;
            while (node(x).left) x = step(node(x).left);
        } else {
            uint32_t c = p;
            x = step(n.parent);
            while (x && node(x).right == c) {
                c = x;
                x = step(node(x).parent);
            }
        }
    }
    if (x != 0) platform::raise(err::AREA_CANNOT_CONTAIN_HANDLE);
}
}  // namespace

void heap_check() {
    for (int i = 0; i < arena().area_count; ++i) {
        const Area& a = arena().areas[i];
        uint64_t allocated = 0, free_total = 0;
        uint32_t free_blocks = 0;
        for (uint32_t p = a.first; p < a.end();) {
            uint32_t s = block_size_up(a, p);
            if (hdr(p)->flags != 0) {
                verify_allocated(i, p);
                allocated += s;
            } else {
                free_total += s;
                ++free_blocks;
            }
            p += s;
        }
        if (allocated != a.allocated || allocated + free_total != a.size) platform::raise(err::AREA_SIZE_EXCEEDED);
        uint64_t listed = 0;
        uint32_t prev = 0, count = 0;
        for (uint32_t p = a.free_head; p; prev = p, p = free_next(p)) {
            if (++count > free_blocks || p < a.first || p >= a.end())
                platform::raise(err::AREA_CANNOT_CONTAIN_HANDLE);
            if (hdr(p)->link != prev) platform::raise(err::AREA_CANNOT_CONTAIN_HANDLE);
            if (!header_valid(p)) platform::raise(err::TRANSGRESSED_NODE);
            if (hdr(p)->flags != 0) platform::raise(err::AREA_CANNOT_CONTAIN_HANDLE);
            listed += hdr(p)->size;
        }
        if (listed != uint64_t{a.size - a.allocated}) platform::raise(err::AREA_SIZE_EXCEEDED);
        check_tree(a, count);
    }
}

void guard_check() {
    for (int i = 0; i < arena().area_count; ++i) {
        const Area& a = arena().areas[i];
        for (uint32_t p = a.first; p < a.end();) {
            if (!header_valid(p) || hdr(p)->size > a.end() - p) platform::raise(err::TRANSGRESSED_NODE);
            p += hdr(p)->size;
        }
    }
    if (arena().base)
        for (uint32_t i = 0; i < kGuardBytes; ++i)
            if (arena().base[i] != 0) platform::raise(err::INTERNAL_CONSISTENCY);
}

int diagnostic_mode(int mode) {
    if (mode == 0) arena().diagnostic = false;
    else if (mode == 1) arena().diagnostic = true;
    return arena().diagnostic ? 1 : 0;
}

bool move_block_to_area(Handle h, int area) {
    ++detail::g_allocation_epoch;
    uint32_t p = block_of(h);
    if (area < 0 || area >= arena().area_count) return false;
    Header* hd = hdr(p);
    if (hd->flags & kLocked) return false;
    if (hd->area == area) return true;
    uint32_t need = hd->size;
    if (!has_room(arena().areas[area], need)) return false;
    uint32_t f = find_in_area(area, need, false);
    if (!f) {
        compact_area(area, Direction::Low);
        f = find_in_area(area, need, false);
        if (!f) return false;
    }
    hd = hdr(p);
    uint32_t b = carve(area, f, need, hd->flags);
    hdr(b)->age = hd->age;
    hdr(b)->link = slot_offset(h);
    std::memcpy(data_of(b), data_of(p), std::size_t{hd->size} * 16 - kBlockOverhead);
    release_block(p);
    *h = data_of(b);
    ++arena().counters[kAreaMoves];
    arena().moved_since_notice = true;
    notify_moved();
    return true;
}

bool evacuate_area(int area) {
    ++detail::g_allocation_epoch;
    if (area < 0 || area >= arena().area_count) return false;
    std::vector<Handle> movable;
    const Area& a = arena().areas[area];
    for (uint32_t p = a.first; p < a.end();) {
        uint32_t s = block_size_up(a, p);
        uint16_t f = hdr(p)->flags;
        if (f != 0 && !(f & kLocked)) movable.push_back(reinterpret_cast<Handle>(arena().base + hdr(p)->link));
        p += s;
    }
    for (Handle h : movable)
        for (int i = 0; i < arena().area_count; ++i)
            if (i != area && move_block_to_area(h, i)) break;
    ++arena().counters[kEvacuations];
    return arena().areas[area].allocated == 0;
}

int area_count() { return arena().area_count; }

int block_area(Handle h) { return hdr(block_of(h))->area; }

int register_purge_client(PurgeClient client) {
    int id = state().next_id++;
    state().purge_clients.emplace(id, std::move(client));
    return id;
}

void unregister_purge_client(int id) { state().purge_clients.erase(id); }

int register_move_listener(std::function<void()> listener) {
    int id = state().next_id++;
    state().move_listeners.emplace(id, std::move(listener));
    return id;
}

void unregister_move_listener(int id) { state().move_listeners.erase(id); }

}  // namespace tarnic::mem
