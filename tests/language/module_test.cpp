// Modules: a subsystem registered from here alone adds a verb with its
// template, a function, a SET keyword and a layer of name resolution over
// the memory variables, and leaves nothing behind when it is taken out.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "language/clauses.h"
#include "language/dispatch.h"
#include "language/error_numbers.h"
#include "language/module.h"
#include "language/set_codes.h"
#include "language/variables.h"
#include "language/verbs.h"
#include "language/work_areas.h"
#include "program_fixture.h"

namespace tarnic::test {
namespace {

using expr::Value;

// What the subsystem under test saw and holds.
struct Seen {
    std::vector<double> verb_values;   // ASSIST expr: the values
    std::vector<uint8_t> set_codes;    // SET FORMAT TO ...: the keyword codes
    std::vector<double> set_values;    // ... and the expressions' values
    std::vector<int> levels_ended;
    int shutdowns = 0;
};

Seen* g_seen = nullptr;

double value_of(const uint8_t* code, std::size_t length) {
    std::size_t pos = 0;
    Value v = expr::evaluator().evaluate(code, length, pos);
    return v.as_double();
}

// A field layer: AGE is a field of the selected work area (33), every
// other name is for the layers below.
class Fields : public expr::NameResolver {
public:
    void fetch(uint16_t name, Value& out, unsigned flags) override {
        if (vars::names().text(name) == "AGE") {
            out.set_integer(33, 10);
            return;
        }
        NameResolver::fetch(name, out, flags);
    }
};

class Modules : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        g_seen = &seen_;
        module_.name = "test subsystem";
        Module::Verb assist{verb::ASSIST, [](const uint8_t* line) {
                                ClauseReader r(line);
                                g_seen->verb_values.push_back(value_of(r.expression(0), r.length(0)));
                            }};
        VerbTemplate syntax;
        syntax.clauses = make_template({kClauseExpression});
        syntax.required = 1;
        assist.syntax = syntax;
        module_.verbs = {assist};
        module_.functions.add("POPUPS", [](expr::CallArgs& a) { a.result().set_integer(42, 10); });
        // SET FORMAT TO (a keyword no module of the system owns yet) passes
        // its file name as text.
        module_.set_keywords = {{set_keyword::FORMAT, [](uint8_t code, const uint8_t* args) {
                                     g_seen->set_codes.push_back(code);
                                     const uint8_t* p = args;
                                     if (*p == 0x28) ++p;  // TO
                                     std::vector<uint8_t> compiled;
                                     ASSERT_GT(expr::compile_text(read_text(p), compiled), 0);
                                     g_seen->set_values.push_back(value_of(compiled.data(), compiled.size()));
                                 }}};
        module_.resolvers = {{expr::kFieldLayer, []() -> expr::NameResolver& {
                                  static Fields fields;
                                  return fields;
                              }}};
        module_.level_ended = [](int level) { g_seen->levels_ended.push_back(level); };
        module_.shutdown = [] { ++g_seen->shutdowns; };
    }
    void TearDown() override {
        uninstall_module(module_);
        g_seen = nullptr;
        ProgramTest::TearDown();
    }

    Module module_;
    Seen seen_;
};

TEST_F(Modules, ATestModuleAddsAVerbAFunctionASetKeywordAndAResolverLayer) {
    const char* source =
        "age = 5\n"
        "x = 7\n"
        "ASSIST x * 6\n"
        "SET FORMAT TO x\n"
        "DO sub\n"
        "? POPUPS(), age, m.age, x\n"
        "PROCEDURE sub\n"
        "RETURN\n";
    // Without the module: the verb has no template that takes an
    // expression, and the others are not there.
    EXPECT_EQ(error_of("ASSIST 2\n", "before"), err::UNRECOGNIZED_PHRASE);
    EXPECT_EQ(error_of("? POPUPS()\n", "before2"), err::FEATURE_NOT_AVAILABLE);
    EXPECT_EQ(error_of("SET FORMAT TO .T.\n", "before3"), err::FEATURE_NOT_AVAILABLE);

    install_module(module_);
    // The field hides the memory variable of the same name; M. and other
    // names reach the memory variables below it.
    EXPECT_EQ(run(source), "42 33 5 7");
    EXPECT_EQ(seen_.verb_values, std::vector<double>{42});
    EXPECT_EQ(seen_.set_codes, std::vector<uint8_t>{set_keyword::FORMAT});
    EXPECT_EQ(seen_.set_values, std::vector<double>{7});
    // SUB's level ended, then the program's own.
    EXPECT_EQ(seen_.levels_ended, (std::vector<int>{2, 1}));
    run_module_shutdown_steps();
    EXPECT_EQ(seen_.shutdowns, 1);

    uninstall_module(module_);
    for (const Module* m : installed_modules()) EXPECT_NE(m, &module_);
    EXPECT_EQ(run("age = 5\n? age\n", "after"), "5");
    EXPECT_EQ(error_of("? POPUPS()\n", "after2"), err::FEATURE_NOT_AVAILABLE);
    EXPECT_EQ(error_of("SET FORMAT TO .T.\n", "after3"), err::FEATURE_NOT_AVAILABLE);
    EXPECT_EQ(error_of("ASSIST\n", "after4"), err::FEATURE_NOT_AVAILABLE);  // the built-in template again
    EXPECT_FALSE(verb_handler_registered(verb::ASSIST));
    run_module_shutdown_steps();
    EXPECT_EQ(seen_.shutdowns, 1);
}

// SCAN walks the records of the work areas a module provides, and finds
// no table in use once the module is gone.
TEST_F(Modules, ScanWalksTheWorkAreasOfAModule) {
    struct ThreeRecords : WorkAreas {
        int selected() override { return selected_; }
        bool in_use(int area) override { return area == 2; }
        void select(int area) override { selected_ = area; }
        bool first(ScanState& scan) override {
            record = 1;
            with_for = scan.for_code != nullptr;
            return true;
        }
        bool next(ScanState&) override { return ++record <= 3; }
        int selected_ = 2;
        int record = 0;
        bool with_for = false;
    } areas;
    module_.work_areas = &areas;
    install_module(module_);
    EXPECT_EQ(run("n = 0\nSCAN FOR .T.\nn = n + 1\nENDSCAN\n? n\n"), "3");
    EXPECT_TRUE(areas.with_for);
    EXPECT_EQ(areas.record, 4);
    // A work area that went out of use under the loop.
    areas.selected_ = 1;
    EXPECT_EQ(error_of("SCAN\nENDSCAN\n", "t2"), err::FILE_NOT_OPEN);
    uninstall_module(module_);
    EXPECT_EQ(error_of("SCAN\nENDSCAN\n", "t3"), err::NO_DATABASE_IN_USE);
}

// Shutdown goes from the last module installed to the first; a step that
// fails, at shutdown or after an error, does not keep the others from
// running.
TEST(ModuleSteps, ShutdownInReverseAndFailingStepsDoNotStopTheOthers) {
    static std::vector<std::string> log;
    log.clear();
    Module first, second;
    first.name = "first";
    first.shutdown = [] { log.push_back("first down"); };
    first.after_error = [] { log.push_back("first error"); };
    second.name = "second";
    second.shutdown = [] {
        log.push_back("second down");
        throw std::runtime_error("fails");
    };
    second.after_error = [] {
        log.push_back("second error");
        raise_error(err::SYNTAX_ERROR);
    };
    install_modules({&first, &second});
    run_after_error_steps();
    run_module_shutdown_steps();
    uninstall_modules({&first, &second});
    run_module_shutdown_steps();
    EXPECT_EQ(log, (std::vector<std::string>{"first error", "second error", "second down", "first down"}));
}

// A verb shared by two subsystems: the lines of the form one takes go to
// it, the others to the subsystem registered without a form; each can be
// taken out alone.
TEST(VerbForms, LinesOfATakenFormGoToTheirHandler) {
    std::vector<std::string> calls;
    static std::vector<std::string>* log = nullptr;
    log = &calls;
    auto odd = [](const uint8_t* line) { return (line[1] & 1) != 0; };
    ASSERT_TRUE(register_verb_handler(verb::ASSIST, [](const uint8_t*) { log->push_back("plain"); }));
    ASSERT_TRUE(register_verb_handler(verb::ASSIST, [](const uint8_t*) { log->push_back("odd"); }, odd));
    const uint8_t odd_line[] = {verb::ASSIST, 1, kEndOfLine};
    const uint8_t even_line[] = {verb::ASSIST, 2, kEndOfLine};
    run_line(odd_line);
    run_line(even_line);
    unregister_verb_handler(verb::ASSIST);
    run_line(odd_line);
    try {
        run_line(even_line);
        ADD_FAILURE() << "a line no form takes needs the plain handler";
    } catch (const TarnicError& e) {
        EXPECT_EQ(e.number(), err::FEATURE_NOT_AVAILABLE);
    }
    unregister_verb_handler(verb::ASSIST, odd);
    EXPECT_FALSE(verb_handler_registered(verb::ASSIST));
    EXPECT_EQ(calls, (std::vector<std::string>{"odd", "plain", "odd"}));
}

// Layers are asked from the highest rank down, whatever the order they
// came in; a layer taken out is skipped.
TEST(NameResolverLayers, HigherRanksAreAskedFirst) {
    struct Layer : expr::NameResolver {
        Layer(uint16_t known, int value) : known_(known), value_(value) {}
        void fetch(uint16_t name, Value& out, unsigned flags) override {
            if (name == known_) return out.set_integer(value_, 10);
            NameResolver::fetch(name, out, flags);
        }
        uint16_t known_;
        int value_;
    };
    Layer memvars(1, 100), fields(1, 200), other(2, 300);
    expr::NameResolver* before = expr::set_name_resolver(nullptr);
    expr::add_name_resolver(expr::kMemoryVariableLayer, &memvars);
    expr::add_name_resolver(expr::kFieldLayer + 1, &other);
    expr::add_name_resolver(expr::kFieldLayer, &fields);
    auto fetch = [](uint16_t name) {
        Value v;
        expr::name_resolver().fetch(name, v, 0);
        return v.int_value();
    };
    EXPECT_EQ(fetch(1), 200);
    EXPECT_EQ(fetch(2), 300);
    expr::remove_name_resolver(&fields);
    EXPECT_EQ(fetch(1), 100);
    try {
        fetch(3);
        ADD_FAILURE() << "a name no layer knows";
    } catch (const TarnicError& e) {
        EXPECT_EQ(e.number(), err::VARIABLE_NOT_FOUND);
    }
    expr::set_name_resolver(before);
}

}  // namespace
}  // namespace tarnic::test
