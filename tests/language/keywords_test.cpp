#include <gtest/gtest.h>

#include "language/keyword_data.h"
#include "language/keywords.h"
#include "test_keywords.h"

namespace tarnic {
namespace {

class KeywordsTest : public ::testing::Test {
protected:
    void SetUp() override { test::use_source_keywords(); }
};

TEST(KeywordCompare, AbbreviationRule) {
    EXPECT_EQ(keyword_compare("DISPLAY", "DISPLAY"), 0);
    EXPECT_EQ(keyword_compare("DISP", "DISPLAY"), 0);
    EXPECT_LT(keyword_compare("DIS", "DISPLAY"), 0);   // three characters are not enough
    EXPECT_GT(keyword_compare("DISPLAYS", "DISPLAY"), 0);  // the text ends first
    EXPECT_GT(keyword_compare("DISPX", "DISPLAY"), 0);
    EXPECT_LT(keyword_compare("DISPA", "DISPLAY"), 0);
    EXPECT_EQ(keyword_compare("", ""), 0);
    EXPECT_LT(keyword_compare("", "A"), 0);
    // unsigned byte order
    EXPECT_GT(keyword_compare("\x80", "Z"), 0);
}

// The predicate that the SET lists, the prompted commands and the kept
// command texts use, and the order of the table search, are one rule.
TEST(KeywordCompare, PredicateAndOrderAgree) {
    struct Case {
        const char* word;
        const char* keyword;
        bool matches;
    } cases[] = {
        {"DISPLAY", "DISPLAY", true}, {"DISP", "DISPLAY", true},   {"DISPL", "DISPLAY", true},
        {"DIS", "DISPLAY", false},    {"DISPLAYS", "DISPLAY", false}, {"DISX", "DISPLAY", false},
        {"TO", "TO", true},           {"T", "TO", false},          {"", "", true},
        {"", "TO", false},            {"disp", "DISPLAY", false},  {"\x84\x84\x84\x84", "\x84\x84\x84\x84X", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyword_matches(c.word, c.keyword), c.matches) << c.word << " " << c.keyword;
        EXPECT_EQ(keyword_compare(c.word, c.keyword) == 0, c.matches) << c.word << " " << c.keyword;
    }
}

TEST_F(KeywordsTest, GroupSixHoldsEveryText) {
    const auto& texts = test::group6_texts();
    ASSERT_EQ(texts.size(), kKeywordGroupSize);
    EXPECT_EQ(texts[0], "ALTERNATE");   // the SET keywords come first, in their order
    EXPECT_EQ(texts[124], "WP");
    for (const KeywordSource& e : kClauseKeywordEntries) EXPECT_LT(e.text_index, kKeywordGroupSize);
    std::size_t bytes = 0;
    for (const auto& t : texts) bytes += t.size() + 1;
    EXPECT_LE(bytes, 3200u);  // the shared group buffer
}

TEST_F(KeywordsTest, TablesAreSorted) {
    for (KeywordTable* t : {&verb_table(), &clause_keyword_table(), &set_keyword_table()}) {
        const auto& e = t->entries();
        for (std::size_t i = 1; i < e.size(); ++i)
            EXPECT_LE(std::string(t->text(e[i - 1])), std::string(t->text(e[i])));
    }
    EXPECT_EQ(verb_table().entries().size(), kVerbCount);
    EXPECT_EQ(clause_keyword_table().entries().size(), kClauseKeywordCount);
    EXPECT_EQ(set_keyword_table().entries().size(), kSetKeywordCount);
}

TEST_F(KeywordsTest, EveryTextFindsItsOwnCode) {
    // A full text may still meet a synonym first only when both share the code.
    for (KeywordTable* t : {&verb_table(), &clause_keyword_table(), &set_keyword_table()}) {
        for (const auto& e : t->entries()) {
            const auto* found = t->find(t->text(e));
            ASSERT_NE(found, nullptr) << t->text(e);
            EXPECT_EQ(found->code, e.code) << t->text(e);
        }
    }
}

struct Lookup {
    const char* word;
    uint32_t code;
};

TEST_F(KeywordsTest, AbbreviationCollisions) {
    // Where an abbreviation fits several texts, the entry the search meets
    // first wins.
    const Lookup clauses[] = {
        {"NOSH", 475},   // NOSHOW, not NOSHADOW (730)
        {"NOCL", 464},   // NOCLOSE, not NOCLEAR (1231)
        {"NOMO", 466},   // NOMODIFY, not NOMOUSE (472)
        {"MEMO", 27},    {"DELI", 971}, {"COMP", 460}, {"STRU", 985}, {"FILE", 18},
        {"NOS", 0},      {"NEXT", 30},  {"NEXTX", 0},  {"AND", 9},    {" MONO", 1739},
    };
    for (const Lookup& l : clauses) EXPECT_EQ(lookup_clause_keyword(l.word).code, l.code) << l.word;
    const Lookup verbs[] = {
        {"WENG", 99},  // WENGEN, not WENGRAPH (100)
        {"DISP", 23}, {"DIS", 0}, {"DIME", 21}, {"DIRE", 22}, {"GOTO", 35}, {"GO", 35},
        {"?", 2},     {"??", 3},  {"???", 121}, {"*", 48},    {"!", 67},    {"\\", 141},
        {"\\\\", 142}, {"=", 134}, {"", 84},    {"ENDF", 133}, {"NEXT", 133}, {"RETU", 66},
    };
    for (const Lookup& l : verbs) EXPECT_EQ(lookup_verb(l.word), l.code) << l.word;
    const Lookup sets[] = {{"MEMO", 36}, {"MEMOW", 36}, {"HELP", 31}, {"HELPF", 99}, {"TALK", 50},
                           {"DEVI", 17}, {"DEVE", 69}, {"TEX", 0}};
    for (const Lookup& l : sets) EXPECT_EQ(lookup_set_keyword(l.word).code, l.code) << l.word;
}

TEST_F(KeywordsTest, Flags) {
    EXPECT_EQ(lookup_clause_keyword("FOR").flags, 0x400u);
    EXPECT_EQ(lookup_clause_keyword("OR").flags, 0u);
    EXPECT_EQ(lookup_clause_keyword("NOT").flags, 0u);
    EXPECT_EQ(lookup_set_keyword("TALK").flags, 0x200u);
    EXPECT_EQ(lookup_set_keyword("TEDIT").flags, 0u);  // configuration file only
    EXPECT_EQ(lookup_set_keyword("BUCKET").code, 255u);
}

TEST_F(KeywordsTest, NamesOfCodes) {
    EXPECT_EQ(keyword_name(985), "STRUCTURE");
    EXPECT_EQ(keyword_name(12345), "<?" "?>");
    EXPECT_EQ(set_keyword_name(50), "TALK");
    EXPECT_EQ(verb_name(23), "DISPLAY");
}

TEST_F(KeywordsTest, TextsAreReadThroughTheBase) {
    // The table compares in place in the group data; a re-created copy at
    // another address is followed.
    auto data = std::make_shared<std::string>();
    KeywordTexts texts;
    for (const char* s : {"BETA", "ALPHA", "GAMMA"}) {
        texts.offsets.push_back(static_cast<uint16_t>(data->size()));
        data->append(s);
        data->push_back('\0');
    }
    auto holder = std::make_shared<std::string>(*data);
    texts.base = [holder] { return holder->c_str(); };
    static const KeywordSource entries[] = {{0, 2, 0}, {1, 1, 0}, {2, 3, 0}};
    KeywordTable t;
    t.build(texts, entries, 3);
    EXPECT_EQ(t.find("ALPH")->code, 1u);
    *holder = std::string(*data);  // the copy is read again (it may move)
    EXPECT_EQ(t.find("GAMMA")->code, 3u);
    EXPECT_EQ(t.find("DELTA"), nullptr);
}

}  // namespace
}  // namespace tarnic
