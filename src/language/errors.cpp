/*
 * Turns an error number into a C++ exception and, where no frame takes it, reports it to the user
 * first. raise_error() throws TarnicError to the innermost ErrorFrame if that was opened at the
 * current call level; otherwise it cleans up, runs the error handler hook or shows an alert, and
 * throws RecoveryUnwind with the way to go on, or ends the process for a fatal error. interrupt()
 * and key_trap() run handlers of their own, and the trap marks keep a handler from being started
 * inside itself. The state is in base_state().
 */
#include "language/errors.h"

#include "language/error_table.h"
#include "platform/failure.h"
#include "platform/standard_streams.h"
#include "startup/format.h"
#include "startup/resources.h"
#include "startup/base_state.h"
#include "startup/settings.h"

namespace tarnic {

namespace {

ErrorState& es() { return base_state().errors; }

// A group-0 text; empty before the container is open.
const char* resident(unsigned index) {
    return resource_container_open() ? resident_text(index) : "";
}

int current_level() {
    auto& h = error_hooks();
    return h.call_level ? h.call_level() : 0;
}

bool program_running() {
    auto& h = error_hooks();
    return h.program_running && h.program_running();
}

void write_console(const std::string& text) {
    auto& h = error_hooks();
    if (h.console) {
        h.console(text);
    } else {
        platform::write_stream(platform::StandardStream::Output, text);
        platform::flush_stream(platform::StandardStream::Output);
    }
}

[[noreturn]] void end_abnormally() {
    auto& h = error_hooks();
    if (h.abnormal_termination) h.abnormal_termination();
    // The hook normally does not return; make sure the process ends.
    platform::flush_all_streams();
    platform::write_output_now("ABNORMAL TERMINATION\r\n");
    platform::end_process_now(3);
}

// Without an alert hook nobody can be asked, so the text goes to standard error and the answer is
// Cancel, or None when no choices were offered. Each call counts as a reported error, interrupts
// included.
ErrorChoice show_alert(const std::string& text, bool choices) {
    ++es().reported;
    auto& h = error_hooks();
    bool suspend = !h.suspend_allowed || h.suspend_allowed();
    if (h.alert) return h.alert(text, choices, suspend);
    platform::write_stream(platform::StandardStream::Error, text + "\n");
    platform::flush_stream(platform::StandardStream::Error);
    return choices ? ErrorChoice::Cancel : ErrorChoice::None;
}

Resume resume_for(ErrorChoice choice) {
    switch (choice) {
    case ErrorChoice::Cancel: return Resume::Cancel;
    case ErrorChoice::Ignore: return Resume::NextLine;
    case ErrorChoice::Suspend: return Resume::Suspend;
    case ErrorChoice::None: break;
    }
    return Resume::Abandon;
}

// Runs one clean-up step under the reporting frame: an error it raises is
// dropped.
void run_protected(const std::function<void()>& step) {
    if (!step) return;
    try {
        // The frame has the current level, so raise_error() throws a nonfatal error to it and does
        // not start another report.
        with_error_frame([&] { step(); });
    } catch (const TarnicError&) {
    }
}

std::string trace_of_callers() {
    auto& h = error_hooks();
    std::string out;
    if (!h.callers) return out;
    for (const auto& name : h.callers()) {
        out += "\n";
        out += resident(42);
        out += name;
    }
    return out;
}

}  // namespace

ErrorHooks& error_hooks() { return es().hooks; }

void install_error_reporter() { es().installed = true; }

// Frames still alive find their ids gone, and their destructors do nothing. The id counter is
// kept, so later frames get fresh ids.
void uninstall_error_reporter() {
    es().installed = false;
    es().reporting = 0;
    es().frames.clear();
    es().marks = TrapMarks{};
    error_hooks() = ErrorHooks{};
}

bool error_reporter_installed() { return es().installed; }

ErrorFrame::ErrorFrame() : id_(es().next_frame_id++), level_(current_level()) {
    es().frames.push_back({id_, level_});
}

ErrorFrame::~ErrorFrame() {
    // Frames are strictly nested; an unwinding exception pops them in order.
    for (auto it = es().frames.end(); it != es().frames.begin();) {
        --it;
        if (it->id == id_) {
            es().frames.erase(it, es().frames.end());
            break;
        }
    }
}

int innermost_frame_level() { return es().frames.empty() ? -1 : es().frames.back().level; }

bool error_frame_active(int id) {
    for (const ErrorState::Frame& f : es().frames)
        if (f.id == id) return true;
    return false;
}

std::string error_message(int number) {
    std::string text;
    error_text(number, text);
    return text;
}

int error_text(int number, std::string& text) {
    const ErrorInfo* info = find_error(number);
    try {
        if (!resource_container_open()) {
            text = kErrorTextFallback;
        } else if (!info) {
            // The low ten bits are the index within the group, here 58; for number 5000 the text
            // is "Unknown error code 5000".
            text = format_message(resident_text(kUnknownErrorMessage & 0x3FF), {number});
        } else {
            text = message_text(info->message);
        }
    } catch (const TarnicError&) {
        text = kErrorTextFallback;
    }
    return info ? static_cast<int>(info->flags) : -1;
}

int last_error_number() { return es().last_error; }
std::string last_error_message() { return es().last_message; }
// Stored as number + 1, because 0 is an error number too: while error 0 is reported the field
// holds 1, and 0 means no report.
int error_being_reported() { return es().reporting ? es().reporting - 1 : 0; }
int errors_reported() { return es().reported; }
void note_error_reported() { ++es().reported; }

TrapMarks& trap_marks() { return es().marks; }

// Drops marks set at `level` or deeper: with level 3, a mark at 3 goes and one at 2 stays. Unset
// marks are -1.
void clear_trap_marks_from(int level) {
    if (es().marks.on_error >= level) es().marks.on_error = -1;
    if (es().marks.on_escape >= level) es().marks.on_escape = -1;
    if (es().marks.on_key >= level) es().marks.on_key = -1;
}

[[noreturn]] void raise_error(int number) {
    auto& h = error_hooks();
    if (number == err::CANNOT_OPEN_FILE && h.last_open_error) {
        if (int specific = h.last_open_error()) number = specific;
    }
    if (number == err::PROCEDURE_CANCELLED && h.cancel_levels) h.cancel_levels();

    if (!es().installed) {
        // Library use before start-up: the innermost frame, if any, gets it.
        throw TarnicError(number, es().frames.empty() ? 0 : es().frames.back().id);
    }
    bool fatal = error_is_fatal(number);
    // A frame opened at level 1 does not get an error raised at level 2; that one is reported. The
    // test comes before the one for a running report, so a clean-up step can fail without ending
    // the process.
    if (!fatal && !es().frames.empty() && es().frames.back().level == current_level())
        throw TarnicError(number, es().frames.back().id);

    if (h.reset_command_state) run_protected(h.reset_command_state);
    // Errors that a frame takes do not get this far and leave the last error as it was.
    es().last_error = number;

    if (es().reporting) {
        // An error while an error is being reported: nothing more can be
        // trusted, so the process ends without asking anything.
        int reported = es().reporting - 1;
        write_console("\n" + format_message(resident(57),
                                            {number, reported}) +
                      "\n");
        end_abnormally();
    }
    es().reporting = number + 1;

    if (h.module_cleanups) run_protected(h.module_cleanups);
    // Each step has its own protection, so one that fails does not stop the rest.
    for (const auto& step : h.cleanups) run_protected(step);
    std::string text;
    error_text(number, text);
    settings().console_in_force = true;

    bool interactive = !program_running();
    bool in_on_error = es().marks.on_error >= 0;

    if (fatal || (in_on_error && interactive)) {
        show_alert(text, false);
        if (fatal) end_abnormally();
        // Cleared before the throw, or the next error would count as one raised during a report
        // and end the process.
        es().reporting = 0;
        throw RecoveryUnwind{number, Resume::Abandon};
    }
    // An error inside the running handler goes to the user; starting the handler again could
    // repeat without end.
    if (in_on_error) {
        ErrorChoice choice = show_alert(text, true);
        es().reporting = 0;
        throw RecoveryUnwind{number, resume_for(choice)};
    }
    if (h.run_on_error) {
        es().marks.on_error = current_level();
        es().last_message = text;
        // The handler runs with no report open, so that an error in it does not end the process as
        // a nested one. If the hook returns true, its mark stays set for clear_trap_marks_from()
        // to remove; if false, mark and report are restored and the alert follows.
        es().reporting = 0;
        Resume resume = Resume::NextLine;
        if (h.run_on_error(number, resume)) throw RecoveryUnwind{number, resume};
        es().marks.on_error = -1;
        es().reporting = number + 1;
    }
    es().last_message = text;
    ErrorChoice choice = show_alert(text, !interactive);
    es().reporting = 0;
    throw RecoveryUnwind{number, interactive ? Resume::Abandon : resume_for(choice)};
}

namespace {
// The host layer and the memory manager raise their errors through here.
const bool g_raiser_installed = (platform::set_error_raiser(&raise_error), true);
}  // namespace

void interrupt() {
    auto& h = error_hooks();
    // An escape handler already running swallows further interrupts; an error handler does not
    // block them.
    if (es().marks.on_escape >= 0) return;
    if (h.run_on_escape) {
        int level = current_level();
        es().marks.on_escape = level;
        if (h.run_on_escape()) return;
        es().marks.on_escape = -1;
    }
    std::string text = resident(7);
    if (program_running()) {
        ErrorChoice choice = show_alert(text + trace_of_callers(), true);
        throw RecoveryUnwind{0, resume_for(choice)};
    }
    write_console(text + "\n");
    throw RecoveryUnwind{0, Resume::Abandon};
}

void key_trap() {
    auto& h = error_hooks();
    // Dropped, not queued, while any of the three handlers is running, whereas interrupt() gives
    // way only to its own.
    if (es().marks.on_error >= 0 || es().marks.on_escape >= 0 || es().marks.on_key >= 0) return;
    if (!h.run_on_key) return;
    es().marks.on_key = current_level();
    if (!h.run_on_key()) es().marks.on_key = -1;
}

}  // namespace tarnic
