#include "language/array_functions.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "expr/dates.h"
#include "expr/evaluator.h"
#include "language/errors.h"
#include "language/variables.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "startup/settings.h"

namespace tarnic::vars {

using expr::CallArgs;
using expr::Evaluator;
using expr::FunctionList;
using expr::Reference;
using expr::Type;
using expr::Value;

namespace {

struct ArrayArg {
    uint16_t name = 0;
    int rows = 0, cols = 0;  // cols 0: one dimension
    int count() const { return rows * (cols ? cols : 1); }
    Value get(int element) const {  // element from 1
        Value sub = Value::integer(element), out;
        vars::variables().read_element(name, &sub, 1, out);
        return out;
    }
    void put(int element, const Value& v) const {
        Value sub = Value::integer(element);
        vars::variables().assign_element(name, &sub, 1, v);
    }
};

uint16_t array_name_of(CallArgs& a, int i) {
    Value& v = a[i];
    if (v.type() != Type::R) raise_error(err::NOT_ARRAY);
    const Reference& r = v.ref();
    if (r.kind != Reference::Name && r.kind != Reference::Memvar) raise_error(err::NOT_ARRAY);
    return r.name;
}

ArrayArg array_of(uint16_t name) {
    auto& V = vars::variables();
    if (!V.is_array(name)) raise_error(err::NOT_ARRAY);
    auto s = V.slot(V.find(name));
    ArrayArg arr;
    arr.name = name;
    arr.rows = s->rows();
    arr.cols = s->cols();
    return arr;
}

ArrayArg array_arg(CallArgs& a, int i) { return array_of(array_name_of(a, i)); }

// A numeric argument read as an integer (reals truncated after the usual
// nudge); `dflt` when the argument is absent.
int int_or(CallArgs& a, int i, int dflt) {
    if (a.count() <= i) return dflt;
    return a.int_arg(i, INT32_MIN / 2, INT32_MAX / 2, err::INVALID_FUNCTION_ARGUMENT);
}

// The order ASORT uses: values of one type by their value, different
// types by type (characters, numbers, dates, logicals).
int type_rank(const Value& v) {
    if (v.is_string()) return 0;
    if (v.is_numeric()) return 1;
    if (v.type() == Type::D) return 2;
    return 3;
}
int sort_compare(const Value& a, const Value& b) {
    int ra = type_rank(a), rb = type_rank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (ra) {
        case 0: {
            int c = a.text().compare(b.text());
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        case 1:
        case 2: {
            double x = a.as_double(), y = b.as_double();
            return x < y ? -1 : x > y ? 1 : 0;
        }
        default:
            return int(a.truth()) - int(b.truth());
    }
}

// ASCAN's equality: the = operator's rules (SET EXACT for strings);
// values of types that do not compare never match.
bool scan_equal(const Value& element, const Value& x) {
    if (element.is_string() && x.is_string())
        return Evaluator::compare_strings(element.text(), x.text(), settings().exact) == 0;
    if (element.is_numeric() && x.is_numeric()) return element.as_double() == x.as_double();
    if (element.type() == Type::D && x.type() == Type::D) return element.as_double() == x.as_double();
    if (element.type() == Type::L && x.type() == Type::L) return element.truth() == x.truth();
    return false;
}

// The DOS attribute letters of ADIR, "RHSDA" with "." for a bit not set.
std::string attribute_text(uint8_t attr) {
    std::string s = ".....";
    if (attr & platform::kAttrReadOnly) s[0] = 'R';
    if (attr & platform::kAttrHidden) s[1] = 'H';
    if (attr & platform::kAttrSystem) s[2] = 'S';
    if (attr & platform::kAttrDirectory) s[3] = 'D';
    if (attr & platform::kAttrArchive) s[4] = 'A';
    return s;
}

void adir(CallArgs& a) {
    uint16_t name = array_name_of(a, 0);
    std::string skeleton = a.count() > 1 ? std::string(a.string_arg(1)) : std::string("*.*");
    while (!skeleton.empty() && skeleton.back() == ' ') skeleton.pop_back();
    if (skeleton.empty()) skeleton = "*.*";
    uint8_t mask = 0;
    if (a.count() > 2) {
        for (char c : std::string(a.string_arg(2))) {
            switch (platform::upper_ascii(c)) {
                case 'D': mask |= platform::kAttrDirectory; break;
                case 'H': mask |= platform::kAttrHidden; break;
                case 'S': mask |= platform::kAttrSystem; break;
                case 'V': mask |= platform::kAttrVolume; break;
                default: break;
            }
        }
    }
    std::vector<platform::FileInfo> found;
    platform::FileFinder finder;
    if (finder.first(skeleton, mask)) {
        do found.push_back(finder.current());
        while (finder.next());
    }
    if (!found.empty()) {
        vars::variables().dimension(name, int(std::min<std::size_t>(found.size(), vars::kMaxArrayElements / 5)), 5);
        ArrayArg arr = array_of(name);
        for (int i = 0; i < arr.rows; ++i) {
            const platform::FileInfo& f = found[std::size_t(i)];
            platform::LocalTime tm = platform::local_time_of_stamp(f.modified);
            char time_text[16];
            std::snprintf(time_text, sizeof time_text, "%02d:%02d:%02d", tm.hour, tm.minute, tm.second);
            int base = i * 5;
            arr.put(base + 1, Value::string(platform::upper_ascii(f.name)));
            Value size;
            size.set_number(double(f.size), 10, 0);
            arr.put(base + 2, size);
            arr.put(base + 3, Value::date(expr::julian_day(tm.year, tm.month, tm.day)));
            arr.put(base + 4, Value::string(time_text));
            arr.put(base + 5, Value::string(attribute_text(f.attributes)));
        }
    }
    a.result().set_integer(int32_t(found.size()), 10);
}

}  // namespace

FunctionList array_functions() {
    FunctionList fns;
    fns.add("ALEN", [](CallArgs& a) {
        ArrayArg arr = array_arg(a, 0);
        int what = int_or(a, 1, 0);
        int n;
        switch (what) {
            case 0: n = arr.count(); break;
            case 1: n = arr.rows; break;
            case 2: n = arr.cols; break;
            default: raise_error(err::INVALID_FUNCTION_ARGUMENT);
        }
        a.result().set_integer(n, 10);
    });
    fns.add("AELEMENT", [](CallArgs& a) {
        ArrayArg arr = array_arg(a, 0);
        if (a.count() > 3) raise_error(err::TOO_MANY_ARGUMENTS);
        int row = int_or(a, 1, 0);
        if (row < 1) raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
        long element = row;
        if (a.count() > 2) {
            if (!arr.cols) raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
            int col = int_or(a, 2, 0);
            if (col < 1 || col > arr.cols) raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
            element = long(row - 1) * arr.cols + col;
        }
        if (element > arr.count()) raise_error(err::SUBSCRIPT_OUT_OF_BOUNDS);
        a.result().set_integer(int32_t(element), 10);
    });
    fns.add("ASUBSCRIPT", [](CallArgs& a) {
        ArrayArg arr = array_arg(a, 0);
        int element = int_or(a, 1, 0);
        int which = int_or(a, 2, 0);
        if (element < 1 || element > arr.count()) raise_error(err::SUBSCRIPT_OUT_OF_BOUNDS);
        if (which != 1 && which != 2) raise_error(err::INVALID_FUNCTION_ARGUMENT);
        int n;
        if (!arr.cols) {
            if (which == 2) raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
            n = element;
        } else {
            n = which == 1 ? (element - 1) / arr.cols + 1 : (element - 1) % arr.cols + 1;
        }
        a.result().set_integer(n, 10);
    });
    // ACOPY(source, target [, first [, count [, target first]]]).
    fns.add("ACOPY", [](CallArgs& a) {
        if (a.count() > 5) raise_error(err::TOO_MANY_ARGUMENTS);
        ArrayArg src = array_arg(a, 0);
        uint16_t target = array_name_of(a, 1);
        if (!vars::variables().is_array(target)) vars::variables().dimension(target, src.rows, src.cols);
        ArrayArg dst = array_of(target);
        int first = int_or(a, 2, 1);
        int count = int_or(a, 3, -1);
        int at = int_or(a, 4, 1);
        if (first < 1 || first > src.count() || at < 1 || at > dst.count())
            raise_error(err::SUBSCRIPT_OUT_OF_BOUNDS);
        if (count < 0) count = src.count() - first + 1;
        count = std::min({count, src.count() - first + 1, dst.count() - at + 1});
        std::vector<Value> values;
        for (int i = 0; i < count; ++i) values.push_back(src.get(first + i));
        for (int i = 0; i < count; ++i) dst.put(at + i, values[std::size_t(i)]);
        a.result().set_integer(count, 10);
    });
    // ADEL(array, n [, 2]) and AINS(array, n [, 2]): an element, a row or
    // (with 2) a column; the array keeps its size, what falls off the end
    // is lost and the freed places become .F..
    for (bool insert : {false, true}) {
        fns.add(insert ? "AINS" : "ADEL", [insert](CallArgs& a) {
            if (a.count() > 3) raise_error(err::TOO_MANY_ARGUMENTS);
            ArrayArg arr = array_arg(a, 0);
            int n = int_or(a, 1, 0);
            int mode = int_or(a, 2, 1);
            if (mode != 1 && mode != 2) raise_error(err::INVALID_FUNCTION_ARGUMENT);
            if (mode == 2 && !arr.cols) raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
            int rows = arr.cols ? arr.rows : arr.count();
            int cols = arr.cols ? arr.cols : 1;
            // Lines are rows (mode 1) or columns (mode 2) of `len` elements.
            int lines = mode == 1 ? rows : cols, len = mode == 1 ? cols : rows;
            if (n < 1 || n > lines) raise_error(err::SUBSCRIPT_OUT_OF_BOUNDS);
            auto element = [&](int line, int k) {  // both from 0
                return mode == 1 ? line * cols + k + 1 : k * cols + line + 1;
            };
            const Value empty = Value::logical(false);
            if (insert) {
                for (int line = lines - 1; line >= n; --line)
                    for (int k = 0; k < len; ++k) arr.put(element(line, k), arr.get(element(line - 1, k)));
                for (int k = 0; k < len; ++k) arr.put(element(n - 1, k), empty);
            } else {
                for (int line = n - 1; line + 1 < lines; ++line)
                    for (int k = 0; k < len; ++k) arr.put(element(line, k), arr.get(element(line + 1, k)));
                for (int k = 0; k < len; ++k) arr.put(element(lines - 1, k), empty);
            }
            a.result().set_integer(1, 10);
        });
    }
    // ASCAN(array, value [, first [, count]]).
    fns.add("ASCAN", [](CallArgs& a) {
        if (a.count() > 4) raise_error(err::TOO_MANY_ARGUMENTS);
        ArrayArg arr = array_arg(a, 0);
        Value x = a[1];
        if (x.type() == Type::M) x = Value::string(a.string_arg(1));
        int first = int_or(a, 2, 1);
        if (first < 1 || first > arr.count()) raise_error(err::SUBSCRIPT_OUT_OF_BOUNDS);
        int count = int_or(a, 3, -1);
        int last = count < 0 ? arr.count() : std::min(arr.count(), first + count - 1);
        int hit = 0;
        for (int i = first; i <= last && !hit; ++i)
            if (scan_equal(arr.get(i), x)) hit = i;
        a.result().set_integer(hit, 10);
    });
    // ASORT(array [, first [, count [, order]]]): a vector by its elements;
    // a two-dimensional array by rows, on the column of element `first`,
    // from that element's row.
    fns.add("ASORT", [](CallArgs& a) {
        if (a.count() > 4) raise_error(err::TOO_MANY_ARGUMENTS);
        ArrayArg arr = array_arg(a, 0);
        int first = int_or(a, 1, 1);
        if (first < 1 || first > arr.count()) raise_error(err::SUBSCRIPT_OUT_OF_BOUNDS);
        int count = int_or(a, 2, -1);
        bool descending = int_or(a, 3, 0) != 0;
        int cols = arr.cols ? arr.cols : 1;
        int row0 = (first - 1) / cols, key = (first - 1) % cols;
        int rows_total = arr.cols ? arr.rows : arr.count();
        int rows = count < 0 ? rows_total - row0 : std::min(count, rows_total - row0);
        std::vector<std::vector<Value>> table(std::size_t(std::max(rows, 0)));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) table[std::size_t(r)].push_back(arr.get((row0 + r) * cols + c + 1));
        std::stable_sort(table.begin(), table.end(), [&](const auto& x, const auto& y) {
            int c = sort_compare(x[std::size_t(key)], y[std::size_t(key)]);
            return descending ? c > 0 : c < 0;
        });
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) arr.put((row0 + r) * cols + c + 1, table[std::size_t(r)][std::size_t(c)]);
        a.result().set_integer(1, 10);
    });
    fns.add("ADIR", adir);
    return fns;
}

}  // namespace tarnic::vars
