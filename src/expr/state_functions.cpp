/*
 * Supplies the built-in functions that read or change a program's run-time state: where it is
 * executing, the keyboard, arrays, printer positions and the SYS codes. state_functions gathers
 * them into one list, which the module hands over with a start routine and an error routine. The
 * start routine wraps DO and the user-defined function call, so that argument counts are recorded
 * by frame depth before the frame exists; PARAMETERS reads them back later. The error routine
 * keeps the failing position, which failing_line_source turns into text on request. Array
 * functions reach variables by name through ArrayArg, which numbers elements row by row from 1.
 */
#include "expr/state_functions.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cmath>
#include <ctime>
#include <map>
#include <vector>

#include "expr/dates.h"
#include "expr/evaluator.h"
#include "expr/functions.h"
#include "expr/value.h"
#include "language/clauses.h"
#include "language/dispatch.h"
#include "language/errors.h"
#include "language/interpreter.h"
#include "language/module.h"
#include "language/set_command.h"
#include "language/source_lines.h"
#include "language/variables.h"
#include "language/verbs.h"
#include "listings/output.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/keylabels.h"
#include "platform/keys.h"
#include "platform/paths.h"
#include "startup/settings.h"

namespace tarnic::expr {

namespace {


// The three flags behind INSMODE, CAPSLOCK and NUMLOCK. They are plain stored values: the
// functions here do not ask the keyboard for its state.
bool g_insert = true;
bool g_capslock = false;
bool g_numlock = false;

// ---------------------------------------------------------------------------
// Program state

// The innermost frame that runs program code (trap levels run a command
// line and have none), or nullptr at the Command window.
const interp::Frame* program_frame(int level = -1) {
    // A level of 0 or more names one exact frame and gives nullptr when that frame runs no code;
    // it does not fall back to an outer one. Index 0 is refused too. Only a negative level
    // searches, from the innermost frame outwards.
    const auto& frames = interp::interpreter().frames();
    if (level >= 0) {
        if (level < 1 || level >= int(frames.size())) return nullptr;
        const interp::Frame& f = frames[std::size_t(level)];
        return f.program && f.code ? &f : nullptr;
    }
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        if (it->program && it->code) return &*it;
    return nullptr;
}

// A line index past the end of the table reads as offset 0 instead of reaching outside it.
uint32_t line_offset(const interp::Frame& f) {
    const auto& lines = f.code->lines;
    return f.line < lines.size() ? lines[f.line] : 0;
}

// The at() call throws on a procedure index outside the table, a negative one included, since the
// cast makes it huge.
std::string procedure_name(const interp::Frame& f) {
    return f.program->procedures.at(std::size_t(f.procedure)).name;
}

// Argument counts of the calls that made the frames, by frame index. A DO
// records its WITH count, a user-defined function call its argument
// count; a record is kept with the procedure it was made for, so a frame
// that some other way pushed (a trap level) reads 0.
struct CallCount {
    int count = 0;
    const prog::Procedure* code = nullptr;  // nullptr: not confirmed yet
};
// Indexed by frame depth, parallel to the interpreter's frame list, but kept apart from it:
// records can outlive their frames, so readers must check the procedure as well as the depth.
std::vector<CallCount>& call_counts() {
    static std::vector<CallCount> v;
    return v;
}

// `depth` is the number of frames before the call, which is the index the new frame will get. The
// resize also drops records of deeper calls that have ended.
void note_call(std::size_t depth, int count) {
    auto& v = call_counts();
    v.resize(depth + 1);
    v[depth] = {count, nullptr};
}

// The count is stored before the frame is pushed, so the first look ties the record to the
// procedure found there. With two frames, a function call with 3 arguments stores {3, nullptr} at
// index 2; once frame 2 runs, the first PARAMETERS() fills in its code and returns 3. A different
// procedure found later at that depth reads 0.
int parameters_of_current() {
    const auto& frames = interp::interpreter().frames();
    if (frames.size() <= 1) return 0;
    std::size_t depth = frames.size() - 1;
    const interp::Frame& f = frames[depth];
    if (!f.program) return 0;
    auto& v = call_counts();
    if (depth >= v.size()) return 0;
    CallCount& c = v[depth];
    if (c.code == nullptr) c.code = f.code;  // first look: this frame's record
    return c.code == f.code ? c.count : 0;
}

// Wraps the DO verb and the user-defined function call of the
// interpreter (installed again by each start of the language).
void install_call_counting() {
    // Depths recorded before this start mean nothing for the new frame list.
    call_counts().clear();
    VerbHandler previous_do = verb_handler(verb::DO);
    if (previous_do) {
        // The old handler is captured by value, because the wrapper outlives this function and
        // must still pass the line on.
        register_verb_handler(verb::DO, [previous_do](const uint8_t* line) {
            ClauseReader r(line);
            bool call = r.has(0) && *r.clause(0) != 0x2B && *r.clause(0) != 0xC9;  // not DO WHILE, DO CASE
            std::size_t depth = interp::interpreter().frames().size();
            // Clause 2 holds the WITH list, and its expressions are counted without being
            // evaluated here. The count has to be noted before previous_do runs, since the called
            // program may ask for it at once.
            if (call) note_call(depth, r.has(2) ? int(r.expressions(2).size()) : 0);
            previous_do(line);
            const auto& frames = interp::interpreter().frames();
            // If a frame has appeared at the noted depth, the record is tied to its procedure now,
            // without waiting for a first look. When DO pushed nothing, the record stays
            // unconfirmed.
            if (call && frames.size() > depth && depth < call_counts().size())
                call_counts()[depth].code = frames[depth].code;
        });
    }
    // The function call gets the same treatment as DO, except that the record is left unconfirmed
    // and parameters_of_current ties it to the procedure.
    auto& names = vars::program_names();
    auto previous_udf = names.udf;
    if (previous_udf) {
        names.udf = [previous_udf](uint16_t name, Value* args, int count, Value& result) {
            note_call(interp::interpreter().frames().size(), count);
            previous_udf(name, args, count, result);
        };
    }
}

// Where the last error reported while a program ran struck.
struct FailingLine {
    // An empty program pointer means that no failing line is held; the other two fields count only
    // when it is set.
    prog::ProgramPtr program;
    int procedure = -1;
    uint32_t offset = 0;
};
FailingLine& failing_line() {
    static FailingLine f;
    return f;
}

// The record is cleared first, so an error struck while no program runs does not leave the line of
// an earlier error behind.
void note_failing_line() {
    FailingLine& fl = failing_line();
    fl = FailingLine{};
    if (!interp::interpreter().program_running()) return;
    if (const interp::Frame* f = program_frame()) {
        fl.program = f->program;
        fl.procedure = f->procedure;
        fl.offset = line_offset(*f);
    }
}

// ---------------------------------------------------------------------------
// Keyboard

int64_t seconds_to_ticks(double s) { return std::max<int64_t>(1, int64_t(std::ceil(s * platform::kTicksPerSecond))); }

// Strips the kPlainKey bit, so programs see one code for a key whether or not the bit was set.
KeyCode plain_code(KeyCode k) { return static_cast<KeyCode>(k & ~kPlainKey); }

// INKEY: the next key, waiting `ticks` (-1 as long as it takes, 0 not at
// all); mouse keys count only when `mouse`.
KeyCode next_key(int64_t ticks, bool mouse) {
    auto& in = platform::input();
    // The time left is worked out from this one starting point on each round, so a skipped mouse
    // key does not lengthen the wait. With 36 ticks asked and a click dropped after 10, the next
    // wait is for 26.
    const uint32_t start = platform::ticks();
    for (;;) {
        KeyCode k = kKeyNone;
        if (ticks == 0) {
            k = in.poll_key();
        } else {
            int64_t left = ticks;
            if (ticks > 0) {
                left = ticks - int64_t(platform::ticks() - start);
                if (left <= 0) return kKeyNone;
            }
            k = in.wait_key(left);
        }
        if (k == kKeyNone) {
            // An endless wait that comes back without a key starts again, unless the input has
            // ended; without that test the loop would spin for ever at end of input.
            if (ticks < 0 && !in.end_of_input()) continue;  // INKEY(0) waits on
            return kKeyNone;
        }
        k = plain_code(k);
        // The unwanted mouse key has already been taken from the queue, so it is lost. The loop
        // then tries the next key, also when only polling.
        if (is_mouse_key(k) && !mouse) continue;
        return k;
    }
}

// Flag functions: the flag before the call; a logical argument sets it.
void flag_function(CallArgs& a, bool& flag) {
    // The old value must be saved before the argument overwrites it, as it is the result. A wrong
    // argument type raises the error with the flag unchanged.
    bool old = flag;
    if (a.count() > 0) {
        if (a[0].type() != Type::L) raise_error(err::INVALID_FUNCTION_ARGUMENT);
        flag = a[0].truth();
    }
    a.result().set_logical(old);
}

// ---------------------------------------------------------------------------
// Arrays, through the public interface of the variables

struct ArrayArg {
    // Holds the name and shape of an array, not its data: get and put go to the variable itself.
    // The shape is a copy taken by array_of and must be fetched again after the array is
    // redimensioned.
    uint16_t name = 0;
    int rows = 0, cols = 0;  // cols 0: one dimension
    int count() const { return rows * (cols ? cols : 1); }
    // One subscript is used for two-dimensional arrays too. In an array of 3 rows and 4 columns,
    // element 5 is row 2, column 1.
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

// Finds the name behind a reference argument without asking whether an array of that name exists.
// ACOPY and ADIR depend on this, as they may create their target.
uint16_t array_name_of(CallArgs& a, int i) {
    Value& v = a[i];
    if (v.type() != Type::R) raise_error(err::NOT_ARRAY);
    const Reference& r = v.ref();
    if (r.kind != Reference::Name && r.kind != Reference::Memvar) raise_error(err::NOT_ARRAY);
    return r.name;
}

// The array test comes first because the slot is used without a further check.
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
    // The limits are half the int range, so that adding two such arguments, as ASCAN does with its
    // first element and count, cannot overflow.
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
// Returns -1, 0 or 1. The type rank decides first, so the value accessors below are called on two
// values of the same rank.
int sort_compare(const Value& a, const Value& b) {
    int ra = type_rank(a), rb = type_rank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (ra) {
        case 0: {
            // Strings are compared in full here; SET EXACT has no part in the sort order.
            int c = a.text().compare(b.text());
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        case 1:
        case 2: {
            double x = a.as_double(), y = b.as_double();
            return x < y ? -1 : x > y ? 1 : 0;
        }
        default:
            // .F. sorts before .T., since 0 - 1 gives -1.
            return int(a.truth()) - int(b.truth());
    }
}

// ASCAN's equality: the = operator's rules (SET EXACT for strings);
// values of types that do not compare never match.
bool scan_equal(const Value& element, const Value& x) {
    // Each pair of types is tested before its accessor is used. Numbers meet as doubles, so an
    // integer 5 matches a numeric 5.0.
    if (element.is_string() && x.is_string())
        return Evaluator::compare_strings(element.text(), x.text(), settings().exact) == 0;
    if (element.is_numeric() && x.is_numeric()) return element.as_double() == x.as_double();
    if (element.type() == Type::D && x.type() == Type::D) return element.as_double() == x.as_double();
    if (element.type() == Type::L && x.type() == Type::L) return element.truth() == x.truth();
    return false;
}

// The DOS attribute letters of ADIR, "RHSDA" with "." for a bit not set.
std::string attribute_text(uint8_t attr) {
    // Each letter has a fixed place, so a file that is read-only and marked for archiving gives
    // "R...A".
    std::string s = ".....";
    if (attr & platform::kAttrReadOnly) s[0] = 'R';
    if (attr & platform::kAttrHidden) s[1] = 'H';
    if (attr & platform::kAttrSystem) s[2] = 'S';
    if (attr & platform::kAttrDirectory) s[3] = 'D';
    if (attr & platform::kAttrArchive) s[4] = 'A';
    return s;
}

// Fills an array with one row of five columns per file found: name, size, date, time and
// attributes. The result is the number of files found.
void adir(CallArgs& a) {
    uint16_t name = array_name_of(a, 0);
    std::string skeleton = a.count() > 1 ? std::string(a.string_arg(1)) : std::string("*.*");
    while (!skeleton.empty() && skeleton.back() == ' ') skeleton.pop_back();
    // A skeleton of blanks counts as none and lists everything.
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
    // When nothing matches, the array is neither created nor changed and the result is 0.
    if (!found.empty()) {
        // The row count is capped at a fifth of the element limit, because every file takes five
        // elements.
        vars::variables().dimension(name, int(std::min<std::size_t>(found.size(), vars::kMaxArrayElements / 5)), 5);
        ArrayArg arr = array_of(name);
        for (int i = 0; i < arr.rows; ++i) {
            const platform::FileInfo& f = found[std::size_t(i)];
            std::tm tm{};
            std::time_t t = f.modified;
            localtime_r(&t, &tm);
            char time_text[16];
            std::snprintf(time_text, sizeof time_text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
            // Row i covers elements base + 1 to base + 5; for the third file i is 2, base is 10
            // and the elements are 11 to 15.
            int base = i * 5;
            arr.put(base + 1, Value::string(platform::upper_ascii(f.name)));
            Value size;
            size.set_number(double(f.size), 10, 0);
            arr.put(base + 2, size);
            // std::tm counts years from 1900 and months from 0, hence the two additions.
            arr.put(base + 3, Value::date(julian_day(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday)));
            arr.put(base + 4, Value::string(time_text));
            arr.put(base + 5, Value::string(attribute_text(f.attributes)));
        }
    }
    a.result().set_integer(int32_t(found.size()), 10);
}

void add_array_functions(FunctionList& fns) {
    fns.add("ALEN", [](CallArgs& a) {
        ArrayArg arr = array_arg(a, 0);
        int what = int_or(a, 1, 0);
        int n;
        switch (what) {
            case 0: n = arr.count(); break;
            case 1: n = arr.rows; break;
            // A one-dimensional array gives 0 here, which lets a program tell it from a
            // single-column array.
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
        // With one subscript the number is taken as the element itself, in arrays of two
        // dimensions as well.
        long element = row;
        if (a.count() > 2) {
            if (!arr.cols) raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
            int col = int_or(a, 2, 0);
            if (col < 1 || col > arr.cols) raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
            // In an array of 3 rows and 4 columns, row 2 and column 3 give 1 * 4 + 3 = 7. The
            // column was checked above, since too large a one would slip into the next row; too
            // large a row is caught by the total below.
            element = long(row - 1) * arr.cols + col;
        }
        if (element > arr.count()) raise_error(err::SUBSCRIPT_OUT_OF_BOUNDS);
        a.result().set_integer(int32_t(element), 10);
    });
    fns.add("ASUBSCRIPT", [](CallArgs& a) {
        ArrayArg arr = array_arg(a, 0);
        int element = int_or(a, 1, 0);
        int which = int_or(a, 2, 0);
        // A missing argument was read as 0, so this test and the next also reject a call that
        // leaves one out.
        if (element < 1 || element > arr.count()) raise_error(err::SUBSCRIPT_OUT_OF_BOUNDS);
        if (which != 1 && which != 2) raise_error(err::INVALID_FUNCTION_ARGUMENT);
        int n;
        if (!arr.cols) {
            if (which == 2) raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
            n = element;
        } else {
            // The inverse of AELEMENT: with 4 columns, element 7 gives row 6 / 4 + 1 = 2 and
            // column 6 % 4 + 1 = 3.
            n = which == 1 ? (element - 1) / arr.cols + 1 : (element - 1) % arr.cols + 1;
        }
        a.result().set_integer(n, 10);
    });
    // ACOPY(source, target [, first [, count [, target first]]]).
    fns.add("ACOPY", [](CallArgs& a) {
        if (a.count() > 5) raise_error(err::TOO_MANY_ARGUMENTS);
        ArrayArg src = array_arg(a, 0);
        uint16_t target = array_name_of(a, 1);
        // A target that is not yet an array takes the source's shape; an existing array keeps its
        // own, and the copy is cut to fit it.
        if (!vars::variables().is_array(target)) vars::variables().dimension(target, src.rows, src.cols);
        ArrayArg dst = array_of(target);
        int first = int_or(a, 2, 1);
        int count = int_or(a, 3, -1);
        int at = int_or(a, 4, 1);
        if (first < 1 || first > src.count() || at < 1 || at > dst.count()) raise_error(err::SUBSCRIPT_OUT_OF_BOUNDS);
        if (count < 0) count = src.count() - first + 1;
        // Both ends limit the copy. From element 8 of 10 into element 4 of 5, three are left in
        // the source but two places in the target, so 2 are copied.
        count = std::min({count, src.count() - first + 1, dst.count() - at + 1});
        // All values are read before any is written, so copying within one array works when the
        // ranges overlap, as from elements 1 to 3 onto 2 to 4.
        std::vector<Value> values;
        for (int i = 0; i < count; ++i) values.push_back(src.get(first + i));
        for (int i = 0; i < count; ++i) dst.put(at + i, values[std::size_t(i)]);
        a.result().set_integer(count, 10);
    });
    // ADEL(array, n [, 2]) and AINS(array, n [, 2]): an element, a row or
    // (with 2) a column; the array keeps its size, what falls off the end
    // is lost and the freed places become .F..
    for (bool insert : {false, true}) {
        // `insert` is captured by value because the stored function outlives the loop.
        fns.add(insert ? "AINS" : "ADEL", [insert](CallArgs& a) {
            if (a.count() > 3) raise_error(err::TOO_MANY_ARGUMENTS);
            ArrayArg arr = array_arg(a, 0);
            int n = int_or(a, 1, 0);
            int mode = int_or(a, 2, 1);
            if (mode != 1 && mode != 2) raise_error(err::INVALID_FUNCTION_ARGUMENT);
            if (mode == 2 && !arr.cols) raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
            // A one-dimensional array is handled as rows of a single column, so the same steps
            // serve both shapes.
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
                // Runs from the end backwards, so a line is moved on before it is overwritten. For
                // n = 2 of 4 lines, the third goes to the fourth, the second to the third, and the
                // second is then emptied.
                for (int line = lines - 1; line >= n; --line)
                    for (int k = 0; k < len; ++k) arr.put(element(line, k), arr.get(element(line - 1, k)));
                for (int k = 0; k < len; ++k) arr.put(element(n - 1, k), empty);
            } else {
                // Runs forwards for the same reason: the line being overwritten has already been
                // moved up or is the one deleted.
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
        // A memo argument is replaced by its text once, ahead of the loop, so that it compares as
        // a string.
        if (x.type() == Type::M) x = Value::string(a.string_arg(1));
        int first = int_or(a, 2, 1);
        if (first < 1 || first > arr.count()) raise_error(err::SUBSCRIPT_OUT_OF_BOUNDS);
        int count = int_or(a, 3, -1);
        // First element 3 and count 4 give last = 6. A count of 0 gives last = first - 1, so
        // nothing is searched and the result is 0.
        int last = count < 0 ? arr.count() : std::min(arr.count(), first + count - 1);
        int hit = 0;
        // `hit` also ends the loop, so the first match wins. It is numbered from the start of the
        // array, not from `first`.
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
        // With 4 columns and first = 6, row0 is 1 and key is 1: sorting starts at the second row
        // and goes by the second column. A vector has one column, so key is 0.
        int row0 = (first - 1) / cols, key = (first - 1) % cols;
        int rows_total = arr.cols ? arr.rows : arr.count();
        // The count is in rows for a two-dimensional array, and is cut to the rows that remain.
        int rows = count < 0 ? rows_total - row0 : std::min(count, rows_total - row0);
        std::vector<std::vector<Value>> table(std::size_t(std::max(rows, 0)));
        // Whole rows are copied out, so all columns move together with their key.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) table[std::size_t(r)].push_back(arr.get((row0 + r) * cols + c + 1));
        // Equal keys keep their order in both directions, because descending order tests for
        // greater and does not reverse the result. The test must stay strict, as std::stable_sort
        // requires.
        std::stable_sort(table.begin(), table.end(), [&](const auto& x, const auto& y) {
            int c = sort_compare(x[std::size_t(key)], y[std::size_t(key)]);
            return descending ? c > 0 : c < 0;
        });
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) arr.put((row0 + r) * cols + c + 1, table[std::size_t(r)][std::size_t(c)]);
        a.result().set_integer(1, 10);
    });
    fns.add("ADIR", adir);
}

// ---------------------------------------------------------------------------
// SYS(n)

std::string unique_file_name() {
    // The counter moves on with each attempt, so calls within the same hundredth of a second start
    // from different numbers.
    static uint32_t counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        uint32_t n = (uint32_t(platform::seconds() * 100) + counter++ * 7919u) % 100000000u;
        char name[16];
        std::snprintf(name, sizeof name, "%08u", n);
        // The number is passed over if a file or directory with that name and any extension is
        // found, hidden ones included.
        platform::FileFinder f;
        if (!f.first(std::string(name) + ".*", platform::kAttrDirectory | platform::kAttrHidden)) return name;
    }
    return "00000000";
}

std::string unique_name() {
    static uint64_t last = 0;
    uint64_t now = uint64_t(today()) * 86400000ull + uint64_t(platform::seconds() * 1000);
    // When the clock has not moved on or has gone back, the last value plus one is used, so the
    // number keeps rising while the program runs.
    if (now <= last) now = last + 1;
    last = now;
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string s(9, '0');
    // Writes the low nine base 36 digits from the right; 37, for example, would end in "11". `now`
    // is used up here, which is why `last` was saved before.
    for (int i = 8; i >= 0; --i, now /= 36) s[std::size_t(i)] = digits[now % 36];
    return "_" + s;
}

std::string current_directory_text() {
    std::string dir = platform::current_directory();
    // The drive is cut off first, then a closing backslash: "C:\DATA\" becomes "\DATA". The root
    // "C:\" stays "\" because of the length test, and a bare "C:" ends up as "\" as well.
    if (dir.size() >= 2 && dir[1] == ':') dir.erase(0, 2);
    if (dir.size() > 1 && dir.back() == '\\') dir.pop_back();
    if (dir.empty()) dir = "\\";
    return platform::upper_ascii(dir);
}

std::string executing_program(int level) {
    const interp::Frame* f = program_frame(level);
    if (!f) return {};
    std::string file = platform::upper_ascii(platform::full_dos_name(f->program->object));
    // Procedure 0 gives the file name alone; any other is shown as "PROCEDURE", its name and the
    // file.
    if (f->procedure == 0) return file;
    return "PROCEDURE " + platform::upper_ascii(procedure_name(*f)) + " " + file;
}

void sys(CallArgs& a) {
    int code = a.int_arg(0, 0, 100000, err::INVALID_FUNCTION_ARGUMENT);
    auto text = [&](const std::string& s) { a.set_string(s); };
    switch (code) {
        case 1: return text(std::to_string(today()));
        case 2: return text(std::to_string(int(platform::seconds())));
        case 3: return text(unique_file_name());
        case 5: return text(platform::current_drive_name());
        case 6: {
            // Colons and blanks at the end are dropped, so "lpt1:" is given as "LPT1".
            std::string d = platform::upper_ascii(settings().printer_device);
            while (!d.empty() && (d.back() == ':' || d.back() == ' ')) d.pop_back();
            return text(d);
        }
        case 7: return text("");
        // Without a level the -1 makes program_frame search for the innermost program.
        case 16: return text(executing_program(a.count() > 1 ? a.int_arg(1, 0, 255, err::INVALID_FUNCTION_ARGUMENT) : -1));
        case 2001: {
            if (a.count() < 2) raise_error(err::TOO_FEW_ARGUMENTS);
            std::string k(a.string_arg(1));
            // Only the presence of a third argument matters; its value is not read.
            a.result() = set_function(k, a.count() > 2);
            return;
        }
        case 2003: return text(current_directory_text());
        case 2015: return text(unique_name());
        case 2020: {
            int64_t total = platform::disk_total_space(platform::current_drive_name());
            // A negative size is reported as 0.
            return text(std::to_string(total < 0 ? 0 : total));
        }
        default: raise_error(err::FEATURE_NOT_AVAILABLE);
    }
}

}  // namespace

bool insert_mode() { return g_insert; }
void set_insert_mode(bool on) { g_insert = on; }

// Empty until a function is assigned through the returned reference; PROW gives 0 until then.
std::function<int()>& printer_row_hook() {
    static std::function<int()> hook;
    return hook;
}

// Twelve keys under each of the four entries of the modifier table in function_key_label_of; the
// two must be changed together.
int function_key_count() { return 48; }

std::string function_key_label_of(int n) {
    if (n < 0 || n >= function_key_count()) return {};
    static const KeyCode modifiers[] = {0, kShift, kCtrl, kAlt};
    // Labels are numbered from 0 to 47. For n = 14, 14 % 12 + 1 = 3 and 14 / 12 = 1, so it is F3
    // with Shift.
    return platform::key_label_text(function_key(n % 12 + 1, modifiers[n / 12]));
}

// The source text is looked up when asked for, not when the error strikes, and is empty if no
// failing line is held.
std::string failing_line_source() {
    const FailingLine& fl = failing_line();
    if (!fl.program) return {};
    return prog::source_line(*fl.program, fl.procedure, fl.offset).text;
}

namespace {

FunctionList state_functions() {
    FunctionList fns;
    // --- program state ---------------------------------------------------
    fns.add("PROGRAM", [](CallArgs& a) {
        if (a.count() > 1) raise_error(err::TOO_MANY_ARGUMENTS);
        int level = -1;
        if (a.count() > 0) {
            level = a.int_arg(0, -1, 255, err::INVALID_FUNCTION_ARGUMENT);
            // An explicit -1 asks for the current level number. It must be answered here, because
            // program_frame takes -1 to mean the innermost program.
            if (level == -1) {
                a.result().set_integer(interp::interpreter().level(), 10);
                return;
            }
        }
        const interp::Frame* f = program_frame(level);
        a.set_string(f ? platform::upper_ascii(procedure_name(*f)) : std::string());
    });
    fns.add("LINENO", [](CallArgs& a) {
        if (a.count() > 1) raise_error(err::TOO_MANY_ARGUMENTS);
        // A nonzero argument asks for the line counted within the procedure instead of the file's
        // line number. With no program running the result stays 0.
        bool in_procedure = a.count() > 0 && a.int_arg(0, INT32_MIN / 2, INT32_MAX / 2, err::INVALID_FUNCTION_ARGUMENT) != 0;
        int n = 0;
        if (const interp::Frame* f = program_frame()) {
            prog::SourceLine s = prog::source_line(*f->program, f->procedure, line_offset(*f));
            n = in_procedure ? s.in_procedure : s.number;
        }
        a.result().set_integer(n, 10);
    });
    fns.add("PARAMETERS", [](CallArgs& a) { a.result().set_integer(parameters_of_current(), 10); });

    // --- keyboard ----------------------------------------------------------
    fns.add("INKEY", [](CallArgs& a) {
        if (a.count() > 2) raise_error(err::TOO_MANY_ARGUMENTS);
        int64_t ticks = 0;
        bool mouse = false;
        if (a.count() > 0) {
            double s = a.number_arg(0);
            // Turns the argument into next_key's terms, where 0 and negative change places:
            // INKEY() and INKEY(-1) poll with 0 ticks, INKEY(0) becomes -1 and waits without
            // limit, and a positive time is rounded up to at least one tick.
            ticks = s == 0 ? -1 : s < 0 ? 0 : seconds_to_ticks(s);
        }
        if (a.count() > 1)
            for (char c : std::string(a.string_arg(1)))
                if (c == 'M' || c == 'm') mouse = true;
        a.result().set_integer(next_key(ticks, mouse), 10);
    });
    fns.add("LASTKEY", [](CallArgs& a) {
        a.result().set_integer(plain_code(platform::input().last_key()), 10);
    });
    // CHRSAW([seconds]): a key is waiting; it stays in the type-ahead.
    fns.add("CHRSAW", [](CallArgs& a) {
        if (a.count() > 1) raise_error(err::TOO_MANY_ARGUMENTS);
        auto& in = platform::input();
        bool waiting = in.peek_key() != kKeyNone;
        if (!waiting && a.count() > 0) {
            double s = a.number_arg(0);
            if (s > 0) {
                // Waiting takes the key out of the input, so it is pushed back below for the next
                // reader. Unlike INKEY, an argument of 0 does not wait at all.
                KeyCode k = in.wait_key(seconds_to_ticks(s));
                if (k != kKeyNone) {
                    waiting = true;
                    in.push_key(k);
                }
            }
        }
        a.result().set_logical(waiting);
    });
    fns.add("INSMODE", [](CallArgs& a) { flag_function(a, g_insert); });
    fns.add("CAPSLOCK", [](CallArgs& a) { flag_function(a, g_capslock); });
    fns.add("NUMLOCK", [](CallArgs& a) { flag_function(a, g_numlock); });
    fns.add("FKMAX", [](CallArgs& a) { a.result().set_integer(function_key_count(), 10); });
    fns.add("FKLABEL", [](CallArgs& a) {
        a.set_string(function_key_label_of(a.int_arg(0, INT32_MIN / 2, INT32_MAX / 2, err::INVALID_FUNCTION_ARGUMENT)));
    });

    // --- printer positions (ROW and COL are the window module's) ---------
    fns.add("PROW", [](CallArgs& a) {
        auto& hook = printer_row_hook();
        a.result().set_integer(hook ? hook() : 0, 10);
    });
    fns.add("PCOL", [](CallArgs& a) {
        // Without a printer stream there is no column to ask for, and the result is 0.
        listings::OutputSink* printer = listings::output_sink(listings::Stream::Printer);
        a.result().set_integer(printer ? printer->column() : 0, 10);
    });

    add_array_functions(fns);
    fns.add("SYS", sys);
    return fns;
}

}  // namespace

const Module& state_functions_module() {
    // Built once, on the first call, and shared afterwards; the function list is therefore made a
    // single time.
    static const Module m = [] {
        Module m;
        m.name = "state functions";
        m.functions = state_functions();
        // Runs at each start of the language, not when the module is built, because the handlers
        // it wraps must already be in place.
        m.start = install_call_counting;
        // The failing line is noted while the error is being reported,
        // before an ON ERROR routine runs.
        m.after_error = note_failing_line;
        return m;
    }();
    return m;
}

void install_state_functions() { install_module(state_functions_module()); }

}  // namespace tarnic::expr
