/*
 * Carries host file calls to POSIX and decides which FileSystem object the callers get. The POSIX
 * object holds no data, so its wrappers are mostly plain forwards that leave errno as the host set
 * it; a few loop or fall back after an interrupted call, a missing kernel feature or a long path.
 * The object in use is a pointer in the current State, and without a state or a pointer the host
 * object answers.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/state.h"

namespace tarnic::platform {

namespace {

void fill(const struct stat& st, HostStat& out) {
    out.kind = S_ISREG(st.st_mode) ? HostKind::Regular : S_ISDIR(st.st_mode) ? HostKind::Directory : HostKind::Other;
    // The mask drops the file type bits, so 0100644 becomes 0644; the type is already in `kind`.
    out.mode = static_cast<uint32_t>(st.st_mode & 07777);
    out.size = static_cast<int64_t>(st.st_size);
    out.modified = st.st_mtime;
    // The cast comes before the multiplication so that the product is formed in 64 bits: 2 s and 5
    // ns give 2000000005.
    out.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out.device = static_cast<uint64_t>(st.st_dev);
    out.inode = static_cast<uint64_t>(st.st_ino);
}

class PosixFileSystem final : public FileSystem {
public:
    int open(const std::string& path, Access access, unsigned flags) override {
        // Set in the open itself, so there is no moment in which a command started meanwhile could
        // inherit the descriptor.
        int oflags = O_CLOEXEC;
        oflags |= access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
        if (flags & kHostCreate) oflags |= O_CREAT;
        if (flags & kHostExclusive) oflags |= O_EXCL;
        if (flags & kHostTruncate) oflags |= O_TRUNC;
        if (flags & kHostAppend) oflags |= O_APPEND;
        int fd;
        do {
            // The mode counts only when the file is created, and the process's umask narrows it:
            // 0666 under 022 gives 0644.
            fd = ::open(path.c_str(), oflags, 0666);
        } while (fd < 0 && errno == EINTR);
        return fd;
    }
    int close(int fd) override { return ::close(fd); }
    int64_t read(int fd, void* buffer, size_t count) override { return ::read(fd, buffer, count); }
    int64_t read_at(int fd, int64_t pos, void* buffer, size_t count) override {
        return ::pread(fd, buffer, count, static_cast<off_t>(pos));
    }
    int64_t write(int fd, const void* buffer, size_t count) override { return ::write(fd, buffer, count); }
    int64_t write_at(int fd, int64_t pos, const void* buffer, size_t count) override {
        return ::pwrite(fd, buffer, count, static_cast<off_t>(pos));
    }
    int64_t seek(int fd, int64_t offset, Whence whence) override {
        int w = whence == Whence::Begin ? SEEK_SET : whence == Whence::Current ? SEEK_CUR : SEEK_END;
        return ::lseek(fd, static_cast<off_t>(offset), w);
    }
    int truncate(int fd, int64_t size) override {
        int r;
        do {
            r = ::ftruncate(fd, static_cast<off_t>(size));
        } while (r != 0 && errno == EINTR);
        return r;
    }
    int sync(int fd) override { return ::fsync(fd); }
    int stat(int fd, HostStat& out) override {
        struct stat st;
        if (::fstat(fd, &st) != 0) return -1;
        fill(st, out);
        return 0;
    }
    // The lock belongs to the open file, not to the number: a duplicate shares it, and it ends
    // when the last of them is closed.
    int lock(int fd) override { return ::flock(fd, LOCK_EX | LOCK_NB); }
    int lock_shared(int fd) override { return ::flock(fd, LOCK_SH | LOCK_NB); }
    // A plain dup() would give a copy without the close-on-exec flag.
    int duplicate(int fd) override { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

    int stat(const std::string& path, HostStat& out, bool follow_links) override {
        struct stat st;
        if ((follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return -1;
        fill(st, out);
        return 0;
    }
    bool executable(const std::string& path) override {
        struct stat st;
        // The test for a regular file is needed because X_OK also succeeds on a directory that may
        // be searched.
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
    }
    int remove(const std::string& path) override { return ::unlink(path.c_str()); }
    int rename(const std::string& from, const std::string& to, bool replace) override {
        if (replace) return ::rename(from.c_str(), to.c_str());
        int r = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        // Some file systems do not know the flag (EINVAL) and some kernels not the call (ENOSYS).
        // Plain rename() replaces a present target, so rename_file() looks for one before it
        // calls.
        if (r != 0 && (errno == EINVAL || errno == ENOSYS)) r = ::rename(from.c_str(), to.c_str());
        return r;
    }
    int set_mode(const std::string& path, uint32_t mode) override {
        return ::chmod(path.c_str(), static_cast<mode_t>(mode));
    }
    int make_directory(const std::string& path) override { return ::mkdir(path.c_str(), 0777); }
    int remove_directory(const std::string& path) override { return ::rmdir(path.c_str()); }
    int list_directory(const std::string& path, std::vector<std::string>& names) override {
        DIR* d = ::opendir(path.c_str());
        if (!d) return -1;
        names.clear();
        while (dirent* e = ::readdir(d)) {
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            names.emplace_back(n);
        }
        ::closedir(d);
        return 0;
    }
    int change_directory(const std::string& path) override { return ::chdir(path.c_str()); }
    int current_directory(std::string& out) override {
        char small[PATH_MAX];
        if (::getcwd(small, sizeof small)) {
            out = small;
            return 0;
        }
        if (errno != ERANGE) return -1;
        // Reached only when the path does not fit PATH_MAX bytes; the buffer then doubles until it
        // does.
        std::string buf(sizeof small * 2, '\0');
        for (;;) {
            if (::getcwd(buf.data(), buf.size())) {
                // c_str() ends the copy at the terminating zero; assigning buf itself would keep
                // the unused zeros behind it.
                out = buf.c_str();
                return 0;
            }
            if (errno != ERANGE) return -1;
            buf.resize(buf.size() * 2);
        }
    }
    int space(const std::string& path, int64_t& free_bytes, int64_t& total_bytes) override {
        struct statvfs vs;
        if (::statvfs(path.c_str(), &vs) != 0) return -1;
        // f_bavail leaves out the blocks reserved for the superuser. Both counts are in units of
        // f_frsize: 1000 blocks of 4096 bytes are 4096000 bytes.
        free_bytes = static_cast<int64_t>(vs.f_bavail) * static_cast<int64_t>(vs.f_frsize);
        total_bytes = static_cast<int64_t>(vs.f_blocks) * static_cast<int64_t>(vs.f_frsize);
        return 0;
    }
};

// Built before any code runs and never destroyed, so that files can be
// closed at any point of the shutdown.
union HostHolder {
    // As a union member, fs is destroyed only by an explicit call, and the empty destructor below
    // makes none.
    constexpr HostHolder() : fs() {}
    ~HostHolder() {}
    PosixFileSystem fs;
};
constinit HostHolder g_host;

}  // namespace

FileSystem& host_file_system() { return g_host.fs; }

// The current state's file system; the host's while no state is current
// (before the program's state is made, and after it is taken down).
FileSystem& file_system() {
    State* s = current_state();
    return s && s->file_system ? *s->file_system : g_host.fs;
}

// Returns the object that was in effect, not the stored pointer, so the result is never null and
// can be passed back here to restore it.
FileSystem* install_file_system(FileSystem* fs) {
    FileSystem* previous = &file_system();
    state().file_system = fs;
    return previous;
}

}  // namespace tarnic::platform
