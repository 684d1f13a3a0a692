// The state of the language layer (the command language, programs and
// expressions), one part of the system's state (startup/system_state.h).
#pragma once
#include <functional>
#include "expr/evaluator.h"
#include "expr/functions.h"
#include "expr/picture.h"
#include "expr/texts.h"
#include "expr/value_display.h"
#include "language/clauses.h"
#include "language/dispatch.h"
#include "language/interactive_level.h"
#include "language/interpreter.h"
#include "language/keywords.h"
#include "language/listing.h"
#include "language/macros.h"
#include "language/memo_fields.h"
#include "language/module.h"
#include "language/program_functions.h"
#include "language/programs.h"
#include "language/set_command.h"
#include "language/variables.h"
#include "platform/state.h"

namespace tarnic {

struct LanguageState;
// Makes `s` the language layer's current state (nullptr: none).
void make_current(LanguageState* s);

struct LanguageState {
    platform::BecomeCurrent<LanguageState, &make_current> current{this};
    KeywordTable verbs, clause_keywords, set_keywords;
    expr::FunctionTable functions;
    VerbTemplates templates;
    ExpressionCompiler expression_compiler = compile_with_expression_compiler;
    DispatchTable dispatch;
    SetKeywordOwners set_owners;
    ModuleRegistry modules;
    char macro_char = '&';
    MacroResolver macro_resolver;
    vars::NameTable names;
    vars::ProgramNames program_names;
    vars::Variables variables;
    expr::NameResolution resolution;
    expr::Evaluator evaluator;
    interp::Interpreter interpreter;
    int interactive_level = kLevelInteractive;
    interp::TalkStates talk_states;
    interp::FailingLine failing_line;
    // One pass of the Command window, run while a program waits (SUSPEND).
    void (*interactive_pass)() = nullptr;
    // Told of every compile that found errors, with the text of its error
    // log ("" when LOGERRORS is off); plain mode shows it.
    void (*compile_errors)(const std::string& log) = nullptr;
    // The screenful pause of the listings; lent by the screen layer.
    interp::PauseStep pause_step = nullptr;
    // PRINTJOB ... ENDPRINTJOB: the call level the block runs at (-1: no
    // job), the copy being printed, whether the block runs again for a
    // further copy, and what the print streams do at the start and the end
    // of each copy (printer codes, page ejects).
    struct PrintJob {
        int level = -1;
        int copy = 1;
        bool repeat = false;
        std::function<void()> start, end;
        std::function<int()> copies;
    } print_job;
    // The menus, popups and windows of the memory listing; the same.
    interp::MemoryObjectsText memory_objects_text = nullptr;
    // What SET changes on the screen; set by the screen layer.
    SetScreen* set_screen = nullptr;
    // The services SET borrows from the rest of the system.
    SetHooks set_hooks;
    // Memo fields for SAVE and RESTORE ... MEMO; set by the tables.
    MemoFieldHooks memo_fields;
    expr::TextSource text_source;
    expr::ValueFormatter value_formatter;
    expr::PictureFlags picture_flags;
    expr::NationalCase national_case;
    uint32_t random_seed = 100001;  // RAND()
    struct Keyboard {
        bool insert = true, capslock = false, numlock = false;
    } keyboard;
    prog::ProgramCache programs;

    LanguageState() = default;
    LanguageState(const LanguageState&) = delete;
    LanguageState& operator=(const LanguageState&) = delete;
};

namespace detail {
extern LanguageState* g_language;
}
inline LanguageState& language_state() { return *detail::g_language; }
inline LanguageState* current_language_state() { return detail::g_language; }

}  // namespace tarnic
