// The program interpreter: call levels, the run-time structure stack, the
// control-flow verbs, user-defined functions and the trap routines.
//
// Frame 0 is the top level (the Command window). Each DO, user-defined
// function call or trap routine adds a frame; at most 32 frames exist.
// A DO adds its frame to the loop that runs the caller; a user-defined
// function or a trap routine runs its own nested loop until its frame has
// returned. Every loop is a recovery point: it catches the unwind of a
// reported error and goes on as its Resume says.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "expr/value.h"
#include "language/clauses.h"
#include "language/errors.h"
#include "language/programs.h"

namespace tarnic {
struct Module;
}

namespace tarnic::interp {

constexpr int kMaxFrames = 32;
constexpr int kMaxLoopEntries = 63;

struct Frame {
    prog::ProgramPtr program;  // none at the top level and for trap levels
    int procedure = -1;
    const prog::Procedure* code = nullptr;  // the procedure's loaded code
    prog::CodeLock hold;     // keeps the code locked while the frame lives
    uint32_t line = 0;       // index of the current line in the procedure
    uint32_t next = 0;       // the line that follows it
    uint32_t call_line = 0;  // the line that called the next level
    std::size_t structure_depth = 0;
    int saved_level = 1;     // the interactive level of the caller
    enum Kind : uint8_t { Top, Do, Function, Trap } kind = Top;
    int argument_count = 0;              // passed by the call that made the frame
    bool parameters_bound = false;
    expr::Value result;                   // RETURN value of a function
};

class Interpreter {
public:
    Interpreter();

    // Lends the error reporter, the variables and the main loop what they
    // ask of the interpreter (the program module's start step).
    void install_hooks();

    int level() const { return int(frames_.size()) - 1; }
    bool program_running() const;
    const std::vector<Frame>& frames() const { return frames_; }
    std::vector<std::string> callers() const;

    // DO from C++: calls procedure `name` with `args` by value; the loop of
    // the caller runs it.
    void call(const std::string& name, std::vector<expr::Value> args = {});
    // Runs the program lines while a program runs (the main loop's side).
    void run_program();
    // Calls a user-defined function and returns its result.
    expr::Value call_function(uint16_t name, expr::Value* args, int count);
    // Runs a trap routine's command as a new call level; true when it
    // ended by RETRY.
    bool run_trap(const std::string& command);

    // Back to the top level: every level returns (CANCEL, tests).
    void cancel_all();
    // Every level above `level` returns.
    void cancel_to(int level);
    // CANCEL: the levels return down to the level of the innermost error
    // frame, which receives "Procedure cancelled." (99); with no frame,
    // down to the top level, showing "Do cancelled".
    [[noreturn]] void cancel_program();
    // Clears everything (tests).
    void reset();

    std::string on_error, on_escape, on_key;

    // The line being run (program lines only) and where execution goes on.
    const uint8_t* current_line() const { return current_; }
    // Verb handlers that read their clauses many times get the cached
    // reader of the current program line.
    const ClauseReader& reader(const uint8_t* line) {
        if (line == current_ && current_reader_ && current_reader_->reader) return *current_reader_->reader;
        return make_reader(line);
    }
    // The value of the expression that begins clause 0 of `line`, read by
    // `r` (the line's reader); for a line of the running program its
    // length is decoded once.
    const expr::Value& evaluate_condition(const uint8_t* line, const ClauseReader& r);
    // The same for the line alone, through its short form once decoded.
    const expr::Value& evaluate_condition(const uint8_t* line) {
        if (const prog::Procedure::LineForm* f = line_form(line); f && f->short_code && f->short_form.usable())
            if (const expr::Value* v = expr::evaluator().evaluate_kept(f->short_form)) return *v;
        return evaluate_condition(line, reader(line));
    }
    // The length of the expression of clause `position` of `line`, read
    // by `r`, for a verb whose line evaluates that one expression (IF and
    // CASE clause 0, RETURN clause 1); decoded once for a program line.
    std::size_t line_clause_length(const uint8_t* line, const ClauseReader& r, std::size_t position);
    // The value of the expression `code` (of `size` bytes) that `line`
    // stores or tests, as evaluate_kept() gives it; for a line of the
    // running program through its short form when the code has one.
    const expr::Value& evaluate_line_value(const uint8_t* line, const uint8_t* code, std::size_t size);
    // The value of `code` through its short form when `line` is the
    // running program line and the code has one that gives it; else nullptr
    // (the code is then to be evaluated in full).
    const expr::Value* short_value(const uint8_t* line, const uint8_t* code, std::size_t size);
    // What is decoded of `line` when it is the running program line, else
    // nullptr.
    prog::Procedure::LineForm* line_form(const uint8_t* line) const {
        return line == current_ ? current_reader_ : nullptr;
    }

private:
    struct LoopEntry {
        uint8_t kind;
        uint8_t extra = 0;
        uint32_t first = 0;   // line index of the opening line (DO CASE: ENDCASE)
        uint32_t second = 0;  // line index of the closing line (DO CASE: taken flag)
        const uint8_t* condition = nullptr;  // expression code (DO WHILE, SCAN FOR)
        std::size_t condition_length = 0;
        const uint8_t* while_code = nullptr;
        const uint8_t* scope = nullptr;
        int64_t remaining = -1;  // SCAN: what NEXT n has still to take
        uint16_t variable = 0;  // FOR
        bool integer = false;
        int32_t ilimit = 0, istep = 1;
        double rlimit = 0, rstep = 1;
        int decimals = 0;                        // FOR: of the limit and the step
        int step_width = 1, step_decimals = 0;  // FOR: the step's, for the sum
        std::string macro = {};  // the substituted text of a macro condition
        expr::ShortForm short_condition = {};  // DO WHILE
    };
    friend struct StructureVerbs;
    friend struct VariableVerbs;
public:
    using Entry = LoopEntry;
private:

    void step();
    // The reader of `line` made now (kept for the running line).
    const ClauseReader& make_reader(const uint8_t* line);
    void run_until(std::size_t base, bool nested);
    void handle_unwind(const RecoveryUnwind& u, std::size_t base, bool nested);
    // Every 64 lines: signals, the output flush, the keyboard.
    void poll_keyboard() {
        if ((++poll_counter_ & 63) == 0) poll_now();
    }
    void poll_now();
    Frame& top() { return frames_.back(); }
    bool in_program_line() const { return running_line_ > 0; }
    // A line of the running program, not one typed at the Command window;
    // otherwise `error` (233 unless the verb gives its own).
    void require_program(const uint8_t* line, int error = err::NOT_INTERACTIVE) {
        if (line == nullptr || line != current_ || frames_.size() <= 1) raise_error(error);
    }

    // Structure helpers.
    static const prog::Procedure& procedure_of(const Frame& f) { return *f.code; }
    uint32_t line_index(const Frame& f, uint32_t offset);
    // The target of jump slot `slot` of the current line as a line index;
    // false when the slot is unpatched.
    // (Decoded when the procedure loaded.)
    bool slot_target(int slot, uint32_t& target) {
        const Frame& f = frames_.back();
        uint32_t t = procedure_of(f).jumps[std::size_t(f.line) * 2 + std::size_t(slot)];
        if (t == prog::Procedure::kNoJump) return false;
        target = t;
        return true;
    }
    void jump_after(uint32_t target) { frames_.back().next = target + 1; }  // continue after the target line
    void jump_to(uint32_t target) { frames_.back().next = target; }         // continue at the target line
    std::size_t loop_base() const { return frames_.back().structure_depth; }
    void push_entry(LoopEntry e);

    prog::Found find_procedure(const std::string& name, const std::string& in_file);
    // A new level runs `f`; `count` arguments with, for each, -1 or the
    // caller's slot it refers to. When arguments are passed the first
    // line is PARAMETERS, and binds them at once.
    void push_frame(const prog::Found& f, Frame::Kind kind, const expr::Value* args, const int* refs, int count);
    // The parameters `names` of the top level take the arguments; the rest
    // are false.
    void bind_parameters(const uint16_t* names, std::size_t name_count, const expr::Value* args, const int* refs,
                         int count);
    void return_level(bool retry);
    void end_frame();

    std::vector<Frame> frames_;
    std::vector<LoopEntry> loops_;
    const uint8_t* current_ = nullptr;
    std::size_t current_length_ = 0;
    int running_line_ = 0;
    unsigned poll_counter_ = 0;
    uint32_t last_tick_ = 0;
    // Output is shown at least this often while lines run.
    static constexpr int64_t kFlushIntervalNs = 50'000'000;
    int64_t last_flush_ns_ = 0;
    bool resume_same_line_ = false;
    bool last_retry_ = false;
    int cancel_target_ = 0;  // the level a pending error 99 cancels to
    // The cached reader of the line being run (current_), or nullptr.
    prog::Procedure::LineForm* current_reader_ = nullptr;
    std::optional<ClauseReader> scratch_;
};

Interpreter& interpreter();

// A TALK setting that holds while some work runs (a command that must run
// silent). It ends with its scope, or at the latest when the call level
// that began it returns or is cancelled, or when an error at that level is
// reported; TALK then gets back the value it had before.
class TalkState {
public:
    explicit TalkState(bool talk);
    ~TalkState();
    TalkState(const TalkState&) = delete;
    TalkState& operator=(const TalkState&) = delete;

private:
    int id_;
};
// Ends the TALK states begun at `level` or above.
void end_talk_states(int level);
// The TALK states in force, oldest first; a part of the language layer's
// state (language/language_state.h).
struct TalkStates {
    struct Record {
        int id;
        int level;
        bool saved;  // TALK before the state began
    };
    std::vector<Record> records;
    int next_id = 1;
};

// The verbs of programs and variables, the program and array functions,
// SET PROCEDURE, the memory variables' layer of name resolution.
const Module& program_module();
// Installs that module alone (tests).
void install_program_commands();

// The main loop's interactive pass (read a command line at the Command
// window and run it), which a nested loop of the interpreter runs while
// the interactive level is non-zero. The start-up sequence installs it;
// without it a nested loop returns as soon as the level is interactive.
void set_interactive_pass(void (*pass)());

}  // namespace tarnic::interp
