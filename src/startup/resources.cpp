// The resource container: opening and validation, message groups, the
// keyword copies and the template table.
#include "startup/resources.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "language/errors.h"
#include "platform/file_system.h"
#include "startup/container_format.h"

namespace tarnic {

static_assert(kBuildStamp == rsrc::kStamp);

namespace {

using namespace rsrc;

struct GroupEntry {
    uint16_t count = 0;
    uint32_t index_offset = 0;
    uint16_t data_size = 0;
    uint32_t data_offset = 0;
};

// A buffer that holds one group: its data, one zero byte past the largest
// data so that no pointer can run off the end, and the pointer table.
template <unsigned DataBytes, unsigned Strings>
struct GroupBuffer {
    char data[DataBytes + 1] = {};
    const char* ptr[Strings] = {};
    unsigned count = 0;
    bool loaded = false;
};

struct Container {
    int fd = -1;
    uint64_t start = 0;  // offset of the container in the executable
    uint64_t end = 0;    // offset just past its last byte (before its trailer)
    unsigned groups = 0;
    unsigned templates = 0;
    GroupEntry dir[kMaxGroups];
    uint32_t template_table[kMaxTemplates] = {};

    GroupBuffer<kResidentData, kResidentStrings> resident;
    // Groups 1 and above, by number (0 stays unused): each is read on the
    // first fetch of one of its texts into a buffer of its own, which no
    // other fetch overwrites. The buffers are never freed, so a text stays
    // readable while the container is open and no pointer ever dangles.
    GroupBuffer<kMaxData, kMaxStrings> messages[kMaxGroups];

    // Copies of the keyword (6) and function-name (7) groups.
    mem::Handle keywords[2] = {nullptr, nullptr};
    std::vector<uint16_t> keyword_index[2];
    int purge_client = -1;
};

Container c;

const char kEmpty[1] = {0};

// The container is the program's own image, read beside the file layer:
// straight from the host, whatever file system a test has put in use.
platform::FileSystem& host() { return platform::host_file_system(); }

bool read_at(uint64_t pos, void* buf, std::size_t n) {
    auto* p = static_cast<unsigned char*>(buf);
    while (n > 0) {
        int64_t got = host().read_at(c.fd, static_cast<int64_t>(pos), p, n);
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
    return c.start + offset + length <= c.end;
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
    if (host().stat(c.fd, st) != 0) return false;
    uint64_t pos = static_cast<uint64_t>(st.size);
    bool found;
    if (!step_over(pos, kTagOuter, found)) return false;
    if (!step_over(pos, kTagInner, found)) return false;
    uint64_t end = pos;
    if (!step_over(pos, kTagContainer, found)) return false;
    c.start = pos;
    c.end = found ? end - kTrailerSize : end;
    return true;
}

// Reads group `g` into `buf`. The directory entry was checked against the
// buffer when the container was opened; the offsets are checked here before
// any pointer is made from them.
template <class Buffer>
bool read_group(unsigned g, Buffer& buf) {
    buf.count = 0;
    const GroupEntry& e = c.dir[g];
    uint16_t offsets[kMaxStrings];
    if (e.count > 0 && !read_at(c.start + e.index_offset, offsets, e.count * 2u)) return false;
    for (unsigned i = 0; i < e.count; ++i) {
        auto* b = reinterpret_cast<unsigned char*>(&offsets[i]);
        offsets[i] = get16(b);
        if (offsets[i] >= e.data_size) return false;
    }
    if (e.data_size > 0 && !read_at(c.start + e.data_offset, buf.data, e.data_size)) return false;
    buf.data[e.data_size] = 0;
    if (e.count > 0 && buf.data[e.data_size - 1] != 0) return false;  // last text unterminated
    for (unsigned i = 0; i < e.count; ++i) buf.ptr[i] = buf.data + offsets[i];
    buf.count = e.count;
    return true;
}

void free_keyword_copies() {
    for (auto& h : c.keywords) {
        if (h && mem::memory_ready()) mem::handle_free(h);
        h = nullptr;
    }
    if (c.purge_client >= 0) mem::unregister_purge_client(c.purge_client);
    c.purge_client = -1;
}

void register_purge() {
    if (c.purge_client >= 0) return;
    mem::PurgeClient client;
    client.visit = [] {
        for (auto& h : c.keywords) {
            if (h && mem::handle_age(h)) {
                mem::handle_free(h);
                h = nullptr;
            }
        }
    };
    // The manager sizes its shortage requests by the file buffer pool alone;
    // the two copies are no part of it.
    client.pool_bytes = [] { return uint32_t{0}; };
    c.purge_client = mem::register_purge_client(std::move(client));
}

// Reads the data of group 6 or 7 into a new purgeable block; nullptr when
// it cannot be read or is not terminated.
mem::Handle read_keyword_copy(unsigned g) {
    const GroupEntry& e = c.dir[g];
    register_purge();
    mem::Handle h = mem::handle_alloc_or_fail(e.data_size, mem::kOwnerMessages);
    char* p = static_cast<char*>(mem::handle_deref(h));
    bool ok = e.data_size == 0 || read_at(c.start + e.data_offset, p, e.data_size);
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
    const GroupEntry& e = c.dir[g];
    std::vector<unsigned char> raw(e.count * 2u);
    if (e.count > 0 && !read_at(c.start + e.index_offset, raw.data(), raw.size())) return false;
    auto& index = c.keyword_index[g - 6];
    index.resize(e.count);
    for (unsigned i = 0; i < e.count; ++i) {
        index[i] = get16(&raw[2 * i]);
        if (index[i] >= e.data_size) return false;
    }
    return true;
}

bool open_checked(const std::string& path) {
    c.fd = host().open(path, platform::Access::Read, 0);
    if (c.fd < 0) return false;
    if (!find_start()) return false;

    unsigned char h[kHeaderSize];
    if (!inside(0, kHeaderSize) || !read_at(c.start, h, kHeaderSize)) return false;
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
    if (!read_at(c.start + kHeaderSize, dir, groups * kDirEntrySize)) return false;
    if (templates > 0 &&
        !read_at(c.start + kHeaderSize + groups * kDirEntrySize, table, templates * 4u))
        return false;

    // Every descriptor must fit the buffer that will hold its group and lie
    // within the container, whatever the header announced.
    for (unsigned g = 0; g < groups; ++g) {
        const unsigned char* d = dir + g * kDirEntrySize;
        GroupEntry& e = c.dir[g];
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
        c.template_table[t] = get32(table + 4 * t);
        if (!inside(c.template_table[t], 1)) return false;
    }
    c.groups = groups;
    c.templates = templates;

    if (!read_group(0, c.resident)) return false;
    // Every other group is read once now as well, so that a damaged one is
    // found here and not at the first fetch of one of its texts (perhaps
    // while an error is being reported).
    auto scratch = std::make_unique<GroupBuffer<kMaxData, kMaxStrings>>();
    for (unsigned g = 1; g < groups; ++g)
        if (!read_group(g, *scratch)) return false;
    if (!read_keyword_index(6) || !read_keyword_index(7)) return false;
    // A container that cannot be read in full is refused like a damaged one.
    if (mem::memory_ready()) {
        c.keywords[0] = read_keyword_copy(6);
        c.keywords[1] = read_keyword_copy(7);
        if (!c.keywords[0] || !c.keywords[1]) return false;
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

void close_resource_container() {
    free_keyword_copies();
    if (c.fd >= 0) host().close(c.fd);
    c.fd = -1;
    c.start = c.end = 0;
    c.groups = c.templates = 0;
    for (auto& e : c.dir) e = GroupEntry{};
    c.resident.count = 0;
    for (auto& g : c.messages) {
        g.count = 0;
        g.loaded = false;
    }
    c.keyword_index[0].clear();
    c.keyword_index[1].clear();
}

bool resource_container_open() { return c.fd >= 0; }

void load_message_group(unsigned group) {
    if (c.fd < 0 || group >= c.groups) return;
    if (group == 0) {
        if (!read_group(0, c.resident)) raise_error(err::FILE_READ_ERROR);
        return;
    }
    auto& buf = c.messages[group];
    if (buf.loaded) return;
    if (!read_group(group, buf)) raise_error(err::FILE_READ_ERROR);
    buf.loaded = true;
}

const char* resident_text(unsigned index) {
    return index < c.resident.count ? c.resident.ptr[index] : kEmpty;
}

const char* message_text(MessageId id) {
    unsigned group = id >> 10, index = id & 0x3FF;
    if (group == 0) return resident_text(index);
    if (c.fd < 0 || group >= c.groups) return kEmpty;
    const auto& buf = c.messages[group];
    if (!buf.loaded) load_message_group(group);
    return index < buf.count ? buf.ptr[index] : kEmpty;
}

mem::Handle keyword_group(unsigned group) {
    if (c.fd < 0 || (group != 6 && group != 7)) return nullptr;
    mem::Handle& h = c.keywords[group - 6];
    if (!h) h = make_keyword_copy(group);
    return h;
}

unsigned group_string_count(unsigned group) { return group < c.groups ? c.dir[group].count : 0; }

uint16_t group_string_offset(unsigned group, unsigned index) {
    if (group >= c.groups || index >= c.dir[group].count) return 0;
    if (group == 6 || group == 7) return c.keyword_index[group - 6][index];
    if (group == 0) return static_cast<uint16_t>(c.resident.ptr[index] - c.resident.data);
    if (const auto& buf = c.messages[group]; buf.loaded)
        return static_cast<uint16_t>(buf.ptr[index] - buf.data);
    unsigned char b[2];
    if (!read_at(c.start + c.dir[group].index_offset + 2u * index, b, 2)) raise_error(err::FILE_READ_ERROR);
    return get16(b);
}

uint32_t template_offset(unsigned n) {
    return n < c.templates ? static_cast<uint32_t>(c.start + c.template_table[n]) : 0;
}

unsigned template_count() { return c.templates; }

int resource_file_handle() { return c.fd; }

}  // namespace tarnic
