// The tag directory of a compound index file.
#include "indexes/compound_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "language/error_numbers.h"
#include "language/errors.h"
#include "tables/file_layer.h"

namespace tarnic::indexes {

namespace {

// The directory key of a tag name: upper case, cut or padded to 10.
std::string directory_key(std::string_view name) {
    // Names that agree in their first ten characters give the same key, since the rest is cut off;
    // a short name such as "cust" becomes "CUST" and six blanks.
    std::string key(name.substr(0, kTagNameLength));
    for (char& c : key) c = char(std::toupper(static_cast<unsigned char>(c)));
    key.resize(kTagNameLength, ' ');
    return key;
}

// compact_open accepts other compact indexes too, so the directory flag and the key length are
// tested here before a record number is read as a header offset.
void open_directory(int file, CompactTree& tree) {
    CompactHeader header;
    compact_open(file, 0, tree, header);
    if (!(tree.options & kOptionDirectory) || tree.key_length != kTagNameLength)
        raise_error(err::INDEX_MISMATCH_RECREATE);
    tree.pad = ' ';
}

}  // namespace

void compound_create(int file) {
    CompactHeader header;
    header.key_length = kTagNameLength;
    header.options = kOptionTag | kOptionDirectory;
    CompactTree tree;
    compact_create(file, 0, header, tree);
}

bool compound_is_directory(int file) {
    uint8_t b[16];
    // The read length is tested first, so a file shorter than 16 bytes is not a directory and its
    // unread bytes are not looked at.
    return tables::file_read_at(file, 0, b, sizeof b) == sizeof b && (b[14] & kOptionDirectory) &&
           (b[14] & kOptionCompact);
}

std::vector<TagEntry> compound_tags(int file) {
    CompactTree tree;
    open_directory(file, tree);
    std::string entries;
    const std::string fault = compact_verify(tree, &entries);
    if (!fault.empty()) raise_error(err::INDEX_MISMATCH_RECREATE);
    std::vector<TagEntry> tags;
    // Each entry is 14 bytes: ten of name, then the header offset, high byte first.
    for (size_t at = 0; at + kTagNameLength + 4 <= entries.size(); at += kTagNameLength + 4) {
        TagEntry tag;
        tag.name = entries.substr(at, kTagNameLength);
        // For an all-blank name find_last_not_of gives npos, which wraps to 0 here and leaves an
        // empty name.
        tag.name.erase(tag.name.find_last_not_of(' ') + 1);
        tag.header = get_be32(reinterpret_cast<const uint8_t*>(entries.data() + at + kTagNameLength));
        tags.push_back(tag);
    }
    return tags;
}

void compound_add_tag(int file, std::string_view name, const CompactHeader& header, CompactTree& tree) {
    CompactTree directory;
    open_directory(file, directory);
    // Rounds the file length up to a node boundary: with 512-byte nodes 1536 stays and 1537
    // becomes 2048.
    const uint32_t at = (tables::file_length(file) + kNodeSize - 1) / kNodeSize * kNodeSize;
    CompactHeader tag = header;
    tag.options = uint8_t(tag.options | kOptionTag);
    // The tag's header and root are written before the directory entry, which therefore points at
    // a finished header.
    compact_create(file, at, tag, tree);
    const std::string key = directory_key(name);
    compact_insert(directory, reinterpret_cast<const uint8_t*>(key.data()), at);
}

bool compound_remove_tag(int file, std::string_view name) {
    CompactTree directory;
    open_directory(file, directory);
    const std::string key = directory_key(name);
    const uint8_t* k = reinterpret_cast<const uint8_t*>(key.data());
    // Deletion needs the full (key, record) pair, so the search first fetches the header offset.
    const uint32_t header = compact_search(directory, k, kTagNameLength, 0);
    if (header == 0 || !compact_delete(directory, k, header)) raise_error(err::INDEX_FILE_MISMATCH);
    return compact_first(directory) == 0;
}

}  // namespace tarnic::indexes
