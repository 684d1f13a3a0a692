/*
 * Gives numbered file slots a positioned read and write interface over host files, with contents
 * cached in segments. A call turns its number into a FileControl through control(), then
 * read_bytes or write_bytes copies piece by piece between the caller's buffer and the cache, or
 * goes straight to the descriptor when the file is unbuffered. Dirty segments reach the host
 * through flush_cache, which has to run before drop_cache wherever the contents are still wanted.
 * A write-back that failed under memory pressure waits in write_failed and write_error until a
 * later call reports or clears it.
 */
#include "tables/file_layer.h"

#include <algorithm>
#include <cstring>

#include "language/errors.h"
#include "language/module.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "tables/segment_cache.h"
#include "tables/tables_state.h"

namespace tarnic::tables {

namespace {

FileTable& table() { return tables_state().files; }

// The reference points into the fixed slot array, so it outlives a close, but close_slot resets
// what it refers to.
FileControl& control(int n) {
    if (n < 0 || n >= kFileSlots) raise_error(err::INVALID_FILE_DESCRIPTOR);
    FileControl& f = table().files[n];
    if (!f.open) raise_error(err::FILE_NOT_OPEN);
    return f;
}

// Raises `number`, or under kFileNoRaise leaves it in last_error().
void fail(unsigned mode, int number) {
    // Under kFileNoRaise control comes back, so a caller must follow with its own failure return.
    if (mode & kFileNoRaise) {
        platform::set_last_error(number);
        return;
    }
    raise_error(number);
}

// Keeps a failure from being reported as 0, which callers take for success, when the host left no
// number.
int last_error_or(int number) {
    int e = platform::last_error();
    return e ? e : number;
}

// The cache's handles are usable (the arena they came from still lives).
bool cache_live(const FileTable& t) { return mem::memory_ready() && t.generation == mem::memory_generation(); }

int flush_cache(FileTable& t, FileControl& f) {
    // Handles of an arena that is gone must not be followed, so nothing is written and
    // write_failed stays as it was.
    if (!cache_live(t)) return 0;
    int e = cache::flush(t, f);
    if (!e) f.write_failed = false;
    return e;
}

void drop_cache(FileTable& t, FileControl& f) { cache::drop(t, f); }

// The slot is only found, not reserved: it counts as free until install sets open.
int free_slot(const FileTable& t, unsigned mode = 0) {
    for (int n = mode & kFileAboveZero ? 1 : 0; n < kFileSlots; ++n)
        if (!t.files[n].open) return n;
    return -1;
}

// Skips gaps as it goes down: with 0, 3 and 7 open, closing 7 gives 3; with none open it ends at
// -1.
void note_highest(FileTable& t) {
    while (t.highest >= 0 && !t.files[t.highest].open) --t.highest;
}

// Takes slot n for the open descriptor fd; -1 (fd closed) when the file
// cannot be used.
int install(FileTable& t, int n, int fd, std::string name, unsigned mode, bool temporary) {
    int64_t size = platform::file_size(fd);
    auto identity = platform::file_identity(fd);
    if (size < 0 || size > kFileLimit || !identity) {
        // The error is picked up before the close and delete below, which may change last_error().
        int e = size > kFileLimit ? err::CANNOT_OPEN_FILE : last_error_or(err::FILE_READ_ERROR);
        platform::close_file(fd);
        if (temporary) platform::delete_file(name);
        fail(mode, e);
        return -1;
    }
    FileControl& f = t.files[n];
    f = FileControl{};
    f.open = true;
    f.buffered = true;
    f.temporary = temporary;
    f.mode = mode;
    f.fd = fd;
    f.size = static_cast<uint32_t>(size);
    f.device = identity->device;
    f.inode = identity->inode;
    f.name = std::move(name);
    t.highest = std::max(t.highest, n);
    // Wipes an older number, such as the one left by file_open's refused first try.
    platform::set_last_error(0);
    return n;
}

// Closes slot n; the error of its flush or close, or 0.
int close_slot(FileTable& t, FileControl& f) {
    // A temporary file is about to be deleted, so its dirty segments are not written. For others
    // the flush needs both the segments and the descriptor, so it comes first; its error wins over
    // one from the close, and the slot is freed either way.
    int error = f.temporary ? 0 : flush_cache(t, f);
    drop_cache(t, f);
    if (!platform::close_file(f.fd) && !error) error = last_error_or(err::FILE_CLOSE_ERROR);
    if (f.temporary) platform::delete_file(f.name);
    // The reset comes after the last use of fd and name, and before note_highest, which looks at
    // open.
    f = FileControl{};
    note_highest(t);
    return error;
}

// The error of a load that failed: a write-back that failed under the
// same memory pressure comes first, as the cause.
int load_error(FileControl& f, int e) {
    if (!f.write_failed) return e;
    // Cleared here so that the failure is reported once.
    f.write_failed = false;
    return f.write_error;
}

int64_t read_bytes(FileTable& t, FileControl& f, uint32_t pos, void* buffer, uint32_t count) {
    if (!f.buffered) {
        int64_t got = platform::read_at(f.fd, pos, buffer, count);
        if (got < 0) fail(f.mode, last_error_or(err::FILE_READ_ERROR));
        return got;
    }
    // This test also keeps the subtraction below from wrapping. With size 1000, pos 900 and count
    // 200, count becomes 100.
    if (pos >= f.size) return 0;
    count = std::min(count, f.size - pos);
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t left = count;
    while (left) {
        int e = 0;
        // A load may move or purge blocks, so the segment and its bytes are looked up afresh in
        // each round. With a segment [0, 512), pos 500 and 100 bytes left, this round copies 12
        // and the next starts at 512 with 88.
        Segment* s = cache::find_or_load(t, f, pos, left, e);
        if (!s) {
            fail(f.mode, load_error(f, e));
            return -1;
        }
        uint32_t off = pos - s->start;
        uint32_t k = std::min(left, s->capacity - off);
        std::memcpy(out, cache::bytes_of(*s) + off, k);
        out += k;
        pos += k;
        left -= k;
    }
    return count;
}

bool write_bytes(FileTable& t, FileControl& f, uint32_t pos, const void* buffer, uint32_t count) {
    if (f.mode & kFileReadOnly) {
        fail(f.mode, err::READ_ONLY_FILE);
        return false;
    }
    // Added in 64 bits, since 0xFFFFFF00 + 512 would wrap to 0x100 and pass. Past this test, the
    // 32-bit sums below cannot overflow.
    if (uint64_t{pos} + count > kFileLimit) {
        fail(f.mode, err::ILLEGAL_SEEK_OFFSET);
        return false;
    }
    if (!f.buffered) {
        if (platform::write_at(f.fd, pos, buffer, count) < 0) {
            fail(f.mode, last_error_or(err::FILE_WRITE_ERROR));
            return false;
        }
        f.size = std::max(f.size, pos + count);
        return true;
    }
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint32_t left = count;
    while (left) {
        int e = 0;
        Segment* s = cache::find_or_load(t, f, pos, left, e);
        if (!s) {
            fail(f.mode, load_error(f, e));
            return false;
        }
        uint32_t off = pos - s->start;
        uint32_t k = std::min(left, s->capacity - off);
        std::memcpy(cache::bytes_of(*s) + off, in, k);
        // Must be set before the next lookup, which may purge this segment and would lose unmarked
        // changes.
        s->flags |= kSegmentDirty;
        in += k;
        pos += k;
        left -= k;
        // Grows with each piece, so bytes already copied stay inside the logical size if a later
        // piece fails.
        f.size = std::max(f.size, pos);
    }
    // The bytes of this call are already in the cache; the failure reported is the older one.
    // file_write then leaves the position alone, so a repeat covers the same stretch.
    if (f.write_failed) {
        // A write-back under memory pressure failed since the last write.
        f.write_failed = false;
        fail(f.mode, f.write_error);
        return false;
    }
    return true;
}

}  // namespace

FileTable::~FileTable() {
    for (int n = 0; n <= highest; ++n) {
        FileControl& f = files[n];
        if (!f.open) continue;
        // A destructor must not throw, and one failing file must not keep the rest from being
        // closed.
        try {
            close_slot(*this, f);
        } catch (...) {
        }
    }
}

int file_open(std::string_view name, unsigned mode) {
    FileTable& t = table();
    int n = free_slot(t, mode);
    if (n < 0) {
        fail(mode, err::TOO_MANY_FILES);
        return -1;
    }
    platform::Access access = (mode & kFileReadOnly)    ? platform::Access::Read
                              : (mode & kFileWriteOnly) ? platform::Access::Write
                                                        : platform::Access::ReadWrite;
    unsigned flags = 0;
    if (mode & kFileCreate) flags |= platform::kOpenCreate;
    flags |= mode & kFileExclusive ? platform::kOpenDenyOthers : platform::kOpenShareOthers;
    // The cache reads what a write only partly covers: a write-only file is
    // opened for reading too where the host allows it, else unbuffered.
    bool buffered = true;
    int fd = platform::open_file(name, access == platform::Access::Write ? platform::Access::ReadWrite : access, flags);
    // Only a refusal of access leads to a second try; any other error goes to the caller.
    if (fd < 0 && access == platform::Access::Write && platform::last_error() == err::FILE_ACCESS_DENIED) {
        fd = platform::open_file(name, access, flags);
        buffered = false;
    }
    if (fd < 0) {
        fail(mode, last_error_or(err::FILE_IN_USE_BY_ANOTHER));
        return -1;
    }
    int r = install(t, n, fd, platform::full_dos_name(name), mode, false);
    if (r >= 0) t.files[r].buffered = buffered;
    return r;
}

int file_create(std::string_view name, unsigned mode) {
    // Without the two access bits file_open asks for read and write; the remaining mode bits pass
    // through.
    return file_open(name, (mode & ~(kFileReadOnly | kFileWriteOnly)) | kFileCreate | kFileExclusive);
}

int file_temp(std::string_view directory) {
    FileTable& t = table();
    int n = free_slot(t);
    if (n < 0) raise_error(err::TOO_MANY_FILES);
    platform::TempFile temp = platform::create_temporary(directory, "TMP", platform::kOpenDenyOthers);
    if (temp.fd < 0) raise_error(err::TEMPORARY_FILE_FAILED);
    // The mode lacks kFileNoRaise, so a failure in install raises too.
    return install(t, n, temp.fd, platform::full_dos_name(temp.name), kFileCreate | kFileExclusive, true);
}

void file_close(int n) {
    FileControl& f = control(n);
    // Saved first, because close_slot resets the control block.
    unsigned mode = f.mode;
    if (int e = close_slot(table(), f)) fail(mode, e);
}

void file_close_all() {
    FileTable& t = table();
    for (int n = 0; n <= t.highest; ++n)
        if (t.files[n].open) close_slot(t, t.files[n]);
}

// A position past the end is accepted: a buffered read there gives 0 bytes, and a write extends
// the size.
void file_seek(int n, uint32_t pos) { control(n).position = pos; }

uint32_t file_tell(int n) { return control(n).position; }

uint32_t file_read(int n, void* buffer, uint32_t count) {
    FileControl& f = control(n);
    int64_t got = read_bytes(table(), f, f.position, buffer, count);
    if (got < 0) return UINT32_MAX;
    f.position += static_cast<uint32_t>(got);
    return static_cast<uint32_t>(got);
}

void file_write(int n, const void* buffer, uint32_t count) {
    FileControl& f = control(n);
    if (write_bytes(table(), f, f.position, buffer, count)) f.position += count;
}

uint32_t file_read_at(int n, uint32_t pos, void* buffer, uint32_t count) {
    control(n).position = pos;
    return file_read(n, buffer, count);
}

void file_write_at(int n, uint32_t pos, const void* buffer, uint32_t count) {
    control(n).position = pos;
    file_write(n, buffer, count);
}

uint8_t* file_point(int n, uint32_t pos, uint32_t count) {
    FileControl& f = control(n);
    f.position = pos;
    if (!f.buffered) {
        fail(f.mode, err::INVALID_BUFFPOINT_CALL);
        return nullptr;
    }
    // These cases return nullptr without setting an error, unlike a failed load.
    if (count == 0 || count > kLargestSegment || uint64_t{pos} + count > kFileLimit) return nullptr;
    int e = 0;
    Segment* s = cache::find_or_load(table(), f, pos, count, e);
    if (!s) {
        fail(f.mode, load_error(f, e));
        return nullptr;
    }
    // With a segment [0, 512), pos 500 and count 20, the stretch ends at 520 and cannot be given
    // as one pointer.
    if (pos + count > s->end()) return nullptr;
    return cache::bytes_of(*s) + (pos - s->start);
}

void file_mark_dirty(int n, uint32_t count) {
    FileControl& f = control(n);
    // Relies on the position file_point left; a seek, read or write in between could mark another
    // segment.
    Segment* s = f.buffered ? cache::find(f, f.position) : nullptr;
    if (!s) {
        fail(f.mode, err::INVALID_BUFFDIRTY_CALL);
        return;
    }
    s->flags |= kSegmentDirty;
    uint64_t end = std::min<uint64_t>(uint64_t{f.position} + count, kFileLimit);
    f.size = std::max(f.size, static_cast<uint32_t>(end));
}

bool file_flush(int n) {
    FileControl& f = control(n);
    if (int e = flush_cache(table(), f)) {
        fail(f.mode, e);
        return false;
    }
    return true;
}

void file_discard(int n, bool write_back) {
    FileControl& f = control(n);
    FileTable& t = table();
    if (write_back) {
        // When the write-back fails the segments are kept, so their changes can still be flushed
        // later.
        if (int e = flush_cache(t, f)) {
            fail(f.mode, e);
            return;
        }
    }
    drop_cache(t, f);
    f.write_failed = false;
}

void file_truncate(int n, uint32_t size) {
    FileControl& f = control(n);
    FileTable& t = table();
    // Dirty bytes that survive the cut may exist only in the cache, so they are written before the
    // drop. For length 0 nothing survives.
    if (size > 0) {
        if (int e = flush_cache(t, f)) {
            fail(f.mode, e);
            return;
        }
    }
    // Dropped before the cut, so that no old segment can be written back past the new end.
    drop_cache(t, f);
    f.write_failed = false;
    if (!platform::truncate_file(f.fd, size)) {
        fail(f.mode, last_error_or(err::FILE_WRITE_ERROR));
        return;
    }
    f.size = size;
}

void file_commit(int n) {
    FileControl& f = control(n);
    // The host can commit only what it has been given, so the flush comes first.
    if (int e = flush_cache(table(), f)) {
        fail(f.mode, e);
        return;
    }
    if (!platform::commit_file(f.fd)) fail(f.mode, err::CANNOT_UPDATE_FILE);
}

void file_set_buffered(int n, bool on) {
    FileControl& f = control(n);
    if (!on && f.buffered) {
        FileTable& t = table();
        // Direct reads and writes bypass the cache, so its changes must be on the host first; if
        // that fails the file stays buffered.
        if (int e = flush_cache(t, f)) {
            fail(f.mode, e);
            return;
        }
        drop_cache(t, f);
    }
    f.buffered = on;
}

void file_set_bulk(int n, bool on) { control(n).bulk = on; }

uint32_t file_length(int n) { return control(n).size; }

const std::string& file_name(int n) { return control(n).name; }

int file_is_open(std::string_view name) {
    auto id = platform::file_identity(name);
    if (!id) return 0;
    const FileTable& t = table();
    for (int n = 0; n <= t.highest; ++n) {
        const FileControl& f = t.files[n];
        if (f.open && f.device == id->device && f.inode == id->inode) return n + 1;
    }
    return 0;
}

bool file_in_use(int n) { return n >= 0 && n < kFileSlots && table().files[n].open; }

void add_files(Module& m) {
    m.purge_clients.push_back({cache::purge_visit, cache::pool_bytes});
    // Earlier shutdown steps are kept and run first, while the files are still open.
    auto earlier = std::move(m.shutdown);
    m.shutdown = [earlier] {
        if (earlier) earlier();
        if (current_tables_state()) file_close_all();
    };
}

}  // namespace tarnic::tables
