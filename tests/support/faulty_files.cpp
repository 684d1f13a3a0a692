/*
 * Passes host file calls on to the file system that was in use before, and makes chosen ones fail
 * on the way. Each operation first asks hit(), or hit_fd() for a descriptor, which counts the call
 * under its kind and answers with a fault or -1. A fault becomes a failure result or a halved
 * transfer, while -1 leads to the real call. The paths recorded by open() and duplicate() let
 * calls on descriptors be filtered by name as well.
 */
#include "support/faulty_files.h"

#include <cerrno>

using tarnic::platform::Access;
using tarnic::platform::HostStat;
using tarnic::platform::Whence;

namespace tarnic_test {

namespace {

// The integer form in which hit() reports this fault, so that it can be compared beside the -1
// that means no fault.
constexpr int kShort = static_cast<int>(Fault::Short);

// Folds only the letters a to z, so ".dbf" matches "PEOPLE.DBF"; other bytes must be equal.
bool ends_with_ignoring_case(const std::string& s, const std::string& suffix) {
    if (suffix.size() > s.size()) return false;
    auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    for (size_t i = 0; i < suffix.size(); ++i)
        if (up(s[s.size() - suffix.size() + i]) != up(suffix[i])) return false;
    return true;
}

}  // namespace

// next_ is declared before scope_ and so is set first. It has to hold the previous file system
// before this object is put in use, or calls would be forwarded back here.
FaultyFiles::FaultyFiles() : next_(&tarnic::platform::file_system()), scope_(*this) {}

FaultyFiles::~FaultyFiles() = default;

void FaultyFiles::fail(FileCall call, int n, Fault fault, bool from_then_on) {
    // clear() sets at_ to 0, so it has to come before the new fault is stored.
    clear();
    call_ = call;
    at_ = n;
    fault_ = fault;
    from_then_on_ = from_then_on;
}

// The suffix and the recorded paths are kept, so descriptors already open are still matched by
// name.
void FaultyFiles::clear() {
    at_ = 0;
    counts_.fill(0);
    failed_ = 0;
}

int FaultyFiles::sweep(FileCall call, Fault fault, const std::function<void()>& prepare,
                       const std::function<void()>& act, const std::function<void(int n)>& check) {
    prepare();
    clear();
    act();
    // Taken before check(), whose own file calls would be counted too. The calls of prepare() are
    // left out because the counts are cleared after it.
    int calls = count(call);
    check(0);
    for (int n = 1; n <= calls; ++n) {
        prepare();
        // Armed only after prepare(), so that n counts from the first call of act(). With 3 calls
        // found, act() runs four times in all: once cleanly and once for each n from 1 to 3.
        fail(call, n, fault);
        act();
        // Disarms the fault for check(), and also zeroes the counts, so failed() no longer tells
        // check() about the run.
        clear();
        check(n);
    }
    return calls;
}

int FaultyFiles::hit(FileCall call, const std::string& path) {
    if (!suffix_.empty() && !ends_with_ignoring_case(path, suffix_)) return -1;
    int n = ++counts_[static_cast<size_t>(call)];
    // With at_ 2, the first call passes, the second fails, and the third fails only under
    // from_then_on_. Calls are counted even when no fault is set, which is what sweep() relies on.
    if (at_ == 0 || call != call_ || n < at_ || (n > at_ && !from_then_on_)) return -1;
    ++failed_;
    return static_cast<int>(fault_);
}

// A descriptor not opened through this object has an empty path: it counts when no suffix is set
// and is passed over when one is.
int FaultyFiles::hit_fd(FileCall call, int fd) {
    auto it = paths_.find(fd);
    return hit(call, it == paths_.end() ? std::string() : it->second);
}

int FaultyFiles::fail_with(int fault) {
    // Fault::Short also ends up as EIO, for the calls that have no half-way result.
    errno = fault == static_cast<int>(Fault::DiskFull) ? ENOSPC : EIO;
    return -1;
}

int FaultyFiles::open(const std::string& path, Access access, unsigned flags) {
    if (int f = hit(FileCall::Open, path); f >= 0) return fail_with(f);
    int fd = next_->open(path, access, flags);
    if (fd >= 0) paths_[fd] = path;
    return fd;
}

int FaultyFiles::close(int fd) {
    // Asked before the path is erased, since the suffix filter needs it.
    int f = hit_fd(FileCall::Close, fd);
    paths_.erase(fd);
    // A failing close still releases the descriptor, as the host's does.
    int r = next_->close(fd);
    // errno is set after the real close, which could otherwise overwrite it.
    return f >= 0 ? fail_with(f) : r;
}

int64_t FaultyFiles::read(int fd, void* buffer, size_t count) {
    int f = hit_fd(FileCall::Read, fd);
    // A request for 5 bytes reads 2. A request for 1 byte is read in full, because a result of 0
    // would look like the end of the file.
    if (f == kShort && count > 1) return next_->read(fd, buffer, count / 2);
    if (f >= 0 && f != kShort) return fail_with(f);
    return next_->read(fd, buffer, count);
}

int64_t FaultyFiles::read_at(int fd, int64_t pos, void* buffer, size_t count) {
    int f = hit_fd(FileCall::Read, fd);
    if (f == kShort && count > 1) return next_->read_at(fd, pos, buffer, count / 2);
    if (f >= 0 && f != kShort) return fail_with(f);
    return next_->read_at(fd, pos, buffer, count);
}

int64_t FaultyFiles::write(int fd, const void* buffer, size_t count) {
    int f = hit_fd(FileCall::Write, fd);
    // Halving 1 byte leaves nothing, so 0 is returned without touching the file.
    if (f == kShort) return count > 1 ? next_->write(fd, buffer, count / 2) : 0;
    if (f >= 0) return fail_with(f);
    return next_->write(fd, buffer, count);
}

int64_t FaultyFiles::write_at(int fd, int64_t pos, const void* buffer, size_t count) {
    int f = hit_fd(FileCall::Write, fd);
    if (f == kShort) return count > 1 ? next_->write_at(fd, pos, buffer, count / 2) : 0;
    if (f >= 0) return fail_with(f);
    return next_->write_at(fd, pos, buffer, count);
}

int64_t FaultyFiles::seek(int fd, int64_t offset, Whence whence) {
    if (int f = hit_fd(FileCall::Seek, fd); f >= 0) return fail_with(f);
    return next_->seek(fd, offset, whence);
}

int FaultyFiles::truncate(int fd, int64_t size) {
    if (int f = hit_fd(FileCall::Truncate, fd); f >= 0) return fail_with(f);
    return next_->truncate(fd, size);
}

int FaultyFiles::sync(int fd) {
    if (int f = hit_fd(FileCall::Sync, fd); f >= 0) return fail_with(f);
    return next_->sync(fd);
}

int FaultyFiles::stat(int fd, HostStat& out) {
    if (int f = hit_fd(FileCall::Stat, fd); f >= 0) return fail_with(f);
    return next_->stat(fd, out);
}

int FaultyFiles::lock(int fd) {
    if (int f = hit_fd(FileCall::Other, fd); f >= 0) return fail_with(f);
    return next_->lock(fd);
}

int FaultyFiles::lock_shared(int fd) {
    if (int f = hit_fd(FileCall::Other, fd); f >= 0) return fail_with(f);
    return next_->lock_shared(fd);
}

int FaultyFiles::duplicate(int fd) {
    if (int f = hit_fd(FileCall::Other, fd); f >= 0) return fail_with(f);
    int d = next_->duplicate(fd);
    // The copy inherits the path, so calls through either descriptor are filtered alike.
    if (d >= 0) paths_[d] = paths_[fd];
    return d;
}

int FaultyFiles::stat(const std::string& path, HostStat& out, bool follow_links) {
    if (int f = hit(FileCall::Stat, path); f >= 0) return fail_with(f);
    return next_->stat(path, out, follow_links);
}

bool FaultyFiles::executable(const std::string& path) {
    // The result has no room for an error, so every kind of fault reads as "not executable".
    if (hit(FileCall::Stat, path) >= 0) return false;
    return next_->executable(path);
}

int FaultyFiles::remove(const std::string& path) {
    if (int f = hit(FileCall::Remove, path); f >= 0) return fail_with(f);
    return next_->remove(path);
}

int FaultyFiles::rename(const std::string& from, const std::string& to, bool replace) {
    // Only the old name is held against the suffix; a match on the new name alone is not counted.
    if (int f = hit(FileCall::Rename, from); f >= 0) return fail_with(f);
    return next_->rename(from, to, replace);
}

int FaultyFiles::set_mode(const std::string& path, uint32_t mode) {
    if (int f = hit(FileCall::Other, path); f >= 0) return fail_with(f);
    return next_->set_mode(path, mode);
}

int FaultyFiles::make_directory(const std::string& path) {
    if (int f = hit(FileCall::Directory, path); f >= 0) return fail_with(f);
    return next_->make_directory(path);
}

int FaultyFiles::remove_directory(const std::string& path) {
    if (int f = hit(FileCall::Directory, path); f >= 0) return fail_with(f);
    return next_->remove_directory(path);
}

int FaultyFiles::list_directory(const std::string& path, std::vector<std::string>& names) {
    if (int f = hit(FileCall::Directory, path); f >= 0) return fail_with(f);
    return next_->list_directory(path, names);
}

int FaultyFiles::change_directory(const std::string& path) {
    if (int f = hit(FileCall::Directory, path); f >= 0) return fail_with(f);
    return next_->change_directory(path);
}

int FaultyFiles::current_directory(std::string& out) {
    // There is no path to match, so this call is neither counted nor failed while a suffix is set.
    if (int f = hit(FileCall::Directory, std::string()); f >= 0) return fail_with(f);
    return next_->current_directory(out);
}

int FaultyFiles::space(const std::string& path, int64_t& free_bytes, int64_t& total_bytes) {
    if (int f = hit(FileCall::Other, path); f >= 0) return fail_with(f);
    return next_->space(path, free_bytes, total_bytes);
}

}  // namespace tarnic_test
