// Memory variables: the name table, the variable table with its two-ended
// allocation, scoping across program levels, arrays, the system memory
// variables and the memory variable files of SAVE TO and RESTORE FROM.
//
// Slots are numbered from 0. Public variables and every variable made at
// level 0 come from the bottom of the table upward, private ones from the
// top downward; when the two regions meet the table is compacted. Each
// name keeps the number of its newest slot plus one; a slot links to the
// slot of the same name that it shadows ("previous", plus one).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "expr/evaluator.h"
#include "expr/value.h"
#include "memory/handles.h"
#include "platform/bytes.h"

namespace tarnic::vars {

constexpr int kMaxNames = 10000;
constexpr int kMaxArrayElements = 3600;
constexpr uint8_t kPublic = 0x80;
constexpr char kTypeReference = 0x40;

// The name table: every identifier that compiled code mentions, interned
// once; names are significant to 10 characters.
class NameTable {
public:
    // The index of `name` (upper-cased, cut to 10), entering it; raises 201
    // when 10000 names are in use.
    uint16_t intern(std::string_view name);
    // The index, or -1 when the name was never entered.
    int find(std::string_view name) const;
    const std::string& text(uint16_t index) const;
    std::size_t size() const { return names_.size(); }
    void clear();

private:
    std::vector<std::string> names_;
    std::unordered_map<std::string, uint16_t> index_;
};
NameTable& names();
std::string normal_name(std::string_view name);  // upper case, 10 characters

// One value as a slot or an array element holds it.
struct Cell {
    char type = 'L';  // C N I D L; A, @ and S only in slots
    uint8_t width = 1;
    int32_t aux = 0;  // decimals (N), truth (L)
    double real = 0;  // N, D
    int32_t ival = 0; // I
    std::string str;  // C

    expr::Value value() const;
    void set(const expr::Value& v);  // strings of any length; R and M raise 1
};

// One record of the variable table, 22 bytes, kept in the table's block in
// the memory arena; array elements are records of the same layout in the
// array's own block. Strings of at most 9 bytes live in the value bytes;
// longer ones, screen images and an array's elements live in a movable
// block (owner type 4) kept in the last 4 value bytes.
#pragma pack(push, 1)
struct Slot {
    char type = 0;       // 0 free; C N I D L A, reference, S
    uint8_t level = 0;   // program level; kPublic marks a public variable
    uint8_t hidden = 0;  // 0, or kPublic | level of the PRIVATE that hid it
    uint8_t width = 0;   // N and I
    uint16_t name = 0;
    uint16_t previous = 0;  // slot shadowed + 1; free slot: next free + 1;
                            // array element: the owner's slot number
    int32_t aux = 0;        // decimals (N), length (C, S), truth (L)
    uint8_t value[10] = {};

    bool free() const { return type == 0; }
    double real() const { double d; std::memcpy(&d, value, 8); return d; }
    void set_real(double d) { std::memcpy(value, &d, 8); }
    int32_t ival() const { int32_t i; std::memcpy(&i, value, 4); return i; }
    void set_ival(int32_t i) { std::memcpy(value, &i, 4); }
    uint16_t word(int k) const { return platform::get16(value + 2 * k); }
    void set_word(int k, uint16_t w) { platform::set16(value + 2 * k, w); }
    // The block of a long string, a screen image or the elements, as
    // mem::handle_offset() gives it; the target slot of a reference.
    uint32_t block() const { uint32_t b; std::memcpy(&b, value + 6, 4); return b; }
    void set_block(uint32_t b) { std::memcpy(value + 6, &b, 4); }
    bool has_block() const { return (type == 'C' && aux > kInlineBytes) || type == 'S' || type == 'A'; }
    // Array header: element count, rows, columns.
    uint16_t count() const { return word(0); }
    uint16_t rows() const { return word(1); }
    uint16_t cols() const { return word(2); }
    uint16_t target() const { return uint16_t(block()); }
    static constexpr int kInlineBytes = 9;
};
#pragma pack(pop)
static_assert(sizeof(Slot) == 22);

// Skeleton matching of ALL LIKE, ALL EXCEPT and DISPLAY MEMORY LIKE.
bool skeleton_match(std::string_view skeleton, std::string_view name);

// A system memory variable.
struct SystemVariable {
    const char* name;
    char type;         // C N D L
    bool keyword;      // C holding a keyword code
    Cell value;
    struct Saved {
        int level;
        Cell value;
    };
    std::vector<Saved> saved;  // values saved by PRIVATE, innermost last
};

class Variables {
public:
    Variables();
    // Sizes the table (MVCOUNT slots, one block of 22-byte records in the
    // arena) and releases everything. False when the arena cannot hold the
    // table (the table is then empty).
    bool reset(int slot_count);
    int slot_count() const { return count_; }
    mem::Handle table_block() const { return table_; }

    // The current program level (0 at the Command window).
    void set_level(int level) { level_ = level; }
    int level() const { return level_; }

    // The visible slot of a name index (references followed), or -1.
    int find(uint16_t name) const;
    // The same without following a reference slot.
    int find_raw(uint16_t name) const {
        if (name < newest_.size() && newest_[name]) {
            if (visible(slots()[newest_[name] - 1])) return newest_[name] - 1;
        }
        return find_raw_slow(name);
    }
    int find_raw_slow(uint16_t name) const;
    // A slot's record; the address holds until the next call that may
    // allocate (checked in debug builds).
    mem::Pinned<Slot> slot(int n) const;
    // Element k (from 0) of the array in slot n, copied out.
    Slot element(int n, int k) const;
    // The text of a C slot.
    std::string slot_text(int n) const;

    // Reading: "Variable not found." when no variable is visible.
    void read(uint16_t name, expr::Value& out, unsigned flags = 0);
    // The same for the commonest cases only: a visible number, string,
    // date or logical value in its own slot, of a name known not to be a
    // system variable. False, with `out` untouched, for everything else.
    bool read_quick(uint16_t name, expr::Value& out) const {
        const Slot* p = quick_slot(name);
        if (!p) return false;
        const Slot& s = *p;
        if (s.type == 'N') {
            out.set_number(s.real(), s.width, s.aux);
            return true;
        }
        if (s.type == 'I') {
            out.set_integer(s.ival(), s.width);
            return true;
        }
        return read_other(s, out);
    }
    // The store of the same case: a number (N or I) into a visible slot
    // that holds a number, of a name known not to be a system variable.
    // False, with nothing changed, for everything else.
    bool assign_number(uint16_t name, const expr::Value& v) {
        if (v.type() != expr::Type::N && v.type() != expr::Type::I) return false;
        Slot* p = quick_slot(name);
        if (!p || (p->type != 'N' && p->type != 'I')) return false;
        Slot& s = *p;
        if (v.type() == expr::Type::N) {
            s.type = 'N';
            s.set_real(v.real());
            s.aux = v.decimals();
        } else {
            s.type = 'I';
            s.set_ival(v.int_value());
            s.aux = 0;
        }
        s.width = uint8_t(v.width());
        return true;
    }
    // The newest slot of a name known not to be a system variable, when it
    // is visible at the current level; nullptr for everything else. The
    // quick read and store above share it.
    Slot* quick_slot(uint16_t name) const {
        if (name >= quick_limit_ || system_cache_[name] != 1) return nullptr;
        const uint16_t newest = newest_[name];
        if (!newest) return nullptr;
        Slot* s = static_cast<Slot*>(*table_) + (newest - 1);  // a newest slot means a table
        return visible(*s) ? s : nullptr;
    }
    // Whether a slot is seen at the current level: not hidden, and public
    // or made at this level or one above it.
    bool visible(const Slot& s) const { return !s.hidden && ((s.level & kPublic) || (s.level & 0x7F) <= level_); }
    bool exists(uint16_t name) const { return find(name) >= 0; }
    // Assignment: overwrites the visible variable or creates one at the
    // current level.
    void assign(uint16_t name, const expr::Value& v);
    // The length of the string that `name` reads, when it is a visible
    // memory variable of type C; -1 for anything else (none, a system
    // variable, an array, another type).
    int64_t string_length(uint16_t name) const {
        int n = find_raw(name);
        if (n >= 0 && slots()[n].type == kTypeReference) n = find(name);
        if (n < 0 || slots()[n].type != 'C' || system_index(name) >= 0) return -1;
        return slots()[n].aux;
    }
    // Appends `tail` to that string variable. Its block grows
    // geometrically, so a run of appends copies each byte a bounded number
    // of times; a block that cannot grow raises "Insufficient memory."
    // (182) with the value left as it was.
    void append(uint16_t name, std::string_view tail);
    // The numbers of one or two subscripts, each 1..3600 (224 else).
    static void subscript_numbers(const expr::Value* subscripts, int count, int idx[2]);
    // An array element: subscripts are checked (224, 234).
    int element_index(const Slot& array, const expr::Value* subscripts, int count) const;
    void read_element(uint16_t name, const expr::Value* subscripts, int count, expr::Value& out);
    // The same when `name` is a visible array (true); false, with nothing
    // done, for any other name.
    bool read_element_if_array(uint16_t name, const expr::Value* subscripts, int count, expr::Value& out);
    void assign_element(uint16_t name, const expr::Value* subscripts, int count, const expr::Value& v);
    bool is_array(uint16_t name) const;
    // The slot of the visible array `name`, or -1. It holds until a
    // variable is made or released.
    int array_slot(uint16_t name) const {
        int n = find(name);
        return n >= 0 && slots()[n].type == 'A' ? n : -1;
    }
    // Stores `v` (neither R nor M) into the element of the array in slot
    // `array` that the checked subscript numbers `idx` name (224, 234).
    void store_element(int array, const int idx[2], int count, const expr::Value& v);

    // DIMENSION name(rows [, columns]).
    void dimension(uint16_t name, int rows, int cols);
    void make_public(uint16_t name);
    // Hides the visible variable of `name` made below the current level.
    void make_private(uint16_t name);
    // PRIVATE ALL [LIKE | EXCEPT]: `like` true for LIKE, false for EXCEPT.
    void make_private_all(const std::string* skeleton, bool like);
    // Parameters: a value, or a reference to the caller's slot.
    void create_parameter(uint16_t name, const expr::Value& v);
    void create_reference(uint16_t name, int target_slot);
    // RELEASE.
    void release(uint16_t name);
    void release_all(const std::string* skeleton, bool like);
    // RELEASE ALL at the current level (RESTORE FROM without ADDITIVE).
    void release_level_all();
    void clear_memory();
    // A program level ends: its privates are released, system variables
    // saved at it restored and its hidden marks cleared.
    void end_level(int level);
    bool level_owns_privates(int level) const;

    // The system memory variables.
    int system_index(uint16_t name) const {  // -1 when the name is not one
        if (name < system_cache_.size() && system_cache_[name]) return system_cache_[name] - 2;
        return system_index_slow(name);
    }
    std::vector<SystemVariable>& system() { return system_; }
    void read_system(int index, expr::Value& out);
    void assign_system(int index, const expr::Value& v);

    // SAVE TO and RESTORE FROM.
    std::string save_bytes(const std::string* skeleton, bool like);
    void restore_bytes(std::string_view bytes, bool additive);

    // DISPLAY MEMORY and LIST MEMORY: the listing's text. `owner` names
    // the program that runs at a level.
    std::string memory_listing(const std::string* like, const std::function<std::string(int)>& owner);

    // Slots counted as in use (tests and the listing).
    int used_slots() const;
    int bottom() const { return bottom_; }
    int top() const { return top_; }
    // Squeezes released slots out of both regions.
    void compact();

private:
    int system_index_slow(uint16_t name) const;
    int take_slot(bool bottom_region);
    void free_slot(int n);
    void unlink(int n);
    int create(uint16_t name, bool is_public);
    void release_slot(int n);
    void read_slot(const Slot& s, expr::Value& out, unsigned flags);
    // Stores `v` into slot n (element k, or -1 for the slot itself),
    // allocating first, so that a failure leaves everything as it was.
    void store(int n, int k, const expr::Value& v);
    void store_cell(int n, int k, const Cell& c);
    // The same with the string bytes given apart from the cell (C and S).
    void store_cell(int n, int k, const Cell& c, std::string_view text);
    Slot& record(int n, int k);
    void free_blocks(const Slot& r);
    // The table's records: read through the handle's slot at every use,
    // so the address is never older than the call that takes it.
    Slot* slots() const { return table_ ? static_cast<Slot*>(*table_) : nullptr; }
    Slot* elements_of(const Slot& a) const;
    std::string_view text_of(const Slot& r) const;
    // read_quick() of a slot that holds no number.
    bool read_other(const Slot& s, expr::Value& out) const;
    Cell cell_of(const Slot& r) const;
    uint16_t& newest(uint16_t name);
    uint16_t newest_of(uint16_t name) const;

    mem::Handle table_ = nullptr;
    int count_ = 0;
    uint32_t generation_ = 0;  // the arena generation of table_ and its blocks
    int bottom_ = 0;          // slots [0, bottom_) form the bottom region
    int top_ = 0;             // slots [top_, size) form the top region
    int free_list_ = 0;       // first free bottom slot + 1
    // True while the levels of the top region never rise from top_ upward
    // (each private was made at a level no lower than the one above it).
    bool top_levels_fall_ = true;
    std::vector<uint16_t> newest_;  // by name index: newest slot + 1
    int level_ = 0;
    uint32_t private_levels_ = 0;  // bit n: level n made private variables
    // The slots that have a hidden mark, so that ending a level clears the
    // marks set at it without a walk over the whole table.
    std::vector<uint16_t> hidden_slots_;
    bool marks_in_order_ = true;  // the levels of the marks never fall along hidden_slots_
    std::vector<SystemVariable> system_;
    std::size_t system_saves_ = 0;  // values that PRIVATE saved, over all of system_
    // By name index: 0 not looked at yet, 1 no system variable, else its
    // number + 2 (names never change their text).
    mutable std::vector<int8_t> system_cache_;
    // Names below it have an entry in both newest_ and system_cache_.
    mutable std::size_t quick_limit_ = 0;
    void note_quick_limit() const { quick_limit_ = std::min(newest_.size(), system_cache_.size()); }
};

// The memory variables of the current system state (a part of the
// language layer's state, language/language_state.h).
namespace detail {
extern Variables* g_variables;
}
inline Variables& variables() { return *detail::g_variables; }

// The resolver that connects the evaluator to the variables and to
// user-defined functions.
class ProgramNames final : public expr::NameResolver {
public:
    ProgramNames();
    uint16_t name_index(std::string_view name) override;
    std::string name_text(uint16_t index) override;
    void fetch(uint16_t name, expr::Value& out, unsigned flags) override;
    void fetch_memvar(uint16_t name, expr::Value& out, unsigned flags) override;
    Callable callable(uint16_t name) override;
    void array_element(uint16_t name, const expr::Value* subscripts, int count, expr::Value& out) override;
    bool read_array_element(uint16_t name, const expr::Value* subscripts, int count, expr::Value& out) override;
    void call_function(uint16_t name, expr::Value* args, int count, expr::Value& result) override;
    void read_reference(const expr::Reference& ref, expr::Value& out) override;

    // Where user-defined functions go: the interpreter installs itself.
    std::function<void(uint16_t name, expr::Value* args, int count, expr::Value& result)> udf;
    // Compiling a program: names go into the procedure's own list.
    std::function<uint16_t(std::string_view)> local_names;
};
ProgramNames& program_names();
// Installs the macro resolver (the program module enters program_names()
// as the memory variables' layer of name resolution).
void install_variables();

// The reserved name of compiled code: "&" evaluates a macro text at run
// time (conditions of structures written with a macro).
constexpr std::string_view kMacroFunction = "&";

}  // namespace tarnic::vars
