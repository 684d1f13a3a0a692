/*
 * Reads a text file line by line into a map: the number that opens a line is the key, and the text
 * between the first double quote after it and the last one on the line, unescaped and converted to
 * code page 437, is the value.
 */
#include "ui/message_file.h"

#include <cctype>
#include <cstdint>
#include <fstream>

#include "platform/cp437.h"

namespace tarnic::ui {

std::string utf8_to_cp437(const std::string& utf8) { return platform::utf8_to_cp437(utf8); }

std::map<int, std::string> read_message_file(const std::string& path) {
    std::map<int, std::string> texts;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        size_t p = 0;
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
        if (p >= line.size() || line[p] == '#' || !std::isdigit(static_cast<unsigned char>(line[p]))) continue;
        int index = 0;
        while (p < line.size() && std::isdigit(static_cast<unsigned char>(line[p]))) index = index * 10 + (line[p++] - '0');
        size_t q = line.find('"', p);
        size_t e = line.rfind('"');
        // With a single quote on the line, e equals q and the line is skipped.
        if (q == std::string::npos || e == q) continue;
        std::string raw = line.substr(q + 1, e - q - 1);
        // \" and \\ escapes.
        std::string text;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size()) {
                char n = raw[i + 1];
                if (n == '"' || n == '\\') { text += n; ++i; continue; }
            }
            text += raw[i];
        }
        // An index that occurs twice keeps the text of its later line.
        texts[index] = utf8_to_cp437(text);
    }
    return texts;
}

}  // namespace tarnic::ui
