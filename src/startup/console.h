// The console of the running system: the screen (or, in plain mode,
// standard output) that the output window writes to, and the source of
// command lines and keys.
#pragma once
#include <string>
#include <string_view>

#include "platform/keys.h"
#include "platform/screen.h"

namespace tarnic {

enum class ConsoleMode { Terminal, Plain, Headless };

// Chooses the backend: the terminal when standard output is one, plain
// otherwise (or headless for tests).
// Headless runs take their keys from `key_script` (key-label notation).
void console_open(ConsoleMode mode, int rows = 25, int cols = 80, std::string_view key_script = {});
void console_close();  // gives the terminal back as it was
ConsoleMode console_mode();
bool console_plain();
platform::ScreenBackend* console_backend();

// Writes text (code page 437) to the output window: on the screen, or to
// standard output as UTF-8 in plain mode.
void console_write(std::string_view text);
// Brings the screen up to date.
void console_flush();
// Clears the output window.
void console_clear();

// Reads one command line of at most 1024 bytes at the Command window (in
// plain mode: the next line of standard input). False at the end of input.
bool console_read_line(std::string& line);

// The answer to a question: plain mode and scripted runs take the default.
bool console_ask(const std::string& question, bool default_answer);

// Shows an alert's text where the user sees it (standard error in plain
// mode). With `choices`, the user picks Cancel, Ignore or (when
// `suspend`) Suspend; returns 'C', 'I' or 'S', or 0 when no choice was
// offered. Plain mode answers Cancel.
char console_alert(const std::string& text, bool choices = false, bool suspend = true);

}  // namespace tarnic
namespace tarnic::ui { class WindowSystem; }
namespace tarnic { ui::WindowSystem* console_windows(); }
