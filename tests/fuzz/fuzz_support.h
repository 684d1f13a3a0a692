// What the fuzz targets share: the system hosted once per process (texts
// from the shipped container, output thrown away), and a scratch
// directory for the readers that take a file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnic::fuzz {

// Hosts the language: memory manager, container, modules, a fresh system
// state. Later calls do nothing, until the name table has filled up to
// half: then the system is hosted afresh.
void host_once();
// A directory of the process's own, made by host_once() and removed at exit.
const std::string& scratch_dir();
// Writes `bytes` to `name` in the scratch directory and returns its path.
std::string write_scratch(const std::string& name, std::string_view bytes);

inline std::string_view view(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace tarnic::fuzz
