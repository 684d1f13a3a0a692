#include "platform/host_files.h"

#include <filesystem>
#include <system_error>

namespace tarnic::platform {

namespace fs = std::filesystem;

std::string host_file_name(const std::string& path) { return fs::path(path).filename().string(); }

std::string host_parent(const std::string& path) { return fs::path(path).parent_path().string(); }

std::string host_join(const std::string& directory, const std::string& name) {
    return (fs::path(directory) / name).string();
}

bool host_same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(fs::path(a), fs::path(b), ec);
}

bool host_exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

std::optional<uint64_t> host_file_size(const std::string& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    return size;
}

bool host_copy_file(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::path part = to;
    part += ".part";
    if (!fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec) ||
        (fs::rename(part, to, ec), ec)) {
        fs::remove(part, ec);
        return false;
    }
    return true;
}

}  // namespace tarnic::platform
