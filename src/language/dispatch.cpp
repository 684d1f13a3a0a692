/*
 * Maps each verb code to the code that runs it. run_line() tries a plain function pointer first,
 * then the handlers for particular forms of the line, then the verb's general handler, and raises
 * an error when none applies. The pointer table is derived from the other two, so whatever changes
 * those has to call update_raw() afterwards. All three tables live in language_state().
 */
#include "language/dispatch.h"

#include <algorithm>
#include <array>
#include <vector>

#include "language/clauses.h"
#include "language/errors.h"
#include "language/keywords.h"
#include "language/language_state.h"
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

using RawHandler = DispatchTable::RawHandler;
using Form = DispatchTable::Form;
static_assert(DispatchTable::kCodes == kVerbCodes);

std::array<VerbHandler, kVerbCodes>& table() { return language_state().dispatch.handlers; }
std::array<RawHandler, kVerbCodes>& raw_table() { return language_state().dispatch.raw; }
std::array<std::vector<Form>, kVerbCodes>& forms() { return language_state().dispatch.forms; }

// A verb with forms goes the long way through run_line.
void update_raw(uint8_t code) {
    // target() finds a pointer only when the std::function holds a plain function; a lambda, even
    // one without captures, gives null and runs through the std::function.
    const RawHandler* raw = table()[code].target<RawHandler>();
    raw_table()[code] = raw && forms()[code].empty() ? *raw : nullptr;
}

}  // namespace

// The dispatcher's own verbs are there from the start.
DispatchTable::DispatchTable() {
    // Set by hand in both arrays, because update_raw() works through language_state(), and this
    // table is a part of it still being built.
    handlers[verb::NOTE] = raw[verb::NOTE] = note;
    handlers[verb::LOGOUT] = raw[verb::LOGOUT] = logout;
    handlers[verb::MACRO_LINE] = raw[verb::MACRO_LINE] = macro_line;
}

bool register_verb_handler(uint8_t code, VerbHandler handler, VerbForm takes) {
    if (code >= kVerbCodes || fixed_unavailable(code)) return false;
    if (takes) {
        auto& list = forms()[code];
        // Forms are told apart by function pointer: registering the same one again replaces its
        // handler in place, and a new one is asked after the older ones.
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


// True also for a verb with form handlers only, although run_line() still raises the error for a
// line that none of them takes.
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
    // raise_error() does not return, which keeps codes from 150 up away from the arrays below.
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
