// The external sort: one engine that orders every large set of fixed-size
// entries (the records of SORT, the key entries of an index build, the
// memo references of PACK MEMO, the rows of SQL ordering).
//
// The caller fills a SortDescriptor and calls sort_entries(). Entries come
// one at a time from the producer and leave one at a time, in ascending
// order of the key stretch compared as unsigned bytes, through the
// consumer. As many as fit in memory are sorted at once by a stable
// byte-wise radix sort; when more come, sorted runs are spilled to up to
// seven work files and merged polyphase, six ways at a time.
//
// Memory: the entries live in slots (4 bytes of link, then the entry) in at
// most 20 locked temporary blocks of the handle memory, sized from the
// free memory and the file cache at the start. They stay locked until the
// engine returns, so a pointer the engine hands out stays valid across
// whatever the producer and consumer allocate.
//
// Work files: temporary files of the file layer in the SORTWORK directory,
// in bulk mode, created on the first spilled run. A run is a 4-byte entry
// count (little-endian) followed by that many entries. The work files are
// closed (and so deleted) and the blocks freed on every way out: the end,
// ESC, and any error raised inside the sort, producer and consumer
// included, which is then raised again.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "memory/handles.h"

namespace tarnic::tables {

constexpr int kSortBlocks = 20;   // memory blocks a sort holds at most
constexpr int kSortFiles = 7;     // work files: six inputs and one output

struct SortDescriptor {
    // Fills the entry-sized slot and returns 0, or returns non-zero when
    // there are no more entries (the slot is then left as it was).
    std::function<int(SortDescriptor&, uint8_t* slot)> producer;
    // Receives the next entry in sorted order (valid during the call).
    std::function<void(SortDescriptor&, const uint8_t* entry)> consumer;
    // For the caller's own use: its source and target files, and a flag.
    int source_file = -1, target_file = -1;
    uint32_t flag = 0;
    // The stretch of each entry that is compared.
    uint32_t key_offset = 0, key_length = 0;
    // Bytes of one entry; the engine rounds it up to a multiple of 4.
    uint32_t entry_size = 0;
    // How many entries the producer is expected to give (normally the
    // record count). 0: nothing is sorted and neither callback is called.
    // More than expected are sorted all the same; the count only plans the
    // memory loads.
    uint32_t expected = 0;
    // Set by the engine when ESC stopped the sort.
    bool escaped = false;

    // Working fields of the engine: the memory blocks it holds.
    mem::Handle blocks[kSortBlocks] = {};
    int block_count = 0;
};

// Sorts everything the producer delivers and hands it to the consumer.
// Returns true when the consumer has had every entry, false when ESC (with
// SET ESCAPE ON) stopped the sort; errors are raised.
bool sort_entries(SortDescriptor& d);

// What the engine keeps while sorts run: the descriptors of the sorts in
// progress (a producer may start another sort), so that the blocks they
// hold are freed before an error report frees the temporary blocks.
struct SortState {
    std::vector<SortDescriptor*> active;
};

// Frees the blocks of every sort in progress (an error is being reported).
void release_sort_blocks();

}  // namespace tarnic::tables
