// The state of the screen layer (the console, the window system, the
// listings and the prompts), one part of the system's state
// (startup/system_state.h).
#pragma once
#include <cstdint>
#include <memory>

#include "listings/print_streams.h"
#include "platform/screen.h"
#include "platform/state.h"
#include "startup/console.h"
#include "startup/line_editor.h"
#include "ui/window_verbs.h"
#include "ui/windows.h"

namespace tarnic {

struct ScreenState;
// Makes `s` the screen layer's current state (nullptr: none).
void make_current(ScreenState* s);

struct ScreenState {
    platform::BecomeCurrent<ScreenState, &make_current> current{this};
    // The console: its backend and the window system over it.
    ConsoleMode console_mode = ConsoleMode::Plain;
    std::unique_ptr<platform::ScreenBackend> backend;
    std::unique_ptr<ui::WindowSystem> windows;
    ui::WindowHandle command_window = nullptr;
    CommandHistory history;
    bool console_open = false;
    // The window system the window commands act on in place of the
    // console's (set_command_windows()).
    ui::WindowSystem* command_windows = nullptr;
    // The window of WAIT ... WINDOW and the window system it lives in.
    ui::WindowSystem* wait_windows = nullptr;
    ui::WindowHandle wait_window = nullptr;
    // The clock tick at which a listing last looked for an Escape.
    uint32_t listing_escape_tick = UINT32_MAX;
    // Where SAVE SCREEN TO and RESTORE SCREEN FROM keep their images.
    ui::ScreenImageVariableHooks screen_image_variables;
    // The printer, alternate and device streams, made when the print
    // module starts; where the page accounting found its variables.
    std::unique_ptr<listings::PrintStreams> print_streams;
    int print_variable_index[8] = {-1, -1, -1, -1, -1, -1, -1, -1};

    ScreenState() = default;
    ScreenState(const ScreenState&) = delete;
    ScreenState& operator=(const ScreenState&) = delete;
};

namespace detail {
extern ScreenState* g_screen;
}
inline ScreenState& screen_state() { return *detail::g_screen; }
inline ScreenState* current_screen_state() { return detail::g_screen; }

}  // namespace tarnic
