// The structure verbs: IF, DO WHILE, FOR, DO CASE and SCAN with their
// closing lines, EXIT and LOOP; and the verbs that call and leave levels:
// DO, RETURN, RETRY, CANCEL, SUSPEND and RESUME.
#include "language/interpreter_verbs.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "expr/opcodes.h"
#include "language/clause_codes.h"
#include "language/dispatch.h"
#include "language/interactive_level.h"
#include "language/language_state.h"
#include "language/variables.h"
#include "language/work_areas.h"
#include "listings/output.h"
#include "startup/resources.h"

namespace tarnic::interp {

using expr::Type;
using expr::Value;
using expr::sum_decimals;
using expr::sum_width;
using vars::variables;
using namespace detail;

// The handlers keep no state of their own. Open structures are entries on the interpreter's loops_
// stack, which all levels share; those from loop_base() up belong to the current level. Closing
// lines are reached through targets stored in the compiled line: jump_to runs the target line
// itself, jump_after goes on behind it. Most of the control flow here rests on choosing the right
// one of the two.
struct StructureVerbs {
    using LoopEntry = Interpreter::LoopEntry;
    static Interpreter& I() { return language_state().interpreter; }

    // IF pushes no structure entry, so LOOP and EXIT inside it have nothing to drop. A false
    // condition resumes behind the target line, which means that a skipped branch does not run the
    // ELSE line.
    static void if_(const uint8_t* line) {
        Interpreter& in = I();
        in.require_program(line);
        const Value& v = in.evaluate_condition(line);
        if (v.type() != Type::L) raise_error(err::SYNTAX_ERROR);
        if (v.truth()) return;
        uint32_t t;
        if (!in.slot_target(0, t)) raise_error(err::IF_ELSE_ENDIF_MISMATCH);
        in.jump_after(t);
    }

    // Control comes here by falling out of the true branch, since a false IF resumes behind its
    // target. The condition is therefore not looked at again, and the jump passes over the other
    // branch.
    static void else_(const uint8_t* line) {
        Interpreter& in = I();
        in.require_program(line);
        (void)line;
        uint32_t t;
        if (!in.slot_target(0, t)) raise_error(err::IF_ELSE_ENDIF_MISMATCH);
        in.jump_after(t);
    }

    // Three statements share this verb, told apart by the first byte of clause 0: WHILE, CASE, or
    // else a procedure name. For a call, the name, file and arguments are all worked out before
    // the new frame exists, so they are evaluated in the caller's level.
    static void do_(const uint8_t* line) {
        Interpreter& in = I();
        const ClauseReader& r = in.reader(line);
        if (!r.has(0)) raise_error(err::SYNTAX_ERROR);
        const uint8_t* head = r.clause(0);
        if (*head == clause::byte_of(clause::WHILE)) return do_while(line, r);
        if (*head == clause::byte_of(clause::CASE)) return do_case(line);
        std::string name;
        if (*head == kTextLeader) {
            name = std::string(read_text(head));
        } else {
            // A name not stored as plain text is an expression, which must give a string; blanks
            // around it are trimmed.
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
        // The two vectors run in parallel: refs holds a variable's slot for an argument passed by
        // reference and -1 for one passed by value.
        std::vector<Value> args;
        std::vector<int> refs;
        if (r.has(2)) {
            const uint8_t* end = r.clause(2) + r.length(2);
            for (const uint8_t* e : r.expressions(2)) {
                std::size_t n = expression_code_length(e, end);
                // Five bytes are a bare name: the leader, the name code, a two-byte index and the
                // end code. If a variable has that name, its slot is passed and args gets only a
                // placeholder. With x a variable, DO p WITH x, x+1 gives refs {slot of x, -1}. A
                // name that is no variable is evaluated like any other expression.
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
        // Tested before the lookup, so a call nested too deeply fails with the nesting error
        // whether or not the procedure can be found.
        if (in.frames_.size() >= std::size_t(kMaxFrames)) raise_error(err::DO_NESTING_TOO_DEEP);
        prog::Found f = in.find_procedure(name, in_file);
        in.push_frame(f, Frame::Do, args.data(), refs.data(), int(args.size()));
    }

    // The line runs once on entry to the loop; ENDDO repeats the test itself. The entry keeps
    // first as the DO WHILE line, second as the ENDDO line and a pointer to the condition's code,
    // so those bytes must stay in place while the loop is open.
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
        // No entry has been pushed yet, so a loop whose condition is false at the start is passed
        // over with nothing to undo.
        if (!v.truth()) {
            in.jump_after(t);
            return;
        }
        LoopEntry e{kWhileEntry};
        e.first = in.top().line;
        e.second = t;
        e.condition = cond;
        e.condition_length = n;
        e.short_condition = expr::ShortForm::decode(cond, n);
        (void)line;
        in.push_entry(std::move(e));
    }

    // The structure entry that ENDDO, ENDFOR or ENDSCAN closes: the top one,
    // of the right kind, opened by the line this one was patched to.
    static LoopEntry& closing_entry(const uint8_t* line, int kind) {
        Interpreter& in = I();
        in.require_program(line);
        // Entries below loop_base() belong to calling levels; without this test a stray closing
        // line in a procedure could close its caller's loop.
        if (in.loops_.size() <= in.loop_base()) raise_error(err::NESTING_ERROR);
        LoopEntry& e = in.loops_.back();
        if (e.kind != kind || e.second != in.top().line) raise_error(err::NESTING_ERROR);
        return e;
    }

    // PRINTJOB: the start of a copy; the block runs once for each copy.
    static void printjob(const uint8_t* line) {
        Interpreter& in = I();
        in.require_program(line);
        LanguageState::PrintJob& job = language_state().print_job;
        // An open job is an error unless ENDPRINTJOB has just jumped back here for another copy,
        // which it marks with repeat.
        if (job.level >= 0 && !job.repeat) raise_error(err::PRINTJOB_NESTED);
        uint32_t t;
        if (!in.slot_target(0, t)) raise_error(err::NESTING_ERROR);
        if (job.start) job.start();
        // On a repeat the entry of the first pass is still on the stack; a second one would be
        // left behind when the job ends.
        if (!job.repeat) {
            LoopEntry e{kPrintjobEntry};
            e.first = in.top().line;
            e.second = t;
            in.push_entry(std::move(e));
        }
        job.repeat = false;
        job.level = in.level();
    }

    static void endprintjob(const uint8_t* line) {
        Interpreter& in = I();
        in.require_program(line);
        // Tested ahead of closing_entry, which would report the same condition as a general
        // nesting error.
        if (in.loops_.size() <= in.loop_base()) raise_error(err::NO_PREVIOUS_PRINTJOB);
        LoopEntry& e = closing_entry(line, kPrintjobEntry);
        LanguageState::PrintJob& job = language_state().print_job;
        if (job.end) job.end();
        int copies = job.copies ? job.copies() : 1;
        // With copies at 2 and copy at 1, the first pass raises copy to 2 and runs the PRINTJOB
        // line again, including its start hook. The second pass finds 2 < 2 false, resets the job
        // and drops the entry. Without a copies hook the block runs for a single copy.
        if (job.copy < copies) {
            ++job.copy;
            job.repeat = true;
            in.jump_to(e.first);
            return;
        }
        job.level = -1;
        job.repeat = false;
        job.copy = 1;
        in.loops_.pop_back();
    }

    static void enddo(const uint8_t* line) {
        Interpreter& in = I();
        LoopEntry& e = closing_entry(line, kWhileEntry);
        expr::Evaluator& ev = expr::evaluator();
        // The short form is only a quicker route: when it is unusable or yields no value, the full
        // condition code is evaluated.
        const Value* quick = e.short_condition.usable() ? ev.evaluate_kept(e.short_condition) : nullptr;
        const Value& v = quick ? *quick : ev.evaluate_kept(e.condition, e.condition_length);
        if (v.type() != Type::L) raise_error(err::FOR_WHILE_NOT_LOGICAL);
        if (v.truth()) {
            // Goes on behind the DO WHILE line, not to it, because running that line again would
            // test the condition twice and push another entry.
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
        // Raised before the resize, so a failed LOOP or EXIT leaves the DO CASE entries as they
        // were. On success a stack of WHILE, CASE, CASE is cut to WHILE, as the jump leaves both
        // DO CASE blocks without passing their ENDCASE lines.
        if (i <= base) raise_error(err::NESTING_ERROR);
        in.loops_.resize(i);
        return in.loops_.back();
    }

    // Typed at the Command window LOOP finds no loop, and CASE and
    // OTHERWISE no DO CASE, so they raise what they raise in a program.
    static void loop(const uint8_t* line) {
        Interpreter& in = I();
        in.require_program(line, err::NESTING_ERROR);
        LoopEntry& e = innermost_loop();
        // The closing line itself is run, and it does the stepping or testing and drops the entry
        // when the loop is over.
        in.jump_to(e.second);
    }

    static void exit(const uint8_t* line) {
        Interpreter& in = I();
        in.require_program(line);
        LoopEntry& e = innermost_loop();
        // Copied first because e refers to the entry that pop_back destroys.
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

    // Compares at the larger number of decimals, so binary rounding does not lose the last pass.
    // For 0 TO 0.3 STEP 0.1 the sum reaches 0.30000000000000004; the difference times 10 rounds to
    // 0 and the loop goes on. At 0.4 it rounds to 1, and the plain comparison ends the loop.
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
        // The name is a leader byte, a two-byte length and the text, so the start expression of a
        // one-letter variable begins at head + 4. A single byte separates it from the limit
        // expression.
        const uint8_t* start_code = head + 3 + get16(head + 1);
        std::size_t n1 = expression_code_length(start_code, end);
        const uint8_t* limit_code = start_code + n1 + 1;
        std::size_t n2 = expression_code_length(limit_code, end);
        if (!n1 || !n2) raise_error(err::SYNTAX_ERROR);
        Value start = evaluate_at(start_code, n1);
        Value limit = evaluate_at(limit_code, n2);
        Value step = Value::integer(1, 1);  // as if STEP 1 were written
        if (r.has(1)) step = evaluate_clause(r, 1);
        if (!start.is_numeric() || !limit.is_numeric() || !step.is_numeric())
            raise_error(err::NOT_NUMERIC_EXPRESSION);
        uint32_t t;
        if (!in.slot_target(0, t)) raise_error(err::NESTING_ERROR);
        LoopEntry e{kForEntry};
        e.first = in.top().line;
        e.second = t;
        e.variable = vars::names().intern(var);
        // Start, limit and step are evaluated only here. ENDFOR works from the copies in the
        // entry, so changing a variable used in the limit or step has no effect on a running loop.
        e.step_width = step.width();
        e.step_decimals = step.type() == Type::N ? step.decimals() : 0;
        int32_t is, il, ist;
        bool cont;
        // Whole-number stepping needs all three values to be integral; a single fractional one,
        // such as STEP 0.5, sends the loop down the real path.
        if (integral(start, is) && integral(limit, il) && integral(step, ist)) {
            e.integer = true;
            e.ilimit = il;
            e.istep = ist;
            // The real copies are needed in an integer loop too: ENDFOR uses them when the
            // variable has become an N value or is a system variable.
            e.rlimit = il;
            e.rstep = ist;
            variables().assign(e.variable, Value::integer(is, start.width()));
            // A step of zero counts as upward, so FOR i = 1 TO 5 STEP 0 starts and does not end by
            // stepping.
            cont = ist >= 0 ? is <= il : is >= il;
        } else {
            e.rlimit = limit.as_double();
            e.rstep = step.as_double();
            e.decimals = std::max(limit.decimals(), step.decimals());
            variables().assign(e.variable, start);
            cont = real_continues(start.as_double(), start.decimals(), e);
        }
        // The variable has its start value even when the body is skipped: FOR i = 5 TO 1 leaves i
        // at 5.
        if (!cont) {
            in.jump_after(t);
            return;
        }
        in.push_entry(std::move(e));
    }

    // The FOR variable's next value in its own slot (I or N): the increment
    // is an addition, with the sum's width and decimals. Whether the loop
    // goes on.
    [[gnu::always_inline]] static bool step_slot(vars::Slot& s, const LoopEntry& e) {
        if (s.type == 'I') {
            // Added in 64 bits so that a loop up to 2147483647 can see 2147483648 as past the
            // range; a 32-bit sum would overflow before it could be tested.
            int64_t next = int64_t(s.ival()) + (e.integer ? e.istep : 0);
            s.width = uint8_t(sum_width(s.width, 0, e.step_width, e.step_decimals));
            if (!e.integer) {
                double d = double(s.ival()) + e.rstep;
                s.type = 'N';
                s.set_real(d);
                s.aux = sum_decimals(0, e.step_decimals);
                return real_continues(d, s.aux, e);
            }
            if (next > INT32_MAX || next < INT32_MIN) {
                // The next value passes the 32-bit range: it is kept as a
                // real and the loop ends.
                s.type = 'N';
                s.set_real(double(next));
                s.aux = 0;
                return false;
            }
            s.set_ival(int32_t(next));
            return e.istep >= 0 ? next <= e.ilimit : next >= e.ilimit;
        }
        double d = s.real() + e.rstep;
        s.set_real(d);
        // The width depends on the decimals before the addition, so it must be computed before aux
        // is replaced.
        s.width = uint8_t(sum_width(s.width, s.aux, e.step_width, e.step_decimals));
        s.aux = sum_decimals(s.aux, e.step_decimals);
        return real_continues(d, s.aux, e);
    }

    // Steps first and tests afterwards, so the variable ends one step past the limit: FOR i = 1 TO
    // 3 leaves i at 4. Going on behind the FOR line keeps the start value from being assigned
    // again.
    static void endfor(const uint8_t* line) {
        Interpreter& in = I();
        LoopEntry& e = closing_entry(line, kForEntry);
        // The commonest case: a visible number in its own slot, of a name
        // that is no system variable.
        vars::Slot* q = variables().quick_slot(e.variable);
        // A missing slot or a value that is not numeric also goes to step_variable, which finds
        // the variable the long way or raises the fitting error.
        const bool cont = q && (q->type == 'I' || q->type == 'N') ? step_slot(*q, e) : step_variable(e);
        if (cont) in.jump_after(e.first);
        else in.loops_.pop_back();
    }

    // ENDFOR's step of any other FOR variable.
    [[gnu::noinline]] static bool step_variable(const LoopEntry& e) {
        auto& V = variables();
        // A system variable is read and assigned through the variable table instead of being
        // changed in a slot, and its test always uses the real limit.
        if (V.system_index(e.variable) >= 0) {
            Value v;
            V.read(e.variable, v);
            if (!v.is_numeric()) raise_error(err::NOT_NUMERIC_EXPRESSION);
            // The increment is an addition: the sum's width and decimals.
            int dv = v.type() == Type::N ? v.decimals() : 0;
            Value nv = Value::number(v.as_double() + e.rstep, sum_width(v.width(), dv, e.step_width, e.step_decimals),
                                     sum_decimals(dv, e.step_decimals));
            V.assign(e.variable, nv);
            return real_continues(nv.real(), nv.decimals(), e);
        }
        int n = V.find(e.variable);
        if (n < 0) raise_error(err::VARIABLE_NOT_FOUND);
        mem::Pinned<vars::Slot> pin = V.slot(n);  // nothing below allocates
        if (pin->type != 'I' && pin->type != 'N') raise_error(err::NOT_NUMERIC_EXPRESSION);
        return step_slot(*pin, e);
    }

    // The entry is used differently from a loop's: first is the ENDCASE line, and second is a flag
    // that is 0 until a branch has been taken. The jump goes to the first target directly, so
    // lines between DO CASE and that target are not run.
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
        in.require_program(line, err::MISMATCHED_CASE_STRUCTURE);
        LoopEntry& e = case_entry();
        // A branch was already taken and control has fallen out of its end into this line. The
        // condition is not evaluated, even if it would be true, and ENDCASE is run to drop the
        // entry.
        if (e.second) {
            in.jump_to(e.first);
            return;
        }
        const Value& v = in.evaluate_condition(line);
        if (v.type() != Type::L) raise_error(err::SYNTAX_ERROR);
        if (v.truth()) {
            // The entry is looked up again because evaluating the condition may run code that
            // grows the loop stack and moves its entries.
            case_entry().second = 1;
            return;
        }
        uint32_t t;
        if (!in.slot_target(0, t)) raise_error(err::MISMATCHED_CASE_STRUCTURE);
        // The next target is run, not passed over, so that a following CASE tests its own
        // condition. With conditions false, true, true, the first jumps on, the second sets the
        // flag, and the third jumps to ENDCASE.
        in.jump_to(t);
    }

    static void otherwise(const uint8_t* line) {
        Interpreter& in = I();
        in.require_program(line, err::MISMATCHED_CASE_STRUCTURE);
        LoopEntry& e = case_entry();
        if (e.second) {
            in.jump_to(e.first);
            return;
        }
        // Reached with the flag still 0 only when no earlier CASE was true. Setting it makes a
        // CASE placed after this block be skipped.
        e.second = 1;
    }

    static void endcase(const uint8_t* line) {
        Interpreter& in = I();
        in.require_program(line);
        // Called for its check alone: without it the pop could remove a loop's entry or one of a
        // calling level.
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
        // The area is remembered so that ENDSCAN can return to it after the body has selected
        // another one.
        e.extra = uint8_t(area);
        e.first = in.top().line;
        e.second = t;
        e.scope = r.has(1) ? r.clause(1) : nullptr;
        e.condition = r.has(2) ? r.expression(2) : nullptr;
        e.while_code = r.has(3) ? r.expression(3) : nullptr;
        ScanState scan{e.scope, e.condition, e.while_code};
        // first() looks for the first matching record; when there is none, the body is skipped and
        // no entry is pushed.
        if (!h.first(scan)) {
            in.jump_after(t);
            return;
        }
        // The ScanState lives only for this call, so its remaining value travels in the entry and
        // is handed to next() by ENDSCAN.
        e.remaining = scan.remaining;
        in.push_entry(std::move(e));
    }

    static void endscan(const uint8_t* line) {
        Interpreter& in = I();
        LoopEntry& e = closing_entry(line, kScanEntry);
        WorkAreas& h = work_areas();
        // The body may have closed the table being scanned. Otherwise its area is selected again
        // before moving on, and it stays selected when the scan ends.
        if (!h.in_use(e.extra)) raise_error(err::FILE_NOT_OPEN);
        h.select(e.extra);
        // The conditions may run code that grows the loop stack: the entry
        // is found again by its place.
        const std::size_t at = std::size_t(&e - in.loops_.data());
        ScanState scan{e.scope, e.condition, e.while_code, e.remaining};
        if (h.next(scan)) {
            in.loops_[at].remaining = scan.remaining;
            in.jump_after(in.loops_[at].first);
        } else {
            in.loops_.pop_back();
        }
    }

    static void implicit_return(const uint8_t* line) { I().return_level(false); }

    // The order matters: the value is evaluated while the procedure's frame is still on top,
    // because it may use that procedure's own variables. Only then does a TO clause end further
    // frames.
    static void return_(const uint8_t* line) {
        Interpreter& in = I();
        if (in.frames_.size() <= 1) raise_error(err::NOT_INTERACTIVE);
        const ClauseReader& r = in.reader(line);
        if (r.has(1)) {
            // A value of a short form decoded on an earlier run, else the
            // expression in full.
            const prog::Procedure::LineForm* form = in.line_form(line);
            const Value* quick = form && form->short_code && form->short_form.usable()
                                     ? expr::evaluator().evaluate_kept(form->short_form)
                                     : nullptr;
            if (quick) {
                in.top().result = *quick;
            } else {
                const uint8_t* code = r.expression(1);
                const std::size_t n = in.line_clause_length(line, r, 1);
                quick = in.short_value(line, code, n);
                in.top().result = quick ? *quick : evaluate_at(code, n);
            }
        }
        if (r.has(0)) {
            const uint8_t* b = r.clause(0);
            if (b[1] == clause::byte_of(clause::MASTER)) {
                while (in.frames_.size() > 2) in.end_frame();
            } else {
                std::string name = vars::normal_name(read_text(b + 1));
                std::size_t target = 0;
                // Searches from the top down, so the latest activation of a recursive procedure is
                // found. Frame 0 is not searched, which lets a target of 0 mean not found; that
                // error is raised before any frame has been ended.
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

    // Without a suspend_allowed hook the verb is permitted. With no program running it neither
    // writes the message nor changes the level.
    static void suspend(const uint8_t* line) {
        Interpreter& in = I();
        auto& h = error_hooks();
        if (h.suspend_allowed && !h.suspend_allowed()) raise_error(err::CANCEL_SUSPEND_NOT_ALLOWED);
        // The message is written only on the change into the suspended state, so a repeated
        // SUSPEND is silent.
        if (in.frames_.size() > 1 && !(interactive_level() & kLevelSuspended)) {
            listings::output_new_line();
            listings::output_write(message_text(msg_id(8, 35)));
        }
        if (in.frames_.size() > 1) {
            interactive_level() = kLevelSuspended;
            in.resume_same_line_ = false;
        }
    }

    // Needs both a program frame above the base one and the suspended flag. Clearing the whole
    // level, not just that flag, undoes the plain assignment made by SUSPEND.
    static void resume(const uint8_t* line) {
        Interpreter& in = I();
        if (in.frames_.size() <= 1 || !(interactive_level() & kLevelSuspended)) raise_error(err::NOT_SUSPENDED);
        interactive_level() = 0;
        in.resume_same_line_ = false;
    }
};

// ENDIF has an empty handler because IF and ELSE leave nothing to close. PROCEDURE is listed only
// to raise an error if it is ever run as a statement.
std::vector<Module::Verb> structure_verbs() {
    return {
        {verb::IF, StructureVerbs::if_},
        {verb::ELSE, StructureVerbs::else_},
        {verb::ENDIF, [](const uint8_t*) {}},
        {verb::DO, StructureVerbs::do_},
        {verb::ENDDO, StructureVerbs::enddo},
        {verb::LOOP, StructureVerbs::loop},
        {verb::EXIT, StructureVerbs::exit},
        {verb::FOR, StructureVerbs::for_},
        {verb::ENDFOR, StructureVerbs::endfor},
        {verb::CASE, StructureVerbs::case_},
        {verb::OTHERWISE, StructureVerbs::otherwise},
        {verb::ENDCASE, StructureVerbs::endcase},
        {verb::SCAN, StructureVerbs::scan},
        {verb::PRINTJOB, StructureVerbs::printjob},
        {verb::ENDPRINTJOB, StructureVerbs::endprintjob},
        {verb::ENDSCAN, StructureVerbs::endscan},
        {verb::RETURN_IMPLICIT, StructureVerbs::implicit_return},
        {verb::RETURN, StructureVerbs::return_},
        {verb::RETRY, StructureVerbs::retry},
        {verb::CANCEL, StructureVerbs::cancel},
        {verb::SUSPEND, StructureVerbs::suspend},
        {verb::RESUME, StructureVerbs::resume},
        {verb::PROCEDURE, [](const uint8_t*) { raise_error(err::UNRECOGNIZED_VERB); }},
    };
}

}  // namespace tarnic::interp
