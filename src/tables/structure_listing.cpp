// DISPLAY STRUCTURE and LIST STRUCTURE: the fields of the table in the
// current work area (or the one IN names) with their types and widths.
#include <cstdio>

#include "expr/dates.h"
#include "language/listing.h"
#include "language/variables.h"
#include "listings/output.h"
#include "startup/format.h"
#include "startup/resources.h"
#include "startup/settings.h"
#include "tables/file_layer.h"
#include "tables/listings.h"
#include "tables/table_file.h"
#include "tables/work_area.h"

namespace tarnic::tables {

namespace {

const char* group8(int index) { return message_text(MessageId(8 * 1024 + index)); }

const char* type_name(char type) {
    switch (type) {
        case 'C': return group8(27);
        case 'N': return group8(28);
        case 'F': return group8(29);
        case 'D': return group8(30);
        case 'L': return group8(31);
        case 'M': return group8(32);
        case 'P': return group8(155);
        default: return group8(152);
    }
}

constexpr char kCarryMark = 25;  // the down arrow of the PC character set

// A field's line: number, marks of SET CARRY and SET FIELDS, name, type,
// width, decimals, and the order of the structural index's tag of the
// field's name. No index file is open on a table before the indexes come,
// so that text stays empty.
std::string field_line(const TableDescriptor& t, int i) {
    const std::string index_text;
    const FieldEntry& f = t.fields[std::size_t(i)];
    const Settings& s = settings();
    char mark[3] = {' ', ' ', 0};
    if (s.carry && (f.flags & 2)) mark[0] = kCarryMark;
    if (s.fields && !(f.flags & 1)) mark[1] = '>';
    std::string line = format_message("%5d%s%-10s  %-9s  %5d",
                                      {i + 1, mark, vars::names().text(uint16_t(f.name)), type_name(f.type),
                                       int(f.length)});
    line += f.decimals ? format_message("%7d", {int(f.decimals)}) : std::string(7, ' ');
    line += "     " + index_text;
    return line;
}

}  // namespace

void structure_listing(int area_number, bool pausing) {
    WorkArea& a = table_area(area_number);
    const TableDescriptor& t = table_of(a);
    int count = 0;
    // The lines before the fields count as a block: one each, the column
    // heading two.
    std::string head = std::string(group8(22)) + file_name(t.dbf);
    int lines = 1;
    if (t.family == 2) {
        head += group8(23);
        ++lines;
    }
    head += format_message(group8(24), {long(t.record_count)});
    head += group8(25);
    const int32_t j = expr::julian_day(update_year(t), t.month, t.day);
    head += expr::date_text(j, settings().date, true, settings().mark);
    lines += 2;
    if (t.memo >= 0) {
        head += format_message(group8(182), {int(t.memo_block_size)});
        ++lines;
    }
    head += group8(26);
    lines += 2;
    interp::write_text(head);
    if (interp::pause_step(count, pausing ? lines : 0) == interp::Pause::Stop) return;
    for (int i = 0; i < t.field_count; ++i) {
        listings::output_write(field_line(t, i));
        if (interp::pause_step(count, pausing ? 1 : 0) == interp::Pause::Stop) return;
        listings::output_new_line();
    }
    interp::write_text(format_message(group8(33), {int(t.record_length)}));
}

}  // namespace tarnic::tables
