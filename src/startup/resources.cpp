// The resource container: opening and validation, message groups, the
// keyword copies and the template table.
#include "startup/resources.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "language/errors.h"
#include "platform/file_system.h"
#include "startup/base_state.h"
#include "startup/container_format.h"

namespace tarnic {

static_assert(kBuildStamp == rsrc::kStamp);

namespace {

using namespace rsrc;

using Container = ResourceContainer;
using GroupEntry = ResourceContainer::GroupEntry;

// The container of the current base state.
inline Container& container() { return base_state().resources; }

const char kEmpty[1] = {0};

// The container is the program's own image, read beside the file layer:
// straight from the host, whatever file system a test has put in use.
platform::FileSystem& host() { return platform::host_file_system(); }

bool read_at(uint64_t pos, void* buf, std::size_t n) {
    auto* p = static_cast<unsigned char*>(buf);
    while (n > 0) {
        int64_t got = host().read_at(container().fd, static_cast<int64_t>(pos), p, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        pos += static_cast<uint64_t>(got);
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// True when [offset, offset + length) lies within the container.
bool inside(uint32_t offset, uint64_t length) {
    return container().start + offset + length <= container().end;
}

// Steps back over the trailer that ends at `pos` when it carries `tag`.
// Returns false for a trailer whose length cannot be right.
bool step_over(uint64_t& pos, uint16_t tag, bool& found) {
    found = false;
    if (pos <= kTrailerSize) return true;
    unsigned char t[kTrailerSize];
    if (!read_at(pos - kTrailerSize, t, kTrailerSize)) return false;
    if (get16(t) != tag) return true;
    uint32_t length = get32(t + 10);
    if (length < kTrailerSize || length > pos) return false;
    pos -= length;
    found = true;
    return true;
}

bool find_start() {
    platform::HostStat st;
    if (host().stat(container().fd, st) != 0) return false;
    uint64_t pos = static_cast<uint64_t>(st.size);
    bool found;
    if (!step_over(pos, kTagOuter, found)) return false;
    if (!step_over(pos, kTagInner, found)) return false;
    uint64_t end = pos;
    if (!step_over(pos, kTagContainer, found)) return false;
    container().start = pos;
    container().end = found ? end - kTrailerSize : end;
    return true;
}

// Reads group `g` into `buf`. The directory entry was checked against the
// buffer when the container was opened; the offsets are checked here before
// any pointer is made from them.
template <class Buffer>
bool read_group(unsigned g, Buffer& buf) {
    buf.count = 0;
    const GroupEntry& e = container().dir[g];
    uint16_t offsets[kMaxStrings];
    if (e.count > 0 && !read_at(container().start + e.index_offset, offsets, e.count * 2u)) return false;
    for (unsigned i = 0; i < e.count; ++i) {
        auto* b = reinterpret_cast<unsigned char*>(&offsets[i]);
        offsets[i] = get16(b);
        if (offsets[i] >= e.data_size) return false;
    }
    if (e.data_size > 0 && !read_at(container().start + e.data_offset, buf.data, e.data_size)) return false;
    buf.data[e.data_size] = 0;
    if (e.count > 0 && buf.data[e.data_size - 1] != 0) return false;  // last text unterminated
    for (unsigned i = 0; i < e.count; ++i) buf.ptr[i] = buf.data + offsets[i];
    buf.count = e.count;
    return true;
}

void free_keyword_copies() {
    for (auto& h : container().keywords) {
        if (h && mem::memory_ready()) mem::handle_free(h);
        h = nullptr;
    }
    if (container().purge_client >= 0) mem::unregister_purge_client(container().purge_client);
    container().purge_client = -1;
}

void register_purge() {
    if (container().purge_client >= 0) return;
    mem::PurgeClient client;
    client.visit = [] {
        for (auto& h : container().keywords) {
            if (h && mem::handle_age(h)) {
                mem::handle_free(h);
                h = nullptr;
            }
        }
    };
    // The manager sizes its shortage requests by the file buffer pool alone;
    // the two copies are no part of it.
    client.pool_bytes = [] { return uint32_t{0}; };
    container().purge_client = mem::register_purge_client(std::move(client));
}

// Reads the data of group 6 or 7 into a new purgeable block; nullptr when
// it cannot be read or is not terminated.
mem::Handle read_keyword_copy(unsigned g) {
    const GroupEntry& e = container().dir[g];
    register_purge();
    mem::Handle h = mem::handle_alloc_or_fail(e.data_size, mem::kOwnerMessages);
    char* p = static_cast<char*>(mem::handle_deref(h));
    bool ok = e.data_size == 0 || read_at(container().start + e.data_offset, p, e.data_size);
    if (ok && e.data_size > 0 && p[e.data_size - 1] != 0) ok = false;
    if (!ok) {
        mem::handle_free(h);
        return nullptr;
    }
    return h;
}

// The same, raising "File read error." for data that cannot be had.
mem::Handle make_keyword_copy(unsigned g) {
    mem::Handle h = read_keyword_copy(g);
    if (!h) raise_error(err::FILE_READ_ERROR);
    return h;
}

bool read_keyword_index(unsigned g) {
    const GroupEntry& e = container().dir[g];
    std::vector<unsigned char> raw(e.count * 2u);
    if (e.count > 0 && !read_at(container().start + e.index_offset, raw.data(), raw.size())) return false;
    auto& index = container().keyword_index[g - 6];
    index.resize(e.count);
    for (unsigned i = 0; i < e.count; ++i) {
        index[i] = get16(&raw[2 * i]);
        if (index[i] >= e.data_size) return false;
    }
    return true;
}

bool open_checked(const std::string& path) {
    container().fd = host().open(path, platform::Access::Read, 0);
    if (container().fd < 0) return false;
    if (!find_start()) return false;

    unsigned char h[kHeaderSize];
    if (!inside(0, kHeaderSize) || !read_at(container().start, h, kHeaderSize)) return false;
    if (get16(h + kHdrSignature) != kSignature) return false;
    if (std::memcmp(h + kHdrMagic, kMagic, 4) != 0) return false;
    if (get16(h + kHdrVersion) != kVersion) return false;
    if (get16(h + kHdrStamp) != kBuildStamp) return false;
    unsigned groups = get16(h + kHdrGroups);
    unsigned templates = get16(h + kHdrTemplates);
    unsigned max_strings = get16(h + kHdrMaxStrings);
    unsigned max_data = get16(h + kHdrMaxData);
    if (groups > kMaxGroups || templates > kMaxTemplates || max_strings > kMaxStrings ||
        max_data > kMaxData)
        return false;
    // Group 0 is always read, and groups 6 and 7 are copied.
    if (groups < 8) return false;

    unsigned char dir[kMaxGroups * kDirEntrySize];
    unsigned char table[kMaxTemplates * 4];
    if (!inside(kHeaderSize, groups * kDirEntrySize + templates * 4u)) return false;
    if (!read_at(container().start + kHeaderSize, dir, groups * kDirEntrySize)) return false;
    if (templates > 0 &&
        !read_at(container().start + kHeaderSize + groups * kDirEntrySize, table, templates * 4u))
        return false;

    // Every descriptor must fit the buffer that will hold its group and lie
    // within the container, whatever the header announced.
    for (unsigned g = 0; g < groups; ++g) {
        const unsigned char* d = dir + g * kDirEntrySize;
        GroupEntry& e = container().dir[g];
        e.count = get16(d + kDirCount);
        e.index_offset = get32(d + kDirIndexOffset);
        e.data_size = get16(d + kDirDataSize);
        e.data_offset = get32(d + kDirDataOffset);
        unsigned strings = g == 0 ? kResidentStrings : kMaxStrings;
        unsigned bytes = g == 0 ? kResidentData : kMaxData;
        if (e.count > strings || e.count > max_strings) return false;
        if (e.data_size > bytes || e.data_size > max_data) return false;
        if (e.count > 0 && e.data_size == 0) return false;
        if (!inside(e.index_offset, e.count * 2u) || !inside(e.data_offset, e.data_size)) return false;
    }
    for (unsigned t = 0; t < templates; ++t) {
        container().template_table[t] = get32(table + 4 * t);
        if (!inside(container().template_table[t], 1)) return false;
    }
    container().groups = groups;
    container().templates = templates;

    if (!read_group(0, container().resident)) return false;
    // Every other group is read once now as well, so that a damaged one is
    // found here and not at the first fetch of one of its texts (perhaps
    // while an error is being reported).
    auto scratch = std::make_unique<ResourceGroupBuffer<kMaxData, kMaxStrings>>();
    for (unsigned g = 1; g < groups; ++g)
        if (!read_group(g, *scratch)) return false;
    if (!read_keyword_index(6) || !read_keyword_index(7)) return false;
    // A container that cannot be read in full is refused like a damaged one.
    if (mem::memory_ready()) {
        container().keywords[0] = read_keyword_copy(6);
        container().keywords[1] = read_keyword_copy(7);
        if (!container().keywords[0] || !container().keywords[1]) return false;
    }
    return true;
}

}  // namespace

bool open_resource_container(const std::string& path) {
    close_resource_container();
    bool ok = false;
    try {
        ok = open_checked(path);
    } catch (const TarnicError& e) {
        // A keyword copy that cannot be read is a container that does not
        // check out; a shortage of memory is the caller's to report.
        close_resource_container();
        if (e.number() == err::FILE_READ_ERROR) return false;
        throw;
    }
    if (!ok) close_resource_container();
    return ok;
}

ResourceContainer::~ResourceContainer() {
    if (fd >= 0) host().close(fd);
}

void close_resource_container() {
    free_keyword_copies();
    if (container().fd >= 0) host().close(container().fd);
    container().fd = -1;
    container().start = container().end = 0;
    container().groups = container().templates = 0;
    for (auto& e : container().dir) e = GroupEntry{};
    container().resident.count = 0;
    for (auto& g : container().messages) {
        g.count = 0;
        g.loaded = false;
    }
    container().keyword_index[0].clear();
    container().keyword_index[1].clear();
}

bool resource_container_open() { return container().fd >= 0; }

void load_message_group(unsigned group) {
    if (container().fd < 0 || group >= container().groups) return;
    if (group == 0) {
        if (!read_group(0, container().resident)) raise_error(err::FILE_READ_ERROR);
        return;
    }
    auto& buf = container().messages[group];
    if (buf.loaded) return;
    if (!read_group(group, buf)) raise_error(err::FILE_READ_ERROR);
    buf.loaded = true;
}

const char* resident_text(unsigned index) {
    return index < container().resident.count ? container().resident.ptr[index] : kEmpty;
}

const char* message_text(MessageId id) {
    unsigned group = id >> 10, index = id & 0x3FF;
    if (group == 0) return resident_text(index);
    if (container().fd < 0 || group >= container().groups) return kEmpty;
    const auto& buf = container().messages[group];
    if (!buf.loaded) load_message_group(group);
    return index < buf.count ? buf.ptr[index] : kEmpty;
}

mem::Handle keyword_group(unsigned group) {
    if (container().fd < 0 || (group != 6 && group != 7)) return nullptr;
    mem::Handle& h = container().keywords[group - 6];
    if (!h) h = make_keyword_copy(group);
    return h;
}

unsigned group_string_count(unsigned group) { return group < container().groups ? container().dir[group].count : 0; }

uint16_t group_string_offset(unsigned group, unsigned index) {
    if (group >= container().groups || index >= container().dir[group].count) return 0;
    if (group == 6 || group == 7) return container().keyword_index[group - 6][index];
    if (group == 0) return static_cast<uint16_t>(container().resident.ptr[index] - container().resident.data);
    if (const auto& buf = container().messages[group]; buf.loaded)
        return static_cast<uint16_t>(buf.ptr[index] - buf.data);
    unsigned char b[2];
    if (!read_at(container().start + container().dir[group].index_offset + 2u * index, b, 2)) raise_error(err::FILE_READ_ERROR);
    return get16(b);
}

uint32_t template_offset(unsigned n) {
    return n < container().templates ? static_cast<uint32_t>(container().start + container().template_table[n]) : 0;
}

unsigned template_count() { return container().templates; }

int resource_file_handle() { return container().fd; }

}  // namespace tarnic
