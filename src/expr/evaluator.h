// The expression evaluator: a stack machine over expression code.
//
// Evaluation starts at the current top of the one evaluator stack of 50
// value records, so an expression evaluated from within a user-defined
// function called from an expression shares the stack with its caller.
// Every push is checked: a full stack raises "Insufficient stack space."
// (308), as does a user-defined function call with fewer than 24 free
// records.
//
// Names are resolved through a NameResolver: memory variables, fields of
// the work areas, arrays and user-defined functions plug in there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "expr/function_codes.h"
#include "expr/opcodes.h"
#include "expr/value.h"

namespace tarnic::expr {

constexpr int kStackSize = 50;
constexpr int kUdfReserve = 24;
constexpr std::size_t kLargeString = 2048;

// Evaluation flags.
enum EvalFlags : unsigned {
    kEvalDeferErrors = 0x01,   // remember the first error, do not raise it
    kEvalKeepIntegers = 0x04,  // the short result keeps I as I
    kEvalReferenceUnknown = 0x08,  // unknown array-or-function name: a reference
    kEvalTypeProbe = 0x10,     // TYPE(): special variables give type S
    kEvalSqlCompare = 0x20,    // string comparison follows SET ANSI
};

// The ranks of the layers of name resolution: a layer of a higher rank is
// asked first, so the fields of the selected work area hide memory
// variables of the same name.
constexpr int kFieldLayer = 200;
constexpr int kMemoryVariableLayer = 100;

// What the evaluator asks of the rest of the system. Resolvers form an
// ordered list of layers (add_name_resolver); the evaluator asks the top
// one. Every member's default passes the question to the layer below, and
// at the bottom gives what a missing name gets (mostly an error).
class NameResolver {
public:
    virtual ~NameResolver() = default;

    // Compile time: the name index of `name` (upper case, at most 10
    // characters), entering it in the name table; and back.
    virtual uint16_t name_index(std::string_view name);
    virtual std::string name_text(uint16_t index);

    // 0xF7: a field of the selected work area, else a visible memory
    // variable (an array without subscript gives its first element), else
    // "Variable not found." (129).
    virtual void fetch(uint16_t name, Value& out, unsigned flags);
    // 0xF5 with the byte 13: memory variables only.
    virtual void fetch_memvar(uint16_t name, Value& out, unsigned flags);
    // 0xF5: a field of work area 1..10.
    virtual void fetch_area_field(int area, uint16_t name, Value& out);
    // 0xF4: a field of the work area named by an alias ("ALIAS not
    // found." (137) for an unknown alias).
    virtual void fetch_alias_field(uint16_t alias, uint16_t name, Value& out);
    // 0xEF: field `field` of work area `area`.
    virtual void fetch_field_number(int area, int field, Value& out);
    // 0xED and 0xEC.
    virtual void fetch_system_variable(int index, Value& out);
    virtual void fetch_system_integer(int index, Value& out);

    // 0xF6: the name is an array, a user-defined function, or unknown.
    enum class Callable { Unknown, Array, Function };
    virtual Callable callable(uint16_t name);
    // An array element; subscripts are the values (references already read).
    virtual void array_element(uint16_t name, const Value* subscripts, int count, Value& out);
    // The two questions at once: the element when `name` is an array
    // (true), else false with nothing done. The default asks this layer's
    // callable() and array_element(); a layer overrides it with one look.
    virtual bool read_array_element(uint16_t name, const Value* subscripts, int count, Value& out);
    // Calls a user-defined function with `count` arguments (R values for
    // arguments passed by reference); writes the result.
    virtual void call_function(uint16_t name, Value* args, int count, Value& result);
    // Reads the variable or field that a reference names.
    virtual void read_reference(const Reference& ref, Value& out);
    // Reads a memo (type M) into a string (H).
    virtual void read_memo(Value& v);
    // Current row and column of the output device ("$" of @ coordinates).
    virtual int output_row();
    virtual int output_col();

    // Whether this layer itself answers fetch(name) rather than passing
    // the name below (a field of the selected work area). A layer that
    // does not tell may answer any name.
    virtual bool answers(uint16_t name) { return true; }

    // The next layer down, nullptr at the bottom.
    NameResolver* below() const { return below_; }

    // A layer's shortcut for the commonest fetch: when set, the evaluator
    // calls it before fetch(); true means it wrote `out` and fetch() is not
    // asked, false that it did nothing and fetch() must answer. Only the
    // layer asked first is tried, so a layer above one with a shortcut
    // keeps every name it knows.
    using QuickFetch = bool (*)(uint16_t name, Value& out);
    QuickFetch quick_fetch() const { return quick_fetch_; }

    // A layer that answers no bare name for the time being (the field
    // layer while no table is open) says so, and the evaluator's shortcut
    // is then the one of the first layer below it that does answer: a
    // variable read does not pass through it. fetch() is still asked when
    // that shortcut does nothing.
    void set_passing_names(bool passing);
    bool passing_names() const { return passing_names_; }

protected:
    QuickFetch quick_fetch_ = nullptr;
    bool passing_names_ = false;

private:
    friend void link_name_resolvers();
    friend void remove_name_resolver(NameResolver* r);
    friend NameResolver* set_name_resolver(NameResolver* r);
    NameResolver* below_ = nullptr;
};

// Whether a layer above `layer` answers a fetch of `name`, so that `layer`
// is not asked for it (also when `layer` is not in force).
bool answered_above(const NameResolver* layer, uint16_t name);

// Enters `r` as the layer of rank `rank` (a resolver already listed moves
// to the new rank; among equal ranks the later one is asked first).
void add_name_resolver(int rank, NameResolver* r);
void remove_name_resolver(NameResolver* r);
// Makes `r` the only layer (none with nullptr: a default that knows no
// names); returns the previous top layer. For tests and benchmarks.
NameResolver* set_name_resolver(NameResolver* r);
// The layers in force, top first; a part of the language layer's state
// (language/language_state.h).
struct NameResolution {
    struct Layer {
        int rank;
        NameResolver* resolver;
    };
    std::vector<Layer> layers;
    NameResolver* top = nullptr;
    NameResolver::QuickFetch quick = nullptr;  // top's quick_fetch()
};
namespace detail {
extern NameResolution* g_resolution;
// A copy of the current state's top layer, which every fetch asks: one
// load away. Set with the top layer, and when a state becomes current.
extern NameResolver* g_top_resolver;
// That layer's quick_fetch(), copied with it.
extern NameResolver::QuickFetch g_quick_fetch;
NameResolver& default_resolver();
}  // namespace detail
inline NameResolver& name_resolver() {
    return detail::g_top_resolver ? *detail::g_top_resolver : detail::default_resolver();
}

class Evaluator;

// The decoded form of a short expression that a program line evaluates
// again and again: one operand, or two with an operator of arithmetic
// (+ - *) or comparison; each operand a variable, a numeric constant, an
// array element whose one or two subscripts are such, or a call of a
// built-in function that only reads its arguments, at most three such. It is made once from
// the code and lives beside it, in memory only.
struct ShortForm {
    enum Kind : uint8_t { kNone, kName, kInteger, kReal, kElement, kFunction };
    struct Item {
        Kind kind = kNone;
        uint8_t width = 0;
        uint8_t decimals = 0;
        uint16_t name = 0;
        int32_t integer = 0;
        double real = 0;
    };
    // An element names its array, a call of a built-in function that
    // only reads its arguments gives the function's code in `name`.
    struct Operand : Item {
        uint8_t subscripts = 0;  // kElement, kFunction: subscripts or arguments
        bool udf_variables = false;  // a subscript is written as a function's variable argument
        Item sub[3];
    };
    uint8_t op = 0;  // 0: the first operand alone
    Operand a, b;
    bool usable() const { return a.kind != kNone; }
    // The form of `code` (from its 0xFC, at most `size` bytes); one that is
    // not usable for code of any other shape.
    static ShortForm decode(const uint8_t* code, std::size_t size);
};

// The argument frame of a built-in function call, as its handler sees it.
class CallArgs {
public:
    CallArgs(Evaluator& ev, Value* first, int count, int code)
        : ev_(ev), first_(first), count_(count), code_(code) {}
    int count() const { return count_; }
    int code() const { return code_; }
    Value& operator[](int i) { return first_[i]; }
    // The first argument's record, which receives the result.
    Value& result() { return first_[0]; }
    Evaluator& evaluator() { return ev_; }

    // Coercions. An argument that is neither string nor memo raises 901;
    // a memo is read.
    std::string_view string_arg(int i);
    // A number (N or I) as a double; else 901.
    double number_arg(int i);
    // Turns an I argument into N (decimals 0).
    void to_real(int i);
    // A numeric argument as an integer: a real is nudged by 5*10^-(d+4)
    // toward its sign and truncated; outside lo..hi raises `error` after
    // clamping (when the error is not raised, the clamped value is used).
    int32_t int_arg(int i, int32_t lo, int32_t hi, int error);
    void set_string(std::string_view s);
    void set_string(std::string&& s);
    // The result is bytes [pos, pos + n) of the first argument, which
    // string_arg(0) has made a string: cut where it lies, without a copy.
    void keep_string(std::size_t pos, std::size_t n);
    // The first argument's bytes (a string already), for a result made by
    // changing them in place; keep_string(0, size) ends it.
    std::string& first_bytes() { return first_[0].bytes(); }

private:
    Evaluator& ev_;
    Value* first_;
    int count_;
    int code_;
};

// The built-in functions (codes below 128) that give a string, as bits.
constexpr uint64_t string_function_bit(int code, int word) {
    return code >> 6 == word ? uint64_t(1) << (code & 63) : 0;
}
constexpr uint64_t string_function_word(int word) {
    uint64_t w = 0;
    for (int code : {fn::CDOW, fn::CHR, fn::CMONTH, fn::DTOC, fn::LEFT, fn::LOWER, fn::LTRIM, fn::REPLICATE,
                     fn::RIGHT, fn::RTRIM, fn::SPACE, fn::STR, fn::STUFF, fn::SUBSTR, fn::TRANSFORM, fn::TRIM,
                     fn::UPPER})
        w |= string_function_bit(code, word);
    return w;
}
constexpr uint64_t kStringFunctions[2] = {string_function_word(0), string_function_word(1)};

class Evaluator {
public:
    Evaluator();

    // Evaluates the expression at code[pos] (its 0xFC) and returns the
    // value left on top, popped. `pos` is left after the 0xFD. In deferred
    // mode the first error number is stored in *deferred (0 when none) and
    // the result is a placeholder where an error struck.
    Value evaluate(const uint8_t* code, std::size_t size, std::size_t& pos, unsigned flags = 0,
                   int* deferred = nullptr);
    Value evaluate(const std::vector<uint8_t>& code, unsigned flags = 0, int* deferred = nullptr) {
        std::size_t pos = 0;
        return evaluate(code.data(), code.size(), pos, flags, deferred);
    }
    // Evaluates as evaluate() does into a record of the evaluator, which
    // holds the value until the next call; the string storage of the
    // records passes between it and the stack, so that evaluating one line
    // after another builds strings without taking memory each time.
    const Value& evaluate_kept(const uint8_t* code, std::size_t size);
    // The same for code decoded as `form` when its variables read through
    // the top layer's quick fetch, its elements through the top layer's
    // read_array_element(), and, with an operator, as numbers: the value
    // without running the code. nullptr when the code must be
    // evaluated in full (the value kept before is then gone too).
    const Value* evaluate_kept(const ShortForm& form);
    // The subscripts of an assignment's target `name(s1 [, s2])`: `code`
    // (of `size` bytes, from its 0xFC) ends in the call of the name. The
    // arguments are evaluated as for a call, the free records a call of a
    // user-defined function needs are checked (308), and the first `max`
    // are moved into `out`. Returns the number of arguments.
    int evaluate_call_arguments(const uint8_t* code, std::size_t size, Value* out, int max);
    // The size of the code at `code` (from its 0xFC, at most `size` bytes)
    // when it reads `name(s1 [, s2])` with subscripts that are each a
    // variable or a small constant; 0 for any other code.
    static std::size_t plain_call_size(const uint8_t* code, std::size_t size);
    // The subscripts of such code read into `out` (two records), with the
    // checks evaluating them would make: their number. Reading them runs
    // no program code. -1, with nothing done, when they must be evaluated
    // (variables that pass by reference).
    int read_plain_arguments(const uint8_t* code, std::size_t size, Value* out);
    // Evaluates into the short result form: H becomes C (255 bytes or more
    // raise "String too long to fit." (903)); I becomes N with 0 decimals
    // unless kEvalKeepIntegers. Returns the deferred error number, 0 if none.
    int evaluate_short(const uint8_t* code, std::size_t size, std::size_t& pos, Value& out,
                       unsigned flags = 0);

    // The assignment `name = name + operand` that appends to its own
    // target. True when `code` (of `size` bytes, from its 0xFC) has that
    // form with an operand that only reads (constants, variables, fields,
    // operators and built-in functions that run no program code): the
    // operand alone is then evaluated into `tail` as the plus would take it
    // beside a string of `length` bytes (a memo read; 903 when the sum
    // would exceed kMaxString, 301 for an operand that is not a string).
    // The caller has made sure that `name` reads as a string variable of
    // `length` bytes that nothing in the operand can change. False, having
    // evaluated nothing, for any other code.
    bool evaluate_append(const uint8_t* code, std::size_t size, uint16_t name, uint32_t length,
                         Value& tail);
    // A first look, cheap enough for every assignment: `code` reads
    // `name + operand` with an operand that is a string constant or a call
    // of a function that gives a string, so the sum is a string when `name`
    // holds one. Numeric sums such as `n = n + 1` fail it at once.
    static bool append_form(const uint8_t* code, std::size_t size, uint16_t name) {
        if (size < 7 || code[size - 2] != kXPlus) return false;
        if (code[4] == kXString) {
            if (std::size_t(platform::get16(code + 5)) + 7 != size - 2) return false;
        } else if (code[4] == kXOpenFrame) {
            const uint8_t last = code[size - 3];
            if (last >= 128 || !((kStringFunctions[last >> 6] >> (last & 63)) & 1)) return false;
        } else {
            return false;
        }
        return code[1] == kXName && platform::get16(code + 2) == name;
    }

    int top() const { return sp_; }
    int free_records() const { return kStackSize - sp_; }
    // Raises 308 when fewer than `n` records are free.
    // The subscripts of a short form's element into `out`, as reading
    // them as a call's plain arguments gives them; false, with nothing
    // raised, when one does not read through the shortcut or that reading
    // would meet a limit of the stack.
    bool load_subscripts(const ShortForm::Operand& o, Value* out);
    void require_free(int n) const;
    // Flags of the evaluation in progress.
    unsigned flags() const { return flags_; }
    // Marks the evaluation for the sweep of string blocks at its end.
    void note_large_string() { large_ = true; }

    // String comparison as the comparison operators do it (three-way),
    // under the current SET EXACT (or SET ANSI in SQL mode).
    static int compare_strings(std::string_view a, std::string_view b, bool pad);
    // Three-way comparison of two values by the rules of <, =, >; raises
    // 301 for pairs that do not compare.
    int compare(Value& a, Value& b);

private:
    friend class CallArgs;
    struct Reader;

    // Evaluates and leaves the result on top of the stack (the flags of the
    // evaluation still in force); end_evaluation() restores them once the
    // result is taken.
    void evaluate_onto(const uint8_t* code, std::size_t size, std::size_t& pos, unsigned flags, int* deferred);
    void end_evaluation(unsigned saved_flags, bool saved_large) {
        if (large_)
            for (int i = sp_; i < kStackSize; ++i) stack_[i].release();
        flags_ = saved_flags;
        large_ = saved_large;
    }
    // Drops what an evaluation pushed and the frames it opened.
    void unwind_to(int base_sp, int base_fp);
    // An element operand of a short form into `out`, its subscripts read
    // into the stack records from `free` up (`out` is none of them); false
    // when it does not read so.
    bool load_element(const ShortForm::Operand& o, Value& out, int free);
    // A call operand of a short form: its arguments read into the stack
    // records from `free` up and the function called there, as the code
    // would call it; the result is left in record `free`. False, with
    // nothing called, when an argument does not read through the quick
    // fetch or the stack cannot take the call.
    bool load_call(const ShortForm::Operand& o, int free);
    void run(Reader& rd);
    void run_deferred(Reader& rd, int base_sp, int& first_error, int frame);
    bool step(Reader& rd);
    Value& push();
    void op_arith(uint8_t op);
    void op_compare(uint8_t op);
    void op_call(int code);
    void op_udf(uint16_t name);
    void push_reference(Reader& rd, bool array_argument);
    void make_string(Value& v);  // M -> H
    void placeholder(Value& v) { v.set_integer(1, 1); }

    Value stack_[kStackSize];
    int sp_ = 0;                   // records in use
    int frames_[kStackSize];       // argument frame marks
    int fp_ = 0;                   // open frames
    unsigned flags_ = 0;
    bool large_ = false;
    Value kept_;  // the value of evaluate_kept()
};

// The one evaluator of the system.
// The evaluator of the current system state (a part of the language
// layer's state, language/language_state.h).
namespace detail {
extern Evaluator* g_evaluator;
}
inline Evaluator& evaluator() { return *detail::g_evaluator; }

}  // namespace tarnic::expr
