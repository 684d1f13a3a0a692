// The table opener (USE) over a table file and its memo file that may come
// from elsewhere, then a walk over the records reading every field, a
// store into the first record and the close that writes the count back.
// The input: a 16-bit length (little-endian), that many bytes of the table
// file, and the rest as its memo file (none when empty).
#include <cstring>

#include "expr/value.h"
#include "fuzz/fuzz_support.h"
#include "language/errors.h"
#include "tables/fields.h"
#include "tables/work_area.h"

using namespace tarnic;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::host_once();
    if (size < 2) return 0;
    std::size_t length = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
    std::string_view table = fuzz::view(data + 2, length);
    std::string_view memo = fuzz::view(data + 2 + length, size - 2 - length);
    const std::string name = fuzz::write_scratch("T.DBF", table);
    fuzz::write_scratch("T.TQT", memo);
    fuzz::write_scratch("T.DBT", memo);
    if (tables::use_table(1, name, "", tables::kTableExclusive | tables::kTableNoRaise) != 0) return 0;
    with_error_frame([] {
        tables::WorkArea& a = tables::area(1);
        const tables::TableDescriptor& t = tables::table_of(a);
        expr::Value v;
        tables::go_top(1);
        for (int steps = 0; steps < 64 && !a.eof; ++steps) {
            for (int f = 0; f < t.field_count; ++f) with_error_frame([&] { tables::read_field(1, f, v); });
            tables::skip(1, 1);
        }
        tables::skip(1, -3);
        tables::go_bottom(1);
        tables::go_record(1, 1);
        if (t.field_count > 0 && !t.read_only && !a.eof) {
            with_error_frame([&] {
                tables::read_field(1, 0, v);
                tables::field_store(1, 0, v);
            });
        }
        tables::append_blank(1);
    });
    with_error_frame([] { tables::close_area(1); });
    return 0;
}
