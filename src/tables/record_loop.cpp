#include "tables/record_loop.h"

#include <exception>

#include "expr/evaluator.h"
#include "language/clause_codes.h"
#include "language/errors.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "startup/settings.h"
#include "tables/records_state.h"
#include "tables/work_area.h"

namespace tarnic::tables {

namespace {

constexpr uint8_t kAll = clause::byte_of(clause::ALL);
constexpr uint8_t kRest = clause::byte_of(clause::REST);
constexpr uint8_t kNext = clause::byte_of(clause::NEXT);
constexpr uint8_t kRecord = clause::byte_of(clause::RECORD);

// Compiled code is well formed: its length is found within the longest line.
std::size_t code_length(const uint8_t* code) {
    return code ? expression_code_length(code, code + kMaxClauseBytes + 2) : 0;
}

double scope_number(const uint8_t* clause) {
    const uint8_t* code = clause + 1;
    std::size_t n = code_length(code);
    if (!n) raise_error(err::SYNTAX_ERROR);
    std::size_t pos = 0;
    expr::Value v = expr::evaluator().evaluate(code, n, pos);
    if (!v.is_numeric()) raise_error(err::NOT_NUMERIC_EXPRESSION);
    return v.as_double();
}

}  // namespace

ScopeClauses ScopeClauses::read(const ClauseReader& r, int scope, int for_position, int while_position) {
    ScopeClauses c;
    if (scope >= 0 && r.has(std::size_t(scope))) c.scope = r.clause(std::size_t(scope));
    if (for_position >= 0 && r.has(std::size_t(for_position))) c.for_code = r.expression(std::size_t(for_position));
    if (while_position >= 0 && r.has(std::size_t(while_position)))
        c.while_code = r.expression(std::size_t(while_position));
    return c;
}

RecordLoop::RecordLoop(int area, const ScopeClauses& clauses)
    : area_(area),
      clauses_(clauses),
      for_length_(code_length(clauses.for_code)),
      while_length_(code_length(clauses.while_code)) {}

bool RecordLoop::scope_begin(ScopeDefault default_scope) {
    WorkArea& a = table_area(area_);
    uint8_t kind = clauses_.scope ? clauses_.scope[0] : 0;
    if (!kind) {
        if (clauses_.for_code) kind = kAll;
        else if (clauses_.while_code) kind = kRest;
        else if (default_scope == ScopeDefault::All) kind = kAll;
        else if (default_scope == ScopeDefault::Rest) kind = kRest;
    }
    remaining_ = -1;
    switch (kind) {
        case kAll:
            go_top(area_);
            break;
        case kRest:
            break;
        case kNext: {
            const double n = scope_number(clauses_.scope);
            if (n < 1) return false;
            remaining_ = n >= 2147483647.0 ? 2147483647 : int64_t(n);
            break;
        }
        case kRecord: {
            const double n = scope_number(clauses_.scope);
            if (!(n >= 1 && n <= double(table_of(a).record_count))) raise_error(err::RECORD_OUT_OF_RANGE);
            go_record(area_, uint32_t(n));
            a.bof = false;
            remaining_ = 1;
            // Exactly that record: when it is hidden the scope is empty.
            return visible(area_) && settle();
        }
        default:  // the current record alone
            remaining_ = 1;
            return settle();
    }
    // A move may have stopped on a hidden record (a filter set since, or a
    // record deleted under SET DELETED): the scope starts at the next one.
    if (!a.eof && !visible(area_)) skip(area_, 1);
    return settle();
}

bool RecordLoop::scope_next() {
    if (remaining_ == 0) return false;
    WorkArea& a = table_area(area_);
    if (a.eof) return false;
    skip(area_, 1);
    return settle();
}

bool RecordLoop::settle() {
    WorkArea& a = area(area_);
    for (;;) {
        if ((++polls_ & 255) == 0) poll_escape();
        if (a.eof || remaining_ == 0) return false;
        if (remaining_ > 0) --remaining_;
        if (clauses_.while_code && !holds(clauses_.while_code, while_length_)) {
            remaining_ = 0;
            return false;
        }
        if (!clauses_.for_code || holds(clauses_.for_code, for_length_)) return true;
        if (remaining_ == 0) return false;
        skip(area_, 1);
    }
}

bool RecordLoop::holds(const uint8_t* code, std::size_t length) {
    const expr::Value& v = expr::evaluator().evaluate_kept(code, length);
    if (v.type() != expr::Type::L) raise_error(err::FOR_WHILE_NOT_LOGICAL);
    return v.truth();
}

void poll_escape() {
    if (!settings().escape) return;
    // The keyboard is looked at once a clock tick, as between program lines.
    const uint32_t tick = platform::ticks_of_ns(platform::elapsed_ns());
    uint32_t& last = records_state().polled_tick;
    if (tick == last) return;
    last = tick;
    auto& in = platform::input();
    in.collect();
    if (in.take_break_key()) interrupt();
}

InClause::InClause(const ClauseReader& r, std::size_t position) {
    if (!r.has(position)) return;
    const uint8_t* code = r.expression(position);
    if (!code) raise_error(err::SYNTAX_ERROR);
    const int n = area_of_code(code);
    const int now = current_area();
    if (n == now) return;
    select_area(n);
    saved_ = now;
}

InClause::~InClause() noexcept(false) {
    if (saved_ < 0) return;
    if (std::uncaught_exceptions() > 0) {
        // An error is on its way: it wins over one of selecting back.
        try {
            select_area(saved_);
        } catch (...) {
            work_area_table().current = saved_;
        }
        return;
    }
    select_area(saved_);
}

}  // namespace tarnic::tables
