// The static entries of the keyword tables (texts in message group 6).
#pragma once
#include <cstdint>

namespace tarnic {

struct KeywordSource {
    uint16_t text_index;  // index of the text in message group 6
    uint32_t code;
    uint32_t flags;
};

constexpr unsigned kKeywordGroup = 6;
constexpr unsigned kKeywordGroupSize = 468;
constexpr unsigned kSetKeywordCount = 125;
constexpr unsigned kVerbCount = 135;
constexpr unsigned kClauseKeywordCount = 253;

extern const KeywordSource kSetKeywordEntries[kSetKeywordCount];
extern const KeywordSource kVerbEntries[kVerbCount];
extern const KeywordSource kClauseKeywordEntries[kClauseKeywordCount];

}  // namespace tarnic
