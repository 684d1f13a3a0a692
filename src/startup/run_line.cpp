#include "startup/run_line.h"

#include "language/keywords.h"
#include "language/scanner.h"
#include "startup/console.h"
#include "startup/startup.h"

namespace tarnic {

std::function<void()>& program_runner() {
    static std::function<void()> runner;
    return runner;
}

std::function<int()>& resource_file_open_hook() {
    static std::function<int()> hook;
    return hook;
}

void run_program_lines() {
    if (program_runner()) {
        program_runner()();
        return;
    }
    // No program can run yet: back to the Command window.
    the_system().interactive_level = kLevelInteractive;
}

void after_unwind(const RecoveryUnwind& unwind) {
    System& s = the_system();
    if (unwind.resume == Resume::Cancel || s.interactive_level == 0) s.interactive_level |= kLevelInteractive;
    console_flush();
}

void poll_keyboard_after_command() { console_flush(); }

void run_command_line(const std::string& line) {
    Scanner scanner(line);
    const Token& first = scanner.look();
    if (first.kind == kTokEnd) return;
    uint8_t verb = first.kind == kTokWord ? lookup_verb(first.view()) : 0;
    if (verb == 0) raise_error(222);  // "Unrecognized command verb."
    check_interactive_verb(verb);
    if (verb == 56) quit_system(0);   // QUIT
    raise_error(1);                   // "Feature not available."
}

}  // namespace tarnic
