// The dispatch table: one handler per verb code, 0 to 149.
//
// run_line() takes a compiled line (its verb byte first) and calls the
// verb's handler. A code whose command has not been built yet, and the
// codes 0, 104 to 110, 112 to 114, 120, 124 and 145 to 149, raise error 1
// "Feature not available.".
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace tarnic {

using VerbHandler = std::function<void(const uint8_t* line)>;
// Whether a line of a shared verb is of the form a handler takes.
using VerbForm = bool (*)(const uint8_t* line);

// Installs the handler of `code`; false (and nothing installed) for codes
// that are fixed to raise error 1 or are out of range. With `takes`, the
// handler runs the lines of that form only, and the handler registered
// without one the rest: one verb shared by several subsystems.
bool register_verb_handler(uint8_t code, VerbHandler handler, VerbForm takes = nullptr);
// Back to "Feature not available." for `code` (the handler registered
// without a form, or the one of form `takes`).
void unregister_verb_handler(uint8_t code, VerbForm takes = nullptr);
bool verb_handler_registered(uint8_t code);

// Runs one compiled line.
void run_line(const uint8_t* code);

// The table's storage; a part of the language layer's state
// (language/language_state.h). It starts with the dispatcher's own verbs.
struct DispatchTable {
    static constexpr unsigned kCodes = 150;
    // Handlers that are plain functions are also kept as such: a call
    // needs no copy of the std::function.
    using RawHandler = void (*)(const uint8_t*);
    // The handlers of particular forms of shared verbs, asked first.
    struct Form {
        VerbForm takes;
        VerbHandler handler;
    };
    std::array<VerbHandler, kCodes> handlers;
    std::array<RawHandler, kCodes> raw{};
    std::array<std::vector<Form>, kCodes> forms;
    DispatchTable();
};

// The dispatcher's own verbs are always there: NOTE, LOGOUT (nothing) and
// the macro line (verb 1).

struct Module;
// The command language's module: the keyword and function tables read from
// the resource container.
const Module& language_module();

}  // namespace tarnic
