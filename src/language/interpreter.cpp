#include "language/interpreter.h"
#include "language/interactive_level.h"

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
#include "language/keywords.h"
#include "language/language_state.h"
#include "language/set_command.h"
#include "language/macros.h"
#include "language/array_functions.h"
#include "language/module.h"
#include "language/program_functions.h"
#include "language/set_codes.h"
#include "language/variables.h"
#include "language/work_areas.h"
#include "language/verbs.h"
#include "listings/output.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "startup/format.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "startup/resources.h"
#include "startup/settings.h"

namespace tarnic::interp {

using expr::Type;
using expr::Value;
using vars::variables;

namespace {

// Thrown when a RETURN ended levels below the one a nested loop was
// started for: the loops in between end too.
struct ReturnUnwind {};

enum : uint8_t { kWhileEntry = clause::WHILE, kScanEntry = 0xD2, kForEntry = verb::FOR, kCaseEntry = verb::CASE };

using platform::get16;

Value evaluate_at(const uint8_t* code, std::size_t length) {
    std::size_t pos = 0;
    return expr::evaluator().evaluate(code, length, pos);
}

Value evaluate_clause(const ClauseReader& r, std::size_t position) {
    const uint8_t* e = r.expression(position);
    if (!e) raise_error(err::SYNTAX_ERROR);
    std::size_t n = expression_code_length(e, r.clause(position) + r.length(position));
    if (!n) raise_error(err::SYNTAX_ERROR);
    return evaluate_at(e, n);
}

// Texts of the commands lose trailing line ends as well.
std::string trim(std::string_view s) { return platform::trim(s, " \t", " \t\r\n"); }
using platform::upper_ascii;

// The keyword rule for a word in any case.
bool is_keyword(std::string_view word, std::string_view keyword) {
    return keyword_matches(upper_ascii(word), keyword);
}

// The first word of a text and the rest after it.
std::pair<std::string, std::string> split_word(std::string_view s) {
    std::string t = trim(s);
    std::size_t e = t.find_first_of(" \t");
    if (e == std::string::npos) return {t, std::string()};
    return {t.substr(0, e), trim(t.substr(e))};
}

// A name list, or ALL [LIKE | EXCEPT skeleton].
struct NameList {
    bool all = false;
    bool like = true;
    bool has_skeleton = false;
    std::string skeleton;
    std::vector<std::string> names;
};

NameList parse_names(std::string_view text) {
    NameList out;
    auto [first, rest] = split_word(text);
    if (is_keyword(first, "ALL") && first.find(',') == std::string::npos) {
        out.all = true;
        if (!rest.empty()) {
            auto [kw, skel] = split_word(rest);
            if (is_keyword(kw, "LIKE")) out.like = true;
            else if (is_keyword(kw, "EXCEPT")) out.like = false;
            else raise_error(err::SYNTAX_ERROR);
            if (skel.empty()) raise_error(err::SYNTAX_ERROR);
            out.has_skeleton = true;
            out.skeleton = upper_ascii(skel);
        }
        return out;
    }
    std::string t = trim(text);
    std::size_t pos = 0;
    while (pos <= t.size()) {
        std::size_t comma = t.find(',', pos);
        std::string name = trim(t.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
            raise_error(err::SYNTAX_ERROR);
        for (char c : name)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) raise_error(err::SYNTAX_ERROR);
        out.names.push_back(vars::normal_name(name));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return out;
}

// The kept clause text of a verb whose clauses are read as text: the kept
// text position, or a shared verb's object clause that holds text (the
// forms its owner has not built).
std::string kept_text(const uint8_t* line) {
    ClauseReader r(line);
    for (std::size_t i = 0; i < r.positions(); ++i)
        if (r.has(i) && *r.clause(i) == kTextLeader) return std::string(r.text(i));
    return {};
}

bool holds_kept_text(const uint8_t* line) {
    ClauseReader r(line);
    return r.positions() > 0 && r.has(0) && *r.clause(0) == kTextLeader;
}

Value evaluate_text(const std::string& text) {
    std::vector<uint8_t> code;
    int n = expr::compile_text(text, code);
    if (n < 0) raise_error(-n);
    if (n == 0) raise_error(err::SYNTAX_ERROR);
    return expr::evaluator().evaluate(code);
}

void write_output_text(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        if (end > pos) listings::output_write(text.substr(pos, end - pos));
        if (nl == std::string_view::npos) break;
        listings::output_new_line();
        pos = nl + 1;
    }
}

}  // namespace


Interpreter& interpreter() { return language_state().interpreter; }

namespace {
void (*g_interactive_pass)() = nullptr;
}

void set_interactive_pass(void (*pass)()) { g_interactive_pass = pass; }

namespace {
std::vector<TalkStates::Record>& talk_states() { return language_state().talk_states.records; }

// Ends the states from position `from` up: TALK gets the value it had
// before the first of them.
void end_talk_states_at(std::size_t from) {
    if (from >= talk_states().size()) return;
    settings().talk = talk_states()[from].saved;
    talk_states().resize(from);
}
}  // namespace

TalkState::TalkState(bool talk) : id_(language_state().talk_states.next_id++) {
    talk_states().push_back({id_, interpreter().level(), settings().talk});
    settings().talk = talk;
}

TalkState::~TalkState() {
    for (std::size_t i = 0; i < talk_states().size(); ++i)
        if (talk_states()[i].id == id_) {
            end_talk_states_at(i);
            return;
        }
}

void end_talk_states(int level) {
    std::size_t i = talk_states().size();
    while (i > 0 && talk_states()[i - 1].level >= level) --i;
    end_talk_states_at(i);
}


Interpreter::Interpreter() {
    frames_.reserve(kMaxFrames + 4);
    frames_.emplace_back();
}

void Interpreter::reset() {
    frames_.clear();
    frames_.emplace_back();
    loops_.clear();
    end_talk_states(0);
    current_ = nullptr;
    reader_cache_ = nullptr;
    on_error.clear();
    on_escape.clear();
    on_key.clear();
    resume_same_line_ = false;
    variables().set_level(0);
}

bool Interpreter::program_running() const { return interactive_level() == 0 && frames_.size() > 1; }

std::vector<std::string> Interpreter::callers() const {
    std::vector<std::string> out;
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
        if (it->program) out.push_back(it->program->procedures.at(std::size_t(it->procedure)).name);
    return out;
}

const prog::Procedure& Interpreter::procedure_of(const Frame& f) { return *f.code; }

uint32_t Interpreter::line_index(const Frame& f, uint32_t offset) {
    const auto& lines = procedure_of(f).lines;
    auto it = std::lower_bound(lines.begin(), lines.end(), offset);
    if (it == lines.end() || *it != offset) raise_error(err::NOT_OBJECT_FILE);
    return uint32_t(it - lines.begin());
}

const ClauseReader& Interpreter::reader(const uint8_t* line) {
    if (line == current_ && reader_cache_) {
        auto& cache = *reader_cache_;
        uint32_t i = frames_.back().line;
        if (i < cache.size()) {
            if (!cache[i]) cache[i].emplace(line, current_length_);
            return *cache[i];
        }
    }
    scratch_.emplace(line);
    return *scratch_;
}

void Interpreter::require_program(const uint8_t* line) {
    if (line == nullptr || line != current_ || frames_.size() <= 1) raise_error(err::NOT_INTERACTIVE);
}

bool Interpreter::slot_target(int slot, uint32_t& target) {
    int slots = prog::slot_count_of(current_);
    std::size_t body = current_length_ - std::size_t(slots) * 4;
    const uint8_t* s = current_ + body - 1 + 4 * slot;
    if (s[0] != 0xF9 || s[1] != 0x05) return false;
    target = line_index(frames_.back(), get16(s + 2));
    return true;
}

void Interpreter::jump_after(uint32_t target) { frames_.back().next = target + 1; }
void Interpreter::jump_to(uint32_t target) { frames_.back().next = target; }

void Interpreter::push_entry(LoopEntry e) {
    if (loops_.size() >= std::size_t(kMaxLoopEntries)) raise_error(err::STRUCTURE_NESTING_TOO_DEEP);
    loops_.push_back(std::move(e));
}

// ---------------------------------------------------------------------------
// Running lines

void Interpreter::poll_keyboard() {
    if ((++poll_counter_ & 63) != 0) return;
    uint32_t t = platform::ticks();
    if (t == last_tick_) return;
    last_tick_ = t;
    auto& in = platform::input();
    in.collect();
    KeyCode k = in.peek_key();
    if (k == kKeyNone) return;
    if (k == kKeyEsc && settings().escape) {
        in.poll_key();
        tarnic::interrupt();
        return;
    }
    if (!on_key.empty()) key_trap();
}

void Interpreter::step() {
    const std::size_t depth = frames_.size();
    Frame& f = frames_.back();
    const prog::Procedure& p = procedure_of(f);
    if (f.line >= p.lines.size()) raise_error(err::NOT_OBJECT_FILE);
    uint32_t offset = p.lines[f.line];
    const uint8_t* code = p.code();  // locked by the frame
    uint16_t len = prog::stored_length(code, offset);
    f.next = f.line + 1;
    if (p.readers_base != code) {
        // The code moved (or was read again) while idle: readers made
        // before point at its old place.
        p.readers.clear();
        p.readers_base = code;
    }
    if (p.readers.size() != p.lines.size()) p.readers.resize(p.lines.size());
    // The line being run, for its handler; afterwards what ran before (a
    // nested line ends inside its caller's).
    struct Current {
        Interpreter& in;
        const uint8_t* line;
        std::size_t length;
        std::vector<std::optional<ClauseReader>>* cache;
        ~Current() {
            in.current_ = line;
            in.current_length_ = length;
            in.reader_cache_ = cache;
        }
    } saved{*this, current_, current_length_, reader_cache_};
    current_ = code + offset + 2;
    current_length_ = len - 2u;
    reader_cache_ = &p.readers;
    run_line(current_);
    if (frames_.size() >= depth) frames_[depth - 1].line = frames_[depth - 1].next;
    poll_keyboard();
}

void Interpreter::handle_unwind(const RecoveryUnwind& u, std::size_t base, bool nested) {
    switch (u.resume) {
        case Resume::NextLine:
            if (frames_.size() > 1 && frames_.size() >= base) top().line = top().next;
            return;
        case Resume::SameLine: return;
        case Resume::Suspend:
            interactive_level() = kLevelSuspended | 8;
            resume_same_line_ = true;
            return;
        case Resume::Abandon:
            if (interactive_level() != 0) return;  // a command typed while suspended
            [[fallthrough]];
        case Resume::Cancel:
            cancel_all();
            interactive_level() = kLevelInteractive;
            if (nested) throw u;
            return;
    }
}

void Interpreter::run_until(std::size_t base, bool nested) {
    for (;;) {
        if (frames_.size() < base) return;
        try {
            if (interactive_level() != 0) {
                if (!nested || !g_interactive_pass) return;
                g_interactive_pass();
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
    if (frames_.size() <= 1 && interactive_level() == 0)
        interactive_level() = kLevelInteractive;
}

// ---------------------------------------------------------------------------
// Levels

prog::Found Interpreter::find_procedure(const std::string& written, const std::string& in_file) {
    std::string name = vars::normal_name(written);
    std::size_t dot = name.find('.');
    std::string proc_name = dot == std::string::npos ? name : name.substr(0, dot);
    if (!in_file.empty()) {
        prog::ProgramPtr p = prog::load_program(in_file);
        int n = p->find(proc_name);
        if (n < 0) raise_error(err::PROCEDURE_NOT_FOUND);
        return {p, n};
    }
    if (dot == std::string::npos && written.find_first_of("\\/:") == std::string::npos) {
        // The running program, the procedure file, the programs of the
        // active levels, the cache.
        for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
            if (!it->program) continue;
            int n = it->program->find(proc_name);
            if (n >= 0) return {it->program, n};
            if (it == frames_.rbegin()) {
                if (prog::ProgramPtr pf = prog::procedure_file()) {
                    int m = pf->find(proc_name);
                    if (m >= 0) return {pf, m};
                }
            }
        }
        if (prog::ProgramPtr pf = prog::procedure_file()) {
            int m = pf->find(proc_name);
            if (m >= 0) return {pf, m};
        }
        if (prog::ProgramPtr c = prog::cached_program(proc_name)) return {c, 0};
    }
    prog::ProgramPtr p = prog::load_program(written);
    return {p, 0};
}

void Interpreter::push_frame(prog::Found found, Frame::Kind kind, std::vector<Value> args, std::vector<int> refs) {
    if (frames_.size() >= std::size_t(kMaxFrames)) raise_error(err::DO_NESTING_TOO_DEEP);
    prog::Procedure& proc = found.program->procedure(found.procedure);
    prog::CodeLock hold(proc);
    bool has_parameters = proc.length > 2 && proc.code()[2] == verb::PARAMETERS;
    if (!args.empty() && !has_parameters) raise_error(err::NO_PARAMETER_STATEMENT);
    frames_.back().call_line = frames_.back().line;
    Frame nf;
    nf.program = found.program;
    nf.procedure = found.procedure;
    nf.code = &proc;
    nf.hold = std::move(hold);
    nf.structure_depth = loops_.size();
    nf.saved_level = interactive_level();
    nf.kind = kind;
    nf.argument_count = int(args.size());
    nf.arguments = std::move(args);
    nf.reference_slots = std::move(refs);
    frames_.push_back(std::move(nf));
    variables().set_level(level());
    interactive_level() = 0;
    if (frames_.back().arguments.empty()) return;
    try {
        // The first line is PARAMETERS: bound at once.
        const uint8_t* first = proc.code() + 2;
        bind_parameters(parse_names(kept_text(first)).names);
        frames_.back().line = 1;
    } catch (...) {
        end_frame();
        throw;
    }
}

void Interpreter::bind_parameters(const std::vector<std::string>& names) {
    Frame& f = frames_.back();
    if (f.arguments.size() > names.size()) raise_error(err::WRONG_PARAMETER_COUNT);
    for (std::size_t i = 0; i < names.size(); ++i) {
        uint16_t idx = vars::names().intern(names[i]);
        if (i < f.arguments.size() && i < f.reference_slots.size() && f.reference_slots[i] >= 0)
            variables().create_reference(idx, f.reference_slots[i]);
        else
            variables().create_parameter(idx, i < f.arguments.size() ? f.arguments[i] : Value::logical(false));
    }
    f.arguments.clear();
    f.reference_slots.clear();
    f.parameters_bound = true;
}

// Ends the top frame: its loops, privates, trap marks; the caller's level.
void Interpreter::end_frame() {
    int lvl = level();
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    end_talk_states(lvl);
    if (loops_.size() > f.structure_depth) loops_.resize(f.structure_depth);
    variables().end_level(lvl);
    variables().set_level(level());
    clear_trap_marks_from(level());
    run_level_ended_steps(lvl);
    interactive_level() = f.saved_level;
    if (f.kind == Frame::Function) frames_.back().result = f.result;
}

void Interpreter::return_level(bool retry) {
    if (frames_.size() <= 1) raise_error(err::NOT_INTERACTIVE);
    end_frame();
    last_retry_ = retry;
    if (retry) frames_.back().line = frames_.back().call_line;
}

void Interpreter::cancel_all() {
    while (frames_.size() > 1) end_frame();
    loops_.clear();
    interactive_level() = kLevelInteractive;
    resume_same_line_ = false;
}

void Interpreter::cancel_to(int target) {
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
    bool running = frames_.size() > 1;
    cancel_all();
    if (running) {
        listings::output_new_line();
        listings::output_write(message_text(msg_id(8, 34)));
    }
    throw RecoveryUnwind{0, Resume::Cancel};
}

void Interpreter::call(const std::string& name, std::vector<Value> args) {
    prog::Found f = find_procedure(name, "");
    std::vector<int> refs(args.size(), -1);
    push_frame(f, Frame::Do, std::move(args), std::move(refs));
}

Value Interpreter::call_function(uint16_t name, Value* args, int count) {
    prog::Found f = find_procedure(vars::names().text(name), "");
    std::vector<Value> a;
    std::vector<int> refs;
    for (int i = 0; i < count; ++i) {
        if (args[i].type() == Type::R) {
            const expr::Reference& r = args[i].ref();
            int slot = (r.kind == expr::Reference::Name || r.kind == expr::Reference::Memvar)
                           ? variables().find(r.name) : -1;
            if (slot < 0) {
                Value v;
                expr::name_resolver().read_reference(r, v);
                a.push_back(v);
                refs.push_back(-1);
            } else {
                a.push_back(Value::logical(false));
                refs.push_back(slot);
            }
        } else {
            a.push_back(args[i]);
            refs.push_back(-1);
        }
    }
    const uint8_t* saved_current = current_;
    std::size_t saved_length = current_length_;
    auto* saved_cache = reader_cache_;
    const std::size_t base = frames_.size() + 1;
    auto restore = [&] {
        current_ = saved_current;
        current_length_ = saved_length;
        reader_cache_ = saved_cache;
    };
    frames_.back().result = Value::logical(true);
    push_frame(f, Frame::Function, std::move(a), std::move(refs));
    frames_.back().result = Value::logical(true);
    try {
        run_until(base, true);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    if (frames_.size() < base - 1) throw ReturnUnwind{};
    Value r = std::move(frames_.back().result);
    return r;
}

bool Interpreter::run_trap(const std::string& command) {
    const uint8_t* saved_current = current_;
    std::size_t saved_length = current_length_;
    auto* saved_cache = reader_cache_;
    const std::size_t base = frames_.size() + 1;
    int saved_level = interactive_level();
    last_retry_ = false;
    auto restore = [&] {
        current_ = saved_current;
        current_length_ = saved_length;
        reader_cache_ = saved_cache;
    };
    try {
        ByteSink code;
        CompileState state;
        int n = compile_source_line(command, code, state);
        if (n < 0) raise_error(-n);
        if (!code.bytes().empty()) {
            current_ = nullptr;
            if (code.bytes()[0] == verb::MACRO_LINE) run_macro_line(code.bytes().data());
            else run_line(code.bytes().data());
        }
        if (frames_.size() >= base) run_until(base, true);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    if (frames_.size() < base - 1) throw ReturnUnwind{};
    clear_trap_marks_from(level());
    interactive_level() = saved_level;
    return last_retry_;
}

// ---------------------------------------------------------------------------
// The handlers

struct Handlers {
    using LoopEntry = Interpreter::LoopEntry;
    static Interpreter& I() { return language_state().interpreter; }

    static void if_(const uint8_t* line) {
        Interpreter& in = I();
        in.require_program(line);
        const ClauseReader& r = in.reader(line);
        Value v = evaluate_clause(r, 0);
        if (v.type() != Type::L) raise_error(err::SYNTAX_ERROR);
        if (v.truth()) return;
        uint32_t t;
        if (!in.slot_target(0, t)) raise_error(err::IF_ELSE_ENDIF_MISMATCH);
        in.jump_after(t);
    }

    static void else_(const uint8_t* line) {
        Interpreter& in = I();
        in.require_program(line);
        (void)line;
        uint32_t t;
        if (!in.slot_target(0, t)) raise_error(err::IF_ELSE_ENDIF_MISMATCH);
        in.jump_after(t);
    }

    static void do_(const uint8_t* line) {
        Interpreter& in = I();
        const ClauseReader& r = in.reader(line);
        if (!r.has(0)) raise_error(err::SYNTAX_ERROR);
        const uint8_t* head = r.clause(0);
        if (*head == 0x2B) return do_while(line, r);
        if (*head == 0xC9) return do_case(line);
        std::string name;
        if (*head == kTextLeader) {
            name = std::string(read_text(head));
        } else {
            Value v = evaluate_clause(r, 0);
            if (!v.is_string()) raise_error(err::SYNTAX_ERROR);
            name = trim(v.text());
        }
        std::string in_file;
        if (r.has(1)) {
            const uint8_t* b = r.body(1);
            if (*b == kTextLeader) {
                in_file = std::string(read_text(b));
            } else {
                Value v = evaluate_clause(r, 1);
                if (!v.is_string()) raise_error(err::SYNTAX_ERROR);
                in_file = trim(v.text());
            }
        }
        std::vector<Value> args;
        std::vector<int> refs;
        if (r.has(2)) {
            const uint8_t* end = r.clause(2) + r.length(2);
            for (const uint8_t* e : r.expressions(2)) {
                std::size_t n = expression_code_length(e, end);
                if (n == 5 && e[1] == expr::kXName && e[4] == expr::kXEnd) {
                    uint16_t idx = get16(e + 2);
                    int slot = variables().find(idx);
                    if (slot >= 0) {
                        args.push_back(Value::logical(false));
                        refs.push_back(slot);
                        continue;
                    }
                }
                args.push_back(evaluate_at(e, n));
                refs.push_back(-1);
            }
        }
        if (in.frames_.size() >= std::size_t(kMaxFrames)) raise_error(err::DO_NESTING_TOO_DEEP);
        prog::Found f = in.find_procedure(name, in_file);
        in.push_frame(f, Frame::Do, std::move(args), std::move(refs));
    }

    static void do_while(const uint8_t* line, const ClauseReader& r) {
        Interpreter& in = I();
        in.require_program(line);
        const uint8_t* cond = r.expression(0);
        std::size_t n = cond ? expression_code_length(cond, r.clause(0) + r.length(0)) : 0;
        if (!n) raise_error(err::SYNTAX_ERROR);
        Value v = evaluate_at(cond, n);
        if (v.type() != Type::L) raise_error(err::FOR_WHILE_NOT_LOGICAL);
        uint32_t t;
        if (!in.slot_target(0, t)) raise_error(err::NESTING_ERROR);
        if (!v.truth()) {
            in.jump_after(t);
            return;
        }
        LoopEntry e{kWhileEntry};
        e.first = in.top().line;
        e.second = t;
        e.condition = cond;
        e.condition_length = n;
        (void)line;
        in.push_entry(std::move(e));
    }

    // The structure entry that ENDDO, ENDFOR or ENDSCAN closes: the top one,
    // of the right kind, opened by the line this one was patched to.
    static LoopEntry& closing_entry(const uint8_t* line, int kind) {
        Interpreter& in = I();
        in.require_program(line);
        if (in.loops_.size() <= in.loop_base()) raise_error(err::NESTING_ERROR);
        LoopEntry& e = in.loops_.back();
        if (e.kind != kind || e.second != in.top().line) raise_error(err::NESTING_ERROR);
        return e;
    }

    static void enddo(const uint8_t* line) {
        Interpreter& in = I();
        LoopEntry& e = closing_entry(line, kWhileEntry);
        Value v = evaluate_at(e.condition, e.condition_length);
        if (v.type() != Type::L) raise_error(err::FOR_WHILE_NOT_LOGICAL);
        if (v.truth()) {
            in.jump_after(e.first);
        } else {
            in.loops_.pop_back();
        }
    }

    // The innermost loop of this level, after dropping the DO CASE
    // entries above it.
    static LoopEntry& innermost_loop() {
        Interpreter& in = I();
        std::size_t base = in.loop_base();
        std::size_t i = in.loops_.size();
        while (i > base && in.loops_[i - 1].kind == kCaseEntry) --i;
        if (i <= base) raise_error(err::NESTING_ERROR);
        in.loops_.resize(i);
        return in.loops_.back();
    }

    static void loop(const uint8_t* line) {
        Interpreter& in = I();
        in.require_program(line);
        LoopEntry& e = innermost_loop();
        in.jump_to(e.second);
    }

    static void exit(const uint8_t* line) {
        Interpreter& in = I();
        in.require_program(line);
        LoopEntry& e = innermost_loop();
        uint32_t after = e.second;
        in.loops_.pop_back();
        in.jump_after(after);
    }

    static bool integral(const Value& v, int32_t& out) {
        if (v.type() == Type::I) {
            out = v.int_value();
            return true;
        }
        if (v.type() == Type::N && v.decimals() == 0) {
            double d = v.real();
            if (d == std::trunc(d) && d >= INT32_MIN && d <= INT32_MAX) {
                out = int32_t(d);
                return true;
            }
        }
        return false;
    }

    static bool real_continues(double value, int dv, const LoopEntry& e) {
        int d = std::max(dv, e.decimals);
        double diff = value - e.rlimit;
        double scale = std::pow(10.0, d);
        if (std::round(diff * scale) == 0) return true;
        return e.rstep >= 0 ? value <= e.rlimit : value >= e.rlimit;
    }

    static void for_(const uint8_t* line) {
        Interpreter& in = I();
        in.require_program(line);
        const ClauseReader& r = in.reader(line);
        if (!r.has(0)) raise_error(err::SYNTAX_ERROR);
        const uint8_t* head = r.clause(0);
        const uint8_t* end = head + r.length(0);
        std::string var(read_text(head));
        const uint8_t* start_code = head + 3 + get16(head + 1);
        std::size_t n1 = expression_code_length(start_code, end);
        const uint8_t* limit_code = start_code + n1 + 1;
        std::size_t n2 = expression_code_length(limit_code, end);
        if (!n1 || !n2) raise_error(err::SYNTAX_ERROR);
        Value start = evaluate_at(start_code, n1);
        Value limit = evaluate_at(limit_code, n2);
        Value step = Value::integer(1);
        if (r.has(1)) step = evaluate_clause(r, 1);
        if (!start.is_numeric() || !limit.is_numeric() || !step.is_numeric())
            raise_error(err::NOT_NUMERIC_EXPRESSION);
        uint32_t t;
        if (!in.slot_target(0, t)) raise_error(err::NESTING_ERROR);
        LoopEntry e{kForEntry};
        e.first = in.top().line;
        e.second = t;
        e.variable = vars::names().intern(var);
        int32_t is, il, ist;
        bool cont;
        if (integral(start, is) && integral(limit, il) && integral(step, ist)) {
            e.integer = true;
            e.ilimit = il;
            e.istep = ist;
            e.rlimit = il;
            e.rstep = ist;
            variables().assign(e.variable, Value::integer(is, start.width()));
            cont = ist >= 0 ? is <= il : is >= il;
        } else {
            e.rlimit = limit.as_double();
            e.rstep = step.as_double();
            e.decimals = std::max(limit.decimals(), step.decimals());
            variables().assign(e.variable, start);
            cont = real_continues(start.as_double(), start.decimals(), e);
        }
        if (!cont) {
            in.jump_after(t);
            return;
        }
        in.push_entry(std::move(e));
    }

    static void endfor(const uint8_t* line) {
        Interpreter& in = I();
        LoopEntry& e = closing_entry(line, kForEntry);
        auto& V = variables();
        bool cont;
        if (V.system_index(e.variable) >= 0) {
            Value v;
            V.read(e.variable, v);
            if (!v.is_numeric()) raise_error(err::NOT_NUMERIC_EXPRESSION);
            Value nv = Value::number(v.as_double() + e.rstep, v.width(), std::max(v.decimals(), e.decimals));
            V.assign(e.variable, nv);
            cont = real_continues(nv.real(), nv.decimals(), e);
        } else {
            int n = V.find(e.variable);
            if (n < 0) raise_error(err::VARIABLE_NOT_FOUND);
            mem::Pinned<vars::Slot> pin = V.slot(n);  // nothing below allocates
            vars::Slot& s = *pin;
            if (s.type == 'I') {
                int64_t next = int64_t(s.ival()) + (e.integer ? e.istep : 0);
                if (!e.integer) {
                    double d = double(s.ival()) + e.rstep;
                    s.type = 'N';
                    s.set_real(d);
                    s.aux = e.decimals;
                    cont = real_continues(d, e.decimals, e);
                } else if (next > INT32_MAX || next < INT32_MIN) {
                    // The next value passes the 32-bit range: it is kept as
                    // a real and the loop ends.
                    s.type = 'N';
                    s.set_real(double(next));
                    s.aux = 0;
                    cont = false;
                } else {
                    s.set_ival(int32_t(next));
                    cont = e.istep >= 0 ? next <= e.ilimit : next >= e.ilimit;
                }
            } else if (s.type == 'N') {
                double d = s.real() + e.rstep;
                s.set_real(d);
                if (e.decimals > s.aux) s.aux = e.decimals;
                cont = real_continues(d, s.aux, e);
            } else {
                raise_error(err::NOT_NUMERIC_EXPRESSION);
            }
        }
        if (cont) in.jump_after(e.first);
        else in.loops_.pop_back();
    }

    static void do_case(const uint8_t* line) {
        Interpreter& in = I();
        in.require_program(line);
        uint32_t first, endcase;
        if (!in.slot_target(0, first) || !in.slot_target(1, endcase)) raise_error(err::MISMATCHED_CASE_STRUCTURE);
        LoopEntry e{kCaseEntry};
        e.first = endcase;
        e.second = 0;
        in.push_entry(std::move(e));
        in.jump_to(first);
    }

    static LoopEntry& case_entry() {
        Interpreter& in = I();
        if (in.loops_.size() <= in.loop_base() || in.loops_.back().kind != kCaseEntry)
            raise_error(err::MISMATCHED_CASE_STRUCTURE);
        return in.loops_.back();
    }

    static void case_(const uint8_t* line) {
        Interpreter& in = I();
        in.require_program(line);
        LoopEntry& e = case_entry();
        if (e.second) {
            in.jump_to(e.first);
            return;
        }
        Value v = evaluate_clause(in.reader(line), 0);
        if (v.type() != Type::L) raise_error(err::SYNTAX_ERROR);
        if (v.truth()) {
            case_entry().second = 1;
            return;
        }
        uint32_t t;
        if (!in.slot_target(0, t)) raise_error(err::MISMATCHED_CASE_STRUCTURE);
        in.jump_to(t);
    }

    static void otherwise(const uint8_t* line) {
        Interpreter& in = I();
        in.require_program(line);
        LoopEntry& e = case_entry();
        if (e.second) {
            in.jump_to(e.first);
            return;
        }
        e.second = 1;
    }

    static void endcase(const uint8_t* line) {
        Interpreter& in = I();
        in.require_program(line);
        case_entry();
        in.loops_.pop_back();
    }

    static void scan(const uint8_t* line) {
        Interpreter& in = I();
        in.require_program(line);
        const ClauseReader& r = in.reader(line);
        WorkAreas& h = work_areas();
        int area = h.selected();
        if (area <= 0) raise_error(err::NO_DATABASE_IN_USE);
        uint32_t t;
        if (!in.slot_target(0, t)) raise_error(err::NESTING_ERROR);
        LoopEntry e{kScanEntry};
        e.extra = uint8_t(area);
        e.first = in.top().line;
        e.second = t;
        e.scope = r.has(1) ? r.clause(1) : nullptr;
        e.condition = r.has(2) ? r.expression(2) : nullptr;
        e.while_code = r.has(3) ? r.expression(3) : nullptr;
        if (!h.first(e.scope, e.condition, e.while_code)) {
            in.jump_after(t);
            return;
        }
        in.push_entry(std::move(e));
    }

    static void endscan(const uint8_t* line) {
        Interpreter& in = I();
        LoopEntry& e = closing_entry(line, kScanEntry);
        WorkAreas& h = work_areas();
        if (!h.in_use(e.extra)) raise_error(err::FILE_NOT_OPEN);
        h.select(e.extra);
        if (h.next(e.scope, e.condition, e.while_code)) in.jump_after(e.first);
        else in.loops_.pop_back();
    }

    static void implicit_return(const uint8_t* line) { I().return_level(false); }

    static void return_(const uint8_t* line) {
        Interpreter& in = I();
        if (in.frames_.size() <= 1) raise_error(err::NOT_INTERACTIVE);
        const ClauseReader& r = in.reader(line);
        if (r.has(1)) in.top().result = evaluate_clause(r, 1);
        if (r.has(0)) {
            const uint8_t* b = r.clause(0);
            if (b[1] == 0xC9) {  // TO MASTER
                while (in.frames_.size() > 2) in.end_frame();
            } else {
                std::string name = vars::normal_name(read_text(b + 1));
                std::size_t target = 0;
                for (std::size_t i = in.frames_.size() - 1; i >= 1; --i) {
                    const Frame& f = in.frames_[i];
                    if (f.program && vars::normal_name(f.program->procedures[std::size_t(f.procedure)].name) == name) {
                        target = i;
                        break;
                    }
                }
                if (!target) raise_error(err::PROCEDURE_NOT_FOUND);
                while (in.frames_.size() > target + 1) in.end_frame();
            }
        }
        in.return_level(false);
    }

    static void retry(const uint8_t* line) {
        Interpreter& in = I();
        if (in.frames_.size() <= 1) raise_error(err::NOT_INTERACTIVE);
        in.return_level(true);
    }

    static void cancel(const uint8_t*) { I().cancel_program(); }

    static void suspend(const uint8_t* line) {
        Interpreter& in = I();
        auto& h = error_hooks();
        if (h.suspend_allowed && !h.suspend_allowed()) raise_error(err::CANCEL_SUSPEND_NOT_ALLOWED);
        if (in.frames_.size() > 1 && !(interactive_level() & kLevelSuspended)) {
            listings::output_new_line();
            listings::output_write(message_text(msg_id(8, 35)));
        }
        if (in.frames_.size() > 1) {
            interactive_level() = kLevelSuspended;
            in.resume_same_line_ = false;
        }
    }

    static void resume(const uint8_t* line) {
        Interpreter& in = I();
        if (in.frames_.size() <= 1 || !(interactive_level() & kLevelSuspended)) raise_error(err::NOT_SUSPENDED);
        interactive_level() = 0;
        in.resume_same_line_ = false;
    }

    static void parameters(const uint8_t* line) {
        Interpreter& in = I();
        if (in.frames_.size() <= 1) raise_error(err::NOT_INTERACTIVE);
        if (in.top().parameters_bound) {
            in.top().parameters_bound = false;
            return;
        }
        in.bind_parameters(parse_names(kept_text(line)).names);
        in.top().parameters_bound = false;
    }

    static void private_(const uint8_t* line) {
        NameList l = parse_names(kept_text(line));
        auto& V = variables();
        if (l.all) V.make_private_all(l.has_skeleton ? &l.skeleton : nullptr, l.like);
        for (const std::string& n : l.names) V.make_private(vars::names().intern(n));
    }

    static void public_(const uint8_t* line) {
        std::string text = kept_text(line);
        auto [first, rest] = split_word(text);
        bool array = is_keyword(first, "ARRAY");
        if (array) return dimension_text(rest, true);
        NameList l = parse_names(text);
        if (l.all) raise_error(err::SYNTAX_ERROR);
        for (const std::string& n : l.names) variables().make_public(vars::names().intern(n));
    }

    static void release(const uint8_t* line) {
        std::string text = kept_text(line);
        auto [first, rest] = split_word(text);
        for (const char* other : {"WINDOWS", "POPUPS", "MENUS", "PAD", "BAR", "MODULE"})
            if (is_keyword(first, other)) raise_error(err::FEATURE_NOT_AVAILABLE);
        NameList l = parse_names(text);
        auto& V = variables();
        if (l.all) V.release_all(l.has_skeleton ? &l.skeleton : nullptr, l.like);
        for (const std::string& n : l.names) V.release(vars::names().intern(n));
    }

    static void dimension_text(const std::string& text, bool make_public) {
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t open = text.find_first_of("([", pos);
            if (open == std::string::npos) raise_error(err::SYNTAX_ERROR);
            std::string name = trim(text.substr(pos, open - pos));
            int depth = 0;
            std::size_t close = open;
            for (; close < text.size(); ++close) {
                char c = text[close];
                if (c == '(' || c == '[') ++depth;
                else if ((c == ')' || c == ']') && --depth == 0) break;
            }
            if (close >= text.size() || name.empty()) raise_error(err::SYNTAX_ERROR);
            std::string inner = text.substr(open + 1, close - open - 1);
            std::vector<uint8_t> code;
            Scanner sc(inner);
            int n = expr::compile_expression_list(sc, code);
            if (n < 0) raise_error(-n);
            if (n == 0 || sc.look().kind != kTokEnd) raise_error(err::SYNTAX_ERROR);
            std::vector<Value> dims;
            for (std::size_t p = 0; p < code.size();) {
                if (code[p] != expr::kXBegin) {
                    ++p;
                    continue;
                }
                dims.push_back(expr::evaluator().evaluate(code.data(), code.size(), p));
            }
            if (dims.empty() || dims.size() > 2) raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
            int d[2] = {0, 0};
            for (std::size_t i = 0; i < dims.size(); ++i) {
                if (!dims[i].is_numeric()) raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
                double v = std::trunc(dims[i].as_double());
                if (v < 1 || v > vars::kMaxArrayElements) raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
                d[i] = int(v);
            }
            uint16_t idx = vars::names().intern(name);
            if (make_public) variables().make_public(idx);
            variables().dimension(idx, d[0], d[1]);
            pos = text.find(',', close);
            if (pos == std::string::npos) break;
            ++pos;
        }
    }

    static void dimension(const uint8_t* line) { dimension_text(kept_text(line), false); }

    // The target of an assignment: a variable, or an array element whose
    // subscripts are evaluated through the "&SUBS" call.
    static void assign(const uint8_t* line) {
        Interpreter& in = I();
        const ClauseReader& r = in.reader(line);
        if (!r.has(0)) raise_error(err::SYNTAX_ERROR);
        const uint8_t* t = r.clause(0);
        const uint8_t* end = t + r.length(0);
        std::size_t tn = (end - t > 5 && t[1] == expr::kXName && t[4] == expr::kXEnd) ? 5
                                                                                    : expression_code_length(t, end);
        if (!tn) raise_error(err::SYNTAX_ERROR);
        Value v = evaluate_at(t + tn, std::size_t(end - t) - tn);
        if (v.type() == Type::R || v.type() == Type::M) raise_error(err::DATA_TYPE_MISMATCH);
        if (tn == 5 && t[1] == expr::kXName) {
            variables().assign(get16(t + 2), v);
            return;
        }
        if (tn >= 7 && t[1] == expr::kXAreaName && t[2] == expr::kAreaMemvar && t[3] == expr::kXName) {
            variables().assign(get16(t + 4), v);
            return;
        }
        if (tn > 4 && t[tn - 4] == expr::kXCall) {
            uint16_t name = get16(t + tn - 3);
            std::vector<uint8_t> code(t, t + tn);
            uint16_t subs = vars::names().intern(vars::kSubscriptsFunction);
            platform::set16(&code[tn - 3], subs);
            if (!variables().is_array(name)) {
                if (variables().exists(name)) raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
                raise_error(err::VARIABLE_NOT_FOUND);
            }
            Value ref = expr::evaluator().evaluate(code);
            if (ref.type() != Type::R) raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
            Value s[2];
            int count = ref.ref().subscripts;
            for (int i = 0; i < count && i < 2; ++i) s[i] = Value::integer(ref.ref().sub[i]);
            variables().assign_element(name, s, count, v);
            return;
        }
        raise_error(err::SYNTAX_ERROR);
    }

    static void store(const uint8_t* line) {
        Interpreter& in = I();
        const ClauseReader& r = in.reader(line);
        if (!r.has(0) || !r.has(1)) raise_error(err::REQUIRED_CLAUSE_MISSING);
        Value v = evaluate_clause(r, 0);
        if (v.type() == Type::R || v.type() == Type::M) raise_error(err::DATA_TYPE_MISMATCH);
        std::string names(r.text(1));
        std::size_t pos = 0;
        while (pos <= names.size()) {
            std::size_t comma = names.find(',', pos);
            std::string n = trim(names.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
            if (!n.empty()) variables().assign(vars::names().intern(n), v);
            if (comma == std::string::npos) break;
            pos = comma + 1;
        }
    }

    static void evaluate(const uint8_t* line) { evaluate_clause(I().reader(line), 0); }

    static void on(const uint8_t* line) {
        auto [which, command] = split_word(kept_text(line));
        Interpreter& in = I();
        if (is_keyword(which, "ERROR")) {
            in.on_error = command;
        } else if (is_keyword(which, "ESCAPE")) {
            in.on_escape = command;
        } else if (is_keyword(which, "KEY")) {
            auto [label, rest] = split_word(command);
            if (is_keyword(label, "LABEL")) raise_error(err::FEATURE_NOT_AVAILABLE);
            in.on_key = command;
        } else {
            raise_error(err::FEATURE_NOT_AVAILABLE);
        }
    }

    static std::string file_word(std::string_view text, std::string& rest) {
        std::string t = trim(text);
        std::size_t e = t.find_first_of(" \t");
        std::string name = e == std::string::npos ? t : t.substr(0, e);
        rest = e == std::string::npos ? std::string() : trim(t.substr(e));
        if (name.size() >= 2 && (name[0] == '"' || name[0] == '\'')) name = name.substr(1, name.size() - 2);
        if (name.size() >= 2 && name[0] == '(') name = std::string(evaluate_text(name).text());
        return name;
    }

    static void save(const uint8_t* line) {
        auto [first, rest] = split_word(kept_text(line));
        if (upper_ascii(first) != "TO") raise_error(err::FEATURE_NOT_AVAILABLE);
        std::string tail;
        std::string file = file_word(rest, tail);
        if (file.empty()) raise_error(err::SYNTAX_ERROR);
        if (is_keyword(file, "MEMO")) raise_error(err::FEATURE_NOT_AVAILABLE);
        std::string skeleton;
        bool like = true, has = false;
        if (!tail.empty()) {
            NameList l = parse_names(tail);
            if (!l.all) raise_error(err::SYNTAX_ERROR);
            has = l.has_skeleton;
            like = l.like;
            skeleton = l.skeleton;
        }
        std::string bytes = variables().save_bytes(has ? &skeleton : nullptr, like);
        std::string name = platform::add_default_extension(file, "MEM");
        if (!platform::write_whole_file(name, bytes)) raise_error(err::CANNOT_CREATE_FILE);
    }

    static void restore(const uint8_t* line) {
        auto [first, rest] = split_word(kept_text(line));
        if (upper_ascii(first) != "FROM") raise_error(err::FEATURE_NOT_AVAILABLE);
        std::string tail;
        std::string file = file_word(rest, tail);
        if (file.empty()) raise_error(err::SYNTAX_ERROR);
        bool additive = false;
        if (!tail.empty()) {
            if (!is_keyword(tail, "ADDITIVE")) raise_error(err::SYNTAX_ERROR);
            additive = true;
        }
        std::string name = platform::add_default_extension(file, "MEM");
        std::string bytes;
        bool opened = false;
        if (!platform::read_whole_file(name, bytes, &opened))
            raise_error(opened ? err::FILE_READ_ERROR : err::FILE_DOES_NOT_EXIST);
        variables().restore_bytes(bytes, additive);
    }

    static void listing(const uint8_t* line) {
        ClauseReader r(line);
        if (!r.has(0) || *r.clause(0) != 0x1B) raise_error(err::FEATURE_NOT_AVAILABLE);  // MEMORY
        Interpreter& in = I();
        // MEMORY LIKE skeleton: a name (text) or an expression.
        std::string skeleton;
        bool like = false;
        if (r.length(0) > 2 && r.clause(0)[1] == 0x18) {
            const uint8_t* b = r.clause(0) + 2;
            if (*b == kTextLeader) {
                skeleton = std::string(read_text(b));
            } else {
                Value v = evaluate_at(b, r.length(0) - 2);
                if (!v.is_string()) raise_error(err::NOT_CHARACTER_EXPRESSION);
                skeleton = std::string(v.text());
            }
            like = true;
        }
        std::string text = variables().memory_listing(like ? &skeleton : nullptr, [&in](int level) {
            if (level <= 0 || std::size_t(level) >= in.frames_.size()) return std::string();
            const Frame& f = in.frames_[std::size_t(level)];
            return f.program ? f.program->procedures[std::size_t(f.procedure)].name : std::string();
        });
        text += "\n";
        if (r.has(6) && r.clause(6)[1] == 0x12) {  // TO FILE
            const uint8_t* b = r.clause(6) + 2;
            std::string file = *b == kTextLeader ? std::string(read_text(b)) : std::string();
            if (file.empty()) raise_error(err::SYNTAX_ERROR);
            if (!platform::write_whole_file(platform::add_default_extension(file, "TXT"), text))
                raise_error(err::CANNOT_CREATE_FILE);
            return;
        }
        write_output_text(text);
    }

    static void compile(const uint8_t* line) {
        ClauseReader r(line);
        if (!r.has(0)) raise_error(err::REQUIRED_CLAUSE_MISSING);
        const uint8_t* b = r.clause(0);
        std::string skeleton;
        if (*b == kTextLeader) {
            skeleton = std::string(read_text(b));
        } else {
            Value v = evaluate_clause(r, 0);
            if (!v.is_string()) raise_error(err::SYNTAX_ERROR);
            skeleton = trim(v.text());
        }
        int files = 0;
        prog::CompileCounters c =
            prog::compile_files(skeleton, r.has(2), r.has(3), &files);
        listings::output_new_line();
        listings::output_write(format_message(message_text(msg_id(19, 22)), {files, c.errors}));
    }
};

namespace {

// DISPLAY and LIST lines whose subject is MEMORY.
bool lists_memory(const uint8_t* line) {
    ClauseReader r(line);
    return r.has(0) && *r.clause(0) == 0x1B;
}

// SET PROCEDURE TO [file].
void set_procedure(uint8_t, const uint8_t* args) {
    const uint8_t* p = args;
    if (*p == clause::byte_of(clause::TO)) ++p;
    if (*p == kTextLeader) return prog::set_procedure_file(read_text(p));
    if (*p == kExprStart) {
        std::size_t n = expression_code_length(p, p + 1 + kMaxClauseBytes);
        Value v = evaluate_at(p, n);
        if (!v.is_string()) raise_error(err::SYNTAX_ERROR);
        return prog::set_procedure_file(trim(v.text()));
    }
    prog::set_procedure_file("");
}

}  // namespace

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
        cancel_target_ = 0;
        cancel_to(target);
    };
}

const Module& program_module() {
    static const Module m = [] {
        Module m;
        m.name = "programs";
        m.verbs = {
            {verb::IF, Handlers::if_},
            {verb::ELSE, Handlers::else_},
            {verb::ENDIF, [](const uint8_t*) {}},
            {verb::DO, Handlers::do_},
            {verb::ENDDO, Handlers::enddo},
            {verb::LOOP, Handlers::loop},
            {verb::EXIT, Handlers::exit},
            {verb::FOR, Handlers::for_},
            {verb::ENDFOR, Handlers::endfor},
            {verb::CASE, Handlers::case_},
            {verb::OTHERWISE, Handlers::otherwise},
            {verb::ENDCASE, Handlers::endcase},
            {verb::SCAN, Handlers::scan},
            {verb::ENDSCAN, Handlers::endscan},
            {verb::RETURN_IMPLICIT, Handlers::implicit_return},
            {verb::RETURN, Handlers::return_},
            {verb::RETRY, Handlers::retry},
            {verb::CANCEL, Handlers::cancel},
            {verb::SUSPEND, Handlers::suspend},
            {verb::RESUME, Handlers::resume},
            {verb::PARAMETERS, Handlers::parameters},
            {verb::PRIVATE, Handlers::private_},
            {verb::PUBLIC, Handlers::public_},
            // RELEASE, SAVE and RESTORE are shared with the window
            // commands: the forms held as text (variables, memory variable
            // files) are ours.
            {verb::RELEASE, Handlers::release, holds_kept_text},
            {verb::SAVE, Handlers::save, holds_kept_text},
            {verb::RESTORE, Handlers::restore, holds_kept_text},
            {verb::DIMENSION, Handlers::dimension},
            {verb::ASSIGN, Handlers::assign},
            {verb::STORE, Handlers::store},
            {verb::EQUALS, Handlers::evaluate},
            {verb::ON, Handlers::on},
            // DISPLAY MEMORY and LIST MEMORY; the other subjects belong
            // to other modules.
            {verb::DISPLAY, Handlers::listing, lists_memory},
            {verb::LIST, Handlers::listing, lists_memory},
            {verb::COMPILE, Handlers::compile},
            {verb::PROCEDURE, [](const uint8_t*) { raise_error(err::UNRECOGNIZED_VERB); }},
        };
        m.set_keywords = {{set_keyword::PROCEDURE, set_procedure}};
        m.functions = program_functions();
        m.functions.add_all(vars::array_functions());
        m.resolvers = {{expr::kMemoryVariableLayer, [] () -> expr::NameResolver& { return vars::program_names(); }}};
        m.start = [] {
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
