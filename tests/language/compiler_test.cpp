/*
 * Exercises the line compiler from source text to byte code and back: lines are compiled, compared
 * byte by byte or read through the clause readers, and some are run through the verb dispatcher.
 * The first fixture puts a fake expression compiler in place so that clause layout can be tested
 * apart from expression code, and a derived fixture adds a macro resolver over a map of variables.
 * The last fixture leaves the real expression compiler installed. Keywords, expression compiler,
 * macro resolver and verb handlers are process-wide, so tests that replace a resolver, compiler or
 * handler put it back or unregister it.
 */
#include <gtest/gtest.h>

#include <set>

#include "fake_expressions.h"
#include "language/compiler.h"
#include "language/dispatch.h"
#include "language/error_numbers.h"
#include "language/errors.h"
#include "language/keyword_data.h"
#include "language/macros.h"
#include "language/clause_codes.h"
#include "language/verbs.h"
#include "support/lines.h"
#include "test_keywords.h"

namespace tarnic {
namespace {

using Bytes = std::vector<uint8_t>;

class CompilerTest : public ::testing::Test {
protected:
    // The current compiler has to be read before the fake one replaces it, or TearDown would have
    // nothing to restore and the fixture for real expressions would run on the fake.
    void SetUp() override {
        test::use_source_keywords();
        previous_ = expression_compiler();
        set_expression_compiler(test::fake_compile);
    }
    void TearDown() override { set_expression_compiler(previous_); }

    // The compiled bytes of a line, or {error} as a negative marker.
    int compile(const std::string& line, Bytes* bytes = nullptr) {
        // A positive result is the number of bytes written and has to agree with the sink; a
        // negative one is the error number with its sign changed, which is why the error tables
        // compare with -c.error.
        ByteSink out;
        int r = compile_line(line, out, state_);
        if (r > 0) {
            EXPECT_EQ(static_cast<std::size_t>(r), out.size());
        }
        // The bytes are handed over even when the line failed, so a caller has to look at the
        // result first.
        if (bytes) *bytes = out.bytes();
        return r;
    }
    Bytes bytes_of(const std::string& line) {
        Bytes b;
        int r = compile(line, &b);
        EXPECT_GT(r, 0) << line << " failed with " << -r;
        return b;
    }

    // Shared by all the lines a test compiles, so a TEXT line changes how the next line is read.
    // GoogleTest builds a new fixture for each test, which gives each a fresh state.
    CompileState state_;
    ExpressionCompiler previous_ = nullptr;
};

// The number tells how far a line got: 222 when no verb is recognised, 221 when a required
// position stays empty, 219 when a clause is unknown, misplaced or repeated, 227 when a keyword
// lacks its expression, and 200 for other malformed lines. Keep the kinds apart when adding a
// case: "x 1" is 222 because x could be a verb, while "5 6" is 200.
TEST_F(CompilerTest, ErrorNumbers) {
    struct Case {
        const char* line;
        int error;
    } cases[] = {
        {"DIS STRU", 222},          // three letters abbreviate nothing
        {"LIST FOR a FOR b", 219},  // a position is filled once
        {"GO", 221},                // required record
        {"GOTO", 221},
        {"STORE 1", 221},           // STORE needs both positions
        {"? \"abc", 220},           // unclosed string
        {"LIST %", 220},
        {"LIST FOR", 227},          // keyword without its expression
        {"LIST WHILE", 227},
        {"LIST NEXT", 200},         // a scope without its count
        {"LIST RECORD", 200},
        {"x = ", 200},
        {"x = 1 2", 200},
        {"5 6", 200},
        {"x 1", 222},
        {"&m", 200},
        {"EJECT x", 219},
        {"FOR i = 1", 200},
        {"FOR i = 1 TO", 227},
        {"? 1 +", 231},             // the expression compiler's own error
        {"? 1, ", 227},
        {"? 1 PICTURE 'x' PICTURE 'y'", 219},
        {"SET NOSUCH ON", 219},
        {"SET TEDIT TO x", 219},    // configuration file only
    };
    for (const Case& c : cases) EXPECT_EQ(compile(c.line), -c.error) << c.line;
}

TEST_F(CompilerTest, LineTooLong) {
    // This line is 1102 characters long, so it is refused for its source length and not for what
    // it compiles to.
    EXPECT_EQ(compile("? " + std::string(1100, '1')), -209);
    // Within the source limit, clause data beyond 1024 bytes.
    std::string many = "?";
    // 200 items make a source line of just 401 characters, so the limit hit here is the one on
    // compiled clause data.
    for (int i = 0; i < 200; ++i) many += i ? ",1" : " 1";
    EXPECT_EQ(compile(many), -252);  // 200 items of 6 bytes: 1199 bytes
    std::string fewer = "?";
    for (int i = 0; i < 100; ++i) fewer += i ? ",1" : " 1";
    EXPECT_GT(compile(fewer), 0);  // 599 bytes
}

TEST_F(CompilerTest, EmptyLineAndNotes) {
    EXPECT_EQ(bytes_of(""), (Bytes{0x30, 0xFE}));
    EXPECT_EQ(bytes_of("   "), (Bytes{0x30, 0xFE}));
    // The text of a note is not scanned: % or an open quote gives error 220 in a command but
    // passes here.
    EXPECT_EQ(bytes_of("* any text %"), (Bytes{0x30, 0xFE}));
    EXPECT_EQ(bytes_of("**"), (Bytes{0x30, 0xFE}));
    EXPECT_EQ(bytes_of("NOTE ' unclosed"), (Bytes{0x30, 0xFE}));
}

TEST_F(CompilerTest, AbbreviatedVerbAndKeyword) {
    EXPECT_EQ(bytes_of("DISP STRU"), bytes_of("DISPLAY STRUCTURE"));
    // 23 is the verb, D9 the STRUCTURE keyword and FE the end of the line. Four letters are enough
    // in either case, whereas DIS with three fails with 222.
    EXPECT_EQ(bytes_of("disp stru"), (Bytes{23, 0xD9, 0xFE}));
}

// The = sign decides before the verb table does, so a variable may carry the name of a verb.
TEST_F(CompilerTest, VerbFollowedByEqualsIsAssignment) {
    Bytes b = bytes_of("COUNT = 5");
    EXPECT_EQ(b[0], verb::ASSIGN);
    EXPECT_EQ(bytes_of("COUNT = 5"), bytes_of("count=5"));
    Bytes c = bytes_of("COUNT TO n");
    // 18 is the verb and 28 the TO keyword. FB leads a text whose length follows in two bytes, low
    // byte first: 1, 0 and then the name, turned to upper case.
    EXPECT_EQ(c, (Bytes{18, 0x28, 0xFB, 1, 0, 'N', 0xFE}));
}

TEST_F(CompilerTest, BareNumberIsGoto) {
    Bytes b = bytes_of("5");
    EXPECT_EQ(b[0], verb::GOTO);
    EXPECT_EQ(b, bytes_of("GO 5"));
    EXPECT_EQ(b, bytes_of("GOTO 5"));
    // The written keyword RECORD leaves its own byte after the verb, so this form differs from GO
    // 5 in its bytes.
    EXPECT_EQ(bytes_of("GO RECORD 5")[1], 0x23);
    EXPECT_EQ(bytes_of("GO TOP"), (Bytes{35, 0x29, 0xFE}));
}

TEST_F(CompilerTest, ClausesInAnyOrder) {
    EXPECT_EQ(bytes_of("LIST FOR x > 1 NEXT 10"), bytes_of("LIST NEXT 10 FOR x > 1"));
    EXPECT_EQ(bytes_of("SUM a, b TO x, y FOR c WHILE d NOOPTIMIZE"),
              bytes_of("SUM WHILE d NOOPTIMIZE FOR c a, b TO x, y"));
    // emitted in template order: optimisation, scope, FOR, WHILE, TO, list
    Bytes b = bytes_of("SUM a TO x WHILE d ALL");
    ASSERT_GE(b.size(), 3u);
    // With no NOOPTIMIZE and no FOR, the first byte after the verb is the scope ALL (03), which
    // has no operand, and WHILE (2B) follows at once, although the source has WHILE before ALL.
    EXPECT_EQ(b[1], 0x03);
    EXPECT_EQ(b[2], 0x2B);
}

// Positions are numbered by the verb's template, not by the order in the source. For LIST they run
// from 0, the subject, to 9, the field list, and an absent clause leaves its number unused without
// shifting the later ones.
TEST_F(CompilerTest, ReaderFindsThePositions) {
    Bytes b = bytes_of("LIST x, y TO PRINTER NEXT 10 OFF FOR x > 1");
    ClauseReader r(b.data(), b.size());
    EXPECT_EQ(r.verb(), 43);
    // The reader finds the end of the line from the bytes themselves, and it has to match the size
    // the compiler wrote.
    EXPECT_EQ(r.line_length(), b.size());
    EXPECT_FALSE(r.has(0));  // subject
    EXPECT_FALSE(r.has(1));  // optimisation
    ASSERT_TRUE(r.has(2));
    EXPECT_EQ(r.clause(2)[0], 0x1E);
    EXPECT_EQ(r.expression(2)[0], kExprStart);
    EXPECT_TRUE(r.has(3));
    EXPECT_FALSE(r.has(4));
    EXPECT_TRUE(r.has(5));
    ASSERT_TRUE(r.has(6));
    EXPECT_EQ(r.body(6)[0], 0x21);  // TO PRINTER
    EXPECT_FALSE(r.has(7));  // NOCONSOLE
    EXPECT_FALSE(r.has(8));  // IN
    ASSERT_TRUE(r.has(9));
    EXPECT_EQ(r.expressions(9).size(), 2u);

    Bytes d = bytes_of("DO proc WITH 1, 'two'");
    ClauseReader rd(d.data(), d.size());
    // The procedure name keeps its case, while the loop variable read from the FOR line further
    // down comes back in upper case.
    EXPECT_EQ(rd.text(0), "proc");
    EXPECT_FALSE(rd.has(1));
    EXPECT_EQ(rd.expressions(2).size(), 2u);

    Bytes f = bytes_of("FOR i = 1 TO 10 STEP 2");
    ClauseReader rf(f.data(), f.size());
    EXPECT_EQ(rf.text(0), "I");
    EXPECT_TRUE(rf.has(1));

    Bytes t = bytes_of("LIST TO FILE out.txt");
    ClauseReader rt(t.data(), t.size());
    ASSERT_TRUE(rt.has(6));
    EXPECT_EQ(rt.body(6)[0], 0x12);
    // The file name is a text behind the keyword byte 12, so reading starts one byte into the
    // body.
    EXPECT_EQ(read_text(rt.body(6) + 1), "out.txt");
}

// The listing lines: the directory's drive and skeleton (LIKE or not), and
// NOCONSOLE and IN, which are never read as names of the field list.
TEST_F(CompilerTest, ListingClausesReadBack) {
    struct Case {
        const char* line;
        std::size_t position;  // of the directory or the subject
        const char* skeleton;  // "" for none
        bool on, noconsole, in, fields, to;
    } cases[] = {
        {"DIR", 0, "", false, false, false, false, false},
        {"DIR *.PRG", 0, "*.PRG", false, false, false, false, false},
        {"DIR ON 'C' LIKE a*", 0, "a*", true, false, false, false, false},
        {"DIR TO FILE d", 0, "", false, false, false, false, true},
        {"DISPLAY FILES *.txt TO PRINTER", 0, "*.txt", false, false, false, false, true},
        {"LIST FILES ON 'D'", 0, "", true, false, false, false, false},
        {"DISPLAY NOCONSOLE", 0, "", false, true, false, false, false},
        {"LIST STRUCTURE IN 2", 0, "", false, false, true, false, false},
        {"LIST name NOCONSOLE IN 3", 0, "", false, true, true, true, false},
    };
    for (const Case& c : cases) {
        Bytes b = bytes_of(c.line);
        ClauseReader r(b.data(), b.size());
        bool dir = r.verb() == verb::DIR;
        const uint8_t* p = nullptr;
        // In a DIR line the directory clause starts at once, but in DISPLAY and LIST the byte of
        // FILES stands before it and has to be stepped over.
        if (r.has(c.position)) p = dir ? r.clause(c.position) : r.clause(c.position) + 1;
        // Position 0 of DISPLAY and LIST can also hold another subject, such as STRUCTURE. Without
        // this check the bytes after it would be taken for a drive or a skeleton.
        if (p && !dir && r.clause(c.position)[0] != clause::byte_of(clause::FILES)) p = nullptr;
        bool on = p && *p == clause::byte_of(clause::ON);
        EXPECT_EQ(on, c.on) << c.line;
        // The drive is an expression of varying length. Skipping the ON byte and the measured code
        // lands on LIKE if there is one: for DIR ON 'C' LIKE a* this is where the skeleton is
        // found.
        if (on) p += 1 + expression_code_length(p + 1, b.data() + b.size());
        // A skeleton written without LIKE, as in DIR *.PRG, is stored with the LIKE byte as well,
        // so both spellings read alike.
        bool like = p && *p == clause::byte_of(clause::LIKE);
        EXPECT_EQ(like ? read_text(p + 1) : "", c.skeleton) << c.line;
        std::size_t to = dir ? 1 : 6;
        EXPECT_EQ(r.has(to), c.to) << c.line;
        // The checks below use position numbers of DISPLAY and LIST, which mean nothing for DIR.
        if (dir) continue;
        EXPECT_EQ(r.has(7), c.noconsole) << c.line;
        EXPECT_EQ(r.has(8), c.in) << c.line;
        EXPECT_EQ(r.has(9), c.fields) << c.line;
    }
}

// PARAMETERS, PRIVATE, PUBLIC, RELEASE and DIMENSION: their clauses as the
// handlers read them, and the lines that do not form them.
TEST_F(CompilerTest, VariableClausesReadBack) {
    struct Case {
        const char* line;
        // like is false just for EXCEPT; plain names and a bare ALL also give true. It therefore
        // says something about a skeleton only when has_skeleton is set.
        bool all, like, has_skeleton;
        const char* skeleton;
        std::vector<std::string> names;
    } cases[] = {
        {"PARAMETERS a, b2, _c", false, true, false, "", {"A", "B2", "_C"}},
        {"PRIVATE ALL", true, true, false, "", {}},
        {"PRIVATE ALL LIKE a?x*", true, true, true, "A?X*", {}},
        {"PUBLIC all, b", false, true, false, "", {"ALL", "B"}},  // a variable called ALL
        {"RELEASE ALL EXCEPT t*", true, false, true, "T*", {}},
        {"RELEASE x", false, true, false, "", {"X"}},
    };
    for (const Case& c : cases) {
        Bytes b = bytes_of(c.line);
        ClauseReader r(b.data(), b.size());
        ASSERT_TRUE(r.has(0)) << c.line;
        FormReader f(r, 0);
        // Where position 0 holds a built command form, the clauses lie inside the form and are
        // read through its own reader. Other lines have their variables directly at position 0.
        ClauseReader::Variables v = f.built() ? f.clauses().variables(0) : r.variables(0);
        EXPECT_EQ(v.all, c.all) << c.line;
        EXPECT_EQ(v.like, c.like) << c.line;
        EXPECT_EQ(v.has_skeleton, c.has_skeleton) << c.line;
        EXPECT_EQ(v.skeleton, c.skeleton) << c.line;
        EXPECT_EQ(v.names, c.names) << c.line;
    }

    // Arrays: each name with its subscripts, ( ) and [ ] alike.
    for (const char* line : {"DIMENSION a(3), bb[2, 4]", "DECLARE a[3], bb(2, 4)", "PUBLIC ARRAY a(3), bb(2, 4)"}) {
        Bytes b = bytes_of(line);
        ClauseReader r(b.data(), b.size());
        std::vector<ClauseReader::Array> arrays = r.arrays(0);
        ASSERT_EQ(arrays.size(), 2u) << line;
        EXPECT_EQ(arrays[0].name, "A");
        EXPECT_EQ(arrays[0].subscripts.size(), 1u) << line;
        EXPECT_EQ(arrays[1].name, "BB");
        ASSERT_EQ(arrays[1].subscripts.size(), 2u) << line;
        // Subscripts are kept as expression code, not as numbers, so their values are worked out
        // when the line runs.
        EXPECT_EQ(arrays[1].subscripts[1][0], kExprStart);
        // An array list yields no plain names, so a handler that asks for variables alone does not
        // mistake a(3) for the variable A.
        EXPECT_TRUE(r.variables(0).names.empty()) << line;
    }

    // RELEASE of the forms still to be built keeps their text.
    Bytes k = bytes_of("RELEASE POPUPS p");
    ClauseReader rk(k.data(), k.size());
    // The kept text starts after the verb and has the case of the source.
    EXPECT_EQ(rk.text(0), "POPUPS p");
    EXPECT_FALSE(FormReader(rk, 0).built());

    // 221 stands for a verb with nothing after it, 200 for a list that is begun but badly formed,
    // such as a trailing comma or empty parentheses.
    struct Bad {
        const char* line;
        int error;
    } bad[] = {
        {"PRIVATE a b", 200},  {"PRIVATE a,", 200},       {"PRIVATE ALL LIKE", 200}, {"PRIVATE ALL b", 200},
        {"PRIVATE", 221},      {"PARAMETERS 1", 200},     {"RELEASE", 221},          {"DIMENSION a", 200},
        {"DIMENSION a(", 200}, {"DIMENSION a(1) b", 200}, {"DIMENSION a()", 200},    {"PUBLIC ARRAY a", 200},
    };
    for (const Bad& c : bad) EXPECT_EQ(compile(c.line), -c.error) << c.line;
}

// SAVE TO and RESTORE FROM: the memory variables' forms of the shared
// verbs, beside the screen forms and the forms still to be built.
TEST_F(CompilerTest, MemoryFileClausesReadBack) {
    Bytes s = bytes_of("SAVE TO vars ALL EXCEPT t*");
    ClauseReader rs(s.data(), s.size());
    FormReader fs(rs, 0);
    ASSERT_TRUE(fs.built());
    EXPECT_EQ(fs.object(), kObjectMemvar);
    // The file name keeps its case, in contrast to the skeleton below, which is stored as T*.
    EXPECT_EQ(read_text(fs.clauses().body(form::kMemFile)), "vars");
    ClauseReader::Variables v = fs.clauses().variables(form::kMemOption);
    EXPECT_TRUE(v.all);
    EXPECT_FALSE(v.like);
    EXPECT_EQ(v.skeleton, "T*");

    Bytes r = bytes_of("RESTORE FROM \"my vars\" ADDITIVE");
    ClauseReader rr(r.data(), r.size());
    FormReader fr(rr, 0);
    ASSERT_TRUE(fr.built());
    EXPECT_EQ(fr.object(), kObjectMemvar);
    // The quotes are dropped and the blank inside them is kept, so a name with blanks arrives
    // whole.
    EXPECT_EQ(read_text(fr.clauses().body(form::kMemFile)), "my vars");
    EXPECT_TRUE(fr.clauses().has(form::kMemOption));

    Bytes m = bytes_of("SAVE TO MEMO notes");
    ClauseReader rm(m.data(), m.size());
    EXPECT_EQ(FormReader(rm, 0).clauses().body(form::kMemFile)[0], 0x1B);  // MEMO: its handler refuses it

    Bytes sc = bytes_of("SAVE SCREEN TO img");
    ClauseReader rsc(sc.data(), sc.size());
    EXPECT_EQ(FormReader(rsc, 0).object(), kObjectScreen);
    Bytes k = bytes_of("SAVE MACROS TO keys");
    ClauseReader rk(k.data(), k.size());
    EXPECT_FALSE(FormReader(rk, 0).built());
    EXPECT_EQ(rk.text(0), "MACROS TO keys");

    struct Bad {
        const char* line;
        // RESTORE FROM f ALL gives 219 because ALL is no clause of RESTORE, while SAVE TO f ALL
        // LIKE is a known clause broken off, hence 200.
        int error;
    } bad[] = {{"SAVE TO", 200}, {"RESTORE FROM", 200}, {"RESTORE FROM f ALL", 219}, {"SAVE TO f ALL LIKE", 200}};
    for (const Bad& c : bad) EXPECT_EQ(compile(c.line), -c.error) << c.line;
}

// WAIT, ACCEPT, INPUT and KEYBOARD: their clauses in any order, the
// keywords never read as the prompt's variables.
TEST_F(CompilerTest, PromptedInputClausesReadBack) {
    Bytes w = bytes_of("WAIT TIMEOUT 2 WINDOW 'x' TO k NOWAIT");
    ClauseReader rw(w.data(), w.size());
    EXPECT_EQ(rw.text(0), "K");
    EXPECT_TRUE(rw.has(1));   // WINDOW
    EXPECT_TRUE(rw.has(2));   // NOWAIT
    EXPECT_FALSE(rw.has(3));  // CLEAR
    // Position 4 is the TIMEOUT value, kept as an expression like the prompt after it.
    EXPECT_NE(rw.expression(4), nullptr);
    EXPECT_NE(rw.expression(5), nullptr);  // the prompt
    Bytes c = bytes_of("WAIT CLEAR");
    ClauseReader rc(c.data(), c.size());
    EXPECT_TRUE(rc.has(3));
    EXPECT_FALSE(rc.has(5));

    for (const char* line : {"ACCEPT 'Name? ' TO who", "INPUT 1 + 2 TO who"}) {
        Bytes a = bytes_of(line);
        // ACCEPT and INPUT keep prompt and variable together at position 0: expression(0) finds
        // the prompt and text(0) the variable. In INPUT 1 + 2 TO who the prompt's expression has
        // to stop before TO.
        ClauseReader ra(a.data(), a.size());
        EXPECT_EQ(ra.text(0), "WHO") << line;
        EXPECT_NE(ra.expression(0), nullptr) << line;
    }
    Bytes a = bytes_of("ACCEPT TO who");
    ClauseReader ra(a.data(), a.size());
    EXPECT_EQ(ra.text(0), "WHO");
    // A missing prompt is reported as a null pointer, so a handler has to test for it before
    // evaluating.
    EXPECT_EQ(ra.expression(0), nullptr);

    Bytes k = bytes_of("KEYBOARD PLAIN CLEAR 'abc'");
    ClauseReader rk(k.data(), k.size());
    // CLEAR comes first in the clause, and expression(0) still finds the keys behind it. A handler
    // has to look at both, as KEYBOARD CLEAR alone is valid and has no expression.
    EXPECT_EQ(rk.clause(0)[0], 0x0C);  // CLEAR
    EXPECT_NE(rk.expression(0), nullptr);
    EXPECT_TRUE(rk.has(1));  // PLAIN
    Bytes kc = bytes_of("KEYBOARD CLEAR");
    ClauseReader rkc(kc.data(), kc.size());
    EXPECT_EQ(rkc.expression(0), nullptr);
    EXPECT_FALSE(rkc.has(1));

    // KEYBOARD PLAIN fails with 221 because PLAIN fills position 1 and leaves the required
    // position 0 empty.
    struct Bad {
        const char* line;
        int error;
    } bad[] = {
        {"ACCEPT 'x'", 200},   {"INPUT 'x' TO", 200}, {"ACCEPT TO a b", 200},  {"ACCEPT", 221},
        {"WAIT TO", 200},      {"WAIT TIMEOUT", 227},
        {"KEYBOARD", 221},     {"KEYBOARD PLAIN", 221},
    };
    for (const Bad& b : bad) EXPECT_EQ(compile(b.line), -b.error) << b.line;
}

// ON ERROR, ON ESCAPE and ON KEY keep their command as written; the forms
// still to be built keep their text.
TEST_F(CompilerTest, OnTrapsReadBack) {
    struct Case {
        const char* line;
        uint8_t first;  // the trap's keyword byte, or FB for kept text
        const char* text;
    } cases[] = {
        {"ON ERROR DO h WITH ERROR(), 'x'  ", 0x10, "DO h WITH ERROR(), 'x'"},
        {"ON ESCA ? 'esc'", 0xCA, "? 'esc'"},
        {"ON KEY", 0x17, ""},
        {"ON KEY LABEL F2 DO x", kTextLeader, "KEY LABEL F2 DO x"},
        {"ON PAD p OF m ACTIVATE POPUP q", kTextLeader, "PAD p OF m ACTIVATE POPUP q"},
    };
    for (const Case& c : cases) {
        Bytes b = bytes_of(c.line);
        ClauseReader r(b.data(), b.size());
        ASSERT_TRUE(r.has(0)) << c.line;
        EXPECT_EQ(r.clause(0)[0], c.first) << c.line;
        EXPECT_EQ(r.text(0), c.text) << c.line;
    }
    EXPECT_EQ(compile("ON"), -221);
}

TEST_F(CompilerTest, TextLinesKeepTheirText) {
    // The source has two blanks after the backslash and one comes back: the first separates verb
    // and text, the rest is indentation that has to be kept.
    Bytes b = bytes_of("\\  indented <<x>>");
    ClauseReader r(b.data(), b.size());
    EXPECT_EQ(r.verb(), verb::BACKSLASH);
    EXPECT_EQ(r.text(0), " indented <<x>>");
    Bytes e = bytes_of("\\");
    // An empty text is still written, as FB with a length of 0, so a reader finds a text at
    // position 0 in either case.
    EXPECT_EQ(e, (Bytes{141, 0xFB, 0, 0, 0xFE}));
    EXPECT_EQ(bytes_of("\\\\x")[0], verb::DOUBLE_BACKSLASH);

    // TEXT switches state_ to text mode. The next line is then stored under the backslash verb
    // without being parsed, which is why its open quote does no harm, until ENDTEXT in any case
    // switches back.
    EXPECT_EQ(bytes_of("TEXT")[0], verb::TEXT);
    EXPECT_TRUE(state_.text_mode);
    Bytes line = bytes_of("LIST 'not a command");
    EXPECT_EQ(line[0], verb::BACKSLASH);
    EXPECT_EQ(read_text(line.data() + 1), "LIST 'not a command");
    EXPECT_EQ(bytes_of("endtext"), (Bytes{31, 0xFE}));
    EXPECT_FALSE(state_.text_mode);
}

// Every clause kind of the registry has a number of its own.
TEST(ClauseRegistry, NoTwoKindsShareANumber) {
    std::size_t kinds = 0;
    for (unsigned k = 0; k < kClauseKindCount; ++k)
        if (clause_info(uint16_t(k))) ++kinds;
    EXPECT_EQ(kinds, clause_registry_entries());
}

TEST_F(CompilerTest, EveryVerbCompiles) {
    std::set<unsigned> seen;
    for (const auto& e : verb_table().entries()) {
        std::string text = verb_table().text(e);
        if (text.empty()) continue;  // the assignment
        Bytes b;
        int r = compile(text, &b);
        // Some verbs are incomplete on their own. The tails are tried in turn until one compiles,
        // and the test on r keeps the first success from being overwritten.
        for (const char* args : {" x", " x TO y", " x = 1 TO 2", " x WITH 1", " CNT()"})
            if (r < 0) r = compile(text + args, &b);
        ASSERT_GT(r, 0) << text << " fails with " << -r;
        EXPECT_EQ(b[0], e.code == 48 ? 48u : e.code) << text;
        seen.insert(e.code);
        // Compiling TEXT leaves text mode on, and without this reset the next verb in the table
        // would be stored as a line of text.
        state_.text_mode = false;
    }
    EXPECT_EQ(seen.size(), 128u);  // 135 texts: six pairs of synonyms and the assignment
}

TEST_F(CompilerTest, KeptClauseTextForCommandsNotBuilt) {
    // The clauses of an unbuilt command are not checked but kept as written, and it is running the
    // line that raises the error, not compiling it.
    Bytes b = bytes_of("JOIN WITH orders TO both FOR a = b");
    ClauseReader r(b.data(), b.size());
    EXPECT_EQ(r.verb(), verb::JOIN);
    EXPECT_EQ(r.text(0), "WITH orders TO both FOR a = b");
    EXPECT_EQ(compile("ACCEPT"), -221);  // needs its clauses
    EXPECT_GT(compile("ZAP"), 0);
    EXPECT_EQ(test::error_of([&] { run_line(b.data()); }), err::FEATURE_NOT_AVAILABLE);
}

TEST_F(CompilerTest, SetKeyword) {
    // 71 is the verb SET, 50 the number of TALK and 1F the word OFF.
    EXPECT_EQ(bytes_of("SET TALK OFF"), (Bytes{71, 50, 0x1F, 0xFE}));
    // TO with a value: the value's expression code follows 28.
    Bytes b = bytes_of("SET DECIMALS TO 4");
    ASSERT_GE(b.size(), 5u);
    EXPECT_EQ(b[1], 13);
    EXPECT_EQ(b[2], 0x28);
    EXPECT_EQ(b[3], 0xFC);
    // A keyword word is F9 and its number; a name is a text.
    EXPECT_EQ(bytes_of("SET CURRENCY RIGHT"), (Bytes{71, 56, 0xF9, 1, 0xFE}));
    // BRIT is stored as it was typed, not completed, so the handler has to deal with
    // abbreviations.
    EXPECT_EQ(bytes_of("SET DATE BRIT"), (Bytes{71, 11, 0xFB, 4, 0, 'B', 'R', 'I', 'T', 0xFE}));
    EXPECT_EQ(bytes_of("SET DECIMALS TO"), (Bytes{71, 13, 0x28, 0xFE}));
    ClauseReader r(b.data(), b.size());
    // Position 0 covers everything between the verb byte and the closing FE, hence two bytes less
    // than the line.
    EXPECT_EQ(r.length(0), b.size() - 2);
    EXPECT_EQ(bytes_of("SET"), (Bytes{71, 0xFE}));
}

TEST(Templates, EncodingAndRegistry) {
    // A kind of 255 or more does not fit the single-byte form: FF is written, then the kind less
    // 254. So 261 becomes FF 7 and 255 becomes FF 1, while 3 and 4 stay single bytes.
    Template t = make_template({3, 261, 255, 4});
    EXPECT_EQ(t[0], 3);
    EXPECT_EQ(t[1], 0xFF);
    EXPECT_EQ(t[2], 7);
    EXPECT_EQ(t[3], 0xFF);
    EXPECT_EQ(t[4], 1);
    EXPECT_EQ(t[5], 4);
    EXPECT_EQ(template_kinds(t), (std::vector<uint16_t>{3, 261, 255, 4}));
    // Within a template, the leading bytes of the positions must tell them
    // apart, or a handler would read one clause as another.
    for (unsigned v = 0; v < kVerbCodes; ++v) {
        std::vector<uint16_t> kinds = template_kinds(verb_template(static_cast<uint8_t>(v)).clauses);
        std::set<uint8_t> leaders;
        for (uint16_t k : kinds) {
            const ClauseInfo* info = clause_info(k);
            // The entry is dereferenced just below, so a kind without one has to end the test
            // here.
            ASSERT_NE(info, nullptr) << "verb " << v << " kind " << k;
            for (uint8_t b : info->leaders) {
                if (b) {
                    // insert reports false for a byte already in the set, which is how a leader
                    // shared by two positions shows up. Zero entries are left out of the
                    // comparison.
                    EXPECT_TRUE(leaders.insert(b).second) << "verb " << v << " leader " << int(b);
                }
            }
        }
    }
    // The same within the clause list of every command form.
    for (const CommandForm& f : command_forms()) {
        std::set<uint8_t> leaders;
        for (uint16_t k : f.kinds) {
            const ClauseInfo* info = clause_info(k);
            ASSERT_NE(info, nullptr) << "form " << f.object_kind << " kind " << k;
            for (uint8_t b : info->leaders) {
                if (b) {
                    EXPECT_TRUE(leaders.insert(b).second) << "form " << f.object_kind << " leader " << int(b);
                }
            }
        }
    }
}

TEST(Dispatch, FixedAndUnlandedCodes) {
    // These codes refuse a handler: registering returns false instead of raising an error, so
    // callers have to check the result.
    for (unsigned code : {0u, 104u, 110u, 112u, 114u, 120u, 124u, 145u, 149u})
        EXPECT_FALSE(register_verb_handler(static_cast<uint8_t>(code), [](const uint8_t*) {})) << code;
    const uint8_t line[] = {120, 0xFE};
    EXPECT_EQ(test::error_of([&] { run_line(line); }), err::FEATURE_NOT_AVAILABLE);
    int ran = 0;
    // The handler receives a pointer to the verb byte itself, not to the clauses after it, so l[0]
    // is the code.
    ASSERT_TRUE(register_verb_handler(verb::ZAP, [&](const uint8_t* l) { ran = l[0]; }));
    const uint8_t zap[] = {verb::ZAP, 0xFE};
    run_line(zap);
    EXPECT_EQ(ran, verb::ZAP);
    // The handler refers to the local ran, so it has to be gone before the test returns.
    unregister_verb_handler(verb::ZAP);
    // 89 runs without a handler being registered here and must not raise the error that 120 does.
    const uint8_t logout[] = {89, 0xFE};
    EXPECT_NO_THROW(run_line(logout));
}

// Macro substitution over a small table of variables.
class MacroTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        saved_ = macro_resolver();
        MacroResolver r;
        // Names arrive in upper case, so the keys of vars_ have to be upper case too. An empty
        // optional means there is no character value, and the reference then stays in the line as
        // written.
        r.variable = [this](const std::string& n) -> std::optional<std::string> {
            auto it = vars_.find(n);
            if (it == vars_.end()) return std::nullopt;
            return it->second;
        };
        r.is_array = [](const std::string& n) { return n == "ARR"; };
        // The subscripts come as the text between the brackets, not evaluated: &arr[2] passes "2".
        r.element = [](const std::string&, std::string_view subs) -> std::optional<std::string> {
            if (subs == "2") return std::string("LIST");
            return std::nullopt;
        };
        set_macro_resolver(r);
    }
    void TearDown() override {
        // The resolver installed by SetUp holds a pointer to this fixture and must not outlive it.
        // The macro character is reset as well, because a test changes it to %.
        set_macro_resolver(saved_);
        set_macro_character('&');
        CompilerTest::TearDown();
    }
    std::string expand(std::string s, int* err = nullptr) {
        // The string is changed in place, and s is a copy, so the caller's text stays as it was.
        // The return value is the error number.
        int e = expand_macros(s);
        if (err) *err = e;
        return s;
    }
    std::map<std::string, std::string> vars_;
    MacroResolver saved_;
};

TEST_F(MacroTest, Expansion) {
    vars_["M"] = "LIST";
    vars_["LONGNAME123"] = "X";
    vars_["N"] = "&M";
    EXPECT_EQ(expand("&m"), "LIST");
    // The dot ends the name and is swallowed, so a blank after it survives, and in the next case x
    // joins directly to LIST.
    EXPECT_EQ(expand("&m. NEXT 5"), "LIST NEXT 5");
    EXPECT_EQ(expand("&m.x"), "LISTx");
    EXPECT_EQ(expand("? '&m'"), "? 'LIST'");
    EXPECT_EQ(expand("&n"), "LIST");  // values are scanned again
    // The name has 12 characters. The lookup uses the first 11, LONGNAME123, but the twelfth is
    // consumed too and does not reappear behind the value.
    EXPECT_EQ(expand("&longname1234"), "X");  // 11 characters count
    EXPECT_EQ(expand("&q &m"), "&q LIST");  // unknown names stay
    EXPECT_EQ(expand("&arr[2] x"), "LIST x");
    EXPECT_EQ(expand("&arr[3]"), "&arr[3]");
    EXPECT_EQ(expand("a & b &1"), "a & b &1");
}

TEST_F(MacroTest, Limits) {
    // The value names its own variable, so scanning it again would go on for ever; the expansion
    // has to give up with 206.
    vars_["M"] = "&m";
    int err = 0;
    expand("&m", &err);
    EXPECT_EQ(err, 206);
    // Each value has 600 characters, and two with the blank between them make 1201, too long for a
    // line although the source is five characters.
    vars_["M"] = std::string(600, 'x');
    expand("&m &m", &err);
    EXPECT_EQ(err, 209);
}

TEST_F(MacroTest, DetectionAndComment) {
    // Two macro characters in a row begin a comment, so this is no reference, and the compiled
    // line is the same as without the comment.
    std::string a = "x = 1 && the rest";
    EXPECT_FALSE(needs_macro_substitution(a));
    EXPECT_EQ(bytes_of(a), bytes_of("x = 1"));
    std::string b = "? &m";
    EXPECT_TRUE(needs_macro_substitution(b));
    // A reference needs a name directly behind the character; a blank or a digit there does not
    // count.
    std::string c = "? & 1, &2";
    EXPECT_FALSE(needs_macro_substitution(c));
    std::string d = "\\ text &m";
    EXPECT_FALSE(needs_macro_substitution(d));
    std::string e = "? &m";
    EXPECT_FALSE(needs_macro_substitution(e, true));
    set_macro_character('%');
    std::string f = "? %m &m";
    EXPECT_TRUE(needs_macro_substitution(f));
}

TEST_F(MacroTest, MacroLinesRunWhenTheyRun) {
    int list_runs = 0;
    Bytes seen;
    register_verb_handler(verb::LIST, [&](const uint8_t* l) {
        // The line is copied out because its bytes are compared only after the run has ended.
        ++list_runs;
        ClauseReader r(l);
        seen.assign(l, l + r.line_length());
    });
    ByteSink out;
    ASSERT_GT(compile_source_line("  &m", out, state_), 0);
    // The line is not parsed yet: verb code 1 carries the source as text, without its leading
    // blanks.
    EXPECT_EQ(out.bytes(), (Bytes{1, 0xFB, 2, 0, '&', 'm', 0xFE}));
    // The variable is set after compiling, which shows that the value is fetched at run time and
    // that one compiled line can run different commands.
    vars_["M"] = "LIST";
    run_line(out.bytes().data());
    EXPECT_EQ(list_runs, 1);
    ByteSink dotted;
    compile_source_line("&m. NEXT 5", dotted, state_);
    run_line(dotted.bytes().data());
    EXPECT_EQ(list_runs, 2);
    EXPECT_EQ(seen, bytes_of("LIST NEXT 5"));
    // The handler captures locals of this test by reference, so it is removed as soon as the last
    // LIST has run.
    unregister_verb_handler(verb::LIST);

    auto error_of = [&](const char* src) {
        ByteSink o;
        compile_source_line(src, o, state_);
        return test::error_of([&] { run_line(o.bytes().data()); });
    };
    vars_["M"] = "DIS STRU";
    // The errors of the expanded text surface when the line runs. "DIS STRU" has too short a verb
    // here just as it has when typed directly.
    EXPECT_EQ(error_of("&m"), err::UNRECOGNIZED_VERB);
    vars_.erase("M");  // a number: no character value, the reference stays
    EXPECT_EQ(error_of("&m"), err::SYNTAX_ERROR);
    vars_["M"] = "&m";
    EXPECT_EQ(error_of("&m"), err::RECURSIVE_MACRO_DEFINITION);
}

}  // namespace
}  // namespace tarnic

namespace tarnic {
namespace {

// The same lines through the expression compiler of the system.
class RealExpressions : public ::testing::Test {
protected:
    // No expression compiler is installed here, so these tests rely on the other fixture having
    // restored the one it found.
    void SetUp() override { test::use_source_keywords(); }
    int compile(const std::string& line, Bytes* b = nullptr) {
        ByteSink out;
        // A new state for each line, so none is affected by the one before.
        CompileState st;
        int r = compile_line(line, out, st);
        if (b) *b = out.bytes();
        return r;
    }
};

TEST_F(RealExpressions, Lines) {
    Bytes a, b;
    ASSERT_GT(compile("LIST FOR x > 1 NEXT 10", &a), 0);
    ASSERT_GT(compile("LIST NEXT 10 FOR x > 1", &b), 0);
    EXPECT_EQ(a, b);
    ASSERT_GT(compile("5", &a), 0);
    ASSERT_GT(compile("GOTO 5", &b), 0);
    EXPECT_EQ(a, b);
    // 35 is GOTO, FC and FD enclose the expression for 5, and FE ends the line.
    EXPECT_EQ(a, (Bytes{35, 0xFC, 0xF8, 1, 5, 0xFD, 0xFE}));
    EXPECT_GT(compile("x[2] = 5"), 0);
    EXPECT_GT(compile("a(1, 2) = 'x'"), 0);
    EXPECT_GT(compile("m->total = total + 1"), 0);
    EXPECT_GT(compile("? 'a' PICTURE '@!' AT 10, 2 + 3 FUNCTION 'Z'"), 0);
    // The same missing parenthesis gives 200 in an assignment but 300 in a ? list, so the verb
    // affects which error is reported.
    EXPECT_EQ(compile("x = (1"), -200);
    EXPECT_EQ(compile("? (1"), -300);  // the expression compiler's "Missing )"
    EXPECT_EQ(compile("IF"), -221);
    EXPECT_GT(compile("DO WHILE .NOT. EOF()"), 0);
    EXPECT_GT(compile("FOR i = 1 TO LEN(s) STEP -1"), 0);
}

// A string literal holds at most 255 bytes: a longer one makes the line
// too long wherever it stands, not a syntax error of the token it became.
TEST_F(RealExpressions, StringLiteralsOverTheirLimitAreLineTooLong) {
    const std::string fits(255, 'x'), over(256, 'x');
    for (const char* form : {"? \"%\"", "c = '%'", "? LEN([%])", "IF x = \"%\"", "? 1, 'a' + '%'",
                             "STORE '%' TO v", "? 'ok' PICTURE '%'"}) {
        // Puts the text in place of the first % of the form, so a form must contain exactly one.
        auto line = [&](const std::string& text) {
            std::string l = form;
            return l.replace(l.find('%'), 1, text);
        };
        EXPECT_GT(compile(line(fits)), 0) << form;
        EXPECT_EQ(compile(line(over)), -err::LINE_TOO_LONG) << form;
    }
    // With no closing quote the length does not matter: the open string is reported first, as 220.
    EXPECT_EQ(compile("? \"" + over), -err::INVALID_CHARACTER);  // unclosed: the old error
}

}  // namespace
}  // namespace tarnic
