// The file layer: the one road of table, memo, index and sort work files
// to the disk.
//
// A file is named by its file number, a slot of a fixed table of 255
// (0 to 254). Each open file keeps its logical size (what the system sees,
// written or not) and a current position, and caches its contents in
// segments: movable, purgeable blocks of the handle memory, each covering
// a stretch of the file that starts on a multiple of 512. Segments grow by
// read-ahead doubling under sequential use, adjacent dirty segments are
// written back with one call, and under memory pressure the oldest are
// written back and given up.
//
// Errors are raised by number unless the file was opened with kFileNoRaise:
// then a failing call returns -1 (file_open, file_create, file_temp), or
// 0xFFFFFFFF (file_read, file_read_at), or false (file_flush), or nothing,
// and platform::last_error() holds the number. A bad file number always
// raises ("Invalid file descriptor.", "File not open.").
//
// A file opened exclusively is also locked at the host level for as long as
// it is open: any other open of it through this layer, in another process
// or in this one, gets "File is in use by another."; a file opened without
// kFileExclusive keeps out only those that want it exclusively. Files the
// layer creates are created exclusively.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnic {
struct Module;
}

namespace tarnic::tables {

constexpr int kFileSlots = 255;

// Open mode bits.
enum : unsigned {
    kFileReadOnly = 1,
    kFileWriteOnly = 2,
    kFileExclusive = 4,  // deny every other open, in this process or another
    kFileCreate = 8,     // create (cut an existing file)
    kFileNoRaise = 16,   // return -1 instead of raising
    kFileAboveZero = 32, // take a file number above 0 (0 names no file to programs)
};

// Opens a file by its DOS name; returns the file number.
int file_open(std::string_view name, unsigned mode);
// Creates a file (create and exclusive).
int file_create(std::string_view name, unsigned mode = 0);
// Creates a temporary file in the DOS directory (empty, or ending in a
// separator), named "%s%08ld.TMP"; deleted when it is closed.
int file_temp(std::string_view directory);
// Flushes, closes (deleting a temporary file) and frees the slot. An error
// of the flush is raised once the slot is free.
void file_close(int n);

void file_seek(int n, uint32_t pos);
uint32_t file_tell(int n);
// Reads at the current position; returns the bytes read (fewer at the
// logical end). The position advances.
uint32_t file_read(int n, void* buffer, uint32_t count);
void file_write(int n, const void* buffer, uint32_t count);
uint32_t file_read_at(int n, uint32_t pos, void* buffer, uint32_t count);
void file_write_at(int n, uint32_t pos, const void* buffer, uint32_t count);

// The cached bytes of [pos, pos + count) when the stretch lies inside one
// segment (loaded when needed), else nullptr. Valid until the next call
// that may allocate. Sets the current position to pos.
uint8_t* file_point(int n, uint32_t pos, uint32_t count);
// Marks the segment under the current position dirty after a change made
// through file_point, and extends the logical size to at least
// position + count (a record's length; an index node's 512).
void file_mark_dirty(int n, uint32_t count = 512);

// Writes every dirty segment back. Every failing write raises ("Out of
// disk.  Data may be lost." when the disk is full); what failed stays
// dirty, so a later flush tries it again. False (under kFileNoRaise) when a
// write failed.
bool file_flush(int n);
// Drops every segment of the file, after writing them back when asked.
void file_discard(int n, bool write_back = true);
// Sets the length of the file (the cache is flushed first, or discarded
// for length 0).
void file_truncate(int n, uint32_t size);
// Flushes, then has the host write its own buffers of the file.
void file_commit(int n);

void file_set_buffered(int n, bool on);
// Bulk mode: large segments, and every other segment of the file is the
// first to go under pressure.
void file_set_bulk(int n, bool on);
// The logical size.
uint32_t file_length(int n);
// The full DOS name the file was opened by.
const std::string& file_name(int n);
// File number + 1 of an open file that is the same host file as `name`
// (same device and inode, whatever name it was opened by), else 0.
int file_is_open(std::string_view name);
bool file_in_use(int n);
// Closes every open file (shutdown).
void file_close_all();

// Enters the file layer's purge client and shutdown step into the tables'
// module.
void add_files(Module& m);

}  // namespace tarnic::tables
