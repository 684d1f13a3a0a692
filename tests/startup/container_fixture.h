// Helpers for the resource container tests: a small container writer of
// its own (so that the reader is not only checked against the builder),
// byte patching, and temporary files.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "memory/handles.h"
#include "startup/resources.h"

namespace tarnic::test {

inline void set16(std::string& b, std::size_t off, uint16_t v) {
    b[off] = static_cast<char>(v & 0xFF);
    b[off + 1] = static_cast<char>(v >> 8);
}
inline void set32(std::string& b, std::size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline uint16_t at16(const std::string& b, std::size_t off) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[off]) |
                                 (static_cast<unsigned char>(b[off + 1]) << 8));
}
inline uint32_t at32(const std::string& b, std::size_t off) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[off + i]);
    return v;
}

// A block that ends in a 14-byte trailer with `tag`.
inline std::string block_with_trailer(std::string body, uint16_t tag) {
    std::string t(14, '\0');
    set16(t, 0, tag);
    set32(t, 10, static_cast<uint32_t>(body.size() + 14));
    return body + t;
}

// Writes a container: header, directory, template table, index tables,
// data, templates, trailer.
inline std::string make_container(const std::vector<std::vector<std::string>>& groups,
                                  const std::vector<std::string>& templates = {}) {
    std::size_t pos = 18 + groups.size() * 12 + templates.size() * 4;
    std::string dir, table, index, data, tmpl;
    std::vector<std::string> gdata;
    unsigned max_count = 0, max_size = 0;
    std::size_t index_pos = pos;
    std::size_t data_pos = pos;
    for (const auto& g : groups) data_pos += g.size() * 2;
    for (const auto& g : groups) {
        std::string d, ix;
        for (const auto& s : g) {
            ix += std::string(2, '\0');
            set16(ix, ix.size() - 2, static_cast<uint16_t>(d.size()));
            d += s;
            d += '\0';
        }
        std::string e(12, '\0');
        set16(e, 0, static_cast<uint16_t>(g.size()));
        set32(e, 2, static_cast<uint32_t>(index_pos));
        set16(e, 6, static_cast<uint16_t>(d.size()));
        set32(e, 8, static_cast<uint32_t>(data_pos));
        dir += e;
        index += ix;
        data += d;
        index_pos += ix.size();
        data_pos += d.size();
        max_count = std::max<unsigned>(max_count, static_cast<unsigned>(g.size()));
        max_size = std::max<unsigned>(max_size, static_cast<unsigned>(d.size()));
    }
    std::size_t tpos = data_pos;
    for (const auto& t : templates) {
        table += std::string(4, '\0');
        set32(table, table.size() - 4, static_cast<uint32_t>(tpos));
        tmpl += t;
        tpos += t.size();
    }
    std::string h(18, '\0');
    set16(h, 0, 0x7FFF);
    h.replace(2, 4, "RSRC");
    set16(h, 6, 1);
    set16(h, 8, 0x0129);
    set16(h, 10, static_cast<uint16_t>(groups.size()));
    set16(h, 12, static_cast<uint16_t>(templates.size()));
    set16(h, 14, static_cast<uint16_t>(max_count));
    set16(h, 16, static_cast<uint16_t>(max_size));
    return block_with_trailer(h + dir + table + index + data + tmpl, 0x8300);
}

// Groups 0 to n-1, each holding texts "g<G>.<I>" for I below `count`.
inline std::vector<std::vector<std::string>> numbered_groups(unsigned n, unsigned count) {
    std::vector<std::vector<std::string>> groups(n);
    for (unsigned g = 0; g < n; ++g)
        for (unsigned i = 0; i < count; ++i)
            groups[g].push_back("g" + std::to_string(g) + "." + std::to_string(i));
    return groups;
}

inline std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh temporary directory, removed with the object.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tarnic-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Stand-in for the executable that carries a container: some program bytes
// followed by the container (and whatever blocks follow it).
const std::string kProgramBytes = std::string("\x7f" "ELF fake program image ", 24) + std::string(200, '\x90');

// Runs each test with a heap and closes the container afterwards.
class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!mem::memory_ready()) {
            ASSERT_TRUE(mem::memory_init(4u << 20));
            owns_memory_ = true;
        }
    }
    void TearDown() override {
        close_resource_container();
        if (owns_memory_) mem::memory_shutdown();
    }
    // Writes program bytes + `container` + `after` to a file and opens it.
    bool open_bytes(const std::string& container, const std::string& after = "") {
        path_ = dir_.file("prog.exe");
        write_bytes(path_, kProgramBytes + container + after);
        return open_resource_container(path_);
    }
    TempDir dir_;
    std::string path_;
    bool owns_memory_ = false;
};

}  // namespace tarnic::test
