#include "language/dispatch.h"

#include <array>

#include "language/clauses.h"
#include "language/errors.h"
#include "language/macros.h"

namespace tarnic {

namespace {

bool fixed_unavailable(unsigned code) {
    return code == 0 || (code >= 104 && code <= 110) || (code >= 112 && code <= 114) || code == verb::FUNCTION ||
           code == 124 || code >= 145;
}

std::array<VerbHandler, kVerbCodes>& table() {
    static std::array<VerbHandler, kVerbCodes> t;
    return t;
}

// Handlers that are plain functions are also kept as such: a call needs
// no copy of the std::function.
using RawHandler = void (*)(const uint8_t*);
std::array<RawHandler, kVerbCodes> g_raw_table{};  // constant-initialised
std::array<RawHandler, kVerbCodes>& raw_table() { return g_raw_table; }

bool g_installed = false;

}  // namespace

bool register_verb_handler(uint8_t code, VerbHandler handler) {
    if (code >= kVerbCodes || fixed_unavailable(code)) return false;
    const RawHandler* raw = handler.target<RawHandler>();
    raw_table()[code] = raw ? *raw : nullptr;
    table()[code] = std::move(handler);
    return true;
}

void unregister_verb_handler(uint8_t code) {
    if (code < kVerbCodes) {
        table()[code] = nullptr;
        raw_table()[code] = nullptr;
    }
}

VerbHandler verb_handler(uint8_t code) { return code < kVerbCodes ? table()[code] : VerbHandler{}; }

bool verb_handler_registered(uint8_t code) { return code < kVerbCodes && table()[code] != nullptr; }

void install_language_handlers() {
    g_installed = true;
    register_verb_handler(verb::NOTE, [](const uint8_t*) {});
    register_verb_handler(verb::LOGOUT, [](const uint8_t*) {});
    register_verb_handler(verb::MACRO_LINE, [](const uint8_t* line) { run_macro_line(line); });
}

void run_line(const uint8_t* code) {
    if (!g_installed) install_language_handlers();
    uint8_t verb = code[0];
    if (verb < kVerbCodes) {
        if (RawHandler f = raw_table()[verb]) return f(code);
    }
    if (verb >= kVerbCodes || !table()[verb]) raise_error(err::FEATURE_NOT_AVAILABLE);
    // The handler may replace its own entry; call a copy.
    VerbHandler h = table()[verb];
    h(code);
}

}  // namespace tarnic
