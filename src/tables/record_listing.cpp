// DISPLAY and LIST of records: every field column by column, or a list of
// expressions, one line a record, under a heading of the columns.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "expr/dates.h"
#include "expr/evaluator.h"
#include "expr/lister.h"
#include "expr/value_display.h"
#include "language/clauses.h"
#include "language/errors.h"
#include "language/listing.h"
#include "language/variables.h"
#include "language/verbs.h"
#include "listings/items.h"
#include "listings/output.h"
#include "startup/resources.h"
#include "startup/settings.h"
#include "tables/listings.h"
#include "tables/memo.h"
#include "tables/record_loop.h"
#include "tables/table_file.h"
#include "tables/work_area.h"

namespace tarnic::tables {

namespace {

// Positions of the DISPLAY and LIST template.
enum : int { kScope = 2, kFor = 3, kWhile = 4, kOff = 5, kTo = 6, kNoConsole = 7, kIn = 8, kFields = 9 };

constexpr std::size_t kLongestHeading = 65534;

struct Column {
    int field = -1;                 // 0-based field; -1 for an expression
    const uint8_t* code = nullptr;  // the expression's code (FC ... FD)
    std::size_t code_length = 0;
    int width = 0;
    bool right = false;  // numbers are aligned on the right
    std::string heading;
};

std::string plain_display(const expr::Value& v) {
    const auto& f = expr::value_formatter();
    return f.plain ? f.plain(v) : expr::default_plain_display(v);
}

// The text of a field of the record, as the listing shows it.
void field_text(const FieldEntry& f, const uint8_t* record, std::string& out) {
    const uint8_t* p = record + f.offset;
    const Settings& s = settings();
    switch (f.type) {
        case 'N': case 'F': {
            std::size_t start = out.size();
            out.append(reinterpret_cast<const char*>(p), f.length);
            if (f.decimals && s.point != '.' && f.length > f.decimals)
                out[start + f.length - f.decimals - 1] = s.point;
            return;
        }
        case 'L': {
            char c = char(p[0] & ~0x20);
            out += (c == 'T' || c == 'Y') ? ".T." : ".F.";
            return;
        }
        case 'D': {
            int y = 0, m = 0, d = 0;
            bool digits = true;
            for (int i = 0; i < 8 && i < f.length; ++i) digits = digits && p[i] >= '0' && p[i] <= '9';
            if (digits && f.length >= 8) {
                y = (p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
                m = (p[4] - '0') * 10 + (p[5] - '0');
                d = (p[6] - '0') * 10 + (p[7] - '0');
            }
            out += expr::date_text(digits ? expr::julian_day(y, m, d) : 0);
            return;
        }
        case 'M': case 'P': {
            std::string word = message_text(MessageId(8 * 1024 + (f.type == 'M' ? 49 : 165)));
            if (!word.empty() && memo_reference_block(p) != 0) word[0] = platform::upper_ascii(word[0]);
            out += word;
            return;
        }
        default:
            out.append(reinterpret_cast<const char*>(p), f.length);
    }
}

int field_text_width(const FieldEntry& f) {
    switch (f.type) {
        case 'L': return 3;
        case 'D': return settings().century ? 10 : 8;
        case 'M': case 'P': return 4;
        default: return f.length;
    }
}

void pad(std::string& out, std::size_t from, int width, bool right) {
    std::size_t n = out.size() - from;
    if (n >= std::size_t(width)) return;
    if (right) out.insert(from, std::size_t(width) - n, ' ');
    else out.append(std::size_t(width) - n, ' ');
}

class RecordListing {
public:
    RecordListing(const ClauseReader& r, int area) : r_(r), area_(area) {
        pausing_ = r.verb() == verb::DISPLAY;
        off_ = r.has(kOff);
        headings_ = settings().headings;
        const TableDescriptor& t = table_of(tables::area(area));
        if (r.has(kFields)) {
            for (const uint8_t* e : r.expressions(kFields)) add_expression(e);
        }
        if (columns_.empty()) {
            expressions_ = false;
            for (int i = 0; i < t.field_count; ++i) {
                const FieldEntry& f = t.fields[std::size_t(i)];
                if (settings().fields && (f.flags & 1)) continue;
                Column c;
                c.field = i;
                c.heading = vars::names().text(uint16_t(f.name));
                c.width = field_text_width(f);
                c.right = f.type == 'N' || f.type == 'F';
                columns_.push_back(std::move(c));
            }
        }
        std::size_t width = off_ ? 1 : 9;
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            Column& c = columns_[i];
            if (headings_) c.width = std::max(c.width, int(c.heading.size()));
            width += std::size_t(c.width) + (i ? 1 : 0);
        }
        if (expressions_ && width >= kLongestHeading) raise_error(err::LINE_TOO_LONG);
        extra_lines_ = int(width / 80);
    }

    void run() {
        write_heading();
        const bool all_fields = !expressions_;
        // DISPLAY shows the current record, LIST every record, unless told.
        RecordLoop loop(area_, ScopeClauses::read(r_, kScope, kFor, kWhile));
        const ScopeDefault scope = pausing_ ? ScopeDefault::Current : ScopeDefault::All;
        for (bool more = loop.scope_begin(scope); more; more = loop.scope_next()) {
            if (pausing_) count_ += extra_lines_;
            interp::Pause p = interp::pause_step(count_, pausing_ ? 1 : 0);
            if (p == interp::Pause::Stop) return;
            if (p == interp::Pause::Waited && pausing_) {
                count_ = 1 + extra_lines_;
                write_heading();
            }
            write_record();
        }
        if (all_fields) listings::output_new_line();
    }

private:
    void add_expression(const uint8_t* e) {
        const uint8_t* end = r_.clause(kFields) + r_.length(kFields);
        Column c;
        c.code = e;
        c.code_length = expression_code_length(e, end);
        std::size_t pos = 0;
        c.heading = expr::list_expression(e, c.code_length, pos).text;
        // The width comes from the value at the record the listing starts
        // from; a memo and a text too long for a line take the memo width.
        pos = 0;
        expr::Value v = expr::evaluator().evaluate(e, c.code_length, pos);
        const int memowidth = settings().memowidth ? settings().memowidth : 50;
        if (v.type() == expr::Type::M || (v.is_string() && v.length() > 254)) {
            c.width = memowidth;
            banded_ = true;
        } else {
            c.width = int(plain_display(v).size());
        }
        c.right = v.is_numeric();
        columns_.push_back(std::move(c));
    }

    void write_heading() {
        if (!headings_) return;
        line_.assign(off_ ? "\n " : message_text(MessageId(8 * 1024 + 16)));
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (i) line_ += ' ';
            std::size_t from = line_.size();
            line_ += columns_[i].heading;
            pad(line_, from, columns_[i].width, columns_[i].right);
        }
        interp::write_text(line_);
    }

    void write_record() {
        WorkArea& a = tables::area(area_);
        listings::output_new_line();
        line_.clear();
        if (!off_) {
            char buf[16];
            int n = std::snprintf(buf, sizeof buf, "%7lu ", static_cast<unsigned long>(a.recno));
            line_.append(buf, std::size_t(n));
        }
        line_ += char(a.record[0]);
        if (banded_) {
            // A memo or a long text spreads over lines of the memo width:
            // the item writer lays out the whole row.
            listings::output_write(line_);
            const uint8_t* list = r_.clause(kFields);
            std::size_t length = r_.length(kFields);
            if (*list == clause::byte_of(clause::FIELDS)) ++list, --length;
            listings::write_items(list, length, listings::output_column(), true);
            return;
        }
        const TableDescriptor& t = table_of(a);
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const Column& c = columns_[i];
            if (i) line_ += ' ';
            std::size_t from = line_.size();
            if (c.field >= 0) {
                field_text(t.fields[std::size_t(c.field)], a.record, line_);
            } else {
                std::size_t pos = 0;
                line_ += plain_display(expr::evaluator().evaluate(c.code, c.code_length, pos));
            }
            pad(line_, from, c.width, c.right);
        }
        listings::output_write(line_);
    }

    const ClauseReader& r_;
    int area_;
    bool pausing_ = false, off_ = false, headings_ = true;
    bool expressions_ = true, banded_ = false;
    int extra_lines_ = 0;
    int count_ = 0;
    std::vector<Column> columns_;
    std::string line_;
};

}  // namespace

void record_listing(const uint8_t* line) {
    ClauseReader r(line);
    InClause in(r, kIn);
    current_table_area();
    interp::ListingOutput output(r.has(kTo) ? r.clause(kTo) : nullptr,
                                 r.has(kTo) ? r.clause(kTo) + r.length(kTo) : nullptr, r.has(kNoConsole));
    RecordListing listing(r, current_area());
    listing.run();
    output.finish();
}

}  // namespace tarnic::tables
