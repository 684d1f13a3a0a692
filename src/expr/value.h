// The value record: the typed unit that expressions evaluate to.
//
// Numbers carry a display width and decimals that every operator computes
// for its result; dates are Julian day numbers held in a real (0 is the
// empty date); strings are byte strings without a terminator. The record is
// copied by value and owns its string bytes; callers reach the bytes only
// through text() and the setters, so the storage can change without
// touching them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnic::expr {

enum class Type : uint8_t {
    C = 'C',  // short string (the short result form, at most 254 bytes)
    H = 'H',  // string: the working form of every string during evaluation
    N = 'N',  // real number with width and decimals
    I = 'I',  // 32-bit integer with width
    D = 'D',  // date: Julian day number in the real, 0 for the empty date
    L = 'L',  // logical
    M = 'M',  // memo not yet read: position (real), length (integer), source
    R = 'R',  // reference to a variable, array element or field
    P = 'P',  // picture field not read: accepted by no operator
    S = 'S',  // special variable seen in type-probe mode
};

constexpr uint32_t kMaxString = 16777184;  // bytes in one string value
constexpr int kMaxShortString = 254;        // bytes of a type C value
constexpr int kMaxWidth = 40;
constexpr int kMaxDecimals = 18;
constexpr int32_t kLastDay = 5373484;       // 31 December 9999

// The decimals and the width of a sum or difference of two numbers, an
// integer counting as a number with no decimals.
constexpr int sum_decimals(int d1, int d2) {
    int d = d1 > d2 ? d1 : d2;
    return d > kMaxDecimals ? kMaxDecimals : d;
}
constexpr int sum_width(int w1, int d1, int w2, int d2) {
    int whole = w1 - d1 > w2 - d2 ? w1 - d1 : w2 - d2;
    int w = whole + (d1 > d2 ? d1 : d2) + 1;
    return w > kMaxWidth ? kMaxWidth : w < 1 ? 1 : w;
}

// The target of an R value.
struct Reference {
    enum Kind : uint8_t { Name, Memvar, Field, Alias, Element };
    Kind kind = Name;
    uint16_t name = 0;     // name index of the variable, array or field
    uint16_t alias = 0;    // name index of the alias (kind Alias)
    uint8_t area = 0;      // work area 1..25 (kind Field)
    uint8_t subscripts = 0;
    uint16_t sub[3] = {0, 0, 0};
};

class Value {
public:
    Value() = default;
    Value(const Value&) = default;
    Value(Value&&) noexcept = default;
    Value& operator=(Value&&) noexcept = default;
    // Most values carry no bytes: copying skips the string then.
    Value& operator=(const Value& o) {
        copy_scalars(o);
        if (!o.str_.empty() || !str_.empty()) str_ = o.str_;
        return *this;
    }

    static Value integer(int32_t v, int width = 10) {
        Value r;
        r.set_integer(v, width);
        return r;
    }
    static Value number(double v, int width, int decimals) {
        Value r;
        r.set_number(v, width, decimals);
        return r;
    }
    static Value logical(bool b) {
        Value r;
        r.set_logical(b);
        return r;
    }
    static Value date(double day) {
        Value r;
        r.set_date(day);
        return r;
    }
    static Value string(std::string_view s) {
        Value r;
        r.set_string(s);
        return r;
    }
    // `source` names the memo file the data lies in, as the tables give
    // it; the evaluator only carries it along.
    static Value memo(double position, int32_t length, int32_t source = 0) {
        Value r;
        r.type_ = Type::M;
        r.real_ = position;
        r.int_ = length;
        r.aux_ = source;
        return r;
    }
    static Value reference(const Reference& ref) {
        Value r;
        r.type_ = Type::R;
        r.ref_ = ref;
        return r;
    }

    Type type() const { return type_; }
    bool is_string() const { return type_ == Type::H || type_ == Type::C; }
    bool is_numeric() const { return type_ == Type::N || type_ == Type::I; }
    // The type programs see: C, N, D, L, M (R and P as they are).
    char visible_type() const;

    int width() const { return width_; }
    int decimals() const { return type_ == Type::N ? aux_ : 0; }
    bool truth() const { return aux_ != 0; }
    int32_t int_value() const { return int_; }
    double real() const { return real_; }
    // The value of an N or I as a double.
    double as_double() const { return type_ == Type::I ? double(int_) : real_; }
    double day() const { return real_; }
    // Memo: position in the memo file and length in bytes.
    double memo_position() const { return real_; }
    int32_t memo_length() const { return int_; }
    int32_t memo_source() const { return aux_; }
    const Reference& ref() const { return ref_; }

    std::string_view text() const { return str_; }
    uint32_t length() const { return uint32_t(str_.size()); }

    void set_integer(int32_t v, int width = 10) {
        clear_string();
        type_ = Type::I;
        int_ = v;
        width_ = width;
        aux_ = 0;
    }
    void set_number(double v, int width, int decimals) {
        clear_string();
        type_ = Type::N;
        real_ = v;
        width_ = width;
        aux_ = decimals;
    }
    void set_logical(bool b) {
        clear_string();
        type_ = Type::L;
        aux_ = b ? 1 : 0;
        width_ = 1;
    }
    void set_date(double day) {
        clear_string();
        type_ = Type::D;
        real_ = day;
        width_ = 8;
        aux_ = 0;
    }
    // Makes an H string; a string longer than kMaxString raises 903.
    void set_string(std::string_view s);
    void set_string(std::string&& s);
    // Turns an H string into the short form C (the caller checked the length).
    void make_short() { type_ = Type::C; }
    void set_type(Type t) { type_ = t; }
    void set_width(int w) { width_ = w; }
    void set_decimals(int d) { aux_ = d; }
    // Direct access to the bytes of a string being built in place.
    std::string& bytes() { return str_; }
    // Makes the value an H string of the bytes that bytes() holds (the
    // caller kept them within kMaxString).
    void adopt_bytes() {
        type_ = Type::H;
        width_ = 0;
        aux_ = 0;
    }
    // Takes o's value; o is left with this record's string storage (when
    // either holds bytes), to be written again, and no value of use.
    void take(Value& o) {
        copy_scalars(o);
        if (!o.str_.empty() || !str_.empty()) str_.swap(o.str_);
    }
    // Releases the string bytes held by the record.
    void release() {
        std::string().swap(str_);
    }

private:
    void clear_string() {
        if (!str_.empty()) str_.clear();
    }
    // Everything of o but its string bytes.
    void copy_scalars(const Value& o) {
        type_ = o.type_;
        width_ = o.width_;
        aux_ = o.aux_;
        int_ = o.int_;
        real_ = o.real_;
        ref_ = o.ref_;
    }

    Type type_ = Type::L;
    int32_t width_ = 1;
    int32_t aux_ = 0;
    int32_t int_ = 0;
    double real_ = 0;
    Reference ref_;
    std::string str_;
};

}  // namespace tarnic::expr
