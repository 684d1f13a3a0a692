// The function table: operator spellings and built-in function names with
// their codes and argument counts, and the registry of the handlers that
// implement the functions.
//
// The names are the texts of message group 7. At start-up the table is
// built over them and sorted (Shell sort, gaps n/2, n/4 ... 1, unsigned
// byte order); look-ups are binary searches with the keyword rule: a name
// matches a table text when both are equal, or when the name ends first
// after at least four matching characters. The first entry the search
// meets wins, so TYPE reaches TYPEAHEAD and SUB reaches nothing.
//
// Registering a handler is one line:
//     register_function("LEN", [](CallArgs& a) { ... });
// A function without a registered handler raises "Feature not available."
// when called.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "expr/function_data.h"
#include "language/operators.h"

namespace tarnic::expr {

class CallArgs;

constexpr int kMaxArguments = 25;
constexpr int kFirstExtendedCode = 256;
constexpr int kLastFunctionCode = 277;

// Operator codes are those of language/operators.h; "[" has code 21.
constexpr uint32_t kOpLBracket = 21;

struct FunctionEntry {
    uint16_t offset;  // of the name in the group's data
    uint16_t code;
    uint8_t min_args;
    uint8_t max_args;
    uint8_t flags;
    uint16_t source;  // index in kFunctionSource
    bool is_function() const { return flags & kFnFunction; }
    bool exact() const { return flags & kFnExact; }
    // The minimum/flags word of the token record: minimum in the low 7 bits,
    // flags in the next byte.
    uint32_t flags_word() const { return (min_args & 0x7F) | (uint32_t(flags) << 8); }
};

// Builds the table over the 269 texts of group 7, given in group order.
void init_function_table(const std::vector<std::string>& texts);
// Builds the table over group 7 of the open resource container.
void init_function_table_from_container();
bool function_table_ready();

// The entry that `name` (upper case) matches, or nullptr.
const FunctionEntry* lookup_function(std::string_view name);
// The text of an entry.
const char* entry_text(const FunctionEntry& e);
// The name that listings use for `code`: the first entry with that code in
// the group's order, except that 10 lists as ".NOT." and 15 as "#";
// "<??>" for a code without an entry.
std::string function_name(int code);
// A text of group 7 by its index (listing and date texts).
std::string function_group_text(unsigned index);

// Argument counts of a function code, for the run-time check of a call.
struct FunctionArity {
    uint8_t min_args = 0, max_args = 0;
    bool known = false;  // the code is a built-in function
};
const FunctionArity& function_arity(int code);

using FunctionImpl = std::function<void(CallArgs&)>;

// The table's storage; a part of the language layer's state
// (language/language_state.h).
struct FunctionTable {
    std::string data;                    // the group's strings, each ended by a zero byte
    std::vector<uint16_t> offsets;       // offset of text i in `data`
    std::vector<FunctionEntry> entries;  // sorted by text
    std::array<FunctionArity, kLastFunctionCode + 1> arity{};
    std::array<FunctionImpl, kLastFunctionCode + 1> impl{};
    std::array<int, 512> name_source{};  // code -> index of its listing entry, -1 none
    bool ready = false;
};

// Registers the handler of the function `name` (its full name, or any
// abbreviation that the table resolves); raises nothing, returns false
// when the name is not a function of the table. An empty handler takes
// the registered one out.
bool register_function(std::string_view name, FunctionImpl fn);
// The handler of `code`, nullptr when none is registered.
const FunctionImpl* function_impl(int code);

// The built-in functions a module brings, by name; install_module() enters
// them into the function table.
struct FunctionList {
    struct Entry {
        std::string name;
        FunctionImpl handler;
    };
    std::vector<Entry> entries;
    void add(std::string_view name, FunctionImpl handler) { entries.push_back({std::string(name), std::move(handler)}); }
    void add_all(FunctionList other) {
        for (Entry& e : other.entries) entries.push_back(std::move(e));
    }
};

}  // namespace tarnic::expr
