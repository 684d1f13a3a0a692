// The resource container: every user-visible text and dialog layout of the
// system, appended to the end of the executable.
//
// A message id is group * 1024 + index. Group 0 is resident for the whole
// run; each other group is read into a buffer of its own on the first fetch
// of one of its texts and stays there, so a caller may hold any number of
// texts at once, of any groups.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "memory/handles.h"
#include "startup/container_format.h"

namespace tarnic {

using MessageId = uint32_t;
constexpr MessageId msg_id(unsigned group, unsigned index) { return (group << 10) | index; }

constexpr uint16_t kBuildStamp = 0x0129;

// Opens the container at the end of the executable `path`. Returns false
// when the file cannot be opened or the container does not check out; the
// caller then ends the process with "Invalid or missing .EXE file". Besides
// the header checks, every group descriptor must fit the buffer that holds
// its group (group 0: 75 strings, 1024 bytes; others: 475 strings, 3200
// bytes) and lie within the container, groups 0 to 7 must exist, and every
// group is read once: each index must fall within the group's data and
// the data must end with a zero byte.
// With the memory manager running, the copies of groups 6 and 7 are made
// here (error 182 is raised when they cannot be allocated). Close the
// container before the memory manager is shut down.
bool open_resource_container(const std::string& path);
void close_resource_container();
bool resource_container_open();

// The text of message `id` (group 0 reads the resident buffer). The text
// stays valid until the container is closed, whatever is fetched after
// it. An index past the end of its group, a group that the container does
// not hold, or a closed container give an empty text, never a read past a
// buffer. A read error while the group is loaded raises error 104, and the
// next fetch from that group tries the read again.
const char* message_text(MessageId id);
const char* resident_text(unsigned index);  // group 0; "" past the end
// Reads group `group` into its buffer (the resident one for group 0, which
// is read again) unless it is there already. Raises 104 when the group
// cannot be read or its index table does not fit its data.
void load_message_group(unsigned group);
// The purgeable copy of group 6 or 7, read again after a purge freed it.
// The block holds the group's data: its strings back to back, each ended
// by a zero byte. Call it again after anything that may allocate: a purge
// pass may have freed the block the earlier handle named. The copies are
// made when the container is opened with the memory manager running, else
// on first use. nullptr for other groups or a closed container.
mem::Handle keyword_group(unsigned group);
// Number of strings in a group, and the offset of each within the group's
// data (for tables that refer to texts in a keyword group).
unsigned group_string_count(unsigned group);
uint16_t group_string_offset(unsigned group, unsigned index);
// File position of dialog template n in the executable (container start +
// table entry); 0 when there is no template n.
uint32_t template_offset(unsigned n);
unsigned template_count();
// The executable's open file descriptor, from which templates are read;
// -1 while the container is closed.
int resource_file_handle();

// The open container's storage; a part of the base layer's state
// (startup/base_state.h).
struct ResourceGroupEntry {
    uint16_t count = 0;
    uint32_t index_offset = 0;
    uint16_t data_size = 0;
    uint32_t data_offset = 0;
};

// A buffer that holds one group: its data, one zero byte past the largest
// data so that no pointer can run off the end, and the pointer table.
template <unsigned DataBytes, unsigned Strings>
struct ResourceGroupBuffer {
    char data[DataBytes + 1] = {};
    const char* ptr[Strings] = {};
    unsigned count = 0;
    bool loaded = false;
};

struct ResourceContainer {
    using GroupEntry = ResourceGroupEntry;
    int fd = -1;
    uint64_t start = 0;  // offset of the container in the executable
    uint64_t end = 0;    // offset just past its last byte (before its trailer)
    unsigned groups = 0;
    unsigned templates = 0;
    ResourceGroupEntry dir[rsrc::kMaxGroups];
    uint32_t template_table[rsrc::kMaxTemplates] = {};

    ResourceGroupBuffer<rsrc::kResidentData, rsrc::kResidentStrings> resident;
    // Groups 1 and above, by number (0 stays unused): each is read on the
    // first fetch of one of its texts into a buffer of its own, which no
    // other fetch overwrites. The buffers are never freed, so a text stays
    // readable while the container is open and no pointer ever dangles.
    ResourceGroupBuffer<rsrc::kMaxData, rsrc::kMaxStrings> messages[rsrc::kMaxGroups];

    // Copies of the keyword (6) and function-name (7) groups.
    mem::Handle keywords[2] = {nullptr, nullptr};
    std::vector<uint16_t> keyword_index[2];
    int purge_client = -1;

    ResourceContainer() = default;
    ResourceContainer(const ResourceContainer&) = delete;
    ResourceContainer& operator=(const ResourceContainer&) = delete;
    ~ResourceContainer();  // closes the file when it is still open
};


}  // namespace tarnic
