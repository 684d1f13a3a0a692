/*
 * Keeps one compiled filter expression per work area and tests the area's current state against
 * it. SET FILTER TO compiles its text, tries it once and only then stores code and length in
 * records_state(); filter_passes runs that code, and filter_text lists it back as text. A length
 * of 0 means no filter.
 */
#include "tables/filters.h"

#include <cstring>
#include <vector>

#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/lister.h"
#include "language/clauses.h"
#include "language/errors.h"
#include "language/module.h"
#include "language/set_codes.h"
#include "language/set_command.h"
#include "platform/bytes.h"
#include "tables/work_area.h"

namespace tarnic::tables {

using expr::Value;

bool filter_passes(int n) {
    RecordsState& r = records_state();
    const uint32_t length = r.filter_length[n];
    if (length == 0) return true;
    // The filter may run code that sets another filter: it runs from a
    // copy.
    uint8_t code[kMaxFilterCode];
    std::memcpy(code, r.filter[n], length);
    try {
        EvaluationArea in(n);
        const Value& v = expr::evaluator().evaluate_kept(code, length);
        if (v.type() != expr::Type::L) raise_error(err::FILTER_NOT_LOGICAL);
        return v.truth();
    } catch (...) {
        // A filter that raises or is not logical is switched off before the error goes on, so it
        // does not fail again on the next test.
        r.filter_length[n] = 0;
        throw;
    }
}

void clear_filter(int n) { records_state().filter_length[n] = 0; }

std::string filter_text(int n) {
    const RecordsState& r = records_state();
    if (n < 0 || n >= kAreaSlots || r.filter_length[n] == 0) return {};
    return expr::list_expression(std::vector<uint8_t>(r.filter[n], r.filter[n] + r.filter_length[n]));
}

namespace {

// SET FILTER TO [expression]: the expression comes as the rest of the line.
void set_filter(uint8_t, const uint8_t* args) {
    const uint8_t* p = args;
    if (*p != clause::byte_of(clause::TO)) raise_error(err::SYNTAX_ERROR);
    ++p;
    const int n = current_area();
    current_table_area();
    std::string_view text = *p == kTextLeader ? read_text(p) : std::string_view();
    if (platform::trim(text).empty()) {
        clear_filter(n);
        return;
    }
    std::vector<uint8_t> code;
    // A negative result carries the error number with its sign turned.
    int made = expr::compile_text(text, code);
    if (made < 0) raise_error(-made);
    if (made == 0) raise_error(err::SYNTAX_ERROR);
    {
        // Trial run before anything is stored: an error here leaves the area's previous filter
        // code in place.
        EvaluationArea in(n);
        const Value& v = expr::evaluator().evaluate_kept(code.data(), code.size());
        if (v.type() != expr::Type::L) raise_error(err::FILTER_NOT_LOGICAL);
    }
    // Must precede the copy, as both the stored filter and the buffer in filter_passes are bounded
    // by kMaxFilterCode.
    if (code.size() > kMaxFilterCode) raise_error(err::FILTER_EXPRESSION_TOO_LONG);
    RecordsState& r = records_state();
    std::memcpy(r.filter[n], code.data(), code.size());
    r.filter_length[n] = uint32_t(code.size());
}

}  // namespace

void add_filters(Module& m) {
    m.set_keywords.push_back({set_keyword::FILTER, set_filter});
    m.functions.add("FILTER", [](expr::CallArgs& a) {
        int n = a.count() > 0 ? area_of(a[0]) : 0;
        a.set_string(filter_text(n == 0 ? current_area() : n));
    });
    // The earlier start step is chained, since assigning m.start alone would lose it.
    std::function<void()> before = m.start;
    m.start = [before] {
        if (before) before();
        set_hooks().filter_text = [] { return filter_text(current_area()); };
    };
}

}  // namespace tarnic::tables
