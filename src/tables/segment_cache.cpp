#include "tables/segment_cache.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "language/error_numbers.h"
#include "platform/files.h"
#include "tables/tables_state.h"

namespace tarnic::tables::cache {

namespace {

constexpr uint32_t kJoinLimit = 4 * kLargestSegment;  // bytes one joined write may hold

uint32_t round_down(uint64_t n) { return static_cast<uint32_t>(n / kSegmentUnit * kSegmentUnit); }

// Handles of an arena that has ended are dead numbers: forget them.
void check_generation(FileTable& t) {
    if (t.generation == mem::memory_generation()) return;
    for (int i = 0; i <= t.highest; ++i) {
        t.files[i].segments.clear();
        t.files[i].recent = 0;
    }
    t.total = 0;
    t.reserve = nullptr;
    t.generation = mem::memory_generation();
}

// The target segment size: the memory the cache may have, shared by the
// files in use since the last census (a file that is not in bulk mode
// counts for five).
void census(FileTable& t) {
    t.countdown = kCensusInterval;
    uint64_t files = 0;
    bool any_normal = false;
    for (int i = 0; i <= t.highest; ++i) {
        FileControl& f = t.files[i];
        if (!f.open || !f.used) continue;
        f.used = false;
        ++files;
        if (!f.bulk) any_normal = true;
    }
    if (any_normal) files += 4;
    files = std::max<uint64_t>(files, 1);
    uint64_t room = uint64_t{mem::memory_stat(13)} + t.total;
    room = room > 2000 ? room - 2000 : 0;
    t.target = round_down(std::clamp<uint64_t>(room / files, kSegmentUnit, kLargestSegment));
    if (!t.reserve) t.reserve = mem::handle_alloc(kSegmentUnit, mem::kOwnerFileCache);
}

// Writes segments [i, j) of the file, adjacent and dirty, with one call.
int write_run(FileTable& t, FileControl& f, size_t i, size_t j) {
    const uint32_t start = f.segments[i].start;
    const uint32_t end = std::min(f.segments[j - 1].end(), f.size);
    if (end > start) {
        const uint32_t count = end - start;
        const void* bytes;
        if (j == i + 1) {
            bytes = bytes_of(f.segments[i]);
        } else {
            t.joined.resize(count);
            for (size_t k = i; k < j; ++k) {
                const Segment& s = f.segments[k];
                if (s.start >= end) break;
                std::memcpy(t.joined.data() + (s.start - start), bytes_of(s), std::min(s.end(), end) - s.start);
            }
            bytes = t.joined.data();
        }
        if (platform::write_at(f.fd, start, bytes, count) < 0) {
            int e = platform::last_error();
            return e ? e : err::FILE_WRITE_ERROR;
        }
    }
    for (size_t k = i; k < j; ++k) f.segments[k].flags &= static_cast<uint8_t>(~kSegmentDirty);
    return 0;
}

}  // namespace

Segment* load(FileTable& t, FileControl& f, uint32_t pos, uint32_t length, int& error) {
    if (!mem::memory_ready()) {
        error = err::NO_MEMORY_FOR_BUFFER;
        return nullptr;
    }
    check_generation(t);
    f.used = true;
    // First, as the census may allocate the reserve block and so run a
    // purge pass, which changes the segment lists.
    if (--t.countdown <= 0 || t.target == 0) census(t);
    std::vector<Segment>& list = f.segments;
    try {
        if (list.size() == list.capacity()) list.reserve(std::max<size_t>(16, list.capacity() * 2));
    } catch (const std::bad_alloc&) {
        error = err::NO_MEMORY_FOR_FILE_MAP;
        return nullptr;
    }
    auto upper = [&](uint32_t p) {
        return static_cast<size_t>(std::upper_bound(list.begin(), list.end(), p,
                                                    [](uint32_t v, const Segment& s) { return v < s.start; }) -
                                   list.begin());
    };
    size_t at = upper(pos);
    const Segment* below = at > 0 ? &list[at - 1] : nullptr;
    const Segment* above = at < list.size() ? &list[at] : nullptr;

    uint32_t start = pos / kSegmentUnit * kSegmentUnit;
    uint64_t reach = uint64_t{pos} + std::max<uint32_t>(length, 1);
    uint64_t wanted = (reach - start + kSegmentUnit - 1) / kSegmentUnit * kSegmentUnit;
    const uint64_t needed = wanted;
    if (f.bulk) {
        for (Segment& s : list) age_of(s.data) = 255;
        wanted = kLargestSegment;
    } else {
        // Read-ahead: a hot neighbour that this segment continues means a
        // sequential walk; take twice its size.
        if (below && below->end() == start && age_of(below->data) <= 1)
            wanted = std::max<uint64_t>(wanted, uint64_t{below->capacity} * 2);
        if (above && above->start == start + needed && age_of(above->data) <= 1)
            wanted = std::max<uint64_t>(wanted, uint64_t{above->capacity} * 2);
    }
    wanted = std::max<uint64_t>(wanted, t.target);
    // A file of many segments gets smaller ones: at most 1/256 of the
    // memory the cache could have (what is free and what it holds; free
    // memory alone is next to nothing once the cache has filled the arena).
    if (list.size() > static_cast<size_t>(kSegmentsBeforeCap))
        wanted = std::min<uint64_t>(wanted, (mem::memory_stat(13) + t.total) / 256);
    wanted = std::clamp<uint64_t>(round_down(std::min<uint64_t>(wanted, kLargestSegment)), kSegmentUnit,
                                  kLargestSegment);

    // Between the neighbours; a segment that would run into the one above
    // starts lower instead.
    uint64_t low = below ? below->end() : 0;
    uint64_t high = above ? above->start : kFileLimit;
    uint64_t first = start;
    if (first + wanted > high) first = std::max<uint64_t>(low, high > wanted ? high - wanted : 0);
    wanted = std::min<uint64_t>(wanted, high - first);

    // The allocation may run a purge pass, which removes segments (never
    // adds any): the stretch chosen stays free.
    uint32_t capacity = static_cast<uint32_t>(wanted);
    mem::Handle h = mem::handle_alloc(capacity, mem::kOwnerFileCache);
    if (!h && capacity > kSegmentUnit) {
        first = start;
        capacity = kSegmentUnit;
        h = mem::handle_alloc(capacity, mem::kOwnerFileCache);
    }
    if (!h && t.reserve) {
        first = start;
        capacity = kSegmentUnit;
        h = std::exchange(t.reserve, nullptr);
    }
    if (!h) {
        error = err::NO_MEMORY_FOR_BUFFER;
        return nullptr;
    }
    Segment s;
    s.data = h;
    s.start = static_cast<uint32_t>(first);
    s.capacity = capacity;
    uint8_t* bytes = bytes_of(s);
    uint32_t held = f.size > s.start ? std::min(f.size - s.start, capacity) : 0;
    int64_t got = held ? platform::read_at(f.fd, s.start, bytes, held) : 0;
    if (got < 0) {
        error = platform::last_error() ? platform::last_error() : err::FILE_READ_ERROR;
        mem::handle_free(h);
        return nullptr;
    }
    std::memset(bytes + got, 0, capacity - static_cast<uint32_t>(got));
    age_of(h) = 0;
    at = upper(s.start);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), s);
    f.recent = static_cast<uint32_t>(at);
    t.total += capacity;
    return &list[at];
}

int flush(FileTable& t, FileControl& f) {
    std::vector<Segment>& list = f.segments;
    size_t i = 0;
    while (i < list.size()) {
        if (!(list[i].flags & kSegmentDirty)) {
            ++i;
            continue;
        }
        size_t j = i + 1;
        uint64_t bytes = list[i].capacity;
        while (j < list.size() && (list[j].flags & kSegmentDirty) && list[j].start == list[j - 1].end() &&
               bytes + list[j].capacity <= kJoinLimit)
            bytes += list[j++].capacity;
        if (int e = write_run(t, f, i, j)) return e;
        i = j;
    }
    return 0;
}

void drop(FileTable& t, FileControl& f) {
    if (t.generation == mem::memory_generation() && mem::memory_ready()) {
        for (Segment& s : f.segments) {
            mem::handle_free(s.data);
            t.total -= s.capacity;
        }
    }
    f.segments.clear();
    f.recent = 0;
}

void purge_visit() {
    TablesState* ts = current_tables_state();
    if (!ts) return;
    FileTable& t = ts->files;
    if (t.generation != mem::memory_generation()) return;
    for (int n = 0; n <= t.highest; ++n) {
        FileControl& f = t.files[n];
        if (!f.open) continue;
        std::vector<Segment>& list = f.segments;
        size_t kept = 0;
        uint32_t recent = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            bool give_up = mem::handle_age(list[i].data);
            if (give_up && (list[i].flags & kSegmentDirty)) {
                if (int e = write_run(t, f, i, i + 1)) {
                    // Kept, dirty: the next write of the file reports it
                    // and the next flush tries again.
                    f.write_failed = true;
                    f.write_error = e;
                    give_up = false;
                }
            }
            if (give_up) {
                mem::handle_free(list[i].data);
                t.total -= list[i].capacity;
                continue;
            }
            if (i == f.recent) recent = static_cast<uint32_t>(kept);
            list[kept++] = list[i];
        }
        list.resize(kept);
        f.recent = recent;
    }
}

uint32_t pool_bytes() {
    TablesState* ts = current_tables_state();
    if (!ts || ts->files.generation != mem::memory_generation()) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(ts->files.total, UINT32_MAX));
}

}  // namespace tarnic::tables::cache
