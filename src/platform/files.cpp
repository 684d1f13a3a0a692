/*
 * Performs file operations on DOS names through the installed FileSystem and leaves the outcome as
 * one last-error number in the state. A name becomes a host path in host_of(), the call is made,
 * and a failing errno is turned into the system's number by error_for_errno(), which also looks at
 * the operation tried. Open descriptors are kept in a set in the same state, so that they can be
 * counted and closed together. Both errno and the last error are easily overwritten by a cleanup
 * call, so paths that close a file after a failure save them first.
 */
#include "platform/files.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <set>

#include "language/error_numbers.h"
#include "platform/bytes.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/state.h"

namespace tarnic::platform {

namespace {

// Returns false so that a bool function can record the error and leave in one statement; functions
// with another result type return their own failure value after it.
bool fail(int number) {
    state().last_error = number;
    return false;
}
bool fail_errno(FileOp op) { return fail(error_for_errno(errno, op)); }

// The host path of a DOS name, or the error of an unusable name.
std::optional<std::string> host_of(std::string_view dos_name) {
    // The host calls take C strings and would stop at the zero, so "A", a zero and "B" would reach
    // the file "A".
    if (dos_name.find('\0') != std::string_view::npos) {
        fail(err::INVALID_PATH);
        return std::nullopt;
    }
    auto p = try_resolve_path(dos_name);
    if (!p) fail(err::BAD_DRIVE_SPECIFIER);
    return p;
}

std::string base_name(const std::string& host) {
    size_t s = host.rfind('/');
    return s == std::string::npos ? host : host.substr(s + 1);
}

// "/a/b" gives "/a" and "/a" gives "/", which is where the climb in disk_stats() ends.
std::string parent_of(const std::string& host) {
    size_t s = host.rfind('/');
    if (s == std::string::npos) return ".";
    return s == 0 ? "/" : host.substr(0, s);
}

// The byte is derived from the host's data on each call, nothing is stored: a regular file ".cfg"
// with mode 0444 comes out as archive, read-only and hidden.
uint8_t attributes_of(const std::string& name, const HostStat& st) {
    uint8_t a = 0;
    if (st.kind == HostKind::Directory) a |= kAttrDirectory;
    else if (st.kind == HostKind::Regular) a |= kAttrArchive;
    else a |= kAttrSystem;
    if (!(st.mode & S_IWUSR)) a |= kAttrReadOnly;
    if (!name.empty() && name[0] == '.') a |= kAttrHidden;
    return a;
}

FileInfo info_of(const std::string& name, const HostStat& st) {
    FileInfo fi;
    fi.name = name;
    // The host's size of a directory or device says nothing about its contents, so only regular
    // files report one.
    fi.size = st.kind == HostKind::Regular ? st.size : 0;
    fi.modified = st.modified;
    fi.modified_ns = st.modified_ns;
    fi.attributes = attributes_of(name, st);
    return fi;
}

// Describes a link's target where there is one. When both calls fail, errno is that of the second.
bool stat_follow(const std::string& host, HostStat& st) {
    FileSystem& fs = file_system();
    if (fs.stat(host, st, true) == 0) return true;
    return fs.stat(host, st, false) == 0;  // a dangling link is still an entry
}

bool glob(std::string_view p, std::string_view n) {
    // Iterative matcher with one backtrack point for the last "*".
    size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
    while (ni < n.size()) {
        // A "*" in the pattern is kept out of this branch, or a "*" in the name would use it up as
        // an ordinary character.
        if (pi < p.size() && (p[pi] == '?' || (p[pi] != '*' && upper_ascii(p[pi]) == upper_ascii(n[ni])))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (star != std::string_view::npos) {
            // Lets the last "*" take one more character and tries again behind it. For "A*B" and
            // "ABCB" the "*" first takes nothing and the match stops at "C"; it then takes "B",
            // then "BC", and the final "B" fits.
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // The name is used up here; what is left of the pattern may only have been stars, which match
    // nothing just as well.
    return pi == p.size();
}

}  // namespace

// Errors with a clear meaning map the same way for every operation; the rest depend on op. EIO,
// for instance, becomes FILE_READ_ERROR for a read and FILE_WRITE_ERROR for a write.
int error_for_errno(int host_errno, FileOp op) {
    switch (host_errno) {
    case 0: return 0;
    case ENOENT:
    case ENOTDIR: return err::FILE_DOES_NOT_EXIST;
    case EMFILE:
    case ENFILE: return err::TOO_MANY_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENOTEMPTY: return err::FILE_ACCESS_DENIED;
    case EEXIST: return err::FILE_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return err::OUT_OF_DISK;
    case EBADF: return err::INVALID_FILE_DESCRIPTOR;
    case ESPIPE: return err::ILLEGAL_SEEK_OFFSET;
    case ENAMETOOLONG:
    case ELOOP: return err::INVALID_PATH;
    case EXDEV: return err::MOVE_TO_OTHER_DEVICE;
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK: return err::FILE_IN_USE_BY_ANOTHER;
    case ENOMEM: return err::INSUFFICIENT_MEMORY;
    default: break;
    }
    switch (op) {
    case FileOp::Open: return err::FILE_IN_USE_BY_ANOTHER;
    case FileOp::Create: return err::CANNOT_CREATE_FILE;
    case FileOp::Read: return err::FILE_READ_ERROR;
    case FileOp::Write: return err::FILE_WRITE_ERROR;
    case FileOp::Seek: return err::ILLEGAL_SEEK_OFFSET;
    case FileOp::Close: return err::FILE_CLOSE_ERROR;
    case FileOp::Commit: return err::CANNOT_UPDATE_FILE;
    case FileOp::Delete:
    case FileOp::Rename:
    case FileOp::Directory: return err::FILE_ACCESS_DENIED;
    }
    return err::FILE_IN_USE_BY_ANOTHER;
}

std::set<int>& open_descriptors() { return state().open_descriptors; }

int last_error() { return state().last_error; }
void set_last_error(int number) { state().last_error = number; }

// Works in a fixed order: open, refuse a directory, lock, truncate, record. The descriptor enters
// the set only at the end, so each failure after the open has just the descriptor to close.
int open_host_file(const std::string& host, Access access, unsigned flags) {
    FileSystem& fs = file_system();
    unsigned hflags = 0;
    bool truncate_after_lock = false;
    // kOpenCreateNew wins over kOpenCreate, and such a file needs no truncation because it did not
    // exist before.
    if (flags & kOpenCreateNew) {
        hflags |= kHostCreate | kHostExclusive;
    } else if (flags & kOpenCreate) {
        hflags |= kHostCreate;
        // Truncate only once the file is ours: another holder's data must
        // not be cut by an open that then fails.
        if (flags & (kOpenDenyOthers | kOpenShareOthers)) truncate_after_lock = true;
        else hflags |= kHostTruncate;
    }
    if (flags & kOpenMayCreate) hflags |= kHostCreate;
    if (flags & kOpenAppend) hflags |= kHostAppend;
    // Decides only the wording of a failure: an errno without a number of its own becomes
    // CANNOT_CREATE_FILE here, otherwise FILE_IN_USE_BY_ANOTHER.
    bool creating = flags & (kOpenCreate | kOpenCreateNew | kOpenMayCreate);
    int fd = fs.open(host, access, hflags);
    if (fd < 0) {
        fail_errno(creating ? FileOp::Create : FileOp::Open);
        return -1;
    }
    HostStat st;
    bool known = fs.stat(fd, st) == 0;
    // The host lets a directory be opened for reading, so it has to be recognised and refused
    // after the open.
    if (known && st.kind == HostKind::Directory) {
        fs.close(fd);
        fail(err::FILE_ACCESS_DENIED);
        return -1;
    }
    if (flags & (kOpenDenyOthers | kOpenShareOthers)) {
        if ((flags & kOpenDenyOthers ? fs.lock(fd) : fs.lock_shared(fd)) != 0) {
            // close() may change errno, so the reason is kept before it.
            int e = errno;
            fs.close(fd);
            fail(e == EWOULDBLOCK ? err::FILE_IN_USE_BY_ANOTHER : error_for_errno(e, FileOp::Open));
            return -1;
        }
        // Devices and pipes are left out because ftruncate() rejects them, which would make
        // creating on such a name fail.
        if (truncate_after_lock && known && st.kind == HostKind::Regular && fs.truncate(fd, 0) != 0) {
            int e = errno;
            fs.close(fd);
            fail(error_for_errno(e, FileOp::Create));
            return -1;
        }
    }
    state().last_error = 0;
    open_descriptors().insert(fd);
    return fd;
}

int open_file(std::string_view dos_name, Access access, unsigned flags) {
    auto host = host_of(dos_name);
    if (!host) return -1;
    return open_host_file(*host, access, flags);
}

bool close_file(int fd) {
    // Erased before the close and whatever its outcome: Linux frees the number even when close()
    // reports an error, and the next open may be given it.
    open_descriptors().erase(fd);
    // EINTR counts as closed. A retry could hit a descriptor that has been given the same number
    // since.
    if (file_system().close(fd) != 0 && errno != EINTR) return fail_errno(FileOp::Close);
    state().last_error = 0;
    return true;
}

namespace {

// Reads or writes `count` bytes in full, at the file position (pos < 0)
// or at `pos`, retrying after signals. A read stops early at the end of
// the file; a write that makes no progress means the disk is full.
int64_t transfer(int fd, int64_t pos, char* p, size_t count, bool writing) {
    FileSystem& fs = file_system();
    size_t done = 0;
    // With a count of 0 the loop never runs: the result is 0 and success, without a call to the
    // host.
    while (done < count) {
        int64_t n;
        if (writing) {
            n = pos < 0 ? fs.write(fd, p + done, count - done)
                        : fs.write_at(fd, pos + static_cast<int64_t>(done), p + done, count - done);
        } else {
            // Each round goes on where the last one stopped: after 30 of 80 bytes at position 100,
            // the next asks for 50 bytes at 130.
            n = pos < 0 ? fs.read(fd, p + done, count - done)
                        : fs.read_at(fd, pos + static_cast<int64_t>(done), p + done, count - done);
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            fail_errno(writing ? FileOp::Write : FileOp::Read);
            // An error after a partial transfer also gives -1, so the caller does not learn how
            // many bytes were moved before it.
            return -1;
        }
        if (n == 0) {
            if (!writing) break;
            fail(err::OUT_OF_DISK);
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    state().last_error = 0;
    return static_cast<int64_t>(done);
}

}  // namespace

int64_t read_file(int fd, void* buffer, size_t count) {
    // The position -1 tells transfer() to use the descriptor's own file position, which moves
    // along with the bytes.
    return transfer(fd, -1, static_cast<char*>(buffer), count, false);
}

int64_t read_at(int fd, int64_t pos, void* buffer, size_t count) {
    // Must be refused here, since transfer() takes a negative position as "use the file position"
    // and would read from the wrong place.
    if (pos < 0) {
        fail(err::ILLEGAL_SEEK_OFFSET);
        return -1;
    }
    return transfer(fd, pos, static_cast<char*>(buffer), count, false);
}

int64_t write_file(int fd, const void* buffer, size_t count) {
    // The cast only lets reading and writing share transfer(); when writing, the buffer is just
    // read from.
    return transfer(fd, -1, const_cast<char*>(static_cast<const char*>(buffer)), count, true);
}

int64_t write_at(int fd, int64_t pos, const void* buffer, size_t count) {
    if (pos < 0) {
        fail(err::ILLEGAL_SEEK_OFFSET);
        return -1;
    }
    return transfer(fd, pos, const_cast<char*>(static_cast<const char*>(buffer)), count, true);
}

int64_t seek_file(int fd, int64_t offset, Whence whence) {
    int64_t r = file_system().seek(fd, offset, whence);
    if (r < 0) {
        fail(errno == EINVAL || errno == EOVERFLOW ? err::ILLEGAL_SEEK_OFFSET
                                                   : error_for_errno(errno, FileOp::Seek));
        return -1;
    }
    state().last_error = 0;
    return r;
}

// Asks the host's file data instead of seeking to the end, so the file position stays where it is.
int64_t file_size(int fd) {
    HostStat st;
    if (file_system().stat(fd, st) != 0) {
        fail_errno(FileOp::Read);
        return -1;
    }
    state().last_error = 0;
    return st.size;
}

bool truncate_file(int fd, int64_t size) {
    if (size < 0) return fail(err::ILLEGAL_SEEK_OFFSET);
    if (file_system().truncate(fd, size) != 0) return fail_errno(FileOp::Write);
    state().last_error = 0;
    return true;
}

bool commit_file(int fd) {
    if (file_system().sync(fd) != 0) {
        // Devices and pipes have nothing to commit.
        if (errno != EINVAL && errno != EROFS)
            return fail(errno == EBADF ? err::INVALID_FILE_DESCRIPTOR : err::CANNOT_UPDATE_FILE);
    }
    state().last_error = 0;
    return true;
}

// The copy shares the file position and any lock with the original, but it is a descriptor of its
// own: it is counted separately and needs its own close_file().
int duplicate_file(int fd) {
    int d = file_system().duplicate(fd);
    if (d < 0) {
        fail_errno(FileOp::Open);
    } else {
        state().last_error = 0;
        open_descriptors().insert(d);
    }
    return d;
}

namespace {

// Reads all of an open file (closing it) into out.
bool read_all(int fd, std::string& out, bool* opened) {
    // A failed open arrives as -1, so callers can pass the result of the open straight in.
    // `opened` then tells a file that could not be opened from one that could not be read.
    if (opened) *opened = fd >= 0;
    if (fd < 0) return false;
    int64_t size = file_size(fd);
    bool ok = size >= 0;
    out.assign(size > 0 ? std::size_t(size) : 0, '\0');
    int64_t got = size > 0 ? read_at(fd, 0, out.data(), out.size()) : 0;
    if (got < 0) ok = false;
    // close_file() sets the last error to 0 when it succeeds, so the reading error is kept and put
    // back afterwards.
    int error = ok ? 0 : last_error();
    close_file(fd);
    if (!ok) {
        out.clear();
        set_last_error(error);
        return false;
    }
    // The file may have become shorter since its size was taken; this cuts off the zeros that were
    // never overwritten.
    out.resize(std::size_t(got));
    set_last_error(0);
    return true;
}

}  // namespace

bool read_whole_file(std::string_view dos_name, std::string& out, bool* opened) {
    return read_all(open_file(dos_name, Access::Read), out, opened);
}

bool read_whole_host_file(const std::string& host_path, std::string& out, bool* opened) {
    return read_all(open_host_file(host_path, Access::Read), out, opened);
}

bool write_whole_file(std::string_view dos_name, std::string_view bytes) {
    // Without a lock flag kOpenCreate truncates in the open itself, so the old contents are gone
    // before the first byte is written.
    int fd = open_file(dos_name, Access::Write, kOpenCreate);
    if (fd < 0) return false;
    bool written = write_file(fd, bytes.data(), bytes.size()) == int64_t(bytes.size());
    // Kept because the close would replace it; when both fail, the write error is the one
    // reported.
    int error = written ? 0 : last_error();
    // A close that fails may have lost what was written.
    bool closed = close_file(fd);
    if (!written) set_last_error(error);
    return written && closed;
}

int open_file_count() { return static_cast<int>(open_descriptors().size()); }

int close_all_files() {
    int closed = 0;
    std::set<int> fds;
    // The set is emptied first, so no number stays recorded whatever the closes below report.
    fds.swap(open_descriptors());
    FileSystem& fs = file_system();
    for (int fd : fds) {
        // A failing sync does not stop the close, and only the closes that succeed are counted.
        fs.sync(fd);
        if (fs.close(fd) == 0) ++closed;
    }
    return closed;
}

bool delete_file(std::string_view dos_name) {
    auto host = host_of(dos_name);
    if (!host) return false;
    FileSystem& fs = file_system();
    HostStat st;
    // Looks at the link itself, so a link to a directory is not taken for a directory and can be
    // deleted; its target stays.
    if (fs.stat(*host, st, false) != 0) return fail_errno(FileOp::Delete);
    if (st.kind == HostKind::Directory) return fail(err::FILE_ACCESS_DENIED);
    if (fs.remove(*host) != 0) return fail_errno(FileOp::Delete);
    state().last_error = 0;
    return true;
}

bool rename_file(std::string_view from, std::string_view to) {
    auto src = host_of(from);
    if (!src) return false;
    FileSystem& fs = file_system();
    HostStat sst;
    if (fs.stat(*src, sst, false) != 0) return fail_errno(FileOp::Rename);
    // The target's directory is found whatever its case; its own name is
    // taken as written, so that a rename may change only the case.
    NameParts tp = split_name(to);
    std::string leaf = tp.name + tp.ext;
    if (leaf.empty() || leaf == "." || leaf == "..") return fail(err::INVALID_PATH);
    // "NAME." means a name without an extension, so the host file becomes "NAME".
    if (leaf.size() > 1 && leaf.back() == '.') leaf.pop_back();
    auto dir = host_of(tp.drive + tp.dir);
    if (!dir) return false;
    // The root is the one directory whose path already ends in a slash; without this case the
    // result would be "//NAME".
    std::string dst = (*dir == "/" ? "" : *dir) + "/" + leaf;
    auto existing = try_resolve_path(tp.drive + tp.dir + leaf);
    HostStat dst_st;
    // A match with the same device and inode is the source itself, as when "readme" becomes
    // "README", and does not count as an existing target.
    if (existing && fs.stat(*existing, dst_st, false) == 0 &&
        !(dst_st.device == sst.device && dst_st.inode == sst.inode))
        return fail(err::FILE_ALREADY_EXISTS);
    // Without this a rename to the same name would be refused with EEXIST, because the target
    // exists.
    if (dst == *src) {
        state().last_error = 0;
        return true;
    }
    if (fs.rename(*src, dst, false) != 0) return fail_errno(FileOp::Rename);
    state().last_error = 0;
    return true;
}

// Uses try_resolve_path() instead of host_of(), so the question leaves the last error untouched.
// Links are followed, and one without a target counts as missing.
bool file_exists(std::string_view dos_name) {
    auto host = try_resolve_path(dos_name);
    HostStat st;
    return host && file_system().stat(*host, st, true) == 0 && st.kind != HostKind::Directory;
}

bool directory_exists(std::string_view dos_name) {
    auto host = try_resolve_path(dos_name);
    HostStat st;
    return host && file_system().stat(*host, st, true) == 0 && st.kind == HostKind::Directory;
}

std::optional<FileInfo> file_info(std::string_view dos_name) {
    auto host = host_of(dos_name);
    if (!host) return std::nullopt;
    HostStat st;
    if (!stat_follow(*host, st)) {
        fail_errno(FileOp::Open);
        return std::nullopt;
    }
    state().last_error = 0;
    return info_of(base_name(*host), st);
}

int get_attributes(std::string_view dos_name) {
    auto fi = file_info(dos_name);
    // -1 cannot be mistaken for attributes, which fill one byte and range from 0 to 255.
    return fi ? fi->attributes : -1;
}

// Only the read-only bit has an effect, since the others follow from the file's kind and name. A
// file whose owner may already write keeps its mode when the bit is clear.
bool set_attributes(std::string_view dos_name, uint8_t attributes) {
    auto host = host_of(dos_name);
    if (!host) return false;
    FileSystem& fs = file_system();
    HostStat st;
    if (fs.stat(*host, st, true) != 0) return fail_errno(FileOp::Open);
    mode_t mode = st.mode;
    if (attributes & kAttrReadOnly) {
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    } else if (!(mode & S_IWUSR)) {
        // The umask can only be read by setting it, so it is set to 0 and put back at once.
        mode_t mask = umask(0);
        umask(mask);
        // Group and others regain writing only where the umask allows it and they may read; the
        // shift by one turns a read bit (4) into the write bit (2). Mode 0444 becomes 0644 under
        // umask 022 and 0664 under 002.
        mode |= S_IWUSR | ((S_IWGRP | S_IWOTH) & ~mask & ((mode & (S_IRGRP | S_IROTH)) >> 1));
    }
    if (fs.set_mode(*host, mode) != 0) return fail_errno(FileOp::Open);
    state().last_error = 0;
    return true;
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
    if (glob(pattern, name)) return true;
    bool dotless = name.find('.') == std::string_view::npos;
    // A name with a dot is decided by the first match alone, so "A." does not find "A.TXT". For
    // "MAKEFILE" the pattern "*.*" is shortened to "*" below and matches.
    if (!dotless) return false;
    // "X.*" and "X." also match a name without an extension.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
        return glob(pattern.substr(0, pattern.size() - 2), name);
    if (!pattern.empty() && pattern.back() == '.' && pattern != "." && pattern != "..")
        return glob(pattern.substr(0, pattern.size() - 1), name);
    return false;
}

// Takes the whole listing at once, so next() only moves an index: files made later do not appear,
// and sizes and times are those of this call. On success the first entry is the current one.
bool FileFinder::first(std::string_view dos_pattern, uint8_t mask) {
    entries_.clear();
    pos_ = 0;
    NameParts p = split_name(dos_pattern);
    dir_ = p.drive + p.dir;
    std::string pat = p.name + p.ext;
    // A pattern that ends after its directory lists everything in it.
    if (pat.empty()) pat = "*";
    auto host = host_of(dir_);
    if (!host) return false;
    std::vector<std::string> names;
    if (file_system().list_directory(*host, names) != 0) return fail_errno(FileOp::Directory);
    std::string base = *host == "/" ? "" : *host;
    for (const std::string& n : names) {
        if (!wildcard_match(pat, n)) continue;
        HostStat st;
        // The entry may have been deleted since the directory was listed; it is skipped and the
        // search goes on.
        if (!stat_follow(base + "/" + n, st)) continue;
        FileInfo fi = info_of(n, st);
        // The mask admits directories, hidden and system entries, which are left out otherwise.
        // Read-only and archive never exclude an entry.
        if ((fi.attributes & kAttrDirectory) && !(mask & kAttrDirectory)) continue;
        if ((fi.attributes & kAttrHidden) && !(mask & kAttrHidden)) continue;
        if ((fi.attributes & kAttrSystem) && !(mask & kAttrSystem)) continue;
        entries_.push_back(std::move(fi));
    }
    // The host lists names in no useful order. The comparison is by bytes, so "B" comes before
    // "a".
    std::sort(entries_.begin(), entries_.end(),
              [](const FileInfo& a, const FileInfo& b) { return a.name < b.name; });
    if (entries_.empty()) return fail(err::FILE_DOES_NOT_EXIST);
    state().last_error = 0;
    return true;
}

bool FileFinder::next() {
    // Adding to pos_ rather than subtracting from size() avoids an underflow when the list is
    // empty. At the end the position stays on the last entry: with 3 entries and pos_ 2 the call
    // fails and pos_ remains 2.
    if (pos_ + 1 >= entries_.size()) {
        pos_ = entries_.empty() ? 0 : entries_.size() - 1;
        return fail(err::FILE_DOES_NOT_EXIST);
    }
    ++pos_;
    return true;
}

bool make_directory(std::string_view dos_name) {
    auto host = host_of(dos_name);
    if (!host) return false;
    if (file_system().make_directory(*host) != 0) return fail_errno(FileOp::Directory);
    state().last_error = 0;
    return true;
}

bool remove_directory(std::string_view dos_name) {
    auto host = host_of(dos_name);
    if (!host) return false;
    if (file_system().remove_directory(*host) != 0) return fail_errno(FileOp::Directory);
    state().last_error = 0;
    return true;
}

bool change_directory(std::string_view dos_name) {
    std::string target;
    // A bare "D:" goes to the directory that drive_directory() gives for the drive, not through
    // the path resolution.
    if (dos_name.size() == 2 && dos_name[1] == ':') {
        auto d = drive_directory(dos_name[0]);
        if (!d) return fail(err::BAD_DRIVE_SPECIFIER);
        target = *d;
    } else {
        auto host = host_of(dos_name);
        if (!host) return false;
        target = *host;
    }
    // Both are taken before the change, because afterwards the process's working directory is
    // already the new one. They are remembered only once the change has succeeded.
    char old_drive = current_drive();
    auto old_dir = drive_directory(old_drive);
    if (file_system().change_directory(target) != 0) return fail_errno(FileOp::Directory);
    if (old_dir) remember_drive_directory(old_drive, *old_dir);
    state().last_error = 0;
    return true;
}

namespace {
struct DiskSpace {
    int64_t free = 0, total = 0;
};
bool disk_stats(std::string_view dos_name, DiskSpace& vs) {
    auto host = host_of(dos_name);
    if (!host) return false;
    std::string p = *host;
    FileSystem& fs = file_system();
    // A name that does not exist yet is answered by its nearest ancestor that does: "/data/new/x"
    // tries "/data/new", then "/data". Only a failure at "/" is reported.
    while (fs.space(p, vs.free, vs.total) != 0) {
        if (p == "/") {
            fail_errno(FileOp::Directory);
            return false;
        }
        p = parent_of(p);
    }
    state().last_error = 0;
    return true;
}
}  // namespace

int64_t disk_free_space(std::string_view dos_name) {
    DiskSpace vs;
    if (!disk_stats(dos_name, vs)) return -1;
    return vs.free;
}

int64_t disk_total_space(std::string_view dos_name) {
    DiskSpace vs;
    if (!disk_stats(dos_name, vs)) return -1;
    return vs.total;
}

TempFile create_temporary(std::string_view dos_dir, std::string_view ext, unsigned flags) {
    // The timer gives the first number; a number this process already tried
    // is never tried again, so the 20 attempts are 20 different names even
    // when they fall into the same timer step.
    static int64_t last_tried = -1;
    TempFile t;
    // The digits are attached directly, so a directory has to come with its closing separator.
    std::string dir(dos_dir);
    for (int attempt = 0; attempt < 20; ++attempt) {
        int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
        // Normally the clock; when it has not moved past the last number, or was set back, the
        // next number is taken: with 500 tried and the clock at 500, this gives 501.
        int64_t number = std::max(now, last_tried + 1);
        last_tried = number;
        char digits[16];
        // The last eight digits, padded with zeros, fit a DOS name: 1700000012345678 gives
        // "12345678".
        std::snprintf(digits, sizeof digits, "%08ld", static_cast<long>(number % 100000000));
        std::string name = dir + digits + "." + std::string(ext);
        // kOpenCreateNew makes the check for a free name and the creation one step, so two
        // programs cannot both get the same file. Of the caller's flags only kOpenDenyOthers is
        // passed on.
        int fd = open_file(name, Access::ReadWrite, kOpenCreateNew | (flags & kOpenDenyOthers));
        if (fd >= 0) {
            t.fd = fd;
            t.name = name;
            state().last_error = 0;
            return t;
        }
        if (state().last_error != err::FILE_ALREADY_EXISTS) break;  // a missing or unwritable directory
    }
    state().last_error = err::TEMPORARY_FILE_FAILED;
    return t;
}

// Two descriptors with an equal result are the same file, whatever names they were opened by. The
// device is needed too, since inode numbers repeat between file systems.
std::optional<FileIdentity> file_identity(int fd) {
    HostStat st;
    if (file_system().stat(fd, st) != 0) {
        fail_errno(FileOp::Read);
        return std::nullopt;
    }
    state().last_error = 0;
    return FileIdentity{st.device, st.inode};
}

std::optional<FileIdentity> file_identity(std::string_view dos_name) {
    auto host = host_of(dos_name);
    if (!host) return std::nullopt;
    HostStat st;
    if (file_system().stat(*host, st, true) != 0) {
        fail_errno(FileOp::Open);
        return std::nullopt;
    }
    state().last_error = 0;
    return FileIdentity{st.device, st.inode};
}

std::string self_executable() {
    std::vector<char> buf(PATH_MAX);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        // readlink() adds no terminating zero and cuts a long path without an error. A completely
        // filled buffer may therefore hold a cut path, and the call is repeated with twice the
        // room.
        if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

// Raises the soft limit, never lowers it, and goes no further than the hard one: wanting 4096 with
// limits of 1024 and 2048 gives 2048. Returns the limit in force, or 0 when it cannot be read.
int raise_file_limit(int wanted) {
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return 0;
    if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < static_cast<rlim_t>(wanted)) {
        rlim_t want = static_cast<rlim_t>(wanted);
        if (rl.rlim_max != RLIM_INFINITY && want > rl.rlim_max) want = rl.rlim_max;
        rl.rlim_cur = want;
        setrlimit(RLIMIT_NOFILE, &rl);
        // Read again because setrlimit() may have refused; the result is then the old limit and
        // not the one asked for.
        getrlimit(RLIMIT_NOFILE, &rl);
    }
    if (rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur > static_cast<rlim_t>(INT_MAX)) return INT_MAX;
    return static_cast<int>(rl.rlim_cur);
}

}  // namespace tarnic::platform
