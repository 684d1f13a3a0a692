// The interpreter's frames and run loop: call levels, running program
// lines, user-defined function calls, trap routines (and ON, which names
// them) and the TALK states of commands; the verbs live in the files that
// install_*_verbs name.
#include "language/interpreter.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/opcodes.h"
#include "language/clause_codes.h"
#include "language/compiler.h"
#include "language/dispatch.h"
#include "language/errors.h"
#include "language/interactive_level.h"
#include "language/interpreter_verbs.h"
#include "language/keywords.h"
#include "language/language_state.h"
#include "language/set_command.h"
#include "language/macros.h"
#include "language/array_functions.h"
#include "language/module.h"
#include "language/program_functions.h"
#include "language/set_codes.h"
#include "language/variables.h"
#include "listings/output.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "startup/format.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/signals.h"
#include "startup/resources.h"
#include "startup/settings.h"

namespace tarnic::interp {

using expr::Type;
using expr::Value;
using vars::variables;
using namespace detail;

namespace {

// Thrown when a RETURN ended levels below the one a nested loop was
// started for: the loops in between end too.
struct ReturnUnwind {};

// ON ERROR, ON ESCAPE and ON KEY [command]; the other forms are still to
// be built.
void on_command(const uint8_t* line) {
    // The routine is kept as source text, not compiled here: run_trap() compiles it each time the
    // trap fires. An empty string counts as no routine set, which is what the hooks test for.
    ClauseReader r(line);
    const uint8_t* b = r.has(0) ? r.clause(0) : nullptr;
    if (!b || *b == kTextLeader) raise_error(err::FEATURE_NOT_AVAILABLE);
    std::string command(r.text(0));
    Interpreter& in = interpreter();
    if (*b == clause::byte_of(clause::ERROR)) in.on_error = command;
    else if (*b == clause::byte_of(clause::ESCAPE)) in.on_escape = command;
    else in.on_key = command;
}

}  // namespace


Interpreter& interpreter() { return language_state().interpreter; }


// run_until() calls this pass when a nested loop finds the interactive level non-zero. A nested
// loop cannot return to the main loop for input, because a function call or trap is still waiting
// for it.
void set_interactive_pass(void (*pass)()) { language_state().interactive_pass = pass; }

namespace {
// The records are kept oldest first, so those of deeper call levels lie nearer the end. Ending one
// state therefore also ends the ones begun after it.
std::vector<TalkStates::Record>& talk_states() { return language_state().talk_states.records; }

// Ends the states from position `from` up: TALK gets the value it had
// before the first of them.
void end_talk_states_at(std::size_t from) {
    if (from >= talk_states().size()) return;
    // Only the oldest record's value counts, as the later ones saved settings made by earlier
    // states. With TALK on, A saves on and sets off, then B saves off and sets on; ending at A
    // puts back on and drops both records.
    settings().talk = talk_states()[from].saved;
    talk_states().resize(from);
}
}  // namespace

TalkState::TalkState(bool talk) : id_(language_state().talk_states.next_id++) {
    // The record takes the current setting, so it must be pushed before TALK is changed on the
    // next line.
    talk_states().push_back({id_, interpreter().level(), settings().talk});
    settings().talk = talk;
}

TalkState::~TalkState() {
    // The record is looked up by id because it may be gone already, ended with its call level or
    // with an older state. Then nothing is found and TALK stays as it is.
    for (std::size_t i = 0; i < talk_states().size(); ++i)
        if (talk_states()[i].id == id_) {
            end_talk_states_at(i);
            return;
        }
}

// Ends the states begun at `level` or deeper, searching from the newest. With records at levels 0,
// 1, 2, 2 and level 2, i stops at 2, so TALK gets the value saved by the third record. Level 0
// ends all of them.
void end_talk_states(int level) {
    std::size_t i = talk_states().size();
    while (i > 0 && talk_states()[i - 1].level >= level) --i;
    end_talk_states_at(i);
}

Interpreter::Interpreter() {
    // The space is reserved up front because step() and call_function() hold references to frames
    // while deeper ones are pushed. push_frame() refuses to go past kMaxFrames, so the storage
    // does not move under them.
    frames_.reserve(kMaxFrames + 4);
    // The bottom frame has no program and stands for the command level. It stays for good, which
    // is why tests for a running program compare the size with 1.
    frames_.emplace_back();
}

void Interpreter::reset() {
    frames_.clear();
    frames_.emplace_back();
    loops_.clear();
    end_talk_states(0);
    current_ = nullptr;
    current_reader_ = nullptr;
    on_error.clear();
    on_escape.clear();
    on_key.clear();
    resume_same_line_ = false;
    variables().set_level(0);
}

// Both tests are needed: a suspended program keeps its frames but has a non-zero interactive
// level, so it does not count as running.
bool Interpreter::program_running() const { return interactive_level() == 0 && frames_.size() > 1; }

// Walks from the innermost frame outwards; frames without a program, such as the bottom one, add
// no name.
std::vector<std::string> Interpreter::callers() const {
    std::vector<std::string> out;
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
        if (it->program) out.push_back(it->program->procedures.at(std::size_t(it->procedure)).name);
    return out;
}


// Turns a byte offset into a line number by binary search, so `lines` must be in ascending order.
// An offset that is not exactly the start of a line is an error, not rounded to a neighbour.
uint32_t Interpreter::line_index(const Frame& f, uint32_t offset) {
    const auto& lines = procedure_of(f).lines;
    auto it = std::lower_bound(lines.begin(), lines.end(), offset);
    if (it == lines.end() || *it != offset) raise_error(err::NOT_OBJECT_FILE);
    return uint32_t(it - lines.begin());
}

// The running line's reader is placed in that line's own form, where line_clause_length()
// recognises it by address. Other lines share one scratch reader, so a reference to it holds only
// until the next such line is read.
const ClauseReader& Interpreter::make_reader(const uint8_t* line) {
    if (line == current_ && current_reader_) return current_reader_->reader.emplace(line, current_length_);
    scratch_.emplace(line);
    return *scratch_;
}

const Value& Interpreter::evaluate_condition(const uint8_t* line, const ClauseReader& r) {
    std::size_t n = line_clause_length(line, r, 0);
    return evaluate_line_value(line, r.expression(0), n);
}

// Evaluates through the decoded short form kept with the running line. A null result means there
// is no value this way, and evaluate_line_value() then runs the full evaluator.
const Value* Interpreter::short_value(const uint8_t* line, const uint8_t* code, std::size_t size) {
    if (line != current_ || !current_reader_) return nullptr;
    prog::Procedure::LineForm& f = *current_reader_;
    // The form is keyed by the address of the expression's code. An unusable form is remembered
    // too, so decoding is not tried again on each pass of a loop.
    if (f.short_code != code) {
        f.short_form = expr::ShortForm::decode(code, size);
        f.short_code = code;
    }
    return f.short_form.usable() ? expr::evaluator().evaluate_kept(f.short_form) : nullptr;
}

const Value& Interpreter::evaluate_line_value(const uint8_t* line, const uint8_t* code, std::size_t size) {
    if (const Value* v = short_value(line, code, size)) return *v;
    return expr::evaluator().evaluate_kept(code, size);
}

std::size_t Interpreter::line_clause_length(const uint8_t* line, const ClauseReader& r, std::size_t position) {
    const uint8_t* e = r.expression(position);
    if (!e) raise_error(err::SYNTAX_ERROR);
    // The length is remembered only when `r` is the very reader stored with the running line; a
    // reader built elsewhere is measured each time. There is one remembered length per line, not
    // one per clause position.
    std::size_t* known = line == current_ && current_reader_ && current_reader_->reader &&
                                 &*current_reader_->reader == &r
                             ? &current_reader_->condition_length
                             : nullptr;
    std::size_t n = known ? *known : 0;
    if (!n) {
        // The end of the clause bounds the measuring. A length of 0 is a syntax error, which
        // leaves 0 free to mean "not measured yet" in the remembered value.
        n = expression_code_length(e, r.clause(position) + r.length(position));
        if (!n) raise_error(err::SYNTAX_ERROR);
        if (known) *known = n;
    }
    return n;
}

void Interpreter::push_entry(LoopEntry e) {
    // The limit covers the open structures of all call levels together, since they share one
    // stack; each frame's structure_depth marks where its own begin.
    if (loops_.size() >= std::size_t(kMaxLoopEntries)) raise_error(err::STRUCTURE_NESTING_TOO_DEEP);
    loops_.push_back(std::move(e));
}

// ---------------------------------------------------------------------------
// Running lines

void Interpreter::poll_now() {
    if (platform::termination_requested()) {
        // Asked to end from outside (SIGTERM, SIGHUP): as QUIT.
        static constexpr uint8_t kQuitLine[] = {verb::QUIT, kEndOfLine};
        run_line(kQuitLine);
    }
    // Output is flushed at most once per interval. The comparison with an earlier time covers a
    // clock reading that lies before the last flush, which would otherwise hold the output back
    // until the clock caught up.
    const int64_t now = platform::elapsed_ns();
    // The screen follows a running program.
    if (now - last_flush_ns_ >= kFlushIntervalNs || now < last_flush_ns_) {
        last_flush_ns_ = now;
        listings::output_flush();
    }
    uint32_t t = platform::ticks_of_ns(now);
    // The work below runs at most once per clock tick, so short program lines do not pay for a
    // keyboard check each time.
    if (t == last_tick_) return;
    last_tick_ = t;
    run_after_command_steps();
    auto& in = platform::input();
    in.collect();
    // An Escape (or Ctrl+C) interrupts even behind other keys typed ahead.
    if (settings().escape && in.take_break_key()) {
        tarnic::interrupt();
        // When interrupt() comes back, the poll ends here, so ON KEY is not also tried in the same
        // tick.
        return;
    }
    if (!on_key.empty() && in.peek_key() != kKeyNone) key_trap();
}

void Interpreter::step() {
    // Runs lines of the top frame for as long as no line leaves it, calls
    // another level or stops the run; each line is then checked as the
    // run loop checks it.
    const std::size_t depth = frames_.size();
    // These references serve while the frame count stays the same. After a line has run, the frame
    // may be gone, so the code below goes through frames_ by position and checks the size first.
    Frame& f = frames_.back();
    const prog::Procedure& p = procedure_of(f);
    // The line being run, for its handler; afterwards what ran before (a
    // nested line ends inside its caller's).
    struct Current {
        Interpreter& in;
        const uint8_t* line;
        std::size_t length;
        prog::Procedure::LineForm* reader;
        ~Current() {
            in.current_ = line;
            in.current_length_ = length;
            in.current_reader_ = reader;
        }
    } saved{*this, current_, current_length_, current_reader_};
    const auto& raw = language_state().dispatch.raw;
    do {
        const uint32_t index = f.line;
        // Running past the last line is an error and not a quiet return: a procedure has to end
        // with a line that leaves it.
        if (index >= p.lines.size()) raise_error(err::NOT_OBJECT_FILE);
        const uint32_t offset = p.lines[index];
        const uint8_t* code = p.code();  // locked by the frame
        f.next = index + 1;
        if (p.readers_base != code) {
            // The code moved (or was read again) while idle: readers made
            // before point at its old place.
            p.readers.clear();
            p.readers.resize(p.lines.size());
            p.readers_base = code;
        }
        const uint8_t* line = code + offset + 2;
        current_ = line;
        // The stored length counts the two bytes in front of the verb. A stored length of 12 gives
        // 10 bytes, starting at the verb byte that selects the handler.
        current_length_ = prog::stored_length(code, offset) - 2u;
        current_reader_ = &p.readers[index];
        if (DispatchTable::RawHandler h = raw[line[0]]) h(line);
        else run_line(line);
        // A line that pushed a frame still moves its caller on, so a return continues after the
        // call. If the frame itself has ended there is nothing to advance. An exception skips this
        // step and leaves `line` at the failing line, which handle_unwind() relies on.
        if (frames_.size() >= depth) frames_[depth - 1].line = frames_[depth - 1].next;
        // Polled after the move, when line equals next: a trap that resumes at the next line then
        // skips nothing.
        poll_keyboard();
    } while (frames_.size() == depth && interactive_level() == 0);
}

void Interpreter::handle_unwind(const RecoveryUnwind& u, std::size_t base, bool nested) {
    switch (u.resume) {
        case Resume::NextLine:
            // Moves past the failing line, provided the frames this loop serves still exist;
            // otherwise the loop is about to end and the caller's position must stay as it is.
            if (frames_.size() > 1 && frames_.size() >= base) top().line = top().next;
            return;
        // The exception left `line` unchanged, so going back to the loop runs the failing line
        // again.
        case Resume::SameLine: return;
        case Resume::Suspend:
            // The frames stay as they are; the non-zero level alone stops the loops from running
            // further lines.
            interactive_level() = kLevelSuspended | 8;
            resume_same_line_ = true;
            return;
        case Resume::Abandon:
            // Only the typed command is given up here; the suspended program keeps its frames and
            // its place.
            if (interactive_level() != 0) return;  // a command typed while suspended
            [[fallthrough]];
        case Resume::Cancel:
            cancel_all();
            interactive_level() = kLevelInteractive;
            // A nested loop was started from inside a line whose frame has just ended, so it may
            // not return normally; the unwind goes on to the loop outside.
            if (nested) throw u;
            return;
    }
}

// Runs lines until fewer than `base` frames are left. The main loop passes 2, so it ends when only
// the bottom frame remains; a nested loop passes the count including the frame it was started for.
void Interpreter::run_until(std::size_t base, bool nested) {
    for (;;) {
        if (frames_.size() < base) return;
        try {
            if (interactive_level() != 0) {
                // The main loop's side returns to read commands itself. A nested loop has to stay
                // on the C++ stack, so it runs the interactive pass in place and then looks again.
                if (!nested || !language_state().interactive_pass) return;
                language_state().interactive_pass();
                continue;
            }
            step();
        } catch (const RecoveryUnwind& u) {
            handle_unwind(u, base, nested);
        } catch (const ReturnUnwind&) {
            // A RETURN ended levels of a nested loop: the loop condition
            // tells whether this one goes on.
        } catch (const TarnicError& e) {
            // An error for a frame established outside this loop (a CANCEL
            // that stops there) goes on to it.
            if (e.frame() && error_frame_active(e.frame())) throw;
            // An error addressed to a frame that no longer exists: report it
            // as an ordinary error here.
            try {
                raise_error(e.number());
            } catch (const RecoveryUnwind& u) {
                handle_unwind(u, base, nested);
            }
        }
    }
}

void Interpreter::run_program() {
    // The main loop's side: runs while a program runs.
    run_until(2, false);
    // After a suspend the frames are still there and the level is non-zero, so it is left alone;
    // this covers a program that ended with the level still 0.
    if (frames_.size() <= 1 && interactive_level() == 0)
        interactive_level() = kLevelInteractive;
}

// ---------------------------------------------------------------------------
// Levels

prog::Found Interpreter::find_procedure(const std::string& written, const std::string& in_file) {
    std::string name = vars::normal_name(written);
    std::size_t dot = name.find('.');
    // The extension is dropped for the search among procedures: a name such as "a.b" is looked up
    // in the given file as "a".
    std::string proc_name = dot == std::string::npos ? name : name.substr(0, dot);
    if (!in_file.empty()) {
        prog::ProgramPtr p = prog::load_program(in_file);
        int n = p->find(proc_name);
        if (n < 0) raise_error(err::PROCEDURE_NOT_FOUND);
        return {p, n};
    }
    // A name with an extension, drive or path means a file, so it skips the procedures in memory
    // and is loaded below.
    if (dot == std::string::npos && written.find_first_of("\\/:") == std::string::npos) {
        // The running program, the procedure file, the programs of the
        // active levels, the cache.
        for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
            if (!it->program) continue;
            int n = it->program->find(proc_name);
            if (n >= 0) return {it->program, n};
            // The procedure file comes right after the innermost program, and so before the
            // programs of the outer levels when a name exists in both.
            if (it == frames_.rbegin()) {
                if (prog::ProgramPtr pf = prog::procedure_file()) {
                    int m = pf->find(proc_name);
                    if (m >= 0) return {pf, m};
                }
            }
        }
        // Needed when the innermost frame has no program, as at the command level: the loop then
        // passes over it without reaching the procedure file.
        if (prog::ProgramPtr pf = prog::procedure_file()) {
            int m = pf->find(proc_name);
            if (m >= 0) return {pf, m};
        }
        if (prog::ProgramPtr c = prog::cached_program(proc_name)) return {c, 0};
    }
    prog::ProgramPtr p = prog::load_program(written);
    return {p, 0};
}

void Interpreter::push_frame(const prog::Found& found, Frame::Kind kind, const Value* args, const int* refs,
                             int count) {
    // The checks up to the argument test come before any state changes, so a refused call leaves
    // nothing to undo.
    if (frames_.size() >= std::size_t(kMaxFrames)) raise_error(err::DO_NESTING_TOO_DEEP);
    prog::Procedure& proc = found.program->procedure(found.procedure);
    prog::CodeLock hold(proc);
    // Byte 2 is the verb of the first line, behind its two leading bytes. The length test keeps
    // the read inside the code.
    bool has_parameters = proc.length > 2 && proc.code()[2] == verb::PARAMETERS;
    if (count > 0 && !has_parameters) raise_error(err::NO_PARAMETER_STATEMENT);
    frames_.back().call_line = frames_.back().line;
    Frame& nf = frames_.emplace_back();
    nf.program = found.program;
    nf.procedure = found.procedure;
    nf.code = &proc;
    nf.hold = std::move(hold);
    nf.structure_depth = loops_.size();
    // end_frame() puts this back. A program started at the Command window saves a non-zero level,
    // runs at 0 and gives the window back when it ends.
    nf.saved_level = interactive_level();
    nf.kind = kind;
    nf.argument_count = count;
    // The level must be the new one before parameters are bound, or they would be created at the
    // caller's level.
    variables().set_level(level());
    interactive_level() = 0;
    // With no arguments a PARAMETERS line is left to run as an ordinary first line.
    if (count == 0) return;
    try {
        // The first line is PARAMETERS: bound at once.
        prog::Procedure::Parameters& p = proc.parameters;
        // The names are decoded on the first call with arguments and kept as indexes with the
        // procedure. Nothing is stored when the count check fails; bind_parameters() repeats that
        // check for later calls.
        if (!p.decoded) {
            std::vector<std::string> names = ClauseReader(proc.code() + 2).variables(0).names;
            if (std::size_t(count) > names.size()) raise_error(err::WRONG_PARAMETER_COUNT);
            std::vector<uint16_t> indexes;
            for (const std::string& n : names) indexes.push_back(vars::names().intern(n));
            p.names = std::move(indexes);
            p.decoded = true;
        }
        bind_parameters(p.names.data(), p.names.size(), args, refs, count);
        frames_.back().line = 1;
    } catch (...) {
        // The new frame is taken down before the error goes on, restoring the caller's variable
        // level and interactive level.
        end_frame();
        throw;
    }
}

void Interpreter::bind_parameters(const uint16_t* names, std::size_t name_count, const Value* args,
                                  const int* refs, int count) {
    Frame& f = frames_.back();
    if (std::size_t(count) > name_count) raise_error(err::WRONG_PARAMETER_COUNT);
    for (std::size_t i = 0; i < name_count; ++i) {
        // A slot number of 0 or more binds the parameter to the caller's variable; otherwise it
        // gets the value. Names beyond the arguments get false: with three names and two
        // arguments, the third is false.
        if (i < std::size_t(count) && refs[i] >= 0)
            variables().create_reference(names[i], refs[i]);
        else
            variables().create_parameter(names[i], i < std::size_t(count) ? args[i] : Value::logical(false));
    }
    f.parameters_bound = true;
}

// Ends the top frame: its loops, privates, trap marks; the caller's level.
void Interpreter::end_frame() {
    // The level is read before the frame is popped; the steps below need both this old number and
    // the caller's, which level() gives afterwards.
    int lvl = level();
    Frame& f = frames_.back();
    // The program outlives the lock on its code: a program dropped from
    // the cache while it ran (it compiled itself) goes only after it.
    const prog::ProgramPtr program = std::move(f.program);
    // Declared after `program` and therefore destroyed before it, so the lock is released while
    // the program still exists.
    prog::CodeLock hold = std::move(f.hold);  // the code stays locked to the end
    const std::size_t depth = f.structure_depth;
    const int saved_level = f.saved_level;
    const bool function = f.kind == Frame::Function;
    Value result = std::move(f.result);
    frames_.pop_back();
    end_talk_states(lvl);
    if (loops_.size() > depth) loops_.resize(depth);
    variables().end_level(lvl);
    variables().set_level(level());
    clear_trap_marks_from(level());
    run_level_ended_steps(lvl);
    interactive_level() = saved_level;
    // A function's result goes into the caller's frame, where call_function() picks it up; the
    // result of any other kind of frame is dropped.
    if (function) frames_.back().result = std::move(result);
}

void Interpreter::return_level(bool retry) {
    if (frames_.size() <= 1) raise_error(err::NOT_INTERACTIVE);
    end_frame();
    // run_trap() reads this to tell a RETRY from a plain return.
    last_retry_ = retry;
    if (retry) frames_.back().line = frames_.back().call_line;
}

void Interpreter::cancel_all() {
    while (frames_.size() > 1) end_frame();
    loops_.clear();
    // Set after the frames have ended, because each end_frame() puts back the level its own frame
    // had saved.
    interactive_level() = kLevelInteractive;
    resume_same_line_ = false;
}

void Interpreter::cancel_to(int target) {
    // A target of 0 or less ends everything. Otherwise the target level itself survives: with
    // target 2, levels 3 and up end.
    if (target <= 0) return cancel_all();
    while (level() > target) end_frame();
}

void Interpreter::cancel_program() {
    int frame_level = innermost_frame_level();
    if (frame_level >= 0) {
        // The unwinding stops at the frame: raising 99 first ends the
        // levels above it, then delivers the error there.
        cancel_target_ = std::min(frame_level, level());
        raise_error(err::PROCEDURE_CANCELLED);
    }
    // Noted before cancel_all() removes the frames, so that the message appears only when there
    // was a program to cancel.
    bool running = frames_.size() > 1;
    cancel_all();
    if (running) {
        listings::output_new_line();
        listings::output_write(message_text(msg_id(8, 34)));
    }
    throw RecoveryUnwind{0, Resume::Cancel};
}

// Only pushes the frame; the lines run when control is back in the run loop. The references are
// all -1, so every argument is passed by value.
void Interpreter::call(const std::string& name, std::vector<Value> args) {
    prog::Found f = find_procedure(name, "");
    std::vector<int> refs(args.size(), -1);
    push_frame(f, Frame::Do, args.data(), refs.data(), int(args.size()));
}

Value Interpreter::call_function(uint16_t name, Value* args, int count) {
    // The procedure of the running program, remembered by the name's index;
    // else the whole search.
    prog::Found f;
    const Frame& caller = frames_.back();
    if (int n = caller.program ? caller.program->find_name(name) : -1; n >= 0) f = {caller.program, n};
    else f = find_procedure(vars::names().text(name), "");
    // A reference to a variable passes its slot; any other reference passes
    // its value, read into the argument's place.
    constexpr int kLocal = 64;
    int local[kLocal];
    std::vector<int> more;
    int* refs = count <= kLocal ? local : (more.resize(std::size_t(count)), more.data());
    for (int i = 0; i < count; ++i) {
        refs[i] = -1;
        if (args[i].type() != Type::R) continue;
        const expr::Reference& r = args[i].ref();
        // Only plain names and memory variable references can share a slot. When no variable is
        // found, the value is read through the name resolver and passed as a copy.
        int slot = (r.kind == expr::Reference::Name || r.kind == expr::Reference::Memvar)
                       ? variables().find(r.name) : -1;
        if (slot < 0) {
            Value v;
            expr::name_resolver().read_reference(r, v);
            args[i] = std::move(v);
        } else {
            // The parameter will be bound through refs[i], so the argument itself is only a
            // placeholder.
            args[i] = Value::logical(false);
            refs[i] = slot;
        }
    }
    const uint8_t* saved_current = current_;
    std::size_t saved_length = current_length_;
    auto* saved_reader = current_reader_;
    // Counts the function's own frame: with 3 frames now, base is 4 and the loop ends when 3 are
    // left.
    const std::size_t base = frames_.size() + 1;
    auto restore = [&] {
        current_ = saved_current;
        current_length_ = saved_length;
        current_reader_ = saved_reader;
    };
    frames_.back().result = Value::logical(true);
    push_frame(f, Frame::Function, args, refs, count);
    // The result starts as true and stays so unless a line of the function replaces it.
    frames_.back().result = Value::logical(true);
    try {
        run_until(base, true);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    // Fewer frames than before the call means the calling line's own frame has ended, so its
    // expression cannot be finished. The exception takes the outer loops back to their own
    // conditions.
    if (frames_.size() < base - 1) throw ReturnUnwind{};
    Value r = std::move(frames_.back().result);
    return r;
}

bool Interpreter::run_trap(const std::string& command) {
    const uint8_t* saved_current = current_;
    std::size_t saved_length = current_length_;
    auto* saved_reader = current_reader_;
    const std::size_t base = frames_.size() + 1;
    int saved_level = interactive_level();
    // Cleared first, so that a RETRY from an earlier routine does not count for this one.
    last_retry_ = false;
    auto restore = [&] {
        current_ = saved_current;
        current_length_ = saved_length;
        current_reader_ = saved_reader;
    };
    try {
        ByteSink code;
        CompileState state;
        int n = compile_source_line(command, code, state);
        if (n < 0) raise_error(-n);
        if (!code.bytes().empty()) {
            // The compiled bytes are temporary and belong to no program line. Without a current
            // line, readers and short forms are not stored in the interrupted line's form.
            current_ = nullptr;
            if (code.bytes()[0] == verb::MACRO_LINE) run_macro_line(code.bytes().data());
            else run_line(code.bytes().data());
        }
        // A command that called nothing is already finished; only one that pushed a frame, such as
        // DO, needs a nested loop.
        if (frames_.size() >= base) run_until(base, true);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    if (frames_.size() < base - 1) throw ReturnUnwind{};
    clear_trap_marks_from(level());
    // The interrupted program gets its level back even when the routine's command changed it.
    interactive_level() = saved_level;
    return last_retry_;
}

void Interpreter::install_hooks() {
    vars::install_variables();
    vars::program_names().udf = [this](uint16_t name, Value* args, int count, Value& result) {
        result = call_function(name, args, count);
    };

    ErrorHooks& h = error_hooks();
    h.call_level = [this] { return level(); };
    h.program_running = [this] { return program_running(); };
    h.suspend_allowed = [] { return true; };
    h.callers = [this] { return callers(); };
    h.run_on_error = [this](int, Resume& resume) {
        if (on_error.empty()) return false;
        // A routine that ended with RETRY runs the failing line again; any other return goes on
        // after it.
        resume = run_trap(on_error) ? Resume::SameLine : Resume::NextLine;
        return true;
    };
    h.run_on_escape = [this] {
        if (on_escape.empty()) return false;
        run_trap(on_escape);
        return true;
    };
    h.run_on_key = [this] {
        if (on_key.empty()) return false;
        run_trap(on_key);
        return true;
    };
    h.cancel_levels = [this] {
        int target = cancel_target_;
        // Cleared before the levels end, so a later error 99 that asked for no level finds 0 and
        // ends them all.
        cancel_target_ = 0;
        cancel_to(target);
    };
}

const Module& program_module() {
    static const Module m = [] {
        Module m;
        m.name = "programs";
        m.verbs = structure_verbs();
        auto add = [&m](std::vector<Module::Verb> verbs) {
            m.verbs.insert(m.verbs.end(), verbs.begin(), verbs.end());
        };
        add(variable_verbs());
        add(memory_file_verbs());
        add({{verb::ON, on_command}});
        add(program_file_verbs());
        m.set_keywords = {{set_keyword::PROCEDURE, set_procedure}};
        m.functions = program_functions();
        m.functions.add_all(vars::array_functions());
        m.resolvers = {{expr::kMemoryVariableLayer, [] () -> expr::NameResolver& { return vars::program_names(); }}};
        m.start = [] {
            // The variables are set up before the hooks that let expressions and errors reach the
            // interpreter.
            variables().reset(settings().mvcount);
            interpreter().install_hooks();
        };
        m.after_error = [] {
            // The command an error abandons ends the TALK states it began.
            end_talk_states(interpreter().level());
            note_failing_line();
        };
        return m;
    }();
    return m;
}

void install_program_commands() { install_module(program_module()); }

}  // namespace tarnic::interp
