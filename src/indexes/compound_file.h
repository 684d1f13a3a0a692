// The compound index file: a tag directory (a compact index of key length
// 10 at offset 0, its root leaf at 1024) whose entries are the tag names
// padded with blanks, each with the file offset of that tag's header in
// its record-number field. Each tag is a compact index whose header and
// root are appended at the file's end when the tag is made.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "indexes/compact_tree.h"

namespace tarnic::indexes {

constexpr int kTagNameLength = 10;

struct TagEntry {
    std::string name;  // without its padding
    uint32_t header = 0;
};

// Writes an empty directory into an empty file.
void compound_create(int file);
// Whether the header at offset 0 is a tag directory.
bool compound_is_directory(int file);
// The tags in directory order (ascending name). A damaged directory raises
// "Index does not match database file. Recreate index.".
std::vector<TagEntry> compound_tags(int file);
// Appends a tag's header and root at the file's end and enters it in the
// directory; fills `tree`. A tag of that name must have been removed first.
void compound_add_tag(int file, std::string_view name, const CompactHeader& header, CompactTree& tree);
// Takes the tag's entry out of the directory ("Index file does not match
// database." when there is none); its header and nodes stay as dead
// space. Whether the directory is now empty.
bool compound_remove_tag(int file, std::string_view name);

}  // namespace tarnic::indexes
