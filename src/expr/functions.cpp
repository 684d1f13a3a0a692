/*
 * Turns the static function entries into a sorted table held in the shared language state, and
 * answers queries by name or by code. The table has to be built before handlers are registered,
 * because registration finds its code through the same name search and fails until the table is
 * ready. Queries by code index arrays directly instead of searching, so they check the range
 * first.
 */
#include "expr/functions.h"

#include <array>
#include <cstring>

#include "expr/function_texts.h"
#include "language/keywords.h"
#include "language/language_state.h"

namespace tarnic::expr {
namespace {

using Table = FunctionTable;

Table& table() { return language_state().functions; }

// Plain byte order, which the halving search in lookup_function depends on: an entry out of place
// could hide names from it.
int compare_entries(const Table& t, const FunctionEntry& a, const FunctionEntry& b) {
    return std::strcmp(t.data.c_str() + a.offset, t.data.c_str() + b.offset);
}

// With 5 entries the gaps are 2 and 1. The pass with gap 1 is an ordinary insertion sort, so the
// result is fully ordered whatever the wider passes did. Entries with equal texts may change
// places.
void shell_sort(Table& t) {
    auto& v = t.entries;
    std::size_t n = v.size();
    for (std::size_t gap = n / 2; gap > 0; gap /= 2) {
        for (std::size_t i = gap; i < n; ++i) {
            FunctionEntry e = v[i];
            std::size_t j = i;
            while (j >= gap && compare_entries(t, v[j - gap], e) > 0) {
                v[j] = v[j - gap];
                j -= gap;
            }
            v[j] = e;
        }
    }
}

}  // namespace

void init_function_table(const std::vector<std::string>& texts) {
    Table& t = table();
    t.data.clear();
    t.offsets.clear();
    for (const std::string& s : texts) {
        // Offsets are 16 bits wide, so every text must start below 65536. For the texts "AB" and
        // "C" they are 0 and 3, the zero byte included.
        t.offsets.push_back(static_cast<uint16_t>(t.data.size()));
        t.data.append(s);
        t.data.push_back('\0');
    }
    // The handlers in impl are not cleared here, so those already registered survive a rebuild.
    t.entries.clear();
    t.arity = {};
    t.name_source.fill(-1);
    for (unsigned i = 0; i < kFunctionSourceCount; ++i) {
        const FunctionSource& s = kFunctionSource[i];
        if (s.text >= t.offsets.size()) continue;
        t.entries.push_back({t.offsets[s.text], s.code, s.min_args, s.max_args, s.flags,
                             static_cast<uint16_t>(i)});
        if (s.code < t.name_source.size() && t.name_source[s.code] < 0) t.name_source[s.code] = int(i);
        if ((s.flags & kFnFunction) && s.code <= kLastFunctionCode) {
            FunctionArity& a = t.arity[s.code];
            // Entries that share a code widen one range: 1 to 1 followed by 2 to 3 gives 1 to 3.
            if (!a.known) {
                a = {s.min_args, s.max_args, true};
            } else {
                a.min_args = std::min(a.min_args, s.min_args);
                a.max_args = std::max(a.max_args, s.max_args);
            }
        }
    }
    shell_sort(t);
    t.ready = true;
}

bool function_table_ready() { return table().ready; }

const FunctionEntry* lookup_function(std::string_view name) {
    const Table& t = table();
    if (!t.ready || name.empty()) return nullptr;
    std::size_t lo = 0, hi = t.entries.size();
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        int c = keyword_compare(name, t.data.c_str() + t.entries[mid].offset);
        if (c == 0) return &t.entries[mid];
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return nullptr;
}

// The pointer leads into the table's own string data and is valid only until the table is built
// again.
const char* entry_text(const FunctionEntry& e) { return table().data.c_str() + e.offset; }

std::string function_group_text(unsigned index) {
    const Table& t = table();
    if (index >= t.offsets.size()) return std::string();
    return std::string(t.data.c_str() + t.offsets[index]);
}

std::string function_name(int code) {
    const Table& t = table();
    if (code == kOpNot) {
        const FunctionEntry* e = lookup_function(".NOT.");
        if (e) return entry_text(*e);
    } else if (code == kOpNotEqual) {
        const FunctionEntry* e = lookup_function("#");
        if (e) return entry_text(*e);
    }
    if (code >= 0 && std::size_t(code) < t.name_source.size() && t.name_source[code] >= 0)
        return function_group_text(kFunctionSource[t.name_source[code]].text);
    std::string unknown = function_group_text(kTextUnknown);
    return unknown;
}

const FunctionArity& function_arity(int code) {
    static const FunctionArity none;
    if (code < 0 || code > kLastFunctionCode) return none;
    return table().arity[code];
}

bool register_function(std::string_view name, FunctionImpl fn) {
    const FunctionEntry* e = lookup_function(name);
    if (!e || !e->is_function() || e->code > kLastFunctionCode) return false;
    table().impl[e->code] = std::move(fn);
    return true;
}

const FunctionImpl* function_impl(int code) {
    if (code < 0 || code > kLastFunctionCode) return nullptr;
    const FunctionImpl& f = table().impl[code];
    return f ? &f : nullptr;
}

}  // namespace tarnic::expr
