// Choosing and wiring the console: the screen backend and the key source
// of the input pipeline that belong together.
//
//   Terminal  standard input and output are a terminal: the full screen,
//             keys and mouse from the terminal.
//   Plain     standard input or output is not a terminal: nothing is drawn,
//             lines and keys come from standard input.
//   Headless  a fixed-size screen kept in memory, keys from a key script.
//   Auto      Terminal when possible, else Plain.
#pragma once
#include <memory>
#include <string_view>

#include "platform/input.h"
#include "platform/screen.h"

namespace tarnic::platform {

enum class ConsoleMode { Auto, Terminal, Plain, Headless };

struct Console {
    ConsoleMode mode = ConsoleMode::Plain;
    std::unique_ptr<ScreenBackend> screen;
};

// Opens the console and gives `in` its source. The caller's idle hook of
// `in` should call screen->poll_resize() so that a resized terminal is
// redrawn while the system waits for a key.
// For Headless, key_script is
// parsed as by ScriptSource::from_labels (std::invalid_argument on a
// malformed script) and rows × cols is the screen's size. Terminal throws
// std::runtime_error when the terminal cannot be set up.
Console open_console(InputPipeline& in, ConsoleMode mode, std::string_view key_script = {}, int rows = 25,
                     int cols = 80, int escape_timeout_ms = 50);

}  // namespace tarnic::platform
