// Errors are raised by number and unwind as C++ exceptions.
//
// raise_error() decides where an error goes:
//  - to the innermost error frame, when the error is not fatal and the frame
//    was established at the current call level (the frame's catch site gets
//    the number back and nothing else happens);
//  - otherwise the error is reported (the alert, or the ON ERROR routine)
//    and a RecoveryUnwind is thrown to the current call level's recovery
//    point (the main loop, or a nested main loop of the interpreter);
//  - a fatal error, or an error raised while another is being reported,
//    ends the process at once with "ABNORMAL TERMINATION" and status 3.
// Before the reporter is installed (library code under test), raise_error()
// simply throws a TarnicError carrying the number.
#pragma once
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "language/error_numbers.h"

namespace tarnic {

class TarnicError : public std::exception {
public:
    explicit TarnicError(int number, int frame = 0) : number_(number), frame_(frame) {}
    int number() const { return number_; }
    int frame() const { return frame_; }  // the frame it is addressed to, 0 for none
    const char* what() const noexcept override { return "tarnic error"; }

private:
    int number_;
    int frame_;
};

// Where execution goes on after an error was reported.
enum class Resume {
    Abandon,   // the interactive command is abandoned (or the ON ERROR
               // routine's report cleared): back to the recovery point
    NextLine,  // Ignore, or an ON ERROR routine returned: the line after
               // the failing one
    SameLine,  // RETRY in an ON ERROR routine: the failing line again
    Suspend,   // Suspend: the program is suspended at the failing line
    Cancel,    // Cancel: every program level ends
};

// Thrown after an error was reported (or a command interrupted), to the
// recovery point of the current call level, which acts on `resume`.
struct RecoveryUnwind {
    int error;  // the error that caused it, 0 for an interruption
    Resume resume = Resume::Abandon;
};

// Raises error `number`; never returns to its caller.
[[noreturn]] void raise_error(int number);

// Error frames. Code that wants to intercept errors runs under a frame:
//   int err = with_error_frame([&] { risky(); });   // 0 when all went well
// Fatal errors are never delivered to frames.
class ErrorFrame {
public:
    ErrorFrame();
    ~ErrorFrame();
    ErrorFrame(const ErrorFrame&) = delete;
    ErrorFrame& operator=(const ErrorFrame&) = delete;
    int id() const { return id_; }

private:
    int id_;
    int level_;
};

// The call level at which the innermost frame was established, -1 when no
// frame is; whether frame `id` is still established.
int innermost_frame_level();
bool error_frame_active(int id);

template <class F>
int with_error_frame(F&& body) {
    ErrorFrame frame;
    try {
        body();
        return 0;
    } catch (const TarnicError& e) {
        if (e.frame() != frame.id()) throw;
        return e.number();
    }
}

// The user's answer to an alert.
enum class ErrorChoice { None, Cancel, Ignore, Suspend };

// What the rest of the system lends the error reporter. Every member has a
// harmless default, so the reporter works from the first step of start-up.
struct ErrorHooks {
    std::function<int()> call_level;          // current call level, 0 at top
    std::function<bool()> program_running;    // a program runs (not interactive)
    std::function<bool()> suspend_allowed;    // CANCEL and SUSPEND not blocked
    std::function<void()> reset_command_state;
    // Clean-up steps run while an error is reported; a failure in one of
    // them is ignored.
    std::vector<std::function<void()>> cleanups;
    // The clean-up steps of the installed modules, run before `cleanups`.
    void (*module_cleanups)() = nullptr;
    // Shows the alert. `choices` offers Cancel, Ignore and Suspend.
    std::function<ErrorChoice(const std::string& text, bool choices, bool suspend)> alert;
    // ON ERROR: false when no routine is set; otherwise runs the routine as
    // a new call level and, when it has returned, stores in `resume` where
    // the program goes on (the next line, or the failing one after RETRY).
    std::function<bool(int error, Resume& resume)> run_on_error;
    // ON ESCAPE and ON KEY: false when no routine is set; otherwise runs it
    // as a new call level and returns true once it has returned.
    std::function<bool()> run_on_escape;
    std::function<bool()> run_on_key;
    // Error 99 "Procedure cancelled.": ends the call levels down to the one
    // the cancel asked for (CANCEL asks for the level of the innermost
    // frame; every level ends when nothing asked).
    std::function<void()> cancel_levels;
    // Writes text to the console (the output window or standard output).
    std::function<void(const std::string&)> console;
    // The trace of callers, innermost first: program or procedure names.
    std::function<std::vector<std::string>()> callers;
    // Ends the process after a fatal error: flushes what can be flushed,
    // restores the terminal, writes "ABNORMAL TERMINATION" and exits 3.
    std::function<void()> abnormal_termination;
    // The specific error the file layer recorded for a failed open (0: none).
    std::function<int()> last_open_error;
};

ErrorHooks& error_hooks();
// Installs the reporter: from now on raise_error() reports errors instead of
// simply throwing them.
void install_error_reporter();
void uninstall_error_reporter();  // tests
bool error_reporter_installed();

// The error text of `number` into `text`; returns the entry's flags (bit 0
// fatal), or -1 for a number not in the table, whose text is then
// "Unknown error code N".
int error_text(int number, std::string& text);
std::string error_message(int number);
// How many errors reached the user (plain mode's exit status uses it).
int errors_reported();
// Counts one more that reached the user some other way (a compile's
// errors shown in plain mode).
void note_error_reported();

// ERROR() and MESSAGE(): the last error reported, as programs see it.
int last_error_number();     // internal number, 0 when none
std::string last_error_message();
// The number being reported, 0 when no report is in progress.
int error_being_reported();

// Escape was pressed with ESCAPE ON (called by the keyboard poll).
void interrupt();
// A key is waiting and ON KEY may be set (called by the keyboard poll).
void key_trap();
// Marks of the trap routines; each is the call level running that routine,
// or -1. A call level returning to `level` clears the marks at or above it.
struct TrapMarks {
    int on_error = -1, on_escape = -1, on_key = -1;
};
TrapMarks& trap_marks();
void clear_trap_marks_from(int level);

// What the reporter keeps from one error to the next; a part of the base
// layer's state (startup/base_state.h).
struct ErrorState {
    struct Frame {
        int id;
        int level;
    };
    std::vector<Frame> frames;  // the open error frames, innermost last
    int next_frame_id = 1;
    bool installed = false;
    int reporting = 0;  // number being reported + 1, 0 when none
    int last_error = 0;
    std::string last_message;
    int reported = 0;
    TrapMarks marks;
    ErrorHooks hooks;
};

}  // namespace tarnic
