// Layout of the resource container that is appended to the executable.
// Shared by the reader (resources.cpp) and the builder (tools/mkres).
//
//   header (18 bytes)
//   group directory: one 12-byte descriptor per group
//   template table: one 32-bit offset per dialog template
//   index tables of the groups, in group order (16-bit offsets)
//   data of the groups, in group order (zero-terminated strings)
//   templates
//   trailer (14 bytes): tag 0x8300, 8 zero bytes, length of the whole block
//
// Every offset is relative to the container's first byte; every number is
// little-endian.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/bytes.h"

namespace tarnic::rsrc {

constexpr uint16_t kSignature = 0x7FFF;
constexpr char kMagic[4] = {'R', 'S', 'R', 'C'};
constexpr uint16_t kVersion = 1;
constexpr uint16_t kStamp = 0x0129;

constexpr std::size_t kHeaderSize = 18;
constexpr std::size_t kDirEntrySize = 12;
constexpr std::size_t kTrailerSize = 14;

// Header fields.
constexpr std::size_t kHdrSignature = 0;
constexpr std::size_t kHdrMagic = 2;
constexpr std::size_t kHdrVersion = 6;
constexpr std::size_t kHdrStamp = 8;
constexpr std::size_t kHdrGroups = 10;
constexpr std::size_t kHdrTemplates = 12;
constexpr std::size_t kHdrMaxStrings = 14;
constexpr std::size_t kHdrMaxData = 16;

// Group descriptor fields.
constexpr std::size_t kDirCount = 0;
constexpr std::size_t kDirIndexOffset = 2;
constexpr std::size_t kDirDataSize = 6;
constexpr std::size_t kDirDataOffset = 8;

// Trailer tags: the container, and two blocks that may follow it.
constexpr uint16_t kTagContainer = 0x8300;
constexpr uint16_t kTagInner = 0x8301;
constexpr uint16_t kTagOuter = 0x8386;

// Limits: the buffers that hold the groups in memory.
constexpr unsigned kMaxGroups = 32;
constexpr unsigned kMaxTemplates = 110;
constexpr unsigned kMaxStrings = 475;       // a group buffer's pointer table
constexpr unsigned kMaxData = 3200;         // a group buffer
constexpr unsigned kResidentStrings = 75;   // resident buffer's pointer table
constexpr unsigned kResidentData = 1024;    // resident buffer

// The little-endian numbers of the layout.
using platform::get16;
using platform::get32;
using platform::set16;
using platform::set32;

}  // namespace tarnic::rsrc
