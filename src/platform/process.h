// Running a command through the command processor (RUN, ! and the
// companion programs).
//
// The command processor is, in this order: the program named by COMSPEC
// when that variable names an executable host file; else $SHELL when set;
// else /bin/sh ($SHELL without a "/" is looked up along PATH). It is started as `processor -c command` (the "/C" of the
// DOS command processor) with the terminal's standard input, output and
// error, and the system waits for it to end. While it runs the system
// ignores SIGINT and SIGQUIT, so an interrupt typed at the command reaches
// the command only.
//
// Around the command the registered hooks run: suspend before (the screen
// backend hands the terminal back), resume afterwards (it takes the
// terminal again), also when the command could not be started.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace tarnic::platform {

struct ProcessHooks {
    std::function<void()> suspend;
    std::function<void()> resume;
};
// Replaces the hooks; returns the previous ones.
ProcessHooks set_process_hooks(ProcessHooks hooks);

// The command processor that run_command() would use.
std::string command_processor();

struct RunResult {
    bool started = false;  // false: the processor could not be started
    int status = -1;       // its exit status; 128 + n when ended by signal n
};
RunResult run_command(std::string_view command);

}  // namespace tarnic::platform
