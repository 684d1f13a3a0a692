/*
 * Moves values between the raw bytes of a record and the evaluator's Value, in both directions,
 * and finds which field a name means. Reading goes from an area's record buffer through
 * read_field(), which switches on the field's type letter. Storing runs through field_store(),
 * which checks the type, calls mark_dirty() and only then formats the bytes; field_store_copy()
 * puts convert_for_field() in front of it. FieldResolver looks names up in the work areas kept in
 * tables_state() and passes bare names it can't answer to the base class. Field numbers are
 * 0-based here, while field_number() gives 1-based ones with 0 for none, so the code subtracts 1
 * after testing for 0.
 */
#include "tables/fields.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "expr/dates.h"
#include "expr/numbers.h"
#include "expr/opcodes.h"
#include "language/error_numbers.h"
#include "language/clauses.h"
#include "language/errors.h"
#include "platform/bytes.h"
#include "tables/memo_fields.h"
#include "tables/relations.h"
#include "tables/memo.h"
#include "tables/tables_state.h"

namespace tarnic::tables {

using expr::Value;

namespace {

// The index is a count of decimals from 0 to 18. parse_number() takes at most 18 digits into its
// scale and store_number() caps its decimals at 18, so neither runs past the end; raising one of
// those limits means extending this table too.
constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                              1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

// The number a numeric field's text holds: blanks, a sign, digits, a
// point and digits; anything after that is ignored.
double parse_number(const uint8_t* p, std::size_t n) {
    // Digits are gathered as one whole number and the point is applied at the end, which keeps
    // rounding to a single division. "-12.50" gives mantissa 1250 and scale 2, so 1250 / 100 =
    // 12.5, then the sign. A field of blanks yields 0.
    std::size_t i = 0;
    while (i < n && p[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (p[i] == '-' || p[i] == '+')) negative = p[i++] == '-';
    while (i < n && p[i] == ' ') ++i;
    uint64_t mantissa = 0;
    int digits = 0, scale = 0;
    bool point = false;
    double big = 0;
    for (; i < n; ++i) {
        uint8_t c = p[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        // Eighteen decimal digits always fit in 64 bits. Leading zeros use up this allowance as
        // well.
        if (digits < 18) {
            mantissa = mantissa * 10 + (c - '0');
            ++digits;
            if (point) ++scale;
        } else if (!point) {
            // A whole digit past the eighteenth is dropped but still multiplies the value by ten,
            // so the size stays right while the last places become zeros. Decimals past the
            // eighteenth digit change nothing. That is why a number never needs both the power of
            // ten and the division below.
            big += 1;  // counts further whole digits
        }
    }
    double v = double(mantissa);
    if (big > 0) v *= std::pow(10.0, big);
    if (scale > 0) v /= kPowers[scale];
    return negative ? -v : v;
}

// Both bytes must be digits, which the caller checks first; "07" gives 7.
int two(const uint8_t* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

}  // namespace

void read_memo_field(const WorkArea& a, const FieldEntry& f, Value& out) { memo_field_value(a, f, out); }

void read_field(const WorkArea& a, const FieldEntry& f, Value& out) {
    const uint8_t* p = a.record + f.offset;
    switch (f.type) {
        case 'N':
        case 'F': {
            // The overflow mark has to be looked for before parsing, because parse_number() would
            // stop at the asterisk and return 0, which looks like a real value.
            std::size_t i = 0;
            while (i < f.length && p[i] == ' ') ++i;
            if (i < f.length && p[i] == '*') {
                out.set_number(DBL_MAX, f.length, f.decimals);
                return;
            }
            double v = parse_number(p, f.length);
            // Nine digits reach 999999999 at most, which fits in 32 bits; ten could exceed
            // 2147483647, so wider fields stay doubles. Zero decimals alone is not enough to
            // choose the integer form.
            if (f.decimals == 0 && f.length <= 9)
                out.set_integer(int32_t(v), f.length);
            else
                out.set_number(v, f.length, f.decimals);
            return;
        }
        case 'D': {
            // Day 0 is the empty date. It stays when the field is shorter than 8 bytes or when one
            // of the eight is not a digit, so blanks and damaged text both read as empty instead
            // of raising an error.
            int32_t day = 0;
            if (f.length >= 8) {
                bool digits = true;
                for (int i = 0; i < 8; ++i) digits = digits && p[i] >= '0' && p[i] <= '9';
                if (digits) day = expr::julian_day(two(p) * 100 + two(p + 2), two(p + 4), two(p + 6));
            }
            out.set_date(day);
            return;
        }
        case 'L': {
            // A field of length 0 has no byte to look at, so a blank stands in and the result is
            // false.
            uint8_t c = f.length ? p[0] : ' ';
            out.set_logical(c == 'Y' || c == 'y' || c == 'T' || c == 't');
            return;
        }
        case 'M':
        case 'P': read_memo_field(a, f, out); return;
        default: out.set_string(std::string_view(reinterpret_cast<const char*>(p), f.length)); return;
    }
}

void read_field(int n, int field, Value& out) {
    const WorkArea& a = table_area(n);
    const TableDescriptor& t = table_of(a);
    // The range is tested on the signed number before the cast, since -1 would otherwise turn into
    // a huge index. fetch_field_number() relies on this to reject field number 0.
    if (field < 0 || field >= t.field_count) raise_error(err::VARIABLE_NOT_FOUND);
    read_field(a, t.fields[std::size_t(field)], out);
}

// ---------------------------------------------------------------------------
// The field store.

namespace {

// Writes `text` right-aligned into the field, or asterisks (and the
// overflow flag) when it does not fit.
void put_right(uint8_t* p, int width, const char* text, int n) {
    // A number that is too wide is never cut, since its remaining digits would look like a valid
    // smaller number. The flag is only set here, not cleared, and no error is raised.
    if (n > width) {
        std::memset(p, '*', std::size_t(width));
        tables_state().numeric_overflow = true;
        return;
    }
    std::memset(p, ' ', std::size_t(width - n));
    std::memcpy(p + (width - n), text, std::size_t(n));
}

void store_number(uint8_t* p, const FieldEntry& f, const Value& v) {
    char buf[64];
    char* end = buf + sizeof buf;
    char* q = end;
    // Integers bound for a field without decimals skip floating point altogether. Digits are
    // produced from the last to the first, so they are written backwards from the end of the
    // buffer and q ends at the first character. The do loop makes 0 come out as "0", not as
    // nothing.
    if (v.type() == expr::Type::I && f.decimals == 0) {
        int64_t x = v.int_value();
        uint64_t m = x < 0 ? uint64_t(-x) : uint64_t(x);
        do {
            *--q = char('0' + m % 10);
            m /= 10;
        } while (m);
        if (x < 0) *--q = '-';
        put_right(p, f.length, q, int(end - q));
        return;
    }
    double x = v.as_double();
    int d = std::min<int>(f.decimals, 18);
    if (!std::isfinite(x)) {
        // Infinity and NaN have no digits to write. Claiming a text one character wider than the
        // field makes put_right() take its asterisk branch, which never reads buf, so the unset
        // buffer does no harm.
        put_right(p, f.length, buf, f.length + 1);
        return;
    }
    // Rounding works on the magnitude, so a negative number rounds as its positive twin does. The
    // nudge is skipped for zero, which must stay exactly zero.
    double m = std::fabs(x);
    if (m != 0) m += expr::nudge_of(d);
    double scaled = std::floor(m * kPowers[d] + 0.5);
    // Below this limit a double still holds each whole number exactly, as it does up to 2^53,
    // about 9e15, so the digits can be peeled off as an integer. Larger values take the slower
    // text route below.
    if (scaled < 4e15) {
        uint64_t s = uint64_t(scaled);
        int written = 0;
        do {
            *--q = char('0' + s % 10);
            s /= 10;
            // The point goes in once d digits stand to its right, and the loop then runs on for at
            // least one whole digit. With d = 2 and scaled = 5 it writes 5, 0, the point and 0,
            // giving "0.05". With d = 0 the count is already 1 at the first test, so no point
            // appears.
            if (++written == d) *--q = '.';
        } while (s || written <= d);
        // The sign depends on the rounded value, so -0.001 in a field with 2 decimals is stored as
        // "0.00" and not "-0.00".
        if (x < 0 && uint64_t(scaled) != 0) *--q = '-';
        put_right(p, f.length, q, int(end - q));
        return;
    }
    std::string text = expr::fixed_text(x, d, '.');
    if (x < 0) text.insert(text.begin(), '-');
    put_right(p, f.length, text.data(), int(text.size()));
}

}  // namespace

void field_store(int n, int field, const Value& v, bool additive) {
    WorkArea& a = table_area(n);
    TableDescriptor& t = table_of(a);
    // Tested before anything else, so a read-only table refuses memo stores too.
    if (t.read_only) raise_error(err::READ_ONLY_FILE);
    if (field < 0 || field >= t.field_count) raise_error(err::VARIABLE_NOT_FOUND);
    const FieldEntry& f = t.fields[std::size_t(field)];
    // A memo field takes text or another memo, a picture field a picture,
    // its data copied as a memo's text is; both take a string's bytes (APPEND
    // MEMO fills either from a file).
    if (f.type == 'M') {
        if (v.type() == expr::Type::P) raise_error(err::DATA_TYPE_MISMATCH);
        return memo_field_store(n, field, v, additive);
    }
    if (f.type == 'P') {
        if (v.type() == expr::Type::M) raise_error(err::DATA_TYPE_MISMATCH);
        Value picture = v;
        // The picture is retagged on a copy, so that memo_field_store() gets it as a memo while
        // the caller's value keeps its type. Pictures are always stored with additive off,
        // whatever the caller asked for.
        if (v.type() == expr::Type::P) picture.set_type(expr::Type::M);
        return memo_field_store(n, field, picture, false);
    }
    // Checked before the record is touched, so a mismatch appends nothing.
    switch (f.type) {
        case 'N': case 'F':
            if (!v.is_numeric()) raise_error(err::DATA_TYPE_MISMATCH);
            break;
        case 'D':
            if (v.type() != expr::Type::D) raise_error(err::DATA_TYPE_MISMATCH);
            break;
        case 'L':
            if (v.type() != expr::Type::L) raise_error(err::DATA_TYPE_MISMATCH);
            break;
        default:
            if (!v.is_string() && v.type() != expr::Type::M) raise_error(err::DATA_TYPE_MISMATCH);
            break;
    }
    // A memo's text is read before the record is touched.
    std::string memo;
    if (v.type() == expr::Type::M) memo = memo_text(v);
    // Must come after the checks that can raise a mismatch and before the first byte changes. The
    // field's address is worked out only afterwards, from the area as mark_dirty() leaves it.
    mark_dirty(n);
    uint8_t* p = a.record + f.offset;
    switch (f.type) {
        case 'N': case 'F': store_number(p, f, v); return;
        case 'D': {
            int32_t day = int32_t(v.day());
            if (day <= 0) {
                std::memset(p, ' ', f.length);
                return;
            }
            expr::YMD ymd = expr::calendar_date(day);
            char buf[32];
            // The remainders bound each part to its number of digits, so the text is eight
            // characters long: 7 March 2024 gives "20240307". The fill with blanks before the copy
            // covers a field wider than 8 bytes, and a narrower one gets only the part that fits.
            std::snprintf(buf, sizeof buf, "%04d%02d%02d", ymd.year % 10000, ymd.month % 100, ymd.day % 100);
            std::memset(p, ' ', f.length);
            std::memcpy(p, buf, std::min<std::size_t>(8, f.length));
            return;
        }
        case 'L':
            if (f.length) p[0] = v.truth() ? 'T' : 'F';
            return;
        default: {
            std::string_view s = v.type() == expr::Type::M ? std::string_view(memo) : v.text();
            // Text longer than the field is cut without an error, and shorter text is padded with
            // blanks, so no bytes of the old value remain.
            std::size_t k = std::min<std::size_t>(s.size(), f.length);
            std::memcpy(p, s.data(), k);
            std::memset(p + k, ' ', f.length - k);
            return;
        }
    }
}

bool convert_for_field(const FieldEntry& f, const Value& v, Value& out) {
    // F and N fields convert alike, so both go through one case. The result is a number in either
    // event, and field_store() formats it for the real field.
    const char into = f.type == 'F' ? 'N' : f.type;
    switch (v.type()) {
        case expr::Type::C:
        case expr::Type::H:
            switch (into) {
                case 'C': out = v; return true;
                case 'N': out = expr::val_of(v.text()); return true;
                case 'D': out.set_date(expr::parse_date(v.text())); return true;
                case 'L': out.set_logical(!v.text().empty() && (v.text()[0] == 'T' || v.text()[0] == 'Y')); return true;
                default: return false;
            }
        case expr::Type::N:
        case expr::Type::I:
            if (into == 'N') {
                out = v;
                return true;
            }
            if (into == 'C') {
                out.set_string(expr::str_text(v.as_double(), f.length, v.decimals(), v.type() == expr::Type::I));
                return true;
            }
            return false;
        case expr::Type::L:
            if (into == 'L') {
                out = v;
                return true;
            }
            if (into == 'C') {
                out.set_string(std::string_view(v.truth() ? "T" : "F"));
                return true;
            }
            return false;
        case expr::Type::D:
            if (into == 'D') {
                out = v;
                return true;
            }
            if (into == 'C') {
                out.set_string(expr::date_text(int32_t(v.day())));
                return true;
            }
            return false;
        case expr::Type::M:
        case expr::Type::P:
            // Memos and pictures pass only to a field of their own letter; the enumerators are
            // compared with that letter directly. A memo into a C field is therefore refused here,
            // although field_store() itself would take its text.
            if (char(v.type()) != into) return false;
            out = v;
            return true;
        default: return false;
    }
}

void field_store_copy(int n, int field, const Value& v) {
    const TableDescriptor& t = table_of(table_area(n));
    // field_store() makes this test as well, but the field entry is already read for the
    // conversion, before that call.
    if (field < 0 || field >= t.field_count) raise_error(err::VARIABLE_NOT_FOUND);
    Value converted;
    if (convert_for_field(t.fields[std::size_t(field)], v, converted)) field_store(n, field, converted);
}

FieldRef field_of_target(const uint8_t* code) {
    // The limit of 8 bytes is the longest form accepted below, the one with an alias.
    return field_of_target(code, expression_code_length(code, code + 8));
}

FieldRef field_of_target(const uint8_t* code, std::size_t length) {
    FieldRef r;
    uint16_t name;
    // Length and opcodes together pick the form, so an expression that merely starts with a name,
    // such as a sum, fails here. Each form has one more byte after the name that is counted in the
    // length but not looked at: 1 + 1 + 2 + 1 = 5 for a bare name, two more for an area, three
    // more for an alias.
    if (length == 5 && code[1] == expr::kXName) {
        r.area = current_area();
        name = platform::get16(code + 2);
    } else if (length == 7 && code[1] == expr::kXAreaName && code[3] == expr::kXName) {
        // Memory variables have no field number, so this area code must be stopped before it is
        // used as a work area.
        if (code[2] == expr::kAreaMemvar) raise_error(err::VARIABLE_NOT_FOUND);
        r.area = code[2];
        name = platform::get16(code + 4);
    } else if (length == 8 && code[1] == expr::kXAliasField && code[4] == expr::kXName) {
        r.area = area_of_alias(platform::get16(code + 2));
        if (r.area < 0) raise_error(err::ALIAS_NOT_FOUND);
        name = platform::get16(code + 5);
    } else {
        raise_error(err::SYNTAX_ERROR);
    }
    const TableDescriptor& t = table_of(table_area(r.area));
    int f = t.field_number(name);
    if (!f) raise_error(err::VARIABLE_NOT_FOUND);
    r.field = f - 1;
    return r;
}

// ---------------------------------------------------------------------------
// The field layer.

FieldResolver& field_resolver() { return tables_state().field_resolver; }

namespace {

// The field of the selected area named `name`, nullptr when none.
inline const FieldEntry* selected_field(uint16_t name, const WorkArea*& where) {
    // Asked at every fetch of a name: the areas are reached in place.
    const WorkAreaTable& w = tables_state().work_areas;
    const WorkArea& a = w.areas[w.current];
    // The caller's pointer is set only when a field is found; it must not be used after a nullptr.
    if (!a.in_use) return nullptr;
    const TableDescriptor& t = table_of(a);
    int f = t.field_number(name);
    if (!f) return nullptr;
    where = &a;
    return &t.fields[std::size_t(f - 1)];
}

bool quick_field(uint16_t name, Value& out) {
    const WorkArea* a = nullptr;
    if (const FieldEntry* f = selected_field(name, a)) {
        read_field(*a, *f, out);
        return true;
    }
    // The layer below is asked anew on each call, so a layer put there later is seen. False means
    // that neither this layer nor a quick function below it had the name.
    const expr::NameResolver* below = tables_state().field_resolver.below();
    expr::NameResolver::QuickFetch q = below ? below->quick_fetch() : nullptr;
    return q && q(name, out);
}

void area_field(int n, uint16_t name, Value& out) {
    // The range test comes first because area() is then called with n, and an area without a table
    // is reported like an unknown alias.
    if (n < 0 || n >= kWorkAreaCount || !area(n).in_use) raise_error(err::ALIAS_NOT_FOUND);
    // Has to precede the read, since the record buffer must hold the row that the area is meant to
    // stand on.
    reposition_if_stale(n);
    const WorkArea& a = area(n);
    const TableDescriptor& t = table_of(a);
    int f = t.field_number(name);
    if (!f) raise_error(err::VARIABLE_NOT_FOUND);
    read_field(a, t.fields[std::size_t(f - 1)], out);
}

}  // namespace

FieldResolver::FieldResolver() {
    quick_fetch_ = quick_field;
    passing_names_ = true;  // no table is open yet
}

void FieldResolver::note_open_areas() {
    // Has to be called after each open and close. If it were missed after the first open, bare
    // names would go on passing this layer and the new table's fields would not be found.
    const WorkAreaTable& w = tables_state().work_areas;
    bool any = false;
    for (const WorkArea& a : w.areas) any = any || a.in_use;
    set_passing_names(!any);
}

void FieldResolver::fetch(uint16_t name, Value& out, unsigned flags) {
    const WorkArea* a = nullptr;
    // A field wins without a look at flags; they matter only to the layers below.
    if (const FieldEntry* f = selected_field(name, a)) return read_field(*a, *f, out);
    NameResolver::fetch(name, out, flags);
}

void FieldResolver::fetch_area_field(int n, uint16_t name, Value& out) { area_field(n, name, out); }

bool FieldResolver::read_array_element(uint16_t name, const Value* subscripts, int count, Value& out) {
    return below() && below()->read_array_element(name, subscripts, count, out);
}

bool FieldResolver::answers(uint16_t name) {
    const WorkArea* a = nullptr;
    return selected_field(name, a) != nullptr;
}

void FieldResolver::fetch_alias_field(uint16_t alias, uint16_t name, Value& out) {
    int n = area_of_alias(alias);
    if (n < 0) raise_error(err::ALIAS_NOT_FOUND);
    area_field(n, name, out);
}

void FieldResolver::fetch_field_number(int n, int field, Value& out) {
    // Area 0 stands for the selected one, and fields are counted from 1 here, so the first field
    // becomes 0 for read_field().
    if (n == 0) n = current_area();
    read_field(n, field - 1, out);
}

void FieldResolver::read_memo(Value& v) { memo_read_value(v); }

void FieldResolver::read_reference(const expr::Reference& ref, Value& out) {
    switch (ref.kind) {
        case expr::Reference::Name: {
            const WorkArea* a = nullptr;
            // Only a bare name may fall through to the layers below. A reference that names its
            // area or alias raises an error when the field is missing, so it can't pick up a
            // memory variable by mistake.
            if (const FieldEntry* f = selected_field(ref.name, a)) return read_field(*a, *f, out);
            break;
        }
        case expr::Reference::Field: return area_field(ref.area, ref.name, out);
        case expr::Reference::Alias: return fetch_alias_field(ref.alias, ref.name, out);
        default: break;
    }
    NameResolver::read_reference(ref, out);
}

}  // namespace tarnic::tables
