/*
 * Reads a text file of numbered, quoted messages into a map from index to code page 437 text. The
 * file is taken whole and cut at line feeds; each line's quoted part has its escapes resolved and
 * is converted last. Lines without a leading number or a pair of quotes are skipped silently, and
 * a repeated index keeps the later text.
 */
#include "ui/message_file.h"

#include <cctype>
#include <cstdint>

#include "platform/cp437.h"
#include "platform/files.h"

namespace tarnic::ui {

std::string utf8_to_cp437(const std::string& utf8) { return platform::utf8_to_cp437(utf8); }

std::map<int, std::string> read_message_file(const std::string& path) {
    std::map<int, std::string> texts;
    std::string all;
    platform::read_whole_host_file(path, all);
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, end - start);
        start = end + 1;
        size_t p = 0;
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
        if (p >= line.size() || line[p] == '#' || !std::isdigit(static_cast<unsigned char>(line[p]))) continue;
        int index = 0;
        while (p < line.size() && std::isdigit(static_cast<unsigned char>(line[p]))) index = index * 10 + (line[p++] - '0');
        size_t q = line.find('"', p);
        // Searching from the end lets the text itself contain quotes; with a single quote e equals
        // q and the line is skipped.
        size_t e = line.rfind('"');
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
        texts[index] = utf8_to_cp437(text);
    }
    return texts;
}

}  // namespace tarnic::ui
