// The standard index reader over a damaged file: attached to a small
// table, walked both ways in key order, searched, and changed by a few
// record writes. A damaged file may end any step with an error; nothing
// may crash, hang or write outside the index and the table.
//
// Input: the index file.
#include <string>

#include "expr/value.h"
#include "fuzz/fuzz_support.h"
#include "indexes/indexes.h"
#include "language/errors.h"
#include "tables/fields.h"
#include "tables/work_area.h"

using namespace tarnic;

namespace {

// NAME C 6 and AGE N 3, five records.
std::string table_bytes() {
    std::string h(32, '\0');
    h[0] = 0x03;
    auto field = [&](const char* name, char type, int length) {
        std::string d(32, '\0');
        d.replace(0, std::string(name).size(), name);
        d[11] = type;
        d[16] = char(length);
        h += d;
    };
    field("NAME", 'C', 6);
    field("AGE", 'N', 3);
    h += '\x0D';
    const char* records[] = {" Ann    31", " Bob    42", "*Cid    17", " Dee    25", " Eve    58"};
    h[4] = 5;
    h[8] = char(h.size() & 0xFF);
    h[9] = char(h.size() >> 8);
    h[10] = 10;
    for (const char* r : records) h += r;
    return h + '\x1A';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::host_once();
    static const std::string table = table_bytes();
    const std::string name = fuzz::write_scratch("T.DBF", table);
    const std::string index = fuzz::write_scratch("T.IDX", fuzz::view(data, size));
    if (tables::use_table(1, name, "", tables::kTableExclusive | tables::kTableNoRaise) != 0) return 0;
    with_error_frame([&] {
        indexes::IndexBlock& b = indexes::index_attach(1, index);
        indexes::set_master(1, &b);
        tables::WorkArea& a = tables::area(1);
        tables::go_top(1);
        for (int steps = 0; steps < 64 && !a.eof; ++steps) tables::skip(1, 1);
        tables::go_bottom(1);
        for (int steps = 0; steps < 64 && !a.bof; ++steps) tables::skip(1, -1);
        for (const char* key : {"B", "Dee   ", "zz"}) with_error_frame([&] { indexes::seek_value(1, expr::Value::string(key)); });
        with_error_frame([&] { indexes::seek_value(1, expr::Value::number(25, 3, 0)); });
        tables::skip(1, 2);
        b.tree->check(nullptr);
        // Record writes: the old key out, the new one in.
        tables::go_record(1, 2);
        tables::field_store(1, 0, expr::Value::string("Abe"));
        tables::field_store(1, 1, expr::Value::number(7, 3, 0));
        tables::flush_record(1);
        tables::append_blank(1);
        tables::field_store(1, 0, expr::Value::string("Zed"));
        tables::flush_record(1);
        b.tree->check(nullptr);
    });
    with_error_frame([] { tables::close_area(1); });
    return 0;
}
