// Host file services: the thin layer under the file layer of the tables,
// the low-level file functions and the file commands.
//
// Every function takes DOS names (resolved through paths.h, so existing
// files are found whatever the case of their names) and works on host file
// descriptors. Nothing here raises: a failing call returns -1 or false and
// leaves the system's error number of the failure in last_error(), which
// the caller raises (or not). The numbers are those of the error table:
//     120 "File does not exist."       100 "Too many files open."
//     705 "File access denied."        702 "File is in use by another."
//     121 "File already exists."       114 "Out of disk.  Data may be lost."
//     103 "Illegal seek offset."       104 "File read error."
//     105 "File write error."          111 "Invalid file descriptor."
//     102 "Cannot create file."        112 "File close error."
//     157 "Cannot update file."        153 "Attempt to move file to different device."
//     295 "Invalid path or filename"   907 "Bad drive specifier."
//     410 "Unable to create temporary work file(s)."
// Descriptors are opened close-on-exec (not inherited by RUN).
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnic::platform {

// The operation a failure belongs to; it decides the number of errors that
// have no meaning of their own (an I/O error while reading is 104, while
// writing 105, ...).
enum class FileOp { Open, Create, Read, Write, Seek, Close, Commit, Delete, Rename, Directory };

// The system's error number for a host errno.
int error_for_errno(int host_errno, FileOp op = FileOp::Open);

// The error of the last failing call of this layer (0 after a success of
// a call that can fail).
int last_error();
void set_last_error(int number);

enum class Access { Read, Write, ReadWrite };

// Open flags.
enum : unsigned {
    kOpenCreate = 1,      // create when missing, truncate when present
    kOpenCreateNew = 2,   // create; fail with 121 when the name exists
    kOpenDenyOthers = 4,  // no other process may hold the file open so
                          // (an advisory lock: 702 when another holds it)
    kOpenAppend = 8,      // every write goes to the end
    kOpenMayCreate = 16,  // create when missing, keep the contents when present
    kOpenShareOthers = 32,  // let others open the file too, but none that
                            // wants it alone (a shared advisory lock: 702
                            // while another holds it with kOpenDenyOthers)
};

// Opens a file; returns the descriptor, or -1. A directory cannot be
// opened (705).
int open_file(std::string_view dos_name, Access access, unsigned flags = 0);
// Same for a host path (the executable, spool files).
int open_host_file(const std::string& host_path, Access access, unsigned flags = 0);
bool close_file(int fd);

// Reads up to count bytes; returns the number read (less only at the end
// of the file), or -1.
int64_t read_file(int fd, void* buffer, size_t count);
int64_t read_at(int fd, int64_t pos, void* buffer, size_t count);
// Writes all count bytes; returns count, or -1 (114 when the disk is full).
int64_t write_file(int fd, const void* buffer, size_t count);
int64_t write_at(int fd, int64_t pos, const void* buffer, size_t count);

enum class Whence { Begin, Current, End };
// Moves the position; returns the new position, or -1 (103 for a position
// before the start).
int64_t seek_file(int fd, int64_t offset, Whence whence = Whence::Begin);
int64_t file_size(int fd);  // -1 on failure
bool truncate_file(int fd, int64_t size);
// Writes the host's buffers of the file to the disk (157 on failure).
bool commit_file(int fd);
// A second descriptor of the same open file, or -1.
int duplicate_file(int fd);

bool delete_file(std::string_view dos_name);
// Renames or moves a file or directory; refuses an existing target (121)
// and a move to another file system (153).
bool rename_file(std::string_view from, std::string_view to);
bool file_exists(std::string_view dos_name);       // an entry that is not a directory
bool directory_exists(std::string_view dos_name);

// DOS attribute bits.
enum : uint8_t {
    kAttrReadOnly = 0x01,  // no write permission for the owner
    kAttrHidden = 0x02,    // a name beginning with "."
    kAttrSystem = 0x04,    // not a regular file or directory (devices, sockets...)
    kAttrVolume = 0x08,    // never set
    kAttrDirectory = 0x10,
    kAttrArchive = 0x20,   // every regular file
};

struct FileInfo {
    std::string name;   // the entry's own name, host spelling
    int64_t size = 0;
    std::time_t modified = 0;  // seconds since the epoch (UTC)
    int64_t modified_ns = 0;   // the same time in nanoseconds (sub-second where the file system has it)
    uint8_t attributes = 0;
};
std::optional<FileInfo> file_info(std::string_view dos_name);
int get_attributes(std::string_view dos_name);  // -1 on failure
// Only kAttrReadOnly has a host meaning: it clears or restores write
// permission (owner, and group and others as the umask allows).
bool set_attributes(std::string_view dos_name, uint8_t attributes);

// DOS wildcards: "*" matches any run of characters (dots included), "?"
// exactly one; letters match without regard to case. A pattern ending in
// ".*" also matches a name without a dot ("*.*" matches every name).
bool wildcard_match(std::string_view pattern, std::string_view name);

// Find first/next over a directory: the pattern is a DOS name whose last
// component may hold wildcards ("C:\DATA\*.DBF", "*.*", "cust?.idx").
// Regular files are always listed; directories only with kAttrDirectory in
// the mask, hidden and system entries only with their bits. "." and ".."
// are never listed. Entries come in byte order of their names.
class FileFinder {
public:
    // True when at least one entry matches; current() is then the first.
    bool first(std::string_view dos_pattern, uint8_t attribute_mask = 0);
    bool next();
    const FileInfo& current() const { return entries_[pos_]; }
    // The DOS directory of the pattern as written ("C:\DATA\"), to join
    // with current().name.
    const std::string& directory() const { return dir_; }

private:
    std::vector<FileInfo> entries_;
    size_t pos_ = 0;
    std::string dir_;
};

bool make_directory(std::string_view dos_name);
bool remove_directory(std::string_view dos_name);
// Changes the current directory; a name with a drive makes that drive
// current (as "X:" alone does: it goes to the directory last current on
// X:). The directory left behind is remembered for its drive.
bool change_directory(std::string_view dos_name);

// Free bytes on the drive of a DOS name ("C:" or any file on it); -1 on
// failure.
int64_t disk_free_space(std::string_view dos_name);
// Total bytes of the drive of a DOS name; -1 on failure.
int64_t disk_total_space(std::string_view dos_name);

// A new temporary file: the directory (a DOS name that is empty or ends in
// a separator), eight decimal digits from the system timer and the
// extension: "%s%08ld.TMP". The file is created exclusively, so an
// existing name is never reused; up to 20 names are tried, each with a
// number larger than any this process tried before. On failure fd is -1
// and last_error() is 410.
struct TempFile {
    int fd = -1;
    std::string name;  // the DOS name, as built from dir
};
// `flags` may add kOpenDenyOthers.
TempFile create_temporary(std::string_view dos_dir, std::string_view ext = "TMP", unsigned flags = 0);

// The host file's identity: two names (or descriptors) with the same one
// are the same file.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> file_identity(int fd);
std::optional<FileIdentity> file_identity(std::string_view dos_name);

// Reads a whole file into `out`; false (with last_error()) when it cannot
// be opened or read. `opened`, when given, tells which of the two failed.
bool read_whole_file(std::string_view dos_name, std::string& out, bool* opened = nullptr);
// Same for a host path.
bool read_whole_host_file(const std::string& host_path, std::string& out, bool* opened = nullptr);
// Creates the file (cutting one that exists) and writes all of `bytes`;
// false (with last_error()) when it cannot be created, written or closed.
// A file that was created but not written in full is left as it is.
bool write_whole_file(std::string_view dos_name, std::string_view bytes);

// Descriptors opened here and not yet closed; shutdown writes each back
// (fsync) and closes it. Returns the number closed.
int open_file_count();
int close_all_files();

// The host path of the running executable (from /proc/self/exe).
std::string self_executable();

// Makes at least `wanted` descriptors available to the process when the
// host allows it; returns the number now available.
int raise_file_limit(int wanted);

}  // namespace tarnic::platform
