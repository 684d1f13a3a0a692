#include "language/errors.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "language/error_table.h"
#include "startup/format.h"
#include "startup/resources.h"
#include "startup/settings.h"

namespace tarnic {

namespace {

struct FrameRecord {
    int id;
    int level;
};

std::vector<FrameRecord> g_frames;
int g_next_frame_id = 1;
bool g_installed = false;
int g_reporting = 0;  // number being reported + 1, 0 when none
int g_last_error = 0;
std::string g_last_message;
int g_reported = 0;
TrapMarks g_marks;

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
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
}

[[noreturn]] void end_abnormally() {
    auto& h = error_hooks();
    if (h.abnormal_termination) h.abnormal_termination();
    // The hook normally does not return; make sure the process ends.
    std::fflush(nullptr);
    static const char text[] = "ABNORMAL TERMINATION\r\n";
    ssize_t ignored = ::write(STDOUT_FILENO, text, sizeof text - 1);
    (void)ignored;
    std::_Exit(3);
}

ErrorChoice show_alert(const std::string& text, bool choices) {
    ++g_reported;
    auto& h = error_hooks();
    bool suspend = !h.suspend_allowed || h.suspend_allowed();
    if (h.alert) return h.alert(text, choices, suspend);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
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

ErrorHooks& error_hooks() {
    static ErrorHooks hooks;
    return hooks;
}

void install_error_reporter() { g_installed = true; }

void uninstall_error_reporter() {
    g_installed = false;
    g_reporting = 0;
    g_frames.clear();
    g_marks = TrapMarks{};
    error_hooks() = ErrorHooks{};
}

bool error_reporter_installed() { return g_installed; }

ErrorFrame::ErrorFrame() : id_(g_next_frame_id++), level_(current_level()) {
    g_frames.push_back({id_, level_});
}

ErrorFrame::~ErrorFrame() {
    // Frames are strictly nested; an unwinding exception pops them in order.
    for (auto it = g_frames.end(); it != g_frames.begin();) {
        --it;
        if (it->id == id_) {
            g_frames.erase(it, g_frames.end());
            break;
        }
    }
}

int innermost_frame_level() { return g_frames.empty() ? -1 : g_frames.back().level; }

bool error_frame_active(int id) {
    for (const FrameRecord& f : g_frames)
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
            text = format_message(resident_text(kUnknownErrorMessage & 0x3FF), {number});
        } else {
            text = message_text(info->message);
        }
    } catch (const TarnicError&) {
        text = kErrorTextFallback;
    }
    return info ? static_cast<int>(info->flags) : -1;
}

int last_error_number() { return g_last_error; }
std::string last_error_message() { return g_last_message; }
int error_being_reported() { return g_reporting ? g_reporting - 1 : 0; }
int errors_reported() { return g_reported; }

TrapMarks& trap_marks() { return g_marks; }

void clear_trap_marks_from(int level) {
    if (g_marks.on_error >= level) g_marks.on_error = -1;
    if (g_marks.on_escape >= level) g_marks.on_escape = -1;
    if (g_marks.on_key >= level) g_marks.on_key = -1;
}

[[noreturn]] void raise_error(int number) {
    auto& h = error_hooks();
    if (number == err::CANNOT_OPEN_FILE && h.last_open_error) {
        if (int specific = h.last_open_error()) number = specific;
    }
    if (number == err::PROCEDURE_CANCELLED && h.cancel_levels) h.cancel_levels();

    if (!g_installed) {
        // Library use before start-up: the innermost frame, if any, gets it.
        throw TarnicError(number, g_frames.empty() ? 0 : g_frames.back().id);
    }
    bool fatal = error_is_fatal(number);
    if (!fatal && !g_frames.empty() && g_frames.back().level == current_level())
        throw TarnicError(number, g_frames.back().id);

    if (h.reset_command_state) run_protected(h.reset_command_state);
    g_last_error = number;

    if (g_reporting) {
        // An error while an error is being reported: nothing more can be
        // trusted, so the process ends without asking anything.
        int reported = g_reporting - 1;
        write_console("\n" + format_message(resident(57),
                                            {number, reported}) +
                      "\n");
        end_abnormally();
    }
    g_reporting = number + 1;

    if (h.module_cleanups) run_protected(h.module_cleanups);
    for (const auto& step : h.cleanups) run_protected(step);
    std::string text;
    error_text(number, text);
    settings().console_in_force = true;

    bool interactive = !program_running();
    bool in_on_error = g_marks.on_error >= 0;

    if (fatal || (in_on_error && interactive)) {
        show_alert(text, false);
        if (fatal) end_abnormally();
        g_reporting = 0;
        throw RecoveryUnwind{number, Resume::Abandon};
    }
    if (in_on_error) {
        ErrorChoice choice = show_alert(text, true);
        g_reporting = 0;
        throw RecoveryUnwind{number, resume_for(choice)};
    }
    if (h.run_on_error) {
        g_marks.on_error = current_level();
        g_last_message = text;
        g_reporting = 0;
        Resume resume = Resume::NextLine;
        if (h.run_on_error(number, resume)) throw RecoveryUnwind{number, resume};
        g_marks.on_error = -1;
        g_reporting = number + 1;
    }
    g_last_message = text;
    ErrorChoice choice = show_alert(text, !interactive);
    g_reporting = 0;
    throw RecoveryUnwind{number, interactive ? Resume::Abandon : resume_for(choice)};
}

void interrupt() {
    auto& h = error_hooks();
    if (g_marks.on_escape >= 0) return;
    if (h.run_on_escape) {
        int level = current_level();
        g_marks.on_escape = level;
        if (h.run_on_escape()) return;
        g_marks.on_escape = -1;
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
    if (g_marks.on_error >= 0 || g_marks.on_escape >= 0 || g_marks.on_key >= 0) return;
    if (!h.run_on_key) return;
    g_marks.on_key = current_level();
    if (!h.run_on_key()) g_marks.on_key = -1;
}

}  // namespace tarnic
