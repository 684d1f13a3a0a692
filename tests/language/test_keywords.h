// Builds the keyword tables from the group 6 source file of the resources,
// so that tests see the texts the container will hold.
#pragma once
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "language/keywords.h"

namespace tarnic::test {

// Reads `INDEX "TEXT"` lines of a message source file; '#' lines are comments.
inline std::vector<std::string> read_message_source(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<std::string> texts;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::size_t q = line.find('"');
        std::size_t r = line.rfind('"');
        std::size_t index = std::stoul(line.substr(0, q));
        if (texts.size() <= index) texts.resize(index + 1);
        std::string raw = line.substr(q + 1, r - q - 1), text;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size()) ++i;  // \\ and \" only in this group
            text += raw[i];
        }
        texts[index] = text;
    }
    return texts;
}

inline std::vector<std::string>& group6_texts() {
    static std::vector<std::string> texts =
        read_message_source(std::string(TARNIC_SOURCE_DIR) + "/resources/messages/g06-keywords.txt");
    return texts;
}

inline void use_source_keywords() {
    init_keyword_tables(KeywordTexts::from_strings(group6_texts()));
}

}  // namespace tarnic::test
