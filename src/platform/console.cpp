/*
 * Builds a screen backend together with the key source that suits it, gives the source to the
 * input pipeline and returns the backend to the caller.
 */
#include "platform/console.h"

#include <unistd.h>

#include "platform/backends.h"
#include "platform/terminal_backend.h"

namespace tarnic::platform {

Console open_console(InputPipeline& in, ConsoleMode mode, std::string_view key_script, int rows, int cols,
                     int escape_timeout_ms) {
    // Auto is settled before c.mode is stored, so the caller sees the mode really chosen.
    if (mode == ConsoleMode::Auto) mode = TerminalBackend::available() ? ConsoleMode::Terminal : ConsoleMode::Plain;
    Console c;
    c.mode = mode;
    switch (mode) {
        case ConsoleMode::Terminal: {
            auto term = std::make_unique<TerminalBackend>();
            TerminalBackend* t = term.get();
            // The source needs the backend's erase byte and wake descriptor, so the backend is
            // constructed first.
            in.set_source(std::make_unique<TerminalSource>(STDIN_FILENO, t->erase_byte(), t->wake_fd(),
                                                           escape_timeout_ms));
            c.screen = std::move(term);
            break;
        }
        case ConsoleMode::Headless:
            in.set_source(ScriptSource::from_labels(key_script));
            c.screen = std::make_unique<HeadlessBackend>(rows, cols);
            break;
        // Only Plain arrives here, since Auto was replaced above.
        default:
            in.set_source(std::make_unique<PlainSource>(STDIN_FILENO));
            c.screen = std::make_unique<PlainBackend>(rows, cols);
            break;
    }
    return c;
}

}  // namespace tarnic::platform
