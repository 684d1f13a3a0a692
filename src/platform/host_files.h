// Host files named by host paths rather than DOS names: the system's own
// executable and the copy of it that OVERLAY asks for. They go through the
// file seam (file_system.h) like every other file.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace tarnic::platform {

// The last component of a host path, the path without it, and a name
// appended to a directory.
std::string host_file_name(const std::string& path);
std::string host_parent(const std::string& path);
std::string host_join(const std::string& directory, const std::string& name);

// Whether two host paths name the same file or directory (false when
// either cannot be looked at).
bool host_same_file(const std::string& a, const std::string& b);
bool host_exists(const std::string& path);
// The size of a host file; nothing when it cannot be had.
std::optional<uint64_t> host_file_size(const std::string& path);

// Copies `from` to `to` whole: into `to` + ".part" first, which is then
// renamed to `to`, replacing what was there. On failure nothing is left
// behind and false is returned.
bool host_copy_file(const std::string& from, const std::string& to);

}  // namespace tarnic::platform
