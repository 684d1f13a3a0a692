// DIR, DISPLAY FILES and LIST FILES: the tables of a directory with their
// record counts, update dates and sizes, or any files, four names a line.
#include "tables/listings.h"

#include <cstdio>

#include "expr/dates.h"
#include "expr/evaluator.h"
#include "language/clause_codes.h"
#include "language/clauses.h"
#include "language/errors.h"
#include "language/listing.h"
#include "listings/output.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "startup/format.h"
#include "startup/resources.h"
#include "startup/settings.h"
#include "tables/file_layer.h"

namespace tarnic::tables {

namespace {

const char* group8(int index) { return message_text(MessageId(8 * 1024 + index)); }

// A message of a line that shows no table: padded to 27 columns, then the
// file's size.
std::string message_line(int index, int64_t size) {
    std::string s = group8(index);
    if (s.size() < 27) s.resize(27, ' ');
    return s + format_message("%9ld", {static_cast<long long>(size)});
}

// The search pattern of the clause: the drive of ON (when it names one
// that exists) and the skeleton; `tables` tells whether it names tables
// (no extension of its own: the table extension is added).
std::string search_pattern(const uint8_t* p, const uint8_t* end, bool& tables) {
    std::string drive, skeleton;
    if (p && p < end && *p == clause::byte_of(clause::ON)) {
        std::size_t n = expression_code_length(p + 1, end);
        if (!n) raise_error(err::SYNTAX_ERROR);
        std::size_t pos = 0;
        expr::Value v = expr::evaluator().evaluate(p + 1, n, pos);
        if (!v.is_string()) raise_error(err::SYNTAX_ERROR);
        std::string_view t = v.text();
        std::size_t first = t.find_first_not_of(' ');
        if (first != std::string_view::npos) {
            char letter = platform::upper_ascii(t[first]);
            if (platform::drive_exists(letter)) drive = std::string(1, letter) + ":";
        }
        p += 1 + n;
    }
    if (p && p < end && *p == clause::byte_of(clause::LIKE)) skeleton = interp::name_value(p + 1, end);
    platform::NameParts parts = platform::split_name(platform::upper_ascii(drive + skeleton));
    if (parts.name.empty()) parts.name = "*";
    tables = parts.ext.empty();
    if (tables) parts.ext = ".DBF";
    return platform::join_name(parts);
}

// Whole years of a header's update date: two digits (or, as some writers
// keep them, the years since 1900), taken in the century that puts the
// date no later than this year.
int full_year(uint8_t stored) {
    if (stored >= 100) return 1900 + stored;
    int now = expr::calendar_date(expr::today()).year;
    int year = now - now % 100 + stored;
    return year > now ? year - 100 : year;
}

// The first bytes of a table and its size: through the file layer when
// the system holds the file open (its cache may be ahead of the disk),
// else read from the disk. False when the file cannot be opened.
bool table_head(const std::string& path, uint8_t (&h)[32], int64_t& got, int64_t& size) {
    if (int held = file_is_open(path)) {
        got = file_read_at(held - 1, 0, h, sizeof h);
        size = file_length(held - 1);
        return true;
    }
    int fd = platform::open_file(path, platform::Access::Read);
    if (fd < 0) return false;
    got = platform::read_at(fd, 0, h, sizeof h);
    size = platform::file_size(fd);
    platform::close_file(fd);
    return true;
}

// One table's line after its name: count, date and size, or the message
// that says why there are none. Returns the bytes the file adds.
int64_t table_line(const platform::FileFinder& finder, std::string& line) {
    const platform::FileInfo& f = finder.current();
    uint8_t h[32];
    int64_t got = 0, size = 0;
    if (!table_head(finder.directory() + f.name, h, got, size)) {
        line += message_line(10, f.size);
        return 0;
    }
    if (size < 0) size = f.size;
    long count = 0;
    int year = 0, month = 0, day = 0;
    bool corvane = false;
    if (got == int64_t(sizeof h) && (h[0] == 0x03 || h[0] == 0x83 || h[0] == 0x8B || h[0] == 0xF5)) {
        count = long(int32_t(platform::get32(h + 4)));
        year = full_year(h[1]), month = h[2], day = h[3];
    } else if (got == int64_t(sizeof h) && (h[0] == 0x02 || h[0] == 0xFB)) {
        count = long(int16_t(platform::get16(h + 1)));
        month = h[3], day = h[4], year = full_year(h[5]);
        corvane = true;
    } else {
        line += message_line(12, size);
        return size;
    }
    int32_t j = (month >= 1 && month <= 12 && day >= 1 && day <= 31) ? expr::julian_day(year, month, day) : 0;
    const Settings& s = settings();
    line += format_message("%13ld    ", {count});
    line += expr::date_text(j, s.date, true, s.mark);
    line += format_message("%11ld", {static_cast<long long>(size)});
    if (corvane) line += group8(11);
    return size;
}

}  // namespace

void directory_listing(const uint8_t* clause, const uint8_t* end, bool pausing) {
    bool tables = false;
    const std::string pattern = search_pattern(clause, end, tables);
    int count = 0;
    int lines = 0;
    int64_t bytes = 0;
    bool stopped = false;
    platform::FileFinder finder;
    if (tables) interp::write_text(group8(9));
    for (bool more = finder.first(pattern); more && !stopped; more = finder.next()) {
        const platform::FileInfo& f = finder.current();
        std::string name = platform::upper_ascii(f.name);
        if (tables) {
            std::string line = format_message("\n%-14s", {name});
            bytes += table_line(finder, line);
            interp::write_text(line);
            stopped = interp::pause_step(lines, pausing ? 1 : 0) == interp::Pause::Stop;
        } else {
            if (count % 4 == 0) {
                stopped = interp::pause_step(lines, pausing ? 1 : 0) == interp::Pause::Stop;
                if (stopped) break;
                listings::output_new_line();
            }
            listings::output_write(format_message("%-19s", {name}));
            bytes += f.size;
        }
        ++count;
    }
    if (stopped) return;
    if (count == 0) interp::write_text(group8(13));
    listings::output_new_line();
    interp::write_text(format_message(group8(14), {static_cast<long long>(bytes), count}));
    platform::NameParts parts = platform::split_name(pattern);
    std::string where = parts.drive + parts.dir;
    int64_t free = platform::disk_free_space(where.empty() ? platform::current_drive_name() : where);
    interp::write_text(format_message(group8(15), {static_cast<long long>(free < 0 ? 0 : free)}));
}

}  // namespace tarnic::tables
