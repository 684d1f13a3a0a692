// Program files: the compiler that turns a program file into an object
// code file, the loader with its program cache, and the procedure search.
// The layout of object code files is written down in docs/programs.md.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "expr/evaluator.h"
#include "language/clauses.h"
#include "memory/handles.h"

namespace tarnic::prog {

constexpr uint16_t kObjectVersion = 267;
constexpr std::size_t kHeaderBytes = 38;
constexpr std::size_t kProcEntryBytes = 15;
constexpr std::size_t kLineRecordBytes = 8;
constexpr std::size_t kMaxProcedureCode = 65000;
constexpr std::size_t kMaxStoredLine = 1024;
constexpr int kMaxStructures = 63;
constexpr int kMaxProcedures = 1170;

struct CompileOptions {
    std::string source;  // DOS names
    std::string object;
    bool log_errors = true;  // write the ERR log (LOGERRORS)
    bool encrypt = false;
    bool nodebug = false;
};

struct CompileCounters {
    int errors = 0;
    int lines = 0;
    int procedures = 0;
    long bytes = 0;
};

// Compiles one program file. Raises 101 (source), 102 (object) and 202
// (a procedure too large); an aborted compile leaves no object file.
CompileCounters compile_file(const CompileOptions& options);

// One procedure of a loaded program. Its code (the stored lines, names
// relocated to the name table) lives in a block of the arena (owner type
// 6). While no frame runs it the block may move, and a purge pass may free
// it: the procedure is then read again from its object file on next use.
struct Procedure {
    Procedure() = default;
    Procedure(Procedure&& o) noexcept;
    Procedure& operator=(Procedure&&) = delete;
    Procedure(const Procedure&) = delete;
    ~Procedure();

    std::string name;
    uint32_t offset = 0;          // file offset of its block
    bool loaded = false;
    mem::Handle block = nullptr;  // the code, or nullptr when not loaded
    uint32_t length = 0;          // bytes of code
    uint32_t generation = 0;      // the arena generation of `block`
    int running = 0;              // frames that hold the code locked
    std::optional<mem::Lock> lock;  // held while running > 0
    std::vector<uint32_t> lines;  // offsets of its lines (validated at load)
    // The jump slots of its lines decoded at load, two a line: the line
    // index a patched slot leads to, or kNoJump (unpatched, or no slot).
    static constexpr uint32_t kNoJump = UINT32_MAX;
    std::vector<uint32_t> jumps;
    // What the interpreter decodes of a line on its first run: the clause
    // reader, and the length of the one expression the line's verb
    // evaluates (clause 0, the condition, for IF and CASE; clause 1, the
    // value, for RETURN; 0 until known), and the short form of the
    // expression whose value it stores or tests (the assignment's value, the
    // IF and CASE condition) with the code it was decoded from. The reader
    // and that code point into the code, which was at `readers_base` when
    // they were made.
    struct LineForm {
        std::optional<ClauseReader> reader;
        std::size_t condition_length = 0;
        const uint8_t* short_code = nullptr;
        expr::ShortForm short_form;
        // An assignment `name = short form` (the name in short_target).
        bool short_assignment = false;
        uint16_t short_target = 0;
        // An assignment `name(s1 [, s2]) = short form` with plain
        // subscripts (the array's name in short_target).
        bool short_element = false;
        expr::ShortForm::Operand element_target;
    };
    mutable std::vector<LineForm> readers;
    mutable const uint8_t* readers_base = nullptr;
    // The names of its first line when that is PARAMETERS, as name-table
    // indexes: read from the clause on its first call, dropped with the code.
    struct Parameters {
        bool decoded = false;
        std::vector<uint16_t> names;
    };
    Parameters parameters;

    // The code's address: valid while the procedure is running (locked).
    const uint8_t* code() const { return static_cast<const uint8_t*>(*block); }
    // Frees the code (a purge, or the program leaving the cache).
    void unload();
};

// Keeps a procedure's code locked for as long as it lives: a frame holds
// one while it runs the procedure, so pointers into the code stay valid.
class CodeLock {
public:
    CodeLock() = default;
    explicit CodeLock(Procedure& p);
    CodeLock(CodeLock&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    CodeLock& operator=(CodeLock&& o) noexcept {
        if (this != &o) {
            release();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    CodeLock(const CodeLock&) = delete;
    CodeLock& operator=(const CodeLock&) = delete;
    ~CodeLock() { release(); }

private:
    void release();
    Procedure* p_ = nullptr;
};

struct Program {
    std::string name;         // upper case, without extension
    std::string object;       // DOS name of the object file
    bool encrypted = false;
    uint8_t key[16] = {};
    uint32_t line_records = 0, line_count = 0;
    std::vector<Procedure> procedures;  // 0 is the main program
    std::unordered_map<std::string, int> by_name;  // the later definition wins
    int find(std::string_view name) const;
    // find() of a name-table entry, remembered by its index; -1 also for a
    // name with a path or an extension, which is never looked for here.
    int find_name(uint16_t name) const;
    // Reads and relocates a procedure's code on first use (and after a
    // purge freed it).
    Procedure& procedure(int number);

private:
    // By name index: 0 not looked up yet, else find() + 2.
    mutable std::vector<int32_t> found_;
};
using ProgramPtr = std::shared_ptr<Program>;

// Finds (in the cache, else on disk) or compiles a program. `name` may
// carry an extension and a path.
ProgramPtr load_program(std::string_view name);
// The cache.
ProgramPtr cached_program(std::string_view name);
void drop_cached_object(std::string_view object_dos_name);
void clear_program_cache();
std::size_t cached_programs();
// Bytes of procedure code held in the arena by the cache.
uint32_t cached_code_bytes();
// The cache's storage; a part of the language layer's state
// (language/language_state.h).
struct ProgramCache {
    std::vector<ProgramPtr> programs;
    ProgramPtr procedure_file;
    int purge_client = 0;  // registered on first use
    template <class F>
    void each_procedure(F f) {
        for (const ProgramPtr& p : programs)
            for (Procedure& q : p->procedures) f(q);
        if (procedure_file)
            for (Procedure& q : procedure_file->procedures) f(q);
    }
    ProgramCache() = default;
    ProgramCache(const ProgramCache&) = delete;
    ProgramCache& operator=(const ProgramCache&) = delete;
    ~ProgramCache();
};

// The file `name` as found in the current directory or along SET PATH;
// "" when it is nowhere.
std::string along_path(const std::string& name);

// SET PROCEDURE TO [file]: the procedure file searched after the running
// program ("" closes it).
void set_procedure_file(std::string_view name);
ProgramPtr procedure_file();

// The result of a procedure search.
struct Found {
    ProgramPtr program;
    int procedure = -1;
};

// COMPILE file-skeleton [RUNTIME] [ENCRYPT] [NODEBUG]: the counters summed
// over every file; raises 120 when the skeleton matches nothing.
CompileCounters compile_files(std::string_view skeleton, bool encrypt, bool nodebug, int* files = nullptr);

// Bytes of the stored line at `offset`: its length field.
inline uint16_t stored_length(const uint8_t* code, uint32_t offset) {
    return platform::get16(code + offset);
}

// Verbs that carry jump slots, and how many.
int slot_count_of(const uint8_t* line);

}  // namespace tarnic::prog
