/*
 * Builds, sorts and searches the keyword tables for verbs, clause keywords and SET keywords, which
 * are kept in language_state(). init_keyword_tables() fills them from one set of texts; the lookup
 * functions then turn a word into a code, and the name functions turn a code back into its text.
 * Entries hold offsets, not pointers, so the address of the texts is asked for anew by each
 * search. find() depends on the order that build() leaves.
 */
#include "language/keywords.h"

#include <cstring>
#include <memory>

#include "language/keyword_data.h"
#include "language/language_state.h"

namespace tarnic {

KeywordTexts KeywordTexts::from_strings(const std::vector<std::string>& texts) {
    auto data = std::make_shared<std::string>();
    KeywordTexts t;
    for (const std::string& s : texts) {
        // Offsets count the zero bytes: ADD and USE get 0 and 4. They have 16 bits, so each text
        // must start below 65536.
        t.offsets.push_back(static_cast<uint16_t>(data->size()));
        data->append(s);
        data->push_back('\0');
    }
    // The lambda shares ownership of the block, so the texts live as long as some copy of this
    // KeywordTexts does.
    t.base = [data] { return data->c_str(); };
    return t;
}

// Against REPLACE, the word REPL gives 0, REP gives -1 and REPLACED gives 1.
int keyword_compare(std::string_view word, const char* text) {
    std::size_t i = 0;
    for (;; ++i) {
        unsigned char t = static_cast<unsigned char>(text[i]);
        if (i == word.size()) {
            if (t == 0) return 0;
            return i >= kShortestAbbreviation ? 0 : -1;
        }
        unsigned char w = static_cast<unsigned char>(word[i]);
        if (t == 0) return 1;
        if (w != t) return w < t ? -1 : 1;
    }
}

void KeywordTable::build(const KeywordTexts& texts, const KeywordSource* src, std::size_t count) {
    texts_ = texts;
    entries_.clear();
    entries_.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        entries_.push_back({texts.offsets.at(src[i].text_index), src[i].code, src[i].flags,
                            static_cast<uint16_t>(i)});
    // Shell sort with gaps n/2, n/4, ..., 1 in unsigned byte order.
    const char* b = base();
    auto less = [b](const Entry& x, const Entry& y) {
        return std::strcmp(b + x.offset, b + y.offset) < 0;  // strcmp compares unsigned bytes
    };
    std::size_t n = entries_.size();
    // For 135 entries the gaps are 67, 33, 16, 8, 4, 2 and 1; the last pass is a plain insertion
    // sort, which completes the order. Equal texts may not keep their order from the static list.
    for (std::size_t gap = n / 2; gap > 0; gap /= 2) {
        for (std::size_t i = gap; i < n; ++i) {
            Entry e = entries_[i];
            std::size_t j = i;
            while (j >= gap && less(e, entries_[j - gap])) {
                entries_[j] = entries_[j - gap];
                j -= gap;
            }
            entries_[j] = e;
        }
    }
}

const KeywordTable::Entry* KeywordTable::find(std::string_view word) const {
    // A table not yet built has no base function to call, so this test must come before base().
    if (entries_.empty()) return nullptr;
    const char* b = base();
    int lo = 0, hi = static_cast<int>(entries_.size()) - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = keyword_compare(word, b + entries_[mid].offset);
        if (c == 0) return &entries_[mid];
        // A word too short to abbreviate also goes left, where an exact shorter keyword would
        // stand.
        if (c < 0) hi = mid - 1;
        else lo = mid + 1;
    }
    return nullptr;
}

const char* KeywordTable::name_of(uint32_t code) const {
    for (const Entry& e : entries_)
        if (e.code == code) return text(e);
    return nullptr;
}

KeywordTable& verb_table() { return language_state().verbs; }
KeywordTable& clause_keyword_table() { return language_state().clause_keywords; }
KeywordTable& set_keyword_table() { return language_state().set_keywords; }

void init_keyword_tables(const KeywordTexts& texts) {
    set_keyword_table().build(texts, kSetKeywordEntries, kSetKeywordCount);
    verb_table().build(texts, kVerbEntries, kVerbCount);
    clause_keyword_table().build(texts, kClauseKeywordEntries, kClauseKeywordCount);
}

bool keyword_tables_ready() { return verb_table().built(); }

CodeAndFlags lookup_clause_keyword(std::string_view word) {
    const KeywordTable::Entry* e = clause_keyword_table().find(word);
    return e ? CodeAndFlags{e->code, e->flags} : CodeAndFlags{};
}

CodeAndFlags lookup_set_keyword(std::string_view word) {
    const KeywordTable::Entry* e = set_keyword_table().find(word);
    return e ? CodeAndFlags{e->code, e->flags} : CodeAndFlags{};
}

// 0 stands for no match, and codes are cut to 8 bits, so a verb's code must lie in 1 to 255.
uint8_t lookup_verb(std::string_view word) {
    const KeywordTable::Entry* e = verb_table().find(word);
    return e ? static_cast<uint8_t>(e->code) : 0;
}

namespace {
// The text is copied because its address may not stay valid. The literal is split so that its end
// cannot be read as a trigraph.
std::string name_or_unknown(const char* s) { return s ? std::string(s) : std::string("<?" "?>"); }
}

std::string keyword_name(uint32_t code) { return name_or_unknown(clause_keyword_table().name_of(code)); }
std::string set_keyword_name(uint32_t code) { return name_or_unknown(set_keyword_table().name_of(code)); }
std::string verb_name(uint8_t code) { return name_or_unknown(verb_table().name_of(code)); }

}  // namespace tarnic
