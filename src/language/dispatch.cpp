#include "language/dispatch.h"

#include <algorithm>
#include <array>
#include <vector>

#include "language/clauses.h"
#include "language/errors.h"
#include "language/keywords.h"
#include "language/macros.h"
#include "language/module.h"
#include "language/verbs.h"
#include "expr/functions.h"

namespace tarnic {

namespace {

bool fixed_unavailable(unsigned code) {
    return code == 0 || (code >= 104 && code <= 110) || (code >= 112 && code <= 114) || code == verb::FUNCTION ||
           code == 124 || code >= 145;
}

void note(const uint8_t*) {}
void logout(const uint8_t*) {}  // nothing to do
void macro_line(const uint8_t* line) { run_macro_line(line); }

// The dispatcher's own verbs are there from the start.
std::array<VerbHandler, kVerbCodes>& table() {
    static std::array<VerbHandler, kVerbCodes> t = [] {
        std::array<VerbHandler, kVerbCodes> t;
        t[verb::NOTE] = note;
        t[verb::LOGOUT] = logout;
        t[verb::MACRO_LINE] = macro_line;
        return t;
    }();
    return t;
}

// Handlers that are plain functions are also kept as such: a call needs
// no copy of the std::function.
using RawHandler = void (*)(const uint8_t*);
constinit std::array<RawHandler, kVerbCodes> g_raw_table = [] {
    std::array<RawHandler, kVerbCodes> t{};
    t[verb::NOTE] = note;
    t[verb::LOGOUT] = logout;
    t[verb::MACRO_LINE] = macro_line;
    return t;
}();
std::array<RawHandler, kVerbCodes>& raw_table() { return g_raw_table; }

// The handlers of particular forms of shared verbs, asked first.
struct Form {
    VerbForm takes;
    VerbHandler handler;
};
std::array<std::vector<Form>, kVerbCodes>& forms() {
    static std::array<std::vector<Form>, kVerbCodes> f;
    return f;
}

// A verb with forms goes the long way through run_line.
void update_raw(uint8_t code) {
    const RawHandler* raw = table()[code].target<RawHandler>();
    raw_table()[code] = raw && forms()[code].empty() ? *raw : nullptr;
}

}  // namespace

bool register_verb_handler(uint8_t code, VerbHandler handler, VerbForm takes) {
    if (code >= kVerbCodes || fixed_unavailable(code)) return false;
    if (takes) {
        auto& list = forms()[code];
        auto it = std::find_if(list.begin(), list.end(), [takes](const Form& f) { return f.takes == takes; });
        if (it != list.end()) it->handler = std::move(handler);
        else list.push_back({takes, std::move(handler)});
    } else {
        table()[code] = std::move(handler);
    }
    update_raw(code);
    return true;
}

void unregister_verb_handler(uint8_t code, VerbForm takes) {
    if (code >= kVerbCodes) return;
    if (takes) {
        auto& list = forms()[code];
        std::erase_if(list, [takes](const Form& f) { return f.takes == takes; });
    } else {
        table()[code] = nullptr;
    }
    update_raw(code);
}

VerbHandler verb_handler(uint8_t code) { return code < kVerbCodes ? table()[code] : VerbHandler{}; }

bool verb_handler_registered(uint8_t code) {
    return code < kVerbCodes && (table()[code] != nullptr || !forms()[code].empty());
}

const Module& language_module() {
    static const Module m = [] {
        Module m;
        m.name = "language";
        m.load = [] {
            init_keyword_tables_from_container();
            expr::init_function_table_from_container();
        };
        return m;
    }();
    return m;
}

void run_line(const uint8_t* code) {
    uint8_t verb = code[0];
    if (verb < kVerbCodes) {
        if (RawHandler f = raw_table()[verb]) return f(code);
    }
    if (verb >= kVerbCodes) raise_error(err::FEATURE_NOT_AVAILABLE);
    // The handler may replace its own entry; call a copy.
    for (const Form& f : forms()[verb]) {
        if (f.takes(code)) {
            VerbHandler h = f.handler;
            return h(code);
        }
    }
    if (!table()[verb]) raise_error(err::FEATURE_NOT_AVAILABLE);
    VerbHandler h = table()[verb];
    h(code);
}

}  // namespace tarnic
