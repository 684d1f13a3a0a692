/*
 * Maps a compiled line back to its program file, reading the object file's line records afresh on
 * each call. There is one record per physical line in file order, so an index plus one is a line
 * number. A backward search finds the last record with the wanted procedure and code offset, and
 * its neighbours with the same pair form the run to examine. A usable program file then narrows
 * the run to the logical line and supplies its text.
 */
#include "language/source_lines.h"

#include <algorithm>
#include <vector>

#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace tarnic::prog {

namespace {

using platform::get16;
using platform::get32;

struct Record {
    uint32_t procedure, offset, source;
};

// The physical line of the source that starts at byte `at`, without its
// line end.
std::string physical_line(const std::string& src, uint32_t at) {
    // Without this test substr would throw for an offset beyond the end of the source.
    if (at >= src.size()) return {};
    std::size_t lf = src.find('\n', at);
    std::string line = src.substr(at, (lf == std::string::npos ? src.size() : lf) - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

bool ends_with_semicolon(const std::string& line) {
    std::size_t last = line.find_last_not_of(" \t");
    return last != std::string::npos && line[last] == ';';
}

}  // namespace

SourceLine source_line(const Program& program, int procedure, uint32_t code_offset) {
    SourceLine out;
    if (!program.line_records || !program.line_count) return out;
    std::string bytes;
    if (!platform::read_whole_file(program.object, bytes)) return out;
    std::vector<Record> records;
    const std::size_t count = program.line_count;
    // The order matters: the subtraction would wrap round if the table began past the end.
    // Dividing the room left avoids a product that could overflow.
    if (program.line_records > bytes.size() || count > (bytes.size() - program.line_records) / kLineRecordBytes)
        return out;
    records.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data()) + program.line_records + i * kLineRecordBytes;
        records.push_back({get16(p), get16(p + 2), get32(p + 4)});
    }
    // The run of records of this line: the comments before it, its first
    // physical line, its continuations.
    std::size_t last = count;
    for (std::size_t i = count; i-- > 0;)
        if (records[i].procedure == uint32_t(procedure) && records[i].offset == code_offset) {
            last = i;
            break;
        }
    if (last == count) return out;
    std::size_t first = last;
    while (first > 0 && records[first - 1].procedure == uint32_t(procedure) && records[first - 1].offset == code_offset)
        --first;

    std::string source;
    std::string source_name = platform::force_extension(program.object, "PRG");
    auto so = platform::file_info(source_name), ob = platform::file_info(program.object);
    bool have_source = so && ob && so->modified_ns <= ob->modified_ns && platform::read_whole_file(source_name, source);
    std::size_t start = last;
    // Suppose the run is a comment, "REPLACE a ;" and "WITH 1": the walk back from the last one
    // takes in the REPLACE line and stops at the comment, which ends in no semicolon.
    if (have_source) {
        while (start > first && ends_with_semicolon(physical_line(source, records[start - 1].source))) --start;
        std::string text;
        for (std::size_t i = start; i <= last; ++i) {
            std::string line = physical_line(source, records[i].source);
            std::size_t b = line.find_first_not_of(" \t");
            line = b == std::string::npos ? std::string() : line.substr(b);
            // A continuation's indent shrinks to one space, and an unindented one is glued on: "?
            // a,;" then "   b" gives "? a, b", but "WIN;" then "DOW" gives "WINDOW".
            if (i > start && !text.empty()) {
                std::size_t end = text.find_last_not_of(" \t");
                if (end != std::string::npos && text[end] == ';') text.erase(end);
                if (b != std::string::npos && b >= 1 && !text.empty() && text.back() != ' ') text += ' ';
            }
            text += line;
        }
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
        out.text = text;
    }
    out.number = int(start + 1);
    // The procedure's first line: the PROCEDURE line, recorded as the last
    // line of the procedure before it; the main program starts the file.
    std::size_t proc_first = 0;
    if (procedure > 0) {
        while (proc_first < count && records[proc_first].procedure != uint32_t(procedure)) ++proc_first;
        // proc_first is the line after PROCEDURE (index); PROCEDURE is line proc_first.
        out.in_procedure = int(start + 1) - int(proc_first) + 1;
    } else {
        out.in_procedure = out.number;
    }
    return out;
}

}  // namespace tarnic::prog
