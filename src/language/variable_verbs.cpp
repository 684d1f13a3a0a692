// The verbs of memory variables: PARAMETERS, PRIVATE, PUBLIC, RELEASE,
// DIMENSION, STORE and the assignment, the expression statement, and
// DISPLAY and LIST MEMORY.
#include "language/interpreter_verbs.h"

#include <cmath>

#include "expr/compiler.h"
#include "expr/opcodes.h"
#include "language/clause_codes.h"
#include "language/dispatch.h"
#include "language/language_state.h"
#include "language/listing.h"
#include "language/scanner.h"
#include "language/variables.h"

namespace tarnic::interp {

using expr::Type;
using expr::Value;
using vars::variables;
using namespace detail;

namespace detail {

std::string trim(std::string_view s) { return platform::trim(s, " \t", " \t\r\n"); }

bool memvar_or_unbuilt_form(const uint8_t* line) {
    ClauseReader r(line);
    return r.has(0) && (*r.clause(0) == kObjectMemvar || *r.clause(0) == kTextLeader);
}

}  // namespace detail

namespace {

// DISPLAY and LIST lines whose subject is MEMORY.
bool lists_memory(const uint8_t* line) {
    ClauseReader r(line);
    return r.has(0) && *r.clause(0) == clause::byte_of(clause::MEMORY);
}

}  // namespace

struct VariableVerbs {
    static Interpreter& I() { return language_state().interpreter; }

    static void parameters(const uint8_t* line) {
        Interpreter& in = I();
        if (in.frames_.size() <= 1) raise_error(err::NOT_INTERACTIVE);
        if (in.top().parameters_bound) {
            in.top().parameters_bound = false;
            return;
        }
        std::vector<uint16_t> names;
        for (const std::string& n : ClauseReader(line).variables(0).names) names.push_back(vars::names().intern(n));
        in.bind_parameters(names.data(), names.size(), nullptr, nullptr, 0);
        in.top().parameters_bound = false;
    }

    static void private_(const uint8_t* line) {
        ClauseReader::Variables l = ClauseReader(line).variables(0);
        auto& V = variables();
        if (l.all) V.make_private_all(l.has_skeleton ? &l.skeleton : nullptr, l.like);
        for (const std::string& n : l.names) V.make_private(vars::names().intern(n));
    }

    static void public_(const uint8_t* line) {
        ClauseReader r(line);
        if (r.has(0) && *r.clause(0) == clause::byte_of(clause::ARRAY)) return dimension_arrays(r, 0, true);
        ClauseReader::Variables l = r.variables(0);
        if (l.all) raise_error(err::SYNTAX_ERROR);
        for (const std::string& n : l.names) variables().make_public(vars::names().intern(n));
    }

    static void release(const uint8_t* line) {
        ClauseReader r(line);
        FormReader f(r, 0);
        if (!f.built() || f.object() != kObjectMemvar) raise_error(err::FEATURE_NOT_AVAILABLE);
        ClauseReader::Variables l = f.clauses().variables(form::kRelVariables);
        auto& V = variables();
        if (l.all) V.release_all(l.has_skeleton ? &l.skeleton : nullptr, l.like);
        for (const std::string& n : l.names) V.release(vars::names().intern(n));
    }

    // Creates (or re-dimensions) the arrays of clause `position`, each
    // made public first when asked.
    static void dimension_arrays(const ClauseReader& r, std::size_t position, bool make_public) {
        const uint8_t* end = r.clause(position) + r.length(position);
        for (const ClauseReader::Array& a : r.arrays(position)) {
            if (a.subscripts.empty() || a.subscripts.size() > 2) raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
            Value dims[2];
            for (std::size_t i = 0; i < a.subscripts.size(); ++i)
                dims[i] = evaluate_at(a.subscripts[i], expression_code_length(a.subscripts[i], end));
            int d[2] = {0, 0};
            for (std::size_t i = 0; i < a.subscripts.size(); ++i) {
                if (!dims[i].is_numeric()) raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
                double v = std::trunc(dims[i].as_double());
                if (v < 1 || v > vars::kMaxArrayElements) raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
                d[i] = int(v);
            }
            uint16_t idx = vars::names().intern(a.name);
            if (make_public) variables().make_public(idx);
            variables().dimension(idx, d[0], d[1]);
        }
    }

    static void dimension(const uint8_t* line) { dimension_arrays(ClauseReader(line), 0, false); }

    // `x = x + operand` of a string variable x that the operand cannot
    // change: the operand is appended to x's value in place of building
    // the whole sum and storing it. False, with nothing done, for any
    // other assignment.
    static bool append_to_target(uint16_t name, const uint8_t* code, std::size_t size) {
        if (!expr::Evaluator::append_form(code, size, name)) return false;
        const int64_t length = variables().string_length(name);
        return length >= 0 && append_string(name, code, size, uint32_t(length));
    }
    [[gnu::noinline]] static bool append_string(uint16_t name, const uint8_t* code, std::size_t size,
                                                uint32_t length) {
        // The plus's left operand is the variable only when no layer above
        // the memory variables (fields) answers for the name.
        if (expr::answered_above(&vars::program_names(), name)) return false;
        Value tail;
        if (!expr::evaluator().evaluate_append(code, size, name, length, tail)) return false;
        variables().append(name, tail.text());
        return true;
    }

    // The target of an assignment: a variable, or an array element.
    static void assign(const uint8_t* line) {
        prog::Procedure::LineForm* form = I().line_form(line);
        if (form && form->short_assignment) {
            // `name = value` of a short form, decoded on an earlier run.
            if (const Value* v = expr::evaluator().evaluate_kept(form->short_form)) {
                if (v->type() == Type::R || v->type() == Type::M) raise_error(err::DATA_TYPE_MISMATCH);
                auto& V = variables();
                if (!V.assign_number(form->short_target, *v)) V.assign(form->short_target, *v);
                return;
            }
        } else if (form && form->short_element && assign_short_element(*form)) {
            return;
        }
        assign_in_full(line, form);
    }
    // `name(s1 [, s2]) = value` of short forms, decoded on an earlier run.
    // False, with nothing stored, when a part does not read that way: the
    // full assignment then reads them again (none of them runs code).
    static bool assign_short_element(const prog::Procedure::LineForm& form) {
        expr::Evaluator& ev = expr::evaluator();
        const Value* v = ev.evaluate_kept(form.short_form);
        if (!v || v->type() == Type::R || v->type() == Type::M) return false;
        auto& V = variables();
        const int n = V.array_slot(form.short_target);
        Value s[2];
        if (n < 0 || !ev.load_subscripts(form.element_target, s)) return false;
        int numbers[2];
        const int count = form.element_target.subscripts;
        vars::Variables::subscript_numbers(s, count, numbers);
        V.store_element(n, numbers, count, *v);
        return true;
    }
    [[gnu::noinline]] static void assign_in_full(const uint8_t* line, prog::Procedure::LineForm* form) {
        Interpreter& in = I();
        const ClauseReader& r = in.reader(line);
        if (!r.has(0)) raise_error(err::SYNTAX_ERROR);
        const uint8_t* t = r.clause(0);
        const uint8_t* end = t + r.length(0);
        // An element with plain subscripts: nothing that they read runs code.
        std::size_t plain = 0;
        std::size_t tn = (end - t > 5 && t[1] == expr::kXName && t[4] == expr::kXEnd) ? 5
                         : (plain = expr::Evaluator::plain_call_size(t, std::size_t(end - t)))
                             ? plain
                             : expression_code_length(t, end);
        if (!tn) raise_error(err::SYNTAX_ERROR);
        if (tn == 5 && t[1] == expr::kXName && append_to_target(get16(t + 2), t + tn, std::size_t(end - t) - tn))
            return;
        const Value& evaluated = in.evaluate_line_value(line, t + tn, std::size_t(end - t) - tn);
        if (evaluated.type() == Type::R) raise_error(err::DATA_TYPE_MISMATCH);
        // A memo is stored as its text.
        Value text;
        if (evaluated.type() == Type::M) {
            text = evaluated;
            expr::name_resolver().read_memo(text);
        }
        const Value& v = evaluated.type() == Type::M ? text : evaluated;
        if (tn == 5 && t[1] == expr::kXName) {
            const uint16_t name = get16(t + 2);
            if (form && form->short_code == t + tn && form->short_form.usable()) {
                form->short_assignment = true;
                form->short_target = name;
            }
            auto& V = variables();
            if (!V.assign_number(name, v)) V.assign(name, v);
            return;
        }
        if (tn >= 7 && t[1] == expr::kXAreaName && t[2] == expr::kAreaMemvar && t[3] == expr::kXName) {
            variables().assign(get16(t + 4), v);
            return;
        }
        if (plain) {
            uint16_t name = get16(t + tn - 3);
            int n = variables().array_slot(name);
            if (n < 0) raise_error(variables().exists(name) ? err::INVALID_SUBSCRIPT_REFERENCE : err::VARIABLE_NOT_FOUND);
            if (form && form->short_code == t + tn && form->short_form.usable() && !form->short_element) {
                const expr::ShortForm target = expr::ShortForm::decode(t, tn);
                if (target.a.kind == expr::ShortForm::kElement && !target.op && target.a.name == name) {
                    form->short_element = true;
                    form->short_target = name;
                    form->element_target = target.a;
                }
            }
            Value s[2];
            int count = expr::evaluator().read_plain_arguments(t, tn, s);
            if (count >= 0) {  // the slot and the value hold
                int numbers[2];
                vars::Variables::subscript_numbers(s, count, numbers);
                variables().store_element(n, numbers, count, v);
                return;
            }
        }
        if (tn > 4 && t[tn - 4] == expr::kXCall) {
            // The subscripts may call a function whose lines evaluate again.
            const Value value = v;
            uint16_t name = get16(t + tn - 3);
            if (!variables().is_array(name)) {
                if (variables().exists(name)) raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
                raise_error(err::VARIABLE_NOT_FOUND);
            }
            // The subscripts are checked before the array is looked at
            // again: a function they call may have released it.
            Value s[2];
            int count = expr::evaluator().evaluate_call_arguments(t, tn, s, 2);
            int numbers[2];
            vars::Variables::subscript_numbers(s, count, numbers);
            variables().assign_element(name, s, count, value);
            return;
        }
        raise_error(err::SYNTAX_ERROR);
    }

    static void store(const uint8_t* line) {
        Interpreter& in = I();
        const ClauseReader& r = in.reader(line);
        if (!r.has(0) || !r.has(1)) raise_error(err::REQUIRED_CLAUSE_MISSING);
        Value v = evaluate_clause(r, 0);
        if (v.type() == Type::R) raise_error(err::DATA_TYPE_MISMATCH);
        if (v.type() == Type::M) expr::name_resolver().read_memo(v);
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

    static void listing(const uint8_t* line) {
        ClauseReader r(line);
        if (!r.has(0) || *r.clause(0) != clause::byte_of(clause::MEMORY)) raise_error(err::FEATURE_NOT_AVAILABLE);
        Interpreter& in = I();
        // MEMORY LIKE skeleton: a name (text) or an expression.
        std::string skeleton;
        bool like = false;
        if (r.length(0) > 2 && r.clause(0)[1] == clause::byte_of(clause::LIKE)) {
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
        if (!like) text += memory_objects_text();
        text += "\n";
        ListingOutput output(r.has(6) ? r.clause(6) : nullptr, r.has(6) ? r.clause(6) + r.length(6) : nullptr);
        int count = 0;
        write_paused(text, count, r.verb() == verb::DISPLAY);
        output.finish();
    }
};

std::vector<Module::Verb> variable_verbs() {
    return {
        {verb::PARAMETERS, VariableVerbs::parameters},
        {verb::PRIVATE, VariableVerbs::private_},
        {verb::PUBLIC, VariableVerbs::public_},
        // RELEASE is shared with the window commands: the variables' form
        // and the forms still to be built are ours.
        {verb::RELEASE, VariableVerbs::release, memvar_or_unbuilt_form},
        {verb::DIMENSION, VariableVerbs::dimension},
        {verb::ASSIGN, VariableVerbs::assign},
        {verb::STORE, VariableVerbs::store},
        {verb::EQUALS, VariableVerbs::evaluate},
        // DISPLAY MEMORY and LIST MEMORY; the other subjects belong to other
        // modules.
        {verb::DISPLAY, VariableVerbs::listing, lists_memory},
        {verb::LIST, VariableVerbs::listing, lists_memory},
    };
}

}  // namespace tarnic::interp
