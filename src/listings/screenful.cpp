#include "listings/screenful.h"

#include <algorithm>

#include "listings/output.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "startup/console.h"
#include "startup/resources.h"
#include "startup/settings.h"
#include "ui/screen_state.h"
#include "ui/windows.h"

namespace tarnic::listings {

int screenful_lines() {
    ui::WindowSystem* ws = console_windows();
    if (!ws || !ws->output_window()) return 24;
    ui::WindowHandle out = ws->output_window();
    int rows = out->iheight;
    if (out == ws->screen_window()) {
        if (settings().status) rows -= 3;
        else if (settings().scoreboard) rows -= 1;
    }
    return std::max(1, rows);
}

namespace {

// Whether an Escape waits: looked for once a clock tick, so that a long
// listing does not poll the keyboard at every line.
bool escape_typed() {
    uint32_t now = platform::ticks();
    if (now == screen_state().listing_escape_tick) return false;
    screen_state().listing_escape_tick = now;
    auto& in = platform::input();
    in.collect();
    return in.take_break_key() && (in.last_key() & ~kPlainKey) == kKeyEsc;
}

// The wait of a full screen: the prompt on a line of its own, on the
// screen only; true when the key was Escape.
bool wait_for_a_key() {
    if (OutputSink* console = output_sink(Stream::Console)) {
        console->new_line();
        console->write(resident_text(37));
    }
    output_flush();
    KeyCode key = platform::input().wait_key();
    return KeyCode(key & ~kPlainKey) == kKeyEsc;
}

}  // namespace

interp::Pause screenful_pause(int& count, int lines) {
    interp::Pause result = interp::Pause::Go;
    // Only a screen that shows the listing waits.
    if (lines > 0 && !console_plain() && settings().console_in_force) {
        count += lines;
        if (count >= screenful_lines()) {
            count = 0;
            if (wait_for_a_key() && settings().escape) return interp::Pause::Stop;
            result = interp::Pause::Waited;
        }
    }
    if (settings().escape && escape_typed()) return interp::Pause::Stop;
    return result;
}

}  // namespace tarnic::listings
