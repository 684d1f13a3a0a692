/*
 * Carries out COUNT, SUM, AVERAGE and CALCULATE over the records of a scope in the current table.
 * An Aggregate turns the compiled clauses into items, checks the targets, gathers running sums or
 * extremes record by record, and only then turns them into values to store and show. Records come
 * either from a direct pass over the table's bytes, when the scope and items allow it, or from the
 * general record loop. Plain numeric fields are summed in units of their last decimal place and
 * scaled back at the end. COUNT has a handler of its own, with a similar shortcut.
 */
#include "tables/aggregates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "expr/evaluator.h"
#include "expr/lister.h"
#include "expr/opcodes.h"
#include "expr/value_display.h"
#include "language/clauses.h"
#include "language/errors.h"
#include "language/module.h"
#include "language/variables.h"
#include "language/verbs.h"
#include "listings/output.h"
#include "platform/bytes.h"
#include "startup/resources.h"
#include "startup/settings.h"
#include "tables/file_layer.h"
#include "tables/memo.h"
#include "tables/record_counter.h"
#include "tables/record_loop.h"
#include "tables/table_file.h"
#include "tables/work_area.h"

namespace tarnic::tables {

namespace {

using expr::Type;
using expr::Value;

constexpr MessageId kMsgRecords = msg_id(27, 60);          // "records"
constexpr MessageId kMsgRecordsSummed = msg_id(27, 61);    // "records summed."
constexpr MessageId kMsgRecordsAveraged = msg_id(27, 62);  // "records averaged."

// Positions of the templates of SUM, AVERAGE and CALCULATE, and of COUNT.
enum : std::size_t { kScope = 1, kFor = 2, kWhile = 3, kToArray = 4, kToNames = 5, kItems = 6 };
// COUNT has no array clause, so its list of names sits at the position that the other templates
// use for the array.
constexpr std::size_t kCountToNames = 4;

// The constructor of Aggregate checks the number of items against the first two limits; Targets
// checks the number of names against the third.
constexpr std::size_t kMaxExpressions = 255;
constexpr std::size_t kMaxFunctions = 64;
constexpr std::size_t kMaxTargets = 32;

// The index is the exponent, so kPowers[2] is 100; scaling by the table avoids calling pow for
// each field read.
constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10,
                              1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};

// The number in a numeric field's bytes counted in units of its last
// decimal place (12.50 in a field of 2 decimals is 1250); false for an
// overflow mark, which adds nothing to a total.
inline bool field_units(const uint8_t* p, int length, int decimals, double& out) {
    // Leading blanks are skipped, and a field of nothing but blanks gives 0 and true, so it takes
    // part as a zero.
    int i = 0;
    while (i < length && p[i] == ' ') ++i;
    if (i < length && p[i] == '*') return false;
    bool negative = false;
    if (i < length && (p[i] == '-' || p[i] == '+')) negative = p[i++] == '-';
    while (i < length && p[i] == ' ') ++i;
    uint64_t m = 0;
    // digits counts every digit, leading zeros too, while after counts those behind the point.
    int digits = 0, after = 0;
    bool point = false;
    // Below zero means not in use. Up to 18 digits gather exactly in m; from the 19th on, the
    // value goes on in this double, which can round.
    double wide = -1;  // the mantissa once it has more digits than 64 bits hold
    for (; i < length; ++i) {
        const uint8_t c = p[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        // The subtraction is unsigned, so characters below '0' wrap to large numbers and one test
        // stops at anything that is not a digit, a second point included.
        const unsigned d = unsigned(c) - '0';
        if (d > 9) break;
        if (point) ++after;
        if (++digits < 19) m = m * 10 + d;
        else wide = (wide < 0 ? double(m) : wide) * 10 + d;
    }
    double v = wide < 0 ? double(m) : wide;
    // Brings the digits found to the field's declared decimals: "7.5" in a field of 2 decimals
    // gives 75 with one digit after the point, so it is multiplied by 10 to make 750.
    if (after < decimals) v *= kPowers[decimals - after];
    else if (after > decimals) v /= kPowers[after - decimals];
    out = negative ? -v : v;
    return true;
}

// One item: an expression of SUM or AVERAGE, or a function of CALCULATE.
struct Item {
    uint8_t op = kCalcSum;
    // The argument codes point into the compiled line and are not copied, so the line must outlive
    // the item.
    const uint8_t* code[3] = {};
    std::size_t length[3] = {};
    int args = 0;
    // A plain numeric field of the area, read in place in units of its last
    // decimal place (unit is what one is worth).
    int field = -1;
    // Offset of the field within the record, used with either the area's record buffer or the raw
    // bytes of the file.
    uint16_t offset = 0;
    uint8_t field_length = 0, field_decimals = 0;
    // The number the totals are divided by to leave field units: 100 for a field of 2 decimals,
    // and 1 for an item whose expression is evaluated.
    double unit = 1;
    char type = 'N';       // of the argument at the start: N (integers too), C, D, L
    bool integer = false;  // the argument is an integer expression
    int width = 0;         // shown in
    int decimals = 0;      // of the result
    // The plain sum, or for NPV the discounted one; squares serves VAR and STD.
    double sum = 0, squares = 0;
    Value extreme;
    // False until the first record of the scope; this flag, not the content of extreme, tells
    // whether there is a result.
    bool has_extreme = false;
    std::string heading;
};

// Groups types that may be compared with each other. Integers count as numbers and memos as text,
// so an argument may change between those types from record to record without a mismatch.
char kind_of(const Value& v) {
    switch (v.type()) {
        case Type::N: case Type::I: return 'N';
        case Type::C: case Type::H: case Type::M: return 'C';
        case Type::D: return 'D';
        case Type::L: return 'L';
        default: return '?';
    }
}

std::string plain_display(const Value& v) {
    // An installed formatter takes precedence; the default serves when there is none.
    const auto& f = expr::value_formatter();
    return f.plain ? f.plain(v) : expr::default_plain_display(v);
}

const Value& evaluate(const uint8_t* code, std::size_t length) {
    return expr::evaluator().evaluate_kept(code, length);
}

std::string listed(const uint8_t* code, std::size_t length) {
    std::size_t pos = 0;
    return expr::list_expression(code, length, pos).text;
}

// A bare name or field number of the area's table that is a numeric field:
// the item reads it in place.
void take_plain_field(Item& it, int area_number) {
    // The code of a lone field is 5 bytes long, with the opcode in its second byte. A name follows
    // as a 16-bit number; a field number comes after an area byte, which must be 0 or this area.
    // Anything longer is a real expression and stays with the evaluator.
    const uint8_t* c = it.code[0];
    const TableDescriptor& t = table_of(area(area_number));
    int f = 0;
    if (it.length[0] == 5 && c[1] == expr::kXName) f = t.field_number(platform::get16(c + 2));
    else if (it.length[0] == 5 && c[1] == expr::kXFieldNumber && (c[2] == 0 || c[2] == area_number)) f = c[3];
    // Leaving here keeps field at -1, which sends the item through the evaluator.
    if (f < 1 || f > t.field_count) return;
    const FieldEntry& e = t.fields[std::size_t(f - 1)];
    if (e.type != 'N' && e.type != 'F') return;
    // Field numbers in the code start at 1, the table's entries at 0.
    it.field = f - 1;
    it.offset = e.offset;
    it.field_length = e.length;
    // The cap keeps the scale within the table of powers.
    it.field_decimals = std::min<uint8_t>(e.decimals, 18);
    it.unit = kPowers[it.field_decimals];
}

// The compiled list of names of a TO clause ("A,B,C").
std::vector<uint16_t> target_names(std::string_view text) {
    std::vector<uint16_t> names;
    std::size_t pos = 0;
    // The comparison includes the end of the text, so an empty text or one after a last comma
    // still gets a pass; its blank piece is dropped below. "A,,B" gives two names.
    while (pos <= text.size()) {
        std::size_t comma = text.find(',', pos);
        const std::string n =
            platform::trim(text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
        if (!n.empty()) names.push_back(vars::names().intern(n));
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    return names;
}

// Where the results go: variables in item order, or the elements of a
// one-dimensional array from the first.
class Targets {
public:
    // Finds faults in the TO clause before any record is read: the array must already exist and
    // have one dimension, names and array exclude each other, and there must be exactly one name
    // for each item.
    Targets(const ClauseReader& r, std::size_t to_array, std::size_t to_names, std::size_t items) {
        if (to_array != SIZE_MAX && r.has(to_array)) {
            array_ = vars::names().intern(read_text(r.clause(to_array) + 1));
            int slot = vars::variables().array_slot(array_);
            if (slot < 0) raise_error(err::VARIABLE_NOT_FOUND);
            // A column count of 0 marks a one-dimensional array.
            if (vars::variables().slot(slot)->cols() != 0) raise_error(err::BAD_ARRAY_DIMENSIONS);
            has_array_ = true;
        }
        if (r.has(to_names)) {
            if (has_array_) raise_error(err::SYNTAX_ERROR);
            names_ = target_names(r.text(to_names));
            if (names_.size() != items || names_.size() > kMaxTargets) raise_error(err::SYNTAX_ERROR);
        }
    }
    void store(const std::vector<Value>& results) const {
        auto& V = vars::variables();
        for (std::size_t i = 0; i < names_.size(); ++i) V.assign(names_[i], results[i]);
        if (!has_array_) return;
        // The slot is looked up again, because expressions have been evaluated over the whole
        // scope since the constructor found it.
        const int slot = V.array_slot(array_);
        if (slot < 0) raise_error(err::VARIABLE_NOT_FOUND);
        const std::size_t count = V.slot(slot)->count();
        // The shorter of the two sets the limit: five results into an array of three fill its
        // three elements, while two results leave the third element as it was.
        for (std::size_t i = 0; i < results.size() && i < count; ++i) {
            // Array subscripts start at 1.
            const int idx[2] = {int(i + 1), 0};
            V.store_element(slot, idx, 1, results[i]);
        }
    }

private:
    std::vector<uint16_t> names_;
    uint16_t array_ = 0;
    bool has_array_ = false;
};

// The result line of the items under their heading, each right-aligned in
// its width, separated by one blank.
void show(const std::vector<Item>& items, const std::vector<std::string>& texts) {
    // Relies on result() having run for each item, since that widens the columns to fit the text
    // and, with headings on, the heading.
    std::string line;
    if (settings().headings) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i) line += ' ';
            line += items[i].heading;
            // Taking the smaller of the two sizes keeps the unsigned subtraction from wrapping
            // when the heading is wider than the column.
            line.append(std::size_t(items[i].width) - std::min(items[i].heading.size(), std::size_t(items[i].width)), ' ');
        }
        listings::output_new_line();
        listings::output_write(line);
        line.clear();
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) line += ' ';
        // The blanks go in front of the text: "12.50" in a width of 8 gets three.
        line.append(std::size_t(items[i].width) - std::min(texts[i].size(), std::size_t(items[i].width)), ' ');
        line += texts[i];
    }
    listings::output_new_line();
    listings::output_write(line);
}

class Aggregate {
public:
    // Keeps a reference to the reader, which must therefore live as long as this object. The area
    // number is fixed here and used for the whole run.
    Aggregate(const ClauseReader& r, uint8_t verb) : r_(r), verb_(verb) {
        area_ = current_area();
        current_table_area();
        if (verb == verb::CALCULATE) functions();
        else expressions();
        if (items_.size() > (verb == verb::CALCULATE ? kMaxFunctions : kMaxExpressions))
            raise_error(err::SYNTAX_ERROR);
    }

    void run() {
        // Comes first, so that a bad TO clause raises its error before the counter is shown or the
        // area moves.
        Targets targets(r_, kToArray, kToNames, items_.size());
        RecordCounter& counter = record_counter();
        counter.show(message_text(verb_ == verb::SUM       ? kMsgRecordsSummed
                                  : verb_ == verb::AVERAGE ? kMsgRecordsAveraged
                                                           : kMsgRecords));
        // When fast() returns false it has read no record and added nothing, so the general loop
        // starts from clean sums.
        if (!fast()) {
            RecordLoop loop(area_, ScopeClauses::read(r_, int(kScope), int(kFor), int(kWhile)));
            for (bool more = loop.scope_begin(ScopeDefault::All); more; more = loop.scope_next()) {
                add_record();
                counter.tick();
            }
        }
        counter.finish();
        std::vector<Value> results;
        std::vector<std::string> texts;
        // All results are worked out before any is stored, so storing one cannot affect the next.
        for (Item& it : items_) {
            results.push_back(result(it));
            texts.push_back(plain_display(results.back()));
        }
        targets.store(results);
        if (settings().talk) show(items_, texts);
    }

private:
    // SUM and AVERAGE: the expressions of the list, or every numeric field.
    void expressions() {
        // Both verbs gather the same sums; the operation matters only for the column width and the
        // final result.
        const uint8_t op = verb_ == verb::AVERAGE ? kCalcAvg : kCalcSum;
        if (r_.has(kItems)) {
            const uint8_t* end = r_.clause(kItems) + r_.length(kItems);
            for (const uint8_t* e : r_.expressions(kItems)) {
                Item it;
                it.op = op;
                it.args = 1;
                it.code[0] = e;
                // Each length is measured against the end of the clause, since the list gives only
                // the starting points.
                it.length[0] = expression_code_length(e, end);
                it.heading = listed(e, it.length[0]);
                start(it);
                items_.push_back(std::move(it));
            }
            return;
        }
        const TableDescriptor& t = table_of(area(area_));
        for (int i = 0; i < t.field_count; ++i) {
            const FieldEntry& f = t.fields[std::size_t(i)];
            if (f.type != 'N' && f.type != 'F') continue;
            // With the FIELDS setting on, fields whose lowest flag bit is set are left out.
            if (settings().fields && (f.flags & 1)) continue;
            Item it;
            it.op = op;
            it.args = 1;
            it.field = i;
            it.offset = f.offset;
            it.field_length = f.length;
            it.field_decimals = std::min<uint8_t>(f.decimals, 18);
            it.unit = kPowers[it.field_decimals];
            it.heading = vars::names().text(uint16_t(f.name));
            // A sum gets three more places than its field, so a field of 8 is shown in 11; an
            // average starts with the field's own width.
            it.width = f.length + (op == kCalcSum ? 3 : 0);
            it.decimals = settings().compatible ? settings().decimals : f.decimals;
            items_.push_back(std::move(it));
        }
        // With no list given, a table that offers no numeric field is an error, not an empty
        // result.
        if (items_.empty()) raise_error(err::VARIABLE_NOT_FOUND);
    }

    // An expression of SUM or AVERAGE, evaluated once for its width.
    void start(Item& it) {
        // Evaluated on the record the area stands on before the scope begins. Its width and
        // decimals set the starting format for the result, whatever later records yield.
        const Value& v = evaluate(it.code[0], it.length[0]);
        if (!v.is_numeric()) raise_error(err::NOT_NUMERIC_EXPRESSION);
        it.width = v.width() + (it.op == kCalcSum ? 3 : 0);
        it.decimals = settings().compatible ? settings().decimals : v.decimals();
        take_plain_field(it, area_);
    }

    // CALCULATE: each function with its arguments evaluated once.
    void functions() {
        const uint8_t* p = r_.clause(kItems);
        const uint8_t* end = p + r_.length(kItems);
        // Each function is a leader byte, its operation, its number of arguments and then their
        // codes one after another, with an optional 0x07 byte behind.
        while (p < end && *p == kCalcLeader) {
            Item it;
            it.op = p[1];
            it.args = p[2];
            p += 3;
            std::string args;
            for (int k = 0; k < it.args && k < 3; ++k) {
                it.code[k] = p;
                it.length[k] = expression_code_length(p, end);
                // A length of 0 would leave p where it is, so it is refused as a syntax error.
                if (!it.length[k]) raise_error(err::SYNTAX_ERROR);
                if (k) args += ',';
                args += listed(p, it.length[k]);
                p += it.length[k];
            }
            static constexpr const char* kNames[] = {"AVG", "CNT", "MAX", "MIN", "NPV", "STD", "SUM", "VAR"};
            // Must come before the heading is built, because the operation is the index into
            // kNames; the names have to stay in the order of the operation codes.
            if (it.op > kCalcVar) raise_error(err::SYNTAX_ERROR);
            it.heading = std::string(kNames[it.op]) + "(" + args + ")";
            start_function(it);
            items_.push_back(std::move(it));
            if (p < end && *p == 0x07) ++p;
        }
    }

    void start_function(Item& it) {
        const int decimals = settings().decimals;
        // Returns before the arguments are looked at, as counting needs none and values[0] below
        // expects at least one.
        if (it.op == kCalcCnt) {
            it.width = 10;
            return;
        }
        std::vector<Value> values;
        // The values are copied into the vector, so that evaluating a later argument does not
        // disturb an earlier one.
        for (int k = 0; k < it.args; ++k) values.push_back(evaluate(it.code[k], it.length[k]));
        const Value& v = values[0];
        if (it.op == kCalcMax || it.op == kCalcMin) {
            it.type = kind_of(v);
            if (it.type == '?') raise_error(err::DATA_TYPE_MISMATCH);
            it.width = int(plain_display(v.type() == Type::M ? Value::string(memo_text(v)) : v).size());
            it.decimals = v.decimals();
            // Only a starting value: has_extreme stays false, so the first record of the scope
            // replaces it even when it is less extreme.
            it.extreme = v.type() == Type::M ? Value::string(memo_text(v)) : v;
            return;
        }
        for (const Value& a : values)
            if (!a.is_numeric()) raise_error(err::NOT_NUMERIC_EXPRESSION);
        if (it.op == kCalcNpv) {
            const Value& flow = values[1];
            it.width = flow.width() + 3;
            it.decimals = std::max(flow.decimals(), decimals);
            // The optional third argument is the opening amount; it enters the sum undiscounted,
            // before any record.
            if (it.args > 2) it.sum = values[2].as_double();
            return;
        }
        it.integer = v.type() == Type::I;
        it.width = v.width() + 3;
        // A sum keeps its argument's decimals, while AVG, STD and VAR show at least as many as the
        // DECIMALS setting; the compatible setting overrides both.
        it.decimals = it.op == kCalcSum ? v.decimals() : std::max(v.decimals(), decimals);
        if (settings().compatible) it.decimals = decimals;
        if (it.op != kCalcNpv) take_plain_field(it, area_);
    }

    double number(const Item& it, int k) const {
        const Value& v = evaluate(it.code[k], it.length[k]);
        // Checked again on each call, because the check at the start saw the value of one record
        // only.
        if (!v.is_numeric()) raise_error(err::NOT_NUMERIC_EXPRESSION);
        return v.as_double();
    }

    // One record of the scope.
    void add_record() {
        const WorkArea& a = area(area_);
        // Raised before the items are handled, so NPV discounts the first record by one whole
        // period.
        ++n_;
        for (Item& it : items_) {
            switch (it.op) {
                case kCalcCnt: break;
                case kCalcMax:
                case kCalcMin: extreme(it); break;
                case kCalcNpv: {
                    const double rate = number(it, 0);
                    const double flow = number(it, 1);
                    // At a rate of 0.10, a flow of 110 in the first record adds 110 / 1.1 = 100,
                    // and 121 in the second adds 121 / 1.21 = 100.
                    it.sum += flow * std::pow(1.0 / (1.0 + rate), double(n_));
                    break;
                }
                default: {
                    double x;
                    if (it.field >= 0) {
                        // An overflow mark adds nothing, yet the record is already counted: 10, an
                        // overflow and 20 average 30 / 3 = 10.
                        if (!field_units(a.record + it.offset, it.field_length, it.field_decimals, x)) break;
                    } else {
                        x = number(it, 0);
                    }
                    it.sum += x;
                    it.squares += x * x;
                }
            }
        }
    }

    void extreme(Item& it) {
        const Value& got = evaluate(it.code[0], it.length[0]);
        // The kind was settled at the start; a value of another kind could not be compared with
        // the extreme held.
        if (kind_of(got) != it.type) raise_error(err::DATA_TYPE_MISMATCH);
        Value text;
        const Value* v = &got;
        if (got.type() == Type::M) {
            // A memo is compared by its text, held in a local so that v can point to it for the
            // rest of the method.
            text = Value::string(memo_text(got));
            v = &text;
        }
        if (!it.has_extreme) {
            it.extreme = *v;
            it.has_extreme = true;
            return;
        }
        int c = 0;
        switch (it.type) {
            // c becomes -1, 0 or 1: when the value is not smaller, the second comparison supplies
            // 0 or 1.
            case 'N': c = v->as_double() < it.extreme.as_double() ? -1 : v->as_double() > it.extreme.as_double(); break;
            case 'C': c = v->text().compare(it.extreme.text()); break;
            case 'D': c = v->day() < it.extreme.day() ? -1 : v->day() > it.extreme.day(); break;
            // True counts as greater than false, so MAX gives true as soon as one record is true.
            default: c = int(v->truth()) - int(it.extreme.truth()); break;
        }
        // Strict comparisons, so of equal values the first one met is kept.
        if (it.op == kCalcMax ? c > 0 : c < 0) it.extreme = *v;
    }

    // Over every record of a table that nothing hides, items that are all
    // plain fields (or CNT) are read straight from the file layer's cache:
    // no record is copied into the area, no value built. The area ends at
    // end of file, as the record loop leaves it.
    bool fast() {
        // A condition, or a scope other than ALL, needs records chosen one at a time, which is the
        // record loop's work.
        if (r_.has(kFor) || r_.has(kWhile)) return false;
        if (r_.has(kScope) && r_.clause(kScope)[0] != clause::byte_of(clause::ALL)) return false;
        if (stepping(area_)) return false;
        for (const Item& it : items_) {
            if (it.op == kCalcCnt) continue;
            // MAX, MIN and NPV need built values, and an item without a field needs the evaluator;
            // one such item sends the whole command to the record loop.
            if (it.field < 0 || it.op == kCalcMax || it.op == kCalcMin || it.op == kCalcNpv) return false;
        }
        // The pass below reads the file layer and not the area's buffer, so a change still held in
        // the buffer has to be written first or the totals would miss it.
        flush_record(area_);
        const TableDescriptor& t = table_of(area(area_));
        const uint32_t count = t.record_count, length = t.record_length;
        const int dbf = t.dbf;
        RecordCounter& counter = record_counter();
        // Used only when the cache cannot give a pointer to the whole record.
        std::vector<uint8_t> local(length);
        for (uint32_t r = 1; r <= count; ++r) {
            const uint32_t at = uint32_t(t.record_position(r));
            const uint8_t* p = file_point(dbf, at, length);
            if (!p) {
                if (file_read_at(dbf, at, local.data(), length) != length) break;
                p = local.data();
            }
            for (Item& it : items_) {
                double x;
                // CNT is tested first, so that its item, which has no field, does not reach the
                // parser.
                if (it.op == kCalcCnt || !field_units(p + it.offset, it.field_length, it.field_decimals, x)) continue;
                it.sum += x;
                it.squares += x * x;
            }
            counter.tick();
            // Looks for an interruption once every 4096 records, to keep its cost out of the inner
            // work.
            if ((r & 4095) == 0) poll_escape();
        }
        n_ = count;
        // One past the last record is end of file: 101 for a table of 100.
        go_record(area_, count + 1);
        area(area_).bof = false;
        return true;
    }

    // A number in the item's width and decimals, the width grown so that
    // a total is never cut to asterisks.
    Value number_result(const Item& it, double x) {
        char buf[400];
        // snprintf returns the length the full text needs. A total of 123456789012.50 needs 15
        // places, so a column of 11 grows to 15; growth stops at 40.
        int n = std::snprintf(buf, sizeof buf, "%.*f", it.decimals, x);
        int width = std::max(it.width, n);
        return Value::number(x, std::min(width, 40), it.decimals);
    }

    Value result(Item& it) {
        const double n = double(n_);
        // Turns units back into the field's value: 12.50 and 0.75 were added as 1250 + 75 = 1325,
        // and 1325 / 100 is 13.25.
        const double sum = it.sum / it.unit;
        Value v;
        switch (it.op) {
            case kCalcCnt: v = Value::integer(int32_t(n_), 10); break;
            case kCalcMax:
            case kCalcMin:
                // When the scope held no record, the result is an empty value of the argument's
                // type: zero, blanks in the starting width, an empty date or false.
                if (it.has_extreme) v = it.extreme;
                else if (it.type == 'N') v = Value::number(0, it.width, it.decimals);
                else if (it.type == 'C') v = Value::string(std::string(std::size_t(it.width), ' '));
                else if (it.type == 'D') v = Value::date(0);
                else v = Value::logical(false);
                break;
            case kCalcSum:
                // An integer argument keeps an integer total only while it fits in 32 bits; a
                // larger one becomes an ordinary number.
                if (it.integer && std::fabs(sum) <= 2147483647.0 && verb_ == verb::CALCULATE)
                    v = Value::integer(int32_t(sum), it.width);
                else
                    v = number_result(it, sum);
                break;
            // An empty scope averages to 0 instead of dividing by zero.
            case kCalcAvg: v = number_result(it, n_ ? sum / n : 0); break;
            // The sum is used as it stands, since NPV flows are evaluated and not gathered in
            // field units.
            case kCalcNpv: v = number_result(it, it.sum); break;
            default: {  // VAR and STD: the population variance
                // The sum of squares less n times the mean squared, over n:
                // in a field's units, where the sums are whole numbers that
                // doubles hold exactly; rounding may still leave a tiny
                // negative variance.
                double variance = 0;
                // For 1.00 and 3.00 in a field of 2 decimals the sum is 400 and the squares
                // 100000: (100000 - 400 * 400 / 2) / 2 = 10000, and dividing by 100 squared gives
                // 1. The unit is squared because squares of units were added.
                if (n_) variance = std::max(0.0, (it.squares - it.sum * it.sum / n) / n) / (it.unit * it.unit);
                v = number_result(it, it.op == kCalcStd ? std::sqrt(variance) : variance);
            }
        }
        const std::string text = plain_display(v);
        // The final column width is settled here, so show() can line up headings and values.
        it.width = std::max(it.width, int(text.size()));
        if (settings().headings) it.width = std::max(it.width, int(it.heading.size()));
        return v;
    }

    const ClauseReader& r_;
    uint8_t verb_;
    int area_ = 0;
    std::vector<Item> items_;
    uint32_t n_ = 0;
};

// Serves three verbs; the one read from the line decides how the items are built and shown.
void aggregate(const uint8_t* line) {
    ClauseReader r(line);
    Aggregate a(r, r.verb());
    a.run();
}

// COUNT: the records of the scope, shown by the record counter.
void count(const uint8_t* line) {
    ClauseReader r(line);
    const int n = current_area();
    current_table_area();
    std::vector<uint16_t> names;
    if (r.has(kCountToNames)) {
        names = target_names(r.text(kCountToNames));
        // COUNT has a single result, so exactly one variable may be named.
        if (names.size() != 1) raise_error(err::SYNTAX_ERROR);
    }
    RecordCounter& counter = record_counter();
    counter.show(message_text(kMsgRecords));
    uint32_t total = 0;
    // A missing scope means ALL, as it does for the record loop below.
    const bool all = !r.has(kScope) || r.clause(kScope)[0] == clause::byte_of(clause::ALL);
    if (all && !r.has(kFor) && !r.has(kWhile) && !stepping(n)) {
        // Nothing hides a record: the count is the table's.
        total = table_of(area(n)).record_count;
        // The counter still gets one tick per record, so it ends at the same number as after a
        // real pass.
        for (uint32_t i = 0; i < total; ++i) counter.tick();
        go_record(n, total + 1);
        area(n).bof = false;
    } else {
        RecordLoop loop(n, ScopeClauses::read(r, int(kScope), int(kFor), int(kWhile)));
        for (bool more = loop.scope_begin(ScopeDefault::All); more; more = loop.scope_next()) {
            ++total;
            counter.tick();
        }
    }
    counter.finish();
    // Stored after the pass, so a condition that uses the variable sees its old value throughout.
    if (!names.empty()) vars::variables().assign(names[0], Value::integer(int32_t(total), 10));
}

}  // namespace

// Adds to the verbs already in the module, leaving the earlier entries in place.
void add_aggregates(Module& m) {
    m.verbs.push_back({verb::COUNT, count});
    m.verbs.push_back({verb::SUM, aggregate});
    m.verbs.push_back({verb::AVERAGE, aggregate});
    m.verbs.push_back({verb::CALCULATE, aggregate});
}

}  // namespace tarnic::tables
