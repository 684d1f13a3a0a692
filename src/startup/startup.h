// Process start-up, the main loop and shutdown.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "language/interactive_level.h"
#include "memory/handles.h"
#include "startup/command_line.h"
#include "startup/config.h"
#include "startup/workspace.h"

namespace tarnic {

// What start-up builds and shutdown takes down.
struct System {
    CommandLine args;
    std::string exe_path;        // host path of the executable
    std::string home_dir;        // DOS directory of the executable, ending in "\"
    std::string start_drive;     // "C:"
    std::string config_file;     // DOS name of the configuration file read, or empty
    std::string startup_command;
    bool plain = false;          // standard output is not a terminal
    int adapter_class = 3;
    int rows = 25, cols = 80;
    bool was_25x80 = true;
    std::string help_path, graph_path, doc_path, screen_generator, menu_generator;
    std::string printer_device = "PRN:";
    mem::Handle screen_map = nullptr, name_table = nullptr;
    ProgramWorkspace workspace;
    bool resource_file_open = false;
    bool quitting = false;
};

// The current system state's record (a part of the top layer's state,
// startup/top_state.h).
namespace detail {
extern System* g_system;
}
inline System& the_system() { return *detail::g_system; }

// Steps that shutdown (and the abnormal end) run, last registered first:
// the file layer closes and flushes every open file slot here, the printer
// closes its output file, and so on.
int register_shutdown_step(std::function<void()> step);
void unregister_shutdown_step(int id);

// The process entry: start-up, then the main loop. Does not return.
[[noreturn]] void run_system(const std::vector<std::string>& args);

// Writes `text` (code page 437) to the console and ends the process with
// `status`, after restoring the screen.
[[noreturn]] void fatal_exit(const std::string& text, int status = 1);

// QUIT: the shutdown sequence, then exit status 0 (or `status`).
[[noreturn]] void quit_system(int status = 0);

// Runs the shutdown steps and restores the terminal without ending the
// process (the abnormal end and tests use it).
void run_shutdown_steps();

// The configuration-reader context with the system's own look-ups.
ConfigContext system_config_context(bool no_f11f12, int adapter_class);

// Normalises the work directories after the configuration was read: empty
// PROGWORK, EDITWORK and SORTWORK become the temporary-files drive and
// ".\"; a value not ending in "\" gets one.
void normalise_work_directories();


}  // namespace tarnic
