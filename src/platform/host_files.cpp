/*
 * Answers questions about host paths and copies files between them. The path helpers work on the
 * text alone, while the lookups and the copy go through file_system(), with the data itself moved
 * by the descriptor calls of files.h. A lookup that fails counts as "no" or "nothing" rather than
 * raising.
 */
#include "platform/host_files.h"

#include <filesystem>
#include <vector>

#include "platform/file_system.h"
#include "platform/files.h"

namespace tarnic::platform {

namespace fs = std::filesystem;

std::string host_file_name(const std::string& path) { return fs::path(path).filename().string(); }

std::string host_parent(const std::string& path) { return fs::path(path).parent_path().string(); }

std::string host_join(const std::string& directory, const std::string& name) {
    return (fs::path(directory) / name).string();
}

bool host_same_file(const std::string& a, const std::string& b) {
    HostStat sa, sb;
    FileSystem& files = file_system();
    // An inode number is unique only within its device, so both must agree.
    return files.stat(a, sa, true) == 0 && files.stat(b, sb, true) == 0 && sa.device == sb.device &&
           sa.inode == sb.inode;
}

bool host_exists(const std::string& path) {
    HostStat st;
    return file_system().stat(path, st, true) == 0;
}

std::optional<uint64_t> host_file_size(const std::string& path) {
    HostStat st;
    if (file_system().stat(path, st, true) != 0 || st.kind != HostKind::Regular) return std::nullopt;
    return static_cast<uint64_t>(st.size);
}

namespace {

// Copies the contents of one open file to another; false at the first
// failure.
bool copy_contents(int in, int out) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        int64_t got = read_file(in, buffer.data(), buffer.size());
        if (got < 0) return false;
        if (got == 0) break;
        // A short write counts as a failure too.
        if (write_file(out, buffer.data(), static_cast<size_t>(got)) != got) return false;
    }
    return true;
}

}  // namespace

bool host_copy_file(const std::string& from, const std::string& to) {
    FileSystem& files = file_system();
    HostStat st;
    if (files.stat(from, st, true) != 0 || st.kind != HostKind::Regular) return false;
    int in = open_host_file(from, Access::Read);
    if (in < 0) return false;
    std::string part = to + ".part";
    int out = open_host_file(part, Access::Write, kOpenCreate);
    bool ok = out >= 0;
    if (ok) ok = copy_contents(in, out);
    // Closing can report a write that failed late, so its result counts before the rename makes
    // the copy visible.
    if (out >= 0 && !close_file(out)) ok = false;
    close_file(in);
    // The copy keeps the permissions of the original.
    if (ok) ok = files.set_mode(part, st.mode) == 0;
    if (ok) ok = files.rename(part, to, true) == 0;
    // The part file is removed only when this call opened it; after a successful rename it no
    // longer exists under that name.
    if (!ok && out >= 0) files.remove(part);
    return ok;
}

}  // namespace tarnic::platform
