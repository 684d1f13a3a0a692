/*
 * Passes the console stream on to console_write and keeps its own column count, in which a tab
 * counts as one like any other byte.
 */
#include "startup/console_sink.h"

#include "startup/console.h"
#include "startup/settings.h"
#include "startup/top_state.h"

namespace tarnic {

bool ConsoleSink::active() const { return settings().console_in_force; }

void ConsoleSink::write(std::string_view bytes) {
    console_write(bytes);
    for (char c : bytes) {
        if (c == '\r' || c == '\n') column_ = 0;
        else ++column_;
    }
}

void ConsoleSink::new_line() {
    // Plain output takes a bare line feed, the window both characters.
    console_write(console_plain() ? "\n" : "\r\n");
    column_ = 0;
}

void ConsoleSink::flush() { console_flush(); }

listings::OutputSink& console_sink() { return top_state().console_sink; }

}  // namespace tarnic
