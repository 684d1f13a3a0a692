// The resource container: every user-visible text and dialog layout of the
// system, appended to the end of the executable.
//
// A message id is group * 1024 + index. Group 0 is resident for the whole
// run; the other groups share one buffer, so a text of groups 1 and above
// stays valid only until a text of another group is fetched.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "memory/handles.h"

namespace tarnic {

using MessageId = uint32_t;
constexpr MessageId msg_id(unsigned group, unsigned index) { return (group << 10) | index; }

constexpr uint16_t kBuildStamp = 0x0129;

// Opens the container at the end of the executable `path`. Returns false
// when the file cannot be opened or the container does not check out; the
// caller then ends the process with "Invalid or missing .EXE file".
bool open_resource_container(const std::string& path);
void close_resource_container();
bool resource_container_open();

const char* message_text(MessageId id);   // groups 1 and above (group 0 too)
const char* resident_text(unsigned index);  // group 0
void load_message_group(unsigned group);
void save_message_group();
void restore_message_group();
// The purgeable copy of group 6 or 7, read again after a purge freed it.
// The block holds the group's data: its strings back to back, each ended
// by a zero byte.
mem::Handle keyword_group(unsigned group);
// Number of strings in a group, and the offset of each within the group's
// data (for tables that refer to texts in a keyword group).
unsigned group_string_count(unsigned group);
uint16_t group_string_offset(unsigned group, unsigned index);
uint32_t template_offset(unsigned n);  // file position of dialog template n
unsigned template_count();

// A copy of a message's text (convenient where two texts of different
// groups are needed at once).
std::string message_string(MessageId id);

}  // namespace tarnic
