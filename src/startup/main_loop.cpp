#include "startup/main_loop.h"

#include <string>

#include "language/errors.h"
#include "language/interactive_level.h"
#include "language/module.h"
#include "language/verbs.h"
#include "platform/signals.h"
#include "startup/console.h"
#include "startup/run_line.h"
#include "startup/startup.h"

namespace tarnic {

void check_interactive_verb(int verb) {
    switch (verb) {
    case verb::ELSE: case verb::ENDCASE: case verb::ENDDO: case verb::ENDIF: case verb::ENDTEXT:
    case verb::EXIT: case verb::IF: case verb::SUSPEND: case verb::TEXT: case verb::RETRY:
        raise_error(err::NOT_INTERACTIVE);
    case verb::RETURN:
        if (!(interactive_level() & kLevelSuspended)) raise_error(err::NOT_INTERACTIVE);
        break;
    default: break;
    }
}

void interactive_pass() {
    System& s = the_system();
    std::string line;
    if (interactive_level() & kLevelStartupPending) {
        interactive_level() &= ~kLevelStartupPending;
        if (s.startup_command.empty()) return;
        line = s.startup_command;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    } else if (!console_read_line(line)) {
        // A request to end from outside (SIGTERM, SIGHUP) is QUIT. The end
        // of standard input acts as QUIT too; the status tells whether an
        // error reached the user.
        quit_system(platform::termination_requested() || !errors_reported() ? 0 : 1);
    }
    run_command_line(line);
    poll_keyboard_after_command();
    run_after_command_steps();
}

[[noreturn]] void run_main_loop() {
    for (;;) {
        try {
            if (interactive_level()) interactive_pass();
            else run_program_lines();
        } catch (const RecoveryUnwind& unwind) {
            after_unwind(unwind);
        } catch (const TarnicError& e) {
            // An error addressed to a frame that no longer exists: report
            // it as an ordinary error at the top level.
            try {
                raise_error(e.number());
            } catch (const RecoveryUnwind& unwind) {
                after_unwind(unwind);
            }
        }
    }
}

}  // namespace tarnic
