#include "startup/run_line.h"

#include "language/clauses.h"
#include "language/compiler.h"
#include "language/dispatch.h"
#include "language/interpreter.h"
#include "language/macros.h"
#include "platform/input.h"
#include "startup/console.h"
#include "startup/settings.h"
#include "startup/main_loop.h"
#include "startup/startup.h"
#include "startup/top_state.h"

namespace tarnic {

void run_program_lines() { interp::interpreter().run_program(); }

void after_unwind(const RecoveryUnwind& unwind) {
    if (unwind.resume == Resume::Cancel || interactive_level() == 0) interactive_level() |= kLevelInteractive;
    console_flush();
}

void poll_keyboard_after_command() {
    console_flush();
    auto& in = platform::input();
    in.collect();
    if (settings().escape && in.take_break_key()) interrupt();
}

void run_command_line(const std::string& line) {
    // A line with a macro reference is kept as text behind its marker and
    // compiled only now, after the substitution.
    CompileState& state = top_state().command_line_state;
    ByteSink code;
    int length = compile_source_line(line, code, state);
    if (length < 0) raise_error(-length);
    if (code.bytes().empty()) return;
    if (code.bytes()[0] == verb::MACRO_LINE) {
        std::string text(read_text(code.bytes().data() + 1));
        if (int error = expand_macros(text)) raise_error(error);
        ByteSink expanded;
        CompileState fresh;
        compile_line_or_raise(text, expanded, fresh);
        code = std::move(expanded);
    }
    try {
        check_interactive_verb(code.bytes()[0]);
        run_line(code.bytes().data());
    } catch (...) {
        // A TEXT that raised an error opened no text: the next line is a
        // command again.
        if (code.bytes()[0] == verb::TEXT) state.text_mode = false;
        throw;
    }
}

}  // namespace tarnic
