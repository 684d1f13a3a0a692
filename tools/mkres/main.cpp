// mkres: builds the resource container from the readable sources and
// appends it to the executable.
//
//   mkres build <resources dir> <out file>
//   mkres append <exe> <container>
//
// Sources:
//   messages/groups.txt      "group N count C", one line per group 0..N-1
//   messages/gNN-topic.txt   lines  INDEX "text"  for group NN; '#' starts a
//                            comment; texts take the escapes \n \r \t \a,
//                            backslash, \" and \xHH; UTF-8 outside ASCII
//                            becomes code page 437; indices not given are
//                            empty strings
//   templates/NNN.bin        dialog template NNN, raw bytes, or
//   templates/NNN.hex        the same as hexadecimal byte pairs ('#' comments)
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "startup/container_format.h"

namespace fs = std::filesystem;
using namespace tarnic::rsrc;

namespace {

// Carries a finished message from fail to main. It does not derive from std::exception, so main
// needs a handler of its own for it.
struct BuildError {
    std::string message;
};

// Ends the build by throwing; an empty where leaves out the prefix. Callers rely on [[noreturn]]:
// decode_utf8 leaves extra and cp unset on its failing branch, and parse_text has no break after
// its default case.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw BuildError{where.empty() ? what : where + ": " + what};
}

// Binary mode keeps the bytes as they are, which templates, containers and executables need. Text
// sources therefore arrive with their CRs, which split_lines removes.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) fail(p.string(), "cannot read");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Element n is line n + 1 of the file, which the callers use for their messages, so blank lines
// are kept. A line feed at the end of the text adds no extra empty line.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Decodes one UTF-8 character at s[i]; advances i.
char32_t decode_utf8(const std::string& s, std::size_t& i, const std::string& where) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra;
    char32_t cp;
    if (c < 0x80) { ++i; return c; }
    // The high bits of the first byte tell how many continuation bytes follow, and the mask keeps
    // the bits that belong to the character.
    if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
    else fail(where, "invalid UTF-8");
    // i + extra is the index of the last byte needed, so a character cut off by the end of the
    // line is refused before the loop reads past it.
    if (i + extra >= s.size()) fail(where, "invalid UTF-8");
    for (int k = 1; k <= extra; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) fail(where, "invalid UTF-8");
        // A continuation byte adds six bits. For the bytes C3 A9, cp starts as 3 and becomes 3 <<
        // 6 | 0x29 = 0xE9.
        cp = (cp << 6) | (d & 0x3F);
    }
    i += extra + 1;
    return cp;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Parses the quoted text starting at line[pos] (the opening quote); returns
// the code page 437 bytes and leaves pos after the closing quote.
std::string parse_text(const std::string& line, std::size_t& pos, const std::string& where) {
    std::string out;
    // Steps over the opening quote without looking at it; the caller must have checked that it is
    // there.
    ++pos;
    for (;;) {
        if (pos >= line.size()) fail(where, "unterminated text");
        char c = line[pos];
        if (c == '"') { ++pos; break; }
        if (c == '\\') {
            if (pos + 1 >= line.size()) fail(where, "unterminated escape");
            char e = line[pos + 1];
            // Moves past the backslash and the escape letter at once, so in the x case pos already
            // stands on the first digit.
            pos += 2;
            switch (e) {
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'a': out += '\a'; break;
                case '\\': out += '\\'; break;
                case '"': out += '"'; break;
                // Takes exactly two digits, so \x41B gives the byte 0x41 followed by a plain B.
                // The value goes out as it is, without the code page conversion that other
                // characters pass through.
                case 'x': {
                    int h1 = pos < line.size() ? hex_value(line[pos]) : -1;
                    int h2 = pos + 1 < line.size() ? hex_value(line[pos + 1]) : -1;
                    if (h1 < 0 || h2 < 0) fail(where, "\\x needs two hexadecimal digits");
                    int v = h1 * 16 + h2;
                    // Texts are stored with a zero byte at the end, so a zero inside one would cut
                    // it short for a reader that stops there.
                    if (v == 0) fail(where, "a text cannot hold a zero byte");
                    out += static_cast<char>(v);
                    pos += 2;
                    break;
                }
                default: fail(where, std::string("unknown escape \\") + e);
            }
            continue;
        }
        char32_t cp = decode_utf8(line, pos, where);
        int b = tarnic::platform::unicode_to_cp437(cp);
        // Zero is refused together with the negative result for an unmapped character, for the
        // same reason as in the \x escape.
        if (b <= 0) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
            fail(where, std::string("character ") + buf + " has no code page 437 byte");
        }
        out += static_cast<char>(b);
    }
    return out;
}

bool rest_is_blank(const std::string& line, std::size_t pos) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    return pos == line.size() || line[pos] == '#';
}

std::size_t skip_blanks(const std::string& line, std::size_t pos) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    return pos;
}

// The two vectors run in parallel and have count elements. An unset text means that no line gave
// it, which differs from a text given as "": a second line for the same index is an error in the
// latter case.
struct Group {
    unsigned count = 0;
    bool declared = false;
    std::vector<std::optional<std::string>> texts;
    std::vector<std::string> origin;  // where each text was given
};

// Reads the declarations into a map sorted by group number, then builds a vector in which the
// index is the group number. The numbers may come in any order but must leave no gap: with 0, 1
// and 3 the vector gets 4 elements and the loop reports that 2 is missing.
std::vector<Group> read_groups(const fs::path& dir) {
    fs::path file = dir / "groups.txt";
    std::vector<std::string> lines = split_lines(read_file(file));
    std::map<unsigned, unsigned> counts;
    std::regex re(R"(^\s*group\s+(\d+)\s+count\s+(\d+)\s*(#.*)?$)");
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string where = file.string() + ":" + std::to_string(n + 1);
        std::size_t p = skip_blanks(lines[n], 0);
        if (p == lines[n].size() || lines[n][p] == '#') continue;
        std::smatch m;
        if (!std::regex_match(lines[n], m, re)) fail(where, "expected \"group N count C\"");
        // The pattern guarantees digits, but a number too large for unsigned long makes stoul
        // throw std::out_of_range, which reaches the second handler in main.
        unsigned long g = std::stoul(m[1]), c = std::stoul(m[2]);
        if (g >= kMaxGroups) fail(where, "at most " + std::to_string(kMaxGroups) + " groups");
        if (counts.count(g)) fail(where, "group " + std::to_string(g) + " declared twice");
        if (c > kMaxStrings) fail(where, "a group holds at most " + std::to_string(kMaxStrings) + " strings");
        if (g == 0 && c > kResidentStrings)
            fail(where, "group 0 holds at most " + std::to_string(kResidentStrings) + " strings");
        counts[static_cast<unsigned>(g)] = static_cast<unsigned>(c);
    }
    if (counts.empty()) fail(file.string(), "no groups");
    std::vector<Group> groups(counts.rbegin()->first + 1);
    for (unsigned g = 0; g < groups.size(); ++g) {
        auto it = counts.find(g);
        if (it == counts.end()) fail(file.string(), "group " + std::to_string(g) + " missing");
        groups[g].count = it->second;
        groups[g].declared = true;
        groups[g].texts.resize(it->second);
        groups[g].origin.resize(it->second);
    }
    return groups;
}

// Adds the texts of one file to the group. Several files may serve the same group, so duplicates
// are looked for in what earlier files left in group.texts, and origin lets the message name the
// first place.
void read_message_file(const fs::path& file, Group& group, unsigned g) {
    std::vector<std::string> lines = split_lines(read_file(file));
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        std::string where = file.string() + ":" + std::to_string(n + 1);
        std::size_t p = skip_blanks(line, 0);
        if (p == line.size() || line[p] == '#') continue;
        std::size_t start = p;
        while (p < line.size() && line[p] >= '0' && line[p] <= '9') ++p;
        if (p == start) fail(where, "expected INDEX \"text\"");
        unsigned long index = std::stoul(line.substr(start, p - start));
        p = skip_blanks(line, p);
        if (p >= line.size() || line[p] != '"') fail(where, "expected a quoted text after the index");
        std::string text = parse_text(line, p, where);
        if (!rest_is_blank(line, p)) fail(where, "unexpected characters after the text");
        // This check has to come before texts[index] is touched, since the vector has just count
        // elements.
        if (index >= group.count)
            fail(where, "index " + std::to_string(index) + " is not below the count " +
                            std::to_string(group.count) + " of group " + std::to_string(g));
        if (group.texts[index])
            fail(where, "index " + std::to_string(index) + " of group " + std::to_string(g) +
                            " already given at " + group.origin[index]);
        group.texts[index] = text;
        group.origin[index] = where;
    }
}

// Returns the templates in order of their number. A missing directory means no templates and is
// not an error, and files with other names are skipped.
std::vector<std::string> read_templates(const fs::path& dir) {
    std::map<unsigned, fs::path> files;
    if (fs::is_directory(dir)) {
        std::regex re(R"(^(\d{3})\.(bin|hex)$)");
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::string name = entry.path().filename().string();
            std::smatch m;
            if (!std::regex_match(name, m, re)) continue;
            unsigned n = static_cast<unsigned>(std::stoul(m[1]));
            // The number alone is the key, so 007.bin and 007.hex clash.
            if (files.count(n)) fail(entry.path().string(), "template " + std::to_string(n) + " given twice");
            files[n] = entry.path();
        }
    }
    std::vector<std::string> templates;
    for (const auto& [n, path] : files) {
        // The map delivers ascending numbers, so n must equal the number of templates read so far.
        // With 000 and 002, the size is 1 when 002 comes up, and 1 is reported missing.
        if (n != templates.size())
            fail(path.string(), "templates are numbered from 000 without gaps; " +
                                    std::to_string(templates.size()) + " is missing");
        std::string bytes = read_file(path);
        if (path.extension() == ".hex") {
            std::string raw;
            // Holds the first digit of a pair until the second arrives, or -1 between pairs.
            // Blanks and commas do not reset it, so "4 1" gives the same byte as "41".
            int pending = -1;
            for (const std::string& line : split_lines(bytes)) {
                for (char c : line) {
                    if (c == '#') break;
                    if (c == ' ' || c == '\t' || c == ',') continue;
                    int v = hex_value(c);
                    if (v < 0) fail(path.string(), std::string("not a hexadecimal digit: ") + c);
                    if (pending < 0) pending = v;
                    else { raw += static_cast<char>(pending * 16 + v); pending = -1; }
                }
                // Tested at the end of a line so that a pair cannot continue on the next one,
                // where a lost digit would shift the bytes that follow.
                if (pending >= 0) fail(path.string(), "odd number of hexadecimal digits on a line");
            }
            bytes = raw;
        }
        templates.push_back(bytes);
    }
    if (templates.size() > kMaxTemplates)
        fail(dir.string(), "at most " + std::to_string(kMaxTemplates) + " templates");
    return templates;
}

std::string build_container(const fs::path& root) {
    fs::path msgdir = root / "messages";
    std::vector<Group> groups = read_groups(msgdir);

    std::regex file_re(R"(^g(\d\d)-.+\.txt$)");
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(msgdir)) {
        std::string name = entry.path().filename().string();
        if (!entry.is_regular_file()) continue;
        if (std::regex_match(name, file_re)) files.push_back(entry.path());
        else if (name.size() > 1 && name[0] == 'g' && std::isdigit(static_cast<unsigned char>(name[1])))
            fail(entry.path().string(), "message files are named gNN-topic.txt");
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        unsigned g = static_cast<unsigned>(std::stoul(f.filename().string().substr(1, 2)));
        if (g >= groups.size()) fail(f.string(), "group " + std::to_string(g) + " is not in groups.txt");
        read_message_file(f, groups[g], g);
    }

    std::vector<std::string> templates = read_templates(root / "templates");

    // Group data and sizes.
    std::vector<std::string> data(groups.size());
    std::vector<std::vector<uint16_t>> offsets(groups.size());
    unsigned max_strings = 0, max_data = 0;
    for (unsigned g = 0; g < groups.size(); ++g) {
        for (const auto& t : groups[g].texts) {
            offsets[g].push_back(static_cast<uint16_t>(std::min<std::size_t>(data[g].size(), 0xFFFF)));
            if (t) data[g] += *t;
            data[g] += '\0';
        }
        unsigned limit = g == 0 ? kResidentData : kMaxData;
        if (data[g].size() > limit)
            fail(msgdir.string(), "group " + std::to_string(g) + " holds " + std::to_string(data[g].size()) +
                                      " bytes, more than " + std::to_string(limit));
        max_strings = std::max(max_strings, groups[g].count);
        max_data = std::max(max_data, static_cast<unsigned>(data[g].size()));
    }

    const std::size_t ngroups = groups.size();
    std::size_t pos = kHeaderSize + ngroups * kDirEntrySize + templates.size() * 4;
    std::vector<uint32_t> index_off(ngroups), data_off(ngroups), tmpl_off(templates.size());
    for (std::size_t g = 0; g < ngroups; ++g) { index_off[g] = static_cast<uint32_t>(pos); pos += groups[g].count * 2; }
    for (std::size_t g = 0; g < ngroups; ++g) { data_off[g] = static_cast<uint32_t>(pos); pos += data[g].size(); }
    for (std::size_t t = 0; t < templates.size(); ++t) { tmpl_off[t] = static_cast<uint32_t>(pos); pos += templates[t].size(); }
    std::size_t total = pos + kTrailerSize;
    if (total > 0xFFFFFFFFu) fail(root.string(), "container too large");

    std::vector<unsigned char> out(total, 0);
    unsigned char* p = out.data();
    set16(p + kHdrSignature, kSignature);
    std::memcpy(p + kHdrMagic, kMagic, 4);
    set16(p + kHdrVersion, kVersion);
    set16(p + kHdrStamp, kStamp);
    set16(p + kHdrGroups, static_cast<uint16_t>(ngroups));
    set16(p + kHdrTemplates, static_cast<uint16_t>(templates.size()));
    set16(p + kHdrMaxStrings, static_cast<uint16_t>(max_strings));
    set16(p + kHdrMaxData, static_cast<uint16_t>(max_data));
    for (std::size_t g = 0; g < ngroups; ++g) {
        unsigned char* d = p + kHeaderSize + g * kDirEntrySize;
        set16(d + kDirCount, static_cast<uint16_t>(groups[g].count));
        set32(d + kDirIndexOffset, index_off[g]);
        set16(d + kDirDataSize, static_cast<uint16_t>(data[g].size()));
        set32(d + kDirDataOffset, data_off[g]);
        for (std::size_t i = 0; i < offsets[g].size(); ++i) set16(p + index_off[g] + 2 * i, offsets[g][i]);
        std::memcpy(p + data_off[g], data[g].data(), data[g].size());
    }
    for (std::size_t t = 0; t < templates.size(); ++t) {
        set32(p + kHeaderSize + ngroups * kDirEntrySize + 4 * t, tmpl_off[t]);
        std::memcpy(p + tmpl_off[t], templates[t].data(), templates[t].size());
    }
    unsigned char* tr = p + total - kTrailerSize;
    set16(tr, kTagContainer);
    set32(tr + 10, static_cast<uint32_t>(total));
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// Writes a neighbouring .tmp file and renames it over the target, so the old file stays intact
// until the new one has been written. The same directory keeps the rename within one file system,
// and the inner block closes the stream before the rename.
void write_file_atomically(const fs::path& path, const std::string& bytes) {
    fs::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) fail(tmp.string(), "cannot create");
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) fail(tmp.string(), "cannot write");
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) fail(path.string(), "cannot replace: " + ec.message());
}

// Length of the container that ends `exe`, or 0 when it ends in none.
std::size_t trailing_container(const std::string& exe) {
    // Anything shorter cannot hold a header and a trailer, and the pointers below would reach in
    // front of the data.
    if (exe.size() < kHeaderSize + kTrailerSize) return 0;
    const auto* end = reinterpret_cast<const unsigned char*>(exe.data()) + exe.size();
    const unsigned char* tr = end - kTrailerSize;
    if (get16(tr) != kTagContainer) return 0;
    for (int i = 2; i < 10; ++i)
        if (tr[i] != 0) return 0;
    uint32_t len = get32(tr + 10);
    // The length comes from the file itself, so it is checked against both bounds before start is
    // computed from it.
    if (len < kHeaderSize + kTrailerSize || len > exe.size()) return 0;
    const unsigned char* start = end - len;
    if (get16(start) != kSignature || std::memcmp(start + kHdrMagic, kMagic, 4) != 0) return 0;
    return len;
}

void append_container(const fs::path& exe_path, const fs::path& container_path) {
    std::string container = read_file(container_path);
    // The container must fill its file completely; extra bytes in front of it would make the two
    // lengths differ.
    if (trailing_container(container) != container.size())
        fail(container_path.string(), "not a resource container");
    std::string exe = read_file(exe_path);
    // Idempotent: a container appended by an earlier run is replaced.
    while (std::size_t len = trailing_container(exe)) exe.resize(exe.size() - len);
    exe += container;
    // The renamed file is a new one with default permissions, so those of the old executable,
    // including the right to run it, are read before the write and set again afterwards.
    fs::perms perms = fs::status(exe_path).permissions();
    write_file_atomically(exe_path, exe);
    fs::permissions(exe_path, perms);
}

}  // namespace

// Returns 0 on success, 1 when the build or append fails and 2 for a wrong command line.
int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "build") != 0 && std::strcmp(argv[1], "append") != 0)) {
        std::cerr << "usage: mkres build <resources dir> <out file>\n"
                     "       mkres append <exe> <container>\n";
        return 2;
    }
    try {
        if (std::strcmp(argv[1], "build") == 0) {
            std::string bytes = build_container(argv[2]);
            write_file_atomically(argv[3], bytes);
        } else {
            append_container(argv[2], argv[3]);
        }
    } catch (const BuildError& e) {
        std::cerr << "mkres: " << e.message << "\n";
        // The handler after this one takes the exceptions of the standard library, such as a
        // directory that cannot be listed or a number out of range.
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "mkres: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
