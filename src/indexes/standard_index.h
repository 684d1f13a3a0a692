// The standard single-index file (extension IDX).
//
// Block 0 is the header; every other block is a node. Header, little-endian:
// 0 root offset, 4 first free node (-1 none), 8 end of file (where the next
// new node goes), 12 key length (2 bytes), 14 options, 15 zero, 16 the key
// expression text (220 bytes, NUL-terminated), 236 the FOR expression text
// (220 bytes). A new file gets the first 456 bytes; later updates rewrite
// bytes 0 to 15 only.
//
// Node: 0 attributes (bit 0 root, bit 1 leaf), 2 entry count, 4 left
// sibling, 8 right sibling (-1 none), 12 the entries: each the key
// followed by a 4-byte big-endian pointer (a record number in a leaf, a
// child's offset in an interior node, whose key is the highest key below
// that child). A node holds 500 / (key length + 4) entries. A free node
// keeps the next free node in its left-sibling field.
#pragma once
#include <cstdint>
#include <memory>

#include "indexes/index_file.h"

namespace tarnic::indexes {

constexpr uint32_t kStandardTextSize = 220;
constexpr uint32_t kStandardKeyText = 16;
constexpr uint32_t kStandardForText = 236;
constexpr uint32_t kStandardCreated = 456;  // header bytes a new file gets
// Longest key whose interior node holds the two entries of a root split.
constexpr int kStandardMaxKey = 246;

std::unique_ptr<IndexTree> make_standard_tree(IndexBlock& b);

}  // namespace tarnic::indexes
