// The program compiler, object code files, the loader and the cache.
#include <gtest/gtest.h>

#include <fstream>

#include "language/compiler.h"
#include "language/error_table.h"
#include "language/object_code.h"
#include "language/verbs.h"
#include "program_fixture.h"
#include "startup/settings.h"

namespace tarnic::test {
namespace {

using Bytes = std::vector<uint8_t>;

class Programs : public ProgramTest {
protected:
    prog::CompileCounters compile(const std::string& source, const std::string& name = "p") {
        write(name + ".prg", source);
        prog::CompileOptions o;
        o.source = name + ".prg";
        o.object = name + ".tqx";
        return prog::compile_file(o);
    }
    int error_of_load(const std::string& name) {
        return test::error_of([&] { prog::load_program(name)->procedure(0); });
    }
    Bytes object(const std::string& name = "p") {
        std::string s = read(name + ".tqx");
        return Bytes(s.begin(), s.end());
    }
};

TEST_F(Programs, ObjectFileOfANoteProgramByteForByte) {
    prog::CompileCounters c = compile("NOTE nothing to do\r\n");
    EXPECT_EQ(c.errors, 0);
    EXPECT_EQ(c.lines, 1);
    const Bytes expected = {
        0xFE, 0x2B, 0x0B, 0x01, 0x00, 0x00,  // magic, version 267, no procedures
        45, 0, 0, 0,                          // procedure table
        45, 0, 0, 0,                          // line records
        1, 0, 0, 0,                           // one line record
        0, 0, 0, 0,                           // reserved
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // no key material
        3, 0, 3, 0, 0x55,                     // the implicit return, alone
        0, 0,                                 // no names
        0, 0, 0, 0, 0, 0, 0, 0,               // line 1: main, offset 0, byte 0
    };
    EXPECT_EQ(object(), expected);
}

TEST_F(Programs, ProceduresNamesAndLineRecords) {
    compile("x = 1 + ;\n    2\nDO sub\nPROCEDURE sub\n? x\nPROCEDURE Sub\n? 'later'\n");
    Bytes b = object();
    ASSERT_GE(b.size(), 38u);
    EXPECT_EQ(b[4], 2);  // two procedures besides the main program
    uint32_t table = b[6] | b[7] << 8;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[table]), 3), "SUB");
    EXPECT_EQ(b[table + 3], 0);
    uint32_t records = b[10] | b[11] << 8;
    EXPECT_EQ(b[14], 7);  // one record per physical line
    // The continued line: both physical lines begin at code offset 0.
    EXPECT_EQ(b[records + 2], 0);
    EXPECT_EQ(b[records + 8 + 2], 0);
    EXPECT_EQ(b[records + 8 + 4], 10);  // byte offset of the second line
    // The names of the main program's list.
    uint16_t code_length = b[38] | b[39] << 8;
    std::size_t names = 40 + code_length;
    EXPECT_EQ(b[names], 1);  // X (the procedure name is text)
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[names + 2]), 1), "X");
    // Two procedures of one name: DO finds the later one.
    EXPECT_EQ(run("DO sub\nPROCEDURE sub\n? 'first'\nPROCEDURE sub\n? 'later'\n"), "later");
}

TEST_F(Programs, ErrorLogLinesAndCompilingGoesOn) {
    prog::CompileCounters c = compile("IF .T.\nENDIF\nENDIF\nDO WHILE .T.\n");
    EXPECT_EQ(c.errors, 2);
    EXPECT_EQ(read("p.ERR"),
              "ENDIF\r\nError in line 3: If/else/endif mismatch.\r\n"
              "\r\nError in line 4: Nesting error.\r\n");
    // A clean compile leaves no stale log behind.
    compile("? 1\n");
    EXPECT_FALSE(std::filesystem::exists("p.ERR"));
}

TEST_F(Programs, StructureErrorsOfTheCompiler) {
    struct Case {
        const char* source;
        std::vector<int> errors;  // in the order of the log
    } cases[] = {
        {"ELSE\n", {211}},
        {"ENDCASE\n", {213}},
        {"CASE .T.\n", {213}},
        {"ENDFOR\n", {205}},
        {"ENDSCAN\n", {205}},
        {"DO CASE\nCASE .T.\n", {213}},
        {"PRINTJOB\nIF .T.\nPRINTJOB\nENDIF\nENDPRINTJOB\n", {337}},
        {"ENDPRINTJOB\n", {649}},
        {"FOR i = 1 TO 2\nENDDO\n", {205, 205}},
        {"DO WHILE &c\nENDDO\nIF &c\nENDIF\nSCAN FOR &f\nENDSCAN\nDO CASE\nCASE &x\nENDCASE\n", {}},
    };
    for (const Case& k : cases) {
        std::filesystem::remove("p.ERR");
        prog::CompileCounters c = compile(k.source);
        EXPECT_EQ(c.errors, int(k.errors.size())) << k.source;
        std::string log = read("p.ERR");
        for (int e : k.errors) {
            std::string text = error_message(e);
            EXPECT_NE(log.find(text), std::string::npos) << k.source << " lacks " << e;
        }
    }
    // 64 open structures: the 64th is error 212.
    std::string deep;
    for (int i = 0; i < 64; ++i) deep += "IF .T.\n";
    for (int i = 0; i < 64; ++i) deep += "ENDIF\n";
    prog::CompileCounters c = compile(deep);
    EXPECT_NE(read("p.ERR").find(error_message(212)), std::string::npos);
    EXPECT_GE(c.errors, 1);
}

// A stored line over 1024 bytes is error 252 and pushes nothing: the ENDIF
// that follows is then unmatched, and no slot of the dropped line is ever
// patched.
TEST_F(Programs, LineTooLongLeavesNoSlot) {
    std::string cond;
    ByteSink out;
    for (int n = 100; n < 600; ++n) {
        std::string c = "x";
        for (int i = 0; i < n; ++i) c += "+x";
        ByteSink o;
        CompileState st;
        int r = compile_line("IF " + c + " = 0", o, st);
        if (r > 0 && r + 4 > 1024) {
            cond = c;
            break;
        }
    }
    ASSERT_FALSE(cond.empty());
    prog::CompileCounters c = compile("IF " + cond + " = 0\nENDIF\n? 'after'\n");
    EXPECT_EQ(c.errors, 2);
    std::string log = read("p.ERR");
    EXPECT_LT(log.find(error_message(252)), log.find(error_message(211)));
    EXPECT_EQ(run("IF " + cond + " = 0\nENDIF\n? 'after'\n", "p"), "after");
}

TEST_F(Programs, ProgramTooLargeIsAnOrdinaryErrorAndLeavesNoObjectFile) {
    EXPECT_FALSE(error_is_fatal(202));
    std::string big;
    for (int i = 0; i < 2200; ++i) big += "x = \"abcdefghijklmnopqrstuvwxyz\"\n";
    EXPECT_EQ(test::error_of([&] { compile(big); }), 202);
    EXPECT_FALSE(std::filesystem::exists("p.tqx"));
    // DO's own compile gives the same error.
    EXPECT_EQ(error_of(big, "big"), err::PROGRAM_TOO_LARGE);
    EXPECT_FALSE(std::filesystem::exists("big.TQX"));
}

TEST_F(Programs, CacheEntryDroppedWhenTheObjectIsRewritten) {
    EXPECT_EQ(run("? 'one'\n", "c"), "one");
    ASSERT_NE(prog::cached_program("c"), nullptr);
    write("c.prg", "? 'two'\n");
    prog::CompileOptions o;
    o.source = "c.prg";
    o.object = "c.TQX";
    prog::compile_file(o);
    EXPECT_EQ(prog::cached_program("c"), nullptr);
    out_.clear();
    host_run("c");
    EXPECT_EQ(words(out_.text()), "two");
}

TEST_F(Programs, DevelopmentRuleAndStaleVersions) {
    EXPECT_EQ(run("? 'old'\n", "d"), "old");
    prog::clear_program_cache();
    // A newer source: recompiled with DEVELOPMENT on, not with it off.
    write("d.prg", "? 'new'\n");
    auto later = std::filesystem::last_write_time("d.TQX") + std::chrono::seconds(5);
    std::filesystem::last_write_time("d.prg", later);
    settings().development = false;
    out_.clear();
    host_run("d");
    EXPECT_EQ(words(out_.text()), "old");
    prog::clear_program_cache();
    settings().development = true;
    out_.clear();
    host_run("d");
    EXPECT_EQ(words(out_.text()), "new");
    // Within one second: a source not older than its object, to the
    // nanosecond, is compiled again; an older one is not.
    using std::chrono::milliseconds;
    struct Stamp {
        int source_ms, object_ms;
        const char* text;
        const char* shown;
    } stamps[] = {
        {700, 300, "later", "later"},
        {400, 400, "same", "same"},
        {200, 600, "older", "same"},
    };
    const auto second = std::chrono::floor<std::chrono::seconds>(std::filesystem::last_write_time("d.TQX"));
    for (const Stamp& s : stamps) {
        prog::clear_program_cache();
        write("d.prg", std::string("? '") + s.text + "'\n");
        std::filesystem::last_write_time("d.TQX", second + milliseconds(s.object_ms));
        std::filesystem::last_write_time("d.prg", second + milliseconds(s.source_ms));
        out_.clear();
        host_run("d");
        EXPECT_EQ(words(out_.text()), s.shown) << s.text;
    }
    write("d.prg", "? 'new'\n");
    prog::clear_program_cache();
    host_run("d");
    // A wrong version is recompiled silently when the source exists ...
    prog::clear_program_cache();
    std::string obj = read("d.TQX");
    obj[2] = 7;
    write("d.TQX", obj);
    std::filesystem::last_write_time("d.prg", std::filesystem::last_write_time("d.TQX") - std::chrono::seconds(5));
    out_.clear();
    host_run("d");
    EXPECT_EQ(words(out_.text()), "new");
    // ... and is "Not an object file." without it.
    prog::clear_program_cache();
    obj = read("d.TQX");
    obj[2] = 7;
    write("d.TQX", obj);
    std::filesystem::remove("d.prg");
    EXPECT_EQ(error_of_load("d"), err::NOT_OBJECT_FILE);
    EXPECT_EQ(error_of_load("nothing"), err::FILE_DOES_NOT_EXIST);
}

TEST_F(Programs, EncryptedObjectFilesRun) {
    write("e.prg", "? 'secret'\nDO s\nPROCEDURE s\n? 'inner'\n");
    prog::CompileOptions o;
    o.source = "e.prg";
    o.object = "e.TQX";
    o.encrypt = true;
    prog::compile_file(o);
    std::string b = read("e.TQX");
    ASSERT_GE(b.size(), 38u);
    EXPECT_EQ(uint8_t(b[0]), 0xFE);
    EXPECT_EQ(uint8_t(b[1]), 0x2A);
    EXPECT_EQ(b.find("secret"), std::string::npos);
    out_.clear();
    host_run("e");
    EXPECT_EQ(words(out_.text()), "secret inner");
}

// A damaged object file is error 309; it never crashes or loops.
TEST_F(Programs, LoaderValidatesLinesVerbsAndJumps) {
    compile("i = 0\nDO WHILE i < 3\n  i = i + 1\n  IF i = 2\n    LOOP\n  ENDIF\nENDDO\n? i\n", "v");
    const std::string good = read("v.tqx");
    // Find the lines of the main procedure.
    std::vector<std::size_t> lines;
    std::size_t code = 40, end = 40 + (uint8_t(good[38]) | uint8_t(good[39]) << 8);
    for (std::size_t p = code; p < end; p += uint8_t(good[p]) | uint8_t(good[p + 1]) << 8) lines.push_back(p);
    ASSERT_EQ(lines.size(), 9u);
    const std::size_t dowhile = lines[1], iff = lines[3];
    auto len = [&](std::size_t line) { return std::size_t(uint8_t(good[line]) | uint8_t(good[line + 1]) << 8); };
    struct Damage {
        std::size_t offset;
        uint8_t value;
    } damages[] = {
        {lines[0] + 2, 200},                    // verb out of range
        {lines[0] + 2, 0},                      // verb 0
        {lines[2], 0},                          // a length of 0
        {lines[2], 0xFF},                       // a length past the code
        {dowhile + len(dowhile) - 3, 0},        // DO WHILE jumps backward
        {dowhile + len(dowhile) - 3, uint8_t(lines[2] - code)},  // to a line that is no ENDDO
        {iff + len(iff) - 3, uint8_t(lines[3] - code + 1)},       // into the middle of a line
        {end - 1, 0x30},                        // the implicit return lost
    };
    for (const Damage& d : damages) {
        prog::clear_program_cache();
        std::string bad = good;
        bad[d.offset] = char(d.value);
        write("v.tqx", bad);
        std::filesystem::last_write_time("v.prg", std::filesystem::last_write_time("v.tqx") - std::chrono::seconds(5));
        EXPECT_EQ(error_of_load("v"), err::NOT_OBJECT_FILE) << "offset " << d.offset;
    }
    prog::clear_program_cache();
    write("v.tqx", good);
    EXPECT_EQ(words([&] {
                  out_.clear();
                  host_run("v");
                  return out_.text();
              }()),
              "3");
}

// A structure line shorter than its jump slots (an IF of one byte after
// the verb, a DO CASE of fewer than two slots' bytes) is damage, not a
// length to count back from.
TEST_F(Programs, StructureLinesShorterThanTheirSlotsAreNotObjectCode) {
    auto object_with_line = [](const Bytes& line) {
        Bytes code;
        platform::put16(code, uint32_t(line.size() + 2));
        code.insert(code.end(), line.begin(), line.end());
        code.insert(code.end(), {3, 0, verb::RETURN_IMPLICIT});
        Bytes file(38, 0);
        platform::put16(file, uint32_t(code.size()));
        file.insert(file.end(), code.begin(), code.end());
        file.insert(file.end(), {0, 0});  // no names
        file[0] = 0xFE;
        file[1] = 0x2B;
        platform::set16(&file[2], prog::kObjectVersion);
        platform::set32(&file[6], uint32_t(file.size()));  // the (empty) procedure table
        return std::string(file.begin(), file.end());
    };
    ASSERT_EQ(object_with_line({verb::IF, kEndOfLine}).size(), 49u);
    std::vector<Bytes> lines = {{verb::IF, kEndOfLine}, {verb::IF, 0, kEndOfLine}, {verb::FOR, kEndOfLine}};
    for (std::size_t n = 1; n <= 8; ++n) {  // DO CASE: the verb, its case byte, n more
        Bytes l = {verb::DO, 0xC9};
        l.insert(l.end(), n, 0);
        l.back() = kEndOfLine;
        lines.push_back(l);
    }
    for (const Bytes& l : lines) {
        prog::clear_program_cache();
        write("s.tqx", object_with_line(l));
        EXPECT_EQ(error_of_load("s"), err::NOT_OBJECT_FILE) << "verb " << int(l[0]) << ", " << l.size() << " bytes";
    }
}

// A structure left open at the end of a procedure is one compile error, and
// the object file still loads: running it raises the structure's own error
// where the missing part is needed.
TEST_F(Programs, UnclosedStructuresLoadAndRaiseTheirError) {
    struct Case {
        const char* source;
        int error;
    } cases[] = {
        {"DO WHILE .T.\n? 'w'\n", err::NESTING_ERROR},
        {"DO CASE\nCASE .T.\n? 'c'\n", err::MISMATCHED_CASE_STRUCTURE},
        {"DO CASE\nOTHERWISE\n? 'o'\n", err::MISMATCHED_CASE_STRUCTURE},
        {"DO CASE\nCASE .F.\nCASE .T.\n", err::MISMATCHED_CASE_STRUCTURE},
        {"DO CASE\n", err::MISMATCHED_CASE_STRUCTURE},
        {"IF .F.\n? 'i'\n", err::IF_ELSE_ENDIF_MISMATCH},
        {"IF .T.\nELSE\n", err::IF_ELSE_ENDIF_MISMATCH},
    };
    for (const Case& c : cases) {
        prog::clear_program_cache();
        EXPECT_EQ(compile(c.source, "u").errors, 1) << c.source;
        EXPECT_EQ(error_of_load("u"), 0) << c.source;
        prog::clear_program_cache();
        out_.clear();
        EXPECT_EQ(test::error_of([&] { host_run("u"); }), c.error) << c.source;
        interp::interpreter().cancel_all();
    }
}

// The object files that seed the loader's fuzz target must be of the
// version the loader reads: a file of another version stops at the version
// check, and the fuzzing would no longer reach the loader at all. After a
// change of version, compile them again.
TEST_F(Programs, FuzzSeedsAreOfTheCurrentVersion) {
    const std::filesystem::path dir = std::filesystem::path(TARNIC_SOURCE_DIR) / "tests/fuzz/corpus/object_file";
    int plain = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        const std::string b((std::istreambuf_iterator<char>(in)), {});
        ASSERT_GE(b.size(), 4u) << e.path();
        if (uint8_t(b[1]) != 0x2B) continue;  // the version of an enciphered file is enciphered
        ++plain;
        EXPECT_EQ(uint8_t(b[2]) | uint8_t(b[3]) << 8, prog::kObjectVersion) << e.path();
    }
    EXPECT_GT(plain, 0);
    // The enciphered seed loads.
    prog::ProgramPtr p = prog::read_object_file("ENCRYPTED", (dir / "encrypted.tqx").string());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(test::error_of([&] { p->procedure(0); }), 0);
}

}  // namespace
}  // namespace tarnic::test
