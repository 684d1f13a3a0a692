// The file seam: every host file call of the system goes through one
// replaceable object. files.cpp, paths.cpp, printer.cpp and process.cpp
// call the installed FileSystem and never the host directly, so a test can
// install its own (to fail the n-th write with "disk full", say) and see
// what the system makes of it. The tables' file layer sits on the same
// calls.
//
// The calls are the host's own, one virtual call each: a failing call
// returns -1 and leaves the host error in errno, and files.cpp turns that
// into the system's error number. Nothing here resolves DOS names: paths
// are host paths, already resolved.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/files.h"

namespace tarnic::platform {

enum class HostKind : uint8_t { Regular, Directory, Other };

// What the host knows of a file.
struct HostStat {
    HostKind kind = HostKind::Other;
    uint32_t mode = 0;  // the permission bits (07777)
    int64_t size = 0;
    std::time_t modified = 0;  // seconds since the epoch (UTC)
    int64_t modified_ns = 0;   // the same time in nanoseconds, as finely as the file system keeps it
    uint64_t device = 0;
    uint64_t inode = 0;
};

// How open() creates: the access is given on its own.
enum : unsigned {
    kHostCreate = 1,     // create when missing
    kHostExclusive = 2,  // with kHostCreate: fail (EEXIST) when present
    kHostTruncate = 4,   // cut a present file to nothing
    kHostAppend = 8,     // every write goes to the end
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Descriptors; they are never inherited by a command the system runs.
    virtual int open(const std::string& path, Access access, unsigned flags) = 0;
    virtual int close(int fd) = 0;
    // One transfer each, which may move fewer bytes than asked (a read at
    // the end of the file, a write on a full disk); 0 from a read is the
    // end of the file.
    virtual int64_t read(int fd, void* buffer, size_t count) = 0;
    virtual int64_t read_at(int fd, int64_t pos, void* buffer, size_t count) = 0;
    virtual int64_t write(int fd, const void* buffer, size_t count) = 0;
    virtual int64_t write_at(int fd, int64_t pos, const void* buffer, size_t count) = 0;
    virtual int64_t seek(int fd, int64_t offset, Whence whence) = 0;  // the new position
    virtual int truncate(int fd, int64_t size) = 0;
    // Writes the host's buffers of the file to the disk.
    virtual int sync(int fd) = 0;
    virtual int stat(int fd, HostStat& out) = 0;
    // An exclusive advisory lock, or EWOULDBLOCK at once when another
    // holder has one.
    virtual int lock(int fd) = 0;
    // A shared advisory lock, which an exclusive one keeps out and which
    // keeps an exclusive one out (EWOULDBLOCK at once). A file system
    // without locks grants it.
    virtual int lock_shared(int fd) {
        (void)fd;
        return 0;
    }
    virtual int duplicate(int fd) = 0;

    // Names. stat() of a symbolic link describes its target when
    // follow_links is set, the link itself otherwise.
    virtual int stat(const std::string& path, HostStat& out, bool follow_links) = 0;
    // A regular file that this process may run.
    virtual bool executable(const std::string& path) = 0;
    virtual int remove(const std::string& path) = 0;
    // Renames. With `replace` an existing target is replaced in one step;
    // without, it is refused (EEXIST) where the host can tell atomically.
    virtual int rename(const std::string& from, const std::string& to, bool replace) = 0;
    virtual int set_mode(const std::string& path, uint32_t mode) = 0;
    virtual int make_directory(const std::string& path) = 0;
    virtual int remove_directory(const std::string& path) = 0;
    // The names in a directory, without "." and "..", in the host's order.
    virtual int list_directory(const std::string& path, std::vector<std::string>& names) = 0;
    virtual int change_directory(const std::string& path) = 0;
    virtual int current_directory(std::string& out) = 0;
    // The free (for this process) and total bytes of the file system
    // holding path.
    virtual int space(const std::string& path, int64_t& free_bytes, int64_t& total_bytes) = 0;
};

// The host's own, over POSIX.
FileSystem& host_file_system();

// The one in use.
FileSystem& file_system();

// Puts fs in use (nullptr: the host's) and returns the one it replaces.
FileSystem* install_file_system(FileSystem* fs);

// Puts fs in use for its lifetime, then the one that was in use before.
class FileSystemScope {
public:
    explicit FileSystemScope(FileSystem& fs) : previous_(install_file_system(&fs)) {}
    ~FileSystemScope() { install_file_system(previous_); }
    FileSystemScope(const FileSystemScope&) = delete;
    FileSystemScope& operator=(const FileSystemScope&) = delete;

private:
    FileSystem* previous_;
};

}  // namespace tarnic::platform
