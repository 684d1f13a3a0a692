// The keyword tables of the command language.
//
// A table is a list of entries, each naming a text of a keyword group by
// its offset within the group's data, with a code and flags. The table is
// sorted once (Shell sort, gaps n/2, n/4 ... 1, unsigned byte order of the
// texts) and searched by binary search with the abbreviation rule: a word
// matches a text when both are equal, or when the word ends first after at
// least four matching characters; the first entry the search meets wins.
//
// The texts come from message group 6 of the resource container. A table
// can also be fed from texts held in memory (tests, tools): see
// KeywordTexts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "language/scanner.h"

namespace tarnic {

// The data of a keyword group: zero-terminated strings back to back, and
// the offset of each string. `base` gives the current address of the data
// (the container's copy is a purgeable block that may move or be read
// again); it is called on every look-up.
struct KeywordTexts {
    std::function<const char*()> base;
    std::vector<uint16_t> offsets;  // offset of text i within the data

    // Texts held in memory: the strings are packed as the group would be.
    static KeywordTexts from_strings(const std::vector<std::string>& texts);
};

// The abbreviation rule of the command language: a word names a keyword
// when both are equal, or when the word is the start of the keyword and
// has at least kShortestAbbreviation characters. Both are in upper case.
constexpr std::size_t kShortestAbbreviation = 4;
constexpr bool keyword_matches(std::string_view word, std::string_view keyword) {
    return word == keyword ||
           (word.size() >= kShortestAbbreviation && word.size() < keyword.size() && keyword.starts_with(word));
}

// The same rule as an order, for the binary search of a sorted table: 0
// when `word` matches the zero-terminated `text`, else the sign of the
// first differing unsigned byte.
int keyword_compare(std::string_view word, const char* text);

class KeywordTable {
public:
    struct Entry {
        uint16_t offset;  // of the text in the group's data
        uint32_t code;
        uint32_t flags;
        uint16_t source;  // index of the entry in its static list
    };

    // Builds the table from the static entries over `texts` and sorts it.
    void build(const KeywordTexts& texts, const struct KeywordSource* entries, std::size_t count);
    bool built() const { return !entries_.empty(); }
    // The entry that `word` (upper case) matches, or nullptr.
    const Entry* find(std::string_view word) const;
    // The text of the first entry, in sorted order, with `code`; nullptr
    // when no entry has it.
    const char* name_of(uint32_t code) const;
    const char* text(const Entry& e) const { return base() + e.offset; }
    const std::vector<Entry>& entries() const { return entries_; }

private:
    const char* base() const { return texts_.base(); }
    KeywordTexts texts_;
    std::vector<Entry> entries_;
};

// The three command-language tables.
KeywordTable& verb_table();
KeywordTable& clause_keyword_table();
KeywordTable& set_keyword_table();

// Builds the three tables over the texts of group 6 and sorts them.
void init_keyword_tables(const KeywordTexts& texts);
// Over group 6 of the open resource container (start-up).
void init_keyword_tables_from_container();
bool keyword_tables_ready();

// Look-ups. Before the tables are built a look-up finds nothing.
CodeAndFlags lookup_clause_keyword(std::string_view word);
CodeAndFlags lookup_set_keyword(std::string_view word);
// Verb code of `word` (0 when none). The empty word is the assignment (84).
uint8_t lookup_verb(std::string_view word);

// The text of a clause keyword code, "<??>" when no entry has it (listings
// and messages).
std::string keyword_name(uint32_t code);
// The text of a SET keyword code, "<??>" when none.
std::string set_keyword_name(uint32_t code);
// The text of a verb code, "<??>" when none.
std::string verb_name(uint8_t code);

}  // namespace tarnic
