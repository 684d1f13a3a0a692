// The interpreter: structures, call levels, parameters, user-defined
// functions, the trap routines and the run from the shell.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "language/error_numbers.h"
#include "platform/clock.h"
#include "program_fixture.h"
#include "startup/settings.h"
#include "startup/run_line.h"
#include "startup/startup.h"

namespace tarnic::test {
namespace {

class Interpreter : public ProgramTest {};

TEST_F(Interpreter, ControlFlow) {
    struct Case {
        const char* name;
        const char* source;
        const char* output;
    } cases[] = {
        {"if false runs else", "IF .F.\n? 'then'\nELSE\n? 'else'\nENDIF\n", "else"},
        {"if true skips else", "IF .T.\n? 'then'\nELSE\n? 'else'\nENDIF\n? 'end'\n", "then end"},
        {"nested if", "x = 2\nIF x > 1\nIF x > 5\n? 'a'\nELSE\n? 'b'\nENDIF\n? 'c'\nENDIF\n", "b c"},
        {"first true case only",
         "DO CASE\nCASE .F.\n? 1\nCASE .T.\n? 'two'\nCASE .T.\n? 'three'\nOTHERWISE\n? 'other'\nENDCASE\n", "two"},
        {"no true case", "DO CASE\nCASE .F.\n? 'x'\nENDCASE\n? 'done'\n", "done"},
        {"otherwise", "DO CASE\nCASE .F.\n? 'x'\nOTHERWISE\n? 'other'\nENDCASE\n", "other"},
        {"exit from case in loop",
         "n = 0\nDO WHILE .T.\nn = n + 1\nDO CASE\nCASE n = 3\nEXIT\nENDCASE\nENDDO\n? n\n", "3"},
        {"loop skips", "n = 0\ns = 0\nDO WHILE n < 5\nn = n + 1\nIF n = 2\nLOOP\nENDIF\ns = s + n\nENDDO\n? s\n", "13"},
        {"for no iteration", "FOR i = 1 TO 0\n? 'never'\nNEXT\n? 'end'\n", "end"},
        {"for step down", "FOR i = 10 TO 1 STEP -3\n? i\nENDFOR\n", "10 7 4 1"},
        {"for real steps", "n = 0\nFOR x = 0 TO 1 STEP 0.25\nn = n + 1\nENDFOR\n? n\n", "5"},
        {"for at the integer limit",
         "n = 0\nFOR i = 2147483645 TO 2147483647\nn = n + 1\nENDFOR\n? n\n", "3"},
        {"for exit and loop", "FOR i = 1 TO 9\nIF i = 2\nLOOP\nENDIF\nIF i = 4\nEXIT\nENDIF\n? i\nENDFOR\n", "1 3"},
        {"macro conditions",
         "c = 'n < 3'\nn = 0\nDO WHILE &c\nn = n + 1\nENDDO\nIF &c\n? 'no'\nELSE\n? n\nENDIF\n"
         "DO CASE\nCASE &c\n? 'no'\nCASE .T.\n? 'case'\nENDCASE\n",
         "3 case"},
        {"udf and recursion",
         "? fib(10)\nRETURN\nFUNCTION fib\nPARAMETERS k\nIF k < 2\nRETURN k\nENDIF\nRETURN fib(k-1) + fib(k-2)\n", "55"},
        {"by reference and by value",
         "n = 1\nDO p WITH n\n? n\nm = 1\nDO p WITH (m)\n? m\nv = 1\nx = f(v)\n? v\nx = f(@v)\n? v\n"
         "PROCEDURE p\nPARAMETERS a\na = a + 10\nRETURN\nFUNCTION f\nPARAMETERS b\nb = 99\nRETURN 0\n",
         "11 1 1 99"},
        {"missing parameters are false", "DO p WITH 1\nPROCEDURE p\nPARAMETERS a, b\n? a, b\n", "1 .F."},
        // TO MASTER ends the levels down to the first program level and
        // returns from it too.
        {"return to master", "? 'start'\nDO a\n? 'main'\nPROCEDURE a\nDO b\n? 'not a'\nPROCEDURE b\nRETURN TO MASTER\n",
         "start"},
        {"return to a procedure",
         "DO a\n? 'main'\nPROCEDURE a\nDO b\n? 'in a'\nPROCEDURE b\nDO c\n? 'not b'\nPROCEDURE c\nRETURN TO a\n",
         "main"},
        {"store and assignment", "STORE 4 TO a, b\nc = a * b\n? c\n", "16"},
        // The value of an assignment outlives the lines that its subscripts
        // or its expression run.
        {"assignments inside the assignment",
         "PUBLIC z\nDIMENSION a(3)\na(f(2)) = 'value ' + 'kept'\nx = 'outer ' + g()\n? a(2), '|', x, '|', z\nRETURN\n"
         "FUNCTION f\nPARAMETERS n\nz = 'inner ' + 'line'\nRETURN n\nFUNCTION g\nz = 'from ' + 'g'\nRETURN z\n",
         "value kept | outer from g | from g"},
    };
    for (const Case& c : cases) {
        std::string got;
        EXPECT_EQ(test::error_of([&] { got = run(c.source); }), 0) << c.name;
        EXPECT_EQ(got, c.output) << c.name;
        interp::interpreter().cancel_all();
        prog::clear_program_cache();
    }
}

// `x = x + operand` keeps the meaning of the whole sum stored: whatever the
// operand does, whatever x is and wherever it lives.
TEST_F(Interpreter, AppendingToItsOwnTarget) {
    struct Case {
        const char* name;
        const char* source;
        const char* output;
        int error;
    } cases[] = {
        {"short grows into a block",
         "x = 'abcdefg'\nFOR i = 1 TO 30\n  x = x + CHR(64 + i)\nENDFOR\n? LEN(x), SUBSTR(x, 7, 4), RIGHT(x, 2)\n",
         "37 gABC ]^", 0},
        {"functions and variables as the operand",
         "s = 'hello'\nx = '<'\nx = x + SUBSTR(s, 2, 3) + ''\nx = x + UPPER(s)\nx = x + STR(42, 4)\nx = x + s - 'o'\n? x\n",
         "<ellHELLO 42helloo", 0},
        {"minus is not an append", "x = 'ab  '\nx = x - 'c'\n? x + '|'\n", "abc |", 0},
        {"a user function that changes x sees the value before",
         "x = 'a'\nx = x + f()\n? x\nFUNCTION f\nx = 'zzz'\nRETURN 'b'\n", "ab", 0},
        {"numbers add", "x = 1\nx = x + 2\n? x\n", "3", 0},
        {"an array takes the sum in every element",
         "DIMENSION a(2)\na(1) = 'p'\na(2) = 'q'\na = a + 'r'\n? a(1), a(2)\n", "pr pr", 0},
        {"through a reference the caller's variable grows",
         "x = 'a'\nDO p WITH x\n? x\nPROCEDURE p\nPARAMETERS s\ns = s + 'b'\ns = s + 'c'\n", "abc", 0},
        {"a private x grows, the hidden one stays",
         "PUBLIC x\nx = 'out'\nDO p\n? x\nPROCEDURE p\nPRIVATE x\nx = 'in'\nx = x + '+'\n? x\n", "in+ out", 0},
        {"a number is no string operand", "x = 'a'\nx = x + 1\n", "", 301},
        {"an unknown name as the operand", "x = 'a'\nx = x + nosuch\n", "", 129},
        {"an unknown target", "x = nosuch + 'a'\n", "", 129},
    };
    for (const Case& c : cases) {
        std::string got;
        EXPECT_EQ(test::error_of([&] { got = run(c.source); }), c.error) << c.name;
        if (!c.error) {
            EXPECT_EQ(got, c.output) << c.name;
        }
        interp::interpreter().cancel_all();
        prog::clear_program_cache();
        vars::variables().clear_memory();
    }
}

// A line that stores or tests `a op b` of variables and constants gives
// exactly what the same expression gives inside parentheses, which the
// evaluator always runs in full: value, type, width and decimals, and the
// branch taken.
TEST_F(Interpreter, ShortExpressionsGiveWhatTheFullOnesGive) {
    const char* numbers[] = {"7", "-3", "2.50", "1234567.125", "2147483647", "0.1"};
    const std::vector<const char*> number_ops = {"+", "-", "*", "<", "<=", "<>", "=", ">", ">=", "=="};
    struct Pair {
        std::string a, b;
        std::vector<const char*> ops;
        bool numbers;  // also with constants on either side
    };
    std::vector<Pair> pairs;
    for (const char* a : numbers)
        for (const char* b : numbers) pairs.push_back({a, b, number_ops, true});
    // Operands that are no numbers: the line evaluates them in full.
    pairs.push_back({"'ab'", "'ab '", {"+", "-", "<", "=", "==", ">="}, false});
    pairs.push_back({"CTOD('03/04/99')", "40", {"+", "-"}, false});
    pairs.push_back({"CTOD('03/04/99')", "CTOD('01/01/99')", {"-", "<", "="}, false});
    pairs.push_back({".T.", ".F.", {"=", "<>"}, false});
    auto program = [&](bool full) {
        const std::string open = full ? "(" : "", close = full ? ")" : "";
        std::string source = "FOR k = 1 TO 2\n";
        for (const Pair& p : pairs) {
            source += "a = " + p.a + "\nb = " + p.b + "\n";
            for (std::string op : p.ops) {
                std::vector<std::string> texts = {"a " + op + " b"};
                if (p.numbers) texts.insert(texts.end(), {"a " + op + " 70000", "2.5 " + op + " b", "a " + op + " 3"});
                for (const std::string& text : texts) source += "r = " + open + text + close + "\n? r\n";
                if (op.find_first_of("+-*") == std::string::npos)
                    source += "IF " + open + "a " + op + " b" + close + "\n?? 'y'\nELSE\n?? 'n'\nENDIF\n";
            }
        }
        source += "ENDFOR\nn = 0\nDO WHILE " + open + "n < 7" + close + "\nn = n + 2.5\nENDDO\n? n\n";
        return source;
    };
    EXPECT_EQ(error_of(program(false)), 0);
    const std::string short_out = out_.text();
    EXPECT_EQ(error_of(program(true), "t2"), 0);
    EXPECT_EQ(short_out, out_.text());
    EXPECT_NE(short_out.find("1234574.125"), std::string::npos);

    // Array elements with variables and constants as subscripts, as one
    // operand or beside another; their errors; arguments that pass by
    // reference.
    auto elements = [](bool full) {
        const std::string open = full ? "(" : "", close = full ? ")" : "";
        std::string source =
            "DIMENSION m(3, 2), v(4)\nm(1, 1) = 5\nm(2, 1) = 4\nm(1, 2) = 9\nm(2, 2) = 2.25\nm(3, 1) = 'x'\n"
            "v(1) = 7\ni = 2\nj = 1\n"
            "FOR k = 1 TO 2\n";
        for (const char* text : {"m(i, j) + 1", "m(2, 2) + 1", "3 * m(i, j)", "m(1, 1) < m(i, j)", "m(3, 1)", "v(1)", "v(i)",
                                 "m(i, j) - i", "v(1) * v(1)", "m(3, 1) + 'y'"})
            source += std::string("r = ") + open + text + close + "\n? r\n";
        return source + "ENDFOR\n";
    };
    for (bool reference : {false, true}) {
        settings().udfparms_reference = reference;
        EXPECT_EQ(error_of(elements(false), "t3"), 0);
        const std::string short_elements = out_.text();
        EXPECT_EQ(error_of(elements(true), "t4"), 0);
        EXPECT_EQ(short_elements, out_.text()) << reference;
        EXPECT_NE(short_elements.find("3.25"), std::string::npos);
    }
    settings().udfparms_reference = false;
    // Elements as targets, with values of every type.
    auto targets = [](bool full) {
        const std::string open = full ? "(" : "", close = full ? ")" : "";
        std::string source = "DIMENSION z(3, 2), w(4)\nw(1) = 7\ni = 2\nj = 1\nFOR k = 1 TO 2\n";
        for (const char* text : {"k + 1", "w(1) * 2", "'s'", "w(1) < k", "CTOD('03/04/99')", "2.25"})
            source += std::string("w(i) = ") + open + text + close + "\n? w(i)\nz(k, j) = " + open + text + close +
                      "\n? z(k, 1)\nw(3) = " + open + text + close + "\n? w(3)\n";
        return source + "ENDFOR\n";
    };
    EXPECT_EQ(error_of(targets(false), "t11"), 0);
    const std::string short_targets = out_.text();
    EXPECT_EQ(error_of(targets(true), "t12"), 0);
    EXPECT_EQ(short_targets, out_.text());
    EXPECT_NE(short_targets.find("14"), std::string::npos);
    // Calls of functions that only read their arguments, alone or beside
    // another operand, long results among them.
    auto calls = [](bool full) {
        const std::string open = full ? "(" : "", close = full ? ")" : "";
        std::string source = "s = 'abcdefghijklmnop'\ni = 12345\nFOR k = 1 TO 2\n";
        for (const char* text : {"SUBSTR(s, 3, 5)", "UPPER(s)", "STR(i)", "STR(i, 8, 2)", "LEN(s) * 2",
                                 "MOD(i, 7) = 4", "k < MOD(i, 7)", "MAX(i, 7)", "ROUND(2.55, 1)", "REPLICATE(s, 200)",
                                 "SUBSTR(s, 16)", "LEN(s) + LEN(s)"})
            source += std::string("r = ") + open + text + close + "\n? r\nIF " + open + "MOD(i, 7) = k" + close +
                      "\n?? 'y'\nENDIF\n";
        return source + "ENDFOR\n";
    };
    EXPECT_EQ(error_of(calls(false), "t7"), 0);
    const std::string short_calls = out_.text();
    EXPECT_EQ(error_of(calls(true), "t8"), 0);
    EXPECT_EQ(short_calls, out_.text());
    EXPECT_NE(short_calls.find("CDEFG"), std::string::npos);
    for (const char* text : {"m(i) + 1", "1 + m(1, i)", "m(1) + n", "m(n)", "SUBSTR(i, 2)", "1 + SUBSTR(n, 9, 1)",
                             "MOD(1, n) = 0", "SUBSTR(s, 20) + n"}) {
        const std::string setup = "DIMENSION m(2)\nm(1) = 1\nn = 'a'\ns = 'abc'\ni = 3\nr = ";
        EXPECT_EQ(error_of(setup + text + "\n", "t5"), error_of(setup + "(" + text + ")\n", "t6")) << text;
        EXPECT_NE(error_of(setup + text + "\n", "t5"), 0) << text;
    }
    // An element target whose array, subscripts or value stop reading as
    // they did on the earlier passes.
    struct Change {
        const char* lines;
        int error;
    };
    for (const Change& c : {Change{"i = 5", err::SUBSCRIPT_OUT_OF_BOUNDS}, {"i = 'a'", err::INVALID_SUBSCRIPT_REFERENCE},
                            {"RELEASE v\nv = 1", err::INVALID_SUBSCRIPT_REFERENCE}, {"RELEASE v", err::VARIABLE_NOT_FOUND},
                            {"x = 'a'", err::OPERAND_TYPE_MISMATCH}, {"RELEASE x", err::VARIABLE_NOT_FOUND},
                            {"DIMENSION v(2, 2)", 0}}) {
        const char* change = c.lines;
        auto source = [change](bool full) {
            const std::string open = full ? "(" : "", close = full ? ")" : "";
            return std::string("DIMENSION v(4)\ni = 2\nx = 3\nFOR k = 1 TO 3\n  v(i) = ") + open + "x + 1" + close +
                   "\n  IF k = 2\n    " + change + "\n  ENDIF\nENDFOR\n? v(2)\n";
        };
        const int error = error_of(source(false), "t9");
        const std::string shown = out_.text();
        EXPECT_EQ(error, error_of(source(true), "t10")) << change;
        EXPECT_EQ(shown, out_.text()) << change;
        EXPECT_EQ(error, c.error) << change;
    }
}

// A layer above the memory variables that knows a name hides the variable
// from every expression of a line, the short ones too.
TEST_F(Interpreter, AFieldLayerHidesVariablesOfShortExpressions) {
    struct Fields : expr::NameResolver {
        uint16_t x = vars::names().intern("X"), s = vars::names().intern("S");
        void fetch(uint16_t name, expr::Value& out, unsigned flags) override {
            if (name == x) out.set_integer(100, 3);
            else if (name == s) out.set_string(std::string_view("F"));
            else NameResolver::fetch(name, out, flags);
        }
        bool answers(uint16_t name) override { return name == x || name == s; }
    } fields;
    // Appending to a string variable: the field's value is the sum's
    // first operand, the variable takes the sum.
    const std::string source =
        "x = 1\nFOR k = 1 TO 2\nr = x + 1\n? r\ny = x\n? y\nIF x > 50\n? 'field'\nENDIF\nENDFOR\n"
        "n = 0\nDO WHILE x > n\nn = n + 60\nENDDO\n? n\n"
        "s = 'v'\nt = 'v'\nFOR k = 1 TO 2\ns = s + 'a'\nt = t + 'b'\nENDFOR\n? M->s, t\n";
    EXPECT_EQ(run(source), "2 1 2 1 60 vaa vbb");
    expr::add_name_resolver(expr::kFieldLayer, &fields);
    std::string shown = run(source, "t2");
    expr::remove_name_resolver(&fields);
    EXPECT_EQ(shown, "101 100 field 101 100 field 120 Fa vbb");
}

// A procedure that compiles its own program file while it runs goes on
// to its end and returns; the new code runs at the next call.
TEST_F(Interpreter, AProgramThatCompilesItselfReturns) {
    write("sub.prg", "COMPILE sub\n? 'compiled'\nRETURN\n");
    EXPECT_EQ(run("DO sub\n? 'back'\nDO sub\n? 'again'\n"),
              "1 File, 0 Errors compiled back 1 File, 0 Errors compiled again");
}

TEST_F(Interpreter, RunTimeErrors) {
    struct Case {
        const char* name;
        const char* source;
        int error;
    } cases[] = {
        {"if not logical", "IF 1\nENDIF\n", 200},
        {"while not logical", "DO WHILE 1\nENDDO\n", 127},
        {"for not numeric", "FOR i = 'a' TO 3\nENDFOR\n", 128},
        {"for variable released", "FOR i = 1 TO 3\nRELEASE i\nENDFOR\n", 129},
        {"case not logical", "DO CASE\nCASE 'x'\nENDCASE\n", 200},
        {"too many parameters", "DO p WITH 1, 2, 3\nPROCEDURE p\nPARAMETERS a, b\n", 239},
        {"no parameters statement", "DO p WITH 1\nPROCEDURE p\n? 'x'\n", 238},
        {"exit without loop", "EXIT\n", 205},
        // The inner ENDDO is reached with the outer loop on top: its
        // offset does not match, so it is a nesting error, not a jump.
        {"enddo of another loop", "i = 0\nDO WHILE i < 2\ni = i + 1\nIF i = 1\nENDDO\nENDIF\nENDDO\n", 205},
        {"scan without a table", "SCAN FOR &f\n? 'x'\nENDSCAN\n", 119},
        {"unpatched if", "IF .F.\n? 'x'\n", 211},
        {"no such procedure", "DO nowhere\n", 120},
        {"procedure missing in file", "DO x IN t\n", 162},
        {"default to a missing directory", "SET DEFAULT TO nosuchdir\n", err::ILLEGAL_VALUE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(c.source), c.error) << c.name;
        interp::interpreter().cancel_all();
        prog::clear_program_cache();
    }
    std::filesystem::create_directory("sub");
    EXPECT_EQ(run("SET DEFAULT TO sub\n? SET('DEFAULT')\n"), "sub");
}

// Blank lines and comments are not stored: a PARAMETERS after them is
// the first line of its procedure or program file.
TEST_F(Interpreter, ParametersAfterCommentLines) {
    const char* comments[] = {"", "   ", "* star", "*", "NOTE note", "note", "&& amps", "  && indented &&"};
    for (const char* comment : comments) {
        std::string lines = std::string(comment) + "\n" + comment + "\n";
        write("callee.prg", lines + "PARAMETERS b\n? b\n");
        std::remove("callee.TQX");
        std::string got;
        EXPECT_EQ(test::error_of([&] { got = run("DO p WITH 1\nDO callee WITH 2\nPROCEDURE p\n" + lines +
                                                 "PARAMETERS a\n? a\n"); }),
                  0)
            << "after '" << comment << "'";
        EXPECT_EQ(got, "1 2") << "after '" << comment << "'";
        interp::interpreter().cancel_all();
    }
    // The text before "&&" is the line.
    EXPECT_EQ(run("x = 3 && three\n? x && shown\n"), "3");
}

// The increment at ENDFOR is an addition: the variable takes the sum's
// width and decimals, so no value it reaches shows as asterisks.
TEST_F(Interpreter, ForVariableTakesTheWidthOfTheSum) {
    struct Case {
        const char* loop;
        double last;
        int width, decimals;
    } cases[] = {
        {"FOR j = 1 TO 12", 13, 13, 0},
        {"FOR j = 1 TO 100 STEP 50", 101, 4, 0},
        {"FOR j = 1.5 TO 12", 12.5, 14, 1},
        {"FOR j = 1 TO 2 STEP 0.25", 2.25, 9, 2},
        {"FOR j = 10 TO 1 STEP -4", -2, 5, 0},
    };
    uint16_t name = vars::names().intern("J");
    for (const Case& c : cases) {
        std::string shown = run(std::string("PUBLIC j\n") + c.loop + "\n?? j\nENDFOR\n? j\n");
        EXPECT_EQ(shown.find('*'), std::string::npos) << c.loop << ": " << shown;
        expr::Value v;
        vars::variables().set_level(0);
        vars::variables().read(name, v);
        EXPECT_DOUBLE_EQ(v.as_double(), c.last) << c.loop;
        EXPECT_EQ(v.width(), c.width) << c.loop;
        EXPECT_EQ(v.type() == expr::Type::N ? v.decimals() : 0, c.decimals) << c.loop;
        vars::variables().release(name);
        interp::interpreter().cancel_all();
    }
    EXPECT_EQ(run("FOR j = 1 TO 100 STEP 50\nENDFOR\n? j\n"), "101");
    EXPECT_EQ(run("FOR j = 1.5 TO 11\n?? j\nENDFOR\n"), "1.5 2.5 3.5 4.5 5.5 6.5 7.5 8.5 9.5 10.5");
}

// 31 levels open above the top level work; the 32nd DO raises 210.
TEST_F(Interpreter, ThirtyTwoNestedDos) {
    write("deep.prg", "PARAMETERS n\nlast = n\nDO deep WITH n + 1\n");
    int error = error_of("PUBLIC last\nDO deep WITH 2\n");
    EXPECT_EQ(error, 210);
    uint16_t name = vars::names().intern("LAST");
    expr::Value v;
    vars::variables().set_level(0);
    vars::variables().read(name, v);
    EXPECT_EQ(v.as_double(), 31);
}

// Recursive user-defined functions stop where the evaluator stack keeps
// fewer than 24 records free (308), or at the 32nd level (210) when each
// level holds few records: the error and the depth reached stay exactly so.
TEST_F(Interpreter, RecursionLimits) {
    struct Case {
        const char* name;
        const char* body;  // of FUNCTION f, after PARAMETERS n and last = n
        int error;
        int depth;
    } cases[] = {
        {"call alone", "RETURN f(n + 1)\n", err::INSUFFICIENT_STACK_SPACE, 26},
        {"call in a sum", "RETURN 1 + f(n + 1)\n", err::INSUFFICIENT_STACK_SPACE, 13},
        {"call in an IIF", "RETURN IIF(n < 0, 0, f(n + 1) + f(n + 2))\n", err::INSUFFICIENT_STACK_SPACE, 26},
        // An element's subscripts need the free records of a call.
        {"element assigned", "DIMENSION a(1, 1)\na(1, 1) = n\nRETURN f(n + 1)\n", err::INSUFFICIENT_STACK_SPACE,
         25},
        {"through a DO", "DO p WITH n\nRETURN 0\nPROCEDURE p\nPARAMETERS k\nx = f(k + 1)\n", err::DO_NESTING_TOO_DEEP, 15},
    };
    uint16_t name = vars::names().intern("LAST");
    for (const Case& c : cases) {
        int error = error_of(std::string("PUBLIC last\nx = f(1)\nRETURN\nFUNCTION f\nPARAMETERS n\nlast = n\n") + c.body);
        expr::Value v;
        vars::variables().set_level(0);
        vars::variables().read(name, v);
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(v.as_double(), c.depth) << c.name;
        interp::interpreter().cancel_all();
        vars::variables().release(name);
    }
}

TEST_F(Interpreter, PrivateAndPublicHiding) {
    EXPECT_EQ(run("x = 1\nDO p\n? x\nDO q\n? x\n"
                  "PROCEDURE p\nPRIVATE x\nx = 2\n? x\nRETURN\n"
                  "PROCEDURE q\nx = 3\nRETURN\n"),
              "2 1 3");
    // A variable made inside a procedure is private to it; PUBLIC ones stay.
    EXPECT_EQ(error_of("DO p\n? y\nPROCEDURE p\ny = 1\n"), err::VARIABLE_NOT_FOUND);
    interp::interpreter().cancel_all();
    EXPECT_EQ(run("DO p\n? z\nPROCEDURE p\nPUBLIC z\nz = 5\n", "t2"), "5");
    // PRIVATE ALL LIKE hides only the matching names.
    EXPECT_EQ(run("a1 = 1\nb1 = 2\nDO p\n? a1, b1\nPROCEDURE p\nPRIVATE ALL LIKE a*\na1 = 10\nb1 = 20\n", "t3"),
              "1 20");
    // PUBLIC ARRAY outlives the procedure; its subscripts are evaluated
    // when the line runs, in ( ) or [ ].
    EXPECT_EQ(run("DO p\n? ALEN(m), ALEN(v, 2), m(6)\nPROCEDURE p\nn = 3\nPUBLIC ARRAY m[n * 2], v(2, n)\n", "t4"),
              "6 3 .F.");
    // PARAMETERS and PRIVATE hide the caller's variable for the whole
    // level, through nested calls, and RELEASE inside the level does not
    // bring it back; each return shows the caller's own again.
    EXPECT_EQ(run("x = 'main'\n? g(1), x\nRETURN\nFUNCTION g\nPARAMETERS x\n? x\n"
                  "IF x < 3\ny = g(x + 1)\n? x\nDO p\n? x\nENDIF\nRELEASE x\n? TYPE('x')\nRETURN 0\n"
                  "PROCEDURE p\nPRIVATE x\nx = 'p'\n? x\nRELEASE x\n? TYPE('x')\n",
                  "t6"),
              "1 2 3 U 2 p U 2 U 1 p U 1 U0 main");
    // PRIVATE of a system memory variable saves its value; the level that
    // saved it gives it back when it ends, inner levels first.
    EXPECT_EQ(run("_tabs = 'a'\nDO p\n? _tabs\nPROCEDURE p\nPRIVATE _tabs\n_tabs = 'b'\nx = q()\n? _tabs\n"
                  "FUNCTION q\nDO r\n? _tabs\nRETURN 0\nPROCEDURE r\nPRIVATE _tabs\n_tabs = 'c'\n? _tabs\n",
                  "t7"),
              "c b b a");
    // RELEASE ALL EXCEPT keeps the names that match the skeleton.
    EXPECT_EQ(run("ka = 1\nkb = 2\nc = 3\nRELEASE ALL EXCEPT k*\n? ka + kb, TYPE('c')\n", "t5"), "3 U");
}

TEST_F(Interpreter, OnErrorRoutineAndRetry) {
    install_error_reporter();
    // The routine runs as a new level; returning goes on with the next
    // line, RETRY runs the failing line again.
    std::string got = run("n = 0\nON ERROR DO h\n? 1 + 'a'\n? 'next'\nx = y\n? x\n"
                          "PROCEDURE h\nn = n + 1\n? 'handled'\nIF n = 2\nPUBLIC y\ny = 'made'\nRETRY\nENDIF\n");
    uninstall_error_reporter();
    EXPECT_EQ(got, "handled next handled made");
    // ON ERROR alone takes the routine away; ON KEY LABEL is still to come.
    EXPECT_EQ(run("ON ERROR DO h\nON ERROR\n", "t2"), "");
    EXPECT_TRUE(interp::interpreter().on_error.empty());
    EXPECT_EQ(error_of("ON KEY LABEL F2 DO x\n", "t3"), err::FEATURE_NOT_AVAILABLE);
}

TEST_F(Interpreter, SuspendAndResume) {
    write("s.prg", "? 'a'\nSUSPEND\n? 'b'\n");
    out_.clear();
    interp::interpreter().call("s");
    interp::interpreter().run_program();
    EXPECT_EQ(interactive_level(), kLevelSuspended);
    EXPECT_EQ(words(out_.text()), "a Do suspended");
    interactive_level() = 0;  // RESUME
    interp::interpreter().run_program();
    EXPECT_EQ(words(out_.text()), "a Do suspended b");
    EXPECT_EQ(interactive_level(), kLevelInteractive);
}

// The executable run from the shell: "tarnic prog" runs DO prog and its
// output reaches standard output in plain mode.
TEST_F(Interpreter, ShellRunsAProgram) {
    write("hello.prg",
          "* greeting\nFOR i = 1 TO 3\n  ? i\nNEXT\n? 'hello', ;\n  'world'\nDO sub WITH 'x'\n"
          "PROCEDURE sub\nPARAMETERS s\n? s + s\n");
    std::string command = std::string(TARNIC_EXE) + " hello </dev/null 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string output;
    std::array<char, 256> buf;
    while (std::size_t n = fread(buf.data(), 1, buf.size(), p)) output.append(buf.data(), n);
    int status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_EQ(words(output), "1 2 3 hello world xx");
    EXPECT_TRUE(std::filesystem::exists("hello.TQX"));
}

}  // namespace
}  // namespace tarnic::test

namespace tarnic::test {
namespace {

class Levels : public ProgramTest {
protected:
    int command_error(const std::string& line) {
        return test::error_of([&] { run_command_line(line); });
    }
};

TEST_F(Levels, StructureVerbsAtTheCommandWindow) {
    struct Case {
        const char* line;
        int error;
    } cases[] = {
        {"DO WHILE .T.", 233}, {"FOR i = 1 TO 2", 233}, {"DO CASE", 233}, {"SCAN", 233},
        {"ENDFOR", 233}, {"EXIT", 233}, {"RETURN", 233}, {"RESUME", 236}, {"PROCEDURE p", 222},
        {"IF .T.", 233}, {"x = 5", 0},
        // These run, and find no loop or DO CASE open.
        {"LOOP", err::NESTING_ERROR}, {"CASE .T.", err::MISMATCHED_CASE_STRUCTURE},
        {"OTHERWISE", err::MISMATCHED_CASE_STRUCTURE},
    };
    for (const Case& c : cases) EXPECT_EQ(command_error(c.line), c.error) << c.line;
    // A refused TEXT leaves no text mode behind: the next line is a command.
    EXPECT_EQ(command_error("TEXT"), err::NOT_INTERACTIVE);
    out_.clear();
    EXPECT_EQ(command_error("? 'after'"), 0);
    EXPECT_EQ(words(out_.text()), "after");
}

// Suspend at an error keeps the failing line current: RESUME runs it again.
TEST_F(Levels, SuspendAtAnErrorThenResume) {
    install_error_reporter();
    error_hooks().alert = [](const std::string&, bool, bool) { return ErrorChoice::Suspend; };
    write("t.prg", "x = y\n? x\n");
    out_.clear();
    interp::interpreter().call("t");
    interp::interpreter().run_program();
    EXPECT_EQ(interactive_level(), kLevelSuspended | 8);
    vars::variables().set_level(0);
    vars::variables().make_public(vars::names().intern("Y"));
    vars::variables().assign(vars::names().intern("Y"), expr::Value::string("later"));
    run_command_line("RESUME");
    interp::interpreter().run_program();
    uninstall_error_reporter();
    EXPECT_EQ(words(out_.text()), "later");
    EXPECT_EQ(interactive_level(), kLevelInteractive);
}

// The keyboard poll between lines: Escape starts ON ESCAPE, a waiting key
// ON KEY.
TEST_F(Levels, KeyboardPollRunsTheTrapRoutines) {
    vars::variables().assign(vars::names().intern("ESC"), expr::Value::string("\x1b"));
    EXPECT_EQ(run("PUBLIC stop\nstop = .F.\nON ESCAPE DO esc\nKEYBOARD esc\nDO WHILE .NOT. stop\nENDDO\n"
                  "? 'stopped'\nPROCEDURE esc\nstop = .T.\n"),
              "stopped");
    EXPECT_EQ(run("PUBLIC got, stop\nstop = .F.\nON KEY DO onkey\nKEYBOARD 'q'\nDO WHILE .NOT. stop\nENDDO\n"
                  "? got\nPROCEDURE onkey\nWAIT '' TO got\nstop = .T.\n", "t2"),
              "q");
}

// An Escape or Ctrl+C waiting in the type-ahead interrupts with ESCAPE ON,
// whatever keys wait before it; those stay in order. With ESCAPE OFF both
// are keys like any other.
TEST_F(Levels, EscapeAndCtrlCInterruptBehindOtherKeys) {
    struct Case {
        const char* name;
        const char* keys;  // KEYBOARD's text
        const char* escape;
        const char* output;
    } cases[] = {
        {"escape alone", "CHR(27)", "ON", ".T. 0"},
        {"escape behind keys", "'ab' + CHR(27)", "ON", ".T. 97 98 0"},
        {"ctrl+c behind keys", "'xy' + CHR(3) + 'z'", "ON", ".T. 120 121 122 0"},
        {"escape off", "'a' + CHR(27) + CHR(3)", "OFF", ".F. 97 27 8195 0"},
    };
    for (const Case& c : cases) {
        std::string source = std::string("PUBLIC stop\nstop = .F.\nSET ESCAPE ") + c.escape +
                             "\nON ESCAPE DO esc\nKEYBOARD " + c.keys +
                             "\nt0 = SECONDS()\nDO WHILE .NOT. stop .AND. SECONDS() < t0 + 0.5\nENDDO\n"
                             "? stop\nDO WHILE .T.\nk = INKEY()\n?? k\nIF k = 0\nEXIT\nENDIF\nENDDO\n"
                             "PROCEDURE esc\nstop = .T.\n";
        EXPECT_EQ(run(source), c.output) << c.name;
        interp::interpreter().cancel_all();
    }
    settings().escape = true;
}

// The output as the screen shows it: the text written up to each flush.
class ShownSink : public listings::StringSink {
public:
    void flush() override { shown.push_back(text()); }
    std::vector<std::string> shown;
};

// A clock that moves on a millisecond at every reading.
class SteppingClock : public platform::ClockSource {
public:
    int64_t monotonic_ns() override { return now_ += 1'000'000; }
    int64_t local_ns() override { return now_; }
    void sleep_ns(int64_t ns) override { now_ += ns; }

private:
    int64_t now_ = 0;
};

// A running program's output is shown while it runs, at least every 50 ms
// of running time, and before the program waits for a key or for time.
TEST_F(Levels, TheScreenFollowsARunningProgram) {
    ShownSink sink;
    listings::set_output_sink(listings::Stream::Console, &sink);
    SteppingClock clock;
    platform::ClockSource* old_clock = platform::set_clock_source(&clock);
    struct Case {
        const char* name;
        const char* source;
    } cases[] = {
        {"running", "? 'one'\nFOR i = 1 TO 10000\nENDFOR\n? 'two'\n"},
        {"inkey", "? 'one'\nk = INKEY(0.1)\n? 'two'\n"},
        {"chrsaw", "? 'one'\nk = CHRSAW(0.1)\n? 'two'\n"},
        {"wait", "? 'one'\nWAIT '' TIMEOUT 0.1\n? 'two'\n"},
    };
    for (const Case& c : cases) {
        sink.clear();
        sink.shown.clear();
        run(c.source);
        bool seen = std::any_of(sink.shown.begin(), sink.shown.end(), [](const std::string& s) {
            return words(s) == "one";
        });
        EXPECT_TRUE(seen) << c.name << ": " << sink.shown.size() << " flushes";
        EXPECT_EQ(words(sink.text()), "one two") << c.name;
        interp::interpreter().cancel_all();
    }
    platform::set_clock_source(old_clock);
    listings::set_output_sink(listings::Stream::Console, &out_);
}

// CANCEL stops at the innermost error frame, which receives "Procedure
// cancelled."; with no frame every level ends and "Do cancelled" shows.
TEST_F(Levels, CancelStopsAtAnErrorFrame) {
    install_error_reporter();
    auto& in = interp::interpreter();
    // A frame established around the run, as start-up code does.
    write("t.prg", "? 'a'\nDO sub\n? 'never'\nPROCEDURE sub\n? 'b'\nDO deeper\n? 'never'\n"
                   "PROCEDURE deeper\nCANCEL\n? 'never'\n");
    out_.clear();
    int err = with_error_frame([&] {
        in.call("t");
        in.run_program();
    });
    EXPECT_EQ(err, 99);
    EXPECT_EQ(in.level(), 0);
    EXPECT_EQ(interactive_level(), kLevelInteractive);
    EXPECT_EQ(words(out_.text()), "a b");
    // A frame at a program level: INPUT evaluates its answer under one, so
    // a function that cancels ends only its own level, INPUT shows the
    // error and asks again, and the program goes on.
    feed("f()\n7\n");
    std::string got = run("PUBLIC n\nINPUT 'n? ' TO n\n? 'after', n\nPROCEDURE f\nCANCEL\nRETURN 1\n", "t2");
    EXPECT_EQ(got, "n? f() Procedure cancelled. f() n? 7 after 7");
    EXPECT_EQ(in.level(), 0);
    // Without a frame: every level ends with "Do cancelled".
    got = run("DO sub\n? 'never'\nPROCEDURE sub\nCANCEL\n", "t3");
    uninstall_error_reporter();
    EXPECT_EQ(got, "Do cancelled");
    EXPECT_EQ(in.level(), 0);
}

// A TALK state ends when the level that began it returns or is cancelled,
// or an error at that level is reported; TALK gets its value back. States
// of the caller's level stay.
TEST_F(Levels, TalkStatesEndWithTheirLevel) {
    auto& in = interp::interpreter();
    settings().talk = true;
    write("ret.prg", "x = 1\n");
    write("can.prg", "CANCEL\n");
    {
        interp::TalkState outer(false);  // the caller's, at the top level
        in.call("ret");
        {
            interp::TalkState quiet(false);  // begun at level 1
            in.run_program();                // the level returns
            EXPECT_FALSE(settings().talk);   // back to the caller's value
            settings().talk = true;          // a later change is not undone
        }
        EXPECT_TRUE(settings().talk);
        in.call("can");
        settings().talk = false;
        {
            interp::TalkState loud(true);
            try {
                in.run_program();
            } catch (const RecoveryUnwind&) {
            }
            EXPECT_EQ(in.level(), 0);
            EXPECT_FALSE(settings().talk);  // the value before `loud`
        }
    }
    EXPECT_TRUE(settings().talk);  // outer's saved value
    // The error reporter's clean-up ends the states of the failing level.
    install_error_reporter();
    error_hooks().alert = [](const std::string&, bool, bool) { return ErrorChoice::None; };
    {
        interp::TalkState quiet(false);
        EXPECT_THROW(raise_error(err::SYNTAX_ERROR), RecoveryUnwind);
        EXPECT_TRUE(settings().talk);
    }
    uninstall_error_reporter();
}

}  // namespace
}  // namespace tarnic::test
