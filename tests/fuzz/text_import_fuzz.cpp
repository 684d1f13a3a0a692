// APPEND FROM a text file that may come from elsewhere: the line cutter,
// the SDF fields and the DELIMITED items with their conversions into a
// table of every text-filled type. Afterwards the table must hold whole
// records only, no more than the file has lines, and nothing past its end
// marker.
//
// Input: one byte of choices (bit 0 SDF, bit 1 WITH BLANK, bit 2 WITH TAB,
// bit 3 the delimiter '|'), then the text file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "language/compiler.h"
#include "language/dispatch.h"
#include "language/errors.h"
#include "language/variables.h"
#include "tables/file_layer.h"
#include "tables/table_file.h"
#include "tables/work_area.h"

using namespace tarnic;

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "text import: %s\n", what);
    std::abort();
}

void make_table(const std::string& name) {
    struct Column {
        const char* name;
        char type;
        uint8_t length, decimals;
    } columns[] = {{"NAME", 'C', 9, 0}, {"QTY", 'N', 7, 2}, {"WHEN", 'D', 8, 0}, {"OK", 'L', 1, 0}, {"RATE", 'F', 5, 1}};
    const int d = tables::free_descriptor();
    if (d < 0) fail("no descriptor");
    tables::TableDescriptor& t = tables::table(d);
    t = tables::TableDescriptor{};
    for (const Column& s : columns) {
        tables::FieldEntry e;
        e.name = vars::names().intern(s.name);
        e.type = s.type;
        e.length = s.length;
        e.decimals = s.decimals;
        t.fields.push_back(e);
    }
    tables::create_table(d, name, 512, true);
    tables::close_table(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::host_once();
    if (size < 1) return 0;
    const uint8_t choices = data[0];
    const std::string_view text = fuzz::view(data + 1, size - 1);
    const std::string table = fuzz::scratch_dir() + "/T.DBF";
    const std::string file = fuzz::write_scratch("IN.TXT", text);
    make_table(table);
    if (tables::use_table(1, table, "", tables::kTableExclusive | tables::kTableNoRaise) != 0) fail("use");
    tables::select_area(1);
    std::string line = "APPEND FROM \"" + file + "\"";
    if (choices & 1) {
        line += " SDF";
    } else {
        line += " DELIMITED";
        if (choices & 2) line += " WITH BLANK";
        else if (choices & 4) line += " WITH TAB";
        else if (choices & 8) line += " WITH |";
    }
    CompileState state;
    ByteSink code;
    if (compile_line(line, code, state) < 0) fail("compile");
    with_error_frame([&] { run_line(code.bytes().data()); });
    std::size_t lines = 1;
    for (char c : text)
        if (c == '\n') ++lines;
    const tables::TableDescriptor& t = tables::table_of(tables::area(1));
    if (t.record_count > lines) fail("more records than lines");
    const uint32_t count = t.record_count, header = t.header_length, length = t.record_length;
    const int dbf = t.dbf;
    with_error_frame([] { tables::close_area(1); });
    (void)dbf;
    // The file is its header, its records and at most the end marker.
    const int f = tables::file_open(table, tables::kFileReadOnly | tables::kFileNoRaise);
    if (f < 0) fail("reopen");
    const uint32_t size_on_disk = tables::file_length(f);
    tables::file_close(f);
    if (size_on_disk > header + uint64_t(count) * length + 1) fail("bytes past the records");
    return 0;
}
