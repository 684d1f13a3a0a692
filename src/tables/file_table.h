// The file layer's state: the table of 255 file control blocks, each with
// its list of cached segments, and the budget all segments share. A part of
// the tables' state (tables_state.h); file_layer.h is the interface.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "memory/handles.h"
#include "tables/file_layer.h"

namespace tarnic::tables {

constexpr uint32_t kSegmentUnit = 512;        // segments start and end on multiples of it
constexpr uint32_t kLargestSegment = 61440;   // the bulk size, and the ceiling of every segment
constexpr int kSegmentsBeforeCap = 20;        // past this many a file's new segments are capped
constexpr int kCensusInterval = 8;            // new segments between two target censuses
constexpr uint32_t kFileLimit = 0xFFFFFE00;   // no byte of a file lies at or past it

enum : uint8_t {
    kSegmentDirty = 1,
};

// One cached stretch [start, start + capacity) of a file. The bytes live in
// a movable, purgeable block of owner type kOwnerFileCache, reached through
// its handle at every use.
struct Segment {
    mem::Handle data = nullptr;
    uint32_t start = 0;
    uint32_t capacity = 0;
    uint8_t flags = 0;
    uint32_t end() const { return start + capacity; }
};

struct FileControl {
    bool open = false;
    bool buffered = false;
    bool temporary = false;  // deleted from disk when closed
    bool used = false;       // a segment was looked up since the last census
    bool bulk = false;
    bool write_failed = false;  // a write-back under memory pressure failed: the next write raises
    int write_error = 0;        // its error number
    unsigned mode = 0;
    int fd = -1;
    uint32_t size = 0;      // the logical size
    uint32_t position = 0;
    uint64_t device = 0;    // the host file's identity
    uint64_t inode = 0;
    std::string name;       // the full DOS name
    std::vector<Segment> segments;  // sorted by start, never overlapping
    uint32_t recent = 0;            // index of the segment used last
};

struct FileTable {
    FileControl files[kFileSlots];
    int highest = -1;          // the highest file number in use
    uint64_t total = 0;        // bytes held by all segments
    int countdown = kCensusInterval;
    uint32_t target = 0;       // the current target segment size (0: not yet counted)
    mem::Handle reserve = nullptr;  // 512 bytes kept for when nothing else can be had
    uint32_t generation = 0;        // the arena the handles belong to
    std::vector<uint8_t> joined;    // where adjacent dirty segments meet for one write

    FileTable() = default;
    FileTable(const FileTable&) = delete;
    FileTable& operator=(const FileTable&) = delete;
    // Writes back what it can and closes the host files that are still open.
    ~FileTable();
};

}  // namespace tarnic::tables
