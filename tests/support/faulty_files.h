// A file system for tests that fails chosen host calls: the n-th write
// comes back short, the n-th open finds the disk full, the n-th read meets
// an I/O error... Every other call goes to the file system that was in use
// when it was made, so the files are real.
//
// Sweeping: sweep() runs an action once cleanly to count its calls of a
// kind, then once for each of those calls with that one failing, so that
// every point where the action can fail is tried.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tarnic_test {

// The kinds of host call a fault can be aimed at.
enum class FileCall {
    Open,
    Close,
    Read,       // read and read_at
    Write,      // write and write_at
    Seek,
    Truncate,
    Sync,
    Stat,       // of a descriptor or a name, and the test for a program
    Remove,
    Rename,
    Directory,  // making, removing, listing, changing, asking the current one
    Other,      // locks, duplicates, modes, disk space
};
constexpr int kFileCallKinds = 12;

enum class Fault {
    Short,     // a read or write moves half of what was asked (a write of one
               // byte moves none); for other calls it is an I/O error
    DiskFull,  // ENOSPC
    IoError,   // EIO
};

class FaultyFiles : public tarnic::platform::FileSystem {
public:
    // Puts itself in use for its lifetime.
    FaultyFiles();
    ~FaultyFiles() override;
    FaultyFiles(const FaultyFiles&) = delete;
    FaultyFiles& operator=(const FaultyFiles&) = delete;

    // Counts and fails only calls on host paths that end in `suffix`
    // (letters in any case); calls on a descriptor count under the path
    // it was opened with. Empty: every call.
    void only(std::string suffix) { suffix_ = std::move(suffix); }
    // The n-th call of the kind from now (1 is the next one) fails; with
    // from_then_on every later one too. Starts the counts afresh.
    void fail(FileCall call, int n, Fault fault, bool from_then_on = false);
    // Nothing fails any more; counts start afresh.
    void clear();
    // Calls of the kind since the last fail() or clear().
    int count(FileCall call) const { return counts_[static_cast<size_t>(call)]; }
    // Calls that were made to fail since then.
    int failed() const { return failed_; }

    // For each n from 1 to the number of calls of the kind that `act` makes
    // when nothing fails: prepare(), then act() with its n-th such call
    // failing, then check(n) with nothing failing. The clean run is
    // prepare(), act(), check(0). Returns the number of calls.
    int sweep(FileCall call, Fault fault, const std::function<void()>& prepare, const std::function<void()>& act,
              const std::function<void(int n)>& check);

    int open(const std::string& path, tarnic::platform::Access access, unsigned flags) override;
    int close(int fd) override;
    int64_t read(int fd, void* buffer, size_t count) override;
    int64_t read_at(int fd, int64_t pos, void* buffer, size_t count) override;
    int64_t write(int fd, const void* buffer, size_t count) override;
    int64_t write_at(int fd, int64_t pos, const void* buffer, size_t count) override;
    int64_t seek(int fd, int64_t offset, tarnic::platform::Whence whence) override;
    int truncate(int fd, int64_t size) override;
    int sync(int fd) override;
    int stat(int fd, tarnic::platform::HostStat& out) override;
    int lock(int fd) override;
    int lock_shared(int fd) override;
    int duplicate(int fd) override;
    int stat(const std::string& path, tarnic::platform::HostStat& out, bool follow_links) override;
    bool executable(const std::string& path) override;
    int remove(const std::string& path) override;
    int rename(const std::string& from, const std::string& to, bool replace) override;
    int set_mode(const std::string& path, uint32_t mode) override;
    int make_directory(const std::string& path) override;
    int remove_directory(const std::string& path) override;
    int list_directory(const std::string& path, std::vector<std::string>& names) override;
    int change_directory(const std::string& path) override;
    int current_directory(std::string& out) override;
    int space(const std::string& path, int64_t& free_bytes, int64_t& total_bytes) override;

private:
    // Counts the call when it is aimed at; returns the fault to play, or
    // -1 to pass the call on.
    int hit(FileCall call, const std::string& path);
    int hit_fd(FileCall call, int fd);
    static int fail_with(int fault);  // -1 with errno set

    tarnic::platform::FileSystem* next_;
    tarnic::platform::FileSystemScope scope_;
    std::string suffix_;
    std::map<int, std::string> paths_;  // open descriptors
    std::array<int, kFileCallKinds> counts_{};
    FileCall call_ = FileCall::Open;
    int at_ = 0;  // 0: no fault
    Fault fault_ = Fault::IoError;
    bool from_then_on_ = false;
    int failed_ = 0;
};

}  // namespace tarnic_test
