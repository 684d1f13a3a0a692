// The segment cache under the file layer: finding or loading the segment
// that covers a position, writing dirty segments back (adjacent ones in one
// call), giving segments up, and the purge pass of the memory manager.
// Used by file_layer.cpp only.
#pragma once
#include <cstdint>

#include "tables/file_table.h"

namespace tarnic::tables::cache {

// The block header of handles.h keeps the purge age in its byte 3, 16
// bytes before the data: the cache reads and resets it without a call.
inline uint8_t& age_of(mem::Handle h) { return static_cast<uint8_t*>(*h)[-13]; }
inline uint8_t* bytes_of(const Segment& s) { return static_cast<uint8_t*>(*s.data); }

// The cached segment covering pos, or nullptr; marks it used.
inline Segment* find(FileControl& f, uint32_t pos) {
    f.used = true;
    if (f.recent < f.segments.size()) {
        Segment& r = f.segments[f.recent];
        if (pos - r.start < r.capacity) {
            age_of(r.data) = 0;
            return &r;
        }
    }
    Segment* first = f.segments.data();
    size_t lo = 0, hi = f.segments.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (first[mid].start <= pos) lo = mid + 1;
        else hi = mid;
    }
    if (lo == 0) return nullptr;
    Segment& s = first[lo - 1];
    if (pos - s.start >= s.capacity) return nullptr;
    f.recent = static_cast<uint32_t>(lo - 1);
    age_of(s.data) = 0;
    return &s;
}

// Makes a new segment covering pos (for an access of `length` bytes from
// it) and reads into it what the file holds there. nullptr with `error`
// set when no memory or the read failed.
Segment* load(FileTable& t, FileControl& f, uint32_t pos, uint32_t length, int& error);

inline Segment* find_or_load(FileTable& t, FileControl& f, uint32_t pos, uint32_t length, int& error) {
    if (Segment* s = find(f, pos)) return s;
    return load(t, f, pos, length, error);
}

// Writes every dirty segment of the file back; 0 or the error number of the
// first write that failed (the segments it covered stay dirty).
int flush(FileTable& t, FileControl& f);
// Frees every segment of the file, unwritten.
void drop(FileTable& t, FileControl& f);

// The memory manager's purge pass over every file.
void purge_visit();
uint32_t pool_bytes();

}  // namespace tarnic::tables::cache
