/*
 * Answers questions about the running program by reading the interpreter's frame stack. One helper
 * picks the frame to report on, and the line offset found there goes through prog::source_line to
 * become a line number or source text. The failing line takes two steps: note_failing_line stores
 * program, procedure and offset in the language state while the frames of the error still stand,
 * and the two readers look up text or position from that record later. The functions themselves
 * are handed over as one FunctionList.
 */
#include "language/program_functions.h"

#include <cstdio>
#include <string>

#include "expr/dates.h"
#include "expr/evaluator.h"
#include "language/errors.h"
#include "language/interpreter.h"
#include "language/language_state.h"
#include "language/set_command.h"
#include "language/source_lines.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "startup/settings.h"

namespace tarnic::interp {

using expr::CallArgs;
using expr::FunctionList;
using expr::Value;

namespace {

// The innermost frame that runs program code (trap levels run a command
// line and have none), or nullptr at the Command window.
const interp::Frame* program_frame(int level = -1) {
    const auto& frames = interp::interpreter().frames();
    if (level >= 0) {
        // Level 0 has no program to report, and a level past the top of the stack gives nullptr,
        // not an error: with three frames only levels 1 and 2 can answer.
        if (level < 1 || level >= int(frames.size())) return nullptr;
        const interp::Frame& f = frames[std::size_t(level)];
        return f.program && f.code ? &f : nullptr;
    }
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        if (it->program && it->code) return &*it;
    return nullptr;
}

// A frame keeps the index of its line, and the procedure's table turns it into a byte offset in
// the code. An index past the table, such as 5 with five lines, gives 0.
uint32_t line_offset(const interp::Frame& f) {
    const auto& lines = f.code->lines;
    return f.line < lines.size() ? lines[f.line] : 0;
}

std::string procedure_name(const interp::Frame& f) {
    return f.program->procedures.at(std::size_t(f.procedure)).name;
}

// The argument count of the call that made the innermost frame: 0 at the
// Command window and in a trap level, which runs a command line.
int parameters_of_current() {
    const auto& frames = interpreter().frames();
    if (frames.size() <= 1) return 0;
    const Frame& f = frames.back();
    return f.program ? f.argument_count : 0;
}

FailingLine& failing_line() { return language_state().failing_line; }

}  // namespace

void note_failing_line() {
    FailingLine& fl = failing_line();
    // Cleared before the checks below, so an error outside a running program leaves no line of an
    // earlier error behind.
    fl = FailingLine{};
    if (!interp::interpreter().program_running()) return;
    if (const interp::Frame* f = program_frame()) {
        // The shared pointer keeps the program alive for the later lookup even when the cache
        // drops it.
        fl.program = f->program;
        fl.procedure = f->procedure;
        fl.offset = line_offset(*f);
    }
}

std::string failing_line_source() {
    const FailingLine& fl = failing_line();
    if (!fl.program) return {};
    return prog::source_line(*fl.program, fl.procedure, fl.offset).text;
}

std::string failing_line_position() {
    const FailingLine& fl = failing_line();
    if (!fl.program) return {};
    const int line = prog::source_line(*fl.program, fl.procedure, fl.offset).number;
    // A number of zero or less means the line is unknown, so no position such as "TEST.PRG(0)" is
    // given out.
    if (line <= 0) return {};
    return fl.program->name + ".PRG(" + std::to_string(line) + ")";
}

namespace {

// ---------------------------------------------------------------------------
// SYS(n)

std::string unique_file_name() {
    static uint32_t counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // Hundredths of a second plus a step of 7919 for each number tried, cut to eight digits.
        // With the counter at 0 and the clock at 100.00 seconds, the first two tries are 00010000
        // and 00017919.
        uint32_t n = (uint32_t(platform::seconds() * 100) + counter++ * 7919u) % 100000000u;
        char name[16];
        std::snprintf(name, sizeof name, "%08u", n);
        platform::FileFinder f;
        // A name is taken when anything carries it under whatever extension, directories and
        // hidden files included.
        if (!f.first(std::string(name) + ".*", platform::kAttrDirectory | platform::kAttrHidden)) return name;
    }
    return "00000000";
}

std::string unique_name() {
    static uint64_t last = 0;
    uint64_t now = uint64_t(expr::today()) * 86400000ull + uint64_t(platform::seconds() * 1000);
    // Calls within one millisecond, or after the clock went back, would repeat a name; stepping
    // past the last value keeps them rising.
    if (now <= last) now = last + 1;
    last = now;
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string s(9, '0');
    // Base 36, filled from the right over the zeros: a value of 37 gives "000000011".
    for (int i = 8; i >= 0; --i, now /= 36) s[std::size_t(i)] = digits[now % 36];
    return "_" + s;
}

std::string current_directory_text() {
    std::string dir = platform::current_directory();
    // The drive goes first, then a closing backslash unless it is the whole path: "C:\DATA\"
    // becomes "\DATA", while "C:\" stays "\".
    if (dir.size() >= 2 && dir[1] == ':') dir.erase(0, 2);
    if (dir.size() > 1 && dir.back() == '\\') dir.pop_back();
    if (dir.empty()) dir = "\\";
    return platform::upper_ascii(dir);
}

std::string executing_program(int level) {
    const interp::Frame* f = program_frame(level);
    if (!f) return {};
    std::string file = platform::upper_ascii(platform::full_dos_name(f->program->object));
    // Procedure 0 is the main program, which is reported by its file alone; another procedure puts
    // its own name in front.
    if (f->procedure == 0) return file;
    return "PROCEDURE " + platform::upper_ascii(procedure_name(*f)) + " " + file;
}

void sys(CallArgs& a) {
    int code = a.int_arg(0, 0, 100000, err::INVALID_FUNCTION_ARGUMENT);
    auto text = [&](const std::string& s) { a.set_string(s); };
    switch (code) {
        case 1: return text(std::to_string(expr::today()));
        case 2: return text(std::to_string(int(platform::seconds())));
        case 3: return text(unique_file_name());
        case 5: return text(platform::current_drive_name());
        case 6: {
            std::string d = platform::upper_ascii(settings().printer_device);
            while (!d.empty() && (d.back() == ':' || d.back() == ' ')) d.pop_back();
            return text(d);
        }
        case 7: return text("");
        case 16:
            // With no second argument, -1 selects the innermost program. A level that is given
            // must lie in 0 to 255, and one without a program yields an empty string.
            return text(
                executing_program(a.count() > 1 ? a.int_arg(1, 0, 255, err::INVALID_FUNCTION_ARGUMENT) : -1));
        case 2001: {
            if (a.count() < 2) raise_error(err::TOO_FEW_ARGUMENTS);
            std::string k(a.string_arg(1));
            // The result is stored as set_function returns it, not turned into text here. The
            // third argument counts by being present; its value is not read.
            a.result() = set_function(k, a.count() > 2);
            return;
        }
        case 2003: return text(current_directory_text());
        case 2015: return text(unique_name());
        case 2020: {
            int64_t total = platform::disk_total_space(platform::current_drive_name());
            // A negative total is reported as 0.
            return text(std::to_string(total < 0 ? 0 : total));
        }
        default: raise_error(err::FEATURE_NOT_AVAILABLE);
    }
}

}  // namespace

FunctionList program_functions() {
    FunctionList fns;
    // --- program state ---------------------------------------------------
    fns.add("PROGRAM", [](CallArgs& a) {
        if (a.count() > 1) raise_error(err::TOO_MANY_ARGUMENTS);
        int level = -1;
        if (a.count() > 0) {
            level = a.int_arg(0, -1, 255, err::INVALID_FUNCTION_ARGUMENT);
            if (level == -1) {
                // Only a written -1 gets here and returns the level as a number; a call without an
                // argument also has level -1 but goes on to the innermost program's name.
                a.result().set_integer(interp::interpreter().level(), 10);
                return;
            }
        }
        const interp::Frame* f = program_frame(level);
        a.set_string(f ? platform::upper_ascii(procedure_name(*f)) : std::string());
    });
    fns.add("LINENO", [](CallArgs& a) {
        if (a.count() > 1) raise_error(err::TOO_MANY_ARGUMENTS);
        // Any nonzero argument asks for the line counted within the procedure instead of within
        // the file.
        bool in_procedure =
            a.count() > 0 && a.int_arg(0, INT32_MIN / 2, INT32_MAX / 2, err::INVALID_FUNCTION_ARGUMENT) != 0;
        int n = 0;
        if (const interp::Frame* f = program_frame()) {
            prog::SourceLine s = prog::source_line(*f->program, f->procedure, line_offset(*f));
            n = in_procedure ? s.in_procedure : s.number;
        }
        a.result().set_integer(n, 10);
    });
    fns.add("PARAMETERS", [](CallArgs& a) { a.result().set_integer(parameters_of_current(), 10); });
    fns.add("SYS", sys);
    return fns;
}

}  // namespace tarnic::interp
